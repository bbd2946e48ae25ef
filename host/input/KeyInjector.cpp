/*
 * Turns the tablet's key shortcuts, key packets and committed text into synthetic key events on
 * the platform sink. A shortcut goes through resolve, which maps a named key or HID usage to a Mac
 * key code, or finds a character on the current layout and lets the core's shortcut guard decide.
 * The resulting Target is posted as modifier downs, key down, key up and modifier ups. A held
 * shortcut key stays in m_held, with an optional Repeat whose timed jobs on the injection queue
 * post autorepeat key-downs. HeldModifiers records what shortcuts and packets hold, so that
 * releaseAll can let go of everything.
 */
#include "input/KeyInjector.hpp"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

#include <qel/constants.hpp>
#include <qel/keys.hpp>
#include <qel/modifiers.hpp>
#include <qel/shortcuts.hpp>

#include "input/KeyMap.hpp"
#include "platform/KeyCodes.hpp"

namespace qel::host::input {

using platform::EventType;
using platform::SourceState;
using platform::SyntheticEvent;
namespace keycodes = platform::keycodes;

namespace {

// The literal modifier bits used on the wire and in HeldModifiers; pressModifiers and
// releaseModifiers go through them in fixed and opposite orders.
constexpr std::uint8_t kShift = modifiers::kShift;
constexpr std::uint8_t kControl = modifiers::kControl;
constexpr std::uint8_t kOption = modifiers::kOption;
constexpr std::uint8_t kCommand = modifiers::kCommand;

// The larger of a user setting and its floor; a setting that is not a number takes the floor.
double atLeast(double value, double floor) {
  // The NaN check is needed because std::max(NaN, floor) returns NaN: NaN < floor is false. For
  // example, a delay of 0.1 becomes 0.15, and a NaN interval becomes 0.015.
  return std::isnan(value) ? floor : std::max(value, floor);
}

// resolve turns this into Target::optionIsLevel3, so option is marked as picking a character only
// when the character came from one of the two option layers.
bool isOptionLayer(KeyboardLayoutMap::Layer layer) {
  return layer == KeyboardLayoutMap::Layer::Option ||
         layer == KeyboardLayoutMap::Layer::ShiftOption;
}

}  // namespace

// Left and right keys give the same bit. modifiers() uses this to OR in held modifier keys, and
// releaseOrder uses it to put modifier keys after the other keys.
std::uint8_t HeldModifiers::modifierBit(std::uint16_t usage) {
  switch (usage) {
    case constants::hid_left_control():
    case constants::hid_right_control():
      return kControl;
    case constants::hid_left_shift():
    case constants::hid_right_shift():
      return kShift;
    case constants::hid_left_option():
    case constants::hid_right_option():
      return kOption;
    case constants::hid_left_command():
    case constants::hid_right_command():
      return kCommand;
    default:
      return 0;
  }
}

// Held shortcuts add the modifiers they were requested with, and packet keys add only when they
// are modifier keys. For example, a shortcut held with command (8) plus a held left shift key (1)
// gives 9.
std::uint8_t HeldModifiers::modifiers() const {
  std::uint8_t bits = 0;
  for (const auto& [key, held] : shortcutHolds)
    bits = static_cast<std::uint8_t>(bits | held);
  for (const auto usage : packetKeys)
    bits = static_cast<std::uint8_t>(bits | modifierBit(usage));
  return bits;
}

// Two passes over the newest-first packet keys. For example, packetKeys [shift, A, B] gives B, A,
// shift, so every other key goes up while the modifiers it was typed with are still down.
std::vector<std::uint16_t> HeldModifiers::releaseOrder() const {
  std::vector<std::uint16_t> order;
  order.reserve(packetKeys.size());
  for (auto it = packetKeys.rbegin(); it != packetKeys.rend(); ++it) {
    if (modifierBit(*it) == 0)
      order.push_back(*it);
  }
  for (auto it = packetKeys.rbegin(); it != packetKeys.rend(); ++it) {
    if (modifierBit(*it) != 0)
      order.push_back(*it);
  }
  return order;
}

// A held key's auto-repeat: a chain of timed jobs on the injection queue on a fixed grid.
struct KeyInjector::Repeat {
  KeyInjector* owner = nullptr;  // cleared when cancelled
  Target target;
  // start anchors the kMaxRepeatSeconds limit. next is the deadline of the coming tick and is
  // advanced from the previous deadline rather than from now, so late jobs do not shift the grid.
  base::MonoTime start;
  base::MonoTime next;
  runtime::TimerHandle timer;
};

// The repeat settings are read from the sink only here and raised to their floors. Later changes
// to the user's setting are not seen by this injector.
KeyInjector::KeyInjector(const LayoutService& layout, runtime::Executor& queue,
                         platform::EventSink& sink)
    : m_layout(layout), m_queue(queue), m_sink(sink) {
  const auto [delay, interval] = m_sink.keyRepeatDelayInterval();
  m_repeatDelay = atLeast(delay, kMinRepeatDelay);
  m_repeatInterval = atLeast(interval, kMinRepeatInterval);
}

// This only stops the repeats; a job still queued then finds owner cleared and does nothing. No
// key-ups are posted here, which releaseAll does.
KeyInjector::~KeyInjector() {
  for (const auto& held : m_held)
    cancelRepeat(held.repeat);
}

// flagsSet marks the flags as exact, so the sink gets exactly `flags` rather than whatever it
// would otherwise use.
void KeyInjector::postKey(std::uint16_t keyCode, bool down, std::uint64_t flags, SourceState source,
                          bool optionIsLevel3) {
  SyntheticEvent event;
  event.type = down ? EventType::KeyDown : EventType::KeyUp;
  event.source = source;
  event.keyCode = keyCode;
  event.flags = flags;
  event.flagsSet = true;
  event.level = optionIsLevel3 ? platform::LevelHint::OptionIsLevel3 : platform::LevelHint::None;
  m_sink.post(event);
}

// down grows by one bit per modifier. For example, modifiers 5 (shift|option) posts shift down
// with the shift flag, then option down with shift|option.
void KeyInjector::pressModifiers(const Target& target, SourceState source) {
  static constexpr std::pair<std::uint8_t, std::uint16_t> kOrder[] = {
      {kCommand, keycodes::kCommandKey},
      {kShift, keycodes::kShiftKey},
      {kOption, keycodes::kOptionKey},
      {kControl, keycodes::kControlKey}};
  std::uint8_t down = 0;
  for (const auto& [bit, keyCode] : kOrder) {
    if ((target.modifiers & bit) == 0)
      continue;
    down = static_cast<std::uint8_t>(down | bit);
    postKey(keyCode, true, platform::flagsForModifiers(down), source, target.optionIsLevel3);
  }
}

// down starts at all four low bits of `modifiers` and loses one per key-up. For example, modifiers
// 5 posts option up with flags shift, then shift up with no flags.
void KeyInjector::releaseModifiers(std::uint8_t modifiers, SourceState source,
                                   bool optionIsLevel3) {
  static constexpr std::pair<std::uint8_t, std::uint16_t> kOrder[] = {
      {kControl, keycodes::kControlKey},
      {kOption, keycodes::kOptionKey},
      {kShift, keycodes::kShiftKey},
      {kCommand, keycodes::kCommandKey}};
  std::uint8_t down = static_cast<std::uint8_t>(modifiers & 0x0F);
  for (const auto& [bit, keyCode] : kOrder) {
    if ((modifiers & bit) == 0)
      continue;
    down = static_cast<std::uint8_t>(down & ~bit);
    postKey(keyCode, false, platform::flagsForModifiers(down), source, optionIsLevel3);
  }
}

// Named keys skip the layout and the guard. F21 to F24 give none, Help and Menu map to fixed key
// codes, and the rest map through their HID usage. Every other key goes through the layout lookup
// and guard_shortcut.
std::optional<KeyInjector::Target> KeyInjector::resolve(const wire::KeyShortcutMessage& message) {
  const std::uint8_t requested = static_cast<std::uint8_t>(message.modifiers & 0x0F);
  if (const auto named = message.key.named_key()) {
    using keys::NamedKey;
    switch (*named) {
      case NamedKey::F21:
      case NamedKey::F22:
      case NamedKey::F23:
      case NamedKey::F24:
        return std::nullopt;
      case NamedKey::Help:
        return Target{keycodes::kHelpKey, requested};
      case NamedKey::Menu:
        return Target{keycodes::kMenuKey, requested};
      default:
        if (const auto code = KeyMap::macKeyCode(keys::named_key_hid(*named)))
          return Target{*code, requested};
        return std::nullopt;
    }
  }

  std::optional<KeyboardLayoutMap::KeyLookup> found;
  // An empty character is never looked up, so such a key can only be posted by HID position when
  // the guard chooses it.
  if (const auto character = message.key.char_value(); character && !character->empty())
    found = m_layout.keyFor(*character, requested);

  const auto current = m_layout.current();
  std::optional<std::uint16_t> hidCode;
  if (message.key.hid)
    hidCode = KeyMap::macKeyCode(*message.key.hid);
  std::optional<std::string> fallbackTypes;
  // Computed only when the character was not found. It gives the guard what the key at the HID
  // position types on the current layout under the requested modifiers.
  if (!found && hidCode && current)
    fallbackTypes = current->character(*hidCode, requested);
  const std::string layoutName = current ? current->localizedName : std::string();

  shortcuts::ShortcutResolution resolution;
  resolution.found_on_layout = found.has_value();
  resolution.fallback_types = std::move(fallbackTypes);
  // When found, the guard sees the modifiers including those the layer adds. For example, a
  // character on the shift layer requested with command is seen as command|shift.
  resolution.modifiers = found ? found->modifiers : requested;
  auto decision =
      shortcuts::guard_shortcut(message, resolution, modifiers::HostOs::Mac, layoutName);
  // A notice is forwarded whether or not the key is then posted.
  if (decision.notice && onNotice)
    onNotice(*decision.notice);
  if (!decision.post)
    return std::nullopt;
  // The HID position is posted with the requested modifiers only; without a mappable usage nothing
  // is posted.
  if (decision.use_hid) {
    if (!hidCode)
      return std::nullopt;
    return Target{*hidCode, requested};
  }
  if (!found)
    return std::nullopt;
  // The layout's added modifiers are kept in the Target, masked to the four literal bits.
  return Target{found->keyCode, static_cast<std::uint8_t>(found->modifiers & 0x0F),
                isOptionLayer(found->layer)};
}

// Matches by KeySpec equality. Down refuses a second press of the same key, so at most one entry
// matches.
std::vector<KeyInjector::Held>::iterator KeyInjector::findHeld(const wire::KeySpec& key) {
  return std::ranges::find_if(m_held, [&](const Held& held) { return held.key == key; });
}

void KeyInjector::handleKeyShortcut(const wire::KeyShortcutMessage& message) {
  switch (message.phase) {
    case wire::KeyPhase::Tap: {
      const auto target = resolve(message);
      if (!target)
        return;
      // Both the key's down and its up carry every target modifier, because all of them are down
      // between pressModifiers and releaseModifiers.
      const auto flags = platform::flagsForModifiers(target->modifiers);
      pressModifiers(*target, SourceState::Private);
      postKey(target->keyCode, true, flags, SourceState::Private, target->optionIsLevel3);
      postKey(target->keyCode, false, flags, SourceState::Private, target->optionIsLevel3);
      releaseModifiers(target->modifiers, SourceState::Private, target->optionIsLevel3);
      return;
    }
    case wire::KeyPhase::Down: {
      // Checked before resolve, so a repeated down neither posts anything nor sends a second
      // notice.
      if (findHeld(message.key) != m_held.end())
        return;  // a key that is already down does not go down again
      const auto target = resolve(message);
      if (!target)
        return;
      pressModifiers(*target, SourceState::Private);
      postKey(target->keyCode, true, platform::flagsForModifiers(target->modifiers),
              SourceState::Private, target->optionIsLevel3);
      // The requested modifiers are recorded, not the target's. Pointer events therefore carry
      // command but not the shift a layout added for the character.
      m_heldModifiers.shortcutHolds.emplace_back(
          message.key, static_cast<std::uint8_t>(message.modifiers & 0x0F));
      m_held.push_back(
          {message.key, *target, message.auto_repeat ? startRepeat(*target) : nullptr});
      return;
    }
    case wire::KeyPhase::Up: {
      // A held key is released with the Target stored at its down, not resolved again, so a layout
      // change in between still releases the key that went down.
      if (const auto it = findHeld(message.key); it != m_held.end()) {
        const Held held = std::move(*it);
        m_held.erase(it);
        cancelRepeat(held.repeat);
        std::erase_if(m_heldModifiers.shortcutHolds,
                      [&](const auto& hold) { return hold.first == message.key; });
        postKey(held.target.keyCode, false, platform::flagsForModifiers(held.target.modifiers),
                SourceState::Private, held.target.optionIsLevel3);
        releaseModifiers(held.target.modifiers, SourceState::Private, held.target.optionIsLevel3);
        return;
      }
      // An up with no matching down is resolved fresh and posted as key-up and modifier-ups only,
      // without any modifier downs.
      const auto target = resolve(message);
      if (!target)
        return;
      postKey(target->keyCode, false, platform::flagsForModifiers(target->modifiers),
              SourceState::Private, target->optionIsLevel3);
      releaseModifiers(target->modifiers, SourceState::Private, target->optionIsLevel3);
      return;
    }
  }
}

// Usages without a Mac key code are dropped and not tracked. Erasing before the push keeps each
// usage once and moves a re-pressed key to the newest place.
void KeyInjector::handleKeyPacket(const wire::KeyPacket& packet) {
  const auto code = KeyMap::macKeyCode(packet.hid_usage);
  if (!code)
    return;
  std::erase(m_heldModifiers.packetKeys, packet.hid_usage);
  if (packet.is_down)
    m_heldModifiers.packetKeys.push_back(packet.hid_usage);
  // The flags come from the packet's own modifier field, not from HeldModifiers.
  postKey(*code, packet.is_down, platform::flagsForModifiers(packet.modifiers),
          SourceState::HidSystem);
}

// One event carries the text and is posted twice, first as a key-down and then as a key-up.
void KeyInjector::postText(std::u16string_view piece) {
  SyntheticEvent event;
  event.type = EventType::KeyDown;
  event.source = SourceState::Private;
  event.flagsSet = true;
  event.unicode.assign(piece);
  m_sink.post(event);
  event.type = EventType::KeyUp;
  m_sink.post(event);
}

// The text is cut into pieces of at most kMaxUnitsPerEvent units. For example, 21 units whose 20th
// unit is a high surrogate are sent as 19 units, then 2. length > 1 keeps a piece from ever
// becoming empty.
void KeyInjector::typeCharacter(std::u16string_view character) {
  while (!character.empty()) {
    std::size_t length = std::min(character.size(), kMaxUnitsPerEvent);
    // A surrogate pair stays in one piece: half a character is no text at all.
    if (length < character.size() && length > 1 && QChar::isHighSurrogate(character[length - 1]))
      --length;
    postText(character.substr(0, length));
    character.remove_prefix(length);
  }
}

void KeyInjector::typeText(std::string_view text, std::uint32_t replaceBefore) {
  // For example, replaceBefore 1000 posts 256 delete taps; each tap carries no flags.
  const std::uint32_t deletes = std::min(replaceBefore, kMaxDeletes);
  for (std::uint32_t i = 0; i < deletes; ++i) {
    postKey(keycodes::kDeleteKey, true, 0, SourceState::Private);
    postKey(keycodes::kDeleteKey, false, 0, SourceState::Private);
  }

  // At most four bytes per unit are decoded, so an oversized message is not decoded whole. The
  // unit and character limits below then cut the text further.
  const QString string = QString::fromUtf8(
      text.data(), static_cast<qsizetype>(std::min<std::size_t>(text.size(), kMaxTextUnits * 4)));
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, string);
  qsizetype start = 0;
  std::size_t characters = 0;
  std::size_t units = 0;
  // A boundary that is not past start ends the loop, which covers the end of the string.
  while (characters < kMaxCharacters && units < kMaxTextUnits) {
    const qsizetype end = clusters.toNextBoundary();
    if (end <= start)
      break;
    // The total never exceeds kMaxTextUnits, even if a cluster has to be cut. For example, with
    // 8190 units typed, a 4-unit cluster sends 2 units and the loop then ends.
    const auto length = std::min(static_cast<std::size_t>(end - start), kMaxTextUnits - units);
    const std::u16string_view character(
        reinterpret_cast<const char16_t*>(string.constData() + start), length);
    ++characters;
    units += length;
    start = end;
    // A CR LF pair is one grapheme cluster, so it becomes one Return rather than two.
    if (character == u"\n" || character == u"\r" || character == u"\r\n") {
      postKey(keycodes::kReturnKey, true, 0, SourceState::Private);
      postKey(keycodes::kReturnKey, false, 0, SourceState::Private);
    } else if (character == u"\t") {
      postKey(keycodes::kTabKey, true, 0, SourceState::Private);
      postKey(keycodes::kTabKey, false, 0, SourceState::Private);
    } else {
      typeCharacter(character);
    }
  }
}

