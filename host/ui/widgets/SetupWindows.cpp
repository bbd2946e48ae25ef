#include "ui/widgets/SetupWindows.hpp"

#include <QCoreApplication>
#include <QDataStream>
#include <QEvent>

#include "settings/SettingKeys.hpp"

#include "widgets/ScreenFit.hpp"
#include "widgets/WindowFrames.hpp"

namespace qel::host::ui {

namespace {

// Whether the frame saved under `identifier` lies at the very origin of the screen, as a frame
// that was never placed does. Read from the saved bytes themselves: Qt moves a restored frame
// whose title bar would be hidden, so the restored window no longer tells.
bool savedAtOrigin(platform::UserDefaults& defaults, const std::string& identifier) {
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
                                           if (m_view)
                                             m_view->close();
                                         });
    //: Window title
    m_view->setWindowTitle(QCoreApplication::translate("SetupView", "Set Up Qelhost"));
    m_view->setObjectName(QString::fromLatin1(kSetupWindowIdentifier));
    widgets::fitToScreen(*m_view, {860, 600}, m_view->minimumSize());
    // A frame saved at the very origin counts as none: centred as on a first launch.
    place = savedAtOrigin(m_services.defaults, kSetupWindowIdentifier);
    place |= !widgets::rememberFrame(*m_view, kSetupWindowIdentifier, m_services.defaults);
    new CloseWatcher(*m_view, m_closed);
  }
  widgets::showInFront(*m_view, place);
}

}  // namespace qel::host::ui
