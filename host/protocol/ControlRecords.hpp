// The tablet's control records (pen settings, key combinations, screen size, fit, application
// and display or source choice) and the source catalog the host sends. Values; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/PressureCurve.hpp"
#include "protocol/RecordCodec.hpp"
#include "protocol/SessionRecords.hpp"
#include "qel/json.hpp"
#include "qel/json_record.hpp"

namespace qel::host::protocol {

// Modifier keys as the core's literal bits, written as one JSON number 0...255.
struct Modifiers {
  // Each flag is a single bit, so several can be ORed into rawValue, for example shift | option =
  // 5.
  static constexpr std::uint8_t shift = 1;
  static constexpr std::uint8_t control = 2;
  static constexpr std::uint8_t option = 4;
  static constexpr std::uint8_t command = 8;

  std::uint8_t rawValue = 0;

  // Every bit asked for must be set. With rawValue 5, contains(shift | option) is true and
  // contains(shift | control) is false; contains(0) is always true.
  bool contains(std::uint8_t bits) const { return (rawValue & bits) == bits; }
  bool operator==(const Modifiers&) const = default;
};
// The custom reader that the descriptions below name for every Modifiers member.
json::Result<Modifiers> readModifiers(json::Value&& value);
void write_json(json::Writer& writer, const Modifiers& value);
json::Value to_value(const Modifiers& value);

// Payload of clientSettings. All members required.
struct ClientSettings {
  static constexpr std::string_view kRecordName = "ClientSettings";

  PressureCurve pressureCurve;
  double pressureSmoothing = 0;
  bool hideCursorWhileDrawing = false;
  // Default zoom modifier is option alone (rawValue 4). A read record always takes the wire value,
  // since the member is required.
  Modifiers zoomModifiers{Modifiers::option};

  static json::Result<ClientSettings> read(json::Value&& value);
  bool operator==(const ClientSettings&) const = default;
};

struct KeyCombo {
  std::uint16_t hidUsage = 0;  // keyboard page, US-layout position
  Modifiers modifiers;
  bool operator==(const KeyCombo&) const = default;
};

// Payload of shortcut. `tap` is required on the wire but the host performs every shortcut as one
// press and release whatever its value.
struct ShortcutMessage {
  static constexpr std::string_view kRecordName = "ShortcutMessage";

  KeyCombo combo;
  bool tap = true;

  static json::Result<ShortcutMessage> read(json::Value&& value);
  bool operator==(const ShortcutMessage&) const = default;
};

// Payload of screenInfo: the tablet's screen in points, each 0 to 16384.
struct ScreenInfoMessage {
  static constexpr std::string_view kRecordName = "ScreenInfoMessage";

  double pointsWide = 0;
  double pointsHigh = 0;

  static json::Result<ScreenInfoMessage> read(json::Value&& value);
  bool operator==(const ScreenInfoMessage&) const = default;
};

// Payload of fitToScreen, both directions.
struct FitToScreenMessage {
  static constexpr std::string_view kRecordName = "FitToScreenMessage";

  bool enabled = false;

  static json::Result<FitToScreenMessage> read(json::Value&& value);
  bool operator==(const FitToScreenMessage&) const = default;
};

// Payload of activateApp.
struct ActivateAppMessage {
  static constexpr std::string_view kRecordName = "ActivateAppMessage";

  std::string bundleID;

  static json::Result<ActivateAppMessage> read(json::Value&& value);
  bool operator==(const ActivateAppMessage&) const = default;
};

// Payload of selectDisplay.
struct SelectDisplayMessage {
  static constexpr std::string_view kRecordName = "SelectDisplayMessage";
  enum class Mode : std::uint8_t { mirror, virtualExtend };

  Mode mode = Mode::mirror;
  std::optional<std::uint32_t> displayID;  // mirror: absent means the main display
  std::optional<std::int64_t> pixelsWide;  // virtualExtend: 1 to 16384, absent means 2732
  std::optional<std::int64_t> pixelsHigh;  // virtualExtend: 1 to 16384, absent means 2048
  std::optional<bool> hiDPI;               // virtualExtend: absent means true

