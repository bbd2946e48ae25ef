#include "protocol/MessageType.hpp"

#include <gtest/gtest.h>

#include <qel/enum_names.hpp>
#include <qel/wire.hpp>

#include <map>
#include <set>
#include <string>

namespace qel::host::protocol {
namespace {

TEST(MessageType, EveryByteMapsToItsCaseOrToNone) {
  const std::map<int, std::string> expected = {
      {0x01, "hello"},
      {0x02, "helloAck"},
      {0x03, "goodbye"},
      {0x10, "videoConfig"},
      {0x11, "videoFrame"},
      {0x20, "pencil"},
      {0x21, "gesture"},
      {0x22, "key"},
      {0x23, "shortcut"},
      {0x24, "text"},
      {0x25, "keyShortcut"},
      {0x30, "frontApp"},
      {0x31, "selectDisplay"},
      {0x32, "clientSettings"},
      {0x33, "serverState"},
      {0x34, "appList"},
      {0x35, "activateApp"},
      {0x36, "requestSources"},
      {0x37, "sourceCatalog"},
      {0x38, "selectSource"},
      {0x39, "screenInfo"},
      {0x3A, "fitToScreen"},
      {0x40, "ping"},
      {0x41, "pong"},
      {0x42, "requestKeyframe"},
      {0x43, "requestTCPVideo"},
      {0x44, "nack"},
      {0x45, "ltrMark"},
      {0x46, "ltrAck"},
      {0x47, "requestWake"},
      {0x48, "layoutInfo"},
      {0x49, "hostStats"},
      {0x50, "profilesSnapshot"},
      {0x51, "profileUpsert"},
      {0x52, "profileDelete"},
      {0x53, "profileChanged"},
      {0x54, "openSetup"},
  };
  ASSERT_EQ(expected.size(), 37u);
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const auto type = messageTypeFromWire(static_cast<std::uint8_t>(byte));
    const auto found = expected.find(byte);
    if (found == expected.end()) {
      EXPECT_FALSE(type.has_value()) << "byte " << byte;
    } else {
      ASSERT_TRUE(type.has_value()) << "byte " << byte;
      EXPECT_EQ(messageTypeName(*type), found->second);
      EXPECT_EQ(wireByte(*type), byte);
    }
  }
}

TEST(MessageType, GapBytesNameNoType) {
  for (int byte : {0x00, 0x04, 0x0F, 0x12, 0x1F, 0x26, 0x2F, 0x3B, 0x3F, 0x4A, 0x4F, 0x55, 0xFF})
    EXPECT_FALSE(messageTypeFromWire(static_cast<std::uint8_t>(byte)).has_value()) << byte;
}

// The table is the one place the types are described: each enumerator has exactly one row, no two
// rows share a byte or a name, and the rows agree with what a queue may do with them.
TEST(MessageType, TheTableDescribesEveryTypeOnceAndConsistently) {
  std::set<std::uint8_t> bytes;
  std::set<std::string_view> names;
  for (const auto& row : kMessageTypeTable) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(bytes.insert(wireByte(row.type)).second) << "byte named twice";
    EXPECT_TRUE(names.insert(row.name).second) << "name used twice";
    EXPECT_FALSE(row.name.empty());
    EXPECT_EQ(&messageTypeInfo(row.type), &row) << "the look-up finds its own row";
    // Only what a tablet sends is handled on arrival.
    if (row.direction == MessageDirection::hostToTablet) {
      EXPECT_EQ(row.arrival, ArrivalQueue::none);
      EXPECT_FALSE(row.needsAcceptedHello);
    }
  }
  EXPECT_EQ(bytes.size(), kAllMessageTypes.size());
  for (std::size_t i = 0; i < kAllMessageTypes.size(); ++i) {
    EXPECT_EQ(kAllMessageTypes[i], kMessageTypeTable[i].type);
    if (i > 0) {
      EXPECT_LT(wireByte(kMessageTypeTable[i - 1].type), wireByte(kMessageTypeTable[i].type))
          << "rows in the order of their bytes";
    }
  }
  // Every row's byte names its row, and no byte outside the table names a type.
  for (int byte = 0; byte <= 0xFF; ++byte)
    EXPECT_EQ(messageTypeFromWire(static_cast<std::uint8_t>(byte)).has_value(),
              bytes.contains(static_cast<std::uint8_t>(byte)))
        << byte;
}

