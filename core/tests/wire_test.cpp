#include "qel/wire.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qel::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = StreamInputError::Kind;

// ---------------------------------------------------------------------------------------------
// Message types

TEST(QelMessageType, Table_EveryVariant_CodeAndNameBothWays) {
  struct Row {
    QelMessageType type;
    std::uint8_t code;
    std::string_view name;
  };
  const Row rows[] = {
      {QelMessageType::Pencil, 0x20, "pencil"},
      {QelMessageType::Gesture, 0x21, "gesture"},
      {QelMessageType::Key, 0x22, "key"},
      {QelMessageType::Text, 0x24, "text"},
      {QelMessageType::KeyShortcut, 0x25, "keyShortcut"},
      {QelMessageType::FrontApp, 0x30, "frontApp"},
      {QelMessageType::AppList, 0x34, "appList"},
      {QelMessageType::LayoutInfo, 0x48, "layoutInfo"},
      {QelMessageType::HostStats, 0x49, "hostStats"},
      {QelMessageType::ProfilesSnapshot, 0x50, "profilesSnapshot"},
      {QelMessageType::ProfileUpsert, 0x51, "profileUpsert"},
      {QelMessageType::ProfileDelete, 0x52, "profileDelete"},
      {QelMessageType::ProfileChanged, 0x53, "profileChanged"},
      {QelMessageType::OpenSetup, 0x54, "openSetup"},
  };
  ASSERT_EQ(std::size(rows), enum_count<QelMessageType>);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(static_cast<std::size_t>(row.type), i);
    EXPECT_EQ(qel_message_type_code(row.type), row.code);
    EXPECT_EQ(qel_message_type_from_code(row.code), row.type);
    EXPECT_EQ(qel_message_type_name(row.type), row.name);
    EXPECT_EQ(qel_message_type_from_name(row.name), row.type);
  }
}

