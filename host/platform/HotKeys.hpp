// System-wide keyboard shortcuts: a key combination taken for the whole desktop under an id of
// the caller's, and the ids of the combinations the user presses, whatever program is in front.
// Keys are Mac key codes and modifiers are hot-key bits (command 0x100, shift 0x200, option 0x800,
// control 0x1000), as everywhere above the platform layer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::platform {

// A combination the desktop itself uses, as its list of system shortcuts gives it.
struct SymbolicHotKey {
  bool enabled = false;
  std::int64_t keyCode = 0;
  std::int64_t modifiers = 0;
  bool operator==(const SymbolicHotKey&) const = default;
};

// Answers of a refused registration: another program holds the combination; the combination
// cannot be taken here (no such key, no desktop).
inline constexpr std::int32_t kHotKeyExists = -9878;
inline constexpr std::int32_t kHotKeyInvalid = -9879;

// Main thread.
class HotKeys {
 public:
  virtual ~HotKeys() = default;
  // Takes the combination under `id` (an id already taken is released first). 0 when it is
  // taken, else the reason it is not; the refusal is known when the call returns.
  virtual std::int32_t registerKey(std::uint32_t id, std::uint32_t macKeyCode,
                                   std::uint32_t modifiers) = 0;
  virtual void unregisterKey(std::uint32_t id) = 0;
  // `pressed` hears the id of every press of a taken combination (held keys repeating are one
  // press), on the main thread, after the desktop's event was handled.
  virtual base::Subscription onPressed(std::function<void(std::uint32_t id)> pressed) = 0;
  // The desktop's own shortcuts; none when its list cannot be read.
  virtual std::optional<std::vector<SymbolicHotKey>> symbolicHotKeys() = 0;
};

}  // namespace qel::host::platform
