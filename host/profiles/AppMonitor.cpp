/*
 * Tells the server, through three callbacks, which application is in front and which ordinary
 * applications run. start subscribes to the workspace through weak pointers, then reports the
 * front application and the full list at once. Activations go to reportFrontApp; launches and ends
 * go to listChanged, which posts one sendList on the main executor no sooner than kListInterval
 * after the last list. sendList rebuilds m_kept from what it lists, so an icon is encoded once per
 * process and key, and it drops a list equal to the last one unless forced. describe reads and
 * extends the same cache, and stop cancels the pending list and forgets the last one.
 */
#include "profiles/AppMonitor.hpp"

#include <QRegularExpression>
#include <QString>
#include <algorithm>

#include "base/Base64.hpp"

namespace qel::host::profiles {

std::shared_ptr<AppMonitor> AppMonitor::make(platform::Workspace& workspace,
                                             platform::AppCatalog& catalog,
                                             platform::ImageCodec& codec, runtime::Executor& main) {
  // The constructor is private, so make_shared can't reach it; the object must be shared for
  // weak_from_this in start and listChanged.
  return std::shared_ptr<AppMonitor>(new AppMonitor(workspace, catalog, codec, main));
}

AppMonitor::~AppMonitor() {
  m_listDue.cancel();
}

AppMonitor::AppId AppMonitor::idOf(const platform::RunningApp& app, std::string_view fallback) {
  // Keyed by process and key, so two processes of one application are two entries.
  return {app.pid, app.appKey.value_or(std::string(fallback))};
}

std::optional<std::string> AppMonitor::encodedIcon(const std::optional<base::Image>& icon) {
  if (auto png = pngIconData(icon, kAppIconPoints, m_codec))
    return base::base64Encode(*png);
  return std::nullopt;
}

wire::FrontAppMessage AppMonitor::message(const AppId& id, const Kept& kept) {
  wire::FrontAppMessage message;
  message.bundle_id = id.second;
  message.name = kept.name;
  message.icon_png = kept.iconPng;
  message.app_key = id.second;
  return message;
}

wire::FrontAppMessage AppMonitor::describe(const platform::RunningApp& app,
                                           std::string_view fallback) {
  const AppId id = idOf(app, fallback);
  auto known = m_kept.find(id);
  if (known == m_kept.end()) {
    Kept made{encodedIcon(m_catalog.icon(app)), app.localizedName,
              normalizedAppName(app.localizedName, id.second)};
    // With the cache full, the application is described without being kept, so its icon is encoded
    // again on every call.
    if (m_kept.size() >= kKeptApplications) {
      auto described = message(id, made);
      described.name = normalizedAppName(app.localizedName, fallback);
      return described;
    }
    // Until the next list, which keeps only what it lists.
    known = m_kept.emplace(id, std::move(made)).first;
  }
  auto described = message(id, known->second);
  // The name falls back to what the caller gives, which need not be the app key.
  described.name = normalizedAppName(app.localizedName, fallback);
  return described;
}

std::optional<base::Bytes> pngIconData(const std::optional<base::Image>& image, double size,
                                       platform::ImageCodec& codec) {
  if (!image)
    return std::nullopt;
  return codec.png(*image, size);
}

void AppMonitor::start() {
  // Dropping the old subscription first means a second start leaves only one set of observers.
  m_observer.reset();
  const std::weak_ptr<AppMonitor> weak = weak_from_this();
  auto listChanged = [weak] {
    if (auto self = weak.lock())
      self->listChanged();
  };
  m_observer = m_workspace.observe({.activated =
                                        [weak](const platform::RunningApp& app) {
                                          if (auto self = weak.lock())
                                            self->reportFrontApp(app);
                                        },
                                    .launched = listChanged,
                                    .terminated = listChanged});
  if (const auto front = m_workspace.frontmostApplication())
    reportFrontApp(*front);
  reportAppList();
}

void AppMonitor::stop() {
  m_observer.reset();
  m_listDue.cancel();
  // The next start's list goes out whatever the last one said.
  m_lastList.reset();
}

void AppMonitor::reportFrontApp(const platform::RunningApp& app) {
  if (onFrontPIDChanged)
    onFrontPIDChanged(app.pid);
  // The process id goes out even for an application without an app key; the message needs the key.
  if (!app.appKey || !onFrontAppChanged)
    return;
  onFrontAppChanged(describe(app, *app.appKey));
}

void AppMonitor::listChanged() {
  // At most one list is pending; changes before it runs are told by it.
  if (m_listDue.pending())
    return;
  const auto now = m_main.clock().now();
  // Last list at 1000 ms and a launch at 1100 ms: due at 1250 ms. A launch at 1400 ms is due at
  // once.
  const auto due = m_lastListAt ? std::max(now, *m_lastListAt + kListInterval) : now;
  m_listDue = m_main.postAt(due, [weak = weak_from_this()] {
    if (auto self = weak.lock(); self && self->started())
      self->sendList(false);
  });
}

void AppMonitor::reportAppList() {
  sendList(true);
}

void AppMonitor::sendList(bool evenUnchanged) {
  m_listDue.cancel();  // this list tells what it would have
  m_lastListAt = m_main.clock().now();
  std::vector<platform::RunningApp> listed;
  // Only applications with the Regular policy and an app key are listed.
  for (auto& app : m_workspace.runningApplications())
    if (app.policy == platform::ActivationPolicy::Regular && app.appKey)
      listed.push_back(std::move(app));

  // Only the applications not kept are looked up, together: one look at the windows.
  std::vector<platform::RunningApp> fresh;
  for (const auto& app : listed)
    if (!m_kept.contains(idOf(app, *app.appKey)))
      fresh.push_back(app);
  // The catalog is asked only when something is new, and its icons are matched back by process id.
  auto icons = fresh.empty() ? std::map<std::int32_t, base::Image>{} : m_catalog.icons(fresh);

  // What is kept afterwards is what this list holds: an application that ended is forgotten.
  std::map<AppId, Kept> kept;
  wire::AppListMessage list;
  list.apps.reserve(listed.size());
  for (const auto& app : listed) {
    AppId id = idOf(app, *app.appKey);
    Kept entry;
    if (const auto known = m_kept.find(id); known != m_kept.end()) {
      entry = known->second;
    } else {
      std::optional<base::Image> icon;
      if (const auto found = icons.find(app.pid); found != icons.end())
        icon = std::move(found->second);
      entry.iconPng = encodedIcon(icon);
      entry.name = normalizedAppName(app.localizedName, id.second);
      entry.localizedName = app.localizedName;
    }
    // A kept entry whose localized name has changed gets a new short name but keeps its encoded
    // icon.
    if (entry.localizedName != app.localizedName) {
      entry.name = normalizedAppName(app.localizedName, id.second);
      entry.localizedName = app.localizedName;
    }
    list.apps.push_back(message(id, entry));
    // Past the limit, applications are listed but not kept, and are described again on the next
    // list.
    if (kept.size() < kKeptApplications)
      kept.insert_or_assign(std::move(id), std::move(entry));
  }
  m_kept = std::move(kept);

  // The whole message is compared, icons included; stop clears m_lastList, so the next started
  // list is never dropped as equal.
  if (!evenUnchanged && list == m_lastList)
    return;
  m_lastList = list;
  if (onAppListChanged)
    onAppListChanged(list);
}

std::string normalizedAppName(std::optional<std::string_view> name, std::string_view fallback) {
  QString text =
      name ? QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size())).trimmed()
           : QString();
  // The input is trimmed and the pattern needs whitespace before the version, while the prefix is
  // removed only when more follows it, so the fallback is used only for a missing or blank name.
  if (text.isEmpty())
    return std::string(fallback);
  // \s and \d of any script, as the names come from any locale.
  static const QRegularExpression versionOrYear(
      QStringLiteral(R"(\s+(?:v?\d+(?:\.\d+)+|(?:19|20)\d\d)$)"),
      QRegularExpression::UseUnicodePropertiesOption);
  // "Editor v2.0" and "Sketch 2024" lose their endings; "Tool 7" keeps it, having neither a dotted
  // version nor a year from 1900 to 2099.
  if (const auto match = versionOrYear.match(text); match.hasMatch())
    text.truncate(match.capturedStart());
  const QString adobe = QStringLiteral("Adobe ");
  if (text.startsWith(adobe) && text.size() > adobe.size())
    text.remove(0, adobe.size());
  // Only names with no upper-case letter are changed: "xterm" becomes "Xterm", while "myApp"
  // stays.
  if (text.toLower() == text) {
    // The first character may take two UTF-16 units.
    const char32_t first = text.toUcs4().value(0);
    if (QChar::isLetter(first)) {
      // The rest is taken from after the whole first character, so a letter outside the basic
      // plane is not split.
      const qsizetype units = QChar::requiresSurrogates(first) ? 2 : 1;
      text = QString::fromUcs4(&first, 1).toUpper() + text.mid(units);
    }
  }
  return text.toStdString();
}

}  // namespace qel::host::profiles
