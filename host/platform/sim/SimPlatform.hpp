#pragma once

#include <filesystem>

#include "platform/Executor.hpp"
#include "platform/Platform.hpp"
#include "platform/sim/FakeCompressor.hpp"
#include "platform/sim/RecordingEventSink.hpp"
#include "platform/sim/ScriptedChildProcesses.hpp"
#include "platform/sim/SimAppCatalog.hpp"
#include "platform/sim/SimDesktop.hpp"
#include "platform/sim/SimHotKeys.hpp"
#include "platform/sim/SimImageCodec.hpp"
#include "platform/sim/SimKeyboardLayouts.hpp"
#include "platform/sim/SimLinkTypes.hpp"
#include "platform/sim/SimLoginItem.hpp"
#include "platform/sim/SimPermissions.hpp"
#include "platform/sim/SimScreenCapture.hpp"
#include "platform/sim/SimServiceAdvertiser.hpp"
#include "platform/sim/SimUsbDevices.hpp"
#include "platform/sim/SimWindowControl.hpp"
#include "platform/sim/SimWorkspace.hpp"
#include "platform/standin/LocalCloudStore.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "platform/standin/RecordedPowerAssertions.hpp"
#include "platform/standin/RecordedVirtualDisplays.hpp"
#include "platform/standin/ScriptedServiceBrowser.hpp"
#include "platform/standin/ScriptedSessionEvents.hpp"

namespace qel::host::platform {

// Every facility simulated, for tests: a recording log sink, app folders under `root`, defaults
// in memory, a synced store in memory reporting on `main`, keyboard layouts and key events as
// the test scripts them, global shortcuts taken and pressed as the test scripts them (presses
// reported on `main`), events recorded on `main`'s clock, the deterministic fake compressor,
// displays, windows, their control and their capture from one scripted desktop (display changes
// reported on `main`), virtual displays that join that desktop, power assertions and the login
// item kept in memory, the running applications, installed applications and icons as the test
// scripts them, an image codec that says what it was asked, and session events fired
// by the test (reported on `main`). The pointers reach the facilities after the platform has been
// handed to a HostContext.
struct SimPlatform {
  Platform platform;
  RecordingLogSink* logs = nullptr;
  MemoryDefaults* defaults = nullptr;
  LocalCloudStore* cloud = nullptr;
  SimKeyboardLayouts* keyboardLayouts = nullptr;
  SimKeyTranslator* keyTranslator = nullptr;
  SimHotKeys* hotKeys = nullptr;
  SimDesktop* desktop = nullptr;
  SimScreenCapture* screenCapture = nullptr;
  SimWindowControl* windowControl = nullptr;
  SimWorkspace* workspace = nullptr;
  SimAppCatalog* appCatalog = nullptr;
  SimImageCodec* imageCodec = nullptr;
  ScriptedSessionEvents* sessionEvents = nullptr;
  RecordingEventSink* events = nullptr;
  FakeVideoCompression* videoCompression = nullptr;
  SimPermissions* permissions = nullptr;
  RecordedVirtualDisplays* virtualDisplays = nullptr;
  RecordedPowerAssertions* powerAssertions = nullptr;
  SimLoginItem* loginItem = nullptr;
  SimLinkTypes* linkTypes = nullptr;
  SimServiceAdvertiser* serviceAdvertiser = nullptr;  // registrations confirmed at once
  ScriptedServiceBrowser* serviceBrowser = nullptr;   // browses answered "granted"
  ScriptedChildProcesses* childProcesses = nullptr;   // nothing is found until scripted
  SimUsbDevices* usbDevices = nullptr;                // none plugged in
};

SimPlatform makeSimPlatform(Executor& main, const std::filesystem::path& root);

}  // namespace qel::host::platform
