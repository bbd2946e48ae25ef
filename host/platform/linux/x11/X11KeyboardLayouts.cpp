/*
 * Tracks which layout of the X server's keymap is selected, tells subscribers when that changes,
 * and turns X key events into Mac key events with the current layout's texts. The constructor
 * opens a private connection, selects XKB keymap and group events plus property changes on the
 * root, takes a first reading and watches the connection's descriptor on the main executor.
 * readEvents drains the queue, re-reads the server only when an event concerns layouts, and calls
 * handlers when the reading differs from m_reported. Layout lookup and texts come from m_xkb.
 * m_alive and m_handlers are shared so that posted tasks and subscriptions outliving the object do
 * nothing.
 */
#include "platform/linux/x11/X11KeyboardLayouts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <utility>

#include "platform/linux/x11/X11KeyCodes.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {
namespace {

// Keeps empty parts so that layouts and variants line up by position: "us,de" gives "us" and "de",
// "," gives two empty strings, and an empty text gives one empty string.
std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    parts.emplace_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos)
      return parts;
    start = comma + 1;
  }
}

// X state bits as literal modifier bits: Control is command, Alt and AltGr option, Super control.
std::uint8_t literalModifiers(std::uint32_t state) {
  // Shift gives 1, Super 2, Alt or AltGr 4, Control 8; Control with Shift, for example, gives 9.
  std::uint8_t bits = 0;
  if (state & ShiftMask)
    bits |= 1;
  if (state & Mod4Mask)
    bits |= 2;
  if (state & (Mod1Mask | Mod5Mask))
    bits |= 4;
  if (state & ControlMask)
    bits |= 8;
  return bits;
}

}  // namespace

X11KeyboardLayouts::X11KeyboardLayouts(runtime::Executor& main, const std::string& displayName)
    : m_main(main) {
  // On any failure below the object keeps no connection, so connected() is false and every query
  // answers none.
  auto connection = XConnection::open(displayName);
  if (!connection)
    return;
  Display* display = (*connection)->get();
  int opcode = 0;
  int errorBase = 0;
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  // m_xkbEventBase is the single core event type shared by all XKB events; readEvents compares
  // against it.
  if (!XkbQueryExtension(display, &opcode, &m_xkbEventBase, &errorBase, &major, &minor))
    return;
  // The connection is kept only once XKB is known to be there.
  m_connection = std::move(*connection);
  m_rulesAtom = m_connection->atom("_XKB_RULES_NAMES");
  // A new keymap (setxkbmap), its rules names and a switch of group are what select a layout.
  XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                  XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  // Of the state changes only the group's is selected, so modifier presses do not wake readEvents.
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask,
                        XkbGroupStateMask);
  XSelectInput(display, m_connection->root(), PropertyChangeMask);
  // The baseline that later readings are compared with, taken before the watch can fire.
  m_reported = readServerLayouts();
  m_watch = m_main.watchReadable(ConnectionNumber(display), [this] { readEvents(); });
}

X11KeyboardLayouts::~X11KeyboardLayouts() {
  // The watch goes first so the descriptor no longer calls readEvents; a task posted by
  // readEventsSoon then finds m_alive false or gone.
  m_watch.reset();
  *m_alive = false;
}

std::optional<ServerLayouts> X11KeyboardLayouts::readServerLayouts() {
  if (!m_connection)
    return std::nullopt;
  Display* display = m_connection->get();
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // _XKB_RULES_NAMES holds NUL-separated fields: rules, model, layouts, variants, options. At most
  // 1024 32-bit units are read.
  const int status = XGetWindowProperty(display, m_connection->root(), m_rulesAtom, 0, 1024, False,
                                        XA_STRING, &type, &format, &count, &after, &data);
  std::vector<std::string> fields;
  if (status == Success && data && format == 8) {
    const std::string_view raw(reinterpret_cast<const char*>(data), count);
    std::size_t start = 0;
    // The bound includes the end so a trailing NUL yields a last empty field:
    // "evdev\0pc105\0us,de\0,nodeadkeys\0" gives five fields, the last empty.
    while (start <= raw.size()) {
      const auto end = raw.find('\0', start);
      fields.emplace_back(raw.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos)
        break;
      start = end + 1;
    }
  }
  if (data)
    XFree(data);
  XkbStateRec state{};
  const bool haveState = XkbGetState(display, XkbUseCoreKbd, &state) == Success;
  // Replies may have brought events along, which the descriptor will not announce again.
  if (XQLength(display) > 0)
    readEventsSoon();
  if (fields.size() < 3 || fields[2].empty() || !haveState)
    return std::nullopt;

  ServerLayouts layouts;
  const auto names = splitList(fields[2]);
  const auto variants = fields.size() > 3 ? splitList(fields[3]) : std::vector<std::string>{};
  for (std::size_t i = 0; i < names.size(); ++i)
    layouts.layouts.push_back({names[i], i < variants.size() ? variants[i] : std::string()});
  // The server wraps a group beyond the keymap's into range; so does this.
  layouts.group = state.group % static_cast<std::uint32_t>(layouts.layouts.size());
  return layouts;
}

