// The listeners announced through a real Avahi client. Without a daemon (outside any namespace:
// the bus address points nowhere, so no daemon is reached or started) the service waits and the
// cable port still works. Inside a namespace of the test's own (run through netns-avahi, with its
// own bus and daemon on the namespace's loopback only) the announcement is seen by avahi-browse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "doubles/platform/SimLinkTypes.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "link/ConnectionAcceptor.hpp"
#include "link/TcpListener.hpp"
#include "platform/linux/system/AvahiServiceAdvertiser.hpp"
#include "tests/support/RealTimeout.hpp"

namespace qel::host::platform {
namespace {

using namespace std::chrono_literals;
using testing::kRealTimeout;

std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe))
    output += buffer;
  pclose(pipe);
  return output;
}

class AvahiAcceptorTest : public ::testing::Test {
 protected:
  void makeAcceptor() {
    link::ConnectionAcceptor::Config config;
    config.cablePort = 0;
    acceptor = link::ConnectionAcceptor::make(main, network, linkTypes, listeners, *advertiser,
                                              logs, config);
    acceptor->handlers.advertisingChanged = [this](bool advertising) {
      states.push_back(advertising);
    };
    acceptor->handlers.listenerFailed = [this](const std::string& text) { lastError = text; };
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& network = loop.makeQueue("qelhost.network");
  doubles::SimLinkTypes linkTypes;
  link::TcpListeners listeners{asio::ip::make_address("127.0.0.1")};
  doubles::RecordingLogSink logs;
  std::unique_ptr<platform::ServiceAdvertiser> advertiser =
      linux_system::makeAvahiServiceAdvertiser();
  std::shared_ptr<link::ConnectionAcceptor> acceptor;
  std::vector<bool> states;
  std::optional<std::string> lastError;
};

// A machine name Avahi would refuse (not UTF-8, or longer than a DNS label) is announced as one
// it takes.
TEST(AvahiServiceName, WellFormedAndNoLongerThanALabel) {
  using linux_system::avahiServiceName;
  EXPECT_EQ(avahiServiceName("Studio PC"), "Studio PC");
  EXPECT_EQ(avahiServiceName("Caf\xE9 PC"), "Caf\uFFFD PC");
  EXPECT_EQ(avahiServiceName(std::string(70, 'a')), std::string(63, 'a'));
  // A character that would straddle byte 63 is left out whole.
  EXPECT_EQ(avahiServiceName(std::string(62, 'a') + "\u00E9b"), std::string(62, 'a'));
}

TEST_F(AvahiAcceptorTest, WithoutADaemonTheServiceWaitsAndTheCablePortStaysUp) {
  if (std::getenv("NETNS_AVAHI_INSIDE"))
    GTEST_SKIP() << "a daemon runs in this namespace";
  // Every test case runs as a process of its own: the variable ends with it.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qelhost-test-bus", 1);
  makeAcceptor();
  ASSERT_TRUE(acceptor->startAdvertising("Qelhost Test"));
  ASSERT_TRUE(acceptor->startUSBListener());
  ASSERT_TRUE(loop.runUntil([&] { return !states.empty(); }, kRealTimeout));
  EXPECT_EQ(std::count(states.begin(), states.end(), true), 0);
  EXPECT_EQ(lastError, std::nullopt);
  EXPECT_TRUE(acceptor->hasUSBListener());
  EXPECT_NE(acceptor->usbPort(), 0);
}

TEST_F(AvahiAcceptorTest, InsideItsNamespaceTheServiceIsSeenByAvahiBrowse) {
  if (!std::getenv("NETNS_AVAHI_INSIDE"))
    GTEST_SKIP() << "needs its own network namespace with a bus and an Avahi daemon: run by the "
                    "ctest entry platform_avahi_netns (label netns) through netns-avahi";
  // Nothing but the namespace's loopback carries the announcement.
  EXPECT_EQ(run("ip -o link | awk -F': ' '{print $2}'"), "lo\n");

  makeAcceptor();
  ASSERT_TRUE(acceptor->startAdvertising("Qelhost Netns Test"));
  ASSERT_TRUE(loop.runUntil([&] { return !states.empty() && states.back(); }, kRealTimeout))
      << "registration not confirmed; last error: " << lastError.value_or("none");
  const std::string port = std::to_string(acceptor->advertisedPort());
  // The host name resolves to either of the loopback's addresses, whichever record comes first.
  const auto resolvedWithPort = [&](const std::string& seen) {
    return seen.find(";127.0.0.1;" + port + ";") != std::string::npos ||
           seen.find(";::1;" + port + ";") != std::string::npos;
  };
  const std::string seen = run("avahi-browse --terminate --resolve --parsable _qelhost._tcp");
  EXPECT_NE(seen.find("=;lo;IPv4;Qelhost\\032Netns\\032Test;_qelhost._tcp;local;"),
            std::string::npos)
      << seen;
  EXPECT_TRUE(resolvedWithPort(seen)) << seen;

  // Re-registering keeps the same name and port, and is confirmed again.
  states.clear();
  acceptor->refreshBonjourService();
  ASSERT_TRUE(loop.runUntil([&] { return !states.empty() && states.back(); }, kRealTimeout));
  EXPECT_TRUE(resolvedWithPort(run("avahi-browse --terminate --resolve --parsable _qelhost._tcp")));

  // Ending the acceptor withdraws the service (the daemon's cache lets go of it within a second
  // of the goodbye; each browse takes about that long).
  acceptor.reset();
  loop.runUntilIdle();
  bool withdrawn = false;
  for (int attempt = 0; attempt < 10 && !withdrawn; ++attempt)
    withdrawn = run("avahi-browse --terminate --parsable _qelhost._tcp").find("Qelhost") ==
                std::string::npos;
  EXPECT_TRUE(withdrawn);
}

}  // namespace
}  // namespace qel::host::platform
