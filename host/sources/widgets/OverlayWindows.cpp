#include "sources/widgets/OverlayWindows.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>

#include "sources/widgets/QuickRegionView.hpp"
#include "sources/widgets/RegionSelectView.hpp"
#include "widgets/KeyMonitor.hpp"

namespace qel::host::sources {
namespace {

QRect toQt(const base::RectD& r) {
  return {static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
          static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
}

// The display's picture as it is now, for a desktop that cannot show see-through windows.
QImage pictureOf(const QRect& bounds) {
  QScreen* screen = QGuiApplication::screenAt(bounds.center());
  if (!screen)
    return {};
  const QRect on = bounds.translated(-screen->geometry().topLeft());
  return screen->grabWindow(0, on.x(), on.y(), on.width(), on.height()).toImage();
}

// One overlay: the content view over the whole window, and behind it the desktop itself (see-
// through) or its picture.
class OverlayWindow final : public QWidget {
 public:
  // `picture` is not drawn when `seeThrough`; black stands in for a picture that could not be
  // taken.
  OverlayWindow(QWidget* content, bool seeThrough, QImage picture)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::X11BypassWindowManagerHint | Qt::Tool),
        m_content(content),
        m_seeThrough(seeThrough),
        m_picture(std::move(picture)) {
    setAttribute(Qt::WA_TranslucentBackground, seeThrough);
    setWindowTitle(QStringLiteral("Qelhost overlay"));
    content->setParent(this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { m_content->setGeometry(rect()); }
  void paintEvent(QPaintEvent*) override {
    if (m_seeThrough)
      return;
    QPainter painter(this);
    if (m_picture.isNull())
      painter.fillRect(rect(), Qt::black);
    else
      painter.drawImage(rect(), m_picture);
  }

 private:
  QWidget* m_content;
  bool m_seeThrough;
  QImage m_picture;
};

// Takes the keyboard for its window: the overlays have no window manager to give it to them, and
// the grab holds only once the window is mapped, so it is tried again for a while.
class KeyboardHold final : public QObject {
 public:
  explicit KeyboardHold(QWidget& window) : QObject(&window), m_window(window) {
    m_retry.setInterval(std::chrono::milliseconds(50));
    QObject::connect(&m_retry, &QTimer::timeout, this, [this] { take(); });
    take();
  }
  ~KeyboardHold() override { release(); }
  void release() {
    m_retry.stop();
    if (m_held && m_window.windowHandle())
      m_window.windowHandle()->setKeyboardGrabEnabled(false);
    m_held = false;
  }

 private:
  void take() {
    m_window.activateWindow();
    auto* handle = m_window.windowHandle();
    m_held = handle && handle->setKeyboardGrabEnabled(true);
    if (m_held || ++m_attempts > 40)
      m_retry.stop();
    else if (!m_retry.isActive())
      m_retry.start();
  }

  QWidget& m_window;
  QTimer m_retry;
  int m_attempts = 0;
  bool m_held = false;
};

}  // namespace

OverlayWindows::OverlayWindows(platform::KeyTranslator& translator,
                               std::function<bool()> desktopComposites)
    : m_translator(translator), m_desktopComposites(std::move(desktopComposites)) {}

base::Subscription OverlayWindows::showRegionOverlay(std::shared_ptr<RegionScreen> screen,
                                                     const platform::DisplayDesc& display) {
  return show(new RegionSelectView(std::move(screen)), display);
}

base::Subscription OverlayWindows::showQuickRegionOverlay(std::shared_ptr<QuickRegionScreen> screen,
                                                          const platform::DisplayDesc& display) {
  return show(new QuickRegionView(std::move(screen)), display);
}

base::Subscription OverlayWindows::show(QWidget* content, const platform::DisplayDesc& display) {
  const QRect bounds = toQt(display.bounds);
  const bool seeThrough = !m_desktopComposites || m_desktopComposites();
  QPointer<QWidget> window =
      new OverlayWindow(content, seeThrough, seeThrough ? QImage() : pictureOf(bounds));
  window->setGeometry(bounds);
  window->show();
  window->raise();
  m_windows.push_back(window);
  return base::Subscription([window] {
    // Taken down now, deleted once the event that ended it (perhaps its own click) is handled.
    if (window) {
      window->hide();
      window->deleteLater();
    }
  });
}

std::vector<QWidget*> OverlayWindows::windows() const {
  std::vector<QWidget*> up;
  for (const auto& window : m_windows)
    if (window && window->isVisible())
      up.push_back(window);
  return up;
}

base::Subscription OverlayWindows::takeInput(OverlayInput input) {
  std::erase_if(m_windows,
                [](const QPointer<QWidget>& window) { return !window || !window->isVisible(); });
  QPointer<KeyboardHold> keyboard;
  if (!m_windows.empty() && m_windows.front())
    keyboard = new KeyboardHold(*m_windows.front());
  QGuiApplication::setOverrideCursor(Qt::CrossCursor);
  QPointer<host::widgets::KeyMonitor> monitor =
      new host::widgets::KeyMonitor(m_translator, std::move(input.key), std::move(input.scroll));
  return base::Subscription([keyboard, monitor] {
    // Perhaps from inside the monitor's own handler: stopped now, deleted once it returned.
    if (monitor) {
      monitor->stop();
      monitor->deleteLater();
    }
    QGuiApplication::restoreOverrideCursor();
    if (keyboard)
      keyboard->release();
  });
}

}  // namespace qel::host::sources
