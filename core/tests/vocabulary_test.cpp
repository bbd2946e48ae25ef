#include "qel/vocabulary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::vocabulary {
namespace {

using namespace std::string_view_literals;

// Every value of one enumeration goes to its name and back, and the names come out in the
// declaration order the call interface numbers the values by.
template <class E>
void expect_round_trips(std::string_view (*name)(E), std::span<const std::string_view> (*names)(),
                        std::optional<E> (*from_name)(std::string_view),
                        const std::vector<std::string_view>& expected) {
  const auto listed = names();
  ASSERT_EQ(std::vector<std::string_view>(listed.begin(), listed.end()), expected);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto value = static_cast<E>(i);
    EXPECT_EQ(name(value), expected[i]);
    EXPECT_EQ(from_name(expected[i]), value) << expected[i];
  }
  EXPECT_EQ(name(static_cast<E>(expected.size())), "");
}

TEST(Vocabulary, EveryEnumeration_NamesInDeclarationOrder_RoundTrip) {
  expect_round_trips(action_type_name, action_type_names, action_type_from_name,
                     {"shortcut", "text", "click", "hold", "qel", "none"});
  expect_round_trips(qel_action_name, qel_action_names, qel_action_from_name,
                     {"eraserToggle", "previousTool", "hover", "toggleControls", "keyboard", "fit",
                      "zoomViewReset", "undo", "redo"});
  expect_round_trips(mouse_button_name, mouse_button_names, mouse_button_from_name,
                     {"left", "right", "middle"});
  expect_round_trips(key_color_name, key_color_names, key_color_from_name,
                     {"neutral", "red", "blue", "green", "amber", "purple"});
  expect_round_trips(two_finger_mode_name, two_finger_mode_names, two_finger_mode_from_name,
                     {"sendToApp", "zoomView"});
  expect_round_trips(gesture_delivery_name, gesture_delivery_names, gesture_delivery_from_name,
                     {"native", "shortcuts", "scroll"});
  expect_round_trips(pan_delivery_name, pan_delivery_names, pan_delivery_from_name,
                     {"scroll", "middleDrag", "spaceDrag"});
}

TEST(Vocabulary, FromName_SpecialNames_MapToTheirOwnValues) {
  EXPECT_EQ(action_type_from_name("none"), ActionType::NoAction);
  EXPECT_EQ(action_type_from_name("qel"), ActionType::Qel);
  EXPECT_EQ(two_finger_mode_from_name("zoomView"), TwoFingerMode::ZoomView);
  // The same text names a value in two vocabularies, each its own.
  EXPECT_EQ(gesture_delivery_from_name("scroll"), GestureDelivery::Scroll);
  EXPECT_EQ(pan_delivery_from_name("scroll"), PanDelivery::Scroll);
}

