// The App Profiles window as drawn and driven through its widgets: rows, badges and the Front
// marker, the tablets, the selected profile's pane or the placeholder, the menus, the alerts,
// rename, the sidebar, right to left; and the window opened by its controller. Pictures of each
// state in every look.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ProfilesWindowWorld.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "profiles/widgets/ProfilesView.hpp"
#include "profiles/widgets/ProfilesWindows.hpp"
#include "tests/widgets/LayoutCheck.hpp"
#include "tests/widgets/WidgetTest.hpp"
#include "widgets/ScreenFit.hpp"

namespace qel::host::profiles {
namespace {

// Menu item texts in order, with each separator written as "—", so an expected list shows where
// the separators fall.
QStringList actionTexts(QMenu& menu) {
  QStringList texts;
  for (auto* action : menu.actions())
    texts.push_back(action->isSeparator() ? QStringLiteral("—") : action->text());
  return texts;
}

// Triggers the first item whose text matches exactly; if none matches, the test fails and names
// the missing text.
void trigger(QMenu& menu, const QString& text) {
  for (auto* action : menu.actions())
    if (action->text() == text) {
      action->trigger();
      return;
    }
  FAIL() << "no menu item " << text.toStdString();
}

// Clicks the first message box button whose text matches exactly; if none matches, the test fails
// and names the missing text.
void click(QMessageBox& box, const QString& text) {
  for (auto* button : box.buttons())
    if (button->text() == text) {
      button->click();
      return;
    }
  FAIL() << "no button " << text.toStdString();
}

class ProfilesViewTest : public testing::WidgetTest, public ProfilesWindowWorld {
 protected:
  // Two installed apps with their icons, a user profile for Paint with two aliases, and the Krita
  // preset stored again with a 2099 stamp so that it becomes an edited preset. The front
  // application starts as one with no profile of its own.
  ProfilesViewTest() {
    catalog.install("org.krita",
                    {.displayName = "Krita", .icon = doubles::solidImage(32, 32, 0x6a4c9c)});
    catalog.install("com.example.paint",
                    {.displayName = "Paint", .icon = doubles::solidImage(32, 32, 0xe0703a)});
    auto paint = testProfile("com.example.paint", "My paint setup");
    paint.aliases = std::vector<std::string>{"paint.exe", "com.example.paint-beta"};
    store(paint);
    auto krita = entry("org.krita")->profile;
    krita.updated_at = "2099-01-01T00:00:00Z";
    store(krita);
    bringToFront(4, "org.example.unknown");
    frontApp.start();
  }

  // Shown at 900 by 560, and events are processed so the layouts settle before the test reads any
  // geometry.
  std::unique_ptr<ProfilesView> makeView() {
    auto view = std::make_unique<ProfilesView>(window(), frontApp, layout, keys);
    view->resize(900, 560);
    view->show();
    processEvents();
    return view;
  }

  // What the window controller is made over, with `defaults` keeping its frame.
  ProfilesWindows::Services windowServices(platform::UserDefaults& defaults) {
    return {.workspace = workspace,
            .identities = identities,
            .dialogs = dialogs,
            .files = {.main = main, .files = files},
            .layouts = layoutService,
            .keys = keys,
            .notices = nullptr,
            .defaults = defaults,
            .ownAppKey = "com.vosk.qelhost"};
  }

