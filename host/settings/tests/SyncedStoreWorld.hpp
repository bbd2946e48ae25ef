// A synced store and the user defaults it mirrors into, simulated, with the CloudStore over them.
#pragma once

#include <string_view>

#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/standin/LocalCloudStore.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "settings/CloudStore.hpp"

namespace qel::host::settings {

inline base::Bytes bytes(std::string_view text) {
  return base::Bytes(text.begin(), text.end());
}

struct SyncedStoreWorld {
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  standin::LocalCloudStore kvs{main};
  standin::MemoryDefaults defaults;
  doubles::RecordingLogSink logs;
  settings::CloudStore store{kvs, defaults, runtime::Logger(logs, "com.vosk.qelhost", "session")};
};

}  // namespace qel::host::settings
