// The source picker as drawn and as driven from the keyboard: each section, a search, the empty
// and loading states, the keys of the search field and the section shortcuts, a click that
// streams at once; and the Fit button in its states. Pictures in every look.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "sources/widgets/FitButtonPanel.hpp"
#include "sources/widgets/PickerList.hpp"
#include "sources/widgets/SourcePickerPanel.hpp"
#include "sources/widgets/SourcePickerView.hpp"
#include "tests/widgets/WidgetTest.hpp"

namespace qel::host::sources {
namespace {

using base::RectD;
using platform::ShareableApp;
using platform::ShareableWindow;
using Result = ports::SourcePickerPort::Result;
using PickRegion = ports::SourcePickerPort::PickRegion;
using Tab = PickerModel::Tab;

// Opaque RGBA of one color, four bytes per pixel: 32 × 32 gives 4096 bytes.
base::Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  base::Image image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < width * height; ++i)
    image.rgba.insert(image.rgba.end(), {r, g, b, 255});
  return image;
}

// Every window is 800 × 600 on layer 0, in sight unless told otherwise.
ShareableWindow window(std::uint32_t id, ShareableApp owner, std::string title,
                       bool onScreen = true) {
  return {.id = id,
          .frame = {0, 0, 800, 600},
          .layer = 0,
          .title = std::move(title),
          .owner = std::move(owner),
          .onScreen = onScreen};
}

// A desk with a few applications: enough windows to scroll.
std::shared_ptr<PickerModel> deskModel() {
  const ShareableApp sketch{501, "Sketch", "org.example.sketch"};
  const ShareableApp notes{502, "Notes", "org.example.notes"};
  const ShareableApp mail{503, "Mail", "org.example.mail"};
  PickerModel::Catalog catalog;
  catalog.content.displays = {{1, {0, 0, 2560, 1440}}, {2, {2560, 0, 1920, 1080}}};
  // Seven windows over three applications, two of them (12 and 16) out of sight.
  catalog.content.windows = {
      window(11, sketch, "Portrait study — layers 3"),
      window(12, sketch, "Untitled 2", false),
      window(13, notes, "Shopping list"),
      window(14, mail, "Inbox (3)"),
      window(15, mail, "Re: the drawings you sent over on Tuesday, with a long subject line"),
      window(16, notes, "Ideas"),
      window(17, sketch, "Palette")};
  catalog.onScreenWindowIDs = {11, 13, 14, 15, 17};
  for (const auto& app : {sketch, notes, mail})
    catalog.runningApps.push_back(
        {app.pid, app.appKey, app.name, platform::ActivationPolicy::Regular});
  // Only display 1 gets a description with a name.
  platform::DisplayDesc built;
  built.id = 1;
  built.localizedName = "Built-in Display";
  catalog.screens = {built};
  // 502 has no icon.
  catalog.icons = {{501, solid(32, 32, 230, 120, 40)}, {503, solid(32, 32, 60, 130, 230)}};
  auto model = PickerModel::make();
  // Only one window row and one display row get a picture, so the rest are drawn without one.
  model->setItems(PickerModel::buildItems(catalog));
  model->setImage(solid(320, 200, 90, 160, 110), "w11", Tab::windows);
  model->setImage(solid(320, 180, 40, 60, 120), "d1", Tab::displays);
  return model;
}

class SourcePickerViewTest : public testing::WidgetTest {
 protected:
  std::shared_ptr<PickerModel> model = deskModel();
  std::vector<std::optional<Result>> results;
  // Every result the view reports, none included, is kept in order.
  SourcePickerView view{model, [this](std::optional<Result> result) { results.push_back(result); }};

  // Keys go to the search field, as they would while the user types there.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view.searchField(), &event);
    processEvents();
  }
  void type(const QString& text) {
    view.searchField().setFocus();
    for (const QChar c : text) {
      // Key code 0 with the character as text, the way typed letters reach the field.
      QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(&view.searchField(), &event);
    }
    processEvents();
  }
  // Whether `row` (in the list's coordinates) shows whole in the scroll area.
  bool inView(const QRect& row) {
    // The row is in view when it lies between the scroll offset and that offset plus the
    // viewport's height.
    const int top = view.scrollArea().verticalScrollBar()->value();
    return row.top() >= top && row.bottom() <= top + view.scrollArea().viewport()->height();
  }
  std::optional<video::CaptureSource> lastSource() const {
    // Empty when nothing was reported, when the last report was no choice, or when it was an area
    // request.
    if (results.empty() || !results.back())
      return std::nullopt;
    const auto* source = std::get_if<video::CaptureSource>(&*results.back());
    return source ? std::optional(*source) : std::nullopt;
  }
};

