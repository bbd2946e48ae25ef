// Payload text, previews and logged decoding; display isolation; core values.
#include <gtest/gtest.h>

#include "base/Types.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "protocol/CoreValues.hpp"
#include "protocol/LoggedDecoding.hpp"
#include "protocol/PayloadText.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::protocol {
namespace {

using base::Bytes;

Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A valid prefix of a multi-byte sequence becomes a single U+FFFD, even when cut short or broken
// off. Each byte that can start or continue no valid sequence becomes one U+FFFD of its own, as
// with the overlong lead C0, the surrogate lead ED A0 and F4 90 above U+10FFFF.
TEST(PayloadText, IllFormedSequencesBecomeOneReplacementEach) {
  const struct {
    Bytes in;
    std::string expected;
  } cases[] = {
      {bytes("plain {\"a\":1}"), "plain {\"a\":1}"},
      {bytes("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), "é€😀"},
      {{0x80}, "\uFFFD"},                          // a lone continuation byte
      {{0xC0, 0xAF}, "\uFFFD\uFFFD"},              // overlong lead, then a stray continuation
      {{0xE2, 0x82}, "\uFFFD"},                    // cut short: one for the whole prefix
      {{0xE2, 0x82, 'x'}, "\uFFFDx"},              // broken off: the prefix, then the byte
      {{0xED, 0xA0, 0x80}, "\uFFFD\uFFFD\uFFFD"},  // a surrogate is no prefix at all
      {{0xF4, 0x90, 0x80, 0x80}, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {{0xF0, 0x9F, 0x98}, "\uFFFD"},
      {{0xFF, 'a'}, "\uFFFDa"},
      {{'a', 0x00, 'b'}, std::string("a\0b", 3)},  // NUL is text; only the log line stops at it
  };
  for (const auto& c : cases)
    EXPECT_EQ(payloadText(c.in), c.expected) << testing::PrintToString(c.in);
}

// The preview cuts the bytes at 300 before decoding them. In the straddling case, 299 'a' are
// followed by C3 as byte 300, so A9 is cut off. The lone C3 becomes one U+FFFD, and the 'z' never
// shows.
TEST(PayloadPreview, CutsAt300BytesSoAStraddlingCharacterIsReplaced) {
  const Bytes thousand(1000, 'x');
  EXPECT_EQ(payloadPreview(thousand), std::string(300, 'x'));
  Bytes straddling(299, 'a');
  straddling.push_back(0xC3);  // bytes 299 and 300 (1-based) are one character
  straddling.push_back(0xA9);
  straddling.push_back('z');
  EXPECT_EQ(payloadPreview(straddling), std::string(299, 'a') + "\uFFFD");
  EXPECT_EQ(payloadPreview(bytes("short")), "short");
}

// Each test gets a fresh sink and a wire logger writing into it. onlyLine expects exactly one
// record; if there is none, it returns an empty record, so the field checks fail instead of
// reading past the end.
class LoggedDecode : public ::testing::Test {
 protected:
  doubles::RecordingLogSink sink;
  runtime::Logger wire = wireLogger(sink);

  runtime::LogRecord onlyLine() {
    const auto records = sink.records();
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? runtime::LogRecord{} : records[0];
  }
};

// The logged message embeds the core decoder's own error text for the same payload. Because the
// preview stops at the 0x00, only 01 04 appear, escaped.
TEST_F(LoggedDecode, AShortKeyPacketLogsOneLineWithTheCoresError) {
  const Bytes payload{0x01, 0x04, 0x00};
  EXPECT_EQ(decodeLogged<CoreMessage::KeyPacket>(wire, payload), std::nullopt);
  const auto line = onlyLine();
  EXPECT_EQ(line.subsystem, "com.vosk.qel");
  EXPECT_EQ(line.category, "wire");
  EXPECT_EQ(line.level, runtime::LogLevel::Error);
  // The preview ends at the payload's first zero byte; its control bytes show escaped.
  EXPECT_EQ(line.message,
            "Failed to decode KeyPacket: " + wire::decode_key_packet(payload).error().text() +
                " — payload: \\x01\\x04");
  EXPECT_TRUE(line.message.starts_with("Failed to decode KeyPacket: invalid binary payload: "));
}

// A euro sign begins at byte 300, so the 300-byte cut keeps only its E2, which shows as one
// U+FFFD. None of the '!' bytes past 1000's first 302 reach the line.
TEST_F(LoggedDecode, ALongBodyThatIsNotJsonShowsItsFirst300BytesWithReplacements) {
  Bytes payload(299, '{');
  payload.push_back(0xE2);  // a three-byte character from byte 300 on
  payload.push_back(0x82);
  payload.push_back(0xAC);
  payload.resize(1000, '!');
  EXPECT_EQ(decodeLogged<CoreMessage::Gesture>(wire, payload), std::nullopt);
  const std::string message = onlyLine().message;
  EXPECT_TRUE(message.starts_with("Failed to decode gesture: invalid JSON: ")) << message;
  EXPECT_TRUE(message.ends_with(" — payload: " + std::string(299, '{') + "\uFFFD")) << message;
}

// The payload starts with a zero byte, so the preview is empty and the line ends right after
// "payload: ".
TEST_F(LoggedDecode, ThePreviewInTheLineEndsAtTheFirstNul) {
  const Bytes pencil{0x00, 0x41, 0x42};
  EXPECT_EQ(decodeLogged<CoreMessage::PencilPacket>(wire, pencil), std::nullopt);
  EXPECT_TRUE(onlyLine().message.ends_with(" — payload: ")) << onlyLine().message;
}

// Successful decodes write no record. ProfileDelete yields its appKey string directly rather than
// a record.
TEST_F(LoggedDecode, GoodPayloadsDecodeWithoutALine) {
  const auto key = decodeLogged<CoreMessage::KeyPacket>(wire, Bytes{0x01, 0x1D, 0x00, 0x08});
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->is_down);
  EXPECT_EQ(key->hid_usage, 0x1D);
  EXPECT_EQ(key->modifiers, 8);
  EXPECT_EQ(decodeLogged<CoreMessage::ProfileDelete>(wire, bytes(R"({"appKey":"com.x"})")),
            "com.x");
  EXPECT_TRUE(decodeLogged<CoreMessage::OpenSetup>(wire, bytes("{}")));
  const auto text = decodeLogged<CoreMessage::Text>(wire, bytes(R"({"text":"hi"})"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "hi");
  EXPECT_TRUE(sink.records().empty());
}

// A host record in the shape decodePayload reads: a name for the log and a strict reader.
struct ComboRecord {
  // This name, not the C++ type name, heads the "Failed to decode" line.
  static constexpr std::string_view kRecordName = "ShortcutMessage";
  std::string combo;
  // The field list binds "combo" to record.combo, and read_record fills it while ignoring unknown
  // members. A failure moves its error out into std::unexpected; otherwise the filled record is
  // returned.
  static json::Result<ComboRecord> read(json::Value&& value) {
    ComboRecord record;
    const json::Field fields[] = {json::field<&json::Strict::read_string>("combo", record.combo)};
    auto read = json::Strict::read_record(std::move(value), "ShortcutMessage",
                                          json::UnknownMembers::Ignore, fields);
    if (!read)
      return std::unexpected(std::move(read.error()));
    return record;
  }
};

// The sink is cleared between the two decodes, so the final empty check sees only the good decode.
TEST_F(LoggedDecode, AHostRecordWithoutItsMemberLogsItsTypeName) {
  EXPECT_EQ(decodePayload<ComboRecord>(wire, bytes(R"({"other":1})")), std::nullopt);
  EXPECT_EQ(onlyLine().message,
            "Failed to decode ShortcutMessage: missing field `combo` — payload: {\"other\":1}");
  sink.clear();
  const auto decoded = decodePayload<ComboRecord>(wire, bytes(R"({"combo":"cmd+z"})"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->combo, "cmd+z");
  EXPECT_TRUE(sink.records().empty());
}

TEST(BidiIsolated, ExactlyOnePairAroundTheName) {
  EXPECT_EQ(bidiIsolated("abc"), "\u2068abc\u2069");
  EXPECT_EQ(bidiIsolated("\u2068abc\u2069"), "\u2068abc\u2069");
  EXPECT_EQ(bidiIsolated("a\u2069\u2068b"), "\u2068ab\u2069");
  EXPECT_EQ(bidiIsolated(""), "\u2068\u2069");
}

// There are 59 named keys, from Escape to Menu. The empty action has type "none" and none of its
// optional members set. "*" stands for every other app.
TEST(CoreValues, TheSharedValues) {
  ASSERT_EQ(namedKeyList().size(), 59u);
  EXPECT_EQ(namedKeyList().front(), keys::NamedKey::Escape);
  EXPECT_EQ(namedKeyList().back(), keys::NamedKey::Menu);
  EXPECT_EQ(emptyProfileAction().action_type, "none");
  EXPECT_FALSE(emptyProfileAction().shortcut || emptyProfileAction().text ||
               emptyProfileAction().button || emptyProfileAction().modifiers ||
               emptyProfileAction().qel || emptyProfileAction().extra);
  EXPECT_EQ(emptyProfileGestures(), profile::ProfileGestures{});
  EXPECT_EQ(emptyProfilePen(), profile::ProfilePen{});
  EXPECT_EQ(everyOtherAppKeyValue(), "*");
}

}  // namespace
}  // namespace qel::host::protocol
