/*
 * Stores the state first, then asks once per monitor for the setup window on a needsADB state with
 * debugging on.
 */
#include "android/AndroidUSBMonitor.hpp"

namespace qel::host::android {

void AndroidUSBMonitor::setState(AndroidUSBState state) {
  m_published.set<&AndroidUSBPublished::state>(std::move(state));
  const auto& now = this->state();
  if (now.kind() != AndroidUSBState::Kind::needsADB || !now.debuggingOn() || m_shownNeedsADB)
    return;
  m_shownNeedsADB = true;
  if (onNeedsADB)
    onNeedsADB();
}

}  // namespace qel::host::android
