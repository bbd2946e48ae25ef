// The program composed in the test's own process, as main puts it together, on the test's X
// server; and its main loop, run until a condition holds.
#pragma once

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/AndroidUsbSupport.hpp"
#include "app/LinuxPlatform.hpp"
#include "app/ProgramParts.hpp"
#include "context/HostContext.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "runtime/QueueProvider.hpp"
#include "runtime/qt/QtMainQueue.hpp"

namespace qel::host::app {

struct ComposedProgram {
  // The environment the program reads at its start.
  struct Environment {
    explicit Environment(const std::string& display) {
      ::setenv("DISPLAY", display.c_str(), 1);
      // As for every program the tests start: no adb of this computer, whose server would
      // outlive the test (only the program's own copy is ended at quit).
      ::setenv(app::kADBFoldersVariable, "", 1);
    }
  };

  explicit ComposedProgram(const std::string& display) : environment(display) {}

  Environment environment;
  QApplication application{argc, argv};
  linux_system::SystemClock clock;
  runtime::ThreadQueues queues{clock};
  runtime::QtMainQueue main{clock};
  context::HostContext context{clock, main, app::makeLinuxPlatform(main, "test")};
  app::ProgramParts parts{context, queues, main, clock, std::nullopt, [] {}};

 private:
  inline static int argc = 1;
  inline static char name[] = "qelhost";
  inline static char* argv[] = {name, nullptr};
};

// Runs the program's main loop until `done` holds; false after `timeout`.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace qel::host::app
