/*
 * Owns the App Profiles window's models and view. It builds them on the first showProfilesWindow
 * call and reuses them on later calls, and shows nothing until setLibrary has supplied a library.
 * The front-app tracker starts only when the first window is built.
 */
#include "profiles/widgets/ProfilesWindows.hpp"

#include <QCoreApplication>

#include "widgets/ScreenFit.hpp"
#include "widgets/WindowFrames.hpp"

namespace qel::host::profiles {

ProfilesWindows::ProfilesWindows(Services services)
    : m_services(std::move(services)), m_frontApp(m_services.workspace, m_services.ownAppKey) {}

ProfilesWindows::~ProfilesWindows() = default;

void ProfilesWindows::setLibrary(ProfileLibrary* library) {
  m_library = library;
}

void ProfilesWindows::showProfilesWindow(const std::optional<std::string>& appKey) {
  if (!m_library)
    return;
  // The requested key is resolved through the store and normalized. A key that resolves to no
  // entry leaves the selection as it is.
  if (appKey)
    if (const auto resolved = m_library->store().resolve(*appKey))
      if (const auto entry = m_library->entry(profile::normalize_app_key(resolved->app_key)))
        m_selection.select(entry->key());
  // Stays false when an existing window is reused. On first creation it becomes true when the
  // saved frame is at the origin, or when no frame could be restored.
  bool place = false;
  if (!m_view) {
    m_frontApp.start();
    m_model = std::make_unique<ProfilesWindowModel>(*m_library, m_selection, m_frontApp,
                                                    m_services.identities, m_services.dialogs,
                                                    m_services.files, m_services.notices);
    m_layout = std::make_unique<LayoutModel>(m_services.layouts);
    m_view = std::make_unique<ProfilesView>(*m_model, m_frontApp, *m_layout, m_services.keys);
    //: Window title
    m_view->setWindowTitle(QCoreApplication::translate("ProfilesView", "App Profiles"));
    m_view->setObjectName(QString::fromLatin1(kProfilesWindowIdentifier));
    widgets::fitToScreen(*m_view, {1120, 720}, {640, 480});
    // A frame saved at the very origin counts as none: centred as on a first launch.
    place = widgets::savedFrameAtOrigin(m_services.defaults, kProfilesWindowIdentifier);
    place |= !widgets::rememberFrame(*m_view, kProfilesWindowIdentifier, m_services.defaults);
  }
  widgets::showInFront(*m_view, place);
}

}  // namespace qel::host::profiles
