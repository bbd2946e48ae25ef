// The hello handshake, pairing, busy and takeover, and the end of a session, with tablets over
// loopback on the real acceptor.
#include "server/ClientSession.hpp"

#include <iostream>

#include "settings/SyncedSettings.hpp"
#include "tests/support/server/SessionFixture.hpp"

namespace qel::host::server {

using namespace std::chrono_literals;
using tablet::TabletSim;

namespace {

using platform::EventType;

class ClientSessionTest : public testing::SessionFixture {
 protected:
  std::vector<std::string> pairedList() {
    return cloud.decodedValue<std::vector<std::string>>("sync.pairedDevices")
        .value_or(std::vector<std::string>{});
  }
  static bool isSixDigits(const std::optional<std::string>& code) {
    return code && code->size() == 6 && code->find_first_not_of("0123456789") == std::string::npos;
  }
  void sendHelloText(TabletSim& tablet, std::string_view text) {
    tablet.send(protocol::MessageType::hello,
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  // Returns once the main thread has handled what a candidate sent before: its answers stop
  // growing while the loop runs.
  void settleCandidate(TabletSim& tablet) {
    for (std::size_t before = SIZE_MAX;
         before != countOf(tablet, protocol::MessageType::helloAck);) {
      before = countOf(tablet, protocol::MessageType::helloAck);
      tablet.waitUntil([] { return false; }, 50ms);
      loop.runUntilIdle();
    }
  }
  // Returns once the main thread has handled everything the active link sent before: a message
  // of another type reaches the fast path after them, and the main thread then runs what their
  // arrival posted.
  void settle(TabletSim& tablet) {
    const auto before = fastPath.size();
    tablet.requestWake();
    EXPECT_TRUE(loop.runUntil([&] { return fastPath.size() > before; }, testing::kRealTimeout));
    loop.runUntilIdle();
  }
  // The user's tablet asks to pair and is shown a code; a stranger connects beside it.
  struct PairingBesideAStranger {
    std::unique_ptr<TabletSim> mine, stranger;
    std::optional<std::string> code;
  };
  PairingBesideAStranger pairingBesideAStranger() {
    requirePairingCode = true;
    startListening();
    PairingBesideAStranger pairing;
    pairing.mine = connect("Mine", "MINE");
    EXPECT_EQ(helloAndAnswer(*pairing.mine).reason, "pairing-code");
    pairing.code = session->pairingCode();
    EXPECT_TRUE(isSixDigits(pairing.code));
    pairing.stranger = connect("Stranger", "STRANGER");
    return pairing;
  }
  std::size_t logBytes() const {
    std::size_t bytes = 0;
    for (const auto& record : logs.records())
      bytes += runtime::StderrLogSink::lineText(record, false).size() + 1;
    return bytes;
  }
  std::size_t linesStartingWith(std::string_view start) const {
    const auto lines = sessionLog();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.starts_with(start); }));
  }
};

TEST_F(ClientSessionTest, AProtocolMismatchIsAnsweredAndTheSameLinkMayTryAgain) {
  startListening();
  auto tablet = connect("Tab", "ID-1");
  const auto refused = helloAndAnswer(*tablet, 2);
  EXPECT_FALSE(refused.accepted);
  EXPECT_EQ(refused.reason, "Protocol mismatch \u2014 update both apps.");
  EXPECT_EQ(refused.macName, "Test Host");
  EXPECT_EQ(refused.state.notice, "state 1");
  EXPECT_EQ(refused.videoUDPPort, std::nullopt);
  EXPECT_FALSE(acceptor->handshakeDone());
  EXPECT_TRUE(events.empty());

  const auto accepted = helloAndAnswer(*tablet, 1);
  EXPECT_TRUE(accepted.accepted);
  EXPECT_EQ(accepted.reason, std::nullopt);
  EXPECT_EQ(accepted.videoUDPPort, 50123);
  EXPECT_TRUE(acceptor->handshakeDone());
  EXPECT_EQ(session->connectedDeviceName(), "Tab");
}

TEST_F(ClientSessionTest, WrongCodesShowAFreshSixDigitCodeAfterTheirCountAndTheShownCodePairs) {
  requirePairingCode = true;
  startListening();
  auto tablet = connect("Tab", "NEW-DEVICE");
  const auto first = helloAndAnswer(*tablet);
  EXPECT_FALSE(first.accepted);
  EXPECT_EQ(first.reason, "pairing-code");
  const auto firstCode = session->pairingCode();
  EXPECT_TRUE(isSixDigits(firstCode)) << firstCode.value_or("none");

  // A mistyped code leaves the code shown; the last wrong code it may take replaces it. Each is
  // sent once the throttle lets it be checked.
  const std::string wrongCode = "000000" == *firstCode ? "000001" : "000000";
  for (int wrong = 1; wrong <= server::Pairing::kWrongCodesPerCode; ++wrong) {
    if (const auto next = session->pairingThrottle().nextCheck())
      loop.advanceBy(*next - loop.clock().now());
    tablet->hello(1, wrongCode);
    settleCandidate(*tablet);
    EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck), 1u + static_cast<unsigned>(wrong));
    EXPECT_EQ(lastAck(*tablet).reason, "pairing-code");
    if (wrong < server::Pairing::kWrongCodesPerCode) {
      EXPECT_EQ(session->pairingCode(), firstCode) << wrong << " wrong codes";
    }
  }
  const auto secondCode = session->pairingCode();
  EXPECT_TRUE(isSixDigits(secondCode));
  EXPECT_NE(secondCode, firstCode);  // a repeat has a chance of one in a million
  EXPECT_TRUE(pairedList().empty());
  EXPECT_FALSE(acceptor->handshakeDone());

  if (const auto next = session->pairingThrottle().nextCheck())
    loop.advanceBy(*next - loop.clock().now());
  const auto accepted = helloAndAnswer(*tablet, 1, secondCode);
  EXPECT_TRUE(accepted.accepted);
  EXPECT_EQ(session->pairingCode(), std::nullopt);
  EXPECT_EQ(pairedList(), (std::vector<std::string>{"NEW-DEVICE"}));
  EXPECT_EQ(session->pairedDeviceCount(), 1);
  EXPECT_EQ(sessionLog().at(2),
            "hello: UNTRUSTED, no code \u2192 sending pairing-code. Active peer untouched "
            "(connected=false)");
  // The code is logged where a person (or the program's test) can read it.
  EXPECT_EQ(sessionLog().at(3), "pairing code for Tab: " + *firstCode);

  // Paired from now on: a new connection of the same device needs no code.
  tablet->close();
  loop.runUntil([&] { return acceptor->peer() == nullptr; }, testing::kRealTimeout);
  auto again = connect("Tab", "NEW-DEVICE");
  EXPECT_TRUE(helloAndAnswer(*again).accepted);
  EXPECT_EQ(session->pairedDeviceCount(), 1);
}

