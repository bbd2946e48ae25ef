// The menu window in the program as it is composed for a user, on an X server with a tray and a
// fresh home that requires a pairing code: a tablet on the cable says hello and waits; the
// window shows the code (read from its widget); the tablet sends that code and is accepted, and
// the window says it is connected.
#include <QApplication>

#include <gtest/gtest.h>

#include "ComposedProgram.hpp"
#include "ProgramFixtures.hpp"
#include "TrayOnX.hpp"
#include "app/QelhostApp.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"
#include "protocol/SessionRecords.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;
using protocol::MessageType;

std::vector<protocol::HelloAck> helloAcks(const tablet::TabletSim& tablet) {
  std::vector<protocol::HelloAck> acks;
  for (const auto& message : tablet.received())
    if (message.type == MessageType::helloAck)
      if (auto ack = protocol::decodeRecord<protocol::HelloAck>(message.payload))
        acks.push_back(std::move(*ack));
  return acks;
}

using MenuWindowProgramTest = XServerInOwnNetworkTest;

TEST_F(MenuWindowProgramTest, ATabletTypesTheCodeTheMenuWindowShowsAndIsAccepted) {
  if (!testing::findProgram("trayer"))
    GTEST_SKIP() << "trayer is not installed (scripts/setup installs it)";
  std::string problem;
  const auto tray = startTray(display(), home.root(), problem);
  ASSERT_TRUE(tray) << problem;
  {
    const auto defaults =
        linux_system::makeQSettingsDefaults(home.config() / "Qelhost/Qelhost.ini");
    // A synced setting, kept as JSON data in the defaults while no account syncs it.
    const std::string yes = "true";
    defaults->set("sync.macRequireCode", base::Bytes(yes.begin(), yes.end()));
    defaults->set("setupChecklistShown", true);
  }
  ComposedProgram program(display());
  auto& parts = program.parts;
  app::QelhostApp app(
      parts.delegate(), program.context, program.queues, nullptr, parts.permissions(),
      {.showSetup = [] {}, .showProfiles = [] {}, .openSettings = [] {}, .quit = [] {}});
  parts.delegate().applicationDidFinishLaunching();
  auto& view = app.menuWindow().view();
  EXPECT_EQ(view.pairingCode(), std::nullopt);

  CableTablet tablet("PAD-7");
  ASSERT_TRUE(tablet.sim);
  tablet.sim->hello();
  ASSERT_TRUE(pumpUntil([&] { return view.pairingCode().has_value(); }, 20s));
  const auto code = view.pairingCode()->toStdString();
  EXPECT_EQ(code.size(), 6u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
  ASSERT_TRUE(pumpUntil([&] { return !helloAcks(*tablet.sim).empty(); }, 10s));
  EXPECT_FALSE(helloAcks(*tablet.sim).back().accepted);
  EXPECT_EQ(helloAcks(*tablet.sim).back().reason, protocol::kPairingCodeReason);

  tablet.sim->hello(protocol::kProtocolVersion, code);
  ASSERT_TRUE(pumpUntil([&] { return helloAcks(*tablet.sim).size() == 2; }, 10s));
  EXPECT_TRUE(helloAcks(*tablet.sim).back().accepted);
  ASSERT_TRUE(pumpUntil([&] { return !view.pairingCode().has_value(); }, 10s))
      << "the code goes once the tablet is in";
  // The stream starts once the session has begun; the window says so, naming the tablet.
  const auto named = QString("Streaming to ") + QChar(0x2068) + "Pad PAD-7" + QChar(0x2069);
  EXPECT_TRUE(pumpUntil([&] { return view.header().statusText().startsWith(named); }, 20s))
      << view.header().statusText().toStdString();
}

}  // namespace
}  // namespace qel::host::app
