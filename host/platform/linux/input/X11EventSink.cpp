#include "platform/linux/input/X11EventSink.hpp"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/KeyCodes.hpp"
#include "platform/linux/x11/X11KeyCodes.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace qel::host::linux_input {

namespace {

// The modifier keys, left and right.
constexpr std::uint16_t kCommandKeys[] = {platform::keycodes::kCommandKey,
                                          platform::keycodes::kRightCommandKey};
constexpr std::uint16_t kShiftKeys[] = {platform::keycodes::kShiftKey,
                                        platform::keycodes::kRightShiftKey};
constexpr std::uint16_t kOptionKeys[] = {platform::keycodes::kOptionKey,
                                         platform::keycodes::kRightOptionKey};
constexpr std::uint16_t kControlKeys[] = {platform::keycodes::kControlKey,
                                          platform::keycodes::kRightControlKey};

template <std::size_t N>
bool among(const std::uint16_t (&codes)[N], std::uint16_t code) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// X coordinates are 16-bit.
int screenCoordinate(double value) {
  return static_cast<int>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

bool isFinite(base::PointD point) {
  return std::isfinite(point.x) && std::isfinite(point.y);
}

unsigned int xButton(std::uint8_t macButton) {
  switch (macButton) {
    case 0:
      return 1;
    case 1:
      return 3;
    default:
      return 2;
  }
}

// Scroll phases that end a scroll.
constexpr std::int64_t kPhaseEnded = 4;
constexpr std::int64_t kPhaseCancelled = 8;

}  // namespace

X11EventSink::X11EventSink(const std::string& displayName) {
  auto connection = linux_x11::XConnection::open(displayName);
  if (!connection)
    return;
  Display* display = (*connection)->get();
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
    return;
  m_connection = std::move(*connection);

  const KeySym roleSyms[kRoleCount] = {XK_Shift_L, XK_Control_L, XK_Alt_L, XK_Super_L,
                                       XK_ISO_Level3_Shift};
  for (std::size_t role = 0; role < kRoleCount; ++role)
    m_roleKeys[role] = static_cast<std::uint8_t>(XKeysymToKeycode(display, roleSyms[role]));

  int opcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  if (XkbQueryExtension(display, &opcode, &m_xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                          XkbGroupStateMask);
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
      m_layoutGroup = state.group;
  } else {
    m_xkbEventBase = -1;
  }

  stopServerRepeat(display);

  // Key codes without any symbol take characters that no key types; the highest first, far from
  // the keys of real keyboards.
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(display, &minCode, &maxCode);
  int perCode = 0;
  KeySym* syms =
      XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
  if (syms) {
    for (int code = maxCode; code >= minCode && m_spareKeys.size() < kMaxSpareKeys; --code) {
      const KeySym* row = syms + static_cast<std::ptrdiff_t>(code - minCode) * perCode;
      if (std::all_of(row, row + perCode, [](KeySym sym) { return sym == NoSymbol; }))
        m_spareKeys.push_back(static_cast<std::uint8_t>(code));
    }
    XFree(syms);
  }
  m_spareKeysyms.assign(m_spareKeys.size(), NoSymbol);
}

void X11EventSink::stopServerRepeat(Display* display) {
  // Keys held through XTest would repeat by the server's own timer besides the injector's: the
  // keyboard XTest types on stops repeating (the user's keyboards keep their setting).
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
    return;
  int major = 2, minor = 0;
  if (XIQueryVersion(display, &major, &minor) != Success)
    return;
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  if (!devices)
    return;
  for (int i = 0; i < count; ++i) {
    if (devices[i].use != XISlaveKeyboard || !std::strstr(devices[i].name, "XTEST"))
      continue;
    const auto device = static_cast<unsigned int>(devices[i].deviceid);
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
      continue;
    keyboard->device_spec = static_cast<unsigned short>(device);
    const bool repeating = XkbGetControls(display, XkbAllControlsMask, keyboard) == Success &&
                           (keyboard->ctrls->enabled_ctrls & XkbRepeatKeysMask) != 0;
    XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
    m_xtestKeyboard = devices[i].deviceid;
    if (repeating) {
      XkbChangeEnabledControls(display, device, XkbRepeatKeysMask, 0);
      m_restoreRepeat = true;
    }
  }
  XIFreeDeviceInfo(devices);
  m_connection->syncAndTakeErrors();
}

X11EventSink::~X11EventSink() {
  if (!m_connection)
    return;
  Display* display = m_connection->get();
  m_keyDowns = {};
  restore();
  if (m_cursorHidden)
    XFixesShowCursor(display, m_connection->root());
  if (m_restoreRepeat && m_xtestKeyboard)
    XkbChangeEnabledControls(display, static_cast<unsigned int>(*m_xtestKeyboard),
                             XkbRepeatKeysMask, XkbRepeatKeysMask);
  // The spare keys get their empty mapping back.
  for (std::size_t i = 0; i < m_spareKeys.size(); ++i) {
    if (m_spareKeysyms[i] == NoSymbol)
      continue;
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display, m_spareKeys[i], 2, none, 1);
  }
  XSync(display, False);
}

