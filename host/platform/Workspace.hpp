// The running applications of the desktop and which one is in front: what the tablet is told it
// works on, and whose profile its input uses. An application is a process owning windows; its app
// key names it across launches (the desktop entry id where one is known).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::platform {

enum class ActivationPolicy : unsigned char { Regular, Accessory, Prohibited };

struct RunningApp {
  std::int32_t pid = 0;
  std::optional<std::string> appKey;  // none: the application cannot be named
  std::optional<std::string> localizedName;
  ActivationPolicy policy = ActivationPolicy::Regular;
  // Its front-most ordinary window, which speaks for it (its icon), where the desktop names one.
  std::optional<std::uint32_t> window = std::nullopt;
  bool operator==(const RunningApp&) const = default;
};

// The app key under which the desktop lists this program.
inline constexpr char kOwnAppKey[] = "com.vosk.qelhost";

// Each handler may be empty; all run on the main thread.
struct WorkspaceEvents {
  std::function<void(RunningApp)> activated;  // another application came to the front
  std::function<void()> launched, terminated;
};

// Main thread.
class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual std::optional<RunningApp> frontmostApplication() = 0;
  virtual std::vector<RunningApp> runningApplications() = 0;
  virtual std::optional<RunningApp> application(std::int32_t pid) = 0;
  virtual std::vector<RunningApp> applications(std::string_view appKey) = 0;
  // Brings the application's most recently used window to the front; false when it has none.
  virtual bool activate(std::int32_t pid) = 0;
  virtual base::Subscription observe(WorkspaceEvents events) = 0;
  // Opens the address with the desktop's handler for it; false when none could be started. A
  // privacy pane's address opens the desktop's settings where this desktop has known ones.
  virtual bool openUrl(std::string_view url) = 0;
  // Shows the file selected in the file manager (or, without one that can, its folder); false
  // when nothing could be started.
  virtual bool revealInFileManager(const std::filesystem::path& file) = 0;
  // Starts another copy of this program with the arguments this one got; true once it started.
  virtual bool launchNewInstanceOfSelf() = 0;
};

}  // namespace qel::host::platform
