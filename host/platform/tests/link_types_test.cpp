/*
 * Checks how network interfaces are classed as Wifi, Wired, Loopback or Other, in three ways: from
 * a fake sysfs tree built in a temporary folder, from the addresses of the running machine, and
 * through a scripted double that answers per address.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "doubles/platform/SimLinkTypes.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/system/LinuxLinkTypes.hpp"

namespace qel::host::platform {
namespace {

namespace fs = std::filesystem;

// Each interface is laid out as a folder holding a type file, with optional device and wireless
// subfolders. The folder sits under a root that classifyInterface is handed in place of the real
// one.
class SysfsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the folder apart from other test processes running at once. remove_all
    // then clears anything a run that ended early left behind.
    m_root = fs::temp_directory_path() / ("qel-sysfs-" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    // wlan0 gets a device and a wireless folder, eth0 and usb0 a device folder only, and veth0 and
    // tun0 neither. tun0 is also written with a different type number.
    add("wlan0", 1, true, true);
    add("eth0", 1, true, false);
    add("veth0", 1, false, false);  // virtual Ethernet: no backing device
    add("usb0", 1, true, false);
    add("tun0", 65534, false, false);
  }
  void TearDown() override { fs::remove_all(m_root); }

  void add(const std::string& name, int type, bool device, bool wireless) {
    const fs::path folder = m_root / name;
    fs::create_directories(folder);
    // The temporary ofstream closes at the end of the statement, so the type file is complete
    // before any test reads it.
    std::ofstream(folder / "type") << type << "\n";
    if (device)
      fs::create_directories(folder / "device");
    if (wireless)
      fs::create_directories(folder / "wireless");
  }

  fs::path m_root;
};

// As expected here, a wireless folder gives Wifi and a device folder alone gives Wired. With no
// device folder the result is Other, even with eth0's type. An interface with no folder at all is
// Other. The second argument set to true gives Loopback whatever the tree holds.
TEST_F(SysfsFixture, InterfacesClassifiedFromSysfs) {
  EXPECT_EQ(linux_system::classifyInterface("wlan0", false, m_root), InterfaceKind::Wifi);
  EXPECT_EQ(linux_system::classifyInterface("eth0", false, m_root), InterfaceKind::Wired);
  EXPECT_EQ(linux_system::classifyInterface("usb0", false, m_root), InterfaceKind::Wired);
  EXPECT_EQ(linux_system::classifyInterface("veth0", false, m_root), InterfaceKind::Other);
  EXPECT_EQ(linux_system::classifyInterface("tun0", false, m_root), InterfaceKind::Other);
  EXPECT_EQ(linux_system::classifyInterface("missing", false, m_root), InterfaceKind::Other);
  EXPECT_EQ(linux_system::classifyInterface("lo", true, m_root), InterfaceKind::Loopback);
}

TEST(LinuxLinkTypes, LoopbackAndUnknownAddresses) {
  doubles::TestLoop loop;
  // This is built on the real machine's interfaces, so it asks only about addresses whose kind
  // does not depend on the machine.
  auto types = linux_system::makeLinuxLinkTypes(loop.makeQueue("main"));
  EXPECT_EQ(types->kindOf(asio::ip::make_address("127.0.0.1")), InterfaceKind::Loopback);
  // An IPv4-mapped IPv6 loopback address must also count as loopback, so the mapping is looked
  // through.
  EXPECT_EQ(types->kindOf(asio::ip::make_address("::ffff:127.0.0.1")), InterfaceKind::Loopback);
  // TEST-NET-3 is never configured on a test machine.
  EXPECT_EQ(types->kindOf(asio::ip::make_address("203.0.113.9")), InterfaceKind::Other);
}

TEST(SimLinkTypes, ScriptedKindPerAddress) {
  // The double answers Other for any address it was not given, and the scripted kind after
  // setKind. The loopback address serves here only as a key.
  doubles::SimLinkTypes types;
  const auto loopback = asio::ip::make_address("127.0.0.1");
  EXPECT_EQ(types.kindOf(loopback), InterfaceKind::Other);
  types.setKind(loopback, InterfaceKind::Wifi);
  EXPECT_EQ(types.kindOf(loopback), InterfaceKind::Wifi);
}

}  // namespace
}  // namespace qel::host::platform