  // Every look of the window in its state now.
  void pictures(QWidget& widget, std::string_view name) {
    // Each look is applied in turn, then pictured and checked for layout faults. The default look
    // is restored at the end so the rest of the test sees the normal window.
    for (const auto& look : testing::kEveryLook) {
      widgets::applyLook(widget, look);
      processEvents();  // the layouts settle at the look's text size
      snapshot(widget, name, look);
      EXPECT_EQ(testing::layoutFaults(widget).join('\n').toStdString(), "")
          << name << ", " << look.name();
    }
    widgets::applyLook(widget, {});
  }
};

TEST_F(ProfilesViewTest, RowsBadgesTheFrontMarkerAndTheTablets) {
  auto view = makeView();
  EXPECT_EQ(view->rowKeys().front(), "com.adobe.illustrator");
  EXPECT_EQ(view->rowKeys().back(), "*");
  ASSERT_TRUE(view->row("com.example.paint"));
  // The profile's own name, which a rename changes; the installed name is in its chips.
  EXPECT_EQ(view->row("com.example.paint")->name(), "My paint setup");
  EXPECT_EQ(view->row("com.example.paint")->badge(), "Yours");
  EXPECT_EQ(view->row("org.krita")->badge(), "Edited");
  EXPECT_EQ(view->row("com.adobe.illustrator")->badge(), "Built-in");
  EXPECT_EQ(view->row("*")->name(), "Every other app");
  // The front application has nothing of its own: "Every other app" is in force for it.
  EXPECT_TRUE(view->row("*")->isFront());
  EXPECT_FALSE(view->row("org.krita")->isFront());
  // The first selection is "*" because the unknown front application has no profile of its own.
  EXPECT_EQ(selection.id(), "*");  // the first selection follows the front application

  // Another application comes to the front: the marker moves, the selection stays.
  bringToFront(5, "org.krita");
  processEvents();
  EXPECT_TRUE(view->row("org.krita")->isFront());
  EXPECT_FALSE(view->row("*")->isFront());
  EXPECT_EQ(selection.id(), "*");
  // Activating this program itself moves nothing.
  bringToFront(6, "com.vosk.qelhost");
  EXPECT_TRUE(view->row("org.krita")->isFront());

  EXPECT_EQ(view->tablets().lines(),
            QStringList{"None connected. A tablet gets these profiles when it connects."});
  // The first name already holds isolate marks around part of it. Expected: the listed line drops
  // those and wraps the whole name in one pair, and the tablet marked false is told which versions
  // it needs.
  library().setTablets({{"Studio \u2068iPad\u2069", true}, {"Old tablet", false}});
  processEvents();
  EXPECT_EQ(view->tablets().lines(),
            (QStringList{QString::fromUtf8("\u2068Studio iPad\u2069 · up to date"),
                         QString::fromUtf8("\u2068Old tablet\u2069 · needs Qeltab or Qelbot 1.3 "
                                           "to use these")}));

  selection.select("com.example.paint");
  processEvents();
  pictures(*view, "user-profile");
}

TEST_F(ProfilesViewTest, APresetNobodyEditedAndThePlaceholder) {
  auto view = makeView();
  selection.select("com.adobe.illustrator");
  processEvents();
  ASSERT_TRUE(view->detail());
  EXPECT_EQ(view->detail()->title(), "Adobe Illustrator");
  EXPECT_EQ(view->detail()->caption(),
            "Built-in settings. Change anything to make them yours; every tablet gets the "
            "change.");
  EXPECT_EQ(actionTexts(view->detail()->profileMenu()), QStringList{"Rename…"});
  // The layouts double starts on the layout named here.
  EXPECT_EQ(view->detail()->layoutLine(), "Keyboard on this computer: Français (AZERTY)");
  EXPECT_TRUE(view->exportAction().isEnabled());
  pictures(*view, "built-in");

  // The keyboard layout changes while the window is open.
  layouts.addLayout({"xkb:xx", "Made up", true}, letters("123456"));
  layouts.setCurrent("xkb:xx");
  layouts.fireChange();
  processEvents();
  EXPECT_EQ(view->detail()->layoutLine(), "Keyboard on this computer: Made up");

  // With no selection there is no detail pane, the placeholder shows, and Export is disabled
  // because there is nothing to export.
  selection.select(std::nullopt);
  processEvents();
  EXPECT_TRUE(view->showsPlaceholder());
  EXPECT_FALSE(view->detail());
  EXPECT_FALSE(view->exportAction().isEnabled());
  pictures(*view, "placeholder");
}

TEST_F(ProfilesViewTest, TheMenusOfferResetOrDeleteOnlyForTheUsersProfiles) {
  auto view = makeView();
  struct Case {
    const char* key;
    QStringList items;
  };
  // A built-in preset offers only Duplicate and Export. An edited preset adds a separator and
  // Reset to Built-in; the user's own profile adds a separator and Delete.
  for (const auto& c : std::vector<Case>{
           {"com.adobe.illustrator", {"Duplicate for Another App…", "Export…"}},
           {"org.krita", {"Duplicate for Another App…", "Export…", "—", "Reset to Built-in"}},
           {"com.example.paint", {"Duplicate for Another App…", "Export…", "—", "Delete"}},
       }) {
    // rowMenu hands over a new menu, which the unique_ptr deletes at the end of each case.
    std::unique_ptr<QMenu> menu(view->rowMenu(*entry(c.key)));
    EXPECT_EQ(actionTexts(*menu), c.items) << c.key;
  }
  selection.select("org.krita");
  processEvents();
  EXPECT_EQ(actionTexts(view->detail()->profileMenu()),
            (QStringList{"Rename…", "—", "Reset to Built-in"}));
}

TEST_F(ProfilesViewTest, DeletingThroughTheWidgetsAsksFirstThenShowsThePlaceholder) {
  auto view = makeView();
  selection.select("com.example.paint");
  processEvents();
  trigger(view->detail()->profileMenu(), "Delete");
  processEvents();
  ASSERT_TRUE(view->alertBox());
  EXPECT_EQ(view->alertBox()->text(), "Delete the profile for \u2068My paint setup\u2069?");
  EXPECT_EQ(view->alertBox()->windowTitle(), "Qelhost");
  ASSERT_TRUE(view->alertBox()->defaultButton());
  // Cancel is the default button, so pressing Return in the alert deletes nothing.
  EXPECT_EQ(view->alertBox()->defaultButton()->text(), "Cancel") << "Return keeps the profile";
  view->alertBox()->resize(460, 160);
  for (const auto& look : testing::kEveryLook)
    snapshot(*view->alertBox(), "delete-alert", look);
  // Cancel closes the alert and the profile is still there.
  click(*view->alertBox(), "Cancel");
  processEvents();
  EXPECT_FALSE(view->alertBox());
  EXPECT_TRUE(entry("com.example.paint"));

  // Deleted from its row's menu: the selection stays with the deleted profile, so the pane shows
  // the placeholder, not another application.
  std::unique_ptr<QMenu> menu(view->rowMenu(*entry("com.example.paint")));
  trigger(*menu, "Delete");
  processEvents();
  click(*view->alertBox(), "Delete");
  processEvents();
  // The closed alert gives the focus back to the list, as the window comes back to the front.
  QFocusEvent focusBack(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(&view->list(), &focusBack);
  processEvents();
  EXPECT_FALSE(entry("com.example.paint"));
  EXPECT_EQ(selection.id(), "com.example.paint");
  EXPECT_TRUE(view->showsPlaceholder());
  EXPECT_EQ(view->row("com.example.paint"), nullptr);
}

TEST_F(ProfilesViewTest, EachAlertAsShown) {
  auto view = makeView();
  struct Case {
    const char* name;
    std::function<void()> raise;
  };
  // A file that exists but holds no profile text, for the not-a-profile alert.
  writeFile(home.root() / "notes.qelprofile", "just notes");
  const std::vector<Case> cases = {
      {"reset-alert", [&] { window().askToRemove(*entry("org.krita")); }},
      {"replace-alert",
       [&] {
         // The app chooser double answers with Paint, which already has a user profile, so the
         // duplicate asks whether to replace it.
         dialogs.apps.push_back(ChosenApp{"com.example.paint", "Paint"});
         window().duplicate(*entry("org.krita"));
       }},
      {"covered-alert",
       [&] {
         // The chosen app is Krita, which the source profile already covers, so the duplicate is
         // refused with an alert.
         dialogs.apps.push_back(ChosenApp{"org.krita", "Krita"});
         window().duplicate(*entry("org.krita"));
       }},
      {"not-a-profile-alert",
       [&] {
         dialogs.files.push_back(home.root() / "notes.qelprofile");
         window().importProfile();
         // The import reads the file through the test loop, so the alert appears only after the
         // loop runs.
         loop.runUntilIdle();
       }},
      {"unreadable-alert",
       [&] {
         // No file exists at this path, so the import cannot read one.
         dialogs.files.push_back(home.root() / "missing.qelprofile");
         window().importProfile();
         loop.runUntilIdle();
       }},
      {"not-a-file-alert",
       [&] {
         // A named pipe with owner read and write; it is a path that exists but is not a regular
         // file.
         const auto pipe = home.root() / "pipe.qelprofile";
         ::mkfifo(pipe.c_str(), 0600);
         dialogs.files.push_back(pipe);
         window().importProfile();
         loop.runUntilIdle();
       }},
  };
  for (const auto& c : cases) {
    c.raise();
    processEvents();
    ASSERT_TRUE(view->alertBox()) << c.name;
    view->alertBox()->resize(460, 170);
    snapshot(*view->alertBox(), c.name);
    snapshot(*view->alertBox(), c.name, {.dark = true});
    snapshot(*view->alertBox(), c.name, {.rightToLeft = true});
    // The last button closes each alert, so the next case starts with none open.
    view->alertBox()->buttons().back()->click();
    processEvents();
    EXPECT_FALSE(view->alertBox()) << c.name;
  }
}

TEST_F(ProfilesViewTest, RenameThroughTheProfileMenu) {
  auto view = makeView();
  selection.select("com.example.paint");
  processEvents();
  trigger(view->detail()->profileMenu(), "Rename…");
  processEvents();
  auto* dialog = view->detail()->renameDialog();
  ASSERT_TRUE(dialog);
  auto* field = dialog->findChild<QLineEdit*>("name");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), "My paint setup");  // the stored name, not the installed one
  for (const auto& look : testing::kEveryLook) {
    snapshot(*dialog, "rename", look);
    // Its title whole in a title bar beside the window's buttons, and the name whole.
    EXPECT_GE(dialog->width(), dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 120)
        << look.name();
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->text()) + 12);
    EXPECT_EQ(testing::layoutFaults(*dialog).join('\n').toStdString(), "") << look.name();
  }
  // Leading and trailing spaces and the newline are removed, so the stored name is "Sketching".
  field->setText("  Sketching \n");
  dialog->accept();
  processEvents();
  EXPECT_EQ(entry("com.example.paint")->profile.name, "Sketching");
  EXPECT_FALSE(view->detail()->renameDialog());
}

