/*
 * Grabs each registered combination on the root window of its own X connection and turns the key
 * presses the server then sends into calls of the subscribed listeners. registerKey grabs
 * synchronously so that refusals come back as errors, records the grab by id and posts a drain.
 * drain runs from the connection's watch on the main executor or from those posts; it reads every
 * pending event, ignores repeats by tracking held key codes, and posts each matching id to the
 * listeners. The listeners live in a shared block, and posted work holds weak references to it, so
 * it can tell when the object is gone.
 */
#include "platform/linux/x11/X11HotKeys.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/KeyCodes.hpp"
#include "platform/linux/x11/X11KeyCodes.hpp"

namespace qel::host::linux_x11 {
namespace {

// The mask of the modifier that holds `keysym` in the keyboard's modifier mapping, else `fallback`.
unsigned int maskOf(Display* display, KeySym keysym, unsigned int fallback) {
  // A keysym with no key on this keyboard gives key code 0, which no row of the mapping holds, so
  // the fallback is kept.
  const KeyCode code = XKeysymToKeycode(display, keysym);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map || code == 0) {
    if (map)
      XFreeModifiermap(map);
    return fallback;
  }
  unsigned int mask = fallback;
  // The mapping has eight rows (Shift, Lock, Control, Mod1 to Mod5) of max_keypermod key codes
  // each; a code found in row 4 gives 1 << 4, Mod2Mask. When several rows hold the code, the last
  // one wins.
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int i = 0; i < map->max_keypermod; ++i)
      if (map->modifiermap[modifier * map->max_keypermod + i] == code)
        mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

X11HotKeys::X11HotKeys(const std::string& displayName, runtime::Executor& main) : m_main(main) {
  auto connection = XConnection::open(displayName);
  if (!connection)
    return;
  m_connection = std::move(*connection);
  Display* display = m_connection->get();
  m_altMask = maskOf(display, XK_Alt_L, Mod1Mask);
  m_superMask = maskOf(display, XK_Super_L, Mod4Mask);
  m_numLockMask = maskOf(display, XK_Num_Lock, Mod2Mask);
  // A held key then repeats as presses alone, so a release means the user let go.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);
  XFlush(display);
  // Events are read only when the main executor sees the socket readable.
  m_watch = m_main.watchReadable(ConnectionNumber(display), [this] { drain(); });
}

X11HotKeys::~X11HotKeys() {
  // The watch goes first so that no drain runs while the grabs are taken back; the sync makes the
  // ungrabs reach the server before the connection goes.
  m_watch.reset();
  if (!m_connection)
    return;
  for (const auto& [id, grab] : m_grabs)
    ungrab(grab);
  XSync(m_connection->get(), False);
}

unsigned int X11HotKeys::xMask(std::uint32_t modifiers) const {
  unsigned int mask = 0;
  if (modifiers & platform::keycodes::kHotKeyCommand)
    mask |= ControlMask;
  if (modifiers & platform::keycodes::kHotKeyShift)
    mask |= ShiftMask;
  if (modifiers & platform::keycodes::kHotKeyOption)
    mask |= m_altMask;
  if (modifiers & platform::keycodes::kHotKeyControl)
    mask |= m_superMask;
  return mask;
}

std::vector<unsigned int> X11HotKeys::lockVariants() const {
  // A passive grab matches only the exact modifier state, so each grab is made four times: with no
  // lock, with Caps Lock, with Num Lock and with both.
  return {0u, static_cast<unsigned int>(LockMask), m_numLockMask, LockMask | m_numLockMask};
}

void X11HotKeys::ungrab(const Grab& grab) {
  for (const unsigned int locks : lockVariants())
    XUngrabKey(m_connection->get(), static_cast<int>(grab.keyCode), grab.mask | locks,
               m_connection->root());
}

void X11HotKeys::ungrabUnlessHeld(const Grab& grab, std::uint32_t leaving) {
  for (const auto& [id, held] : m_grabs)
    if (id != leaving && held == grab)
      return;
  ungrab(grab);
}

std::int32_t X11HotKeys::registerKey(std::uint32_t id, std::uint32_t macKeyCode,
                                     std::uint32_t modifiers) {
  // Registering an id again replaces its old combination.
  unregisterKey(id);
  // The key code is narrowed to 16 bits below, so larger ones are refused first.
  if (!m_connection || macKeyCode > 0xFFFF)
    return platform::kHotKeyInvalid;
  const auto keyCode = xKeyCodeForMac(static_cast<std::uint16_t>(macKeyCode));
  if (!keyCode)
    return platform::kHotKeyInvalid;
  const Grab grab{*keyCode, xMask(modifiers)};
  Display* display = m_connection->get();
  // Errors left over from earlier requests are dropped, so only those of these grabs are judged.
  m_connection->takeErrors();
  for (const unsigned int locks : lockVariants())
    XGrabKey(display, static_cast<int>(grab.keyCode), grab.mask | locks, m_connection->root(),
             False, GrabModeAsync, GrabModeAsync);
  const auto errors = m_connection->syncAndTakeErrors();
  std::int32_t answer = 0;
  if (!errors.empty()) {
    // Half a combination is no shortcut: what was taken goes back.
    ungrabUnlessHeld(grab, id);
    XSync(display, False);
    m_connection->takeErrors();
    // BadAccess means another client holds the grab; any other error makes the combination
    // invalid.
    const bool taken = std::any_of(errors.begin(), errors.end(),
                                   [](const XErrorRecord& e) { return e.errorCode == BadAccess; });
    answer = taken ? platform::kHotKeyExists : platform::kHotKeyInvalid;
  } else {
    m_grabs[id] = grab;
  }
  // The sync may have read events off the connection, which then no longer looks readable.
  m_main.post([alive = std::weak_ptr<Listeners>(m_listeners), this] {
    // m_listeners lives exactly as long as this object, so an expired reference means `this` is
    // gone and must not be touched.
    if (alive.lock())
      drain();
  });
  return answer;
}

void X11HotKeys::unregisterKey(std::uint32_t id) {
  const auto found = m_grabs.find(id);
  if (found == m_grabs.end())
    return;
  ungrabUnlessHeld(found->second, id);
  // Only flushed: the ungrabs are sent without waiting, and their errors are not looked at.
  XFlush(m_connection->get());
  m_grabs.erase(found);
}

base::Subscription X11HotKeys::onPressed(std::function<void(std::uint32_t id)> pressed) {
  // Tokens only grow, so an erased token is never given to another listener.
  const auto token = m_listeners->next++;
  m_listeners->byToken.emplace(token, std::move(pressed));
  std::weak_ptr<Listeners> weak = m_listeners;
  return base::Subscription([weak, token] {
    if (auto listeners = weak.lock())
      listeners->byToken.erase(token);
  });
}

std::optional<std::vector<platform::SymbolicHotKey>> X11HotKeys::symbolicHotKeys() {
  return std::vector<platform::SymbolicHotKey>{};
}

void X11HotKeys::drain() {
  if (!m_connection)
    return;
  Display* display = m_connection->get();
  // Only these bits count when matching, so a press with Caps Lock or Num Lock on matches the
  // grab's plain mask.
  const unsigned int relevant = ShiftMask | ControlMask | m_altMask | m_superMask;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    // A release takes the key out of the held set, so its next press counts again.
    if (event.type == KeyRelease) {
      m_down.erase(event.xkey.keycode);
      continue;
    }
    // A press of a key already held is a repeat and fires nothing.
    if (event.type != KeyPress || !m_down.insert(event.xkey.keycode).second)
      continue;
    for (const auto& [id, grab] : m_grabs) {
      if (grab.keyCode != event.xkey.keycode || grab.mask != (event.xkey.state & relevant))
        continue;
      std::weak_ptr<Listeners> weak = m_listeners;
      m_main.post([weak, id = id] {
        auto listeners = weak.lock();
        if (!listeners)
          return;
        // The listeners are copied, so one may subscribe or unsubscribe while they are being
        // called without disturbing the loop.
        auto present = listeners->byToken;
        for (auto& [token, pressed] : present)
          pressed(id);
      });
      // Only the first id with this combination, in id order, is reported for the press.
      break;
    }
  }
}

}  // namespace qel::host::linux_x11