TEST_F(SourcePickerViewTest, EachSectionAndASearchAsDrawn) {
  view.show();
  processEvents();
  EXPECT_EQ(view.searchField().placeholderText().toStdString(), "Search windows, apps, displays…");
  // The windows section: one header per application, in order.
  EXPECT_EQ(view.list().headers(), (std::vector<std::string>{"Mail", "Notes", "Sketch"}));
  // One picture per look of the windows section.
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "windows", look, testing::Backdrop::desktop);
  model->setTab(Tab::apps);
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "apps", look, testing::Backdrop::desktop);
  model->setTab(Tab::displays);
  // Displays are drawn in two looks only, light and dark.
  snapshot(view, "displays", {}, testing::Backdrop::desktop);
  snapshot(view, "displays", {.dark = true}, testing::Backdrop::desktop);

  model->setTab(Tab::windows);
  type("palette");
  // Typing goes into the model's query.
  EXPECT_EQ(model->state().query, "palette");
  // One window of Sketch left, still under Sketch's header.
  EXPECT_EQ(view.list().headers(), std::vector<std::string>{"Sketch"});
  snapshot(view, "search", {}, testing::Backdrop::desktop);
  snapshot(view, "search", {.rightToLeft = true}, testing::Backdrop::desktop);
}

TEST_F(SourcePickerViewTest, EmptyAndLoadingStates) {
  type("nothing like this");
  // No window, app or display matches this text.
  EXPECT_TRUE(model->filtered().empty());
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "empty", look, testing::Backdrop::desktop);
  press(Qt::Key_Return);
  EXPECT_TRUE(results.empty()) << "Return with nothing listed does nothing";

  // A model given no items stays loading.
  auto loading = PickerModel::make();
  SourcePickerView waiting(loading, [](std::optional<Result>) {});
  waiting.show();
  processEvents();
  snapshot(waiting, "loading", {}, testing::Backdrop::desktop);
}

