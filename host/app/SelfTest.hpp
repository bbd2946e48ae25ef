// The developer's self-test: sweeps the pointer round the main display's centre, then draws one
// pen stroke through an input injector of its own, so that the event path can be watched without
// a tablet. It blocks the main thread while it runs (about 2 s).
#pragma once

#include <functional>
#include <string_view>

#include "input/LayoutService.hpp"
#include "platform/DisplayCatalog.hpp"
#include "platform/EventSink.hpp"
#include "runtime/Clock.hpp"
#include "runtime/Logger.hpp"
#include "runtime/SerialQueue.hpp"

namespace qel::host::app {

// Whether the environment variable's value switches the self-test on: exactly "1".
bool selfTestRequested(const char* value);

struct SelfTestEnvironment {
  platform::EventSink& sink;  // the self-test's own; nothing else posts to it meanwhile
  platform::DisplayCatalog& displays;
  const input::LayoutService& layout;
  runtime::LogSink& logs;
  runtime::Clock& clock;
  runtime::SerialQueue& injectQueue;  // where the self-test's injector runs
  // Blocks the main thread for the time given (the program sleeps; tests move their clock).
  std::function<void(base::Duration)> pause;
};

inline constexpr std::string_view kSelfTestVariable = "QELHOST_SELFTEST";
inline constexpr base::Duration kSelfTestDelay = std::chrono::seconds(2);
inline constexpr base::Duration kSelfTestStep = std::chrono::milliseconds(30);

// Main thread.
void runSelfTest(const SelfTestEnvironment& env);

}  // namespace qel::host::app
