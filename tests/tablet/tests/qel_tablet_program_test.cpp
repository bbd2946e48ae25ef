// qel-tablet run as a person runs it: against the qelhost program, and against a stand-in host
// that gives the answers the program does not give on demand.
#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "ChildProcess.hpp"
#include "HostLog.hpp"
#include "OwnNetwork.hpp"
#include "TempHome.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"
#include "protocol/Framing.hpp"
#include "protocol/RecordCodec.hpp"
#include "protocol/SessionRecords.hpp"

namespace qel::tablet {
namespace {

using namespace std::chrono_literals;

// Runs qel-tablet as a child process against the real qelhost and against a scripted host, and
// checks how it ends. The fixture gives every child process its own numbered output folder under a
// temporary home, starts qelhost from that home and waits for the port it logs, and starts tablets
// with only their options given. The pairing test needs the pairing-code setting written before
// the host starts. StandInHost answers hello frames with a fixed list of HelloAck records on a
// loopback port, served from its own thread. The second test checks the exit status and the one
// reason line for each scripted answer, for a refused connection and for bad options.
class TabletProgramTest : public ::testing::Test {
 protected:
  // Every call makes a new folder, run0, run1 and so on, so the output of one process never
  // overwrites another's; the host takes the first one.
  std::filesystem::path output() {
    auto folder = home.root() / ("run" + std::to_string(m_runs++));
    std::filesystem::create_directories(folder);
    return folder;
  }

  // The settings a user sets in the program: a code for every new tablet.
  void requirePairingCode() {
    auto defaults =
        host::linux_system::makeQSettingsDefaults(home.config() / "Qelhost" / "Qelhost.ini");
    const std::string_view yes = "true";
    // The setting is stored as the raw bytes of "true", with no terminating zero.
    defaults->set("sync.macRequireCode", host::base::Bytes(yes.begin(), yes.end()));
  }

  // Starts qelhost and answers the port it announces on the local network.
  std::uint16_t startHost(std::map<std::string, std::optional<std::string>> environment) {
    host = std::make_unique<host::testing::ChildProcess>(std::vector<std::string>{kQelhost},
                                                         environment, output());
    const auto port = waitForLoggedPort(*host, 30s);
    EXPECT_TRUE(port) << host->errors();
    // With no port logged the EXPECT above has already failed, and 0 comes back so the caller can
    // go on.
    return port ? static_cast<std::uint16_t>(std::stoi(*port)) : 0;
  }

  // Needs startHost to have run first; the host must exit with 0 within 20 seconds of SIGINT.
  void stopHost() {
    ::kill(host->pid(), SIGINT);
    EXPECT_EQ(host->wait(20s), 0) << host->errors();
  }

  std::unique_ptr<host::testing::ChildProcess> tablet(std::vector<std::string> args) {
    args.insert(args.begin(), kTablet);
    return std::make_unique<host::testing::ChildProcess>(
        args, std::map<std::string, std::optional<std::string>>{}, output());
  }

  host::testing::TempHome home;
  std::unique_ptr<host::testing::ChildProcess> host;

