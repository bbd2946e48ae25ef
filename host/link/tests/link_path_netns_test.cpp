// A link whose network goes away, for real: in a network namespace of the test's own, the host
// listens on an address of a virtual Ethernet pair, and the kernel's own messages (rtnetlink)
// tell the real link types facility when that address is removed under a connected tablet. The
// link is dropped 5 s later, and the same tablet, once the address is back, is let in again
// without being told the computer is busy with itself. Skipped where the kernel refuses a
// namespace.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/system/LinuxLinkTypes.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/OwnNetwork.hpp"
#include "tests/support/server/SessionFixture.hpp"

namespace qel::host::link {
namespace {

constexpr char kHostAddress[] = "10.77.0.1";

bool ip(const std::string& arguments) {
  return std::system(("ip " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether the interface is up with its carrier on (a pair's ends get it once both are up).
bool running(const char* name) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  const bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_RUNNING);
  ::close(fd);
  return ok;
}

class LinkPathNetnsTest : public testing::SessionFixture {
 protected:
  LinkPathNetnsTest() : testing::SessionFixture(asio::ip::make_address(kHostAddress)) {}

  void SetUp() override {
    if (auto refused = qel::host::testing::enterOwnNetwork())
      GTEST_SKIP() << *refused;
    // Both ends in this namespace: the host's address on one, the other end up so the link runs.
    if (!ip("link add qelhost0 type veth peer name qelhost1"))
      GTEST_SKIP() << "no virtual Ethernet pair here (ip from iproute2, and the veth driver)";
    ASSERT_TRUE(ip(std::string("addr add ") + kHostAddress + "/24 dev qelhost0"));
    ASSERT_TRUE(ip("addr add 10.77.0.2/24 dev qelhost1"));
    ASSERT_TRUE(ip("link set qelhost0 up") && ip("link set qelhost1 up"));
    // A link is judged by changes from how it starts: it starts on a running interface.
    ASSERT_TRUE(
        qel::host::testing::waitFor([] { return running("qelhost0"); }, testing::kRealTimeout));
    // The facility reads the kernel's messages of this namespace: made once inside it.
    linuxLinkTypes = linux_system::makeLinuxLinkTypes(main);
    acceptorLinkTypes = linuxLinkTypes.get();
    testing::SessionFixture::SetUp();
    startListening();
  }

  bool logged(std::string_view line) const {
    const auto lines = sessionLog();
    return std::ranges::find(lines, line) != lines.end();
  }

  std::unique_ptr<platform::LinkTypes> linuxLinkTypes;
};

TEST_F(LinkPathNetnsTest, ALinkWhoseAddressGoesIsDroppedAfter5sAndItsTabletIsLetBackIn) {
  auto tablet = connect("Roaming Pad", "ROAM-1");
  ASSERT_TRUE(tablet);
  ASSERT_TRUE(helloAndAnswer(*tablet).accepted);
  const auto link = acceptor->peer();
  ASSERT_TRUE(link);
  ASSERT_TRUE(ip(std::string("addr del ") + kHostAddress + "/24 dev qelhost0"));
  ASSERT_TRUE(loop.runUntil([&] { return logged(link::kPathGoneLine); }, testing::kRealTimeout))
      << ::testing::PrintToString(sessionLog());

  loop.advanceBy(link::ConnectionAcceptor::kUnviableGrace - std::chrono::milliseconds(1));
  EXPECT_EQ(acceptor->peer(), link) << "not before 5 s";
  EXPECT_TRUE(link->isOpen());
  loop.advanceBy(std::chrono::milliseconds(1));
  loop.runUntilIdle();
  EXPECT_EQ(acceptor->peer(), nullptr);
  EXPECT_FALSE(link->isOpen());
  EXPECT_NE(std::ranges::find(events, "sessionEnded"), events.end());
  // (The tablet hears nothing of it: the network between them is gone.)

  // Back on the network, the same tablet comes in again and is accepted, not told "busy".
  ASSERT_TRUE(ip(std::string("addr add ") + kHostAddress + "/24 dev qelhost0"));
  auto again = connect("Roaming Pad", "ROAM-1");
  ASSERT_TRUE(again);
  const auto ack = helloAndAnswer(*again);
  EXPECT_TRUE(ack.accepted) << ack.reason.value_or("");
  EXPECT_EQ(ack.busyDeviceName, std::nullopt);
}

TEST_F(LinkPathNetnsTest, ALinkWhoseAddressComesBackWithin5sStays) {
  auto tablet = connect("Roaming Pad", "ROAM-2");
  ASSERT_TRUE(tablet);
  ASSERT_TRUE(helloAndAnswer(*tablet).accepted);
  const auto link = acceptor->peer();
  ASSERT_TRUE(ip(std::string("addr del ") + kHostAddress + "/24 dev qelhost0"));
  ASSERT_TRUE(loop.runUntil([&] { return logged(link::kPathGoneLine); }, testing::kRealTimeout));
  loop.advanceBy(std::chrono::seconds(2));
  ASSERT_TRUE(ip(std::string("addr add ") + kHostAddress + "/24 dev qelhost0"));
  ASSERT_TRUE(loop.runUntil([&] { return logged(link::kPathBackLine); }, testing::kRealTimeout));
  loop.advanceBy(std::chrono::seconds(10));
  EXPECT_EQ(acceptor->peer(), link);
  EXPECT_TRUE(link->isOpen());
}

}  // namespace
}  // namespace qel::host::link