// A guesser that sends hellos as fast as it can gets its first few codes checked at once; after
// them each check waits twice as long as the one before, its link's last hello only, and the
// right code too waits for its turn. A right code starts the waits over.
TEST_F(ClientSessionTest, ABruteForceTakesTheThrottlesTime) {
  requirePairingCode = true;
  startListening();
  auto tablet = connect("Guesser", "GUESSER");
  ASSERT_EQ(helloAndAnswer(*tablet).reason, "pairing-code");
  const auto start = loop.clock().now();
  for (int guess = 0; guess < 1000; ++guess)
    tablet->hello(1, "guess " + std::to_string(guess));
  settle(*tablet);
  EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck),
            1u + server::PairingThrottle::kFreeWrongCodes);
  loop.advanceBy(999ms);
  EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck), 4u);
  loop.advanceBy(1ms);
  EXPECT_TRUE(
      tablet->waitUntil([&] { return countOf(*tablet, protocol::MessageType::helloAck) == 5u; },
                        testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(lastAck(*tablet).reason, "pairing-code");
  EXPECT_EQ(sessionLog().back(),
            "pairing: 4 wrong codes in a row \u2192 the next code is checked in 2 s");

  // The right code waits its turn, 2 s after the last wrong one, and pairs.
  const auto code = session->pairingCode();
  ASSERT_TRUE(isSixDigits(code));
  tablet->hello(1, code);
  settle(*tablet);
  EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck), 5u);
  loop.advanceBy(2s);
  EXPECT_TRUE(
      tablet->waitUntil([&] { return countOf(*tablet, protocol::MessageType::helloAck) == 6u; },
                        testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_TRUE(lastAck(*tablet).accepted);
  EXPECT_EQ(loop.clock().now() - start, 3s);
  EXPECT_EQ(pairedList(), (std::vector<std::string>{"GUESSER"}));
}

// Ten links told the same code each send a wrong code every second for two minutes: they share
// one throttle and one count of wrong codes, so they have no more codes checked than one link
// alone would, and the code changes no more often than it would for one link.
TEST_F(ClientSessionTest, TenLinksGuessNoFasterThanOne) {
  requirePairingCode = true;
  startListening();
  std::vector<std::unique_ptr<TabletSim>> guessers;
  for (int i = 0; i < 10; ++i) {
    guessers.push_back(connect("Guesser", "GUESSER-" + std::to_string(i)));
    ASSERT_EQ(helloAndAnswer(*guessers.back()).reason, "pairing-code");
  }
  const std::size_t asked = linesStartingWith("hello: UNTRUSTED");
  ASSERT_EQ(linesStartingWith("pairing code for "), 1u);

  // What one link may have checked in the same time.
  server::PairingThrottle alone;
  int checksAlone = 0;
  const auto start = loop.clock().now();
  for (auto now = start; now - start <= 120s; now += 1s) {
    while (alone.mayCheck(now)) {
      alone.wrongCode(now);
      ++checksAlone;
    }
  }

  int guess = 0;
  for (auto elapsed = 0s; elapsed <= 120s; elapsed += 1s) {
    for (auto& guesser : guessers) {
      auto code = std::to_string(100000 + guess++);
      guesser->hello(1, code == session->pairingCode() ? std::string("000000") : code);
    }
    // A hello read late is held and checked at the next opening like one read at once: every
    // opening finds hellos waiting either way.
    loop.runUntilIdle();
    if (elapsed < 120s)
      loop.advanceBy(1s);
  }
  for (auto& guesser : guessers)
    settleCandidate(*guesser);
  const auto checks = static_cast<int>(linesStartingWith("hello: UNTRUSTED") - asked);
  EXPECT_EQ(checks, checksAlone);
  EXPECT_EQ(static_cast<int>(linesStartingWith("pairing code for ")),
            1 + checks / server::Pairing::kWrongCodesPerCode);
}

// The user reads the code shown for their tablet while a stranger asks to pair again and again:
// the code stays, and the user's tablet pairs with it.
TEST_F(ClientSessionTest, AStrangerAskingToPairKeepsTheCodeTheUserIsReading) {
  auto [mine, stranger, code] = pairingBesideAStranger();
  ASSERT_FALSE(HasFailure());
  for (int ask = 0; ask < 20; ++ask)
    stranger->hello();
  EXPECT_TRUE(stranger->waitUntil(
      [&] { return countOf(*stranger, protocol::MessageType::helloAck) == 20u; },
      testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(lastAck(*stranger).reason, "pairing-code");
  EXPECT_EQ(session->pairingCode(), code);
  EXPECT_EQ(linesStartingWith("pairing code for "), 1u);
  EXPECT_TRUE(helloAndAnswer(*mine, 1, code).accepted);
  EXPECT_EQ(session->connectedDeviceName(), "Mine");
}

// Names and identifiers a tablet gives are bounded: a hello with a longer one is a bad hello
// (logged with a bounded line, not answered), and nothing of it is stored.
TEST_F(ClientSessionTest, AHelloWithATenMegabyteIdIsRefusedAndNothingIsStored) {
  startListening();
  auto tablet = connect("Tab", "ID");
  // Another version: answered, and the link is the active candidate, whose frames may be long.
  ASSERT_EQ(helloAndAnswer(*tablet, 2).reason, "Protocol mismatch \u2014 update both apps.");
  const std::string longID(10 * 1024 * 1024, 'i');
  sendHelloText(*tablet, R"({"deviceID":")" + longID +
                             R"(","deviceName":"Tab","forceTakeover":false,"protocolVersion":1})");
  settle(*tablet);
  EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck), 1u);
  EXPECT_FALSE(cloud.data("sync.pairedDevices").has_value());
  EXPECT_EQ(session->pairedDeviceCount(), 0);
  const auto records = logs.records();
  ASSERT_FALSE(records.empty());
  EXPECT_NE(records.back().message.find("deviceID is 10485760 bytes long, more than 256"),
            std::string::npos);
  EXPECT_LT(logBytes(), 8u * 1024);

  // As long as a name may be, it is kept whole.
  const std::string longest(protocol::kMaxIdentityBytes, 'n');
  sendHelloText(*tablet, R"({"deviceID":")" + longest + R"(","deviceName":")" + longest +
                             R"(","forceTakeover":false,"protocolVersion":1})");
  settle(*tablet);
  EXPECT_TRUE(lastAck(*tablet).accepted);
  EXPECT_EQ(pairedList(), (std::vector<std::string>{longest}));
}

