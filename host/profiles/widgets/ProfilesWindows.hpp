// The App Profiles part of the application's windows: the one App Profiles window, made on its
// first showing and kept when closed (closing hides it), with the selection and the front
// application it shares, which outlive it.
//
// Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "input/LayoutService.hpp"
#include "platform/UserDefaults.hpp"
#include "profiles/LayoutModel.hpp"
#include "profiles/ProfilesWindowModel.hpp"
#include "profiles/widgets/ProfilesView.hpp"

namespace qel::host::profiles {

// The window's identifier, under which its frame is kept.
inline constexpr char kProfilesWindowIdentifier[] = "ProfilesWindow";

class ProfilesWindows {
 public:
  // Everything handed in outlives this object. `ownAppKey`: this program's app key, never taken
  // for the application in front.
  struct Services {
    platform::Workspace& workspace;
    AppIdentities& identities;
    ProfileDialogs& dialogs;
    // Where profile files are read for an import.
    ProfileFileQueues files;
    input::LayoutService& layouts;
    platform::KeyTranslator& keys;
    // Where a refused edit of the profile tabs is told; may be none.
    ports::NoticePresenter* notices;
    platform::UserDefaults& defaults;
    std::string ownAppKey;
  };
  explicit ProfilesWindows(Services services);
  ~ProfilesWindows();

  // The library the window edits; none until the program hands it over.
  void setLibrary(ProfileLibrary* library);
  // Selects the profile in force for `appKey` (when the store resolves one), makes the window
  // when there is none yet and brings it to the front. Nothing at all without a library.
  void showProfilesWindow(const std::optional<std::string>& appKey);

  ProfilesSelection& selection() { return m_selection; }
  FrontAppTracker& frontApp() { return m_frontApp; }
  // The window, once made.
  ProfilesView* window() const { return m_view.get(); }

 private:
  Services m_services;
  ProfileLibrary* m_library = nullptr;
  ProfilesSelection m_selection;
  FrontAppTracker m_frontApp;
  std::unique_ptr<ProfilesWindowModel> m_model;
  std::unique_ptr<LayoutModel> m_layout;
  std::unique_ptr<ProfilesView> m_view;
};

}  // namespace qel::host::profiles
