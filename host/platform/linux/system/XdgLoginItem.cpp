/*
 * Turns the start-at-login setting into a desktop entry in the configuration folder's autostart
 * folder. enabled means the entry is a regular file whose Desktop Entry group does not say
 * Hidden=true; enabling writes a fresh entry whose Exec starts this executable, and disabling
 * deletes it. desktopExecArgument quotes the path twice: Exec's own quoting, then the file
 * format's string escapes. Errors come back as text naming the action and the path.
 */
#include "platform/linux/system/XdgLoginItem.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qel::host::linux_system {

namespace {

constexpr const char* kEntryName = "com.vosk.qelhost.desktop";

std::string trimmed(std::string_view text) {
  // Spaces, tabs and CRs go from both ends; an all-blank line gives an empty text.
  const auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos)
    return {};
  const auto end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

// Whether the [Desktop Entry] group of `file` says Hidden=true.
bool hidesItself(const std::filesystem::path& file) {
  // An unreadable file yields no lines, so it counts as not hidden.
  std::ifstream in(file);
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    const auto text = trimmed(line);
    if (text.starts_with('[')) {
      // Each group header switches inEntry, so Hidden counts only inside [Desktop Entry]. The
      // first such key decides, and only the exact value "true" hides; "True" or "1" do not.
      inEntry = text == "[Desktop Entry]";
      continue;
    }
    const auto equals = text.find('=');
    if (inEntry && equals != std::string::npos && trimmed(text.substr(0, equals)) == "Hidden")
      return trimmed(text.substr(equals + 1)) == "true";
  }
  return false;
}

std::string failure(const std::string& what, const std::filesystem::path& path,
                    const std::string& reason) {
  return "Couldn’t " + what + " " + path.string() + ": " + reason;
}

}  // namespace

std::string desktopExecArgument(const std::string& program) {
  std::string quoted = "\"";
  // Example: /opt/a$b becomes "/opt/a\$b" after this pass and "/opt/a\\$b" in the file; a %
  // becomes %%.
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The value is a string of the file format too: its own escapes and the field codes' percent.
  std::string value;
  for (char c : quoted) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '%')
      value += "%%";
    else
      value += c;
  }
  return value;
}

std::optional<std::filesystem::path> XdgLoginItem::entryPath() {
  auto config = m_paths.configuration();
  if (!config)
    return std::nullopt;
  return *config / "autostart" / kEntryName;
}

bool XdgLoginItem::enabled() {
  auto path = entryPath();
  std::error_code error;
  // The error_code overload does not throw; a missing or unreachable path is simply not enabled.
  return path && std::filesystem::is_regular_file(*path, error) && !hidesItself(*path);
}

std::expected<void, std::string> XdgLoginItem::setEnabled(bool enabled) {
  auto path = entryPath();
  if (!path)
    return std::unexpected(std::string("Couldn’t find the configuration folder"));
  std::error_code error;
  if (!enabled) {
    // Removing an absent file is not an error, so disabling twice succeeds.
    std::filesystem::remove(*path, error);
    if (error)
      return std::unexpected(failure("remove", *path, error.message()));
    return {};
  }

  const auto program = m_paths.executable().string();
  // A line break in the path would end the Exec line and start another key.
  if (program.empty() || program.find_first_of("\n\r") != std::string::npos)
    return std::unexpected(std::string("Couldn’t tell which program to start at login"));
  if (const auto folder = platform::ensureFolder(path->parent_path()); !folder)
    return std::unexpected(failure("create", path->parent_path(), folder.error().message()));

  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Qelhost\n"
        << "Exec=" << desktopExecArgument(program) << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
  // Written beside the entry and moved over it, so a session never reads half an entry.
  auto temporary = *path;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << entry.str();
    out.close();
    // close flushes, so a failed write or flush shows in the stream's state here.
    if (!out)
      return std::unexpected(failure("write", temporary, std::strerror(errno)));
  }
  // The temporary file sits in the same folder, so rename replaces any existing entry in one step.
  std::filesystem::rename(temporary, *path, error);
  if (error) {
    std::error_code ignored;
    // A failed rename leaves no .new file behind; an error removing it is not reported.
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(failure("write", *path, error.message()));
  }
  return {};
}

}  // namespace qel::host::linux_system