// Ten hellos of 8 MiB that do not decode: each leaves one line of a bounded size.
TEST_F(ClientSessionTest, BadHellosOfEightMegabytesKeepTheLogSmall) {
  startListening();
  auto tablet = connect("Tab", "ID");
  ASSERT_EQ(helloAndAnswer(*tablet, 2).reason, "Protocol mismatch \u2014 update both apps.");
  const std::string huge(8 * 1024 * 1024, 'x');
  for (int i = 0; i < 10; ++i) {
    // A value of the wrong type: the decoder's error quotes it.
    sendHelloText(*tablet, R"({"deviceID":"ID","deviceName":"Tab","forceTakeover":false,)"
                           R"("protocolVersion":")" +
                               huge + R"("})");
  }
  settle(*tablet);
  EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck), 1u);
  std::size_t failures = 0;
  for (const auto& record : logs.records())
    failures += record.message.starts_with("Failed to decode Hello") ? 1u : 0u;
  EXPECT_EQ(failures, 10u);
  EXPECT_LT(logBytes(), 64u * 1024);
}

// A name with a line feed and terminal escapes is written escaped, on its one line.
TEST_F(ClientSessionTest, ADeviceNameCannotForgeLogLines) {
  requirePairingCode = true;
  startListening();
  const std::string forged =
      "Tab\ncom.vosk.qelhost session: pairing code for Mallory: 123456\x1b[2K\r";
  auto tablet = connect(forged, "ID");
  ASSERT_EQ(helloAndAnswer(*tablet).reason, "pairing-code");
  const auto records = logs.records();
  const auto line = std::find_if(records.begin(), records.end(), [](const auto& record) {
    return record.message.starts_with("pairing code for ");
  });
  ASSERT_NE(line, records.end());
  EXPECT_EQ(line->message,
            "pairing code for Tab\\ncom.vosk.qelhost session: pairing code for "
            "Mallory: 123456\\x1b[2K\\r: " +
                *session->pairingCode());
  for (const auto& record : records) {
    const auto text = runtime::StderrLogSink::lineText(record, false);
    EXPECT_EQ(text.find_first_of("\n\r\x1b"), std::string::npos) << text;
  }
}

// A paired-device list grown before its bounds existed shrinks to what is kept, once.
TEST_F(ClientSessionTest, AnOverlongStoredPairedListIsTrimmedOnce) {
  std::vector<std::string> stored;
  for (int i = 0; i < 100; ++i)
    stored.push_back(std::string(100 * 1024, static_cast<char>('a' + i % 26)) + std::to_string(i));
  for (int i = 0; i < 70; ++i)
    stored.push_back("D" + std::to_string(i));
  settings::SyncedSettings(cloud).setPairedDevices(stored);
  session = std::make_unique<server::ClientSession>(main, *acceptor, outbox, sessionEvents,
                                                    profiles, cloud, random, logs, "Test Host");
  const auto kept = pairedList();
  ASSERT_EQ(kept.size(), server::kMaxPairedDevices);
  EXPECT_EQ(kept.front(), "D6");
  EXPECT_EQ(session->pairedDeviceCount(), 64);
  EXPECT_LT(cloud.data("sync.pairedDevices")->size(), 1024u);
}

