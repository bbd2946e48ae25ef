// The tablet-side keeper of the user's modifier keys for one connection: modifiers latched on
// screen (they stay until toggled off or, in one-shot mode, until the next key), modifiers held
// while a Quick Key or gesture is held down, and the keys sent down to the host and not yet up.
// It merges these into every key it routes, maps keys from a hardware keyboard on the tablet for
// the host, and at the end produces the key-ups that leave nothing stuck on the host.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "qel/json.hpp"
#include "qel/json_record.hpp"
#include "qel/key_spec.hpp"
#include "qel/modifiers.hpp"
#include "qel/typing.hpp"
#include "qel/wire.hpp"

namespace qel::latch {

// The key-ups to send when the connection ends or the controls are dismissed.
struct ReleaseAll {
  std::vector<wire::KeyShortcutMessage> key_shortcuts;  // keyShortcut ups without modifiers
  std::vector<wire::KeyPacket> key_packets;             // key packet ups without modifiers

  bool operator==(const ReleaseAll&) const = default;
};

constexpr auto record_description(std::type_identity<ReleaseAll>) {
  return json::describe<ReleaseAll>("ReleaseAll",
                                    json::member<&ReleaseAll::key_shortcuts>("keyShortcuts"),
                                    json::member<&ReleaseAll::key_packets>("keyPackets"));
}

// A client keeps one per connection and may share it between threads: every operation holds the
// object's own lock for its whole body (routing and recording included), so a key is routed with
// one consistent view of latches and holds and its keys-down record is updated in the same step.
// No operation fails; modifier bits above platformKey (16) are ignored. Starts no thread and calls
// nothing outside the core.
class LatchState {
 public:
  LatchState() = default;
  LatchState(const LatchState&) = delete;
  LatchState& operator=(const LatchState&) = delete;

  // Stored modifiers: the latched set, the held set (bits whose hold count is above 0) and both.
  std::uint8_t latched() const;
  std::uint8_t held() const;
  std::uint8_t active() const;
  // Whether latches clear after the next key or shortcut text.
  bool one_shot() const;

  // One more (fewer) hold of each given modifier; counts saturate at both ends. Answer the held
  // set.
  std::uint8_t hold(std::uint8_t modifiers);
  std::uint8_t release(std::uint8_t modifiers);
  // Releases the given modifiers when all of them are latched, else latches them all; 0 changes
  // nothing. Answers the latched set.
  std::uint8_t toggle(std::uint8_t modifiers);
  void set_latched(std::uint8_t modifiers);
  void set_one_shot(bool one_shot);

  // requested, latched and held together, literal for the host.
  std::uint8_t merge(std::uint8_t requested, modifiers::HostOs host) const;

  // A key from a hardware keyboard on the tablet (its modifiers in the Mac convention, command as
  // the primary modifier) with latches and holds merged in, mapped for the host.
  wire::KeyPacket key_packet(const wire::KeyPacket& packet, modifiers::HostOs host);
  // typing::route_key and typing::route_text with the current latches and holds; what is sent
  // down is remembered until its up.
  typing::RoutedInput route_key(const wire::KeySpec& key, wire::KeyPhase phase, bool auto_repeat,
                                std::uint8_t requested, modifiers::HostOs host,
                                const typing::HostCapabilities& capabilities);
  typing::RoutedInput route_text(std::string_view text, std::uint32_t replace_before,
                                 modifiers::HostOs host,
                                 const typing::HostCapabilities& capabilities);

  // The ups for everything still down; then nothing is latched, held or down. One-shot stays.
  ReleaseAll release_all();

 private:
  static constexpr std::size_t kModifierCount = 5;

  std::uint8_t held_locked() const;
  void clear_latches_if_one_shot();
  void record(const typing::RoutedInput& routed);
  void record_packet(const wire::KeyPacket& packet);

  mutable std::mutex m_mutex;
  std::uint8_t m_latched = 0;
  std::array<std::uint32_t, kModifierCount> m_hold_counts{};
  bool m_one_shot = false;
  std::vector<wire::KeySpec> m_shortcut_keys_down;  // repeats allowed, in order of sending
  std::vector<std::uint16_t> m_physical_keys_down;  // no repeats, in order of pressing
};

// {"keyPackets", "keyShortcuts"}.
json::Value to_value(const ReleaseAll& release);

}  // namespace qel::latch
