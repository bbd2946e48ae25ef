// The shortcut field and its modifier toggles: key presses recorded from synthetic Qt key events
// with X key codes under real us and fr layouts, characters typed into the key field, the named
// keys menu, per-computer shortcuts, the toggles, and pictures in every look.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <qel/profile.hpp>

#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "platform/linux/x11/X11KeyboardLayouts.hpp"
#include "platform/linux/x11/XkbLayouts.hpp"
#include "profiles/ShortcutEditing.hpp"
#include "profiles/widgets/ShortcutField.hpp"
#include "tests/widgets/WidgetTest.hpp"

namespace qel::host::profiles {
namespace {

profile::Shortcut shortcutFrom(std::string_view json) {
  auto value = json::parse_value(json);
  EXPECT_TRUE(value) << json;
  auto read = profile::read_shortcut(std::move(*value));
  EXPECT_TRUE(read) << json;
  return *read;
}

std::string text(const profile::Shortcut& shortcut) {
  json::Writer writer;
  profile::write_json(writer, shortcut);
  return std::move(writer).text();
}

// X key state bits.
constexpr std::uint32_t ShiftMask = 1, ControlMask = 4, Mod1Mask = 8, Mod4Mask = 64;

const char kCommandZ[] = R"({"key":{"char":"z","hid":29},"modifiers":8})";

// The keyboard layouts of the desktop, as xkeyboard-config has them, with one of them current.
class XkbKeyboard {
 public:
  explicit XkbKeyboard(const std::string& layout) {
    for (const char* id : {"xkb:us", "xkb:fr"})
      layouts.addLayout(*xkb.find(id), xkb.translate(id));
    layouts.setCurrent("xkb:" + layout);
    layouts.setCurrentAsciiCapable("xkb:us");
  }
  linux_x11::XkbLayouts xkb;
  doubles::SimKeyboardLayouts layouts;
  linux_x11::X11KeyTranslator translator{layouts};
};

class ShortcutFieldTest : public testing::WidgetTest {
 protected:
  std::unique_ptr<ShortcutField> makeField(platform::KeyTranslator& keys,
                                           std::string_view stored = kCommandZ) {
    auto field = std::make_unique<ShortcutField>(
        keys, shortcutFrom(stored),
        [this](const profile::Shortcut& edited) { written.push_back(edited); });
    field->show();
    processEvents();
    return field;
  }
  // A press as the desktop delivers it: an X key code and state, to the window with the keyboard.
  static void press(QWidget& window, std::uint32_t xKeyCode, std::uint32_t xState) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, xKeyCode, 0, xState);
    QCoreApplication::sendEvent(window.windowHandle(), &event);
  }

  std::vector<profile::Shortcut> written;
};

