#include "qel/wire.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qel::wire {
namespace {

using Kind = StreamInputError::Kind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every rule of the validation, one body per line; an empty detail means the body is valid.
TEST(Gesture, Decode_ValidationRules_FirstBrokenRuleReported) {
  struct Case {
    std::string_view text;
    std::string_view detail;
  };
  const Case cases[] = {
      // Scroll and zoom: the phase is optional, x and y only range checked.
      {R"({"kind":"scroll","dx":3,"dy":-4})", ""},
      {R"({"kind":"scroll","phase":"ended","x":0,"y":1})", ""},
      {R"({"kind":"zoom","phase":"began","delta":-0.5})", ""},
      {R"({"kind":"zoom","phase":"cancelled"})", "phase Cancelled is not valid for a Zoom gesture"},
      {R"({"kind":"scroll","phase":"tap"})", "phase Tap is not valid for a Scroll gesture"},
      {R"({"kind":"scroll","x":1.5})", "gesture x 1.5 is outside 0...1"},
      {R"({"kind":"zoom","x":0.5,"y":2.0})", "gesture y 2 is outside 0...1"},
      {R"({"kind":"zoom","y":-0.25})", "gesture y -0.25 is outside 0...1"},
      // Action: only the action matters.
      {R"({"kind":"action"})", "action gesture needs an action"},
      {R"({"kind":"action","action":"undo","x":7})", ""},
      {R"({"kind":"action","action":{"redo":null},"phase":"tap","y":-3})", ""},
      // TwoFinger
      {R"({"kind":"twoFinger"})", "TwoFinger gesture needs a phase"},
      {R"({"kind":"twoFinger","phase":"began"})", ""},
      {R"({"kind":"twoFinger","phase":"cancelled","scale":0,"rotation":-720})", ""},
      {R"({"kind":"twoFinger","phase":"down"})", "phase Down is not valid for a TwoFinger gesture"},
      {R"({"kind":"twoFinger","phase":"changed","x":-0.0001})",
       "gesture x -0.0001 is outside 0...1"},
      {R"({"kind":"twoFinger","phase":"changed","contacts":[0.1,0.2,0.3]})",
       "twoFinger contacts has 3 values, not 4"},
      {R"({"kind":"twoFinger","phase":"changed","contacts":[]})",
       "twoFinger contacts has 0 values, not 4"},
      {R"({"kind":"twoFinger","phase":"changed","contacts":[0,0,0,0,0]})",
       "twoFinger contacts has 5 values, not 4"},
      {R"({"kind":"twoFinger","phase":"changed","contacts":[0.1,0.2,1.5,0.3]})",
       "gesture contact 1.5 is outside 0...1"},
      {R"({"kind":"twoFinger","phase":"changed","contacts":[0,1,0,1]})", ""},
      // x and y come before contacts.
      {R"({"kind":"twoFinger","phase":"changed","y":3,"contacts":[0.1]})",
       "gesture y 3 is outside 0...1"},
      // Click: phase, button, x, y in that order.
      {R"({"kind":"click"})", "Click gesture needs a phase"},
      {R"({"kind":"click","phase":"tap"})", "click gesture needs a button"},
      {R"({"kind":"click","phase":"tap","button":"left"})", "gesture needs x"},
      {R"({"kind":"click","phase":"tap","button":"left","x":0.5})", "gesture needs y"},
      {R"({"kind":"click","phase":"tap","button":"left","x":5,"y":0.5})",
       "gesture x 5 is outside 0...1"},
      {R"({"kind":"click","phase":"tap","button":"left","x":0.5,"y":1.25})",
       "gesture y 1.25 is outside 0...1"},
      {R"({"kind":"click","phase":"began","button":"left","x":0,"y":1})",
       "phase Began is not valid for a Click gesture"},
      {R"({"kind":"click","phase":"down","button":"left","x":0,"y":1})", ""},
      {R"({"kind":"click","phase":"up","button":"middle","x":1,"y":0})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = decode_gesture(c.text);
    if (c.detail.empty()) {
      EXPECT_TRUE(message.has_value()) << message.error().text();
      continue;
    }
    ASSERT_FALSE(message.has_value());
    EXPECT_EQ(message.error(), StreamInputError::invalid_message(std::string(c.detail)));
  }
}

GestureMessage kind_only(GestureKind kind) {
  GestureMessage message;
  message.kind = kind;
  return message;
}

TEST(Gesture, Validate_NonFiniteValues_FinitenessFirstThenRanges) {
  struct Case {
    std::string_view name;
    GestureMessage message;
    std::string_view detail;
  };
  auto with = [](auto setter) {
    GestureMessage message = kind_only(GestureKind::Scroll);
    setter(message);
    return message;
  };
  const Case cases[] = {
      {"scale NaN beats x out of range", with([](auto& m) {
         m.scale = kNaN;
         m.x = 7;
       }),
       "gesture scale is not finite"},
      {"rotation before dx", with([](auto& m) {
         m.dx = kInf;
         m.rotation = -kInf;
       }),
       "gesture rotation is not finite"},
      {"dx", with([](auto& m) { m.dx = kInf; }), "gesture dx is not finite"},
      {"dy", with([](auto& m) { m.dy = kNaN; }), "gesture dy is not finite"},
      {"delta", with([](auto& m) { m.delta = -kInf; }), "gesture delta is not finite"},
      {"finiteness before the phase of an action", with([](auto& m) {
         m.kind = GestureKind::Action;
         m.delta = kNaN;
       }),
       "gesture delta is not finite"},
      // x, y and contacts are range checked, which NaN and the infinities fail.
      {"x NaN", with([](auto& m) { m.x = kNaN; }), "gesture x NaN is outside 0...1"},
      {"y inf", with([](auto& m) { m.y = kInf; }), "gesture y inf is outside 0...1"},
      {"contact -inf", with([](auto& m) {
         m.kind = GestureKind::TwoFinger;
         m.phase = GesturePhase::Began;
         m.contacts = std::vector<double>{0, 0, -kInf, 0};
       }),
       "gesture contact -inf is outside 0...1"},
      // Values in range texts: shortest digits, never an exponent.
      {"large x", with([](auto& m) { m.x = 1e20; }),
       "gesture x 100000000000000000000 is outside 0...1"},
      {"tiny negative x", with([](auto& m) { m.x = -1e-7; }),
       "gesture x -0.0000001 is outside 0...1"},
      {"x just above 1", with([](auto& m) { m.x = 1.0000000000000002; }),
       "gesture x 1.0000000000000002 is outside 0...1"},
      {"-0 is inside", with([](auto& m) { m.x = -0.0; }), ""},
      {"a kind outside the enumeration", kind_only(static_cast<GestureKind>(9)),
       "gesture kind 9 is not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto valid = validate_gesture(c.message);
    if (c.detail.empty()) {
      EXPECT_TRUE(valid.has_value()) << valid.error().text();
      continue;
    }
    ASSERT_FALSE(valid.has_value());
    EXPECT_EQ(valid.error(), StreamInputError::invalid_message(std::string(c.detail)));
  }
}

TEST(Gesture, Decode_ReaderRefusals_KindAndDetail) {
  struct Case {
    std::string_view text;
    Kind kind;
    std::string_view detail;
  };
  const Case cases[] = {
      {"", Kind::InvalidJson, "EOF while parsing a value at line 1 column 0"},
      {R"({"kind":"scroll","dx":NaN})", Kind::InvalidJson, "expected value at line 1 column 23"},
      {R"({"kind":"scroll","dx":1e400})", Kind::InvalidJson,
       "number out of range at line 1 column 27"},
      {"{}", Kind::InvalidMessage, "missing field `kind`"},
      {"[]", Kind::InvalidMessage, "invalid type: sequence, expected an object"},
      {"null", Kind::InvalidMessage, "invalid type: null, expected an object"},
      {"1.5", Kind::InvalidMessage, "invalid type: a number, expected an object"},
      {R"({"kind":null})", Kind::InvalidMessage, "invalid type: null, expected string or map"},
      {R"({"kind":"pinch"})", Kind::InvalidMessage,
       "unknown variant `pinch`, expected one of `scroll`, `zoom`, `action`, `twoFinger`, "
       "`click`"},
      {R"({"kind":1})", Kind::InvalidMessage, "invalid type: integer `1`, expected string or map"},
      {R"({"kind":"scroll","phase":"Began"})", Kind::InvalidMessage,
       "unknown variant `Began`, expected one of `began`, `changed`, `ended`, `cancelled`, `tap`, "
       "`down`, `up`"},
      {R"({"kind":"action","action":"cut"})", Kind::InvalidMessage,
       "unknown variant `cut`, expected `undo` or `redo`"},
      {R"({"kind":"click","button":"Left"})", Kind::InvalidMessage,
       "unknown variant `Left`, expected one of `left`, `right`, `middle`"},
      {R"({"kind":"click","button":{"left":{}}})", Kind::InvalidMessage,
       "invalid type: {}, expected a unit variant"},
      {R"({"kind":"click","button":{"left":null,"right":null}})", Kind::InvalidMessage,
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"twoFinger","contacts":"0.1"})", Kind::InvalidMessage,
       R"(invalid type: string "0.1", expected a sequence)"},
      {R"({"kind":"twoFinger","contacts":[1,null]})", Kind::InvalidMessage,
       "invalid type: null, expected f64"},
      {R"({"kind":"scroll","dx":"3"})", Kind::InvalidMessage,
       R"(invalid type: string "3", expected f64)"},
      // Members are judged in name order: "dx" before "kind".
      {R"({"kind":"pinch","dx":true})", Kind::InvalidMessage,
       "invalid type: boolean `true`, expected f64"},
      // A reader failure is reported before a missing member.
      {R"({"x":"a"})", Kind::InvalidMessage, R"(invalid type: string "a", expected f64)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = decode_gesture(c.text);
    ASSERT_FALSE(message.has_value());
    EXPECT_EQ(message.error().kind(), c.kind);
    EXPECT_EQ(message.error().detail(), c.detail);
  }
}

TEST(Gesture, Decode_NullOptionalMembers_ReadAsAbsent) {
  auto message = decode_gesture(
      R"({"kind":"scroll","phase":null,"x":null,"contacts":null,"action":null,"button":null,)"
      R"("unknown":{"a":1}})");
  ASSERT_TRUE(message.has_value()) << message.error().text();
  EXPECT_EQ(*message, kind_only(GestureKind::Scroll));
}

TEST(Gesture, Encode_Canonical_ExamplesAndNumberRule) {
  struct Case {
    std::string_view text;
    std::string_view encoded;
  };
  const Case cases[] = {
      {R"({"kind":"twoFinger","phase":"changed","scale":0.05,"rotation":-2.5,"dx":3,"dy":0,)"
       R"("x":0.5,"y":0.25,"contacts":[0.4,0.25,0.6,0.25]})",
       R"({"kind":"twoFinger","phase":"changed","scale":0.05,"rotation":-2.5,"dx":3,"dy":0,)"
       R"("x":0.5,"y":0.25,"contacts":[0.4,0.25,0.6,0.25]})"},
      {R"({"kind":"scroll"})", R"({"kind":"scroll"})"},
      {R"({"dx":2.0,"kind":"scroll","dy":-3.0})", R"({"kind":"scroll","dx":2,"dy":-3})"},
      {R"({"kind":"zoom","delta":-0.0})", R"({"kind":"zoom","delta":0})"},
      {R"({"kind":"zoom","delta":1e16})", R"({"kind":"zoom","delta":1e+16})"},
      {R"({"kind":"zoom","delta":9007199254740992.0})",
       R"({"kind":"zoom","delta":9007199254740992.0})"},
      {R"({"kind":"zoom","delta":9007199254740991})",
       R"({"kind":"zoom","delta":9007199254740991})"},
      {R"({"kind":"scroll","dx":0.00001,"dy":1.5e-7})",
       R"({"kind":"scroll","dx":0.00001,"dy":1.5e-7})"},
      {R"({"kind":"twoFinger","phase":"began","contacts":[1.0,0,0.5,1]})",
       R"({"kind":"twoFinger","phase":"began","contacts":[1,0,0.5,1]})"},
      {R"({"button":"right","y":1,"x":0,"phase":"up","kind":"click"})",
       R"({"kind":"click","phase":"up","x":0,"y":1,"button":"right"})"},
      {R"({"action":"redo","kind":"action"})", R"({"kind":"action","action":"redo"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = decode_gesture(c.text);
    ASSERT_TRUE(message.has_value()) << message.error().text();
    const std::string encoded = encode_gesture(*message);
    EXPECT_EQ(encoded, c.encoded);
    auto again = decode_gesture(encoded);
    ASSERT_TRUE(again.has_value()) << again.error().text();
    EXPECT_EQ(encode_gesture(*again), encoded);
  }
}

TEST(Gesture, Encode_DoesNotValidate_NonFiniteAsNull) {
  GestureMessage message = kind_only(GestureKind::Click);
  message.scale = kNaN;
  message.x = kInf;
  message.contacts = std::vector<double>{-kInf, 2};
  EXPECT_EQ(encode_gesture(message),
            R"({"kind":"click","scale":null,"x":null,"contacts":[null,2]})");
  EXPECT_EQ(json::to_compact_text(to_value(message)),
            R"({"contacts":[null,2],"kind":"click","scale":null,"x":null})");
}

TEST(Gesture, ToValue_SameMembersSortedByName) {
  auto message =
      decode_gesture(R"({"kind":"twoFinger","phase":"changed","scale":0.05,"rotation":-2.5,)"
                     R"("dx":3.0,"x":0.5,"y":0.25,"contacts":[0.4,0.25,0.6,1.0]})")
          .value();
  const json::Value value = to_value(message);
  EXPECT_EQ(json::to_compact_text(value),
            R"({"contacts":[0.4,0.25,0.6,1],"dx":3,"kind":"twoFinger","phase":"changed",)"
            R"("rotation":-2.5,"scale":0.05,"x":0.5,"y":0.25})");
  EXPECT_EQ(value.as_object().at("dx").kind(), json::Value::Kind::Unsigned);

  auto click = decode_gesture(R"({"kind":"click","phase":"tap","button":"middle","x":0,"y":0})");
  EXPECT_EQ(json::to_compact_text(to_value(click.value())),
            R"({"button":"middle","kind":"click","phase":"tap","x":0,"y":0})");
}

TEST(GestureEnums, Names_EveryValue_RoundTrips) {
  {
    const std::vector<std::string_view> expected = {"scroll", "zoom", "action", "twoFinger",
                                                    "click"};
    ASSERT_EQ(enum_count<GestureKind>, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto value = static_cast<GestureKind>(i);
      EXPECT_EQ(gesture_kind_name(value), expected[i]);
      EXPECT_EQ(gesture_kind_from_name(expected[i]), value);
    }
  }
  {
    const std::vector<std::string_view> expected = {"began", "changed", "ended", "cancelled",
                                                    "tap",   "down",    "up"};
    ASSERT_EQ(enum_count<GesturePhase>, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto value = static_cast<GesturePhase>(i);
      EXPECT_EQ(gesture_phase_name(value), expected[i]);
      EXPECT_EQ(gesture_phase_from_name(expected[i]), value);
    }
  }
  {
    const std::vector<std::string_view> expected = {"undo", "redo"};
    ASSERT_EQ(enum_count<GestureAction>, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto value = static_cast<GestureAction>(i);
      EXPECT_EQ(gesture_action_name(value), expected[i]);
      EXPECT_EQ(gesture_action_from_name(expected[i]), value);
    }
  }
  EXPECT_EQ(gesture_kind_name(GestureKind::TwoFinger), "twoFinger");
  EXPECT_EQ(gesture_kind_from_name("TwoFinger"), std::nullopt);
  EXPECT_EQ(gesture_phase_from_name("cancel"), std::nullopt);
  EXPECT_EQ(gesture_action_from_name(""), std::nullopt);
}

}  // namespace
}  // namespace qel::wire