X11EventSink::Roles X11EventSink::rolesForFlags(std::uint64_t flags, platform::LevelHint level) {
  Roles roles{};
  roles[Shift] = (flags & platform::kFlagShift) != 0;
  roles[Control] = (flags & platform::kFlagCommand) != 0;
  roles[Super] = (flags & platform::kFlagControl) != 0;
  const bool option = (flags & platform::kFlagOption) != 0;
  roles[level == platform::LevelHint::OptionIsLevel3 ? Level3 : Alt] = option;
  return roles;
}

void X11EventSink::restore() {
  Roles held{};
  for (std::size_t role = 0; role < kRoleCount; ++role)
    held[role] = m_keyDowns[role] > 0;
  holdExactly(held);
}

X11EventSink::Roles X11EventSink::wantedFor(const platform::SyntheticEvent& event) const {
  Roles want = rolesForFlags(event.flags, event.level);
  if (!event.flagsSet) {
    for (std::size_t role = 0; role < kRoleCount; ++role)
      want[role] = want[role] || m_keyDowns[role] > 0;
  }
  return want;
}

void X11EventSink::pressRole(Role role, bool down) {
  if (m_downKey[role] != 0 && !down) {
    // The key that went down goes up, whatever the key map says by now.
    XTestFakeKeyEvent(m_connection->get(), m_downKey[role], False, CurrentTime);
    m_downKey[role] = 0;
    return;
  }
  if (m_downKey[role] != 0 || !down)
    return;
  auto keyCode = m_roleKeys[role];
  if (keyCode == 0 && role == Level3)
    keyCode = m_roleKeys[Alt];  // a layout without a third level: the nearest thing
  if (keyCode == 0)
    return;
  XTestFakeKeyEvent(m_connection->get(), keyCode, True, CurrentTime);
  m_downKey[role] = keyCode;
}

void X11EventSink::holdExactly(const Roles& want) {
  bool change = false;
  for (std::size_t role = 0; role < kRoleCount; ++role)
    change = change || (m_downKey[role] != 0) != want[role];
  if (!change)
    return;
  ensureKeymap();
  // Releases first, so that a press never meets a stale combination.
  for (std::size_t role = 0; role < kRoleCount; ++role) {
    if (m_downKey[role] != 0 && !want[role])
      pressRole(static_cast<Role>(role), false);
  }
  for (std::size_t role = 0; role < kRoleCount; ++role) {
    if (m_downKey[role] == 0 && want[role])
      pressRole(static_cast<Role>(role), true);
  }
}

void X11EventSink::movePointer(base::PointD location) {
  if (!isFinite(location))
    return;  // nowhere to go; a button still goes down or up where the pointer is
  XTestFakeMotionEvent(m_connection->get(), -1, screenCoordinate(location.x),
                       screenCoordinate(location.y), CurrentTime);
}

void X11EventSink::post(const platform::SyntheticEvent& event) {
  if (!m_connection)
    return;
  switch (event.type) {
    case platform::EventType::MouseMoved:
    case platform::EventType::LeftDragged:
    case platform::EventType::RightDragged:
    case platform::EventType::OtherDragged:
      holdExactly(wantedFor(event));
      movePointer(event.location);
      restore();
      break;
    case platform::EventType::LeftDown:
    case platform::EventType::RightDown:
    case platform::EventType::OtherDown:
      postButton(event, true);
      break;
    case platform::EventType::LeftUp:
    case platform::EventType::RightUp:
    case platform::EventType::OtherUp:
      postButton(event, false);
      break;
    case platform::EventType::KeyDown:
    case platform::EventType::KeyUp:
      postKey(event);
      break;
    case platform::EventType::ScrollWheel:
      postScroll(event);
      break;
    case platform::EventType::TabletProximity:
    case platform::EventType::Gesture:
      return;  // X has no tablet proximity and no trackpad gestures
  }
  XFlush(m_connection->get());
}

void X11EventSink::awaitDelivery() {
  if (m_connection)
    XSync(m_connection->get(), False);
}

