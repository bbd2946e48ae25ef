// The windows' foundation: what every window of the program is built on.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "runtime/ObservableModel.hpp"
#include "tests/widgets/WidgetTest.hpp"
#include "widgets/Fonts.hpp"
#include "widgets/KeyMonitor.hpp"
#include "widgets/Look.hpp"
#include "widgets/ModelAdapter.hpp"
#include "widgets/Painting.hpp"
#include "widgets/StatusSymbols.hpp"
#include "widgets/Texts.hpp"
#include "widgets/WindowFrames.hpp"

namespace qel::host::widgets {
namespace {

using testing::WidgetTest;

// Sets only the key code and the modifier bits, the two fields these tests define in the
// translator and compare.
platform::MacKeyEvent mac(std::uint16_t keyCode, std::uint8_t modifiers) {
  platform::MacKeyEvent key;
  key.keyCode = keyCode;
  key.modifiers = modifiers;
  return key;
}

struct Counter {
  int count = 0;
  std::string label = "zero";
};
using CounterModel = runtime::ObservableModel<Counter>;

// A widget over a model, as every view is made: it draws the model's state when asked.
class CounterView final : public QWidget {
 public:
  // `heard` is declared before `m_adapter`, so it already exists when the adapter is built with a
  // callback that appends each reported field to it.
  explicit CounterView(const CounterModel& model)
      : m_model(model),
        m_adapter(model, *this, [this](runtime::ModelField field) { heard.push_back(field); }) {
    // A size that holds the painted layout: symbols from x 12 to 112 and the label centred at
    // (110, 66).
    resize(220, 90);
  }
  std::vector<runtime::ModelField> heard;

 protected:
  // Reads the model's state at paint time, so each repaint shows the label as it is now.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    paintSymbol(painter, Symbol::warningTriangle, QRectF(12, 12, 28, 28), QColor(0xff, 0x95, 0));
    paintSymbol(painter, Symbol::infoCircle, QRectF(48, 12, 28, 28), QColor(0x0a, 0x84, 0xff));
    paintSymbol(painter, Symbol::play, QRectF(84, 12, 28, 28), accentRed());
    paintCapsuleLabel(painter, text(m_model.state().label),
                      styledFont(*this, TextStyle::callout, QFont::DemiBold, true),
                      QPointF(width() / 2.0, 66), Qt::white, QColor::fromRgbF(0, 0, 0, 0.75f),
                      QMarginsF(8, 4, 8, 4));
  }

