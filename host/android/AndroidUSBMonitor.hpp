// The one current Android USB state, as the setup checklist shows it, and the one-time request
// for the setup window when a tablet with USB debugging on needs adb. Main thread.
#pragma once

#include "android/AndroidUSBState.hpp"
#include "ports/AppPorts.hpp"
#include "runtime/ObservableModel.hpp"

namespace qel::host::android {

struct AndroidUSBPublished {
  AndroidUSBState state;  // none until the bridge decides otherwise
};

class AndroidUSBMonitor final : public ports::AndroidUsbMonitorPort {
 public:
  const runtime::ObservableModel<AndroidUSBPublished>& published() const { return m_published; }
  const AndroidUSBState& state() const { return m_published.state().state; }
  // Stores the state; the first needsADB with debugging on of the run then runs onNeedsADB.
  void setState(AndroidUSBState state);

 private:
  runtime::ObservableModel<AndroidUSBPublished> m_published;
  bool m_shownNeedsADB = false;
};

}  // namespace qel::host::android