TEST_F(ShortcutFieldTest, RecordsPressesUnderUsAndFrenchLayouts) {
  struct Case {
    const char* what;
    const char* layout;
    std::uint32_t keyCode;  // X key code: evdev + 8
    std::uint32_t state;
    std::optional<std::string> recorded;  // none: the shortcut stays as it was
  };
  const Case cases[] = {
      {"command-shift-Z", "us", 52, ControlMask | ShiftMask,
       R"({"key":{"char":"z","hid":29},"modifiers":9})"},
      {"shift-2 records the at sign without Shift", "us", 11, ShiftMask,
       R"({"key":{"char":"@","hid":31},"modifiers":0})"},
      {"Escape alone ends the recording", "us", 9, 0, std::nullopt},
      {"command-Escape", "us", 9, ControlMask, R"({"key":{"named":"escape"},"modifiers":8})"},
      {"Space is the named key", "us", 65, 0, R"({"key":{"named":"space"},"modifiers":0})"},
      {"Return is the named key", "us", 36, Mod1Mask,
       R"({"key":{"named":"return"},"modifiers":4})"},
      {"F5 with control", "us", 71, Mod4Mask, R"({"key":{"named":"f5"},"modifiers":2})"},
      // The key at the US W position types z on French.
      {"command-shift-Z on French", "fr", 25, ControlMask | ShiftMask,
       R"({"key":{"char":"z","hid":29},"modifiers":9})"},
      // The 1 key types & and, with Shift, 1.
      {"shift-& records 1 without Shift", "fr", 10, ShiftMask,
       R"({"key":{"char":"1","hid":30},"modifiers":0})"},
      // The 2 key types é, a letter: Shift stays, and é has no US position.
      {"shift-é keeps Shift", "fr", 11, ShiftMask, R"({"key":{"char":"é"},"modifiers":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XkbKeyboard keyboard(c.layout);
    written.clear();
    auto field = makeField(keyboard.translator);
    field->recordButton().click();
    EXPECT_TRUE(field->recording());
    EXPECT_EQ(field->recordButton().text(), "Press a Shortcut…");
    press(*field, c.keyCode, c.state);
    EXPECT_FALSE(field->recording());
    EXPECT_EQ(field->recordButton().text(), "Record");
    if (c.recorded) {
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(text(written[0]), *c.recorded);
      EXPECT_EQ(field->shortcut(), written[0]);
    } else {
      EXPECT_TRUE(written.empty());
      EXPECT_EQ(text(field->shortcut()), kCommandZ);
    }
  }
}

TEST_F(ShortcutFieldTest, PressesNotRecordedAndTheRecordButton) {
  XkbKeyboard keyboard("us");
  auto field = makeField(keyboard.translator);
  // A second press of the button ends the recording; no key goes to the handler then.
  field->recordButton().click();
  field->recordButton().click();
  EXPECT_FALSE(field->recording());
  press(*field, 52, 0);
  EXPECT_TRUE(written.empty());
  // A key that types a control character and names no key ends the recording unchanged.
  EXPECT_EQ(recordedShortcut({.keyCode = 71,
                              .modifiers = 0,
                              .charsNoModifiers = "\x1b",
                              .charsIgnoringModifiers = {}}),
            std::nullopt);  // keypad clear
  EXPECT_EQ(recordedShortcut({.keyCode = 0,
                              .modifiers = 8,
                              .charsNoModifiers = "\xef\x9c\x84",
                              .charsIgnoringModifiers = {}}),
            std::nullopt);  // U+F704, a function-key character
  // Hiding the field stops the recording.
  field->startRecording();
  field->hide();
  EXPECT_FALSE(field->recording());
}

TEST_F(ShortcutFieldTest, TypingIntoTheKeyField) {
  struct Case {
    const char* what;
    std::string stored;
    QString typed;
    QString field;                       // what the field shows afterwards
    std::optional<std::string> written;  // none: nothing stored
  };
  const std::string f5 = R"({"key":{"named":"f5"},"modifiers":8})";
  const Case cases[] = {
      {"a capital letter stores the letter", kCommandZ, "A", "A",
       R"({"key":{"char":"a","hid":4},"modifiers":8})"},
      {"a pasted word keeps its last character", kCommandZ, "xyz", "z", std::nullopt},
      {"the last character of a paste is stored", kCommandZ, "xyq", "q",
       R"({"key":{"char":"q","hid":20},"modifiers":8})"},
      {"a cleared field changes nothing", kCommandZ, "", "", std::nullopt},
      {"typing after a named key's label restores it", f5, "F5q", "F5", std::nullopt},
      {"a character over a named key replaces it", f5, "q", "q",
       R"({"key":{"char":"q","hid":20},"modifiers":8})"},
      {"a letter with a combining accent is one character", kCommandZ, "e\u0301", "e\u0301",
       R"({"key":{"char":"e)"
       "\u0301"
       R"("},"modifiers":8})"},
      // One character to a person, four UTF-16 units to the profile's rules: the store would
      // refuse the profile, so the field keeps the key it had.
      {"a character the profile may not hold is ignored", kCommandZ, "👍🏽", "z", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = typeIntoKeyField(shortcutFrom(c.stored), c.typed);
    EXPECT_EQ(result.field, c.field);
    EXPECT_EQ(result.stored ? std::optional(text(*result.stored)) : std::nullopt, c.written);
  }

  // Through the widget: what the person typed is replaced by what is stored.
  doubles::SimKeyTranslator keys;
  auto field = makeField(keys);
  field->keyField().setText("👍🏽");
  emit field->keyField().textEdited(field->keyField().text());
  EXPECT_EQ(field->keyField().text(), "z");
  EXPECT_TRUE(written.empty());
  field->keyField().setText("Ä");
  emit field->keyField().textEdited(field->keyField().text());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(text(written[0]), R"({"key":{"char":"ä"},"modifiers":8})");
  EXPECT_EQ(field->keyField().text(), "ä");
}

