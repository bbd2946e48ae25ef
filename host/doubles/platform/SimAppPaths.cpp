/*
 * Gives tests an app-paths implementation rooted in one folder. The three optional folders are
 * made under the root when asked for. Home and the executable are plain paths under it that are
 * never created, and the texts are fixed. The class is reached only through makeSimAppPaths, which
 * hands it out as the AppPaths interface.
 */
#include "doubles/platform/SimAppPaths.hpp"

namespace qel::host::doubles {

namespace {

class SimAppPaths final : public platform::AppPaths {
 public:
  SimAppPaths(std::filesystem::path root, std::map<std::string, std::string> environment)
      : m_root(std::move(root)), m_environment(std::move(environment)) {}

  std::optional<std::filesystem::path> applicationSupport() override { return folder("data"); }
  std::optional<std::filesystem::path> configuration() override { return folder("config"); }
  std::optional<std::filesystem::path> caches() override { return folder("cache"); }
  std::filesystem::path home() override { return m_root / "home"; }
  std::filesystem::path executable() override { return m_root / "bin" / "qelhost"; }
  std::filesystem::path temporaryDirectory() override {
    // If tmp cannot be made, the root itself is returned, since this method has no way to report
    // failure.
    return platform::ensureFolder(m_root / "tmp").value_or(m_root);
  }
  std::string hostName() override { return "Test Host"; }
  std::string osVersionText() override { return "Test OS 1.0"; }
  std::optional<std::string> shortVersion() override { return "0.0.0-test"; }
  std::map<std::string, std::string> environment() override { return m_environment; }

 private:
  std::optional<std::filesystem::path> folder(const char* name) {
    // A failed ensureFolder becomes none and its error is dropped; otherwise the made path is
    // returned.
    auto made = platform::ensureFolder(m_root / name);
    return made ? std::optional(*made) : std::nullopt;
  }

  std::filesystem::path m_root;
  std::map<std::string, std::string> m_environment;
};

}  // namespace

std::unique_ptr<platform::AppPaths> makeSimAppPaths(
    std::filesystem::path root, std::map<std::string, std::string> environment) {
  return std::make_unique<SimAppPaths>(std::move(root), std::move(environment));
}

}  // namespace qel::host::doubles
