// What to stream, chosen on this computer: the area selector, the quick-stamp area that follows
// the pointer (the stream follows it live, and Escape goes back to what streamed before), and
// the main display whole; the area chosen is remembered as the last region. (The source picker
// comes with its panel.)
//
// Main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Types.hpp"
#include "ports/ServerPorts.hpp"
#include "server/LocalPreferences.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerLife.hpp"
#include "server/ServerModel.hpp"
#include "server/StreamControl.hpp"
#include "settings/SettingKeys.hpp"
#include "video/CaptureEngine.hpp"

namespace qel::host::server {

class SourceChoice {
 public:
  // The tools a person chooses with on this computer.
  struct Ports {
    ports::RegionSelectorPort& regionSelector;
    ports::QuickRegionPort& quickRegion;
    ports::SourcePickerPort& sourcePicker;
  };

  // Everything given outlives the choice; `model` is read when used.
  SourceChoice(const ServerEnvironment& env, Ports ports, const PublishedModel& model,
               video::CaptureEngine& capture, StreamControl& stream, LocalPreferences& preferences,
               ServerLife life);
  SourceChoice(const SourceChoice&) = delete;
  SourceChoice& operator=(const SourceChoice&) = delete;

  // Opens the area selector with the last region; the area chosen is remembered and streamed.
  void showRegionSelector();
  void applySelectedRegion(const std::optional<settings::ScreenArea>& area);
  // Opens the quick-stamp area at the published size.
  void startQuickRegion();
  // The area under the pointer while the quick-stamp area is open: on the display and at the
  // size of the last one, while streaming, the running capture moves to it; otherwise it
  // becomes the active source.
  void previewQuickRegion(const settings::ScreenArea& area);
  // Stamped: remembered and streamed; cancelled: back to `previous`.
  void finishQuickRegion(const std::optional<settings::ScreenArea>& area,
                         video::CaptureSource previous);
  void streamFullDisplay();
  // Opens the source picker; its answer is streamed.
  void showSourcePicker();
  // A window is fitted first and streamed a moment later, an application through its main
  // window when it has one, the area request opens the area selector; none changes nothing.
  void handlePickerResult(const std::optional<ports::SourcePickerPort::Result>& result);

 private:
  const ServerEnvironment& m_env;
  Ports m_ports;
  const PublishedModel& m_model;
  video::CaptureEngine& m_capture;
  StreamControl& m_stream;
  LocalPreferences& m_preferences;
  ServerLife m_life;
  // The display and size of the last quick-stamp preview, while one is open.
  std::optional<std::uint32_t> m_quickPreviewDisplay;
  base::SizeD m_quickPreviewSize;
};

}  // namespace qel::host::server
