// What the App Profiles window decides, over a real profiles file: the first selection and the
// Front row, names, New Profile, Duplicate, Reset and Delete with their texts, import and export
// of profile files byte for byte with each of their alerts and the Replace path, and rename.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <qel/time.hpp>

#include "ProfilesWindowWorld.hpp"

namespace qel::host::profiles {
namespace {

namespace fs = std::filesystem;

// Joins the titles of the alert's buttons in order with '|', so one string checks both which
// buttons there are and their order; a two-button alert gives "Replace|Cancel".
QString buttons(const ProfilesAlert& alert) {
  QStringList titles;
  for (const auto& button : alert.buttons)
    titles.push_back(button.title);
  return titles.join(QLatin1Char('|'));
}

// The alert's button titled `title`, pressed.
void press(ProfilesWindowModel& window, const QString& title) {
  // respond() takes the alert's id and the button's position rather than its title, so the loop
  // turns the title into an index. A fatal ASSERT or FAIL in this void helper returns only from
  // the helper, so the calling test goes on after a failure.
  const auto& alert = window.model().state().alert;
  ASSERT_TRUE(alert) << title.toStdString();
  for (std::size_t i = 0; i < alert->buttons.size(); ++i)
    if (alert->buttons[i].title == title) {
      // Returns at once: `alert` refers into the window's state, and the tests expect that
      // answering leaves no alert showing, so the loop must not read it again.
      window.respond(alert->id, i);
      return;
    }
  FAIL() << "no button " << title.toStdString();
}

// Wraps the name in U+2068 (first strong isolate) and U+2069 (pop directional isolate), the
// Unicode marks that keep a name's text direction from reordering the sentence around it. The
// window's titles embed names this way, so expected titles are built the same way.
QString isolatedText(const QString& name) {
  return QChar(0x2068) + name + QChar(0x2069);
}

// Test fixture; window(), selection, catalog, dialogs, store(), entry(), changes, savedFile() and
// the queues used below come from ProfilesWindowWorld.
class ProfilesWindowModelTest : public ::testing::Test, public ProfilesWindowWorld {
 protected:
  // An empty optional means no alert is showing; a reference is returned, so a later window call
  // can change what it shows.
  const std::optional<ProfilesAlert>& alert() { return window().model().state().alert; }
};

TEST_F(ProfilesWindowModelTest, TheFirstSelectionIsTheFrontRowElseTheFirstRow) {
  // No application has been brought to the front yet, so the choice falls back to the first row.
  window().chooseInitialSelection();
  EXPECT_EQ(selection.id(), "com.adobe.illustrator");  // the first row by name

  // An application without anything of its own is in the hands of "Every other app".
  selection.select(std::nullopt);
  // This application has no profile and no alias, so once frontApp starts, the front row is the
  // "*" profile.
  bringToFront(7, "org.example.unknown");
  frontApp.start();
  EXPECT_EQ(window().frontKey(), "*");
  window().chooseInitialSelection();
  EXPECT_EQ(selection.id(), "*");

  // A selection made before (by the opener) stays.
  selection.select("org.krita");
  // The earlier call cleared the selection on purpose; here one is already made, so the call keeps
  // it.
  window().chooseInitialSelection();
  EXPECT_EQ(selection.id(), "org.krita");

  // The front row is the one in force: an alias counts.
  auto paint = testProfile("com.example.paint", "Paint");
  // The alias makes the unknown front application resolve to this profile. frontKey() follows the
  // store at once, without a new start() or selection.
  paint.aliases = std::vector<std::string>{"org.example.unknown"};
  store(paint);
  EXPECT_EQ(window().frontKey(), "com.example.paint");
}

TEST_F(ProfilesWindowModelTest, RowsAreNamedByTheProfileThenByTheInstalledApplication) {
  // The installed name differs from the profile's own name, so the expected "Krita" shows that the
  // profile's name wins over the catalog's.
  catalog.install("org.krita", {.displayName = "Krita (installed)", .icon = {}});
  catalog.install("com.example.paint", {.displayName = "Paint", .icon = {}});
  EXPECT_EQ(window().displayName(entry("org.krita")->profile), "Krita");
  EXPECT_EQ(window().displayName(entry("com.adobe.illustrator")->profile), "Adobe Illustrator");
  EXPECT_EQ(window().displayName(entry("*")->profile), "Every other app");
  // A name of blanks names nothing: the application's name stands in.
  store(testProfile("com.example.paint", " "));
  EXPECT_EQ(window().displayName(entry("com.example.paint")->profile), "Paint");

  // Renamed, an installed application's profile shows the new name.
  window().rename(*entry("org.krita"), "Painting");
  EXPECT_EQ(window().displayName(entry("org.krita")->profile), "Painting");
}

// Each newProfile() takes the next answer pushed onto dialogs.apps. With none left, as in the last
// call, the chooser counts as cancelled.
TEST_F(ProfilesWindowModelTest, NewProfileSelectsWhatAnApplicationHasOrCopiesEveryOtherApp) {
  // An application with a preset: its row is selected and nothing is stored.
  dialogs.apps.push_back(ChosenApp{"org.krita", "Krita"});
  window().newProfile();
  EXPECT_EQ(dialogs.shown.back(), "Choose the app the profile is for.");
  EXPECT_EQ(selection.id(), "org.krita");
  EXPECT_TRUE(library().store().user_profiles().empty());

  // One without anything: a copy of "Every other app", named after it, stored and selected.
  dialogs.apps.push_back(ChosenApp{"Org.Example.Sketch", "Sketch"});
  window().newProfile();
  const auto made = entry("org.example.sketch");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->origin, ProfileOrigin::own);
  EXPECT_EQ(made->profile.name, "Sketch");
  EXPECT_EQ(made->profile.app_key, "Org.Example.Sketch");
  EXPECT_EQ(made->profile.groups, entry("*")->profile.groups);
  EXPECT_FALSE(made->profile.preset);
  EXPECT_EQ(selection.id(), "org.example.sketch");
  // One save and one change for the new profile. savedFile() reads the profiles file from disk, so
  // the name must have reached it.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(savedFile().find("Sketch") != std::string::npos, true);

