// The source picker: a panel listing the displays, applications and windows to stream.
// Main thread.
#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "settings/HotKeyTypes.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::ports {

class SourcePickerPort {
 public:
  // The user asked for the area selector instead of a listed source.
  struct PickRegion {
    bool operator==(const PickRegion&) const = default;
  };
  // A display, an application or a window (never an area), or the area selector.
  using Result = std::variant<video::CaptureSource, PickRegion>;
  // None: closed without a choice (Escape, or replaced by a newer picker).
  using Completion = std::function<void(std::optional<Result>)>;

  virtual ~SourcePickerPort() = default;
  // Opens a fresh picker, closing one that is open first (its completion hears none). Each
  // opening ends in exactly one call of its completion, after its panel is hidden.
  virtual void present(Completion completion) = 0;
  // A global shortcut pressed while a picker is open: where the picker has a shortcut of its own
  // on the same combination (its area selector's Ctrl+Alt+Super+R, its sections' Ctrl+1 to Ctrl+3),
  // that one acts, as if pressed in the panel, and the answer is true. False, changing nothing,
  // otherwise.
  virtual bool takeShortcut(const settings::RecordedShortcut& shortcut) = 0;
};

}  // namespace qel::host::ports
