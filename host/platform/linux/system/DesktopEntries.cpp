/*
 * Finds the desktop entries in the XDG data folders and derives a window's app key from them.
 * readDesktopEntries walks each applications folder recursively and turns each .desktop file's
 * relative path into an id. It keeps the first file for each id and parses it with readEntry,
 * which reads only the [Desktop Entry] group. readEntry picks the best localised Name from the
 * keys localisedNameKeys builds out of the locale variables. appKeyFor prefers a declared id, then
 * a WM_CLASS match against StartupWMClass or ids, and falls back to "wmclass." plus the lowered
 * class.
 */
#include "platform/linux/system/DesktopEntries.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "base/Utf8Text.hpp"

namespace qel::host::linux_system {
namespace {

namespace fs = std::filesystem;

// Only ASCII letters are lowered, whatever the locale; UTF-8 bytes of 0x80 and above pass through
// unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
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

// The keys of a localised Name the user's language picks, best first: "Name[de_AT@euro]",
// "Name[de_AT]", "Name[de@euro]", "Name[de]" for de_AT.UTF-8@euro.
std::vector<std::string> localisedNameKeys() {
  std::string locale;
  // The first variable that is set and non-empty wins.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) {
      locale = value;
      break;
    }
  std::string modifier;
  // The modifier is split off before the codeset is dropped: "de_AT.UTF-8@euro" gives modifier
  // "@euro", then "de_AT.UTF-8", then "de_AT".
  if (const auto at = locale.find('@'); at != std::string::npos) {
    modifier = locale.substr(at);
    locale.erase(at);
  }
  if (const auto dot = locale.find('.'); dot != std::string::npos)
    locale.erase(dot);
  if (locale.empty() || locale == "C" || locale == "POSIX")
    return {};
  const std::string language = locale.substr(0, locale.find('_'));
  std::vector<std::string> keys;
  // Repeated tags are skipped: "de" yields only "Name[de]", and "de@euro" yields "Name[de@euro]"
  // and "Name[de]".
  for (const std::string& tag : {locale + modifier, locale, language + modifier, language})
    if (std::ranges::find(keys, "Name[" + tag + "]") == keys.end())
      keys.push_back("Name[" + tag + "]");
  return keys;
}

std::optional<DesktopEntry> readEntry(const fs::path& file, std::string id,
                                      const std::vector<std::string>& nameKeys) {
  std::ifstream in(file);
  if (!in)
    return std::nullopt;
  DesktopEntry entry;
  entry.id = std::move(id);
  // Equal to nameKeys.size() while only a plain Name has been kept. A plain Name read after a
  // localised one is ignored, and a localised key replaces the kept name only when its index is
  // lower.
  std::size_t namePick = nameKeys.size();  // how good the name kept is: the index of its key
  bool inMain = false;
  bool hidden = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.starts_with('[')) {
      // Every group header switches state, so keys in later groups, such as the Name of a desktop
      // action, never replace the main ones.
      inMain = line == "[Desktop Entry]";
      continue;
    }
    if (!inMain)
      continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    std::string key = line.substr(0, eq);
    // Only the spaces next to '=' are trimmed: "Name = Foo" gives key "Name" and value "Foo".
    while (!key.empty() && key.back() == ' ')
      key.pop_back();
    std::string value = line.substr(eq + 1);
    while (!value.empty() && value.front() == ' ')
      value.erase(0, 1);
    if (key == "Name" && namePick == nameKeys.size()) {
      entry.name = base::wellFormedUtf8(value);
    } else if (const auto pick = std::ranges::find(nameKeys, key); pick != nameKeys.end()) {
      const auto index = static_cast<std::size_t>(pick - nameKeys.begin());
      if (index < namePick) {
        entry.name = base::wellFormedUtf8(value);
        namePick = index;
      }
    } else if (key == "Icon" && !value.empty()) {
      entry.icon = value;
    } else if (key == "StartupWMClass") {
      entry.startupWMClass = value;
    } else if (key == "Hidden" && value == "true") {
      hidden = true;
    } else if (key == "NoDisplay" && value == "true") {
      entry.noDisplay = true;
    }
  }
  // An unreadable file also yields none; in both cases the id is already in seen.
  if (hidden)
    return std::nullopt;
  return entry;
}

}  // namespace

std::vector<fs::path> xdgDataDirs() {
  std::vector<fs::path> dirs;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome)
    dirs.emplace_back(dataHome);
  else if (const char* home = std::getenv("HOME"); home && *home)
    dirs.emplace_back(fs::path(home) / ".local/share");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  // The default applies when the variable is unset or empty.
  std::string_view list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const auto colon = list.find(':');
    const auto item = list.substr(0, colon);
    // Empty items, as in "a::b", are skipped.
    if (!item.empty())
      dirs.emplace_back(item);
    if (colon == std::string_view::npos)
      break;
    list.remove_prefix(colon + 1);
  }
  return dirs;
}

std::vector<fs::path> desktopEntryDirs() {
  auto dirs = xdgDataDirs();
  for (auto& dir : dirs)
    dir /= "applications";
  return dirs;
}

std::vector<DesktopEntry> readDesktopEntries(const std::vector<fs::path>& dirs) {
  std::vector<DesktopEntry> entries;
  std::set<std::string> seen;
  const auto nameKeys = localisedNameKeys();
  for (const auto& dir : dirs) {
    std::error_code ec;
    // With an error_code, a missing folder is skipped without an exception, and an error while
    // iterating ends that folder's walk.
    fs::recursive_directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->path().extension() != ".desktop")
        continue;
      // For example, applications/kde/foo.desktop becomes "kde-foo".
      std::string id = stripDesktop(it->path().lexically_relative(dir).generic_string());
      std::ranges::replace(id, '/', '-');
      // The id is recorded before the file is read, so the first folder's file hides later ones
      // even when it is Hidden or unreadable.
      if (!seen.insert(id).second)
        continue;
      if (auto entry = readEntry(it->path(), base::wellFormedUtf8(id), nameKeys))
        entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

std::optional<std::string> appKeyFor(std::optional<std::string_view> declaredId,
                                     std::optional<std::string_view> wmClass,
                                     const std::vector<DesktopEntry>& entries) {
  // A declared id is used as it is, without being checked against the entries.
  if (declaredId && !declaredId->empty()) {
    // _KDE_NET_WM_DESKTOP_FILE may carry a path or the ".desktop" suffix.
    std::string_view id = *declaredId;
    // "/usr/share/applications/org.foo.Bar.desktop" becomes "org.foo.Bar".
    if (const auto slash = id.rfind('/'); slash != std::string_view::npos)
      id.remove_prefix(slash + 1);
    return stripDesktop(id);
  }
  if (!wmClass || wmClass->empty())
    return std::nullopt;
  const std::string cls = lower(*wmClass);
  // Matches on StartupWMClass come before any id match; entries are scanned in folder order, so an
  // earlier folder wins.
  for (const auto& e : entries)
    if (e.startupWMClass && lower(*e.startupWMClass) == cls)
      return e.id;
  for (const auto& e : entries) {
    const auto dot = e.id.rfind('.');
    // The id's last dot-separated part, so class "nautilus" matches id "org.gnome.Nautilus".
    const std::string base = lower(dot == std::string::npos ? e.id : e.id.substr(dot + 1));
    if (lower(e.id) == cls || base == cls)
      return e.id;
  }
  return "wmclass." + cls;
}

}  // namespace qel::host::linux_system