TEST_F(SourcePickerViewTest, TheSearchFieldKeepsThePickersKeys) {
  view.show();
  processEvents();
  // Mail's two windows, Notes' two, Sketch's three.
  press(Qt::Key_Up);
  EXPECT_EQ(model->state().selectionIndex, 6) << "up from the first row wraps to the last";
  EXPECT_GT(view.scrollArea().verticalScrollBar()->value(), 0);
  EXPECT_TRUE(inView(view.list().rowRect(6))) << "the last row was scrolled into view";
  press(Qt::Key_Down);
  EXPECT_EQ(model->state().selectionIndex, 0);
  EXPECT_TRUE(inView(view.list().rowRect(0))) << "and the first back";
  // Row 1 is Mail's second window, 15.
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(lastSource(),
            video::CaptureSource::window({.windowID = 15,
                                          .ownerPID = 503,
                                          .title = "Re: the drawings you sent over on Tuesday, "
                                                   "with a long subject line",
                                          .appName = "Mail"}));

  // Tab moves through the three sections from the field, from windows to displays first.
  press(Qt::Key_Tab);
  EXPECT_EQ(model->state().tab, Tab::displays);
  press(Qt::Key_Tab);
  press(Qt::Key_Tab);
  EXPECT_EQ(model->state().tab, Tab::windows) << "three presses come back";
  EXPECT_TRUE(view.searchField().text().isEmpty()) << "Tab never reaches the field";

  // Control+2 picks apps and Control+1 picks displays.
  press(Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(model->state().tab, Tab::apps);
  press(Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(model->state().tab, Tab::displays);
  // Return there streams display 1.
  press(Qt::Key_Return);
  EXPECT_EQ(lastSource(), video::CaptureSource::display(1));

  // Control, Alt and Meta with R asks for the area selector.
  press(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  ASSERT_TRUE(results.back());
  EXPECT_TRUE(std::holds_alternative<PickRegion>(*results.back()));
  press(Qt::Key_Escape);
  EXPECT_FALSE(results.back()) << "Escape closes without a choice";
  // Window 15, display 1, the area request and Escape's none.
  EXPECT_EQ(results.size(), 4u);
}

TEST_F(SourcePickerViewTest, OneClickOnARowStreamsIt) {
  view.show();
  processEvents();
  // Row 3 is Notes' second window: Mail has rows 0 and 1 and Notes has rows 2 and 3, so it is
  // window 16.
  const QRect row = view.list().rowRect(3);
  ASSERT_FALSE(row.isEmpty());
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(row.center()),
                    view.list().mapToGlobal(QPointF(row.center())), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // A press alone, with no release or double click, selects and streams.
  QApplication::sendEvent(&view.list(), &click);
  EXPECT_EQ(model->state().selectionIndex, 3);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(std::get<video::CaptureSource>(*results[0])
                .as<video::CaptureSource::Window>()
                ->target.windowID,
            16u);
}

TEST_F(SourcePickerViewTest, ThePanelIsFramelessAboveTheOthersAndEscapeClosesIt) {
  QtPickerPanels panels;
  std::vector<std::optional<Result>> got;
  // The returned handle hides the panel and, once reset, lets it be deleted.
  auto open = panels.open(deskModel(), [&](std::optional<Result> r) { got.push_back(r); });
  KeyablePanel* panel = panels.current();
  ASSERT_TRUE(panel);
  processEvents();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->size(), QSize(600, 520));
  EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
  // Escape sent to the panel itself, not to the search field, reports no choice.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(panel, &escape);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0]);
  open->hide();
  EXPECT_FALSE(panel->isVisible());
  open.reset();
  processEvents();
  // Runs the deletions posted with deleteLater, so the panel is really gone.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(panels.current()) << "the panel is deleted once closed";
}

// Pictures of the Fit button on its own and on a window.
class FitButtonViewTest : public testing::WidgetTest {};

// A plain window with a title bar, for the button to sit on.
class SampleWindow final : public QWidget {
 public:
  SampleWindow() { resize(480, 300); }
  // Height of the painted title bar, also handed to buttonFrame so the button sits inside it.
  int titleBar = 28;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.fillRect(QRect(0, 0, width(), titleBar), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(QRect(0, 0, width(), titleBar), Qt::AlignCenter,
                     QStringLiteral("Canvas — Sketch"));
  }
};

TEST_F(FitButtonViewTest, OnAndOffAsDrawnAndAClickRunsTheAction) {
  FitButtonModel model;
  int pressed = 0;
  QtFitButtonPanels panels;
  auto panel = panels.make(model, [&] { ++pressed; });
  // Places the button's own window at these screen coordinates, as the geometry check shows.
  panel->place({300, 204, 54, 21});
  FitButtonWindow* window = panels.window();
  ASSERT_TRUE(window);
  processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), QRect(300, 204, 54, 21));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  for (const auto& look : testing::kEveryLook)
    snapshot(*window, "on", look, testing::Backdrop::desktop);
  // A click runs the action once.
  window->view().click();
  EXPECT_EQ(pressed, 1);
  // Switching the model's state alone turns the button off, and the same window redraws.
  model.set<&FitButtonState::isOn>(false);
  snapshot(*window, "off", {}, testing::Backdrop::desktop);
  snapshot(*window, "off", {.dark = true}, testing::Backdrop::desktop);
  panel->hide();
  EXPECT_FALSE(window->isVisible());

  // On the title bar of a window, where the controller puts it.
  SampleWindow sample;
  // A view placed directly on the sample window, as its child.
  FitButtonView onWindow(
      model, [] {}, &sample);
  // The frame buttonFrame gives for a 480 × 300 window with a 28-point title bar.
  const auto frame = FitButtonController::buttonFrame({0, 0, 480, 300}, sample.titleBar);
  onWindow.setGeometry(QRectF(frame.x, frame.y, frame.width, frame.height).toRect());
  model.set<&FitButtonState::isOn>(true);
  snapshot(sample, "on-window");
  snapshot(sample, "on-window", {.dark = true});
  model.set<&FitButtonState::isOn>(false);
  snapshot(sample, "off-window");

  // On a title bar as low as openbox draws it, shrunk into it.
  sample.titleBar = 20;
  // The same window with its title bar lowered to 20.
  const auto low = FitButtonController::buttonFrame({0, 0, 480, 300}, sample.titleBar);
  onWindow.setGeometry(QRectF(low.x, low.y, low.width, low.height).toRect());
  snapshot(sample, "off-low-title-bar");
  model.set<&FitButtonState::isOn>(true);
  snapshot(sample, "on-low-title-bar");
  snapshot(sample, "on-low-title-bar", {.dark = true});
}

TEST_F(FitButtonViewTest, WithoutACompositorTheButtonIsShapedAndOpaque) {
  FitButtonModel model;
  bool composites = false;
  // The panels ask this function whether a compositor runs; flipping it between a hide and the
  // next place changes the window's shape.
  QtFitButtonPanels panels([&] { return composites; });
  auto panel = panels.make(model, [] {});
  panel->place({300, 204, 54, 21});
  auto* window = panels.window();
  processEvents();
  // The capsule alone: its corners are not part of the window, its middle is.
  EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));
  // 27, 10 is the middle of the 54 × 21 button.
  EXPECT_TRUE(window->mask().contains(QPoint(27, 10)));
  EXPECT_TRUE(window->view().opaque());
  snapshot(*window, "opaque-off", {}, testing::Backdrop::desktop);
  // A compositor started meanwhile: see-through again at the next showing.
  panel->hide();
  composites = true;
  panel->place({300, 204, 54, 21});
  processEvents();
  EXPECT_TRUE(window->mask().isEmpty());
  EXPECT_FALSE(window->view().opaque());
  // Moving along with its window does not raise it again over what opened since.
  window->lower();
  // Placing after lower only moves the window.
  panel->place({310, 204, 54, 21});
  EXPECT_EQ(window->geometry(), QRect(310, 204, 54, 21));
}

}  // namespace
}  // namespace qel::host::sources
