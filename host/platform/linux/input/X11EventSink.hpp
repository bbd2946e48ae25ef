// Synthetic input into an X server through XTest, on a connection of its own used by the
// injection queue only. Pointer moves, buttons, keys and scrolls reach X; what X has no words for
// (tablet proximity, pressure, tilt, rotation, click state, trackpad magnify and rotate) is
// dropped here.
//
// X has no modifier flags per event, so modifier keys are pressed around each event as its flags
// ask and afterwards put back to what key events had pressed. Mac key codes and flags are mapped
// as the host's users expect on Linux: command is Control, option is Alt (or the third-level
// shift for a character of the layout's option layer), control is Super. Text is typed through
// the current layout where a key types the character with at most Shift, and otherwise through
// a spare key code mapped to the character, which stays mapped until the code is needed for
// another character, so that clients that read the key map late still see the character.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/EventSink.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_input {

class X11EventSink final : public platform::EventSink {
 public:
  // How many scroll pixels make one wheel click, and the most clicks one event gives per axis.
  static constexpr int kPixelsPerWheelClick = 10;
  static constexpr int kMaxClicksPerEvent = 64;
  // How many spare key codes characters off the layout take turns on.
  static constexpr std::size_t kMaxSpareKeys = 16;

  // Opens a connection of its own to `displayName` ($DISPLAY when empty). Without XTest or a
  // display, `connected()` is false and everything posted is dropped.
  explicit X11EventSink(const std::string& displayName);
  ~X11EventSink() override;
  X11EventSink(const X11EventSink&) = delete;
  X11EventSink& operator=(const X11EventSink&) = delete;

  bool connected() const { return m_connection != nullptr; }
  // The input device id of the keyboard XTest types on, whose own key repeat is switched off
  // while the sink lives; none when the server has no such device.
  std::optional<int> xtestKeyboard() const { return m_xtestKeyboard; }

  void post(const platform::SyntheticEvent& event) override;
  // Returns once the X server has handled every event posted so far.
  void awaitDelivery();
  void setCursorHidden(bool hidden) override;
  std::optional<base::PointD> cursorLocation() override;
  void warpCursor(base::PointD location) override;
  std::pair<double, double> keyRepeatDelayInterval() override;

 private:
  // Modifier keys as X has them.
  enum Role : std::uint8_t { Shift, Control, Alt, Super, Level3, kRoleCount };
  using Roles = std::array<bool, kRoleCount>;

  struct KeyChoice {
    std::uint8_t keyCode = 0;
    bool shift = false;
  };

  void stopServerRepeat(Display* display);
  static Roles rolesForFlags(std::uint64_t flags, platform::LevelHint level);
  void movePointer(base::PointD location);
  void postButton(const platform::SyntheticEvent& event, bool down);
  void postKey(const platform::SyntheticEvent& event);
  void postScroll(const platform::SyntheticEvent& event);
  void typeUnicode(std::u16string_view text);
  void typeCodePoint(char32_t codePoint);
  std::optional<KeyChoice> keyOnLayout(unsigned long keysym);
  std::uint8_t spareKeyFor(unsigned long keysym);
  void readEvents();
  // Rebuilds what keys type and where the modifier keys are when the key map or the group
  // changed since.
  void ensureKeymap();
  void tapKey(std::uint8_t keyCode);
  // Presses and releases modifier keys until exactly `want` is down.
  void holdExactly(const Roles& want);
  // `flagsSet` events hold exactly their flags; others add theirs to what keys hold.
  Roles wantedFor(const platform::SyntheticEvent& event) const;
  // Back to what key events hold.
  void restore();
  void pressRole(Role role, bool down);

  std::unique_ptr<linux_x11::XConnection> m_connection;
  std::array<std::uint8_t, kRoleCount> m_roleKeys{};  // X key code of each modifier; 0: none
  std::array<int, kRoleCount> m_keyDowns{};           // modifier key-downs not yet let go
  std::array<std::uint8_t, kRoleCount> m_downKey{};   // the key each modifier went down on; 0: up
  std::array<double, 2> m_scrollRemainder{};          // pixels not yet a click, per wheel
  int m_xkbEventBase = -1;
  bool m_keymapStale = true;
  std::map<unsigned long, KeyChoice> m_layoutKeys;  // keysym -> key typing it (current group)
  int m_layoutGroup = -1;
  std::vector<std::uint8_t> m_spareKeys;      // key codes without symbols
  std::vector<unsigned long> m_spareKeysyms;  // what each is mapped to now (0: none)
  std::size_t m_nextSpare = 0;
  bool m_cursorHidden = false;
  std::optional<int> m_xtestKeyboard;
  bool m_restoreRepeat = false;  // the XTest keyboard repeated before: it does again at the end
};

}  // namespace qel::host::linux_input
