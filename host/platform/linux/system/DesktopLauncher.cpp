/*
 * Finds desktop tools on a search path and starts them without waiting. startDetached spawns a
 * program and leaves a detached thread to reap it. openUrl sends privacy-pane addresses to the
 * first settings program found and every other address to xdg-open. reveal asks the file manager
 * over the session bus from a background thread and falls back to opening the folder;
 * launchNewInstanceOfSelf restarts this executable with its own arguments.
 */
#include "platform/linux/system/DesktopLauncher.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/linux/system/Spawn.hpp"

namespace qel::host::linux_system {
namespace {

// This process's arguments after its name, as it was started.
std::vector<std::string> ownArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  // /proc/self/cmdline holds each argument followed by a NUL, so "app\0-v\0" splits into "app" and
  // "-v"; a last piece without a NUL is kept by the npos branch.
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  if (!arguments.empty())
    arguments.erase(arguments.begin());
  return arguments;
}

std::string fileUrl(const std::filesystem::path& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : file.string()) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::string_view("/-._~").find(c) != std::string_view::npos) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

}  // namespace

std::optional<std::filesystem::path> findOnPath(const std::vector<std::string>& names,
                                                std::string_view path) {
  // Names come first and folders second: a later name is looked for only after the earlier one is
  // absent from every folder.
  for (const auto& name : names) {
    std::size_t start = 0;
    // The <= lets a trailing colon, or an empty path, yield one last empty entry, which the
    // absolute-path test then skips.
    while (start <= path.size()) {
      auto end = path.find(':', start);
      if (end == std::string_view::npos)
        end = path.size();
      const std::filesystem::path folder(path.substr(start, end - start));
      // Relative entries would depend on where the program happens to be started.
      if (folder.is_absolute()) {
        const auto candidate = folder / name;
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
          return candidate;
      }
      start = end + 1;
    }
  }
  return std::nullopt;
}

bool startDetached(const std::filesystem::path& program,
                   const std::vector<std::string>& arguments) {
  const auto pid = spawnProcess({.executable = program, .arguments = arguments});
  if (!pid)
    return false;
  // The thread only reaps the child so it does not stay a zombie; a wait interrupted by EINTR is
  // retried.
  std::thread([pid = *pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

DesktopLauncher::DesktopLauncher(std::string searchPath) : m_searchPath(std::move(searchPath)) {}

bool DesktopLauncher::openUrl(std::string_view url) const {
  if (url.starts_with(kPrivacyPaneScheme)) {
    const auto settings =
        findOnPath({"gnome-control-center", "systemsettings", "xfce4-settings-manager",
                    "mate-control-center", "cinnamon-settings"},
                   m_searchPath);
    // The address itself is not passed on; the settings program starts with no arguments.
    return settings && startDetached(*settings, {});
  }
  const auto opener = findOnPath({"xdg-open"}, m_searchPath);
  return opener && startDetached(*opener, {std::string(url)});
}

bool DesktopLauncher::reveal(const std::filesystem::path& file) const {
  const auto opener = findOnPath({"xdg-open"}, m_searchPath);
  std::optional<std::filesystem::path> send;
  // Without a session bus address in the environment, dbus-send --session has no bus to reach, so
  // only the folder fallback is tried.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
    send = findOnPath({"dbus-send"}, m_searchPath);
  if (!opener && !send)
    return false;
  // Whether a file manager answers is known only once it did: asked off the main thread, with
  // the folder opened instead when none does.
  std::thread([send, opener, url = fileUrl(file), folder = fileUrl(file.parent_path())] {
    if (send) {
      // --print-reply makes dbus-send wait, up to the 3000 ms reply timeout, so its exit status
      // tells whether a file manager answered; the final empty string is ShowItems' second
      // argument.
      const auto pid = spawnProcess(
          {.executable = *send,
           .arguments = {"--session", "--print-reply", "--reply-timeout=3000",
                         "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1.ShowItems", "array:string:" + url,
                         "string:"}});
      int status = 0;
      if (pid) {
        while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Only a clean zero exit counts as shown; a failed spawn, a signal or a non-zero status
        // falls through to opening the folder.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
          return;
      }
    }
    if (opener)
      startDetached(*opener, {folder});
  }).detach();
  // True means a tool was found and the attempt was started, not that anything was shown.
  return true;
}

bool DesktopLauncher::launchNewInstanceOfSelf() const {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  // A link that cannot be read gives false without starting anything.
  return !error && startDetached(self, ownArguments());
}

}  // namespace qel::host::linux_system