 private:
  // A reference: the model must outlive the view, as each test ensures by declaring the model
  // first.
  const CounterModel& m_model;
  ModelAdapter m_adapter;
};

class FoundationTest : public WidgetTest {};

// The same value assigned twice is heard twice, so the adapter reports each assignment, not only
// changes.
TEST_F(FoundationTest, AViewHearsEveryAssignmentOfItsModelUntilItIsGone) {
  CounterModel model;
  {
    CounterView view(model);
    model.set<&Counter::count>(1);
    model.set<&Counter::count>(1);
    model.set<&Counter::label>(std::string("one"));
    EXPECT_EQ(view.heard, (std::vector{runtime::modelField<&Counter::count>,
                                       runtime::modelField<&Counter::count>,
                                       runtime::modelField<&Counter::label>}));
  }
  // The view is gone: the model still changes, and nothing reaches the view.
  model.set<&Counter::count>(2);
}

TEST_F(FoundationTest, PicturesAreWrittenForEveryLook) {
  CounterModel model;
  model.set<&Counter::label>(std::string("1280 × 800"));
  CounterView view(model);
  for (const auto& look : testing::kEveryLook) {
    const auto file = snapshot(view, "counter", look);
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(file.filename(), "counter-" + look.name() + ".png");
  }
  // The view keeps the look applied last, so these checks hold only while kEveryLook ends with a
  // large-text, left-to-right look.
  EXPECT_EQ(view.layoutDirection(), Qt::LeftToRight) << "the last look was large text";
  EXPECT_EQ(QFontInfo(view.font()).pixelSize(), 20);
}

// A link made before its window takes a palette, as every window's links are, is drawn in the
// link colour of the palette the window has now: light blue on dark, dark blue on light.
TEST_F(FoundationTest, ALinkTakesTheLinkColourOfItsWindowsPalette) {
  // The link is styled before any look is applied, so its colour must follow the window's palette
  // as it changes, not one taken when it was made.
  QWidget window;
  auto* link = new QPushButton("Open the Settings", &window);
  makeLinkButton(*link);
  link->adjustSize();
  const auto pixelsOf = [&](const QColor& colour) {
    const QImage image = link->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
  };
  // Dark, light, then dark again: the palette changes both ways, so a link stuck with an earlier
  // look's colour fails a later round.
  for (const auto& look : {Look{.dark = true}, Look{}, Look{.dark = true}}) {
    SCOPED_TRACE(look.name());
    applyLook(window, look);
    const QColor now = (look.dark ? darkPalette() : lightPalette()).color(QPalette::Link);
    const QColor other = (look.dark ? lightPalette() : darkPalette()).color(QPalette::Link);
    ASSERT_NE(now, other);
    EXPECT_GT(pixelsOf(now), 0);
    EXPECT_EQ(pixelsOf(other), 0);
  }
}

// The base is light or dark; rtl and large follow it, joined with hyphens.
TEST_F(FoundationTest, LooksAreNamedByTheirVariants) {
  EXPECT_EQ(Look{}.name(), "light");
  EXPECT_EQ((Look{.dark = true, .rightToLeft = true}).name(), "dark-rtl");
  EXPECT_EQ((Look{.dark = true, .rightToLeft = true, .largeText = true}).name(), "dark-rtl-large");
}

// Default look: title3 15 px and callout 12 px; large text takes callout to 18 px.
TEST_F(FoundationTest, TextStylesGrowWithTheWidgetsFont) {
  QWidget widget;
  applyLook(widget, {});
  EXPECT_EQ(QFontInfo(styledFont(widget, TextStyle::title3)).pixelSize(), 15);
  EXPECT_EQ(QFontInfo(styledFont(widget, TextStyle::callout)).pixelSize(), 12);
  applyLook(widget, {.largeText = true});
  EXPECT_EQ(QFontInfo(styledFont(widget, TextStyle::callout)).pixelSize(), 18);
  EXPECT_GE(styledFont(widget, TextStyle::headline).weight(), QFont::DemiBold);
}

// U+2068 and U+2069 open and close a directional isolate: a mixed-direction name gets one pair,
// and a wrapped string with a stray extra closing mark comes back with exactly one pair.
TEST_F(FoundationTest, NamesAreIsolatedOnceWhateverMarksTheyHeld) {
  const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
  EXPECT_EQ(isolated(QString::fromUtf8("iPad של דנה")),
            fsi + QString::fromUtf8("iPad של דנה") + pdi);
  EXPECT_EQ(isolated(fsi + "Tab" + pdi + pdi), fsi + "Tab" + pdi);
  EXPECT_EQ(text("Couldn’t stream “Krita”"), QString::fromUtf8("Couldn’t stream “Krita”"));
}

class WindowFramesTest : public WidgetTest {
 protected:
  standin::MemoryDefaults defaults;
};

// The first call finds nothing; the geometry set while shown, and saved by the time the window is
// hidden, comes back on a new window with the same identifier.
TEST_F(WindowFramesTest, AWindowComesBackWhereItWasLeft) {
  QRect left;
  {
    QWidget window;
    window.resize(400, 300);
    EXPECT_FALSE(rememberFrame(window, "SetupWindow", defaults)) << "nothing saved yet";
    window.show();
    window.setGeometry(120, 80, 500, 320);
    processEvents();
    left = window.geometry();
    window.hide();
  }
  ASSERT_TRUE(defaults.data("windowFrame.SetupWindow"));
  QWidget again;
  again.resize(400, 300);
  EXPECT_TRUE(rememberFrame(again, "SetupWindow", defaults));
  EXPECT_EQ(again.geometry(), left);
  EXPECT_FALSE(defaults.data("windowFrame.ProfilesWindow")) << "each window under its own name";
}

// Bytes that are not a frame and a stored string both count as none: the call returns false and
// the window keeps its size.
TEST_F(WindowFramesTest, AStoredValueThatIsNoFrameCountsAsNone) {
  defaults.set("windowFrame.SetupWindow", base::Bytes{'n', 'o', 'p', 'e'});
  QWidget window;
  window.resize(400, 300);
  EXPECT_FALSE(rememberFrame(window, "SetupWindow", defaults));
  EXPECT_EQ(window.size(), QSize(400, 300));
  defaults.set("windowFrame.ProfilesWindow", std::string("text, not data"));
  EXPECT_FALSE(rememberFrame(window, "ProfilesWindow", defaults));
}

// A window whose widget counts the keys and wheel turns that reach it.
class Receiver final : public QWidget {
 public:
  // StrongFocus lets the widget take keyboard focus, so presses reach keyPressEvent.
  Receiver() {
    setFocusPolicy(Qt::StrongFocus);
    resize(200, 100);
  }
  int keys = 0, wheels = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++keys; }
  void wheelEvent(QWheelEvent*) override { ++wheels; }
};

