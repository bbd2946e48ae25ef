// The login item as a desktop session starts it: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/com.vosk.qelhost.desktop) that runs this program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/AppPaths.hpp"
#include "platform/LoginItem.hpp"

namespace qel::host::linux_system {

class XdgLoginItem final : public platform::LoginItem {
 public:
  // `paths` names the configuration folder and the program; it outlives this object.
  explicit XdgLoginItem(platform::AppPaths& paths) : m_paths(paths) {}

  // The entry exists and does not hide itself (Hidden=true).
  bool enabled() override;
  // Writes the entry (replacing one that was hidden) or removes it.
  std::expected<void, std::string> setEnabled(bool enabled) override;

  // Where the entry lives now; none without a configuration folder.
  std::optional<std::filesystem::path> entryPath();

 private:
  platform::AppPaths& m_paths;
};

// `program` as one argument of a desktop entry's Exec key: quoted, with the characters that
// quoting and the file format reserve escaped.
std::string desktopExecArgument(const std::string& program);

}  // namespace qel::host::linux_system
