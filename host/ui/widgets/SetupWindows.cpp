/*
 * Keeps the one setup checklist window, made on the first showSetup and kept afterwards.
 * showSetupIfNeeded stores in the defaults that the checklist was shown, then opens it; it skips
 * only when that flag was already true and the monitor reports nothing missing. A CloseWatcher
 * child of the view calls m_closed on each Hide event, reading it by reference, so setOnClosed
 * works before or after the window exists.
 */
#include "ui/widgets/SetupWindows.hpp"

#include <QCoreApplication>
#include <QEvent>

#include "settings/SettingKeys.hpp"

#include "widgets/ScreenFit.hpp"
#include "widgets/WindowFrames.hpp"

namespace qel::host::ui {

namespace {

// Tells of the window's closing: a window that is closed is hidden, and kept.
class CloseWatcher final : public QObject {
 public:
  CloseWatcher(QWidget& window, std::function<void()>& closed)
      : QObject(&window), m_closed(closed) {
    window.installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide && m_closed)
      m_closed();
    // Returning false lets the Hide event still reach the window.
    return false;
  }

 private:
  std::function<void()>& m_closed;
};

}  // namespace

void SetupWindows::setOnClosed(std::function<void()> closed) {
  m_closed = std::move(closed);
}

SetupWindows::SetupWindows(Services services) : m_services(std::move(services)) {}

SetupWindows::~SetupWindows() = default;

void SetupWindows::showSetupIfNeeded() {
  const auto shown = m_services.defaults.object(kSetupChecklistShownKey);
  // A missing or non-boolean value counts as never shown.
  const bool wasShown = shown && shown->boolean() && *shown->boolean();
  if (wasShown && m_services.setup.monitor.status().missing().empty())
    return;
  m_services.defaults.set(kSetupChecklistShownKey, platform::DefaultsValue(true));
  showSetup();
}

void SetupWindows::showSetup() {
  bool place = false;
  if (!m_view) {
    m_view = std::make_unique<SetupView>(m_services.setup, m_services.main, m_services.android,
                                         m_services.download, [this] {
                                           // Done closes the view, which hides it, so the
                                           // CloseWatcher reports it like the window's own close.
                                           if (m_view)
                                             m_view->close();
                                         });
    //: Window title
    m_view->setWindowTitle(QCoreApplication::translate("SetupView", "Set Up Qelhost"));
    m_view->setObjectName(QString::fromLatin1(kSetupWindowIdentifier));
    widgets::fitToScreen(*m_view, {860, 600}, m_view->minimumSize());
    // A frame saved at the very origin counts as none: centred as on a first launch.
    place = widgets::savedFrameAtOrigin(m_services.defaults, kSetupWindowIdentifier);
    // With |=, a frame saved at the origin still centres the window even when rememberFrame
    // returns true.
    place |= !widgets::rememberFrame(*m_view, kSetupWindowIdentifier, m_services.defaults);
    new CloseWatcher(*m_view, m_closed);
  }
  widgets::showInFront(*m_view, place);
}

}  // namespace qel::host::ui
