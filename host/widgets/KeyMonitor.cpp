#include "widgets/KeyMonitor.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace qel::host::widgets {

KeyMonitor::KeyMonitor(platform::KeyTranslator& translator,
                       std::function<bool(const platform::MacKeyEvent&)> key,
                       std::function<void(double)> scroll)
    : m_translator(translator), m_key(std::move(key)), m_scroll(std::move(scroll)) {
  QCoreApplication::instance()->installEventFilter(this);
}

KeyMonitor::~KeyMonitor() {
  stop();
}

void KeyMonitor::stop() {
  if (auto* application = QCoreApplication::instance())
    application->removeEventFilter(this);
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  // An event reaches the program's window first and is then passed on to widgets inside it (and
  // their parents): taken at the window, each press is seen once.
  if (!watched->isWindowType())
    return false;
  if (event->type() == QEvent::KeyPress && m_key) {
    const auto* press = static_cast<QKeyEvent*>(event);
    const auto key = m_translator.fromNative(press->nativeScanCode(), press->nativeModifiers());
    return key && m_key(*key);
  }
  if (event->type() == QEvent::Wheel && m_scroll) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    m_scroll(wheel->angleDelta().y());
  }
  return false;
}

}  // namespace qel::host::widgets
