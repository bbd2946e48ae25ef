// Global shortcuts on an X desktop: a passive grab of the key on the root window for the
// combination's modifiers, once with each state of Caps Lock and Num Lock, so that the locks do
// not matter. A combination another client has grabbed already is refused (kHotKeyExists), and
// the refusal is learnt at once (the grabs are synced). Command is Control, option Alt, control
// Super, as in the event sink. The desktop's own shortcuts cannot be listed on X: a combination
// the desktop holds is refused by its grab instead.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/HotKeys.hpp"
#include "platform/linux/x11/XConnection.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::linux_x11 {

// Main thread (its X connection belongs to the main thread).
class X11HotKeys final : public platform::HotKeys {
 public:
  // `displayName` empty: $DISPLAY. Without an X server every registration is refused
  // (kHotKeyInvalid).
  X11HotKeys(const std::string& displayName, runtime::Executor& main);
  ~X11HotKeys() override;

  bool connected() const { return m_connection != nullptr; }

  std::int32_t registerKey(std::uint32_t id, std::uint32_t macKeyCode,
                           std::uint32_t modifiers) override;
  void unregisterKey(std::uint32_t id) override;
  base::Subscription onPressed(std::function<void(std::uint32_t id)> pressed) override;
  std::optional<std::vector<platform::SymbolicHotKey>> symbolicHotKeys() override;

 private:
  struct Grab {
    unsigned int keyCode = 0;
    unsigned int mask = 0;
    bool operator==(const Grab&) const = default;
  };
  struct Listeners {
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void(std::uint32_t)>> byToken;
  };

  // The X modifier masks of the combination's modifiers, and the lock states to grab it with.
  unsigned int xMask(std::uint32_t modifiers) const;
  std::vector<unsigned int> lockVariants() const;
  // The X server keeps one grab per combination for this client, however many ids took it: it
  // is let go only when no id other than `leaving` holds it.
  void ungrabUnlessHeld(const Grab& grab, std::uint32_t leaving);
  void ungrab(const Grab& grab);
  // Handles every event the connection has read or can read now.
  void drain();

  runtime::Executor& m_main;
  std::unique_ptr<XConnection> m_connection;
  // The modifier masks of Alt, Super and Num Lock in this keyboard's mapping.
  unsigned int m_altMask = Mod1Mask, m_superMask = Mod4Mask, m_numLockMask = Mod2Mask;
  std::map<std::uint32_t, Grab> m_grabs;
  // Key codes pressed and not yet released: a held combination repeats without new presses.
  std::set<unsigned int> m_down;
  std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
  base::Subscription m_watch;
};

}  // namespace qel::host::linux_x11