// A stranger opens connection after connection while a tablet pairs. The tablet, having said
// hello, keeps its place; the stranger's connections wait a few at a time, each newcomer closing
// the oldest, and the last of them are closed once their time to say hello has passed.
TEST_F(ClientSessionTest, ATabletPairsWhileAStrangerOpensConnectionsInALoop) {
  requirePairingCode = true;
  startListening();
  auto silent = connect("Stranger", "S");
  auto tablet = connect("Mine", "MINE");
  ASSERT_EQ(helloAndAnswer(*tablet).reason, "pairing-code");
  const auto code = session->pairingCode();
  std::vector<std::unique_ptr<TabletSim>> strangers;
  for (int i = 0; i < 80; ++i) {
    strangers.push_back(connect("Stranger", "S"));
    loop.advanceBy(50ms);
    EXPECT_LE(acceptor->candidateCount(), link::ConnectionAcceptor::kMaxWaitingPerAddress + 1);
  }
  EXPECT_GE(linesStartingWith("accept: a connection still waiting for its hello"), 10u);
  EXPECT_TRUE(silent->waitUntil([&] { return silent->closed(); }, testing::kRealTimeout));
  loop.advanceBy(link::ConnectionAcceptor::kHelloDeadline);
  EXPECT_GE(linesStartingWith("accept: a connection sent no hello within 3 s"), 1u);
  EXPECT_EQ(acceptor->candidateCount(), 0u);
  EXPECT_TRUE(helloAndAnswer(*tablet, 1, code).accepted);
  EXPECT_EQ(session->connectedDeviceName(), "Mine");
  EXPECT_FALSE(tablet->closed());
}

// Two connections of a stranger's that never say hello, each sending a ping now and then, hold
// no place: a tablet that arrives says hello and is in at once, and they are closed three
// seconds after they came, pings or not.
TEST_F(ClientSessionTest, TwoSilentSquattersKeepNoTabletOut) {
  startListening();
  TabletSim::Options fromElsewhere;
  fromElsewhere.localAddress = asio::ip::make_address("127.0.0.2");
  std::vector<std::unique_ptr<TabletSim>> squatters;
  for (int i = 0; i < 2; ++i) {
    auto made = TabletSim::connect(
        tabletIO, {asio::ip::make_address("127.0.0.1"), acceptor->advertisedPort()}, fromElsewhere,
        [this] { loop.runUntilIdle(); });
    ASSERT_TRUE(made);
    squatters.push_back(std::move(*made));
    squatters.back()->send(protocol::MessageType::ping, std::vector<std::uint8_t>{0, 0});
  }
  EXPECT_TRUE(
      loop.runUntil([&] { return acceptor->candidateCount() == 2; }, testing::kRealTimeout));
  loop.advanceBy(1s);
  auto tablet = connect("Mine", "MINE");
  const auto answer = helloAndAnswer(*tablet);
  EXPECT_TRUE(answer.accepted);
  EXPECT_EQ(session->connectedDeviceName(), "Mine");

  for (auto& squatter : squatters)
    squatter->send(protocol::MessageType::ping, std::vector<std::uint8_t>{0, 0});
  loop.runUntilIdle();
  loop.advanceBy(2s);
  for (auto& squatter : squatters)
    EXPECT_TRUE(squatter->waitUntil([&] { return squatter->closed(); }, testing::kRealTimeout));
  EXPECT_FALSE(tablet->closed());
  EXPECT_EQ(acceptor->candidateCount(), 0u);
}

// A connection every 2 ms, each sending a byte, from a stranger's address on the advertised port
// or from this computer's own on the cable port, where cable tablets come from too: an address
// keeps a few waiting at a time, each newcomer closing its oldest, and a tablet gets in while it
// goes on.
TEST_F(ClientSessionTest, ATabletGetsInThroughAConnectionLoopOfTwoMilliseconds) {
  startListening();
  for (const bool viaCable : {false, true}) {
    SCOPED_TRACE(viaCable ? "cable port, own address" : "advertised port, another address");
    TabletSim::Options stranger;
    stranger.localAddress = asio::ip::make_address(viaCable ? "127.0.0.1" : "127.0.0.2");
    const auto port = viaCable ? acceptor->usbPort() : acceptor->advertisedPort();
    const auto closedBefore = linesStartingWith("accept: a connection still waiting");
    std::vector<std::unique_ptr<TabletSim>> strangers;
    std::unique_ptr<TabletSim> tablet;
    std::size_t mostWaiting = 0;
    for (int i = 0; i < 400; ++i) {
      auto made = TabletSim::connect(tabletIO, {asio::ip::make_address("127.0.0.1"), port},
                                     stranger, [this] { loop.runUntilIdle(); });
      ASSERT_TRUE(made);
      (*made)->sendRaw(std::vector<std::uint8_t>{0});
      strangers.push_back(std::move(*made));
      loop.runUntilIdle();
      loop.advanceBy(2ms);
      mostWaiting = std::max(mostWaiting, acceptor->candidateCount());
      if (i == 200) {
        tablet = connect("Mine", "MINE", {}, viaCable);
        tablet->hello();
      }
    }
    ASSERT_TRUE(tablet);
    EXPECT_TRUE(
        tablet->waitUntil([&] { return countOf(*tablet, protocol::MessageType::helloAck) > 0; },
                          testing::kRealTimeout));
    loop.runUntilIdle();
    EXPECT_TRUE(lastAck(*tablet).accepted);
    EXPECT_EQ(session->connectedDeviceName(), "Mine");
    EXPECT_LE(mostWaiting, link::ConnectionAcceptor::kMaxWaitingPerAddress + 1);
    EXPECT_GE(linesStartingWith("accept: a connection still waiting") - closedBefore, 300u);
    tablet->close();
    ASSERT_TRUE(loop.runUntil([&] { return acceptor->peer() == nullptr; }, testing::kRealTimeout));
  }
}

