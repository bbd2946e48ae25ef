#include "widgets/WindowFrames.hpp"

#include <QDataStream>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include "settings/SettingKeys.hpp"

namespace qel::host::widgets {
namespace {

// Saves the frame of the window it watches; a child of that window, it ends with it.
class FrameKeeper final : public QObject {
 public:
  FrameKeeper(QWidget& window, std::string key, platform::UserDefaults& defaults)
      : QObject(&window), m_window(window), m_key(std::move(key)), m_defaults(defaults) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &m_window) {
      const auto type = event->type();
      // A frame saved while the window is not shown would be one the user never saw.
      if ((type == QEvent::Move || type == QEvent::Resize) && m_window.isVisible())
        save();
      else if (type == QEvent::Hide)
        save();
    }
    return false;
  }

 private:
  void save() {
    const QByteArray frame = m_window.saveGeometry();
    m_defaults.set(m_key, base::Bytes(frame.begin(), frame.end()));
  }

  QWidget& m_window;
  std::string m_key;
  platform::UserDefaults& m_defaults;
};

}  // namespace

bool rememberFrame(QWidget& window, const std::string& identifier,
                   platform::UserDefaults& defaults) {
  auto key = settings::windowFrameKey(identifier);
  bool restored = false;
  if (const auto saved = defaults.data(key))
    restored = window.restoreGeometry(QByteArray(reinterpret_cast<const char*>(saved->data()),
                                                 static_cast<qsizetype>(saved->size())));
  new FrameKeeper(window, std::move(key), defaults);
  return restored;
}

// Read from the saved bytes themselves: Qt moves a restored frame whose title bar would be hidden,
// so the restored window no longer tells.
bool savedFrameAtOrigin(platform::UserDefaults& defaults, const std::string& identifier) {
  const auto saved = defaults.data(settings::windowFrameKey(identifier));
  if (!saved)
    return false;
  QDataStream stream(QByteArray(reinterpret_cast<const char*>(saved->data()),
                                static_cast<qsizetype>(saved->size())));
  quint32 magic = 0;
  quint16 major = 0, minor = 0;
  QRect frame;
  stream >> magic >> major >> minor >> frame;
  // Qt's saved geometry: its magic number, then the version, then the frame.
  return stream.status() == QDataStream::Ok && magic == 0x1D9D0CB && frame.topLeft() == QPoint();
}

void centreOnScreen(QWidget& window) {
  QScreen* screen = window.screen();
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  if (!screen)
    return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

void showInFront(QWidget& window, bool centre) {
  window.show();
  if (centre)
    centreOnScreen(window);
  window.raise();
  window.activateWindow();
}

}  // namespace qel::host::widgets