// Held shortcut keys are released first, in the order they were pressed, each as key-up then its
// modifiers.
void KeyInjector::releaseAll() {
  for (const auto& held : m_held) {
    cancelRepeat(held.repeat);
    postKey(held.target.keyCode, false, platform::flagsForModifiers(held.target.modifiers),
            SourceState::Private, held.target.optionIsLevel3);
    releaseModifiers(held.target.modifiers, SourceState::Private, held.target.optionIsLevel3);
  }
  m_held.clear();
  m_heldModifiers.shortcutHolds.clear();

  // The order is computed once. Each usage is erased before its key-up, so modifiers() gives the
  // flags of what is still held. For example, with shift then A held, A goes up with shift and
  // shift goes up with none.
  for (const auto usage : m_heldModifiers.releaseOrder()) {
    std::erase(m_heldModifiers.packetKeys, usage);
    if (const auto code = KeyMap::macKeyCode(usage))
      postKey(*code, false, platform::flagsForModifiers(m_heldModifiers.modifiers()),
              SourceState::HidSystem);
  }
}

// The first tick is due one repeat delay after the press, measured on the queue's own clock.
std::shared_ptr<KeyInjector::Repeat> KeyInjector::startRepeat(const Target& target) {
  auto repeat = std::make_shared<Repeat>();
  repeat->owner = this;
  repeat->target = target;
  repeat->start = m_queue.clock().now();
  repeat->next = runtime::deadlineAfter(repeat->start, runtime::durationFromSeconds(m_repeatDelay));
  scheduleRepeat(repeat);
  return repeat;
}