  static json::Result<SelectDisplayMessage> read(json::Value&& value);
  bool operator==(const SelectDisplayMessage&) const = default;
};
// One wire name per enumerator, listed in enumerator order, so a new Mode needs its name at the
// same position.
consteval auto wire_names(SelectDisplayMessage::Mode) {
  return std::to_array<std::string_view>({"mirror", "virtualExtend"});
}

// Payload of selectSource. Which members a kind uses, and their checks, are the server's.
struct SelectSourceMessage {
  static constexpr std::string_view kRecordName = "SelectSourceMessage";
  enum class Kind : std::uint8_t { fullDisplay, display, app, window, region };

  Kind kind = Kind::fullDisplay;
  std::optional<std::uint32_t> displayID;
  std::optional<std::int32_t> pid;
  std::optional<std::string> bundleID;
  std::optional<std::string> name;
  std::optional<std::uint32_t> windowID;
  std::optional<std::string> title;
  // An area as fractions of the display.
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> w;
  std::optional<double> h;

  static json::Result<SelectSourceMessage> read(json::Value&& value);
  bool operator==(const SelectSourceMessage&) const = default;
};
// Names follow Kind's enumerator order; reordering either list without the other changes which
// kind a name selects.
consteval auto wire_names(SelectSourceMessage::Kind) {
  return std::to_array<std::string_view>({"fullDisplay", "display", "app", "window", "region"});
}

// Payload of sourceCatalog, host -> tablet. Every member always written, possibly empty.
struct SourceCatalogMessage {
  static constexpr std::string_view kRecordName = "SourceCatalogMessage";

  // Equality covers every member, including the optional icon bytes, so two entries differing only
  // in their icon are unequal.
  struct App {
    std::int32_t pid = 0;
    std::string name;
    std::optional<std::string> bundleID;
    std::optional<ByteString> iconPNG;
    bool operator==(const App&) const = default;
  };
  struct Window {
    std::uint32_t windowID = 0;
    std::int32_t ownerPID = 0;
    std::string title;
    std::string appName;
    std::optional<std::string> bundleID;
    std::optional<ByteString> thumbJPEG;
    std::string spaceLabel;
    bool operator==(const Window&) const = default;
  };

  // The three lists are independent; nothing here ties a window's ownerPID to an entry of apps.
  std::vector<DisplayInfo> displays;
  std::vector<App> apps;
  std::vector<Window> windows;