  // Cancelled: nothing happens.
  window().newProfile();
  EXPECT_EQ(library().store().user_profiles().size(), 1u);
  EXPECT_FALSE(alert());
}

TEST_F(ProfilesWindowModelTest, DuplicateCopiesForAnotherAppAndAsksBeforeReplacingTheUsersOwn) {
  // Onto an application the profile already covers.
  dialogs.apps.push_back(ChosenApp{"org.krita", "Krita"});
  // The chosen application is the one this profile already covers, so only an OK alert follows and
  // nothing is stored.
  window().duplicate(*entry("org.krita"));
  EXPECT_EQ(dialogs.shown.back(), "Choose the app the copy is for.");
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "This profile already covers that app.");
  EXPECT_EQ(alert()->message, "Krita");
  EXPECT_EQ(buttons(*alert()), "OK");
  press(window(), "OK");
  EXPECT_FALSE(alert());

  // Onto an application with a profile of the user's: the Replace question names its stored name.
  store(testProfile("com.example.paint", "My paint setup"));
  catalog.install("com.example.paint", {.displayName = "Paint", .icon = {}});
  dialogs.apps.push_back(ChosenApp{"com.example.paint", "Paint"});
  window().duplicate(*entry("org.krita"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Replace your profile for " + isolatedText("My paint setup") + "?");
  EXPECT_EQ(
      alert()->message,
      "Its Quick Keys, gestures and pen settings are replaced on this computer and every tablet.");
  EXPECT_EQ(buttons(*alert()), "Replace|Cancel");
  // Replace is the destructive button and comes first.
  EXPECT_EQ(alert()->buttons[0].role, AlertButton::Role::destructive);
  press(window(), "Cancel");
  EXPECT_EQ(entry("com.example.paint")->profile.name, "My paint setup");

  // The earlier answer was used up by the cancelled attempt, so the chooser needs a fresh one.
  dialogs.apps.push_back(ChosenApp{"com.example.paint", "Paint"});
  window().duplicate(*entry("org.krita"));
  press(window(), "Replace");
  const auto replaced = entry("com.example.paint");
  // After Replace, the copy takes the chooser's display name and the source's groups, and still
  // counts as one user profile.
  EXPECT_EQ(replaced->profile.name, "Paint");
  EXPECT_EQ(replaced->profile.groups, entry("org.krita")->profile.groups);
  EXPECT_EQ(selection.id(), "com.example.paint");
  EXPECT_EQ(library().store().user_profiles().size(), 1u);
}

TEST_F(ProfilesWindowModelTest, ResetAndDeleteSayWhatHappensAndRemoveTheUsersProfile) {
  auto krita = entry("org.krita")->profile;
  krita.name = "Krita, mine";
  krita.updated_at = "2099-01-01T00:00:00Z";
  store(krita);
  store(testProfile("com.example.paint", "Paint"));
  // The stored copy makes the preset an edited preset. That origin is what picks Reset rather than
  // Delete below.
  ASSERT_EQ(entry("org.krita")->origin, ProfileOrigin::editedPreset);

  // removeConfirmation() only builds the alert. The wording and buttons follow the origin:
  // editedPreset gives Reset, own gives Delete.
  const auto reset = window().removeConfirmation(*entry("org.krita"));
  EXPECT_EQ(reset.title, "Reset " + isolatedText("Krita, mine") + " to the built-in settings?");
  EXPECT_EQ(reset.message, "Your changes are removed on this computer and every tablet.");
  EXPECT_EQ(buttons(reset), "Reset|Cancel");
  const auto remove = window().removeConfirmation(*entry("com.example.paint"));
  EXPECT_EQ(remove.title, "Delete the profile for " + isolatedText("Paint") + "?");
  EXPECT_EQ(
      remove.message,
      "The app uses the profile for every other app instead, on this computer and every tablet.");
  EXPECT_EQ(buttons(remove), "Delete|Cancel");

  selection.select("org.krita");
  window().askToRemove(*entry("org.krita"));
  press(window(), "Cancel");
  EXPECT_EQ(entry("org.krita")->origin, ProfileOrigin::editedPreset);
  window().askToRemove(*entry("org.krita"));
  press(window(), "Reset");
  EXPECT_EQ(entry("org.krita")->origin, ProfileOrigin::builtIn);
  // Reset keeps the selection on the same key, because the built-in row stands in again.
  EXPECT_EQ(selection.id(), "org.krita");  // the preset's row, now shown again
  ASSERT_FALSE(changes.empty());
  // The tests record a snapshot request for Reset and none for Delete.
  EXPECT_TRUE(changes.back().sendSnapshot);

  window().askToRemove(*entry("com.example.paint"));
  press(window(), "Delete");
  EXPECT_FALSE(entry("com.example.paint"));
  EXPECT_FALSE(changes.back().sendSnapshot);
  EXPECT_EQ(savedFile().find("Paint"), std::string::npos);
}

TEST_F(ProfilesWindowModelTest, ExportWritesTheCoreTextAndImportReadsItBack) {
  auto paint = testProfile("com.example.paint", "Paint/Draw");
  // extra carries JSON members the reader does not know; keeping it checks they survive export and
  // import.
  paint.extra = R"({"future":[1,2]})";
  store(paint);
  const fs::path file = home.root() / "exported.qelprofile";
  // dialogs.files answers the save and open dialogs in order, one path per call.
  dialogs.files.push_back(file);
  window().exportProfile(*entry("com.example.paint"));
  EXPECT_EQ(dialogs.shown.back(), "Paint-Draw.qelprofile");  // a slash would name a folder
  // The exported bytes must equal encode_profile() of the stored profile exactly.
  EXPECT_EQ(readFile(file), profile::encode_profile(entry("com.example.paint")->profile));
  EXPECT_FALSE(alert());

  // The user's own profile comes back over itself only after the question.
  dialogs.files.push_back(file);
  window().importProfile();
  // Import finishes only once the event loop runs, because the file is read away from the window
  // (see the queue test below).
  loop.runUntilIdle();
  EXPECT_EQ(dialogs.shown.back(), "Choose a Qel profile file (.qelprofile).");
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Replace your profile for " + isolatedText("Paint/Draw") + "?");
  const auto before = entry("com.example.paint")->profile.updated_at;
  press(window(), "Replace");
  const auto imported = entry("com.example.paint")->profile;
  EXPECT_EQ(imported.extra, paint.extra);  // unknown members survive the trip
  // The replaced profile is stamped later than the copy it replaced, even though the file holds
  // the old stamp.
  EXPECT_GT(time::compare_timestamps(imported.updated_at, before), 0);

  // An untouched preset exported and imported becomes the user's without a question, stamped
  // now whatever the file says.
  auto krita = entry("org.krita")->profile;
  // The file claims a later stamp. The import stamps the time of import instead, so the stored
  // stamp must differ.
  krita.updated_at = "2999-01-01T00:00:00Z";
  writeFile(home.root() / "krita.qelprofile", profile::encode_profile(krita));
  dialogs.files.push_back(home.root() / "krita.qelprofile");
  window().importProfile();
  loop.runUntilIdle();
  EXPECT_FALSE(alert());
  EXPECT_EQ(entry("org.krita")->origin, ProfileOrigin::editedPreset);
  EXPECT_NE(entry("org.krita")->profile.updated_at, "2999-01-01T00:00:00Z");
  EXPECT_EQ(selection.id(), "org.krita");
}

TEST_F(ProfilesWindowModelTest, ImportRefusesWhatItCannotUseWithOneAlertEach) {
  std::string sevenErrors = testProfileText("com.example.paint", "Paint");
  // The schema value is changed and six keys get modifiers 99. Together they are meant to give at
  // least seven problems, which the assertion below checks.
  sevenErrors.replace(sevenErrors.find("\"schema\":1"), 10, "\"schema\":9");
  sevenErrors.replace(sevenErrors.find("\"groups\":[]"), 11,
                      R"("groups":[{"id":"g","name":"G","keys":[)"
                      R"({"id":"a","name":"A","action":{"type":"hold","modifiers":99}},)"
                      R"({"id":"b","name":"B","action":{"type":"hold","modifiers":99}},)"
                      R"({"id":"c","name":"C","action":{"type":"hold","modifiers":99}},)"
                      R"({"id":"d","name":"D","action":{"type":"hold","modifiers":99}},)"
                      R"({"id":"e","name":"E","action":{"type":"hold","modifiers":99}},)"
                      R"({"id":"f","name":"F","action":{"type":"hold","modifiers":99}}]}])");
  // std::get throws std::bad_variant_access if the error holds another kind, so this also checks
  // that the failure is an invalid file.
  const auto problems = std::get<InvalidProfileFile>(profileFromFileText(sevenErrors).error());
  ASSERT_GE(problems.problems.size(), 7u);

  struct Case {
    const char* file;
    std::string bytes;
    QString title;
    QString message;
  };
  // The alert lists only the first five problems, one per line. With seven or more, problems 5 and
  // up are left out of the message.
  QStringList firstFive;
  for (std::size_t i = 0; i < 5; ++i)
    firstFive.push_back(QString::fromStdString(problems.problems[i]));
  // The first case's bytes are built with an explicit length of 6 because they contain NUL bytes
  // that would otherwise end the string early. Unreadable bytes, non-profile text, a JSON array
  // and a profile with bad values each give their own title.
  const std::vector<Case> cases = {
      {"utf16.qelprofile", std::string("\xFF\xFE{\0\"\0", 6), "Qelhost couldn’t read this file.",
       "utf16.qelprofile"},
      {"notes.qelprofile", "just some notes", "This file isn’t a Qel profile.", "notes.qelprofile"},
      {"list.qelprofile", "[1,2,3]", "This file isn’t a Qel profile.", "list.qelprofile"},
      {"broken.qelprofile", sevenErrors, "Qelhost can’t use this profile.",
       firstFive.join(QLatin1Char('\n'))},
  };
  // Each case writes its file, queues its path for the open dialog, imports, drains the loop, and
  // dismisses the alert so the next case starts with none.
  for (const auto& c : cases) {
    writeFile(home.root() / c.file, c.bytes);
    dialogs.files.push_back(home.root() / c.file);
    window().importProfile();
    loop.runUntilIdle();
    ASSERT_TRUE(alert()) << c.file;
    EXPECT_EQ(alert()->title, c.title) << c.file;
    EXPECT_EQ(alert()->message, c.message) << c.file;
    EXPECT_EQ(buttons(*alert()), "OK");
    press(window(), "OK");
  }
  // A file that is not there.
  dialogs.files.push_back(home.root() / "gone.qelprofile");
  window().importProfile();
  loop.runUntilIdle();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Qelhost couldn’t read this file.");
  EXPECT_EQ(alert()->message, "gone.qelprofile");
  // None of the refused imports stored anything or reported a change.
  EXPECT_TRUE(library().store().user_profiles().empty());
  EXPECT_TRUE(changes.empty());

  // Unknown values alone do not refuse a file, and they are stored as they are.
  std::string unknown = testProfileText("com.example.paint", "Paint");
  unknown.replace(unknown.find("\"groups\":[]"), 11,
                  R"("groups":[],"gestures":{"tap2":{"type":"launchRocket"}})");
  writeFile(home.root() / "newer.qelprofile", unknown);
  dialogs.files.push_back(home.root() / "newer.qelprofile");
  window().importProfile();
  loop.runUntilIdle();
  EXPECT_EQ(entry("com.example.paint")->profile.gestures->tap2->action_type, "launchRocket");
}

TEST_F(ProfilesWindowModelTest, ImportReadsOnlyRegularFilesOfAProfileFilesSizeAwayFromTheWindow) {
  const QString notAFile = "It isn’t a file but a device, a pipe or a socket.";
  const QString tooLarge = "It is larger than 128 KB, more than a profile file can be.";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    QString reason;
  };
  const std::vector<Case> cases = {
      {"zero.qelprofile", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, notAFile},
      {"fifo.qelprofile", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       notAFile},
      {"huge.qelprofile",
       [](const fs::path& p) {
         writeFile(p, testProfileText("com.example.paint", "Paint"));
         // 3,000,000,000 bytes is past 2,147,483,647, so the size does not fit a signed 32-bit
         // count. It must still be refused as too large.
         fs::resize_file(p, 3'000'000'000ull);
       },
       tooLarge},
      {"large.qelprofile",
       [](const fs::path& p) {
         // Profile text plus kMaxProfileFileBytes spaces is always over the limit, by exactly the
         // text's length.
         writeFile(p, testProfileText("com.example.paint", "Paint") +
                          std::string(kMaxProfileFileBytes, ' '));
       },
       tooLarge},
  };
  for (const auto& c : cases) {
    const fs::path file = home.root() / c.name;
    c.make(file);
    dialogs.files.push_back(file);
    window().importProfile();
    // The read runs in two steps: the file queue reads, then the main queue shows the result. The
    // alert must appear only after both, in that order.
    EXPECT_FALSE(alert()) << c.name << ": the file is read on the file queue";
    files.runReady();
    EXPECT_FALSE(alert()) << c.name << ": what it found is shown on the main queue";
    main.runReady();
    ASSERT_TRUE(alert()) << c.name;
    EXPECT_EQ(alert()->title, "Qelhost couldn’t read this file.") << c.name;
    // The message is the file name, a line break, and then the reason.
    EXPECT_EQ(alert()->message, QString(c.name) + "\n" + c.reason) << c.name;
    press(window(), "OK");
  }
  EXPECT_TRUE(library().store().user_profiles().empty());

  // A profile larger than the store keeps is refused by the store, with its reason.
  auto large = testProfile("com.example.large", std::string(kMaxProfileBytes, 'x'));
  writeFile(home.root() / "large-name.qelprofile", profile::encode_profile(large));
  dialogs.files.push_back(home.root() / "large-name.qelprofile");
  window().importProfile();
  loop.runUntilIdle();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Qelhost couldn’t store this profile.");
  EXPECT_TRUE(alert()->message.endsWith("bytes, more than the 32768 a profile may take"))
      << alert()->message.toStdString();
  EXPECT_FALSE(entry("com.example.large"));
  EXPECT_TRUE(changes.empty());
}

TEST_F(ProfilesWindowModelTest, AnExportThatCannotBeWrittenSaysWhyAndLeavesTheOldFile) {
  // The parent folder does not exist, so writing fails. No file may appear at that path.
  const fs::path folder = home.root() / "no-such-folder" / "paint.qelprofile";
  dialogs.files.push_back(folder);
  window().exportProfile(*entry("org.krita"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Qelhost couldn’t save the file.");
  EXPECT_FALSE(alert()->message.isEmpty());
  EXPECT_FALSE(fs::exists(folder));
  // The suggested name comes from the profile's shown name.
  EXPECT_EQ(dialogs.shown.back(), "Krita.qelprofile");
}

TEST_F(ProfilesWindowModelTest, RenameStoresTheTrimmedNameOnlyWhenItChanges) {
  const auto preset = *entry("org.krita");
  // Blanks trimmed to nothing, and then the unchanged name, both leave the store and the changes
  // untouched.
  window().rename(preset, "   \n ");
  window().rename(preset, "Krita");
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(library().store().user_profiles().empty());

  // The trimmed name is stored as a user copy, turning the preset into an edited preset with a
  // later stamp than the original.
  window().rename(preset, "  Painting\n");
  const auto renamed = entry("org.krita");
  EXPECT_EQ(renamed->profile.name, "Painting");
  EXPECT_EQ(renamed->origin, ProfileOrigin::editedPreset);
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_GT(time::compare_timestamps(renamed->profile.updated_at, preset.profile.updated_at), 0);
}

}  // namespace
}  // namespace qel::host::profiles
