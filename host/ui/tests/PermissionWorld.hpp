// A permission monitor over simulated permissions, defaults, children and desktop, with its main
// and utility queues on one test loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "doubles/platform/ScriptedChildProcesses.hpp"
#include "doubles/platform/SimPermissions.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "runtime/Logger.hpp"
#include "ui/PermissionMonitor.hpp"

namespace qel::host::ui {

// Keeps each notice the monitor presents, in the order shown, as its message and whether it was an
// error, so a test can compare the whole list at once.
class RecordedNotices final : public ports::NoticePresenter {
 public:
  void show(std::string message, bool isError) override {
    shown.push_back({std::move(message), isError});
  }
  std::vector<std::pair<std::string, bool>> shown;
};

// Members are built in the order they are declared: both queues come from the loop and the
// workspace takes the main queue, so the loop has to stay declared before them. The monitor stays
// empty until make is called, which lets a test script the permissions, defaults or children
// first.
struct PermissionWorld {
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& utility = loop.makeQueue("qelhost.utility");
  doubles::SimPermissions permissions;
  standin::MemoryDefaults defaults;
  doubles::ScriptedChildProcesses processes;
  doubles::SimWorkspace workspace{main};
  RecordedNotices notices;
  doubles::RecordingLogSink logs;
  // Counts each call of the quit callback handed to the monitor in make.
  int quits = 0;
  std::unique_ptr<PermissionMonitor> monitor;

  // The fresh probe's child prints `line`.
  void probePrints(std::string line) {
    // The script ignores the command it is given, so every child run after this call prints the
    // same line, followed by a newline.
    processes.setScript([line](const platform::ProcessCommand&) {
      return platform::ProcessResult{.output = line + "\n"};
    });
  }
  PermissionMonitor& make(std::optional<std::filesystem::path> executable = "/opt/qelhost",
                          platform::PenTabletStatus penTablet = {}) {
    // The new monitor is built before the assignment, so any earlier monitor is destroyed only
    // once its replacement exists.
    monitor = std::make_unique<PermissionMonitor>(
        PermissionMonitor::Services{.main = main,
                                    .utility = utility,
                                    .permissions = permissions,
                                    .defaults = defaults,
                                    .processes = processes,
                                    .workspace = workspace,
                                    .notices = notices,
                                    .logs = logs,
                                    .executable = std::move(executable),
                                    .quit = [this] { ++quits; },
                                    .penTablet = std::move(penTablet)});
    return *monitor;
  }
  // Keeps, in the order commands() lists them, only the commands whose arguments are exactly the
  // one probe flag; a command with any extra argument is not counted.
  std::vector<platform::ProcessCommand> probes() const {
    std::vector<platform::ProcessCommand> found;
    for (auto& command : processes.commands())
      if (command.arguments == std::vector<std::string>{"--probe-permissions"})
        found.push_back(command);
    return found;
  }
};

}  // namespace qel::host::ui
