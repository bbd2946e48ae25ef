// What the input path reads of the main thread's state, behind one small lock: the content
// rectangle pen points are placed into, the streamed source's owner and window, the front
// process, and whether the streamed window is on the current workspace. The lock is held only to
// copy or assign; nothing is called under it and no other lock is taken inside it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/Types.hpp"

namespace qel::host::server {

// Written on the main thread; read on any (the network and injection queues).
class ContentRectShare {
 public:
  struct SourceWindow {
    std::uint32_t windowId = 0;
    std::string title;
    bool operator==(const SourceWindow&) const = default;
  };
  struct Values {
    base::RectD contentRect;
    std::int32_t sourceOwnerPID = 0;  // 0: no application owns the source
    std::optional<SourceWindow> sourceWindow;
    std::int32_t frontmostPID = 0;
    bool sourceWindowOnActiveSpace = true;
    bool operator==(const Values&) const = default;
  };

  // All five, copied together.
  Values snapshot() const;
  base::RectD contentRect() const;

  void setContentRect(base::RectD rect);
  // An application source: its owner, no window.
  void setSourceApp(std::int32_t pid);
  // A window source: its owner and window, which is taken to be in sight until tracking says
  // otherwise.
  void setSourceWindow(std::int32_t ownerPID, SourceWindow window);
  // A display or area source: no owner, no window. Answers the owner there was.
  std::int32_t clearSource();
  void setFrontmostPID(std::int32_t pid);
  void setSourceWindowOnActiveSpace(bool onActiveSpace);

 private:
  mutable std::mutex m_lock;
  Values m_values;
};

}  // namespace qel::host::server