std::optional<platform::InputSourceInfo> X11KeyboardLayouts::findLayout(std::string_view id) {
  return m_xkb.find(id);
}

std::optional<platform::LayerTexts> X11KeyboardLayouts::translate(std::string_view id) {
  return m_xkb.translate(id);
}

std::optional<platform::InputSourceInfo> X11KeyboardLayouts::currentLayout() {
  // Reads the server on every call rather than trusting m_reported.
  const auto server = readServerLayouts();
  if (!server || server->group >= server->layouts.size())
    return std::nullopt;
  const std::string id = layoutId(server->layouts[server->group]);
  if (auto info = m_xkb.find(id))
    return info;
  // A layout the registry does not list still has its identifier and, when it compiles, keys.
  const auto texts = m_xkb.translate(id);
  // The name is left empty; the layout counts as ASCII-capable only when its texts compile and
  // type every letter.
  return platform::InputSourceInfo{id, "", texts && typesEveryLetter(*texts)};
}

std::optional<platform::InputSourceInfo> X11KeyboardLayouts::currentAsciiCapableLayout() {
  if (auto current = currentLayout(); current && current->asciiCapable)
    return current;
  const auto server = readServerLayouts();
  if (!server)
    return std::nullopt;
  // Falls back to the first layout of the keymap, in keymap order, that the registry lists as
  // ASCII-capable; layouts it does not list are skipped here.
  for (const auto& name : server->layouts) {
    if (auto info = m_xkb.find(layoutId(name)); info && info->asciiCapable)
      return info;
  }
  return std::nullopt;
}

base::Subscription X11KeyboardLayouts::onSelectedLayoutChanged(std::function<void()> changed) {
  // Ids only grow, so a subscription erases its own handler and no other; through the weak
  // pointer, cancelling after destruction does nothing.
  const std::uint64_t id = m_handlers->next++;
  m_handlers->byId.emplace(id, std::move(changed));
  return base::Subscription([weak = std::weak_ptr<Handlers>(m_handlers), id] {
    if (const auto handlers = weak.lock())
      handlers->byId.erase(id);
  });
}

void X11KeyboardLayouts::readEventsSoon() {
  // For events Xlib already holds in its buffer, which the descriptor will not signal.
  m_main.post([this, alive = std::weak_ptr<bool>(m_alive)] {
    if (const auto still = alive.lock(); still && *still)
      readEvents();
  });
}

void X11KeyboardLayouts::readEvents() {
  if (!m_connection)
    return;
  Display* display = m_connection->get();
  bool relevant = false;
  // XPending also reads what the socket holds, so the whole queue is drained.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == m_xkbEventBase) {
      XkbEvent xkb;
      // Copied into the XkbEvent union to read the XKB subtype.
      std::memcpy(&xkb, &event, sizeof event);
      relevant = relevant || xkb.any.xkb_type == XkbNewKeyboardNotify ||
                 xkb.any.xkb_type == XkbMapNotify || xkb.any.xkb_type == XkbStateNotify;
    } else if (event.type == PropertyNotify && event.xproperty.atom == m_rulesAtom) {
      relevant = true;
    }
  }
  if (!relevant)
    return;
  // A new keymap and its rules names arrive as separate events; report a change once the
  // selected layout is really another.
  auto now = readServerLayouts();
  // The comparison includes the group, so switching group alone is reported.
  if (now == m_reported)
    return;
  m_reported = std::move(now);
  // Handlers are copied first so one that subscribes or cancels does not disturb the loop.
  std::vector<std::function<void()>> handlers;
  for (const auto& [id, handler] : m_handlers->byId)
    handlers.push_back(handler);
  const std::weak_ptr<bool> alive = m_alive;
  for (const auto& handler : handlers) {
    // A handler may destroy this object; then no further handler is called.
    if (const auto still = alive.lock(); !still || !*still)
      return;
    handler();
  }
}

std::optional<platform::MacKeyEvent> X11KeyTranslator::fromNative(std::uint32_t nativeScanCode,
                                                                  std::uint32_t nativeModifiers) {
  const auto keyCode = macKeyCodeForX(nativeScanCode);
  if (!keyCode)
    return std::nullopt;
  platform::MacKeyEvent event;
  event.keyCode = *keyCode;
  event.modifiers = literalModifiers(nativeModifiers);
  // Texts only for Mac codes below 128, which index the layer tables; the current layout is read
  // from the server on each key.
  if (const auto current = m_layouts.currentLayout(); current && *keyCode < 128) {
    if (const auto texts = m_layouts.translate(current->id)) {
      // Layer 0 always gives the unmodified characters; layer 1 is used instead when Shift is
      // held.
      event.charsNoModifiers = (*texts)[0][*keyCode];
      event.charsIgnoringModifiers =
          (nativeModifiers & ShiftMask) ? (*texts)[1][*keyCode] : (*texts)[0][*keyCode];
    }
  }
  return event;
}

}  // namespace qel::host::linux_x11