TEST_F(ShortcutFieldTest, NamedKeysMenuTogglesAndPerComputerKeys) {
  doubles::SimKeyTranslator keys;
  auto field = makeField(keys);
  auto* menu = field->namedKeys().menu();
  ASSERT_TRUE(menu);
  const auto items = menu->actions();
  EXPECT_EQ(items.front()->text(), "Esc");
  EXPECT_EQ(items.back()->text(), "Keypad");
  ASSERT_TRUE(items.back()->menu());
  EXPECT_EQ(items.back()->menu()->actions().front()->text(), "Keypad 0");
  QStringList entries;
  for (auto* item : items)
    entries << item->text();
  EXPECT_EQ(entries.count("Insert"), 1) << "the Help key is pressed as Insert here";
  for (auto* item : items)
    if (item->text() == "F5")
      item->trigger();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(text(written.back()), R"({"key":{"named":"f5"},"modifiers":8})");
  EXPECT_EQ(field->keyField().text(), "F5");

  // The toggles read as the keys this computer presses, in its order, and change the Mac bits
  // they stand for, keeping platformKey (16).
  QStringList labels, spoken;
  for (std::uint8_t bit : {std::uint8_t{8}, std::uint8_t{4}, std::uint8_t{1}, std::uint8_t{2}}) {
    labels << field->toggles().toggle(bit)->text();
    spoken << field->toggles().toggle(bit)->accessibleName();
  }
  EXPECT_EQ(labels, (QStringList{"Ctrl", "Alt", "Shift", "Super"}));
  EXPECT_EQ(spoken, (QStringList{"Control", "Alt", "Shift", "Super"}));
  EXPECT_EQ(field->toggles().findChildren<QToolButton*>().front(), field->toggles().toggle(8))
      << "Ctrl comes first";
  auto stored = shortcutFrom(R"({"key":{"char":"s"},"modifiers":24})");
  field->setShortcut(stored);
  EXPECT_TRUE(field->toggles().toggle(8)->isChecked());
  field->toggles().toggle(8)->click();
  EXPECT_EQ(written.back().modifiers, 16);
  field->toggles().toggle(1)->click();
  EXPECT_EQ(written.back().modifiers, 17);

  // A shortcut with a key of its own for Macs (which this computer presses): every edit changes
  // only that entry.
  const std::string perHost =
      R"({"key":{"char":"y","hid":28},"modifiers":8,"hosts":{"mac":{"key":{"char":"z","hid":29},)"
      R"("modifiers":9},"windows":{"key":{"char":"y","hid":28},"modifiers":8}}})";
  field->setShortcut(shortcutFrom(perHost));
  EXPECT_EQ(field->keyField().text(), "z");
  EXPECT_FALSE(field->perHostCaption().isHidden());
  EXPECT_EQ(field->perHostCaption().text(), "This computer: Ctrl+Shift+Z / Windows: Ctrl+Y");
  field->keyField().setText("u");
  emit field->keyField().textEdited("u");
  EXPECT_EQ(
      text(written.back()),
      R"({"key":{"char":"y","hid":28},"modifiers":8,"hosts":{"mac":{"key":{"char":"u","hid":24},)"
      R"("modifiers":9},"windows":{"key":{"char":"y","hid":28},"modifiers":8}}})");
}

TEST_F(ShortcutFieldTest, TheKeyFieldGrowsWithItsLabelAndPictures) {
  doubles::SimKeyTranslator keys;
  auto field = makeField(keys);
  EXPECT_EQ(field->keyField().width(), 44);
  EXPECT_TRUE(field->perHostCaption().isHidden());
  for (const auto& look : testing::kEveryLook)
    snapshot(*field, "command-z", look);
  field->setShortcut(profile::named_shortcut(keys::NamedKey::KeypadMultiply, 9));
  EXPECT_EQ(field->keyField().text(), "Keypad *");
  const int expected = field->keyField().fontMetrics().horizontalAdvance("Keypad *") + 16;
  EXPECT_GE(field->keyField().width(), expected);
  EXPECT_GT(field->keyField().width(), 44);
  field->setShortcut(shortcutFrom(
      R"({"key":{"char":"y"},"modifiers":8,"hosts":{"mac":{"key":{"char":"z"},"modifiers":9}}})"));
  field->adjustSize();
  for (const auto& look : testing::kEveryLook)
    snapshot(*field, "per-host", look);
}

}  // namespace
}  // namespace qel::host::profiles
