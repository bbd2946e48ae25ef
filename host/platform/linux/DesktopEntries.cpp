/*
 * Finds XDG desktop entries and maps a window to an app key. desktopEntryDirs lists the user's
 * directory first, then the system ones. readDesktopEntries walks them in that order and keeps the
 * first file per id, so user entries shadow system ones. appKeyFor tries the declared id, then
 * StartupWMClass, then id names, then a made-up key.
 */
#include "platform/linux/DesktopEntries.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

namespace qel::host::platform {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    // ASCII-only lowering that ignores locale; bytes outside A-Z, UTF-8 sequences included, pass
    // unchanged.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return out;
}

std::string stripDesktop(std::string_view name) {
  constexpr std::string_view suffix = ".desktop";
  if (name.ends_with(suffix))
    name.remove_suffix(suffix.size());
  return std::string(name);
}

std::optional<DesktopEntry> readEntry(const fs::path& file, std::string id) {
  std::ifstream in(file);
  if (!in)
    return std::nullopt;
  DesktopEntry entry{std::move(id), {}, std::nullopt};
  bool inMain = false;
  bool hidden = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.starts_with('[')) {
      // Only keys under the [Desktop Entry] group count; any other group header turns reading off
      // until that group appears again.
      inMain = line == "[Desktop Entry]";
      continue;
    }
    if (!inMain)
      continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    std::string key = line.substr(0, eq);
    // Spaces around '=' are dropped, so "Name = Foo" gives key Name and value Foo; trailing spaces
    // of the value stay.
    while (!key.empty() && key.back() == ' ')
      key.pop_back();
    std::string value = line.substr(eq + 1);
    while (!value.empty() && value.front() == ' ')
      value.erase(0, 1);
    if (key == "Name")
      entry.name = value;
    else if (key == "StartupWMClass")
      entry.startupWMClass = value;
    else if (key == "Hidden" && value == "true")
      hidden = true;
  }
  // Hidden=true drops the entry, but its id is already in the caller's seen set, so it still
  // shadows the same id in later directories.
  if (hidden)
    return std::nullopt;
  return entry;
}

}  // namespace

std::vector<fs::path> desktopEntryDirs() {
  std::vector<fs::path> dirs;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome)
    dirs.emplace_back(fs::path(dataHome) / "applications");
  else if (const char* home = std::getenv("HOME"); home && *home)
    dirs.emplace_back(fs::path(home) / ".local/share/applications");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  // An unset or empty XDG_DATA_DIRS falls back to /usr/local/share then /usr/share; empty items
  // between colons are skipped.
  std::string_view list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const auto colon = list.find(':');
    const auto item = list.substr(0, colon);
    if (!item.empty())
      dirs.emplace_back(fs::path(item) / "applications");
    if (colon == std::string_view::npos)
      break;
    list.remove_prefix(colon + 1);
  }
  return dirs;
}

std::vector<DesktopEntry> readDesktopEntries(const std::vector<fs::path>& dirs) {
  std::vector<DesktopEntry> entries;
  std::set<std::string> seen;
  for (const auto& dir : dirs) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, ec), end;
    // Any filesystem error, a missing directory included, ends the walk of that directory only;
    // later directories are still read.
    for (; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->path().extension() != ".desktop")
        continue;
      // apps/org.example.Editor.desktop under a directory becomes the id apps-org.example.Editor.
      std::string id = stripDesktop(it->path().lexically_relative(dir).generic_string());
      std::ranges::replace(id, '/', '-');
      if (!seen.insert(id).second)
        continue;
      if (auto entry = readEntry(it->path(), id))
        entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

std::optional<std::string> appKeyFor(std::optional<std::string_view> declaredId,
                                     std::optional<std::string_view> wmClass,
                                     const std::vector<DesktopEntry>& entries) {
  if (declaredId && !declaredId->empty()) {
    // _KDE_NET_WM_DESKTOP_FILE may carry a path or the ".desktop" suffix.
    std::string_view id = *declaredId;
    if (const auto slash = id.rfind('/'); slash != std::string_view::npos)
      id.remove_prefix(slash + 1);
    return stripDesktop(id);
  }
  if (!wmClass || wmClass->empty())
    return std::nullopt;
  const std::string cls = lower(*wmClass);
  for (const auto& e : entries)
    if (e.startupWMClass && lower(*e.startupWMClass) == cls)
      return e.id;
  // Fallback: the lowered class equals the whole lowered id or its last dotted part, so class
  // "editor" matches id "org.example.Editor".
  for (const auto& e : entries) {
    const auto dot = e.id.rfind('.');
    const std::string base = lower(dot == std::string::npos ? e.id : e.id.substr(dot + 1));
    if (lower(e.id) == cls || base == cls)
      return e.id;
  }
  // Nothing matched: class "XTerm" gives "wmclass.xterm".
  return "wmclass." + cls;
}

}  // namespace qel::host::platform
