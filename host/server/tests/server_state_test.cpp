// The server state's members and notices, and the notice book's one-shot rules.
#include "server/ServerStateBuilder.hpp"

#include <gtest/gtest.h>

#include "protocol/RecordCodec.hpp"
#include "server/NoticeBook.hpp"

namespace qel::host::server {
namespace {

using video::CaptureSource;
using wire::ServerNotice;

// Builds a ServerNotice from a code and optional key/value params through ServerNotice::make; most
// checks below compare only the codes, so the params matter only where a test reads them back.
ServerNotice notice(std::string code,
                    std::vector<std::pair<std::string, std::string>> params = {}) {
  return ServerNotice::make(std::move(code), std::move(params));
}

// Reduces notices to their codes, keeping their order, so one expectation can check both the order
// of the notices and that repeats were dropped.
std::vector<std::string> codes(const std::vector<ServerNotice>& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices)
    out.push_back(n.code);
  return out;
}

// The expected order is: the permission notices, then the local-network notice raised by
// localNetworkDenied, then the availability notice ("locked" gives "computer.locked"), then the
// last error's notice, then the pending ones.
TEST(ServerStateNotices, PermissionsLocalNetworkAvailabilityLastErrorThenPendingWithoutRepeats) {
  ServerStateInputs inputs;
  inputs.permissionNotices = {notice("permission.screenRecording.missing")};
  inputs.localNetworkDenied = true;
  inputs.availability = "locked";
  inputs.lastError = "Capture failed: gone";
  inputs.lastErrorNotice = notice("capture.failed", {{"error", "gone"}});
  // Two of these three repeat notices already present ("capture.failed" from lastErrorNotice,
  // "computer.locked" from the availability), so only "key.unavailable" is added and the list ends
  // with five codes.
  inputs.pendingNotices = {notice("capture.failed", {{"error", "gone"}}),
                           notice("key.unavailable", {{"char", "é"}}), notice("computer.locked")};
  EXPECT_EQ(codes(stateNotices(inputs)),
            (std::vector<std::string>{"permission.screenRecording.missing",
                                      "permission.localNetwork.missing", "computer.locked",
                                      "capture.failed", "key.unavailable"}));

  // While streaming the last error is neither described nor noticed; an asleep display is.
  inputs.isStreaming = true;
  // "displayAsleep" yields "display.asleep"; clearing the pending notices leaves only the
  // permission and availability notices to expect.
  inputs.availability = "displayAsleep";
  inputs.pendingNotices.clear();
  // buildServerState wraps the same notice list into the whole state, alongside errorDescription.
  const protocol::ServerState state = buildServerState(inputs);
  EXPECT_EQ(state.errorDescription, std::nullopt);
  EXPECT_EQ(codes(state.notices),
            (std::vector<std::string>{"permission.screenRecording.missing",
                                      "permission.localNetwork.missing", "display.asleep"}));
  // lastError was never cleared from the inputs, so leaving the streaming state brings the
  // description back unchanged.
  inputs.isStreaming = false;
  EXPECT_EQ(buildServerState(inputs).errorDescription, "Capture failed: gone");
}

TEST(ServerStateMembers, SourceNamesAndFlags) {
  const std::vector<protocol::DisplayInfo> displays{
      {7, "Studio", 1920, 1080, 1920, 1080, true, false}};
  struct Case {
    CaptureSource source;
    wire::SourceInfo info;
    bool special;
    bool fit;
  };
  // Expected naming: a known display uses its name, and an unknown id (9) has none. An area is
  // named "width×height" with the fractions dropped (640.9 × 480.2 gives "640×480"). A window with
  // an empty title shows only its app, otherwise "app — title". Every source except a display is
  // special, and only window and app sources support fit.
  const Case cases[] = {
      {CaptureSource::display(7), {"display", "Studio"}, false, false},
      {CaptureSource::display(9), {"display", std::nullopt}, false, false},
      {CaptureSource::region(7, {10, 20, 800, 600}), {"area", "800\u00D7600"}, true, false},
      {CaptureSource::region(7, {0, 0, 640.9, 480.2}), {"area", "640\u00D7480"}, true, false},
      {CaptureSource::window({11, 42, "", "Krita"}), {"window", "Krita"}, true, true},
      {CaptureSource::window({11, 42, "Sketch.kra", "Krita"}),
       {"window", "Krita \u2014 Sketch.kra"},
       true,
       true},
      {CaptureSource::app({42, "org.kde.krita", "Krita", 7}), {"app", "Krita"}, true, true},
  };
  // Each case starts from fresh inputs; sourceDescription must equal the source's own
  // description() text.
  for (const auto& c : cases) {
    ServerStateInputs inputs;
    inputs.displays = displays;
    inputs.activeSource = c.source;
    const protocol::ServerState state = buildServerState(inputs);
    EXPECT_EQ(state.source, c.info) << c.source.description();
    EXPECT_EQ(state.sourceIsSpecial, c.special) << c.source.description();
    EXPECT_EQ(state.sourceSupportsFit, c.fit) << c.source.description();
    EXPECT_EQ(state.sourceDescription, c.source.description());
  }
}

// hostApp is "Qelhost " plus shortVersion, so an empty version leaves a trailing space. hostOS
// stays "macOS" whatever osVersion says, and osVersion passes through as hostOSVersion.
TEST(ServerStateMembers, HostIdentityCapabilitiesAndVirtualDisplay) {
  ServerStateInputs inputs;
  inputs.osVersion = "Debian GNU/Linux 12 (bookworm) 6.1";
  EXPECT_EQ(buildServerState(inputs).hostApp, "Qelhost ");
  inputs.shortVersion = "0.4.0";
  // With one entry false the display is reported unavailable; with an empty map it is reported
  // available.
  inputs.virtualDisplayAvailability = {{"a", true}, {"b", false}};
  const protocol::ServerState state = buildServerState(inputs);
  EXPECT_EQ(state.hostApp, "Qelhost 0.4.0");
  EXPECT_EQ(state.hostOS, "macOS");
  EXPECT_EQ(state.hostOSVersion, "Debian GNU/Linux 12 (bookworm) 6.1");
  EXPECT_EQ(state.capabilities.size(), 10u);
  EXPECT_FALSE(state.virtualDisplayAvailable);
  inputs.virtualDisplayAvailability.clear();
  EXPECT_TRUE(buildServerState(inputs).virtualDisplayAvailable);
}

// Texts of this computer in another encoding (a Latin-1 system name, an error text of a Latin-1
// locale) reach the tablet well-formed: the encoded state decodes.
TEST(ServerStateMembers, TextsThatAreNotUtf8ComeWellFormed) {
  ServerStateInputs inputs;
  inputs.osVersion = "Syst\xE8me 6.1";
  inputs.shortVersion = "0.4\xFF";
  inputs.lastError = "Capture failed: acc\xE8s refus\xE9";
  // The literal is split because 'c' is a hex digit: a single "\xC9cran" would read as one longer
  // escape.
  inputs.displays = {protocol::DisplayInfo{.id = 0,
                                           .name = "\xC9"
                                                   "cran"}};
  inputs.pendingNotices = {wire::ServerNotice::make("n", {{"name", "Caf\xE9"}})};
  const auto encoded = protocol::encodeRecord(buildServerState(inputs));
  ASSERT_TRUE(encoded);
  const auto state = protocol::decodeRecord<protocol::ServerState>(*encoded);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->hostOSVersion, "Syst\uFFFDme 6.1");
  EXPECT_EQ(state->hostApp, "Qelhost 0.4\uFFFD");
  EXPECT_EQ(state->errorDescription, "Capture failed: acc\uFFFDs refus\uFFFD");
  ASSERT_EQ(state->displays.size(), 1u);
  EXPECT_EQ(state->displays[0].name,
            "\uFFFD"
            "cran");
  // The pending notice comes last, as the ordering test above shows, so back() is the one carrying
  // the Latin-1 param.
  ASSERT_FALSE(state->notices.empty());
  EXPECT_EQ(state->notices.back().params.at("name"), "Caf\uFFFD");
}

