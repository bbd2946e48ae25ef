// The window the menu view lives in: a popup under the tray icon, closed by a click elsewhere or
// by the icon again; where the desktop has no tray, an ordinary window that a later start of the
// program brings forward. Main thread.
#pragma once

#include <QFrame>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "ui/widgets/MenuBarView.hpp"

class QScrollArea;

namespace qel::host::ui {

class MenuBarWindow {
 public:
  // Everything handed in outlives the window.
  MenuBarWindow(MenuBarServer& server, PermissionMonitor& monitor, MenuBarView::Actions actions);
  ~MenuBarWindow();
  MenuBarWindow(const MenuBarWindow&) = delete;
  MenuBarWindow& operator=(const MenuBarWindow&) = delete;

  // Opens the popup under `anchor` (the tray icon, in global coordinates), or closes it when it is
  // open. The click on the icon that closed the popup does not open it again. The popup is placed
  // again whenever its size changes while it is open (its content settles once shown), always
  // inside the free area of the icon's screen.
  void toggleUnder(QRect anchor);
  // Where the popup's screen has room, for tests: the free area it is kept inside (none: the
  // screen's own).
  void setAvailableArea(std::optional<QRect> available) { m_available = available; }
  // Opens it as an ordinary window, or brings it forward.
  void showWindow();
  void hide();

  bool isOpen() const;
  bool isPopup() const;
  QFrame& window() { return *m_window; }
  MenuBarView& view() { return *m_view; }

  // When the window last closed, and where the pointer was then.
  struct Closing {
    std::chrono::steady_clock::time_point when;
    QPoint pointer;
  };

 private:
  void useFlags(Qt::WindowFlags flags);
  // The popup placed for its size now.
  void placePopup();
  // The window as large as the view, or as high as the screen allows with the view scrolling.
  void fitToContent();
  // The ordinary window moved up as far as its bottom (a code that appears, a row that is added)
  // would run off the screen's free area.
  void keepWindowOnScreen();
  QRect availableArea() const;

  std::unique_ptr<QFrame> m_window;
  QScrollArea* m_scroll;
  MenuBarView* m_view;
  Closing m_lastClosing;
  QRect m_anchor;
  std::optional<QRect> m_available;
};

// Where a popup of `size` goes for an icon at `anchor`: below it, or above it when the screen
// ends below, its trailing edge at the icon's, inside `available` (the screen's free area).
QRect popupPlacement(QRect anchor, QSize size, QRect available);

}  // namespace qel::host::ui
