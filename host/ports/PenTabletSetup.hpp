// The setup checklist's item for the pen tablet device: whether the checklist shows it, whether
// it is done, and its texts, from what the program found at start-up. Pure values; any thread.
#pragma once

#include <string>

#include "platform/PenTablet.hpp"

namespace qel::host::ports {

struct PenTabletSetupItem {
  // Whether the checklist has a row for it (not where the event sink carries the pen itself).
  bool shown = false;
  // Nothing left to do: the device works, or the user turned it off.
  bool done = false;
  std::string title;
  std::string detail;
  // What to do about it; empty when there is nothing the user can do.
  std::string instruction;
  // The commands that do it, one a line, for a terminal; empty when none do.
  std::string commands;
  bool operator==(const PenTabletSetupItem&) const = default;
};

PenTabletSetupItem penTabletSetupItem(const platform::PenTabletStatus& status);

}  // namespace qel::host::ports
