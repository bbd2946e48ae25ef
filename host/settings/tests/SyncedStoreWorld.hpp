// A synced store and the user defaults it mirrors into, simulated, with the CloudStore over them.
#pragma once

#include <string_view>

#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/standin/LocalCloudStore.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "settings/CloudStore.hpp"

namespace qel::host::testing {

inline platform::Bytes bytes(std::string_view text) {
  return platform::Bytes(text.begin(), text.end());
}

struct SyncedStoreWorld {
  platform::TestLoop loop;
  platform::SerialQueue& main = loop.makeQueue("main");
  platform::LocalCloudStore kvs{main};
  platform::MemoryDefaults defaults;
  platform::RecordingLogSink logs;
  settings::CloudStore store{kvs, defaults, platform::Logger(logs, "com.vosk.qelhost", "session")};
};

}  // namespace qel::host::testing
