/*
 * Answers the host's folder and identity questions on Linux. The XDG folders come from their
 * variables when these are absolute, else from the home folder, and are passed through
 * platform::ensureFolder. The rest come from /proc, files under /etc, the passwd database and
 * uname. Nothing is cached, so each call reflects the current environment and files.
 */
#include "platform/linux/system/LinuxAppPaths.hpp"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace qel::host::linux_system {

namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // Unset, empty and relative values all count as absent.
  if (!value || value[0] != '/')
    return std::nullopt;
  return std::filesystem::path(value);
}

class LinuxAppPaths final : public platform::AppPaths {
 public:
  explicit LinuxAppPaths(std::string version) : m_version(std::move(version)) {}

  std::optional<std::filesystem::path> applicationSupport() override {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
  }
  std::optional<std::filesystem::path> configuration() override {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
  }
  std::optional<std::filesystem::path> caches() override {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
  }

  std::filesystem::path home() override {
    if (auto fromEnvironment = absoluteFromEnvironment("HOME"))
      return *fromEnvironment;
    // $HOME wins. The passwd entry for the real user id is asked only when $HOME is missing or
    // relative, and "/" is the last resort.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
      return entry->pw_dir;
    return "/";
  }

  std::filesystem::path executable() override {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path signals that the link could not be read.
    return error ? std::filesystem::path() : path;
  }

  std::filesystem::path temporaryDirectory() override {
    std::error_code error;
    auto path = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : path;
  }

  std::string hostName() override {
    if (auto pretty = shellAssignment("/etc/machine-info", "PRETTY_HOSTNAME");
        pretty && !pretty->empty())
      return *pretty;
    char name[HOST_NAME_MAX + 1] = {};
    // The array is zeroed and one byte is kept back, so the name ends in a NUL even when
    // gethostname truncates it.
    if (gethostname(name, sizeof name - 1) != 0)
      return {};
    return name;
  }

  std::string osVersionText() override {
    // A missing file or key gives "Linux". The kernel release is appended after a space, so with
    // release 6.1.0 the text reads "Linux 6.1.0".
    std::string text = shellAssignment("/etc/os-release", "PRETTY_NAME").value_or("Linux");
    utsname kernel{};
    if (uname(&kernel) == 0) {
      text += ' ';
      text += kernel.release;
    }
    return text;
  }

  std::optional<std::string> shortVersion() override {
    if (m_version.empty())
      return std::nullopt;
    return m_version;
  }

  std::map<std::string, std::string> environment() override {
    std::map<std::string, std::string> variables;
    // Entries without "=" are skipped, and for a repeated name emplace keeps the first.
    for (char** entry = environ; entry && *entry; ++entry) {
      std::string_view assignment(*entry);
      const auto equals = assignment.find('=');
      if (equals == std::string_view::npos)
        continue;
      variables.emplace(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
    return variables;
  }

 private:
  std::optional<std::filesystem::path> xdgFolder(const char* variable, const char* fallback) {
    auto folder = absoluteFromEnvironment(variable);
    // A failed ensureFolder turns into nullopt rather than a path that may not exist.
    auto made = platform::ensureFolder(folder ? *folder : home() / fallback);
    return made ? std::optional(*made) : std::nullopt;
  }

  std::string m_version;
};

}  // namespace

std::optional<std::string> shellAssignment(const std::filesystem::path& file,
                                           std::string_view key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // Only a line starting with the key followed directly by "=" matches, so leading spaces or
    // "KEY =" do not; the first match is returned.
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
        line[key.size()] != '=')
      continue;
    std::string value = line.substr(key.size() + 1);
    // Quotes are removed only when both ends carry the same quote. Inside double quotes a
    // backslash takes the next character literally unless that is the closing quote, so "a\"b"
    // gives a"b; single-quoted text is kept as is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      const char quote = value.front();
      std::string unquoted;
      for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (quote == '"' && value[i] == '\\' && i + 2 < value.size())
          ++i;
        unquoted += value[i];
      }
      value = std::move(unquoted);
    }
    return value;
  }
  // A file that cannot be opened yields no lines and also gives nullopt.
  return std::nullopt;
}

std::unique_ptr<platform::AppPaths> makeLinuxAppPaths(std::string shortVersion) {
  return std::make_unique<LinuxAppPaths>(std::move(shortVersion));
}

}  // namespace qel::host::linux_system
