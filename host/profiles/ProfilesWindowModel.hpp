// What the App Profiles window shows and decides, without its widgets: which entry is selected
// at first, which row is in force for the front application, the names rows are shown by, and
// every operation of the window (a new profile for an application, a copy for another one,
// Reset and Delete with their confirmation, import and export of profile files, rename) with the
// alert each one may raise. Every change goes through the library, which stores it and tells the
// tablets; the window keeps no profile of its own.
//
// Main thread.
#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/FileReplacement.hpp"
#include "profiles/AppIdentity.hpp"
#include "profiles/ProfileDialogs.hpp"
#include "profiles/ProfileLibrary.hpp"
#include "profiles/ProfileWriter.hpp"
#include "profiles/ProfilesSelection.hpp"
#include "runtime/Executor.hpp"
#include "runtime/ObservableModel.hpp"

namespace qel::host::profiles {

struct AlertButton {
  enum class Role : unsigned char { standard, destructive, cancel };
  QString title;
  Role role = Role::standard;
  std::function<void()> action;  // may be empty
};

// One alert on the window; a new one (a new id) replaces whatever was shown.
struct ProfilesAlert {
  std::uint64_t id = 0;
  QString title;
  QString message;
  std::vector<AlertButton> buttons;
};

// Where profile files are read: on `files`, away from the window, with the result back on
// `main`.
struct ProfileFileQueues {
  runtime::Executor& main;
  runtime::Executor& files;
};

class ProfilesWindowModel {
 public:
  struct State {
    std::optional<ProfilesAlert> alert;
    bool sidebarVisible = true;
  };

  // Everything handed in outlives the model. `notices`, when given, hears of every edit of the
  // profile tabs that the store refused.
  ProfilesWindowModel(ProfileLibrary& library, ProfilesSelection& selection,
                      const FrontAppTracker& frontApp, AppIdentities& identities,
                      ProfileDialogs& dialogs, ProfileFileQueues queues,
                      ports::NoticePresenter* notices = nullptr);

  const runtime::ObservableModel<State>& model() const { return m_model; }
  ProfileLibrary& library() { return m_library; }
  ProfilesSelection& selection() { return m_selection; }
  AppIdentities& identities() { return m_identities; }
  // The road of every edit made in the profile tabs.
  const ProfileWriter& writer() const { return m_writer; }

  // "Every other app", the profile's own name, or (for a profile without one) the installed
  // application's name.
  QString displayName(const profile::Profile& profile);
  // The normalised key of the row in force for the front application; none without one.
  std::optional<std::string> frontKey() const;
  // The library's entry for the selection; none when nothing (or nothing listed) is selected.
  std::optional<ProfileEntry> selectedEntry() const;

  // Fills an empty selection: the front key, else the first entry.
  void chooseInitialSelection();
  void setSidebarVisible(bool visible);

  // A profile for an application chosen in a dialog: its own or preset row is selected when it
  // has one, else a copy of the every-other-app profile is stored for it.
  void newProfile();
  // A copy of the entry's profile for an application chosen in a dialog.
  void duplicate(const ProfileEntry& entry);
  // Stores at once, or first asks to replace the user's overlapping profile.
  void confirmReplace(profile::Profile profile, std::optional<profile::Profile> overlapping);
  // Stores the profile stamped anew and selects the row now in force for its application; says
  // why when the store refuses it.
  void commit(profile::Profile profile);
  // The Reset (an edited preset) or Delete (the user's own profile) confirmation.
  ProfilesAlert removeConfirmation(const ProfileEntry& entry);
  void askToRemove(const ProfileEntry& entry);

  // Asks for a file and reads it on the file queue: only a regular file of a profile file's size
  // at most. What it holds is shown on the main queue.
  void importProfile();
  void exportProfile(const ProfileEntry& entry);

  // Stores the entry's profile under the new name (white space trimmed); nothing for an empty or
  // unchanged name. Works on a preset nobody edited too: the renamed copy becomes the user's.
  void rename(const ProfileEntry& entry, const QString& newName);

  // Runs the alert's button and takes the alert down; nothing when the alert is gone or
  // `alertId` is not the one shown.
  void respond(std::uint64_t alertId, std::size_t button);
  void dismissAlert();

 private:
  void importRead(const std::filesystem::path& path,
                  const std::expected<base::Bytes, base::FileReadFailure>& read);
  void showAlert(QString title, QString message, std::vector<AlertButton> buttons);
  void showNotice(QString title, QString message);
  ProfilesAlert makeAlert(QString title, QString message, std::vector<AlertButton> buttons);
  std::optional<std::string> resolvedKey(std::string_view appKey) const;

  ProfileLibrary& m_library;
  ProfilesSelection& m_selection;
  const FrontAppTracker& m_frontApp;
  AppIdentities& m_identities;
  ProfileDialogs& m_dialogs;
  ProfileFileQueues m_queues;
  ProfileWriter m_writer;
  runtime::ObservableModel<State> m_model;
  std::uint64_t m_nextAlertId = 1;
  // What a file read finds is shown only while the model lives.
  std::shared_ptr<char> m_alive = std::make_shared<char>();
};

}  // namespace qel::host::profiles
