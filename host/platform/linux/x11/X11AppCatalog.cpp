#include "platform/linux/x11/X11AppCatalog.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "platform/qt/QtImages.hpp"
// Xlib after Qt: its macros (Bool, Status, None) break Qt's headers.
#include "platform/linux/x11/X11WindowCatalog.hpp"
#include "platform/linux/x11/X11WindowPictures.hpp"

namespace qel::host::linux_x11 {
namespace {

// The pixels an icon is read at: large enough for every size the tablet is sent.
constexpr int kIconPixels = 128;

// Built-in presets name applications by their Mac identifiers; where the same application has
// a Linux desktop entry, this is its id.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kLinuxEntryOfMacApp{{
    {"org.krita", "org.kde.krita"},
}};

bool themeIconsAvailable() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Qt finds themes only where its platform plugin says (nowhere, without a desktop): the XDG
// folders are added, and the theme every desktop has stands in for none. Once per process.
void prepareIconTheme() {
  static const bool prepared = [] {
    QStringList themes = QIcon::themeSearchPaths();
    QStringList pixmaps = QIcon::fallbackSearchPaths();
    for (const auto& dir : linux_system::xdgDataDirs()) {
      for (auto [list, folder] : {std::pair{&themes, "icons"}, std::pair{&pixmaps, "pixmaps"}}) {
        const QString path = QString::fromStdString((dir / folder).string());
        if (!list->contains(path))
          list->append(path);
      }
    }
    QIcon::setThemeSearchPaths(themes);
    QIcon::setFallbackSearchPaths(pixmaps);
    if (QIcon::themeName().isEmpty())
      QIcon::setThemeName(QStringLiteral("hicolor"));
    if (QIcon::fallbackThemeName().isEmpty())
      QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    return true;
  }();
  (void)prepared;
}

// Black on transparent, like a symbol the system tints.
QImage drawSymbol(platform::Symbol symbol) {
  QImage image(kIconPixels, kIconPixels, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  const double unit = kIconPixels / 16.0;
  switch (symbol) {
    case platform::Symbol::everyApp:
      for (const double x : {2.0, 9.0})
        for (const double y : {2.0, 9.0})
          painter.drawRoundedRect(QRectF(x * unit, y * unit, 5 * unit, 5 * unit), unit, unit);
      break;
    case platform::Symbol::windowsApp: {
      QPainterPath screen;
      screen.addRoundedRect(QRectF(1 * unit, 2 * unit, 14 * unit, 9.5 * unit), unit, unit);
      screen.addRect(QRectF(2.5 * unit, 3.5 * unit, 11 * unit, 6.5 * unit));
      painter.drawPath(screen);
      painter.drawRect(QRectF(7 * unit, 11.5 * unit, 2 * unit, 2 * unit));
      painter.drawRoundedRect(QRectF(4 * unit, 13 * unit, 8 * unit, 1.5 * unit), 0.5 * unit,
                              0.5 * unit);
      break;
    }
  }
  return image;
}

// A plain rounded tile, for a desktop without any application icon in its theme.
QImage drawGenericAppIcon() {
  QImage image(kIconPixels, kIconPixels, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double unit = kIconPixels / 16.0;
  painter.setPen(QPen(QColor(90, 90, 90), unit * 0.75));
  painter.setBrush(QColor(220, 220, 220));
  painter.drawRoundedRect(QRectF(2 * unit, 2 * unit, 12 * unit, 12 * unit), 2.5 * unit, 2.5 * unit);
  return image;
}

}  // namespace

X11AppCatalog::X11AppCatalog(std::string displayName,
                             std::vector<linux_system::DesktopEntry> entries)
    : m_displayName(std::move(displayName)), m_entries(std::move(entries)) {}

X11AppCatalog::~X11AppCatalog() = default;

const linux_system::DesktopEntry* X11AppCatalog::entry(std::string_view appKey) const {
  std::string_view id = appKey;
  for (const auto& [mac, linuxId] : kLinuxEntryOfMacApp)
    if (appKey == mac)
      id = linuxId;
  const auto found = std::ranges::find(m_entries, id, &linux_system::DesktopEntry::id);
  return found == m_entries.end() ? nullptr : &*found;
}

std::optional<base::Image> X11AppCatalog::namedIcon(const std::string& name) {
  if (const auto known = m_iconsByName.find(name); known != m_iconsByName.end())
    return known->second;
  QImage picture;
  if (name.starts_with('/')) {
    picture = QImage(QString::fromStdString(name));
  } else if (themeIconsAvailable()) {
    prepareIconTheme();
    picture =
        QIcon::fromTheme(QString::fromStdString(name)).pixmap(kIconPixels, kIconPixels).toImage();
  }
  std::optional<base::Image> icon;
  if (!picture.isNull())
    icon = qt::fromQImage(picture);
  m_iconsByName.emplace(name, icon);
  return icon;
}

std::optional<platform::InstalledApp> X11AppCatalog::installedApp(std::string_view appKey) {
  const linux_system::DesktopEntry* found = entry(appKey);
  if (!found)
    return std::nullopt;
  std::optional<base::Image> icon;
  if (found->icon)
    icon = namedIcon(*found->icon);
  return platform::InstalledApp{found->name.empty() ? found->id : found->name,
                                icon ? std::move(*icon) : genericAppIcon()};
}

std::map<std::int32_t, base::Image> X11AppCatalog::icons(
    std::span<const platform::RunningApp> apps) {
  std::map<std::int32_t, base::Image> found;
  std::set<std::int32_t> unfound;
  for (const auto& app : apps) {
    if (app.appKey)
      if (const linux_system::DesktopEntry* known = entry(*app.appKey); known && known->icon)
        if (auto icon = namedIcon(*known->icon)) {
          found[app.pid] = std::move(*icon);
          continue;
        }
    unfound.insert(app.pid);
  }
  if (unfound.empty())
    return found;
  if (!m_connection) {
    auto opened = XConnection::open(m_displayName);
    if (!opened)
      return found;
    m_connection = std::move(*opened);
  }
  // The window the desktop names for an application speaks for it; what it offers is read once
  // per window, so that a change of the list reads only the windows that are new. An application
  // without such a window has no ordinary window at all: no other window is looked through for
  // it, which with thousands of windows would cost a round trip each.
  std::map<std::uint32_t, std::optional<base::Image>> seen;
  for (const auto& app : apps) {
    if (!app.window || !unfound.contains(app.pid))
      continue;
    auto known = m_iconsByWindow.find(*app.window);
    if (known == m_iconsByWindow.end())
      known = m_iconsByWindow
                  .emplace(*app.window, readX11WindowIcon(*m_connection, *app.window, kIconPixels))
                  .first;
    if (known->second)
      found[app.pid] = *known->second;
    seen.insert(*known);
    unfound.erase(app.pid);
  }
  m_iconsByWindow = std::move(seen);
  m_connection->takeErrors();
  return found;
}

base::Image X11AppCatalog::genericAppIcon() {
  if (auto themed = namedIcon("application-x-executable"))
    return std::move(*themed);
  return qt::fromQImage(drawGenericAppIcon());
}

base::Image X11AppCatalog::symbol(platform::Symbol symbol) {
  return qt::fromQImage(drawSymbol(symbol));
}

}  // namespace qel::host::linux_x11
