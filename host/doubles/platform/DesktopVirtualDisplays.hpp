// The simulated desktop showing the virtual displays made: each joins it as an extra display to
// the right of every other, sized by its first mode at the scale HiDPI gives, and reports vendor
// 'unkn' and model 'virt', as the system's virtual monitors do.
#pragma once

#include "doubles/platform/SimDesktop.hpp"
#include "platform/standin/RecordedVirtualDisplays.hpp"

namespace qel::host::doubles {

// `desktop` outlives `displays`' use of it.
void showOnDesktop(standin::RecordedVirtualDisplays& displays, SimDesktop& desktop);

}  // namespace qel::host::doubles