TEST(QelMessageType, FromCode_EveryByte_OnlyTheFourteenAnswer) {
  int known = 0;
  for (int code = 0; code < 256; ++code) {
    const auto type = qel_message_type_from_code(static_cast<std::uint8_t>(code));
    if (!type)
      continue;
    ++known;
    EXPECT_EQ(qel_message_type_code(*type), code);
  }
  EXPECT_EQ(known, 14);
  for (std::uint8_t code : std::initializer_list<std::uint8_t>{
           0x00, 0x1F, 0x23, 0x26, 0x2F, 0x31, 0x33, 0x35, 0x47, 0x4A, 0x4F, 0x55, 0xFF}) {
    EXPECT_EQ(qel_message_type_from_code(code), std::nullopt) << int(code);
  }
  EXPECT_EQ(qel_message_type_from_name("KeyShortcut"), std::nullopt);
  EXPECT_EQ(qel_message_type_from_name("key "), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Key packet

TEST(KeyPacket, Decode_LiteralBytes_FieldsAndSameBytesBack) {
  struct Case {
    Bytes bytes;
    KeyPacket packet;
  };
  const Case cases[] = {
      {{
           0x01,        // isDown: press
           0x04, 0x00,  // HID usage: 0x0004 (A)
           0x01,        // modifiers: shift
       },
       {true, 0x04, 1}},
      {{
           0x01,        // isDown: press
           0xE3, 0x00,  // HID usage: 0x00E3 (left command)
           0x08,        // modifiers: command
       },
       {true, 0xE3, 8}},
      {{
           0x00,        // isDown: release
           0xFF, 0xFF,  // HID usage: 0xFFFF, not checked against any table
           0x0F,        // modifiers: all four
       },
       {false, 0xFFFF, 15}},
      {{
           0x00,        // isDown: release
           0x34, 0x12,  // HID usage: 0x1234, low byte first
           0x00,        // modifiers: none
       },
       {false, 0x1234, 0}},
  };
  for (const Case& c : cases) {
    auto packet = decode_key_packet(c.bytes);
    ASSERT_TRUE(packet.has_value()) << packet.error().text();
    EXPECT_EQ(*packet, c.packet);
    auto bytes = encode_key_packet(c.packet);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(Bytes(bytes->begin(), bytes->end()), c.bytes);
  }
}

TEST(KeyPacket, Decode_Faults_ReportedInCheckOrder) {
  struct Case {
    Bytes bytes;
    std::string_view detail;
  };
  const Case cases[] = {
      {{}, "key packet is 0 bytes, not 4"},
      {{0x01, 0x04, 0x00}, "key packet is 3 bytes, not 4"},
      {{0x01, 0x04, 0x00, 0x00, 0x00}, "key packet is 5 bytes, not 4"},
      // Length before anything else, even with a bad isDown.
      {{0x07, 0x04, 0x00, 0x10, 0x00}, "key packet is 5 bytes, not 4"},
      {{0x02, 0x04, 0x00, 0x00}, "key packet isDown is 2"},
      // isDown before modifiers.
      {{0x02, 0x04, 0x00, 0x10}, "key packet isDown is 2"},
      {{0xFF, 0x04, 0x00, 0x00}, "key packet isDown is 255"},
      {{0x00, 0x04, 0x00, 0x10}, "key packet modifiers 16 use unknown bits"},
      {{0x01, 0x04, 0x00, 0xFF}, "key packet modifiers 255 use unknown bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    auto packet = decode_key_packet(c.bytes);
    ASSERT_FALSE(packet.has_value());
    EXPECT_EQ(packet.error(), StreamInputError::invalid_binary(std::string(c.detail)));
  }
  EXPECT_EQ(decode_key_packet(Bytes{}).error().text(),
            "invalid binary payload: key packet is 0 bytes, not 4");
}

TEST(KeyPacket, Encode_ModifiersAbove15_Refused) {
  for (std::uint8_t modifiers : std::initializer_list<std::uint8_t>{16, 200, 255}) {
    auto bytes = encode_key_packet({true, 4, modifiers});
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), StreamInputError::invalid_binary(
                                 "modifiers " + std::to_string(modifiers) +
                                 " use bits other than shift, control, option and command"));
  }
}

TEST(KeyPacket, RoundTrip_EveryFlagAndModifierByte_DecodedBytesComeBack) {
  for (int down = 0; down < 256; ++down) {
    for (int modifiers = 0; modifiers < 256; ++modifiers) {
      for (std::uint16_t usage :
           std::initializer_list<std::uint16_t>{0x0000, 0x0004, 0x00E7, 0x0100, 0xFFFF}) {
        const Bytes bytes = {static_cast<std::uint8_t>(down), static_cast<std::uint8_t>(usage),
                             static_cast<std::uint8_t>(usage >> 8),
                             static_cast<std::uint8_t>(modifiers)};
        auto packet = decode_key_packet(bytes);
        ASSERT_EQ(packet.has_value(), down <= 1 && modifiers <= 15);
        if (!packet)
          continue;
        auto again = encode_key_packet(*packet);
        ASSERT_TRUE(again.has_value());
        ASSERT_EQ(Bytes(again->begin(), again->end()), bytes);
      }
    }
  }
}

TEST(KeyPacket, Json_ReadAndValueForm) {
  auto packet = json::decode_strict<&read_key_packet>(
      R"({"modifiers":1,"hidUsage":4,"isDown":true,"other":[1]})");
  ASSERT_TRUE(packet.has_value()) << packet.error().text();
  EXPECT_EQ(*packet, (KeyPacket{true, 4, 1}));
  EXPECT_EQ(json::to_compact_text(to_value(*packet)),
            R"({"hidUsage":4,"isDown":true,"modifiers":1})");

  struct Case {
    std::string_view text;
    std::string_view failure;
  };
  const Case cases[] = {
      {R"({})", "missing field `isDown`"},
      {R"({"isDown":false})", "missing field `hidUsage`"},
      {R"({"isDown":false,"hidUsage":4})", "missing field `modifiers`"},
      {R"({"isDown":1,"hidUsage":4,"modifiers":0})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"isDown":true,"hidUsage":65536,"modifiers":0})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"isDown":true,"hidUsage":4,"modifiers":256})",
       "invalid value: integer `256`, expected u8"},
      // The JSON form takes any modifier byte; only the binary form limits it to 15.
      {R"({"isDown":true,"hidUsage":-1,"modifiers":300})",
       "invalid value: integer `-1`, expected u16"},
      {R"([true,4,0])", "invalid type: sequence, expected an object"},
      {R"(4)", "invalid type: a number, expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = json::decode_strict<&read_key_packet>(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text(), c.failure);
  }
  auto wide =
      json::decode_strict<&read_key_packet>(R"({"isDown":true,"hidUsage":4,"modifiers":200})");
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->modifiers, 200);
}

// ---------------------------------------------------------------------------------------------
// text

TEST(TextMessage, Decode_Bodies_ReadWithClampAndEncodeCanonical) {
  struct Case {
    std::string_view text;
    TextMessage message;
    std::string_view encoded;
  };
  const Case cases[] = {
      {R"({"text":"hello","replaceBefore":2})",
       {"hello", 2},
       R"({"text":"hello","replaceBefore":2})"},
      {R"({"replaceBefore":2,"text":"hello","extra":true})",
       {"hello", 2},
       R"({"text":"hello","replaceBefore":2})"},
      {R"({"text":""})", {"", 0}, R"({"text":"","replaceBefore":0})"},
      {R"({"text":"x","replaceBefore":-5})", {"x", 0}, R"({"text":"x","replaceBefore":0})"},
      {R"({"text":"x","replaceBefore":-9223372036854775808})",
       {"x", 0},
       R"({"text":"x","replaceBefore":0})"},
      {R"({"text":"x","replaceBefore":5000000000})",
       {"x", 4294967295},
       R"({"text":"x","replaceBefore":4294967295})"},
      {R"({"text":"x","replaceBefore":4294967295})",
       {"x", 4294967295},
       R"({"text":"x","replaceBefore":4294967295})"},
      {R"({"text":"a\"b\\\t\u0001\/é😀"})",
       {"a\"b\\\t\x01/é😀", 0},
       R"({"text":"a\"b\\\t\u0001/é😀","replaceBefore":0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = decode_text(c.text);
    ASSERT_TRUE(message.has_value()) << message.error().text();
    EXPECT_EQ(*message, c.message);
    const std::string encoded = encode_text(*message);
    EXPECT_EQ(encoded, c.encoded);
    EXPECT_EQ(encode_text(decode_text(encoded).value()), encoded);
  }
}

