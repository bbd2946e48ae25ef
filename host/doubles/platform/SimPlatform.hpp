#pragma once

#include <filesystem>

#include "doubles/platform/FakeVideoCompression.hpp"
#include "doubles/platform/RecordingEventSink.hpp"
#include "doubles/platform/ScriptedChildProcesses.hpp"
#include "doubles/platform/SimAppCatalog.hpp"
#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/SimHotKeys.hpp"
#include "doubles/platform/SimImageCodec.hpp"
#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/platform/SimLinkTypes.hpp"
#include "doubles/platform/SimLoginItem.hpp"
#include "doubles/platform/SimPermissions.hpp"
#include "doubles/platform/SimScreenCapture.hpp"
#include "doubles/platform/SimServiceAdvertiser.hpp"
#include "doubles/platform/SimUsbDevices.hpp"
#include "doubles/platform/SimWindowControl.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/Platform.hpp"
#include "platform/standin/LocalCloudStore.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "platform/standin/RecordedPowerAssertions.hpp"
#include "platform/standin/RecordedVirtualDisplays.hpp"
#include "platform/standin/ScriptedDesktopSessionEvents.hpp"
#include "platform/standin/ScriptedServiceBrowser.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::doubles {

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
  platform::Platform platform;
  RecordingLogSink* logs = nullptr;
  standin::MemoryDefaults* defaults = nullptr;
  standin::LocalCloudStore* cloud = nullptr;
  SimKeyboardLayouts* keyboardLayouts = nullptr;
  SimKeyTranslator* keyTranslator = nullptr;
  SimHotKeys* hotKeys = nullptr;
  SimDesktop* desktop = nullptr;
  SimScreenCapture* screenCapture = nullptr;
  SimWindowControl* windowControl = nullptr;
  SimWorkspace* workspace = nullptr;
  SimAppCatalog* appCatalog = nullptr;
  SimImageCodec* imageCodec = nullptr;
  standin::ScriptedDesktopSessionEvents* sessionEvents = nullptr;
  RecordingEventSink* events = nullptr;
  FakeVideoCompression* videoCompression = nullptr;
  SimPermissions* permissions = nullptr;
  standin::RecordedVirtualDisplays* virtualDisplays = nullptr;
  standin::RecordedPowerAssertions* powerAssertions = nullptr;
  SimLoginItem* loginItem = nullptr;
  SimLinkTypes* linkTypes = nullptr;
  SimServiceAdvertiser* serviceAdvertiser = nullptr;          // registrations confirmed at once
  standin::ScriptedServiceBrowser* serviceBrowser = nullptr;  // browses answered "granted"
  ScriptedChildProcesses* childProcesses = nullptr;           // nothing is found until scripted
  SimUsbDevices* usbDevices = nullptr;                        // none plugged in
};

SimPlatform makeSimPlatform(runtime::Executor& main, const std::filesystem::path& root);

}  // namespace qel::host::doubles
