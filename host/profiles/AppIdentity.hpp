// What an app key stands for, as the App Profiles window shows it: an application of this
// computer (with its installed name and icon when it is installed here, whatever the shape of its
// id), an application of the other desktop system (a key of no application installed here that
// looks like one of its programs: an ".exe" or a bare name without a dot), or every application
// without a profile of its own ("*").
//
// Main thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AppCatalog.hpp"

namespace qel::host::profiles {

struct AppIdentity {
  enum class Platform : unsigned char { mac, windows, every };

  std::string appKey;  // exactly as asked for
  Platform platform = Platform::mac;
  std::optional<std::string> installedName;
  base::Image icon;  // never absent (empty only when not even a symbol could be drawn)

  bool operator==(const AppIdentity&) const = default;
};

// The identity's line of text under (or instead of) its name, in the user's language.
std::string detailText(const AppIdentity& identity);

// Asks the catalog every time.
AppIdentity resolveAppIdentity(std::string_view appKey, platform::AppCatalog& catalog);

// The identities asked for so far, kept for the life of the process: an application installed
// or removed meanwhile keeps its first answer. Keys are taken exactly (case counts).
class AppIdentities {
 public:
  explicit AppIdentities(platform::AppCatalog& catalog) : m_catalog(catalog) {}
  AppIdentities(const AppIdentities&) = delete;
  AppIdentities& operator=(const AppIdentities&) = delete;

  // Valid as long as this object.
  const AppIdentity& lookup(std::string_view appKey);

 private:
  platform::AppCatalog& m_catalog;
  std::map<std::string, AppIdentity, std::less<>> m_cache;
};

}  // namespace qel::host::profiles
