#include "qel/latch.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "qel/keys.hpp"

namespace qel::latch {
namespace {

using Lock = std::scoped_lock<std::mutex>;

constexpr std::uint8_t kStoredBits = 0x1F;

// The stored bit of each hold counter.
constexpr std::array<std::uint8_t, 5> kBits = {modifiers::kShift, modifiers::kControl,
                                               modifiers::kOption, modifiers::kCommand,
                                               modifiers::kPlatformKey};

}  // namespace

std::uint8_t LatchState::held_locked() const {
  std::uint8_t held = 0;
  for (std::size_t i = 0; i < kModifierCount; ++i) {
    if (m_hold_counts[i] > 0)
      held |= kBits[i];
  }
  return held;
}

std::uint8_t LatchState::latched() const {
  Lock lock(m_mutex);
  return m_latched;
}

std::uint8_t LatchState::held() const {
  Lock lock(m_mutex);
  return held_locked();
}

std::uint8_t LatchState::active() const {
  Lock lock(m_mutex);
  return m_latched | held_locked();
}

bool LatchState::one_shot() const {
  Lock lock(m_mutex);
  return m_one_shot;
}

std::uint8_t LatchState::hold(std::uint8_t modifiers) {
  Lock lock(m_mutex);
  for (std::size_t i = 0; i < kModifierCount; ++i) {
    if ((modifiers & kBits[i]) != 0 && m_hold_counts[i] < std::numeric_limits<std::uint32_t>::max())
      ++m_hold_counts[i];
  }
  return held_locked();
}

std::uint8_t LatchState::release(std::uint8_t modifiers) {
  Lock lock(m_mutex);
  for (std::size_t i = 0; i < kModifierCount; ++i) {
    if ((modifiers & kBits[i]) != 0 && m_hold_counts[i] > 0)
      --m_hold_counts[i];
  }
  return held_locked();
}

std::uint8_t LatchState::toggle(std::uint8_t modifiers) {
  Lock lock(m_mutex);
  const std::uint8_t bits = modifiers & kStoredBits;
  if (bits != 0) {
    if ((m_latched & bits) == bits)
      m_latched &= static_cast<std::uint8_t>(~bits);
    else
      m_latched |= bits;
  }
  return m_latched;
}

void LatchState::set_latched(std::uint8_t modifiers) {
  Lock lock(m_mutex);
  m_latched = modifiers & kStoredBits;
}

void LatchState::set_one_shot(bool one_shot) {
  Lock lock(m_mutex);
  m_one_shot = one_shot;
}

std::uint8_t LatchState::merge(std::uint8_t requested, modifiers::HostOs host) const {
  Lock lock(m_mutex);
  return typing::key_latch_merge(requested, m_latched, held_locked(), host);
}

wire::KeyPacket LatchState::key_packet(const wire::KeyPacket& packet, modifiers::HostOs host) {
  Lock lock(m_mutex);
  const std::uint8_t stored = packet.modifiers | m_latched | held_locked();
  const keys::HostKey mapped = keys::hardware_key_for_host(packet.hid_usage, stored, host);
  // The latches were merged into this very key, so they have done their one-shot job.
  if (packet.is_down && !keys::is_modifier_hid(packet.hid_usage))
    clear_latches_if_one_shot();
  const wire::KeyPacket sent{packet.is_down, mapped.hid_usage, mapped.modifiers};
  record_packet(sent);
  return sent;
}

typing::RoutedInput LatchState::route_key(const wire::KeySpec& key, wire::KeyPhase phase,
                                          bool auto_repeat, std::uint8_t requested,
                                          modifiers::HostOs host,
                                          const typing::HostCapabilities& capabilities) {
  Lock lock(m_mutex);
  typing::RoutedInput routed = typing::route_key(key, phase, auto_repeat, requested, m_latched,
                                                 held_locked(), host, capabilities);
  // A key that could not be sent still used the latch up: the user pressed it.
  if (phase != wire::KeyPhase::Up)
    clear_latches_if_one_shot();
  record(routed);
  return routed;
}

typing::RoutedInput LatchState::route_text(std::string_view text, std::uint32_t replace_before,
                                           modifiers::HostOs host,
                                           const typing::HostCapabilities& capabilities) {
  Lock lock(m_mutex);
  typing::RoutedInput routed =
      typing::route_text(text, replace_before, m_latched, held_locked(), host, capabilities);
  // Committed text sent as text leaves the latches; text that went out key by key used them.
  const bool sent_keys = std::ranges::any_of(routed.messages, [](const auto& message) {
    return !std::holds_alternative<wire::TextMessage>(message);
  });
  if (sent_keys)
    clear_latches_if_one_shot();
  record(routed);
  return routed;
}

ReleaseAll LatchState::release_all() {
  Lock lock(m_mutex);
  ReleaseAll release;
  release.key_shortcuts.reserve(m_shortcut_keys_down.size());
  for (wire::KeySpec& key : m_shortcut_keys_down) {
    release.key_shortcuts.push_back(
        wire::KeyShortcutMessage{std::move(key), 0, wire::KeyPhase::Up, false});
  }
  release.key_packets.reserve(m_physical_keys_down.size());
  for (const std::uint16_t usage : m_physical_keys_down)
    release.key_packets.push_back(wire::KeyPacket{false, usage, 0});
  m_shortcut_keys_down.clear();
  m_physical_keys_down.clear();
  m_hold_counts.fill(0);
  m_latched = 0;
  return release;
}

void LatchState::clear_latches_if_one_shot() {
  if (m_one_shot)
    m_latched = 0;
}

void LatchState::record_packet(const wire::KeyPacket& packet) {
  const auto found = std::ranges::find(m_physical_keys_down, packet.hid_usage);
  if (packet.is_down) {
    if (found == m_physical_keys_down.end())
      m_physical_keys_down.push_back(packet.hid_usage);
  } else if (found != m_physical_keys_down.end()) {
    m_physical_keys_down.erase(found);
  }
}

void LatchState::record(const typing::RoutedInput& routed) {
  for (const typing::OutgoingInput& message : routed.messages) {
    if (const auto* packet = std::get_if<wire::KeyPacket>(&message)) {
      record_packet(*packet);
    } else if (const auto* shortcut = std::get_if<wire::KeyShortcutMessage>(&message)) {
      if (shortcut->phase == wire::KeyPhase::Down) {
        m_shortcut_keys_down.push_back(shortcut->key);
      } else if (shortcut->phase == wire::KeyPhase::Up) {
        const auto found = std::ranges::find(m_shortcut_keys_down, shortcut->key);
        if (found != m_shortcut_keys_down.end())
          m_shortcut_keys_down.erase(found);
      }
    }
  }
}

json::Value to_value(const ReleaseAll& release) {
  return json::value_of_described(release);
}

}  // namespace qel::latch