class KeyMonitorTest : public WidgetTest {
 protected:
  // Presses are sent only once the window is shown, active and focused; the translator maps an X
  // code and state to a Mac key, with state 4 becoming Mac modifier 8.
  void SetUp() override {
    window.show();
    window.activateWindow();
    window.setFocus();
    processEvents();
    // X key code 36 is Return, 9 Escape; state 4 is Control (command).
    translator.define(36, 0, mac(36, 0));
    translator.define(36, 4, mac(36, 8));
    translator.define(9, 0, mac(53, 0));
  }
  // A press as the desktop delivers it: to the program's window, which passes it on.
  void press(std::uint32_t scanCode, std::uint32_t state) {
    // With Qt::Key_unknown and no Qt modifiers, only the native scan code and native modifiers
    // carry the key; the event goes to the QWindow, not the widget.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, scanCode, 0, state);
    QCoreApplication::sendEvent(window.windowHandle(), &event);
  }
  doubles::SimKeyTranslator translator;
  Receiver window;
};

// The handler consumes only Mac key 53. Return with Control is seen as mac(36, 8) and goes on;
// Escape is seen and consumed; code 77 is not seen and goes on: two keys. After stop(), Escape
// goes straight through: three.
TEST_F(KeyMonitorTest, SeesEachPressOnceAsAMacKeyAndMayConsumeIt) {
  std::vector<platform::MacKeyEvent> seen;
  KeyMonitor monitor(translator, [&](const platform::MacKeyEvent& key) {
    seen.push_back(key);
    return key.keyCode == 53;
  });
  press(36, 4);
  press(9, 0);
  press(77, 0);  // a key the translator has no Mac key for
  EXPECT_EQ(seen, (std::vector{mac(36, 8), mac(53, 0)}));
  EXPECT_EQ(window.keys, 2) << "Return and the unknown key went on; Escape was consumed";
  monitor.stop();
  press(9, 0);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(window.keys, 3);
}

// Control, Alt and Caps Lock become Mac modifier keys 59, 58 and 57: none reaches the handler,
// though it consumes everything, and all three go on; only W is seen, as mac(13, 12).
TEST_F(KeyMonitorTest, AModifierPressedAloneIsNoKeyAndTheCombinationTypedAfterItIs) {
  // Control down (X 37, as the Mac's control key 59), then Alt (64, option 58) with Control held,
  // then W (25, Mac 13) with both: one key, W with command and option.
  translator.define(37, 0, mac(59, 0));
  translator.define(64, 4, mac(58, 8));
  translator.define(66, 0, mac(57, 0));  // Caps Lock
  translator.define(25, 12, mac(13, 12));
  std::vector<platform::MacKeyEvent> seen;
  KeyMonitor monitor(translator, [&](const platform::MacKeyEvent& key) {
    seen.push_back(key);
    return true;
  });
  press(37, 0);
  press(64, 4);
  press(66, 0);
  press(25, 12);
  EXPECT_EQ(seen, std::vector{mac(13, 12)});
  EXPECT_EQ(window.keys, 3) << "the modifier presses went on to the window";
}

TEST_F(KeyMonitorTest, HearsWheelTurnsAndLetsThemGoOn) {
  std::vector<double> turns;
  // The wheel callback gets each event's vertical delta; the third event turns only sideways (120
  // across, 0 down) and is still reported, as 0.
  KeyMonitor monitor(
      translator, [](const platform::MacKeyEvent&) { return false; },
      [&](double deltaY) { turns.push_back(deltaY); });
  for (const int delta : {120, -120, 0}) {
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(),
                      QPoint(delta == 0 ? 120 : 0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.windowHandle(), &wheel);
  }
  EXPECT_EQ(turns, (std::vector<double>{120, -120, 0}));
  EXPECT_EQ(window.wheels, 3);
}

// The handler stops and schedules the deletion of its own monitor during its call: the second
// Escape goes on because the monitor is stopped, and processEvents runs the deferred delete.
TEST_F(KeyMonitorTest, AHandlerMayEndItsOwnMonitor) {
  // As the area tools do when Escape closes them: stopped at once, deleted by Qt later.
  KeyMonitor* monitor = nullptr;
  monitor = new KeyMonitor(translator, [&](const platform::MacKeyEvent&) {
    monitor->stop();
    monitor->deleteLater();
    return true;
  });
  QPointer<KeyMonitor> watch(monitor);
  press(9, 0);
  press(9, 0);
  EXPECT_EQ(window.keys, 1) << "the first press was consumed, the second went on";
  processEvents();
  EXPECT_TRUE(watch.isNull());
}

}  // namespace
}  // namespace qel::host::widgets