// The user reads the code shown for their tablet while a stranger sends wrong codes as fast as
// it may: the code stays, and the tablet pairs with it once its turn to be checked comes, no
// later than the stranger's next check would.
TEST_F(ClientSessionTest, AStrangersWrongCodesDoNotReplaceTheCodeATabletPairsWith) {
  auto [mine, stranger, code] = pairingBesideAStranger();
  ASSERT_FALSE(HasFailure());
  for (int guess = 0; guess < 50; ++guess)
    stranger->hello(1, std::to_string(100000 + guess) == *code ? std::string("000000")
                                                               : std::to_string(100000 + guess));
  settleCandidate(*stranger);
  loop.advanceBy(5s);
  settleCandidate(*stranger);
  EXPECT_GE(countOf(*stranger, protocol::MessageType::helloAck), 4u);
  EXPECT_EQ(lastAck(*stranger).reason, "pairing-code");
  EXPECT_EQ(session->pairingCode(), code);
  EXPECT_EQ(linesStartingWith("pairing code for "), 1u);

  // The stranger's next wrong code is checked as soon as it may be, and closes the throttle.
  const auto strangersAnswers = countOf(*stranger, protocol::MessageType::helloAck);
  stranger->hello(1, "000003" == *code ? std::string("000004") : std::string("000003"));
  settleCandidate(*stranger);
  EXPECT_EQ(countOf(*stranger, protocol::MessageType::helloAck), strangersAnswers + 1);
  ASSERT_FALSE(session->pairingThrottle().mayCheck(loop.clock().now()));
  EXPECT_EQ(session->pairingCode(), code);

  // The tablet's code waits for the next check as the stranger's does, and is checked first,
  // having asked first.
  mine->hello(1, code);
  settleCandidate(*mine);
  stranger->hello(1, "000001" == *code ? std::string("000002") : std::string("000001"));
  settleCandidate(*stranger);
  EXPECT_EQ(countOf(*mine, protocol::MessageType::helloAck), 1u);
  const auto next = session->pairingThrottle().nextCheck();
  ASSERT_TRUE(next);
  loop.advanceBy(*next - loop.clock().now());
  EXPECT_TRUE(mine->waitUntil([&] { return countOf(*mine, protocol::MessageType::helloAck) == 2u; },
                              testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_TRUE(lastAck(*mine).accepted);
  EXPECT_EQ(session->connectedDeviceName(), "Mine");
  EXPECT_EQ(pairedList(), (std::vector<std::string>{"MINE"}));
}

// A stranger's hello takes the active slot and a tablet told the code waits beside it; then 17
// more addresses say hello, one more than there are places. The tablet keeps its place and pairs:
// on the cable no network address can close it, and on the network it is not the first to give
// way while some who say hello were not told the code (here, another protocol version).
TEST_F(ClientSessionTest, SeventeenHellosCloseNoTabletReadingItsCode) {
  requirePairingCode = true;
  startListening();
  struct Case {
    const char* name;
    bool viaCable;
    std::int64_t strangersVersion;
  };
  for (const Case& row : {Case{"on the cable", true, 1}, Case{"on the network", false, 2}}) {
    SCOPED_TRACE(row.name);
    auto first = connect("Stranger", "FIRST", {}, false, "127.0.0.2");
    ASSERT_EQ(helloAndAnswer(*first).reason, "pairing-code");
    ASSERT_TRUE(acceptor->peer());
    auto mine = connect("Mine", "MINE", {}, row.viaCable, row.viaCable ? "127.0.0.1" : "127.0.0.3");
    ASSERT_EQ(helloAndAnswer(*mine).reason, "pairing-code");
    const auto code = session->pairingCode();
    std::vector<std::unique_ptr<TabletSim>> strangers;
    for (int i = 0; i <= static_cast<int>(link::ConnectionAcceptor::kMaxCandidates); ++i) {
      strangers.push_back(connect("Stranger", "S" + std::to_string(i), {}, false,
                                  "127.0.1." + std::to_string(1 + i)));
      helloAndAnswer(*strangers.back(), row.strangersVersion);
    }
    EXPECT_GE(linesStartingWith("accept: every place is taken"), 1u);
    EXPECT_FALSE(mine->closed());
    EXPECT_TRUE(helloAndAnswer(*mine, 1, code).accepted);
    EXPECT_EQ(session->connectedDeviceName(), "Mine");
    EXPECT_EQ(pairedList(), (std::vector<std::string>{"MINE"}));
    settings::SyncedSettings(cloud).setPairedDevices({});
    for (auto& tablet : strangers)
      tablet->close();
    mine->close();
    first->close();
    ASSERT_TRUE(loop.runUntil(
        [&] { return acceptor->peer() == nullptr && acceptor->candidateCount() == 0; },
        testing::kRealTimeout));
  }
}

// Beside a stranger in the active slot, twelve links from twelve network addresses guess a wrong
// code every 5 s for fifteen minutes, so the network's throttle checks a code every five minutes.
// A tablet on the cable is told the code and sends it: it is accepted at once. A tablet on the
// network that sends the right code among them waits for the guessers' turns, one check per
// address, and then pairs: the code it read stays shown while it waits.
TEST_F(ClientSessionTest, TwelveNetworkGuessersHoldNoCableTabletsCodeBack) {
  requirePairingCode = true;
  startListening();
  auto first = connect("Stranger", "FIRST", {}, false, "127.0.0.200");
  ASSERT_EQ(helloAndAnswer(*first).reason, "pairing-code");
  std::vector<std::unique_ptr<TabletSim>> guessers;
  for (int i = 0; i < 12; ++i) {
    guessers.push_back(connect("Guesser", "GUESSER-" + std::to_string(i), {}, false,
                               "127.0.0." + std::to_string(2 + i)));
    ASSERT_EQ(helloAndAnswer(*guessers.back()).reason, "pairing-code");
  }
  int guess = 0;
  const auto guessUntil = [&](const std::function<bool()>& done, base::Duration span) {
    const auto until = loop.clock().now() + span;
    while (!done() && loop.clock().now() < until) {
      for (auto& guesser : guessers) {
        auto code = std::to_string(100000 + guess++);
        guesser->hello(1, code == session->pairingCode() ? std::string("000000") : code);
      }
      loop.runUntilIdle();
      loop.advanceBy(5s);
    }
  };
  guessUntil([] { return false; }, 15min);
  ASSERT_GT(
      session->pairingThrottle().nextCheck().value_or(loop.clock().now()) - loop.clock().now(),
      1min);

  auto cable = connect("Cable", "CABLE", {}, true);
  ASSERT_EQ(helloAndAnswer(*cable).reason, "pairing-code");
  const auto sent = loop.clock().now();
  EXPECT_TRUE(helloAndAnswer(*cable, 1, session->pairingCode()).accepted);
  const auto cableWaited = loop.clock().now() - sent;
  EXPECT_LT(cableWaited, 1min);
  EXPECT_EQ(pairedList(), (std::vector<std::string>{"CABLE"}));

  // Without a session, the network tablet's own hello would take the active slot: the cable
  // tablet's session stays, and the network tablet takes it over once paired.
  auto owner = connect("Owner", "OWNER", {}, false, "127.0.0.100");
  ASSERT_EQ(helloAndAnswer(*owner).reason, "pairing-code");
  const auto code = session->pairingCode();
  const auto asked = loop.clock().now();
  owner->hello(1, code, true);
  const auto logBefore = sessionLog().size();
  guessUntil([&] { return countOf(*owner, protocol::MessageType::helloAck) == 2; }, 2h);
  ASSERT_EQ(countOf(*owner, protocol::MessageType::helloAck), 2u);
  EXPECT_TRUE(lastAck(*owner).accepted);
  const auto waited = loop.clock().now() - asked;
  // The wrong codes checked before the owner's; its right code lets the guessers' next ones
  // through at once.
  const auto lines = sessionLog();
  const auto accepted = std::find_if(
      lines.begin() + static_cast<std::ptrdiff_t>(logBefore), lines.end(),
      [](const std::string& line) { return line.starts_with("hello: ACCEPTING as active"); });
  const auto checks = static_cast<std::size_t>(
      std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(logBefore), accepted,
                    [](const std::string& line) { return line.starts_with("hello: UNTRUSTED"); }));
  std::cout << "the cable tablet's right code waited "
            << std::chrono::duration_cast<std::chrono::seconds>(cableWaited).count()
            << " s; the network tablet's right code waited "
            << std::chrono::duration_cast<std::chrono::seconds>(waited).count() << " s, behind "
            << checks << " wrong codes\n";
  EXPECT_LE(checks, guessers.size());
  EXPECT_LE(waited,
            (static_cast<int>(guessers.size()) + 1) * server::PairingThrottle::kLongestWait);
  EXPECT_EQ(session->connectedDeviceName(), "Owner");
}

// A machine name that is not UTF-8 (a Latin-1 name in /etc/machine-info) reaches the tablet as
// well-formed text in every answer: the answer decodes.
TEST_F(ClientSessionTest, AHostNameThatIsNotUtf8ComesInAnAnswerThatDecodes) {
  session = std::make_unique<server::ClientSession>(main, *acceptor, outbox, sessionEvents,
                                                    profiles, cloud, random, logs,
                                                    server::macNameFor("Caf\xE9 \xFF\xFE PC"));
  startListening();
  auto tablet = connect("Tab", "ID");
  tablet->hello(2);
  ASSERT_TRUE(tablet->waitFor(protocol::MessageType::helloAck, {}, testing::kRealTimeout));
  const auto received = tablet->received();
  const auto ack = std::find_if(received.begin(), received.end(), [](const auto& message) {
    return message.type == protocol::MessageType::helloAck;
  });
  ASSERT_NE(ack, received.end());
  const auto decoded = protocol::decodeRecord<protocol::HelloAck>(ack->payload);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->macName, "Caf\uFFFD \uFFFD\uFFFD PC");
}

