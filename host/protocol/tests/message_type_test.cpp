#include "protocol/MessageType.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qel::host {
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

}  // namespace
}  // namespace qel::host