TEST_F(ProfilesViewTest, TheWindowFitsBothScreensInEveryLook) {
  auto view = makeView();
  selection.select("com.example.paint");
  for (const auto& screen : testing::kScreenSizes) {
    // On each listed screen the window takes the size fittedSize gives for these two sizes and
    // that screen's available area, and it must show no layout faults there in any look.
    view->resize(widgets::fittedSize({1120, 720}, {640, 480}, screen.available));
    for (const auto& look : testing::kEveryLook) {
      SCOPED_TRACE(std::string(screen.name) + " " + look.name());
      widgets::applyLook(*view, look);
      processEvents();
      EXPECT_EQ(testing::layoutFaults(*view, screen.available).join('\n').toStdString(), "");
      snapshot(*view, std::string("screen-") + screen.name, look);
    }
  }
}

TEST_F(ProfilesViewTest, ChipsAndTheHeaderFollowTheWidth) {
  auto view = makeView();
  // Wide enough for "Keyboard on this computer: …" beside the tabs.
  view->resize(960, 560);
  selection.select("com.example.paint");
  processEvents();
  auto* detail = view->detail();
  // Three chips: the installed name and key, the Windows alias, and the alias not installed here.
  ASSERT_EQ(detail->chips().size(), 3u);
  EXPECT_EQ(detail->chips()[0]->texts(), (QStringList{"Paint", "com.example.paint"}));
  EXPECT_EQ(detail->chips()[1]->texts(), QStringList{"paint.exe on Windows"});
  EXPECT_EQ(detail->chips()[2]->texts(),
            QStringList{"com.example.paint-beta · not on this computer"});
  EXPECT_TRUE(detail->headerOnOneRow());
  EXPECT_TRUE(detail->tabPickerIsSegmented());
  EXPECT_EQ(detail->caption(), "Your settings.");

  // Resizing to 1 pixel leaves the window at its narrowest. Below 640 pixels the header wraps onto
  // two rows, but the tab picker keeps its segments.
  view->resize(1, 560);  // as narrow as the window goes
  processEvents();
  EXPECT_LT(view->width(), 640);
  EXPECT_FALSE(detail->headerOnOneRow());
  EXPECT_TRUE(detail->tabPickerIsSegmented());
  pictures(*view, "narrow");
  // Narrower than the segments: a pop-up.
  ProfileDetailView alone(window(), *entry("com.example.paint"), layout, keys,
                          ProfileDetailTab::gestures);
  alone.resize(250, 420);
  alone.show();
  processEvents();
  EXPECT_FALSE(alone.headerOnOneRow());
  EXPECT_FALSE(alone.tabPickerIsSegmented());
  EXPECT_EQ(alone.tab(), ProfileDetailTab::gestures);
  snapshot(alone, "popup-picker");
  alone.resize(760, 420);
  processEvents();
  EXPECT_TRUE(alone.headerOnOneRow());
  EXPECT_TRUE(alone.tabPickerIsSegmented());

  selection.select("*");
  processEvents();
  ASSERT_EQ(view->detail()->chips().size(), 1u);
  EXPECT_EQ(view->detail()->chips()[0]->texts(),
            QStringList{"Apps without a profile of their own"});
  // Selecting "*" builds a new pane, which opens on Quick Keys rather than the tab chosen before.
  EXPECT_EQ(view->detail()->tab(), ProfileDetailTab::quickKeys);  // a new pane starts over
}

