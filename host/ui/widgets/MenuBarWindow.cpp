#include "ui/widgets/MenuBarWindow.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace qel::host::ui {
namespace {

// A click on the tray icon first closes the open popup (a click outside it), then reaches the
// icon: a click on the icon within this time of the popup closing there leaves it closed.
constexpr auto kReopenGuard = std::chrono::milliseconds(300);

// Tells the window when and where (the pointer) its popup closed.
class HideWatcher final : public QObject {
 public:
  HideWatcher(MenuBarWindow::Closing& closing, QObject* parent)
      : QObject(parent), m_closing(closing) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide)
      m_closing = {std::chrono::steady_clock::now(), QCursor::pos()};
    return QObject::eventFilter(watched, event);
  }

 private:
  MenuBarWindow::Closing& m_closing;
};

}  // namespace

QRect popupPlacement(QRect anchor, QSize size, QRect available) {
  QRect placed(QPoint(anchor.right() + 1 - size.width(), anchor.bottom() + 1), size);
  if (placed.bottom() > available.bottom())
    placed.moveBottom(anchor.top() - 1);
  placed.moveLeft(std::clamp(placed.left(), available.left(),
                             std::max(available.left(), available.right() + 1 - size.width())));
  placed.moveTop(std::clamp(placed.top(), available.top(),
                            std::max(available.top(), available.bottom() + 1 - size.height())));
  return placed;
}

MenuBarWindow::MenuBarWindow(MenuBarServer& server, PermissionMonitor& monitor,
                             MenuBarView::Actions actions)
    : m_window(std::make_unique<QFrame>()) {
  m_window->setForegroundRole(QPalette::Mid);
  m_window->setWindowTitle(QStringLiteral("Qelhost"));
  auto* layout = new QVBoxLayout(m_window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  m_view = new MenuBarView(server, monitor, std::move(actions), m_window.get());
  layout->addWidget(m_view);
  m_window->installEventFilter(new HideWatcher(m_lastClosing, m_window.get()));
}

MenuBarWindow::~MenuBarWindow() = default;

void MenuBarWindow::useFlags(Qt::WindowFlags flags) {
  if (m_window->windowFlags() != flags)
    m_window->setWindowFlags(flags);
  // A popup has no frame from the window manager: a thin line sets it off from what is behind.
  m_window->setFrameStyle(flags.testFlag(Qt::Popup) ? QFrame::Box | QFrame::Plain
                                                    : QFrame::NoFrame);
}

void MenuBarWindow::toggleUnder(QRect anchor) {
  if (isOpen()) {
    hide();
    return;
  }
  if (std::chrono::steady_clock::now() - m_lastClosing.when < kReopenGuard &&
      anchor.contains(m_lastClosing.pointer))
    return;
  useFlags(Qt::Popup | Qt::FramelessWindowHint);
  m_window->adjustSize();
  auto* screen = QGuiApplication::screenAt(anchor.center());
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  const auto available = screen ? screen->availableGeometry() : QRect(QPoint(), m_window->size());
  m_window->move(popupPlacement(anchor, m_window->size(), available).topLeft());
  m_window->show();
  m_window->activateWindow();
}

void MenuBarWindow::showWindow() {
  if (isPopup() && isOpen())
    return;
  useFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  m_window->adjustSize();
  m_window->showNormal();
  m_window->raise();
  m_window->activateWindow();
}

void MenuBarWindow::hide() {
  m_window->hide();
}

bool MenuBarWindow::isOpen() const {
  return m_window->isVisible();
}

bool MenuBarWindow::isPopup() const {
  return m_window->windowFlags().testFlag(Qt::Popup);
}

}  // namespace qel::host::ui