TEST(TextMessage, Decode_Refusals_KindAndDetail) {
  struct Case {
    std::string_view text;
    Kind kind;
    std::string_view detail;
  };
  const Case cases[] = {
      {"", Kind::InvalidJson, "EOF while parsing a value at line 1 column 0"},
      {"{", Kind::InvalidJson, "EOF while parsing an object at line 1 column 1"},
      {R"({"text":"a"} x)", Kind::InvalidJson, "trailing characters at line 1 column 14"},
      {R"({"replaceBefore":1})", Kind::InvalidMessage, "missing field `text`"},
      {R"({"text":1})", Kind::InvalidMessage, "invalid type: integer `1`, expected a string"},
      {R"({"text":null})", Kind::InvalidMessage, "invalid type: null, expected a string"},
      // A member with a default is not optional: null still goes to its reader.
      {R"({"text":"a","replaceBefore":null})", Kind::InvalidMessage,
       "invalid type: null, expected i64"},
      {R"({"text":"a","replaceBefore":1.5})", Kind::InvalidMessage,
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"text":"a","replaceBefore":9223372036854775808})", Kind::InvalidMessage,
       "invalid value: integer `9223372036854775808`, expected i64"},
      // "replaceBefore" sorts before "text".
      {R"({"text":5,"replaceBefore":"2"})", Kind::InvalidMessage,
       R"(invalid type: string "2", expected i64)"},
      {"[]", Kind::InvalidMessage, "invalid type: sequence, expected an object"},
      {"5", Kind::InvalidMessage, "invalid type: a number, expected an object"},
      {R"("hello")", Kind::InvalidMessage, R"(invalid type: string "hello", expected an object)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = decode_text(c.text);
    ASSERT_FALSE(message.has_value());
    EXPECT_EQ(message.error().kind(), c.kind);
    EXPECT_EQ(message.error().detail(), c.detail);
  }
}

TEST(TextMessage, ToValue_MembersSortedByName) {
  EXPECT_EQ(json::to_compact_text(to_value(TextMessage{"hi", 3})),
            R"({"replaceBefore":3,"text":"hi"})");
}

// ---------------------------------------------------------------------------------------------
// keyShortcut