 private:
  int m_runs = 0;
};

TEST_F(TabletProgramTest, PairsWithTheCodeTheHostShowsAndIsPairedFromThenOn) {
  // enterOwnNetwork returns a reason only when the test cannot have a network of its own, and then
  // nothing is run.
  if (auto refused = host::testing::enterOwnNetwork())
    GTEST_SKIP() << *refused;
  requirePairingCode();
  const auto port =
      std::to_string(startHost({{"DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}}));

  const std::vector<std::string> pen{"--port", port,         "--name",     "Pen", "--id",
                                     "PEN-1",  "--no-video", "--duration", "0"};
  auto first = tablet(pen);
  std::optional<std::string> code;
  // Both the host's code for "Pen" and the tablet's "type it: " prompt must appear before the code
  // is written, so the code reaches a tablet that is waiting for it.
  ASSERT_TRUE(host::testing::waitFor(
      [&] { return (code = loggedPairingCode(host->errors(), "Pen")).has_value(); }, 30s))
      << host->errors();
  ASSERT_TRUE(host::testing::waitFor(
      [&] { return first->errors().find("type it: ") != std::string::npos; }, 30s))
      << first->errors();
  first->writeInput(*code + "\n");
  EXPECT_EQ(first->wait(30s), 0) << first->errors();
  EXPECT_NE(first->errors().find("qel-tablet: accepted by "), std::string::npos) << first->errors();

  // The same tablet again: paired, nothing is asked.
  auto again = tablet(pen);
  // With its input closed, this tablet cannot type a code, so an exit of 0 with no prompt shows
  // that PEN-1 stayed paired.
  again->closeInput();
  EXPECT_EQ(again->wait(30s), 0) << again->errors();
  EXPECT_EQ(again->errors().find("type it"), std::string::npos) << again->errors();

  // Another tablet whose user types nothing.
  auto stranger = tablet({"--port", port, "--id", "OTHER", "--no-video"});
  stranger->closeInput();
  // OTHER is a new tablet and types nothing, so it must end with status 1 and name that reason.
  EXPECT_EQ(stranger->wait(30s), 1);
  EXPECT_NE(stranger->errors().find("qel-tablet: no pairing code was typed\n"), std::string::npos)
      << stranger->errors();

  const auto log = host->errors();
  EXPECT_NE(log.find("hello: ACCEPTING"), std::string::npos) << log;
  EXPECT_NE(log.find("disconnectClient: active peer closed"), std::string::npos) << log;
  stopHost();
}

// A host that answers each hello with the next of its answers, or with none: it then closes the
// connection.
class StandInHost {
 public:
  // Members are built in declaration order: the io_context, then the acceptor on port 0 (a free
  // port the system picks), and only then the thread that uses both.
  explicit StandInHost(std::vector<std::optional<host::protocol::HelloAck>> answers)
      : m_acceptor(m_io, {asio::ip::make_address("127.0.0.1"), 0}),
        m_thread([this, answers = std::move(answers)] { serve(answers); }) {}
  ~StandInHost() {
    // A blocked accept wakes for a connection, not for the acceptor closing under it; one that
    // comes after the tablet's waits in the backlog and goes with the acceptor.
    asio::error_code ignored;
    asio::ip::tcp::socket poke(m_io);
    poke.connect(m_acceptor.local_endpoint(), ignored);
    poke.close(ignored);
    // The thread is joined before the acceptor closes, because serve may still be using it.
    m_thread.join();
    m_acceptor.close(ignored);
  }
  std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }

 private:
  // Accepts one connection only. Each chunk that is read goes through the FrameReceiver, and only
  // delivered hello frames use up an answer, in order. For example, with answers {busy}, the first
  // hello gets the busy ack and a second hello ends serve.
  void serve(const std::vector<std::optional<host::protocol::HelloAck>>& answers) {
    asio::error_code error;
    asio::ip::tcp::socket socket(m_io);
    m_acceptor.accept(socket, error);
    if (error)
      return;
    host::protocol::FrameReceiver receiver;
    std::size_t answered = 0;
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
      const std::size_t count = socket.read_some(asio::buffer(buffer), error);
      if (error)
        return;
      std::span<const std::uint8_t> bytes(buffer.data(), count);
      while (!bytes.empty()) {
        const auto step = receiver.consume(bytes);
        // A chunk can hold more than one frame, so the rest of it goes back to the receiver in the
        // same loop.
        bytes = bytes.subspan(step.consumed);
        if (step.status != host::protocol::FrameReceiver::Status::Delivered)
          continue;
        if (receiver.takeFrame().type != host::protocol::MessageType::hello)
          continue;
        // Returning destroys the socket, and the tablet sees the connection close.
        if (answered == answers.size() || !answers[answered])
          return;  // the socket closes
        const auto payload = host::protocol::encodeRecord(*answers[answered++]);
        asio::write(socket,
                    asio::buffer(*host::protocol::encodeFrame(host::protocol::MessageType::helloAck,
                                                              *payload)),
                    error);
      }
    }
  }

  asio::io_context m_io;
  asio::ip::tcp::acceptor m_acceptor;
  std::thread m_thread;
};

host::protocol::HelloAck answer(bool accepted, std::optional<std::string> reason) {
  host::protocol::HelloAck ack;
  ack.accepted = accepted;
  ack.reason = std::move(reason);
  ack.macName = "Stand-in";
  return ack;
}

TEST_F(TabletProgramTest, EndsWithAReasonAndStatusOneWhenItCannotDoWhatWasAsked) {
  host::protocol::HelloAck busy = answer(false, "busy");
  busy.busyDeviceName = "Other Pad";
  const std::vector<std::pair<std::vector<std::optional<host::protocol::HelloAck>>, std::string>>
      cases{
          {{answer(false, "Protocol mismatch \u2014 update both apps.")},
           "the host refused the hello: Protocol mismatch \u2014 update both apps."},
          {{busy}, "the host is busy with Other Pad (--takeover takes the session over)"},
          {{std::nullopt}, "the host closed the connection"},
          // Accepted without a video port: the video would come over the link, and none does.
          {{answer(true, std::nullopt)}, "no video within 0.2 s"},
          {{answer(false, "pairing-code"), answer(false, "pairing-code"),
            answer(false, "pairing-code"), answer(false, "pairing-code")},
           "the pairing code was refused 3 times"},
      };
  for (const auto& [answers, reason] : cases) {
    StandInHost standIn(answers);
    // The 0.2 second video timeout keeps the accepted case short, and its expected reason names
    // that same timeout.
    auto run = tablet({"--port", std::to_string(standIn.port()), "--video-timeout", "0.2"});
    // Three codes are written at the start for every case, before any prompt appears.
    run->writeInput("111111\n222222\n333333\n");
    EXPECT_EQ(run->wait(30s), 1) << reason;
    EXPECT_NE(run->errors().find("qel-tablet: " + reason + "\n"), std::string::npos)
        << run->errors();
  }

  // Nothing listens on the port of a closed stand-in.
  std::uint16_t closedPort = 0;
  { closedPort = StandInHost({}).port(); }
  auto refused = tablet({"--port", std::to_string(closedPort)});
  EXPECT_EQ(refused->wait(30s), 1);
  EXPECT_NE(refused->errors().find(
                "qel-tablet: cannot connect to 127.0.0.1:" + std::to_string(closedPort) + ": "),
            std::string::npos)
      << refused->errors();

  // No port is given and the stroke is "1,2,3,4"; the expected status is 2, not the 1 of the
  // failures above.
  auto wrong = tablet({"--stroke", "1,2,3,4"});
  EXPECT_EQ(wrong->wait(30s), 2);
}

}  // namespace
}  // namespace qel::tablet