// What the host does on arrival, as the routers read it: the hello is let through ungated (it is
// the gate), input and pings stay on the network queue, every request that moves something on
// this computer waits for the accepted hello.
TEST(MessageType, ArrivalAndGateOfTheTabletsMessages) {
  struct Case {
    MessageType type;
    ArrivalQueue arrival;
    bool gated;
  };
  const Case cases[] = {
      {MessageType::hello, ArrivalQueue::mainThread, false},
      {MessageType::goodbye, ArrivalQueue::none, false},
      {MessageType::pencil, ArrivalQueue::network, true},
      {MessageType::keyShortcut, ArrivalQueue::network, true},
      {MessageType::ping, ArrivalQueue::network, false},
      {MessageType::requestKeyframe, ArrivalQueue::network, false},
      {MessageType::ltrAck, ArrivalQueue::network, false},
      {MessageType::requestTCPVideo, ArrivalQueue::mainThread, true},
      {MessageType::nack, ArrivalQueue::mainThread, true},
      {MessageType::requestWake, ArrivalQueue::mainThread, true},
      {MessageType::selectSource, ArrivalQueue::mainThread, true},
      {MessageType::profilesSnapshot, ArrivalQueue::mainThread, true},
      {MessageType::openSetup, ArrivalQueue::mainThread, true},
      {MessageType::serverState, ArrivalQueue::none, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(messageTypeName(c.type)));
    EXPECT_EQ(arrivalQueue(c.type), c.arrival);
    EXPECT_EQ(needsAcceptedHello(c.type), c.gated);
  }
  // A value no link can make is handled nowhere.
  EXPECT_EQ(arrivalQueue(static_cast<MessageType>(0x7F)), ArrivalQueue::none);
  EXPECT_EQ(messageTypeName(static_cast<MessageType>(0x7F)), "");
}

// The core codes a part of the link's messages with an enumeration of its own; the host's table is
// the link's whole list. Each of the core's types is the host's type of the same byte and the same
// name, and each of the host's types is either one of the core's or named below as the host's
// alone: a type added on one side only fails here until the other side (or this list) has it.
TEST(MessageType, TheCoresTypesAreTheHostsOfTheSameByteAndName) {
  using wire::QelMessageType;
  using enum MessageType;
  const std::set<MessageType> hostsAlone = {
      hello,           helloAck,       goodbye,     videoConfig, videoFrame,     shortcut,
      selectDisplay,   clientSettings, serverState, activateApp, requestSources, sourceCatalog,
      selectSource,    screenInfo,     fitToScreen, ping,        pong,           requestKeyframe,
      requestTCPVideo, nack,           ltrMark,     ltrAck,      requestWake,
  };
  std::set<MessageType> coded;
  for (const auto name : enum_names<QelMessageType>()) {
    SCOPED_TRACE(std::string(name));
    const auto core = wire::qel_message_type_from_name(name);
    ASSERT_TRUE(core.has_value());
    const auto byte = wire::qel_message_type_code(*core);
    EXPECT_EQ(wire::qel_message_type_from_code(byte), core);
    const auto host = messageTypeFromWire(byte);
    ASSERT_TRUE(host.has_value()) << "the host names no type " << int(byte);
    EXPECT_EQ(messageTypeName(*host), name);
    EXPECT_FALSE(hostsAlone.contains(*host)) << "listed as the host's alone";
    EXPECT_TRUE(coded.insert(*host).second) << "two of the core's types on one byte";
  }
  for (const auto type : kAllMessageTypes) {
    SCOPED_TRACE(std::string(messageTypeName(type)));
    const auto core = wire::qel_message_type_from_code(wireByte(type));
    EXPECT_EQ(core.has_value(), coded.contains(type));
    EXPECT_NE(coded.contains(type), hostsAlone.contains(type))
        << "the core codes it, or the list above names it as the host's alone";
  }
  // No byte outside the host's table is one the core codes.
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (wire::qel_message_type_from_code(code)) {
      EXPECT_TRUE(messageTypeFromWire(code).has_value()) << byte;
    }
  }
}

}  // namespace
}  // namespace qel::host::protocol