TEST(NoticeBook, InputNoticesOncePerStateWithTheirTexts) {
  NoticeBook book;
  const auto key = notice("key.unavailable", {{"char", "é"}});
  // The first add of a notice reports true; the same notice again before a state is sent reports
  // false and is not queued twice.
  EXPECT_TRUE(book.addInputNotice(key));
  EXPECT_FALSE(book.addInputNotice(key));
  EXPECT_EQ(book.pendingNotices().size(), 1u);
  EXPECT_EQ(book.pendingNotice(),
            "\u201C\u00E9\u201D isn\u2019t on this computer\u2019s keyboard layout");
  // stateSent empties the pending notices and lets the same input notice be added again.
  book.stateSent();
  EXPECT_TRUE(book.pendingNotices().empty());
  EXPECT_EQ(book.pendingNotice(), std::nullopt);
  EXPECT_TRUE(book.addInputNotice(key));

  struct Case {
    ServerNotice notice;
    std::optional<std::string> text;
  };
  // "gesture.fallback" without a kind reads as the zoom case; a "key.unavailable" without its char
  // param has no text.
  const Case cases[] = {
      {notice("gesture.fallback", {{"kind", "rotate"}}), "This app has no rotate shortcuts set"},
      {notice("gesture.fallback", {{"kind", "zoom"}}),
       "This app has no zoom shortcuts set \u2014 zooming with scroll"},
      {notice("gesture.fallback"), "This app has no zoom shortcuts set \u2014 zooming with scroll"},
      {notice("key.unavailable"), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(inputNoticeText(c.notice), c.text) << c.notice.code;
}

TEST(NoticeBook, ErrorsKeepTheirNoticeAcrossStatesAndAcceptedHellosKeepTheText) {
  NoticeBook book;
  const auto failed = notice("capture.failed", {{"error", "x"}});
  // Recording the same error twice queues its notice only once.
  book.recordError("Capture failed: x", failed);
  book.recordError("Capture failed: x", failed);
  EXPECT_EQ(book.pendingNotices().size(), 1u);
  // Clearing the pending notices keeps the error text as pendingNotice, and stateSent still keeps
  // lastErrorNotice for later states.
  book.clearPendingNotices();
  EXPECT_EQ(book.pendingNotice(), "Capture failed: x");
  book.stateSent();
  EXPECT_EQ(book.lastErrorNotice(), failed);
}

}  // namespace
}  // namespace qel::host::server