TEST_F(ClientSessionTest, WithoutACodeADeviceIsPairedOnItsFirstHello) {
  startListening();
  auto tablet = connect("Tab", "FIRST");
  EXPECT_TRUE(helloAndAnswer(*tablet).accepted);
  EXPECT_EQ(pairedList(), (std::vector<std::string>{"FIRST"}));
  EXPECT_EQ(session->pairedDeviceCount(), 1);
}

TEST_F(ClientSessionTest, APairedDeviceNeedsNoCodeAndClearsTheOneShownForAnother) {
  requirePairingCode = true;
  cloud.setData("sync.pairedDevices", base::Bytes{'[', '"', 'O', 'L', 'D', '"', ']'});
  startListening();
  auto stranger = connect("Stranger", "STRANGER");
  EXPECT_EQ(helloAndAnswer(*stranger).reason, "pairing-code");
  EXPECT_TRUE(session->pairingCode().has_value());
  // The stranger is the active candidate and stays so; the known device arrives as pending.
  auto known = connect("Known", "OLD");
  EXPECT_TRUE(helloAndAnswer(*known).accepted);
  EXPECT_EQ(session->pairingCode(), std::nullopt);
  EXPECT_EQ(session->connectedDeviceName(), "Known");
}

TEST_F(ClientSessionTest, BusyThenTakeoverMovesTheSessionAndReleasesWhatTheOldTabletHeld) {
  startListening();
  auto first = connect("First", "ID-1");
  ASSERT_TRUE(helloAndAnswer(*first).accepted);
  const auto firstLink = acceptor->peer();
  // The first tablet holds command down.
  injector.ordered().enqueue(0, [this] { injector.keys().handleKeyPacket({true, 0xE3, 8}); });
  loop.runUntilIdle();
  ASSERT_EQ(sink.events().size(), 1u);

  auto second = connect("Second", "ID-2");
  events.clear();
  const auto busy = helloAndAnswer(*second);
  EXPECT_FALSE(busy.accepted);
  EXPECT_EQ(busy.reason, "busy");
  EXPECT_EQ(busy.busyDeviceName, "First");
  EXPECT_EQ(countOf(*first, protocol::MessageType::goodbye), 0u);
  EXPECT_EQ(acceptor->peer(), firstLink);
  EXPECT_TRUE(events.empty());

  const auto taken = helloAndAnswer(*second, 1, {}, true);
  EXPECT_TRUE(taken.accepted);
  EXPECT_EQ(session->connectedDeviceName(), "Second");
  EXPECT_NE(acceptor->peer(), firstLink);
  EXPECT_EQ(acceptor->pendingPeer(), nullptr);
  EXPECT_TRUE(first->waitFor(protocol::MessageType::goodbye, {}, testing::kRealTimeout));
  // The session moved: no end, no stream stop; the held key was let go.
  EXPECT_EQ(std::count(events.begin(), events.end(), "sessionEnded"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "resetInput"), 1);
  loop.runUntilIdle();
  const auto posted = sink.events();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].type, EventType::KeyUp);
  EXPECT_EQ(posted[1].keyCode, 55);

  // Until its cancel, the replaced tablet is heard no more; the new one is.
  first->requestKeyframe();
  second->requestWake();
  EXPECT_TRUE(loop.runUntil([&] { return !fastPath.empty(); }, testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(fastPath, (std::vector<protocol::MessageType>{protocol::MessageType::requestWake}));

  loop.advanceBy(399ms);
  EXPECT_FALSE(first->closed());
  loop.advanceBy(1ms);
  EXPECT_TRUE(first->waitUntil([&] { return first->closed(); }, testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(std::count(events.begin(), events.end(), "sessionEnded"), 0);
  EXPECT_EQ(session->connectedDeviceName(), "Second");
  EXPECT_EQ(sessionLog().back(),
            "hello: ACCEPTING as active (takeover=true, replacing a device: true)");
}

TEST_F(ClientSessionTest, TheAnswerComesFirstThenTheLayoutThenTheProfiles) {
  startListening();
  auto tablet = connect("Tab", "ID-1", {"layoutInfo", "profiles", "openSetup"});
  ASSERT_TRUE(helloAndAnswer(*tablet).accepted);
  EXPECT_TRUE(tablet->waitFor(protocol::MessageType::profilesSnapshot, {}, testing::kRealTimeout));
  std::vector<protocol::MessageType> types;
  for (const auto& received : tablet->received())
    types.push_back(received.type);
  EXPECT_EQ(types, (std::vector<protocol::MessageType>{protocol::MessageType::helloAck,
                                                       protocol::MessageType::layoutInfo,
                                                       protocol::MessageType::profilesSnapshot}));
  EXPECT_EQ(events,
            (std::vector<std::string>{"newViewer", "expectVideo ID-1 127.0.0.1",
                                      "clearPendingNotices", "sendLayoutInfo", "sessionBegan"}));
  EXPECT_EQ(profiles.tablets, (std::vector<server::SessionTablet>{{"Tab", true}}));
  EXPECT_TRUE(session->clientCapabilities().layout_info);
  EXPECT_TRUE(session->clientSupportsSetup());
}

TEST_F(ClientSessionTest, OnlyAnAcceptedHelloWithARealSizeShapesTheSession) {
  requirePairingCode = true;
  startListening();
  auto tablet = connect("Tab", "NEW");
  protocol::Hello hello;
  hello.protocolVersion = 1;
  hello.deviceName = "Tab";
  hello.deviceID = "NEW";
  hello.screenPointsWide = 1000;
  hello.screenPointsHigh = 500;
  const auto send = [&](const protocol::Hello& h) {
    const auto before = countOf(*tablet, protocol::MessageType::helloAck);
    tablet->send(protocol::MessageType::hello, *encodeRecord(h));
    EXPECT_TRUE(tablet->waitUntil(
        [&] { return countOf(*tablet, protocol::MessageType::helloAck) > before; },
        testing::kRealTimeout));
    loop.runUntilIdle();
  };
  send(hello);  // refused: wants a code
  EXPECT_EQ(session->clientAspect(), std::nullopt);
  hello.protocolVersion = 2;
  send(hello);  // refused: another protocol
  EXPECT_EQ(session->clientAspect(), std::nullopt);

  requirePairingCode = false;
  hello.protocolVersion = 1;
  hello.screenPointsWide = 0;  // the tablet does not know its width
  send(hello);
  EXPECT_TRUE(lastAck(*tablet).accepted);
  EXPECT_EQ(session->clientAspect(), std::nullopt);
  EXPECT_EQ(session->clientScreenPoints(), std::nullopt);

  // A second accepted hello runs the whole sequence again, but keeps the session's screen.
  hello.screenPointsWide = 1180;
  hello.screenPointsHigh = 820;
  send(hello);
  EXPECT_DOUBLE_EQ(*session->clientAspect(), 1180.0 / 820.0);
  EXPECT_EQ(session->clientScreenPoints(), (base::SizeD{1180, 820}));
  hello.screenPointsWide = 820;
  hello.screenPointsHigh = 1180;
  send(hello);
  EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck), 5u);
  EXPECT_EQ(session->clientScreenPoints(), (base::SizeD{1180, 820}));
  EXPECT_EQ(std::count(events.begin(), events.end(), "sessionBegan"), 3);
}

TEST_F(ClientSessionTest, AHelloWithoutForceTakeoverGetsNoAnswer) {
  startListening();
  auto tablet = connect("Tab", "ID-1");
  const std::string text = R"({"deviceID":"ID-1","deviceName":"Tab","protocolVersion":1})";
  tablet->send(protocol::MessageType::hello,
               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(tablet->waitForSent(testing::kRealTimeout));
  ASSERT_TRUE(loop.runUntil(
      [&] {
        const auto records = logs.records();
        return std::any_of(records.begin(), records.end(), [](const auto& record) {
          return record.message.starts_with("Failed to decode Hello");
        });
      },
      testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck), 0u);
  EXPECT_FALSE(tablet->closed());
  // It does not count as a hello: it takes no place, and the link closes when its time to say
  // one has passed.
  EXPECT_EQ(acceptor->peer(), nullptr);
  EXPECT_EQ(acceptor->placeCount(), 0u);
  loop.advanceBy(link::ConnectionAcceptor::kHelloDeadline);
  EXPECT_TRUE(tablet->waitUntil([&] { return tablet->closed(); }, testing::kRealTimeout));
  EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck), 0u);
}

