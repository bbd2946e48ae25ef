// The simulated desktop showing the virtual displays made: each joins it as an extra display to
// the right of every other, sized by its first mode at the scale HiDPI gives, and reports vendor
// 'unkn' and model 'virt', as the system's virtual monitors do.
#pragma once

#include "doubles/platform/SimDesktop.hpp"
#include "platform/standin/RecordedVirtualDisplays.hpp"

namespace qel::host::platform {

// `desktop` outlives `displays`' use of it.
void showOnDesktop(RecordedVirtualDisplays& displays, SimDesktop& desktop);

}  // namespace qel::host::platform
