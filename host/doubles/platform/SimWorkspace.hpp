// Applications and the front one as a test scripts them; events reported on the main executor,
// as the real desktop reports them.
#pragma once

#include <map>
#include <memory>

#include "platform/Workspace.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::doubles {

class SimWorkspace final : public platform::Workspace {
 public:
  explicit SimWorkspace(runtime::Executor& main);

  std::optional<platform::RunningApp> frontmostApplication() override;
  std::vector<platform::RunningApp> runningApplications() override;
  std::optional<platform::RunningApp> application(std::int32_t pid) override;
  std::vector<platform::RunningApp> applications(std::string_view appKey) override;
  // Makes a running application the front one (reported as activated); false when none has `pid`.
  bool activate(std::int32_t pid) override;
  base::Subscription observe(platform::WorkspaceEvents events) override;
  // Recorded; each answers as the script says (true unless told otherwise).
  bool openUrl(std::string_view url) override;
  bool revealInFileManager(const std::filesystem::path& file) override;
  bool launchNewInstanceOfSelf() override;

  // The script. `launch` replaces an application with the same pid and reports launched;
  // `terminate` reports terminated (and leaves no front application when it was in front).
  void launch(platform::RunningApp app);
  void terminate(std::int32_t pid);
  // The pids `activate` was asked for, in order.
  const std::vector<std::int32_t>& activations() const { return m_activations; }
  std::vector<std::string> openedUrls;
  std::vector<std::filesystem::path> revealed;
  int relaunches = 0;
  bool opens = true, reveals = true, relaunchStarts = true;

 private:
  struct Watchers;
  runtime::Executor& m_main;
  std::map<std::int32_t, platform::RunningApp> m_apps;
  std::optional<std::int32_t> m_front;
  std::vector<std::int32_t> m_activations;
  std::shared_ptr<Watchers> m_watchers;
};

}  // namespace qel::host::doubles
