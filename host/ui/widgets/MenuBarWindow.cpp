/*
 * Hosts the menu view inside a top-level frame with a scroll area, either as a popup under the
 * tray icon or as an ordinary window; useFlags switches between the two. toggleUnder and
 * showWindow both fit the frame to the view's size before showing it. Event filters then keep it
 * right: a view resize refits the frame and keeps an open ordinary window on screen, a frame
 * resize places an open popup again, and every hide records the time and pointer that the reopen
 * guard checks. popupPlacement is pure geometry.
 */
#include "ui/widgets/MenuBarWindow.hpp"

#include "widgets/ScreenFit.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <functional>

namespace qel::host::ui {
namespace {

// A click on the tray icon first closes the open popup (a click outside it), then reaches the
// icon: a click on the icon within this time of the popup closing there leaves it closed.
constexpr auto kReopenGuard = std::chrono::milliseconds(300);

// Tells of a widget's every change of size.
class ResizeWatcher final : public QObject {
 public:
  ResizeWatcher(std::function<void()> resized, QObject* parent)
      : QObject(parent), m_resized(std::move(resized)) {}

 protected:
  // The event is never consumed. The base result lets it reach the widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize)
      m_resized();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_resized;
};

// Tells the window when and where (the pointer) its popup closed, and when its size changed.
class HideWatcher final : public QObject {
 public:
  // Writes into the window's m_lastClosing on every hide of the frame, in popup and window mode
  // alike.
  HideWatcher(MenuBarWindow::Closing& closing, std::function<void()> resized, QObject* parent)
      : QObject(parent), m_closing(closing), m_resized(std::move(resized)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide)
      m_closing = {std::chrono::steady_clock::now(), QCursor::pos()};
    else if (event->type() == QEvent::Resize)
      m_resized();
    return QObject::eventFilter(watched, event);
  }

 private:
  MenuBarWindow::Closing& m_closing;
  std::function<void()> m_resized;
};

}  // namespace

// Example: anchor (1800,1056,24×24) on a bottom panel, size 300×400, available (0,0,1920×1050).
// The first guess has left 1824−300=1524 and top 1080. Its bottom 1479 passes 1049, so the bottom
// moves to 1055, giving top 656. The left stays at 1524 within [0,1620], and the top is clamped to
// 1050−400=650. The max calls pin a popup larger than the area to the area's left or top edge.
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
  // A plain QFrame line is drawn in its foreground role, so the popup's box matches the view's
  // dividers.
  m_window->setForegroundRole(QPalette::Mid);
  m_window->setWindowTitle(QStringLiteral("Qelhost"));
  auto* layout = new QVBoxLayout(m_window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  // The view at its own size; scrolling only where the screen is lower than the view.
  m_scroll = new QScrollArea(m_window.get());
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not resizable, so the view keeps the fixed size it gives itself.
  m_scroll->setWidgetResizable(false);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_view = new MenuBarView(server, monitor, std::move(actions), m_scroll);
  m_scroll->setWidget(m_view);
  layout->addWidget(m_scroll);
  m_view->installEventFilter(new ResizeWatcher(
      [this] {
        fitToContent();
        if (!isPopup() && isOpen())
          keepWindowOnScreen();
      },
      m_view));
  m_window->installEventFilter(new HideWatcher(
      m_lastClosing,
      [this] {
        if (isPopup() && isOpen())
          placePopup();
      },
      m_window.get()));
}

MenuBarWindow::~MenuBarWindow() = default;

// The override set by tests comes first. After that come the screen under the anchor's centre
// (popup only), the window's screen, then the primary screen. With no screen at all the result is
// an empty rectangle.
QRect MenuBarWindow::availableArea() const {
  if (m_available)
    return *m_available;
  const QScreen* screen = isPopup() ? QGuiApplication::screenAt(m_anchor.center()) : nullptr;
  if (!screen)
    screen = m_window->screen();
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// Example: available height 800 and a frame width of 1 give room 798 for a popup. A view 900 high
// then scrolls, and the window is 798+2=800 high and wider by the scroll bar. An empty area makes
// room negative, so the view never scrolls then.
void MenuBarWindow::fitToContent() {
  const QSize content = m_view->size();
  const int frame = 2 * m_window->frameWidth();
  int room = availableArea().height() - frame;
  if (!isPopup())
    room -= widgets::kWindowDecorationHeight;
  const bool scrolls = room > 0 && content.height() > room;
  const int scrollBar = scrolls ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
  m_window->setFixedSize(content.width() + scrollBar + frame,
                         (scrolls ? room : content.height()) + frame);
}

void MenuBarWindow::keepWindowOnScreen() {
  const QRect available = availableArea();
  if (available.isEmpty())
    return;
  const QRect frame = m_window->frameGeometry();
  // Only a bottom that overruns moves the window. Its top never goes above the area's top plus the
  // title bar.
  if (frame.bottom() <= available.bottom())
    return;
  // Before the window manager has framed the window its title bar is not counted yet.
  const int titleBar = frame.height() > m_window->height() ? 0 : widgets::kWindowDecorationHeight;
  const int top = std::max(available.top() + titleBar, available.bottom() + 1 - frame.height());
  m_window->move(frame.left(), top);
}

void MenuBarWindow::useFlags(Qt::WindowFlags flags) {
  // Changing the flags hides a top-level widget, so they are set only when they differ.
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
  // A close within kReopenGuard with the pointer inside the anchor was made by this very click on
  // the icon.
  if (std::chrono::steady_clock::now() - m_lastClosing.when < kReopenGuard &&
      anchor.contains(m_lastClosing.pointer))
    return;
  // Flags, anchor and size are all settled before show, so the popup first appears at its place.
  useFlags(Qt::Popup | Qt::FramelessWindowHint);
  m_anchor = anchor;
  fitToContent();
  placePopup();
  m_window->show();
  m_window->activateWindow();
}

void MenuBarWindow::placePopup() {
  auto available = availableArea();
  // With no screen known, the clamps in popupPlacement put the popup at the origin.
  if (available.isEmpty())
    available = QRect(QPoint(), m_window->size());
  const QPoint place = popupPlacement(m_anchor, m_window->size(), available).topLeft();
  // Moves only on a change, so a resize that leaves the place alone causes no move.
  if (m_window->pos() != place)
    m_window->move(place);
}

void MenuBarWindow::showWindow() {
  // An open popup is left as it is rather than turned into a window.
  if (isPopup() && isOpen())
    return;
  useFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  fitToContent();
  // showNormal also restores a minimised window.
  m_window->showNormal();
  keepWindowOnScreen();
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