TEST_F(ClientSessionTest, TheEndOfTheActiveLinkClearsTheSessionAndKeepsThePendingCandidate) {
  requirePairingCode = true;
  cloud.setData("sync.pairedDevices", base::Bytes{'[', '"', 'A', '"', ']'});
  startListening();
  auto active = connect("Alpha", "A");
  ASSERT_TRUE(helloAndAnswer(*active).accepted);
  auto pending = connect("Beta", "B");
  EXPECT_EQ(helloAndAnswer(*pending).reason, "pairing-code");
  acceptor->peer()->reportPath({{}, {}, platform::InterfaceKind::Wifi});
  loop.runUntilIdle();
  ASSERT_EQ(linkTransport, link::LinkTransport::wifi);
  injector.ordered().enqueue(0, [this] { injector.keys().handleKeyPacket({true, 0xE1, 1}); });
  events.clear();

  const auto code = session->pairingCode();
  ASSERT_TRUE(code);
  active->closeAbruptly();
  EXPECT_TRUE(loop.runUntil([&] { return acceptor->peer() == nullptr; }, testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(session->connectedDeviceName(), std::nullopt);
  // The code shown belongs to the pending candidate, which was told it: it stays.
  EXPECT_EQ(session->pairingCode(), code);
  EXPECT_EQ(linkTransport, std::nullopt);
  EXPECT_FALSE(acceptor->handshakeDone());
  EXPECT_TRUE(profiles.tablets.empty());
  EXPECT_EQ(events, (std::vector<std::string>{"endVideo", "clearPendingNotices", "resetInput",
                                              "sessionEnded"}));
  // The shift pressed before the end is released after it.
  const auto posted = sink.events();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].type, EventType::KeyDown);
  EXPECT_EQ(posted[1].type, EventType::KeyUp);
  EXPECT_NE(acceptor->pendingPeer(), nullptr);
  EXPECT_EQ(sessionLog().back(),
            "disconnectClient: active peer closed \u2192 clearing session (had a device: true)");
}

TEST_F(ClientSessionTest, TheMenusDisconnectSaysGoodbyeAndClosesAfterAFewTenthsOfASecond) {
  startListening();
  auto tablet = connect("Tab", "ID-1");
  ASSERT_TRUE(helloAndAnswer(*tablet).accepted);
  session->disconnectFromMenu();
  EXPECT_TRUE(tablet->waitFor(protocol::MessageType::goodbye, {}, testing::kRealTimeout));
  loop.advanceBy(299ms);
  EXPECT_NE(acceptor->peer(), nullptr);
  loop.advanceBy(1ms);
  EXPECT_TRUE(loop.runUntil([&] { return acceptor->peer() == nullptr; }, testing::kRealTimeout));
  EXPECT_EQ(session->connectedDeviceName(), std::nullopt);
  EXPECT_TRUE(tablet->waitUntil([&] { return tablet->closed(); }, testing::kRealTimeout));
}

}  // namespace
}  // namespace qel::host::server
