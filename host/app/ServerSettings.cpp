#include "app/ServerSettings.hpp"

namespace qel::host::app {

namespace {

using platform::modelField;
using Server = server::PublishedState;
using Headless = video::HeadlessSupport::PublishedState;
using Settings = ui::SettingsState;

// Copies the source's member into the window's model when that member was the one assigned, or
// always when `all`.
template <auto From, auto To, class Source>
void copyIf(platform::ModelField changed, bool all, const Source& source,
            platform::ObservableModel<Settings>& model) {
  if (all || changed == modelField<From>)
    model.set<To>(source.*From);
}

}  // namespace

ServerSettings::ServerSettings(server::ServerController& server) : m_server(server) {
  mirrorServer(modelField<&Server::hotKeys>, true);
  mirrorHeadless(modelField<&Headless::keepAvailable>, true);
  m_model.set<&Settings::hasPersistentContentCapture>(
      server.headless().hasPersistentContentCapture());
  m_serverSubscription =
      server.published().subscribe([this](platform::ModelField field) { mirrorServer(field); });
  m_headlessSubscription = server.headless().published().subscribe(
      [this](platform::ModelField field) { mirrorHeadless(field); });
}

void ServerSettings::mirrorServer(platform::ModelField changed, bool all) {
  const auto& state = m_server.published().state();
  copyIf<&Server::hotKeys, &Settings::hotKeys>(changed, all, state, m_model);
  copyIf<&Server::quickRegionWidth, &Settings::quickRegionWidth>(changed, all, state, m_model);
  copyIf<&Server::quickRegionHeight, &Settings::quickRegionHeight>(changed, all, state, m_model);
}

void ServerSettings::mirrorHeadless(platform::ModelField changed, bool all) {
  const auto& state = m_server.headless().published().state();
  copyIf<&Headless::keepAvailable, &Settings::keepAvailable>(changed, all, state, m_model);
  copyIf<&Headless::opensAtLogin, &Settings::opensAtLogin>(changed, all, state, m_model);
  copyIf<&Headless::loginItemError, &Settings::loginItemError>(changed, all, state, m_model);
}

std::optional<std::string> ServerSettings::assignHotKey(settings::HotKeyAction action,
                                                        settings::RecordedShortcut shortcut) {
  return m_server.assignHotKey(action, shortcut);
}

void ServerSettings::restoreDefaultHotKeys() {
  m_server.restoreDefaultHotKeys();
}

void ServerSettings::setQuickRegionWidth(double width) {
  m_server.setQuickRegionWidth(width);
}

void ServerSettings::setQuickRegionHeight(double height) {
  m_server.setQuickRegionHeight(height);
}

void ServerSettings::setKeepAvailable(bool keepAvailable) {
  m_server.headless().setKeepAvailable(keepAvailable);
}

void ServerSettings::setOpensAtLogin(bool opensAtLogin) {
  m_server.headless().setOpensAtLogin(opensAtLogin);
}

}  // namespace qel::host::app