TEST_F(ProfilesViewTest, TheSidebarHidesAndStaysOnTheReadingStartSide) {
  auto view = makeView();
  view->sidebarToggle().trigger();
  processEvents();
  EXPECT_FALSE(view->sidebar().isVisible());
  // Hiding the sidebar is recorded in the window model's state, not only on the widget.
  EXPECT_FALSE(window().model().state().sidebarVisible);
  view->sidebarToggle().trigger();
  processEvents();
  EXPECT_TRUE(view->sidebar().isVisible());

  widgets::applyLook(*view, {.rightToLeft = true});
  processEvents();
  // Right to left, the sidebar sits to the right of the detail pane: its x position is the
  // greater.
  EXPECT_GT(view->sidebar().mapTo(view.get(), QPoint()).x(),
            view->detailPane().mapTo(view.get(), QPoint()).x());
}

TEST_F(ProfilesViewTest, TheControllerOpensOneWindowOnTheProfileInForce) {
  standin::MemoryDefaults defaults;
  ProfilesWindows windows(windowServices(defaults));
  // Before a library is set, nothing is shown and nothing is selected.
  windows.showProfilesWindow("org.krita");
  EXPECT_EQ(windows.window(), nullptr);  // no library yet: nothing at all
  EXPECT_EQ(windows.selection().id(), std::nullopt);

  windows.setLibrary(&library());
  // An alias resolves to the profile that lists it, so the selection is the Paint profile's key.
  windows.showProfilesWindow("paint.exe");  // an alias of the user's profile
  ASSERT_TRUE(windows.window());
  processEvents();
  EXPECT_EQ(windows.selection().id(), "com.example.paint");
  EXPECT_EQ(windows.window()->windowTitle(), "App Profiles");
  EXPECT_TRUE(windows.frontApp().started());
  auto* first = windows.window();
  windows.window()->close();
  // Showing after close reuses the same window object. An app with no profile of its own selects
  // "*".
  windows.showProfilesWindow("org.example.nothing-of-its-own");
  EXPECT_EQ(windows.window(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(windows.selection().id(), "*");
  // With no app given, the current selection is kept.
  windows.showProfilesWindow(std::nullopt);
  EXPECT_EQ(windows.selection().id(), "*");
}

// A frame saved at the very origin is the one a window never placed gets: centred as if none
// were saved. One saved elsewhere comes back where it was.
TEST_F(ProfilesViewTest, AFrameSavedAtTheOriginIsCentredAsIfNoneWere) {
  standin::MemoryDefaults defaults;
  const auto services = [&] { return windowServices(defaults); };
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // The first block closes its window, which saves the frame to defaults. A second controller over
  // the same defaults then opens where that frame places it. Two pixels of difference are allowed
  // from the screen's centre.
  for (const QPoint saved : {QPoint(0, 0), QPoint(40, 30)}) {
    SCOPED_TRACE(saved.x());
    {
      ProfilesWindows windows(services());
      windows.setLibrary(&library());
      windows.showProfilesWindow(std::nullopt);
      processEvents();
      // Smaller than the tests' screen, whose size Qt would otherwise fit it to.
      windows.window()->resize(700, 540);
      windows.window()->move(saved);
      processEvents();
      windows.window()->close();
    }
    ProfilesWindows windows(services());
    windows.setLibrary(&library());
    windows.showProfilesWindow(std::nullopt);
    processEvents();
    const QRect frame = windows.window()->frameGeometry();
    if (saved.isNull()) {
      EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 2) << frame.x();
      EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 2) << frame.y();
    } else {
      EXPECT_EQ(windows.window()->pos(), saved);
    }
    windows.window()->close();
  }
}

}  // namespace
}  // namespace qel::host::profiles
