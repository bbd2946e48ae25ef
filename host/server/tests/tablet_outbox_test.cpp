/*
 * Checks that TabletOutbox sends to the tablet only when the shared output route holds both a link
 * and a finished handshake. It also checks that a handle taken from one reading of the route keeps
 * sending to that link after the route is cleared. The fixture connects a simulated tablet, and
 * tests publish routes by hand through publishRoute. The outbox reads the same route object it was
 * built on, so every publish is seen by the next send.
 */
#include "server/TabletOutbox.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/ControlRecords.hpp"
#include "tests/support/server/LinkFixture.hpp"

namespace qel::host::server {
namespace {

class TabletOutboxTest : public testing::LinkFixture {
 protected:
  void SetUp() override {
    connect();
    startAndWaitReady();
  }
  // Sets the route's peer and handshake flag together through one update.
  void publishRoute(std::shared_ptr<link::PeerConnection> peer, bool accepted) {
    route.update([&](link::OutputRoute& value) {
      value.peer = std::move(peer);
      value.handshakeDone = accepted;
    });
  }
  std::vector<protocol::MessageType> receivedTypes() const {
    std::vector<protocol::MessageType> types;
    for (const auto& message : tabletSim->received())
      types.push_back(message.type);
    return types;
  }

  // route is declared before outbox because the outbox is built on it; members are built in order
  // and destroyed in reverse.
  link::SharedOutputRoute route;
  TabletOutbox outbox{route};
};

// Each half-route refuses every send and gives no accepted handle; only a link with an accepted
// hello is sent to, and the tablet receives only that one message.
TEST_F(TabletOutboxTest, OnlyALinkWhoseHelloWasAcceptedIsSentTo) {
  struct Case {
    const char* name;
    bool withLink;
    bool accepted;
  };
  for (const auto& c : {Case{"no active link", false, false},
                        Case{"a link whose hello is still to come", true, false},
                        Case{"a handshake flag without a link", false, true}}) {
    SCOPED_TRACE(c.name);
    publishRoute(c.withLink ? link : nullptr, c.accepted);
    EXPECT_FALSE(outbox.accepted().has_value());
    EXPECT_FALSE(outbox.sendText(protocol::MessageType::frontApp, "{}"));
    EXPECT_FALSE(
        outbox.sendRecord(protocol::MessageType::fitToScreen, protocol::FitToScreenMessage{true}));
  }
  publishRoute(link, true);
  ASSERT_TRUE(outbox.helloAccepted());
  EXPECT_TRUE(outbox.sendText(protocol::MessageType::appList, "{}"));
  ASSERT_TRUE(tabletSim->waitFor(protocol::MessageType::appList, {}, testing::kRealTimeout));
  EXPECT_EQ(receivedTypes(), std::vector<protocol::MessageType>{protocol::MessageType::appList})
      << "nothing sent before the hello was accepted arrives later";
}

// A frame's sends (its stream configuration, then the frame) go to the link that was accepted
// when they began, even when the session ends in between.
TEST_F(TabletOutboxTest, OneReadingOfTheRouteKeepsItsLink) {
  // accepted() reads the route once; clearing the route afterwards does not take the link away
  // from the handle.
  publishRoute(link, true);
  const auto tablet = outbox.accepted();
  ASSERT_TRUE(tablet.has_value());
  publishRoute(nullptr, false);
  EXPECT_FALSE(outbox.helloAccepted());
  tablet->sendText(protocol::MessageType::videoConfig, "{}");
  const base::Bytes frame{1, 2, 3};
  tablet->send(protocol::MessageType::videoFrame, frame);
  ASSERT_TRUE(tabletSim->waitFor(protocol::MessageType::videoFrame, {}, testing::kRealTimeout));
  EXPECT_EQ(receivedTypes(),
            (std::vector<protocol::MessageType>{protocol::MessageType::videoConfig,
                                                protocol::MessageType::videoFrame}));
}

}  // namespace
}  // namespace qel::host::server
