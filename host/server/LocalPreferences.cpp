/*
 * Loads the stored Fit-button switch and quick-stamp size into the published model on
 * construction. Each setter then publishes the new value before storing it under its own key, and
 * the Fit-button setter also enables or disables the button.
 */
#include "server/LocalPreferences.hpp"

#include "settings/LocalSettings.hpp"

namespace qel::host::server {

LocalPreferences::LocalPreferences(platform::UserDefaults& defaults,
                                   ports::FitButtonPort& fitButton, Published published)
    : m_defaults(defaults), m_fitButton(fitButton), m_model(published) {
  m_model.set<&PublishedState::showFitButton>(
      settings::loadSetting(defaults, settings::kShowFitButton));
  const auto quickRegion = settings::loadQuickRegionSize(defaults);
  m_model.set<&PublishedState::quickRegionWidth>(quickRegion.width);
  m_model.set<&PublishedState::quickRegionHeight>(quickRegion.height);
}

void LocalPreferences::setShowFitButton(bool show) {
  m_model.set<&PublishedState::showFitButton>(show);
  settings::saveSetting(m_defaults, settings::kShowFitButton, show);
  m_fitButton.setEnabled(show);
}

void LocalPreferences::setQuickRegionWidth(double width) {
  m_model.set<&PublishedState::quickRegionWidth>(width);
  settings::saveSetting(m_defaults, settings::kQuickRegionWidth, width);
}

void LocalPreferences::setQuickRegionHeight(double height) {
  m_model.set<&PublishedState::quickRegionHeight>(height);
  settings::saveSetting(m_defaults, settings::kQuickRegionHeight, height);
}

// Goes through the two single setters, so width and height are published and stored one after the
// other rather than together.
void LocalPreferences::setQuickRegionSize(base::SizeD size) {
  setQuickRegionWidth(size.width);
  setQuickRegionHeight(size.height);
}

}  // namespace qel::host::server
