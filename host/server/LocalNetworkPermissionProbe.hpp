// Whether this program may use the local network, learnt by using it: a browse for our own
// service type that is refused by policy means denied, one that finds services means granted,
// anything else leaves the answer open. The user can change the answer at any time, so the probe
// browses again and again: 5 s after an answer of denied, 15 s otherwise.
//
// Main thread: every field, the callbacks and the retries. The browser runs on the queue given
// to start and hands its news to the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Services.hpp"
#include "ports/PermissionStates.hpp"
#include "runtime/Executor.hpp"
#include "runtime/TaskHandle.hpp"

namespace qel::host::server {

using ports::LocalNetworkState;

class LocalNetworkPermissionProbe
    : public std::enable_shared_from_this<LocalNetworkPermissionProbe> {
 public:
  static constexpr base::Duration kDeniedRetry = std::chrono::seconds(5);
  static constexpr base::Duration kRetry = std::chrono::seconds(15);

  // `main` and `browser` outlive the probe. Starts nothing.
  static std::shared_ptr<LocalNetworkPermissionProbe> make(runtime::Executor& main,
                                                           platform::ServiceBrowser& browser);
  ~LocalNetworkPermissionProbe();

  // Called with the last decided answer after every report of the browser, changed or not.
  std::function<void(ports::LocalNetworkState)> onChange;
  // Called before a new browse while the last answer is denied.
  std::function<void()> onRetry;

  // Browses for `service` in "local." on `queue`; does nothing while a browse runs. The cycle
  // never ends on its own; it ends with the probe.
  void start(std::string service, runtime::Executor& queue);

  LocalNetworkState lastKnown() const { return m_lastKnown; }

 private:
  LocalNetworkPermissionProbe(runtime::Executor& main, platform::ServiceBrowser& browser)
      : m_main(main), m_browser(browser) {}

  void stateReported(std::uint64_t browse, platform::ServiceState state,
                     std::optional<int> dnsSdError);
  void resultsReported(std::uint64_t browse, std::size_t count);
  void evaluate();
  LocalNetworkState decide() const;
  void retryNow();

  runtime::Executor& m_main;
  platform::ServiceBrowser& m_browser;
  std::unique_ptr<platform::Browse> m_browse;
  std::uint64_t m_browseNumber = 0;  // which browse is current; news of older ones is dropped
  platform::ServiceState m_state = platform::ServiceState::Setup;
  std::optional<int> m_error;
  bool m_hasResults = false;
  LocalNetworkState m_lastKnown = LocalNetworkState::checking;
  std::optional<runtime::TaskHandle> m_retry;
  std::string m_service;
  runtime::Executor* m_queue = nullptr;
};

}  // namespace qel::host::server
