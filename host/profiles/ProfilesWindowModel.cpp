/*
 * Carries out the App Profiles window's operations on the library and the selection, and turns
 * each outcome into at most one ProfilesAlert in the model's state. New, copied and imported
 * profiles all end in commit: new ones directly, the others through confirmReplace, which commits
 * at once or first raises a Replace alert. Import reads the file on the files executor and hands
 * the result back on the main executor, where a weak pointer to m_alive drops it if the model is
 * gone. Alert buttons run only through respond, which checks the alert id first.
 */
#include "profiles/ProfilesWindowModel.hpp"

#include <QCoreApplication>
#include <QStringList>

#include <qel/constants.hpp>
#include <qel/utf8.hpp>

#include "base/FileReplacement.hpp"

namespace qel::host::profiles {
namespace {

QString utf8(std::string_view text) {
  // The size is passed explicitly, so the view needs no terminating zero.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A name from outside in a sentence: isolated so that a right-to-left name cannot reorder it.
QString isolatedName(std::string_view name) {
  QString cleaned = utf8(name);
  // Isolate marks already inside the name are stripped before wrapping, so that one of them cannot
  // close or nest the isolation early.
  cleaned.remove(QChar(0x2068)).remove(QChar(0x2069));
  return QChar(0x2068) + cleaned + QChar(0x2069);
}

QString fileNameOf(const std::filesystem::path& path) {
  // Only the last path component appears in notices.
  return QString::fromStdString(path.filename().string());
}

// A display name as a file name: a slash would name a folder instead.
QString fileNameFromDisplayName(QString name) {
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  // A zero character is removed rather than replaced, since it cannot be part of a file name; for
  // example "A/B" becomes "A-B." followed by the profile extension.
  name.remove(QChar(0));
  return name + QLatin1Char('.') + QLatin1String(kProfileFileExtension);
}

// At most this many validation problems are listed in an import notice; the rest are left out.
constexpr std::size_t kShownProblems = 5;

QString okTitle() {
  //: Alert button
  return QCoreApplication::translate("ProfilesView", "OK");
}

QString cancelTitle() {
  //: Alert button
  return QCoreApplication::translate("ProfilesView", "Cancel");
}

}  // namespace

ProfilesWindowModel::ProfilesWindowModel(ProfileLibrary& library, ProfilesSelection& selection,
                                         const FrontAppTracker& frontApp, AppIdentities& identities,
                                         ProfileDialogs& dialogs, ProfileFileQueues queues,
                                         ports::NoticePresenter* notices)
    : m_library(library),
      m_selection(selection),
      m_frontApp(frontApp),
      m_identities(identities),
      m_dialogs(dialogs),
      m_queues(queues),
      m_writer(library, notices) {}

QString ProfilesWindowModel::displayName(const profile::Profile& profile) {
  // The key is normalised before comparing, so a stored key in another form still counts as the
  // every-other-app profile.
  if (profile::normalize_app_key(profile.app_key) == constants::every_other_app_key())
    //: The profile for apps without their own
    return QCoreApplication::translate("ProfilesView", "Every other app");
  // The profile's own name first: it is the one a rename changes, and the application's own name
  // stays in view beside it (the detail's application chips).
  const auto own = utf8(profile.name).trimmed();
  // The trimmed copy only decides whether a name exists; the name itself is returned untrimmed.
  // For a blank name the installed application's name is tried, and failing that the blank name is
  // returned as it is.
  if (!own.isEmpty())
    return utf8(profile.name);
  const auto& identity = m_identities.lookup(profile.app_key);
  if (identity.installedName)
    return utf8(*identity.installedName);
  return utf8(profile.name);
}

std::optional<std::string> ProfilesWindowModel::resolvedKey(std::string_view appKey) const {
  // The store resolves an app key to the profile in force for it. The library entry for that
  // profile's normalised key is then looked up, so only a listed row's key is returned.
  const auto resolved = m_library.store().resolve(appKey);
  if (!resolved)
    return std::nullopt;
  const auto entry = m_library.entry(profile::normalize_app_key(resolved->app_key));
  if (!entry)
    return std::nullopt;
  return entry->key();
}

std::optional<std::string> ProfilesWindowModel::frontKey() const {
  const auto& front = m_frontApp.appKey();
  // Without a front application (none seen yet, or fixed to none) there is no front row.
  if (!front)
    return std::nullopt;
  return resolvedKey(*front);
}

std::optional<ProfileEntry> ProfilesWindowModel::selectedEntry() const {
  const auto& id = m_selection.id();
  if (!id)
    return std::nullopt;
  // The id is already a normalised key and is passed as it stands; an id whose entry is gone gives
  // none.
  return m_library.entry(*id);
}

void ProfilesWindowModel::chooseInitialSelection() {
  // An existing selection is kept even when its entry is no longer listed.
  if (m_selection.id())
    return;
  if (auto front = frontKey()) {
    m_selection.select(std::move(front));
    return;
  }
  const auto& entries = m_library.model().state().entries;
  // With entries sorted so that the every-other-app entry comes last, that entry is chosen here
  // only when it is the sole one.
  if (!entries.empty())
    m_selection.select(entries.front().key());
}

void ProfilesWindowModel::setSidebarVisible(bool visible) {
  m_model.set<&State::sidebarVisible>(visible);
}

void ProfilesWindowModel::newProfile() {
  //: New profile panel message
  const auto chosen = m_dialogs.chooseApp(
      QCoreApplication::translate("ProfilesView", "Choose the app the profile is for."));
  if (!chosen)
    return;
  // An application with a profile of its own or a preset only gets its row selected.
  if (const auto key = resolvedKey(chosen->appKey);
      key && *key != constants::every_other_app_key()) {
    // A key that resolves to the every-other-app profile means the application has no row of its
    // own, so it falls through to creating a copy.
    m_selection.select(*key);
    return;
  }
  // The every-other-app profile is the template for a new profile; without it nothing is created.
  const auto source = m_library.entry(std::string(constants::every_other_app_key()));
  if (!source)
    return;
  // The copy is for the chosen application under its chosen name; commit stores it with no
  // previous stamp.
  auto copy = m_library.duplicate(source->key(), chosen->appKey, chosen->name);
  if (!copy)
    return;
  commit(std::move(*copy));
}

void ProfilesWindowModel::duplicate(const ProfileEntry& entry) {
  //: Duplicate panel message
  const auto chosen = m_dialogs.chooseApp(
      QCoreApplication::translate("ProfilesView", "Choose the app the copy is for."));
  if (!chosen)
    return;
  // None here means the entry is gone or already covers the application; the notice names the
  // chosen application.
  auto copy = m_library.duplicate(entry.key(), chosen->appKey, chosen->name);
  if (!copy) {
    //: Duplicate error
    showNotice(QCoreApplication::translate("ProfilesView", "This profile already covers that app."),
               utf8(chosen->name));
    return;
  }
  // The copy may claim an application another user profile covers; such a profile is offered for
  // replacement before anything is stored.
  auto overlapping = m_library.overlappingProfile(*copy);
  confirmReplace(std::move(*copy), std::move(overlapping));
}

void ProfilesWindowModel::confirmReplace(profile::Profile profile,
                                         std::optional<profile::Profile> overlapping) {
  if (!overlapping) {
    commit(std::move(profile));
    return;
  }
  // The profile moves into the Replace button's action, so it is committed only if that button is
  // pressed; Cancel or dismissal drops it.
  showAlert(
      //: Import or duplicate over an existing profile
      QCoreApplication::translate("ProfilesView", "Replace your profile for %1?")
          .arg(isolatedName(overlapping->name)),
      //: Replace confirmation
      QCoreApplication::translate("ProfilesView",
                                  "Its Quick Keys, gestures and pen settings are replaced on this "
                                  "computer and every tablet."),
      {AlertButton{
           //: Replace confirmation button
           QCoreApplication::translate("ProfilesView", "Replace"), AlertButton::Role::destructive,
           [this, profile = std::move(profile)] { commit(profile); }},
       AlertButton{cancelTitle(), AlertButton::Role::cancel, {}}});
}

void ProfilesWindowModel::commit(profile::Profile profile) {
  const std::string appKey = profile.app_key;
  // No previous stamp: the library stamps the profile later than every user profile it would
  // replace.
  const auto outcome = m_library.save(std::move(profile), std::nullopt);
  if (outcome.result != store::UpsertResult::Accepted) {
    //: Notice when the profile store refuses a new, copied or imported profile; the message is
    //: the store's reason
    showNotice(QCoreApplication::translate("ProfilesView", "Qelhost couldn’t store this profile."),
               utf8(outcome.reason.value_or(std::string())));
    return;
  }
  // The selection follows the row the application resolves to after the save, and becomes none
  // when nothing resolves.
  m_selection.select(resolvedKey(appKey));
}

ProfilesAlert ProfilesWindowModel::removeConfirmation(const ProfileEntry& entry) {
  // displayName yields a QString, converted back to std::string because isolatedName takes UTF-8
  // text.
  const QString name = isolatedName(displayName(entry.profile).toStdString());
  const std::string key = entry.key();
  // Only the key is captured, so the action removes whatever is listed under it when the button is
  // pressed.
  auto remove = [this, key] { m_library.remove(key); };
  // An entry with a preset is offered as Reset, since removing the user's profile brings the
  // preset back; otherwise it is Delete and the every-other-app profile takes over.
  if (entry.hasPreset)
    return makeAlert(
        //: Reset confirmation
        QCoreApplication::translate("ProfilesView", "Reset %1 to the built-in settings?").arg(name),
        //: Reset confirmation
        QCoreApplication::translate("ProfilesView",
                                    "Your changes are removed on this computer and every tablet."),
        {AlertButton{//: Reset confirmation button
                     QCoreApplication::translate("ProfilesView", "Reset"),
                     AlertButton::Role::destructive, remove},
         AlertButton{cancelTitle(), AlertButton::Role::cancel, {}}});
  return makeAlert(
      //: Delete confirmation
      QCoreApplication::translate("ProfilesView", "Delete the profile for %1?").arg(name),
      //: Delete confirmation
      QCoreApplication::translate("ProfilesView",
                                  "The app uses the profile for every other app instead, on this "
                                  "computer and every tablet."),
      {AlertButton{//: Delete confirmation button
                   QCoreApplication::translate("ProfilesView", "Delete"),
                   AlertButton::Role::destructive, remove},
       AlertButton{cancelTitle(), AlertButton::Role::cancel, {}}});
}

void ProfilesWindowModel::askToRemove(const ProfileEntry& entry) {
  m_model.set<&State::alert>(removeConfirmation(entry));
}

void ProfilesWindowModel::exportProfile(const ProfileEntry& entry) {
  // The entry is fetched again so the file holds the library's current version rather than the one
  // the row showed; a vanished entry exports nothing.
  const auto fresh = m_library.entry(entry.key());
  if (!fresh)
    return;
  const std::string text = profile::encode_profile(fresh->profile);
  const auto path =
      m_dialogs.chooseExportFile(fileNameFromDisplayName(displayName(fresh->profile)));
  if (!path)
    return;
  // The encoded text is handed over as raw bytes; a failed replacement shows the description it
  // reports.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (const auto written = base::replaceFileAtomically(*path, {bytes, text.size()}); !written)
    //: Export error
    showNotice(QCoreApplication::translate("ProfilesView", "Qelhost couldn’t save the file."),
               utf8(written.error().description));
}

void ProfilesWindowModel::importProfile() {
  //: Import panel message
  const auto path = m_dialogs.chooseFileToImport(
      QCoreApplication::translate("ProfilesView", "Choose a Qel profile file (.qelprofile)."));
  if (!path)
    return;
  // A large file or one that is no file at all (a pipe, a device) never holds up the window.
  m_queues.files.post([this, alive = std::weak_ptr(m_alive), path = *path, &main = m_queues.main] {
    // The read is bounded by kMaxProfileFileBytes, and a file that is not regular fails instead of
    // being read.
    auto read = base::readRegularFile(path, kMaxProfileFileBytes);
    main.post([this, alive, path, read = std::move(read)] {
      // A pointer that still locks means the model lives, since m_alive is its member; otherwise
      // the result is dropped.
      if (alive.lock())
        importRead(path, read);
    });
  });
}

void ProfilesWindowModel::importRead(
    const std::filesystem::path& path,
    const std::expected<base::Bytes, base::FileReadFailure>& bytes) {
  using Reason = base::FileReadFailure::Reason;
  // A failed read gives empty text, but the !bytes test below catches it before the UTF-8 check
  // matters.
  const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  if (!bytes || !unicode::is_valid_utf8(text)) {
    QString message = fileNameOf(path);
    // Read failures other than these two show only the file name; %1 below is the limit in whole
    // KB, rounded down by integer division.
    if (!bytes && bytes.error().reason == Reason::notRegular)
      //: Import error, below the file's name
      message += QLatin1Char('\n') +
                 QCoreApplication::translate("ProfilesView",
                                             "It isn’t a file but a device, a pipe or a socket.");
    else if (!bytes && bytes.error().reason == Reason::tooLarge)
      //: Import error, below the file's name; %1 is the largest size a profile file may have
      message += QLatin1Char('\n') +
                 QCoreApplication::translate("ProfilesView",
                                             "It is larger than %1 KB, more than a profile file "
                                             "can be.")
                     .arg(kMaxProfileFileBytes / 1024);
    //: Import error
    showNotice(QCoreApplication::translate("ProfilesView", "Qelhost couldn’t read this file."),
               message);
    return;
  }
  // Unknown values pass decoding; a failure is either unreadable text or a list of validation
  // problems.
  auto read = profileFromFileText(text);
  if (!read) {
    if (const auto* invalid = std::get_if<InvalidProfileFile>(&read.error())) {
      QStringList shown;
      // Only the first kShownProblems problems, in validation order, are joined one per line;
      // eight problems show the first five.
      for (std::size_t i = 0; i < invalid->problems.size() && i < kShownProblems; ++i)
        shown.push_back(utf8(invalid->problems[i]));
      //: Import error
      showNotice(QCoreApplication::translate("ProfilesView", "Qelhost can’t use this profile."),
                 shown.join(QLatin1Char('\n')));
    } else {
      //: Import error
      showNotice(QCoreApplication::translate("ProfilesView", "This file isn’t a Qel profile."),
                 fileNameOf(path));
    }
    return;
  }
  // An imported profile that claims an application another user profile covers is offered as a
  // replacement first.
  auto overlapping = m_library.overlappingProfile(*read);
  confirmReplace(std::move(*read), std::move(overlapping));
}

void ProfilesWindowModel::rename(const ProfileEntry& entry, const QString& newName) {
  // A name of only white space is ignored, and the trimmed text is what gets stored.
  const QString trimmed = newName.trimmed();
  if (trimmed.isEmpty())
    return;
  const auto fetched = m_library.entry(entry.key());
  if (!fetched)
    return;
  auto renamed = fetched->profile;
  renamed.name = trimmed.toStdString();
  // A name equal to the current one after trimming saves nothing.
  if (renamed == fetched->profile)
    return;
  // The fetched stamp is passed as the previous one, so the rename is stamped later than the
  // version it changes, as in ProfileWriter::write.
  m_library.save(std::move(renamed), fetched->profile.updated_at);
}

void ProfilesWindowModel::respond(std::uint64_t alertId, std::size_t button) {
  const auto& alert = m_model.state().alert;
  // A stale id (say, a click on an alert a newer one replaced) or an out-of-range button index
  // does nothing.
  if (!alert || alert->id != alertId || button >= alert->buttons.size())
    return;
  // The action is copied before the alert is cleared, because clearing destroys the buttons.
  // Running it afterwards keeps any alert it raises, such as commit's refusal notice.
  const auto action = alert->buttons[button].action;
  m_model.set<&State::alert>(std::nullopt);
  if (action)
    action();
}

void ProfilesWindowModel::dismissAlert() {
  m_model.set<&State::alert>(std::nullopt);
}

ProfilesAlert ProfilesWindowModel::makeAlert(QString title, QString message,
                                             std::vector<AlertButton> buttons) {
  // Ids start at 1 and rise with each alert, so respond can tell a replaced alert from the one
  // shown.
  return ProfilesAlert{m_nextAlertId++, std::move(title), std::move(message), std::move(buttons)};
}

void ProfilesWindowModel::showAlert(QString title, QString message,
                                    std::vector<AlertButton> buttons) {
  m_model.set<&State::alert>(makeAlert(std::move(title), std::move(message), std::move(buttons)));
}

void ProfilesWindowModel::showNotice(QString title, QString message) {
  // A notice is an alert with a single OK button that has no action.
  showAlert(std::move(title), std::move(message),
            {AlertButton{okTitle(), AlertButton::Role::standard, {}}});
}

}  // namespace qel::host::profiles
