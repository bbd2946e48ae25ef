#include "widgets/KeyMonitor.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <utility>

#include "platform/KeyCodes.hpp"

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
  if (auto holder = std::exchange(m_keyboardHolder, nullptr))
    holder->releaseKeyboard();
}

void KeyMonitor::holdKeyboard(QWidget& window) {
  m_keyboardHolder = &window;
  window.grabKeyboard();
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  // An event reaches the program's window first and is then passed on to widgets inside it (and
  // their parents): taken at the window, each press is seen once.
  if (!watched->isWindowType())
    return false;
  if (event->type() == QEvent::KeyPress && m_key) {
    const auto* press = static_cast<QKeyEvent*>(event);
    const auto key = m_translator.fromNative(press->nativeScanCode(), press->nativeModifiers());
    // A modifier pressed on its own is not a key to anyone watching: on the Mac it arrives as a
    // change of the held modifiers, and a combination typed modifier first is one press of its
    // last key, with the modifiers it holds.
    if (!key || platform::keycodes::isModifierKey(key->keyCode))
      return false;
    return m_key(*key);
  }
  if (event->type() == QEvent::Wheel && m_scroll) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    m_scroll(wheel->angleDelta().y());
  }
  return false;
}

}  // namespace qel::host::widgets
