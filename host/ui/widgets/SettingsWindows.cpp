/*
 * Builds the settings view on the first showSettings call and keeps it in m_view, so later calls
 * only bring it forward. The view gets its service from calling the Services function then, and
 * opens addresses through the workspace.
 */
#include "ui/widgets/SettingsWindows.hpp"

#include <QCoreApplication>

#include "widgets/ScreenFit.hpp"
#include "widgets/WindowFrames.hpp"

namespace qel::host::ui {

SettingsWindows::SettingsWindows(Services services) : m_services(std::move(services)) {}

SettingsWindows::~SettingsWindows() = default;

void SettingsWindows::showSettings() {
  bool place = false;
  if (!m_view) {
    m_view =
        std::make_unique<SettingsView>(m_services.service(), m_services.keys,
                                       [&workspace = m_services.workspace](std::string_view url) {
                                         // Captures the workspace by reference, so the view's link
                                         // callback depends on the Services' workspace outliving
                                         // it.
                                         return workspace.openUrl(url);
                                       });
    //: Window title
    m_view->setWindowTitle(QCoreApplication::translate("MacSettingsView", "Qelhost Settings"));
    m_view->setObjectName(QString::fromLatin1(kSettingsWindowIdentifier));
    // The whole content where the screen has room for it; it scrolls where not.
    widgets::fitToScreen(*m_view, m_view->sizeHint(), {460, 320});
    // Only a newly made window can have place set, and only when rememberFrame returns false;
    // later calls pass false and leave the window where it is.
    place = !widgets::rememberFrame(*m_view, kSettingsWindowIdentifier, m_services.defaults);
  }
  widgets::showInFront(*m_view, place);
}

}  // namespace qel::host::ui
