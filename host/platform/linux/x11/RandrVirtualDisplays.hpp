// Virtual monitors on an X server, made with RandR. An output with no monitor behind it (the
// VIRTUAL outputs some drivers offer, the outputs of Xorg's dummy driver, a disconnected
// connector) gets a mode of the size asked for and is switched on to the right of the other
// displays; releasing it switches it off, deletes its modes and gives the screen back its size.
// A display's id is its output's name atom: the id the display catalog gives the output's monitor.
//
// X has no scale per display, so HiDPI makes no difference here: the display shows the first
// mode's pixels one to one, and the other modes are offered on the output beside it.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/VirtualDisplays.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::linux_x11 {

// A mode's timings as RandR takes them (pixels, lines, the dot clock in Hz).
struct ModeTimings {
  std::uint32_t width = 0, height = 0;
  std::uint64_t dotClock = 0;
  std::uint32_t hSyncStart = 0, hSyncEnd = 0, hTotal = 0;
  std::uint32_t vSyncStart = 0, vSyncEnd = 0, vTotal = 0;
  bool operator==(const ModeTimings&) const = default;
};

// The timings of `width` x `height` at `refreshRate` Hz with CVT reduced blanking, as `cvt -r`
// gives them (without rounding the width to a multiple of 8): what a display without a monitor
// is most likely to accept, and a small pixel clock.
ModeTimings reducedBlankingTimings(std::uint32_t width, std::uint32_t height, double refreshRate);

class RandrVirtualDisplays final : public platform::VirtualDisplays {
 public:
  // Main thread. For the X server of `displayName` ($DISPLAY when empty): the facility when the
  // server has RandR 1.5 and an output without a monitor, else the reason why not (a text for
  // the start-up report). `log` hears of every step the server refuses.
  static std::expected<std::unique_ptr<RandrVirtualDisplays>, std::string> open(
      std::string displayName, runtime::Logger log);
  // Releases the displays still made, so that the screen is left as it was found.
  ~RandrVirtualDisplays() override;
  RandrVirtualDisplays(const RandrVirtualDisplays&) = delete;
  RandrVirtualDisplays& operator=(const RandrVirtualDisplays&) = delete;

  // The name of the output the next display would use (as found at opening).
  const std::string& firstOutputName() const { return m_firstOutput; }

  // RandR makes a display in one piece: every class and selector asked about is there.
  bool hasClass(std::string_view className) override;
  bool respondsTo(std::string_view className, std::string_view selector) override;
  // Main thread. Under a server grab, step by step: the modes made (named after the descriptor
  // and their size) and added to a free output, the screen grown, the output switched on with
  // the first mode at the right edge of the displays, level with the main one's top. When the
  // server refuses a step, what was done is undone and the result is none.
  std::optional<std::uint32_t> create(const platform::VirtualDisplayDescriptor& descriptor,
                                      const platform::VirtualDisplaySettings& settings) override;
  // Main thread. Switches the output off, deletes its modes, moves the other displays back to
  // the origin when this one was left of or above them, gives the main display back when this
  // one had become it, and shrinks the screen to what it was (or to what the displays left need).
  void release(std::uint32_t id) override;

 private:
  struct Made;
  RandrVirtualDisplays(std::string displayName, runtime::Logger log, std::string firstOutput);

  std::string m_displayName;
  runtime::Logger m_log;
  std::string m_firstOutput;
  std::map<std::uint32_t, std::unique_ptr<Made>> m_made;
};

}  // namespace qel::host::linux_x11