void X11EventSink::postButton(const platform::SyntheticEvent& event, bool down) {
  holdExactly(wantedFor(event));
  movePointer(event.location);
  XTestFakeButtonEvent(m_connection->get(), xButton(event.mouseButton), down ? True : False,
                       CurrentTime);
  restore();
}

void X11EventSink::postKey(const platform::SyntheticEvent& event) {
  const bool down = event.type == platform::EventType::KeyDown;
  if (!event.unicode.empty()) {
    if (down)  // the whole text goes with the key-down; the key-up has nothing left to do
      typeUnicode(event.unicode);
    return;
  }
  std::optional<Role> role;
  if (among(kCommandKeys, event.keyCode))
    role = Control;
  else if (among(kShiftKeys, event.keyCode))
    role = Shift;
  else if (among(kOptionKeys, event.keyCode))
    role = event.level == platform::LevelHint::OptionIsLevel3 ? Level3 : Alt;
  else if (among(kControlKeys, event.keyCode))
    role = Super;
  if (role) {
    // A modifier key: what key events hold, and what the next events are measured against.
    // Counted: the same modifier may be held through a keyboard packet and a shortcut at once,
    // and goes up when the last of them lets go.
    auto& downs = m_keyDowns[*role];
    downs = down ? downs + 1 : std::max(downs - 1, 0);
    restore();
    return;
  }
  const auto keyCode = linux_x11::xKeyCodeForMac(event.keyCode);
  if (!keyCode)
    return;
  ensureKeymap();
  holdExactly(wantedFor(event));
  XTestFakeKeyEvent(m_connection->get(), *keyCode, down ? True : False, CurrentTime);
  restore();
}

void X11EventSink::postScroll(const platform::SyntheticEvent& event) {
  holdExactly(wantedFor(event));
  movePointer(event.location);
  // Wheel 1 is vertical (positive: up, button 4), wheel 2 horizontal (positive: left, button 6).
  constexpr unsigned int kButtons[2][2] = {{4, 5}, {6, 7}};
  for (std::size_t axis = 0; axis < 2; ++axis) {
    double clicks = event.wheel[axis];
    if (event.pixelUnits) {
      const double total = m_scrollRemainder[axis] + event.wheel[axis];
      clicks = std::trunc(total / kPixelsPerWheelClick);
      m_scrollRemainder[axis] = total - clicks * kPixelsPerWheelClick;
    }
    // A huge scroll is not worth millions of clicks.
    const int count = static_cast<int>(std::min<double>(std::fabs(clicks), kMaxClicksPerEvent));
    const unsigned int button = kButtons[axis][clicks > 0 ? 0 : 1];
    for (int i = 0; i < count; ++i) {
      XTestFakeButtonEvent(m_connection->get(), button, True, CurrentTime);
      XTestFakeButtonEvent(m_connection->get(), button, False, CurrentTime);
    }
  }
  restore();
  const auto phase = event.ints.get(platform::field::kScrollPhase);
  if (phase == kPhaseEnded || phase == kPhaseCancelled)
    m_scrollRemainder = {};
}

void X11EventSink::typeUnicode(std::u16string_view text) {
  ensureKeymap();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t codePoint = text[i];
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    typeCodePoint(codePoint);
  }
  restore();
}

void X11EventSink::typeCodePoint(char32_t codePoint) {
  const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (control || surrogate)
    return;  // no text to type
  const unsigned long keysym = xkb_utf32_to_keysym(codePoint);
  if (keysym == NoSymbol)
    return;
  const auto mapped = std::find(m_spareKeysyms.begin(), m_spareKeysyms.end(), keysym);
  if (mapped != m_spareKeysyms.end()) {
    holdExactly({});
    tapKey(m_spareKeys[static_cast<std::size_t>(mapped - m_spareKeysyms.begin())]);
    return;
  }
  if (const auto choice = keyOnLayout(keysym)) {
    Roles want{};
    want[Shift] = choice->shift;
    holdExactly(want);
    tapKey(choice->keyCode);
    return;
  }
  const auto spare = spareKeyFor(keysym);
  if (spare == 0)
    return;
  holdExactly({});
  tapKey(spare);
  // The release is through before the key code can be given to another character.
  XSync(m_connection->get(), False);
}

void X11EventSink::tapKey(std::uint8_t keyCode) {
  XTestFakeKeyEvent(m_connection->get(), keyCode, True, CurrentTime);
  XTestFakeKeyEvent(m_connection->get(), keyCode, False, CurrentTime);
}

