/*
 * Turns an app key into the identity the App Profiles window shows, and caches it.
 * resolveAppIdentity tries four cases in order: the every-other-app key (compared after
 * normalize_app_key, though the key is stored as given), an application the catalog finds
 * installed, a key shaped like a Windows program, and otherwise a key of this computer with the
 * generic icon. detailText turns the result into one translated line. AppIdentities::lookup
 * resolves each exact key once and answers later calls for it from its map.
 */
#include "profiles/AppIdentity.hpp"

#include <QCoreApplication>
#include <QString>

#include <qel/constants.hpp>
#include <qel/profile.hpp>

namespace qel::host::profiles {
namespace {

// Only ASCII A to Z are lowered, so "KRITA.EXE" passes the ".exe" test; every other byte,
// including parts of UTF-8 sequences, is left as it is.
std::string lowercaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string translated(const char* text, const char* comment) {
  return QCoreApplication::translate("Profiles", text, comment).toStdString();
}

}  // namespace

std::string detailText(const AppIdentity& identity) {
  switch (identity.platform) {
    case AppIdentity::Platform::windows:
      return QCoreApplication::translate(
                 "Profiles", "%1 on Windows",
                 "Profiles: an app key for a Windows app, e.g. “krita.exe on Windows”")
          .arg(QString::fromStdString(identity.appKey))
          .toStdString();
    case AppIdentity::Platform::every:
      return translated("Apps without a profile of their own",
                        "Profiles: what the every-other-app profile covers");
    case AppIdentity::Platform::mac:
      break;
  }
  // An installed application's detail is just its key; a key of this computer with nothing
  // installed under it is marked as not on this computer.
  if (identity.installedName)
    return identity.appKey;
  return QCoreApplication::translate(
             "Profiles", "%1 · not on this computer",
             "Profiles: an app key of this computer's kind whose app isn't installed here")
      .arg(QString::fromStdString(identity.appKey))
      .toStdString();
}

AppIdentity resolveAppIdentity(std::string_view appKey, platform::AppCatalog& catalog) {
  AppIdentity identity{std::string(appKey), AppIdentity::Platform::mac, std::nullopt, {}};
  if (profile::normalize_app_key(appKey) == constants::every_other_app_key()) {
    identity.platform = AppIdentity::Platform::every;
    identity.icon = catalog.symbol(platform::Symbol::everyApp);
  } else if (auto installed = catalog.installedApp(appKey)) {
    // An application installed here is one of this computer's whatever its id looks like: many
    // desktop ids have no dot ("gimp", "xterm"), and one may even end in ".exe".
    identity.installedName = std::move(installed->displayName);
    identity.icon = std::move(installed->icon);
  } else if (lowercaseAscii(appKey).ends_with(".exe") ||
             appKey.find('.') == std::string_view::npos) {
    identity.platform = AppIdentity::Platform::windows;
    identity.icon = catalog.symbol(platform::Symbol::windowsApp);
  } else {
    identity.icon = catalog.genericAppIcon();
  }
  return identity;
}

const AppIdentity& AppIdentities::lookup(std::string_view appKey) {
  if (const auto known = m_cache.find(appKey); known != m_cache.end())
    return known->second;
  // The key is copied into the map, and std::map references stay valid across later inserts, which
  // is why the returned reference lasts as long as this object.
  return m_cache.emplace(std::string(appKey), resolveAppIdentity(appKey, m_catalog)).first->second;
}

}  // namespace qel::host::profiles
