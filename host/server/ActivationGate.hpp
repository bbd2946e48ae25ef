// Brings the streamed application forward before input reaches it. The test runs on the network
// queue with the input that needs it and only says whether that input must wait; the activation
// itself runs on the main thread while the input waits its fixed time, at most once per
// kSpacing, so a burst of input does not make the desktop flicker between applications.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/WindowControl.hpp"
#include "runtime/Clock.hpp"
#include "runtime/Executor.hpp"
#include "server/ContentRectShare.hpp"

namespace qel::host::server {

class ActivationGate : public std::enable_shared_from_this<ActivationGate> {
 public:
  static constexpr base::Duration kSpacing = std::chrono::milliseconds(800);

  struct Hooks {
    // Main thread: activates the running application with this process id; false when no such
    // application runs.
    std::function<bool(std::int32_t pid)> activateApp = [](std::int32_t) { return false; };
  };

  // Everything given outlives the gate; `windows` is used on the main thread only.
  static std::shared_ptr<ActivationGate> make(runtime::Executor& main,
                                              const ContentRectShare& share,
                                              platform::WindowControl& windows);
  ActivationGate(const ActivationGate&) = delete;
  ActivationGate& operator=(const ActivationGate&) = delete;

  Hooks hooks;

  // Whether input must wait for the source's application: it owns the source and is not in
  // front with its window in sight.
  static bool needsActivation(const ContentRectShare::Values& values);

  // Network queue. When the application must come forward, asks the main thread to bring it and
  // answers true at once: the input waits whether or not the activation happens.
  bool activateSourceAppIfNeeded();
  // Main thread. Activates the source's application and raises its window, unless it did so
  // kSpacing or less ago.
  void activateSourceApp();
  // Main thread. Raises the application's only window, or among several the first titled
  // `title`; nothing when several have no title to tell them apart by.
  void raiseAppWindow(std::int32_t pid, const std::string& title);

  // Main thread. When the last activation was carried out; none before the first.
  std::optional<base::MonoTime> lastActivationRequest() const { return m_lastActivation; }

 private:
  ActivationGate(runtime::Executor& main, const ContentRectShare& share,
                 platform::WindowControl& windows);

  runtime::Executor& m_main;
  const ContentRectShare& m_share;
  platform::WindowControl& m_windows;
  // Never reset, so the spacing holds across connections too.
  std::optional<base::MonoTime> m_lastActivation;
};

}  // namespace qel::host::server
