// The program's own key presses and wheel turns, seen before any of its windows gets them, as the
// desktop reports them to the program (a Mac application's local event monitors). Keys arrive as
// Mac key events through the platform's KeyTranslator, so that handlers speak the host's key
// codes and modifier bits whatever the keyboard layout.
//
//   m_keys = std::make_unique<widgets::KeyMonitor>(translator,
//       [this](const platform::MacKeyEvent& key) { return handleKey(key); });
//
// Main thread. The monitor watches from its making until stop() or its end; a handler that ends
// the monitor it was called by stops it and leaves the deleting to Qt (deleteLater).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/KeyboardLayouts.hpp"

namespace qel::host::widgets {

class KeyMonitor final : public QObject {
 public:
  // `key` answers whether it consumed the press: a consumed press reaches no window. A press the
  // translator has no Mac key for, and a modifier key pressed alone, goes on unseen. `scroll`, when
  // given, hears the vertical part of every wheel turn (positive away from the user); turns always
  // go on.
  KeyMonitor(platform::KeyTranslator& translator,
             std::function<bool(const platform::MacKeyEvent&)> key,
             std::function<void(double deltaY)> scroll = {});
  ~KeyMonitor() override;
  // No key or wheel is seen from now on, and a keyboard held for the monitor is let go.
  void stop();
  // For a recorder of key combinations: `window`'s widget holds the desktop's keyboard while the
  // monitor watches, so that every press comes here, also one of a combination that this or
  // another program has taken for the whole desktop (which would otherwise run its action
  // instead of being recorded). Nothing where the desktop refuses.
  void holdKeyboard(QWidget& window);
  KeyMonitor(const KeyMonitor&) = delete;
  KeyMonitor& operator=(const KeyMonitor&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  platform::KeyTranslator& m_translator;
  std::function<bool(const platform::MacKeyEvent&)> m_key;
  std::function<void(double)> m_scroll;
  QPointer<QWidget> m_keyboardHolder;
};

}  // namespace qel::host::widgets