TEST(Vocabulary, FromName_NearMisses_AnswerNone) {
  struct Case {
    std::function<bool(std::string_view)> found;
    std::string_view text;
  };
  const auto action = [](std::string_view t) { return action_type_from_name(t).has_value(); };
  const auto mode = [](std::string_view t) { return two_finger_mode_from_name(t).has_value(); };
  const auto pan = [](std::string_view t) { return pan_delivery_from_name(t).has_value(); };
  const auto qel = [](std::string_view t) { return qel_action_from_name(t).has_value(); };
  const auto color = [](std::string_view t) { return key_color_from_name(t).has_value(); };
  const auto button = [](std::string_view t) { return mouse_button_from_name(t).has_value(); };
  const auto delivery = [](std::string_view t) {
    return gesture_delivery_from_name(t).has_value();
  };
  const Case cases[] = {
      {action, "Shortcut"}, {action, " text"},      {action, "text "},     {action, "noAction"},
      {action, "None"},     {action, ""},           {action, "shortcuts"}, {action, "shortcu"},
      {action, "text\0"sv}, {mode, "zoomview"},     {mode, "ZoomView"},    {pan, "Scroll"},
      {pan, " scroll"},     {pan, "middle_drag"},   {action, "qel "},      {qel, "eraser"},
      {qel, "REDO"},        {color, "grey"},        {color, "Red"},        {button, "Left"},
      {button, "lef"},      {delivery, "shortcut"}, {delivery, "Native"},  {delivery, "scroll\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.found(c.text)) << '"' << c.text << '"';
  }
}

TEST(Vocabulary, Vocabularies_SevenEntries_KeysInOrderWithTheirNames) {
  const auto all = vocabularies();
  std::vector<std::string_view> keys;
  for (const Vocabulary& v : all)
    keys.push_back(v.key);
  EXPECT_EQ(keys,
            (std::vector<std::string_view>{"actionType", "qelAction", "mouseButton", "keyColor",
                                           "twoFingerMode", "gestureDelivery", "panDelivery"}));
  const std::vector<std::vector<std::string_view>> lists = {
      {"shortcut", "text", "click", "hold", "qel", "none"},
      {"eraserToggle", "previousTool", "hover", "toggleControls", "keyboard", "fit",
       "zoomViewReset", "undo", "redo"},
      {"left", "right", "middle"},
      {"neutral", "red", "blue", "green", "amber", "purple"},
      {"sendToApp", "zoomView"},
      {"native", "shortcuts", "scroll"},
      {"scroll", "middleDrag", "spaceDrag"},
  };
  ASSERT_EQ(all.size(), lists.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_TRUE(std::ranges::equal(all[i].names, lists[i])) << all[i].key;
  }
}

json::Value parse(std::string_view text) {
  auto parsed = json::parse_value(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(*parsed) : json::Value{};
}

TEST(Vocabulary, ReadMouseButton_NameOrUnitVariantObject_ReadsVariant) {
  const std::pair<std::string_view, MouseButton> cases[] = {
      {R"("left")", MouseButton::Left},
      {R"("right")", MouseButton::Right},
      {R"("middle")", MouseButton::Middle},
      {R"({"left":null})", MouseButton::Left},
      {R"({"middle":null})", MouseButton::Middle},
  };
  for (const auto& [text, expected] : cases) {
    auto read = json::read_enum<MouseButton>(parse(text));
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, expected) << text;
  }
}

TEST(Vocabulary, ReadMouseButton_RefusedValues_ExactTexts) {
  constexpr std::string_view kList = "one of `left`, `right`, `middle`";
  const std::pair<std::string_view, std::string> cases[] = {
      {R"("Left")", "unknown variant `Left`, expected " + std::string(kList)},
      {R"("LEFT")", "unknown variant `LEFT`, expected " + std::string(kList)},
      {R"("left ")", "unknown variant `left `, expected " + std::string(kList)},
      {R"(" left")", "unknown variant ` left`, expected " + std::string(kList)},
      {R"("lef")", "unknown variant `lef`, expected " + std::string(kList)},
      {R"("")", "unknown variant ``, expected " + std::string(kList)},
      // The name is judged before the payload.
      {R"({"hover":5})", "unknown variant `hover`, expected " + std::string(kList)},
      {R"({"left":{}})", "invalid type: {}, expected a unit variant"},
      {R"({"left":1})", "invalid type: 1, expected a unit variant"},
      {R"({"left":{"a":[1,"b"]}})", R"(invalid type: {"a":[1,"b"]}, expected a unit variant)"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"left":null,"right":null})", "invalid value: map, expected map with a single key"},
      {"null", "invalid type: null, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      // No lookup by position.
      {"0", "invalid type: integer `0`, expected string or map"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"2", "invalid type: integer `2`, expected string or map"},
      {"1.5", "invalid type: floating point `1.5`, expected string or map"},
      {R"(["left"])", "invalid type: sequence, expected string or map"},
  };
  for (const auto& [text, message] : cases) {
    auto read = json::read_enum<MouseButton>(parse(text));
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error().kind, json::JsonError::Kind::Data) << text;
    EXPECT_EQ(read.error().text(), message) << text;
  }
}

}  // namespace
}  // namespace qel::vocabulary
