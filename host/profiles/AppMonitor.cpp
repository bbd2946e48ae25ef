#include "profiles/AppMonitor.hpp"

#include <QRegularExpression>
#include <QString>

#include "base/Base64.hpp"

namespace qel::host::profiles {

std::shared_ptr<AppMonitor> AppMonitor::make(platform::Workspace& workspace,
                                             platform::AppCatalog& catalog,
                                             platform::ImageCodec& codec) {
  return std::shared_ptr<AppMonitor>(new AppMonitor(workspace, catalog, codec));
}

wire::FrontAppMessage AppMonitor::describe(const platform::RunningApp& app,
                                           std::string_view fallback) const {
  return describe(app, fallback, m_catalog.icon(app));
}

wire::FrontAppMessage AppMonitor::describe(const platform::RunningApp& app,
                                           std::string_view fallback,
                                           const std::optional<platform::Image>& icon) const {
  wire::FrontAppMessage message;
  message.bundle_id = app.appKey.value_or(std::string(fallback));
  message.name = normalizedAppName(app.localizedName, fallback);
  if (auto png = pngIconData(icon, kAppIconPoints, m_codec))
    message.icon_png = platform::base64Encode(*png);
  message.app_key = message.bundle_id;
  return message;
}

std::optional<platform::Bytes> pngIconData(const std::optional<platform::Image>& image, double size,
                                           platform::ImageCodec& codec) {
  if (!image)
    return std::nullopt;
  return codec.png(*image, size);
}

void AppMonitor::start() {
  m_observer.reset();
  const std::weak_ptr<AppMonitor> weak = weak_from_this();
  auto listChanged = [weak] {
    if (auto self = weak.lock())
      self->reportAppList();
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
}

void AppMonitor::reportFrontApp(const platform::RunningApp& app) {
  if (onFrontPIDChanged)
    onFrontPIDChanged(app.pid);
  if (!app.appKey || !onFrontAppChanged)
    return;
  onFrontAppChanged(describe(app, *app.appKey));
}

void AppMonitor::reportAppList() {
  std::vector<platform::RunningApp> listed;
  for (auto& app : m_workspace.runningApplications())
    if (app.policy == platform::ActivationPolicy::Regular && app.appKey)
      listed.push_back(std::move(app));
  auto icons = m_catalog.icons(listed);
  wire::AppListMessage list;
  for (const auto& app : listed) {
    std::optional<platform::Image> icon;
    if (auto found = icons.find(app.pid); found != icons.end())
      icon = std::move(found->second);
    list.apps.push_back(describe(app, *app.appKey, icon));
  }
  if (onAppListChanged)
    onAppListChanged(list);
}

std::string normalizedAppName(std::optional<std::string_view> name, std::string_view fallback) {
  QString text =
      name ? QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size())).trimmed()
           : QString();
  if (text.isEmpty())
    return std::string(fallback);
  // \s and \d of any script, as the names come from any locale.
  static const QRegularExpression versionOrYear(
      QStringLiteral(R"(\s+(?:v?\d+(?:\.\d+)+|(?:19|20)\d\d)$)"),
      QRegularExpression::UseUnicodePropertiesOption);
  if (const auto match = versionOrYear.match(text); match.hasMatch())
    text.truncate(match.capturedStart());
  const QString adobe = QStringLiteral("Adobe ");
  if (text.startsWith(adobe) && text.size() > adobe.size())
    text.remove(0, adobe.size());
  if (text.toLower() == text) {
    // The first character may take two UTF-16 units.
    const char32_t first = text.toUcs4().value(0);
    if (QChar::isLetter(first)) {
      const qsizetype units = QChar::requiresSurrogates(first) ? 2 : 1;
      text = QString::fromUcs4(&first, 1).toUpper() + text.mid(units);
    }
  }
  return text.toStdString();
}

}  // namespace qel::host::profiles