void KeyInjector::scheduleRepeat(const std::shared_ptr<Repeat>& repeat) {
  // The job holds only a weak pointer, so a queued job does not keep a Repeat alive. timer is
  // replaced on each tick, so cancel always targets the latest job.
  repeat->timer = m_queue.postAt(repeat->next, [weak = std::weak_ptr<Repeat>(repeat)] {
    const auto still = weak.lock();
    if (still && still->owner)
      still->owner->repeatTick(still);
  });
}

// Each tick is a key-down marked as autorepeat, with the target's flags. For example, with delay
// 0.5 and interval 0.05, ticks fall at 0.5, 0.55 and 0.6 seconds after the press.
void KeyInjector::repeatTick(const std::shared_ptr<Repeat>& repeat) {
  const auto elapsed = m_queue.clock().now() - repeat->start;
  if (elapsed > runtime::durationFromSeconds(kMaxRepeatSeconds)) {
    // Past the limit no new tick is scheduled, and no key-up is posted.
    repeat->owner = nullptr;  // stops; the key stays held until its up or a reset
    return;
  }
  SyntheticEvent event;
  event.type = EventType::KeyDown;
  event.source = SourceState::Private;
  event.keyCode = repeat->target.keyCode;
  event.flags = platform::flagsForModifiers(repeat->target.modifiers);
  event.flagsSet = true;
  event.level = repeat->target.optionIsLevel3 ? platform::LevelHint::OptionIsLevel3
                                              : platform::LevelHint::None;
  event.ints.set(platform::field::kKeyboardAutorepeat, 1);
  m_sink.post(event);
  repeat->next =
      runtime::deadlineAfter(repeat->next, runtime::durationFromSeconds(m_repeatInterval));
  scheduleRepeat(repeat);
}

// Does nothing for a key that does not repeat. owner is cleared as well as the timer cancelled, so
// a job that still runs finds nothing to do.
void KeyInjector::cancelRepeat(const std::shared_ptr<Repeat>& repeat) {
  if (!repeat)
    return;
  repeat->owner = nullptr;
  repeat->timer.cancel();
}

}  // namespace qel::host::input
