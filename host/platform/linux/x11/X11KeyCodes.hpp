// Key numbers at the X boundary: Mac key code <-> HID usage <-> Linux input (evdev) code <-> X
// key code. X servers with the evdev key codes (Xorg with libinput or evdev, Xvfb, Xwayland)
// number a key as its evdev code plus 8, which xkbcommon keymaps built with the "evdev" rules
// share.
//
// Every function is pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace qel::host::linux_x11 {

// The evdev code of a keyboard-page usage, as the Linux HID driver assigns it; none for a usage
// the driver gives no key.
std::optional<std::uint16_t> evdevForUsage(std::uint16_t usage);
// The usage of an evdev code. Where two usages share a code (backslash and non-US hash), the
// backslash (49).
std::optional<std::uint16_t> usageForEvdev(std::uint16_t evdev);

// The X key code that a Mac key code is posted as; none for a code without a key there.
std::optional<std::uint8_t> xKeyCodeForMac(std::uint16_t macKeyCode);
// The Mac key code of an X key code; none for keys the Mac has no code for.
std::optional<std::uint16_t> macKeyCodeForX(std::uint32_t xKeyCode);

// X key codes are evdev codes plus this.
inline constexpr std::uint16_t kEvdevOffset = 8;

}  // namespace qel::host::linux_x11