void X11EventSink::readEvents() {
  Display* display = m_connection->get();
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      m_keymapStale = true;
    } else if (m_xkbEventBase >= 0 && event.type == m_xkbEventBase) {
      XkbEvent xkb;
      std::memcpy(&xkb, &event, sizeof event);
      if (xkb.any.xkb_type == XkbStateNotify) {
        if (xkb.state.group != m_layoutGroup)
          m_keymapStale = true;
        m_layoutGroup = xkb.state.group;
      } else {
        m_keymapStale = true;
      }
    }
  }
}

void X11EventSink::ensureKeymap() {
  readEvents();
  if (!m_keymapStale || m_xkbEventBase < 0)
    return;
  m_keymapStale = false;
  Display* display = m_connection->get();
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (!xkb)
    return;
  m_layoutKeys.clear();
  static constexpr KeySym kRoleSyms[kRoleCount] = {XK_Shift_L, XK_Control_L, XK_Alt_L, XK_Super_L,
                                                   XK_ISO_Level3_Shift};
  std::array<std::uint8_t, kRoleCount> roleKeys{};
  for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    const auto keyCode = static_cast<KeyCode>(code);
    const int groups = XkbKeyNumGroups(xkb, keyCode);
    if (groups == 0)
      continue;
    const int group = std::max(m_layoutGroup, 0) % groups;
    const KeySym plain = XkbKeySymEntry(xkb, keyCode, 0, group);
    for (std::size_t role = 0; role < kRoleCount; ++role) {
      if (plain == kRoleSyms[role] && roleKeys[role] == 0)
        roleKeys[role] = static_cast<std::uint8_t>(code);
    }
    const XkbKeyTypePtr type = XkbKeyKeyType(xkb, keyCode, group);
    const int levels = std::min<int>(type->num_levels, 2);
    for (int level = 0; level < levels; ++level) {
      bool shift = false;
      if (level == 1) {
        // Only a second level that Shift alone reaches.
        const XkbKTMapEntryPtr end = type->map + type->map_count;
        shift = std::any_of(type->map, end, [](const XkbKTMapEntryRec& entry) {
          return entry.active && entry.level == 1 && entry.mods.mask == ShiftMask;
        });
        if (!shift)
          continue;
      }
      const KeySym sym = XkbKeySymEntry(xkb, keyCode, level, group);
      if (sym != NoSymbol)
        m_layoutKeys.emplace(sym, KeyChoice{static_cast<std::uint8_t>(code), shift});
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  m_roleKeys = roleKeys;
}

std::optional<X11EventSink::KeyChoice> X11EventSink::keyOnLayout(unsigned long keysym) {
  ensureKeymap();
  const auto found = m_layoutKeys.find(keysym);
  if (found == m_layoutKeys.end())
    return std::nullopt;
  return found->second;
}

std::uint8_t X11EventSink::spareKeyFor(unsigned long keysym) {
  if (m_spareKeys.empty())
    return 0;
  const std::size_t slot = m_nextSpare++ % m_spareKeys.size();
  KeySym syms[2] = {keysym, keysym};
  XChangeKeyboardMapping(m_connection->get(), m_spareKeys[slot], 2, syms, 1);
  XSync(m_connection->get(), False);
  m_spareKeysyms[slot] = keysym;
  return m_spareKeys[slot];
}

void X11EventSink::setCursorHidden(bool hidden) {
  if (!m_connection || hidden == m_cursorHidden)
    return;
  m_cursorHidden = hidden;
  if (hidden)
    XFixesHideCursor(m_connection->get(), m_connection->root());
  else
    XFixesShowCursor(m_connection->get(), m_connection->root());
  XFlush(m_connection->get());
}

std::optional<base::PointD> X11EventSink::cursorLocation() {
  if (!m_connection)
    return std::nullopt;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(m_connection->get(), m_connection->root(), &root, &child, &rootX, &rootY,
                     &winX, &winY, &mask))
    return std::nullopt;
  return base::PointD{static_cast<double>(rootX), static_cast<double>(rootY)};
}

void X11EventSink::warpCursor(base::PointD location) {
  if (!m_connection || !isFinite(location))
    return;
  XWarpPointer(m_connection->get(), None, m_connection->root(), 0, 0, 0, 0,
               screenCoordinate(location.x), screenCoordinate(location.y));
  XFlush(m_connection->get());
}

std::pair<double, double> X11EventSink::keyRepeatDelayInterval() {
  unsigned int delay = 0, interval = 0;
  if (!m_connection || !XkbGetAutoRepeatRate(m_connection->get(), XkbUseCoreKbd, &delay, &interval))
    return {0.5, 0.033};  // X's own defaults
  return {delay / 1000.0, interval / 1000.0};
}

}  // namespace qel::host::linux_input
