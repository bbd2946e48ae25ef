// Where synthetic input leaves the host: pointer moves and buttons with their tablet fields, keys
// with modifier flags, Unicode text, scrolls, trackpad gestures and tablet proximity. Events are
// described as the desktop events of the Mac that the tablet protocol was made for (event types,
// field numbers, flags and key codes are that system's), so that the injectors state exactly what
// they mean; each sink carries over what its platform can express.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/Types.hpp"

namespace qel::host::platform {

enum class EventType : std::uint8_t {
  LeftDown = 1,
  LeftUp = 2,
  RightDown = 3,
  RightUp = 4,
  MouseMoved = 5,
  LeftDragged = 6,
  RightDragged = 7,
  KeyDown = 10,
  KeyUp = 11,
  ScrollWheel = 22,
  TabletProximity = 24,
  OtherDown = 25,
  OtherUp = 26,
  OtherDragged = 27,
  Gesture = 29,
};

// The state an event's source keeps: the system's combined state, a state of its own, or none.
enum class SourceState : std::uint8_t { HidSystem, Private, None };

// Option in a key event's flags came from the layout's option layer: a character, not a shortcut.
enum class LevelHint : std::uint8_t { None, OptionIsLevel3 };

// Event field numbers.
namespace field {
inline constexpr std::uint16_t kClickState = 1;
inline constexpr std::uint16_t kPressure = 2;  // double
inline constexpr std::uint16_t kButtonNumber = 3;
inline constexpr std::uint16_t kSubtype = 7;
inline constexpr std::uint16_t kKeyboardAutorepeat = 8;
inline constexpr std::uint16_t kTabletPointX = 15;
inline constexpr std::uint16_t kTabletPointY = 16;
inline constexpr std::uint16_t kTabletPointButtons = 18;
inline constexpr std::uint16_t kTabletPointPressure = 19;  // double
inline constexpr std::uint16_t kTabletTiltX = 20;          // double
inline constexpr std::uint16_t kTabletTiltY = 21;          // double
inline constexpr std::uint16_t kTabletRotation = 22;       // double
inline constexpr std::uint16_t kTabletDeviceID = 24;
inline constexpr std::uint16_t kProximityVendorID = 28;
inline constexpr std::uint16_t kProximityTabletID = 29;
inline constexpr std::uint16_t kProximityPointerID = 30;
inline constexpr std::uint16_t kProximityDeviceID = 31;
inline constexpr std::uint16_t kProximitySystemTabletID = 32;
inline constexpr std::uint16_t kProximityVendorPointerType = 33;
inline constexpr std::uint16_t kProximityVendorPointerSerialNumber = 34;
inline constexpr std::uint16_t kProximityVendorUniqueID = 35;
inline constexpr std::uint16_t kProximityCapabilityMask = 36;
inline constexpr std::uint16_t kProximityPointerType = 37;
inline constexpr std::uint16_t kProximityEnterProximity = 38;
inline constexpr std::uint16_t kScrollIsContinuous = 88;
inline constexpr std::uint16_t kScrollPhase = 99;
inline constexpr std::uint16_t kGestureType = 110;
inline constexpr std::uint16_t kGestureMagnification = 113;  // double
inline constexpr std::uint16_t kGestureRotation = 114;       // double
inline constexpr std::uint16_t kGestureSeries = 117;
inline constexpr std::uint16_t kGesturePhase = 132;
}  // namespace field

// Subtypes of mouse events.
inline constexpr std::int64_t kSubtypeTabletPoint = 1;
inline constexpr std::int64_t kSubtypeTabletProximity = 2;

// Modifier flags.
inline constexpr std::uint64_t kFlagShift = 0x20000;
inline constexpr std::uint64_t kFlagControl = 0x40000;
inline constexpr std::uint64_t kFlagOption = 0x80000;
inline constexpr std::uint64_t kFlagCommand = 0x100000;
inline constexpr std::uint64_t kModifierFlags =
    kFlagShift | kFlagControl | kFlagOption | kFlagCommand;
// The flags of literal modifier bits (shift 1, control 2, option 4, command 8).
constexpr std::uint64_t flagsForModifiers(std::uint8_t literal) {
  return static_cast<std::uint64_t>(literal & 0x0F) * 0x20000;
}

// Up to 16 numbered values of one kind, kept in the order set; fixed capacity, so that making an
// event allocates nothing.
template <class V>
struct Fields {
  std::array<std::pair<std::uint16_t, V>, 16> items{};
  std::uint8_t count = 0;

  // Replaces the value of a field already set; a 17th field is dropped.
  void set(std::uint16_t number, V value) {
    for (std::uint8_t i = 0; i < count; ++i) {
      if (items[i].first == number) {
        items[i].second = value;
        return;
      }
    }
    if (count < items.size())
      items[count++] = {number, value};
  }
  std::optional<V> get(std::uint16_t number) const {
    for (std::uint8_t i = 0; i < count; ++i) {
      if (items[i].first == number)
        return items[i].second;
    }
    return std::nullopt;
  }
  bool operator==(const Fields& other) const {
    if (count != other.count)
      return false;
    for (std::uint8_t i = 0; i < count; ++i) {
      if (items[i] != other.items[i])
        return false;
    }
    return true;
  }
};

struct SyntheticEvent {
  EventType type = EventType::MouseMoved;
  SourceState source = SourceState::HidSystem;
  base::PointD location;
  std::uint8_t mouseButton = 0;  // left 0, right 1, centre 2
  // With flagsSet the flags replace the event's modifier state (keys, zoom scrolls, plain
  // scrolls); without it they are added to whatever is held (pointer events), and 0 adds nothing.
  std::uint64_t flags = 0;
  bool flagsSet = false;
  std::uint16_t keyCode = 0;
  std::u16string unicode;  // the text a key event types instead of its key, at most 20 units
  std::array<std::int32_t, 3> wheel{};
  bool pixelUnits = false;
  Fields<std::int64_t> ints;
  Fields<double> doubles;
  LevelHint level = LevelHint::None;

  bool operator==(const SyntheticEvent&) const = default;
};

// Used on the injection queue only.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Posts one event at once; events that the platform cannot express are dropped.
  virtual void post(const SyntheticEvent& event) = 0;
  virtual void setCursorHidden(bool hidden) = 0;
  // The pointer position in global points; none when it cannot be read.
  virtual std::optional<base::PointD> cursorLocation() = 0;
  virtual void warpCursor(base::PointD location) = 0;
  // The user's key repeat delay and interval in seconds.
  virtual std::pair<double, double> keyRepeatDelayInterval() = 0;
};

}  // namespace qel::host::platform
