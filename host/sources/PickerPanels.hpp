// Where the source picker shows: a panel that floats above other windows and takes the keyboard
// without bringing the program forward. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ports/SourcePickerPort.hpp"
#include "sources/PickerModel.hpp"

namespace qel::host::sources {

// One open panel; it stays up until hidden.
class PickerPanel {
 public:
  virtual ~PickerPanel() = default;
  virtual void hide() = 0;
};

class PickerPanels {
 public:
  using OnResult = std::function<void(std::optional<ports::SourcePickerPort::Result>)>;
  virtual ~PickerPanels() = default;
  // Shows a new panel over `model`, centred on the screen, and gives it the keyboard. The panel
  // reports the user's decision through `onResult` (none: closed without a choice), perhaps more
  // than once; it never hides itself.
  virtual std::unique_ptr<PickerPanel> open(std::shared_ptr<PickerModel> model,
                                            OnResult onResult) = 0;
};

}  // namespace qel::host::sources