  static json::Result<SourceCatalogMessage> read(json::Value&& value);
  bool operator==(const SourceCatalogMessage&) const = default;
};

// Members without Presence::Optional, as all four here, must appear on the wire. zoomModifiers
// goes through readModifiers instead of the default reader.
constexpr auto record_description(std::type_identity<ClientSettings>) {
  using R = ClientSettings;
  using json::member;
  return json::describe<R>(R::kRecordName, member<&R::pressureCurve>("pressureCurve"),
                           member<&R::pressureSmoothing>("pressureSmoothing"),
                           member<&R::hideCursorWhileDrawing>("hideCursorWhileDrawing"),
                           member<&R::zoomModifiers, &readModifiers>("zoomModifiers"));
}

// KeyCombo has no kRecordName, so its name is given here as a literal.
constexpr auto record_description(std::type_identity<KeyCombo>) {
  using R = KeyCombo;
  using json::member;
  return json::describe<R>("KeyCombo", member<&R::hidUsage>("hidUsage"),
                           member<&R::modifiers, &readModifiers>("modifiers"));
}

// combo is a nested KeyCombo object described by the description above; tap must be present even
// though the host ignores its value.
constexpr auto record_description(std::type_identity<ShortcutMessage>) {
  using R = ShortcutMessage;
  using json::member;
  return json::describe<R>(R::kRecordName, member<&R::combo>("combo"), member<&R::tap>("tap"));
}

constexpr auto record_description(std::type_identity<ScreenInfoMessage>) {
  using R = ScreenInfoMessage;
  using json::member;
  // Both bounds are applied on read, with 0 allowed, unlike the pixel sizes of
  // SelectDisplayMessage, whose lower bound is 1.
  return json::describe<R>(
      R::kRecordName,
      member<&R::pointsWide, &readNumberIn<"pointsWide", 0, kMaxScreenSide>>("pointsWide"),
      member<&R::pointsHigh, &readNumberIn<"pointsHigh", 0, kMaxScreenSide>>("pointsHigh"));
}

constexpr auto record_description(std::type_identity<FitToScreenMessage>) {
  using R = FitToScreenMessage;
  return json::describe<R>(R::kRecordName, json::member<&R::enabled>("enabled"));
}

constexpr auto record_description(std::type_identity<ActivateAppMessage>) {
  using R = ActivateAppMessage;
  return json::describe<R>(R::kRecordName, json::member<&R::bundleID>("bundleID"));
}

constexpr auto record_description(std::type_identity<SelectDisplayMessage>) {
  using R = SelectDisplayMessage;
  using json::member;
  using json::Presence;
  using json::Strict;
  // mode is matched against wire_names(Mode). Strict::read_optional wraps the range check, so it
  // applies only when a pixel size is present, and an absent size stays nullopt for the caller's
  // default.
  return json::describe<R>(
      R::kRecordName, member<&R::mode, &readStringEnum<R::Mode>>("mode"),
      member<&R::displayID>("displayID", Presence::Optional),
      member<&R::pixelsWide,
             &Strict::read_optional<&readIntegerIn<"pixelsWide", 1, kMaxScreenSide>>>(
          "pixelsWide", Presence::Optional),
      member<&R::pixelsHigh,
             &Strict::read_optional<&readIntegerIn<"pixelsHigh", 1, kMaxScreenSide>>>(
          "pixelsHigh", Presence::Optional),
      member<&R::hiDPI>("hiDPI", Presence::Optional));
}

constexpr auto record_description(std::type_identity<SelectSourceMessage>) {
  using R = SelectSourceMessage;
  using json::member;
  using json::Presence;
  using json::Strict;
  // Only kind is required and only pid has its own reader; the fractions x, y, w and h get no
  // range check in this description.
  return json::describe<R>(
      R::kRecordName, member<&R::kind, &readStringEnum<R::Kind>>("kind"),
      member<&R::displayID>("displayID", Presence::Optional),
      member<&R::pid, &Strict::read_optional<&readInt32<"pid">>>("pid", Presence::Optional),
      member<&R::bundleID>("bundleID", Presence::Optional),
      member<&R::name>("name", Presence::Optional),
      member<&R::windowID>("windowID", Presence::Optional),
      member<&R::title>("title", Presence::Optional), member<&R::x>("x", Presence::Optional),
      member<&R::y>("y", Presence::Optional), member<&R::w>("w", Presence::Optional),
      member<&R::h>("h", Presence::Optional));
}

constexpr auto record_description(std::type_identity<SourceCatalogMessage::App>) {
  using R = SourceCatalogMessage::App;
  using json::member;
  using json::Presence;
  // pid must be present and goes through readInt32; bundleID and iconPNG may be left out.
  return json::describe<R>("App", member<&R::pid, &readInt32<"pid">>("pid"),
                           member<&R::name>("name"),
                           member<&R::bundleID>("bundleID", Presence::Optional),
                           member<&R::iconPNG>("iconPNG", Presence::Optional));
}

constexpr auto record_description(std::type_identity<SourceCatalogMessage::Window>) {
  using R = SourceCatalogMessage::Window;
  using json::member;
  using json::Presence;
  // spaceLabel is required and may be an empty string; only bundleID and thumbJPEG may be left
  // out.
  return json::describe<R>(
      "Window", member<&R::windowID>("windowID"),
      member<&R::ownerPID, &readInt32<"ownerPID">>("ownerPID"), member<&R::title>("title"),
      member<&R::appName>("appName"), member<&R::bundleID>("bundleID", Presence::Optional),
      member<&R::thumbJPEG>("thumbJPEG", Presence::Optional), member<&R::spaceLabel>("spaceLabel"));
}

constexpr auto record_description(std::type_identity<SourceCatalogMessage>) {
  using R = SourceCatalogMessage;
  using json::member;
  // All three lists are required keys, matching the catalog always writing each one, even when
  // empty.
  return json::describe<R>(R::kRecordName, member<&R::displays>("displays"),
                           member<&R::apps>("apps"), member<&R::windows>("windows"));
}

}  // namespace qel::host::protocol

// Lets App serve as a key of unordered containers; as with any std::hash, values equal under the
// defaulted operator== must give equal hashes.
template <>
struct std::hash<qel::host::protocol::SourceCatalogMessage::App> {
  std::size_t operator()(const qel::host::protocol::SourceCatalogMessage::App& app) const noexcept;
};
template <>
struct std::hash<qel::host::protocol::SourceCatalogMessage::Window> {
  std::size_t operator()(
      const qel::host::protocol::SourceCatalogMessage::Window& window) const noexcept;
};