TEST(KeyShortcut, Decode_ValidBodies_EncodeCanonicalAndStable) {
  struct Case {
    std::string_view text;
    std::string_view encoded;
  };
  const Case cases[] = {
      {R"({"key":{"char":"a"}})", R"({"key":{"char":"a"},"modifiers":0,"phase":"tap"})"},
      {R"({"key":{"char":"z"},"modifiers":8,"phase":"tap"})",
       R"({"key":{"char":"z"},"modifiers":8,"phase":"tap"})"},
      {R"({"key":{"named":"escape"},"modifiers":0,"phase":"down","repeat":true})",
       R"({"key":{"named":"escape"},"modifiers":0,"phase":"down","repeat":true})"},
      {R"({"repeat":false,"phase":{"up":null},"modifiers":15,"key":{"hid":4}})",
       R"({"key":{"hid":4},"modifiers":15,"phase":"up"})"},
      {R"({"key":{"char":"ab"}})", R"({"key":{"char":"ab"},"modifiers":0,"phase":"tap"})"},
      {R"({"key":{"char":"😀"}})", R"({"key":{"char":"😀"},"modifiers":0,"phase":"tap"})"},
      {R"({"key":{"char":"e\u0301","hid":8}})",
       "{\"key\":{\"char\":\"e\xCC\x81\",\"hid\":8},\"modifiers\":0,\"phase\":\"tap\"}"},
      // An empty char beside a named key is as good as no char.
      {R"({"key":{"char":"","named":"f12"}})",
       R"({"key":{"char":"","named":"f12"},"modifiers":0,"phase":"tap"})"},
      // The message's own unknown members go, the key's stay (in name order).
      {R"({"key":{"char":"a","zeta":1,"alpha":[true]},"zz":1})",
       R"({"key":{"char":"a","alpha":[true],"zeta":1},"modifiers":0,"phase":"tap"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = decode_key_shortcut(c.text);
    ASSERT_TRUE(message.has_value()) << message.error().text();
    const std::string encoded = encode_key_shortcut(*message);
    EXPECT_EQ(encoded, c.encoded);
    auto again = decode_key_shortcut(encoded);
    ASSERT_TRUE(again.has_value()) << again.error().text();
    EXPECT_EQ(*again, *message);
    EXPECT_EQ(encode_key_shortcut(*again), encoded);
  }
  auto defaults = decode_key_shortcut(R"({"key":{"char":"a"}})").value();
  EXPECT_EQ(defaults.modifiers, 0);
  EXPECT_EQ(defaults.phase, KeyPhase::Tap);
  EXPECT_FALSE(defaults.auto_repeat);
}

TEST(KeyShortcut, Decode_Refusals_KindAndDetail) {
  struct Case {
    std::string_view text;
    Kind kind;
    std::string_view detail;
  };
  const Case cases[] = {
      // Parsing
      {"", Kind::InvalidJson, "EOF while parsing a value at line 1 column 0"},
      {R"({"key":})", Kind::InvalidJson, "expected value at line 1 column 8"},
      // Reading
      {"{}", Kind::InvalidMessage, "missing field `key`"},
      {"[]", Kind::InvalidMessage, "invalid type: sequence, expected an object"},
      {"5", Kind::InvalidMessage, "invalid type: a number, expected an object"},
      {R"({"key":null})", Kind::InvalidMessage, "invalid type: null, expected struct KeySpec"},
      {R"({"key":5})", Kind::InvalidMessage, "invalid type: integer `5`, expected struct KeySpec"},
      {R"({"key":{"char":"a","hid":70000}})", Kind::InvalidMessage,
       "hid 70000 out of range 0...65535"},
      {R"({"key":{"char":"a","hid":-1}})", Kind::InvalidMessage, "hid -1 out of range 0...65535"},
      {R"({"key":{"char":"a"},"modifiers":256})", Kind::InvalidMessage,
       "modifiers 256 out of range"},
      {R"({"key":{"char":"a"},"modifiers":-1})", Kind::InvalidMessage, "modifiers -1 out of range"},
      {R"({"key":{"char":"a"},"modifiers":1.0})", Kind::InvalidMessage,
       "invalid type: floating point `1.0`, expected i64"},
      // "modifiers" sorts before "phase", whatever the order of the text.
      {R"({"phase":"bogus","modifiers":"x","key":{}})", Kind::InvalidMessage,
       R"(invalid type: string "x", expected i64)"},
      {R"({"key":{"char":"a"},"phase":null})", Kind::InvalidMessage,
       "invalid type: null, expected string or map"},
      {R"({"key":{"char":"a"},"phase":"Tap"})", Kind::InvalidMessage,
       "unknown variant `Tap`, expected one of `tap`, `down`, `up`"},
      {R"({"key":{"char":"a"},"phase":{"tap":1}})", Kind::InvalidMessage,
       "invalid type: 1, expected a unit variant"},
      {R"({"key":{"char":"a"},"phase":{}})", Kind::InvalidMessage,
       "invalid value: map, expected map with a single key"},
      {R"({"key":{"char":"a"},"repeat":null})", Kind::InvalidMessage,
       "invalid type: null, expected a boolean"},
      {R"({"key":{"char":"a"},"repeat":1})", Kind::InvalidMessage,
       "invalid type: integer `1`, expected a boolean"},
      // Validation: modifiers first, then the key's structure, then its name.
      {R"({"key":{"char":"a"},"modifiers":16})", Kind::InvalidMessage,
       "modifiers 16 out of range for literal modifiers (0...15)"},
      {R"({"key":{},"modifiers":255})", Kind::InvalidMessage,
       "modifiers 255 out of range for literal modifiers (0...15)"},
      {R"({"key":{"char":"a","named":"escape"},"modifiers":1,"phase":"down"})",
       Kind::InvalidMessage, "key: key has both char and named"},
      {R"({"key":{"char":"a","named":"bogus"}})", Kind::InvalidMessage,
       "key: key has both char and named"},
      {R"({"key":{"named":"bogus"}})", Kind::InvalidMessage, R"(key: unknown named key "bogus")"},
      {R"({"key":{"named":"Escape","hid":41}})", Kind::InvalidMessage,
       R"(key: unknown named key "Escape")"},
      {R"({"key":{}})", Kind::InvalidMessage, "key: key has neither char, named nor hid"},
      {R"({"key":{"char":""}})", Kind::InvalidMessage, "key: key has neither char, named nor hid"},
      {R"({"key":{"char":"","named":""}})", Kind::InvalidMessage,
       "key: key has neither char, named nor hid"},
      {R"({"key":{"char":"abc"}})", Kind::InvalidMessage,
       R"(key: key char "abc" is longer than one character)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = decode_key_shortcut(c.text);
    ASSERT_FALSE(message.has_value());
    EXPECT_EQ(message.error().kind(), c.kind);
    EXPECT_EQ(message.error().detail(), c.detail);
  }
}

TEST(KeyShortcut, Encode_DoesNotValidate) {
  KeyShortcutMessage message;
  message.modifiers = 200;
  message.phase = KeyPhase::Up;
  message.auto_repeat = true;
  EXPECT_EQ(encode_key_shortcut(message),
            R"({"key":{},"modifiers":200,"phase":"up","repeat":true})");
  EXPECT_FALSE(validate_key_shortcut(message).has_value());
}

TEST(KeyShortcut, ToValue_MembersSortedRepeatOnlyWhenTrue) {
  auto message = decode_key_shortcut(R"({"key":{"char":"z","b":1},"modifiers":8})").value();
  EXPECT_EQ(json::to_compact_text(to_value(message)),
            R"({"key":{"b":1,"char":"z"},"modifiers":8,"phase":"tap"})");
  message.auto_repeat = true;
  message.phase = KeyPhase::Down;
  EXPECT_EQ(json::to_compact_text(to_value(message)),
            R"({"key":{"b":1,"char":"z"},"modifiers":8,"phase":"down","repeat":true})");
}

TEST(KeyPhase, Names_EveryValue_RoundTrips) {
  const std::vector<std::string_view> expected = {"tap", "down", "up"};
  ASSERT_EQ(enum_count<KeyPhase>, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto phase = static_cast<KeyPhase>(i);
    EXPECT_EQ(key_phase_name(phase), expected[i]);
    EXPECT_EQ(key_phase_from_name(expected[i]), phase);
  }
  EXPECT_EQ(key_phase_from_name("TAP"), std::nullopt);
  EXPECT_EQ(json::decode_strict<&json::read_enum<KeyPhase>>(R"({"down":null})").value(),
            KeyPhase::Down);
}

}  // namespace
}  // namespace qel::wire
