/*
 * Implements the probe's cycle. start opens a browse on the given queue, and both of its callbacks
 * hop to the main thread tagged with a browse number, so reports from an ended browse are dropped.
 * Each report settles a new answer and publishes the last known one. It also arms a single retry
 * timer if none is pending. When that timer fires, the browse is dropped and started again with
 * the same service and queue.
 */
#include "server/LocalNetworkPermissionProbe.hpp"

#include <utility>

namespace qel::host::server {

using platform::ServiceState;

std::shared_ptr<LocalNetworkPermissionProbe> LocalNetworkPermissionProbe::make(
    runtime::Executor& main, platform::ServiceBrowser& browser) {
  // The constructor is private, so make_shared can't reach it. The probe must still be owned by a
  // shared_ptr, because start and evaluate take weak_from_this.
  return std::shared_ptr<LocalNetworkPermissionProbe>(
      new LocalNetworkPermissionProbe(main, browser));
}

LocalNetworkPermissionProbe::~LocalNetworkPermissionProbe() {
  if (m_retry)
    m_retry->cancel();
}

void LocalNetworkPermissionProbe::start(std::string service, runtime::Executor& queue) {
  if (m_browse)
    return;
  m_service = std::move(service);
  m_queue = &queue;
  m_state = ServiceState::Setup;
  m_error.reset();
  m_hasResults = false;
  // A new number per browse means reports of the previous browse still queued on the main thread
  // fail the check in stateReported and resultsReported.
  const std::uint64_t number = ++m_browseNumber;
  std::weak_ptr<LocalNetworkPermissionProbe> weak = weak_from_this();
  runtime::Executor& main = m_main;
  m_browse = m_browser.browse(
      queue, m_service, "local.",
      [weak, number, &main](ServiceState state, std::optional<int> error) {
        // The browser calls back on `queue`. Posting with a weak pointer keeps every field on the
        // main thread and skips the call once the probe is gone.
        main.post([weak, number, state, error] {
          if (auto probe = weak.lock())
            probe->stateReported(number, state, error);
        });
      },
      [weak, number, &main](std::size_t count) {
        main.post([weak, number, count] {
          if (auto probe = weak.lock())
            probe->resultsReported(number, count);
        });
      });
}

void LocalNetworkPermissionProbe::stateReported(std::uint64_t browse, ServiceState state,
                                                std::optional<int> dnsSdError) {
  if (!m_browse || browse != m_browseNumber)
    return;
  m_state = state;
  m_error = dnsSdError;
  evaluate();
}

void LocalNetworkPermissionProbe::resultsReported(std::uint64_t browse, std::size_t count) {
  if (!m_browse || browse != m_browseNumber)
    return;
  m_hasResults = count > 0;
  evaluate();
}

LocalNetworkState LocalNetworkPermissionProbe::decide() const {
  switch (m_state) {
    case ServiceState::Failed:
    case ServiceState::Waiting:
      // Only the policy-denied error counts as denied; any other failure or wait leaves the answer
      // open.
      if (m_error && *m_error == platform::kDnsSdPolicyDenied)
        return LocalNetworkState::denied;
      return LocalNetworkState::checking;
    case ServiceState::Ready:
      return m_hasResults ? LocalNetworkState::granted : LocalNetworkState::checking;
    case ServiceState::Setup:
    case ServiceState::Cancelled:
      break;
  }
  return LocalNetworkState::checking;
}

void LocalNetworkPermissionProbe::evaluate() {
  const LocalNetworkState decision = decide();
  // An open answer never overwrites a decided one, so granted or denied survives the Setup reports
  // of the next browse.
  if (decision != LocalNetworkState::checking)
    m_lastKnown = decision;
  if (onChange)
    onChange(m_lastKnown);
  // While a retry is pending, later reports don't move it, so the delay counts from the first
  // report of a browse. For example, if that report leaves the answer denied, the next browse
  // starts 5 s later.
  if (m_retry)
    return;
  const base::Duration delay = m_lastKnown == LocalNetworkState::denied ? kDeniedRetry : kRetry;
  std::weak_ptr<LocalNetworkPermissionProbe> weak = weak_from_this();
  m_retry = runtime::sleepThen(m_main, delay, [weak](bool cancelled) {
    if (cancelled)
      return;
    if (auto probe = weak.lock())
      probe->retryNow();
  });
}

void LocalNetworkPermissionProbe::retryNow() {
  if (!m_queue)
    return;
  // Both are cleared before start: the next report can then arm a new timer, and start's
  // running-browse guard lets it through.
  m_retry.reset();
  m_browse.reset();
  if (m_lastKnown == LocalNetworkState::denied && onRetry)
    onRetry();
  start(m_service, *m_queue);
}

}  // namespace qel::host::server
