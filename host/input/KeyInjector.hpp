// The tablet's keyboard input as key events: key shortcuts (a key named by the character it
// types, by a named key or by its US position, tapped, pressed or released, optionally
// repeating), key packets from a keyboard attached to the tablet, and committed text. Modifier
// keys are pressed and released around each shortcut in a fixed order, characters are found on
// the current keyboard layout under the core's shortcut guard, and what is held is remembered so
// that pointer events carry the held modifiers and everything can be released when the tablet
// goes away.
//
// Injection queue only, the repeat timers included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <qel/wire.hpp>
#include <qel/wire_messages.hpp>

#include "input/LayoutService.hpp"
#include "platform/EventSink.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::input {

// What is held down right now, for the modifier flags of pointer events and for the release at a
// reset.
struct HeldModifiers {
  // Usages held through key packets, in the order pressed, each once.
  std::vector<std::uint16_t> packetKeys;
  // The literal modifiers each held shortcut key was requested with.
  std::vector<std::pair<wire::KeySpec, std::uint8_t>> shortcutHolds;

  // The literal modifiers held: those of every held shortcut and of every held modifier key.
  std::uint8_t modifiers() const;
  // The literal bit of a modifier key's usage (left and right alike); 0 for other usages.
  static std::uint8_t modifierBit(std::uint16_t usage);
  // The held packet keys as a reset releases them: the other keys newest first, then the
  // modifier keys newest first.
  std::vector<std::uint16_t> releaseOrder() const;
};

class KeyInjector {
 public:
  using NoticeHandler = std::function<void(const wire::ServerNotice&)>;

  // Limits of one text message, so that a burst of text cannot hold the injection queue for
  // long: deletions, characters (grapheme clusters) and UTF-16 units of those characters.
  static constexpr std::uint32_t kMaxDeletes = 256;
  static constexpr std::size_t kMaxCharacters = 4096;
  static constexpr std::size_t kMaxTextUnits = 8192;
  // UTF-16 units one key event carries at most.
  static constexpr std::size_t kMaxUnitsPerEvent = 20;
  // Shortest key repeat delay and interval, and how long a key repeats at most.
  static constexpr double kMinRepeatDelay = 0.15;
  static constexpr double kMinRepeatInterval = 0.015;
  static constexpr double kMaxRepeatSeconds = 30;

  struct Target {
    std::uint16_t keyCode = 0;
    std::uint8_t modifiers = 0;  // literal bits, with what the layout added
    // Option selects a character of the layout's option layer rather than being a shortcut
    // modifier (platforms with a separate third-level key need to know).
    bool optionIsLevel3 = false;
    bool operator==(const Target&) const = default;
  };

  // `layout`, `queue` and `sink` outlive the injector. Reads the user's key repeat once.
  KeyInjector(const LayoutService& layout, runtime::Executor& queue, platform::EventSink& sink);
  ~KeyInjector();
  KeyInjector(const KeyInjector&) = delete;
  KeyInjector& operator=(const KeyInjector&) = delete;

  void handleKeyShortcut(const wire::KeyShortcutMessage& message);
  void handleKeyPacket(const wire::KeyPacket& packet);
  // Deletes `replaceBefore` characters (at most kMaxDeletes), then types the text: line breaks
  // and tabs as their keys, every other character on its own as Unicode text.
  void typeText(std::string_view text, std::uint32_t replaceBefore);
  // The modifier key-downs of a press, command, shift, option, control, each with the flags of
  // the modifiers down so far.
  void pressModifiers(const Target& target, platform::SourceState source);
  // The modifier key-ups in the reverse order, each with the flags of the modifiers still down.
  void releaseModifiers(std::uint8_t modifiers, platform::SourceState source,
                        bool optionIsLevel3 = false);
  // One key event with exactly these flags.
  void postKey(std::uint16_t keyCode, bool down, std::uint64_t flags, platform::SourceState source,
               bool optionIsLevel3 = false);
  // Releases every held shortcut key, then the keys held through packets.
  void releaseAll();
  // The key a shortcut is posted as; none when it cannot be typed (a notice may have been sent).
  std::optional<Target> resolve(const wire::KeyShortcutMessage& message);

  const HeldModifiers& heldModifiers() const { return m_heldModifiers; }
  double repeatDelay() const { return m_repeatDelay; }
  double repeatInterval() const { return m_repeatInterval; }

  NoticeHandler onNotice;

 private:
  struct Repeat;
  struct Held {
    wire::KeySpec key;
    Target target;
    std::shared_ptr<Repeat> repeat;  // none when the key does not repeat
  };

  void postText(std::u16string_view piece);
  void typeCharacter(std::u16string_view character);
  std::shared_ptr<Repeat> startRepeat(const Target& target);
  void scheduleRepeat(const std::shared_ptr<Repeat>& repeat);
  void repeatTick(const std::shared_ptr<Repeat>& repeat);
  static void cancelRepeat(const std::shared_ptr<Repeat>& repeat);
  std::vector<Held>::iterator findHeld(const wire::KeySpec& key);

  const LayoutService& m_layout;
  runtime::Executor& m_queue;
  platform::EventSink& m_sink;
  std::vector<Held> m_held;  // in the order pressed
  HeldModifiers m_heldModifiers;
  double m_repeatDelay = kMinRepeatDelay;
  double m_repeatInterval = kMinRepeatInterval;
};

}  // namespace qel::host::input
