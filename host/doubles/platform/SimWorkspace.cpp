/*
 * Keeps a pid-keyed map of simulated running applications and an optional front pid that
 * `activate`, `launch` and `terminate` change. Each change posts its event onto the main executor
 * through `report`, so watchers hear it only when that executor runs. Watchers sit in a shared
 * block that posted reports and subscriptions hold weakly, so anything that runs after the
 * workspace is gone does nothing. `openUrl`, `revealInFileManager` and `launchNewInstanceOfSelf`
 * only record their arguments and return the scripted flags.
 */
#include "doubles/platform/SimWorkspace.hpp"

#include <algorithm>

namespace qel::host::doubles {

// Tokens count up from 1 and are never reused, and the map keeps them in order, so watchers hear
// events in the order they subscribed.
struct SimWorkspace::Watchers {
  std::map<std::uint64_t, platform::WorkspaceEvents> byToken;
  std::uint64_t next = 1;
};

SimWorkspace::SimWorkspace(runtime::Executor& main)
    : m_main(main), m_watchers(std::make_shared<Watchers>()) {}

std::optional<platform::RunningApp> SimWorkspace::frontmostApplication() {
  return m_front ? application(*m_front) : std::nullopt;
}

std::vector<platform::RunningApp> SimWorkspace::runningApplications() {
  std::vector<platform::RunningApp> apps;
  // The map is ordered by pid, so the list comes back in ascending pid order.
  for (const auto& [pid, app] : m_apps)
    apps.push_back(app);
  return apps;
}

std::optional<platform::RunningApp> SimWorkspace::application(std::int32_t pid) {
  auto it = m_apps.find(pid);
  if (it == m_apps.end())
    return std::nullopt;
  return it->second;
}

std::vector<platform::RunningApp> SimWorkspace::applications(std::string_view appKey) {
  std::vector<platform::RunningApp> apps;
  for (const auto& [pid, app] : m_apps)
    if (app.appKey == appKey)
      apps.push_back(app);
  return apps;
}

namespace {

// Reports on `main` to every watcher still subscribed when the report runs.
template <class Watchers, class Pick>
void report(runtime::Executor& main, const std::shared_ptr<Watchers>& watchers, Pick pick) {
  // A weak pointer, so a report still queued when the workspace is destroyed finds no watchers and
  // runs nothing.
  std::weak_ptr<Watchers> weak = watchers;
  main.post([weak, pick = std::move(pick)] {
    auto w = weak.lock();
    if (!w)
      return;
    // The tokens are copied first and each is looked up again, so a handler may unsubscribe itself
    // or another watcher mid-report: a removed one is skipped, and one added during the report is
    // not told.
    std::vector<std::uint64_t> tokens;
    for (const auto& entry : w->byToken)
      tokens.push_back(entry.first);
    for (auto token : tokens) {
      auto it = w->byToken.find(token);
      if (it != w->byToken.end())
        pick(it->second);
    }
  });
}

}  // namespace

bool SimWorkspace::activate(std::int32_t pid) {
  // Recorded before the lookup, so an unknown pid still appears in `activations()`.
  m_activations.push_back(pid);
  auto app = application(pid);
  if (!app)
    return false;
  // Activating the application already in front reports nothing.
  if (m_front != pid) {
    m_front = pid;
    // The record is captured as it was at activation; a relaunch under the same pid before the
    // post runs does not change what watchers see.
    report(m_main, m_watchers, [app = *app](const platform::WorkspaceEvents& e) {
      if (e.activated)
        e.activated(app);
    });
  }
  return true;
}

base::Subscription SimWorkspace::observe(platform::WorkspaceEvents events) {
  const auto token = m_watchers->next++;
  m_watchers->byToken.emplace(token, std::move(events));
  std::weak_ptr<Watchers> weak = m_watchers;
  // Ending the subscription after the workspace is gone finds nothing to lock and does nothing.
  return base::Subscription([weak, token] {
    if (auto w = weak.lock())
      w->byToken.erase(token);
  });
}

void SimWorkspace::launch(platform::RunningApp app) {
  // A launch under the front pid keeps that application in front.
  m_apps[app.pid] = std::move(app);
  report(m_main, m_watchers, [](const platform::WorkspaceEvents& e) {
    if (e.launched)
      e.launched();
  });
}

void SimWorkspace::terminate(std::int32_t pid) {
  // An unknown pid changes nothing and reports nothing.
  if (!m_apps.erase(pid))
    return;
  if (m_front == pid)
    m_front.reset();
  report(m_main, m_watchers, [](const platform::WorkspaceEvents& e) {
    if (e.terminated)
      e.terminated();
  });
}

bool SimWorkspace::openUrl(std::string_view url) {
  openedUrls.emplace_back(url);
  return opens;
}

bool SimWorkspace::revealInFileManager(const std::filesystem::path& file) {
  revealed.push_back(file);
  return reveals;
}

bool SimWorkspace::launchNewInstanceOfSelf() {
  ++relaunches;
  return relaunchStarts;
}

}  // namespace qel::host::doubles
