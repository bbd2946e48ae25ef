// Virtual displays without a system behind them. Every class and selector is present until it is
// taken away (the program takes CGVirtualDisplay away: X has no virtual monitors to make); a made
// display is recorded, and whoever shows it (the simulated desktop) hears of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/VirtualDisplays.hpp"

namespace qel::host::standin {

class RecordedVirtualDisplays final : public platform::VirtualDisplays {
 public:
  struct Made {
    std::uint32_t id = 0;
    platform::VirtualDisplayDescriptor descriptor;
    platform::VirtualDisplaySettings settings;
  };

  bool hasClass(std::string_view className) override;
  bool respondsTo(std::string_view className, std::string_view selector) override;
  std::optional<std::uint32_t> create(const platform::VirtualDisplayDescriptor& descriptor,
                                      const platform::VirtualDisplaySettings& settings) override;
  void release(std::uint32_t id) override;

  // Scripting.
  void removeClass(std::string className);
  void removeSelector(std::string className, std::string selector);
  void failCreation(bool fail);       // making the display gives nothing
  void failApplySettings(bool fail);  // the display is made, its settings are refused
  // Displays whose first mode is `width` x `height` are refused (a size the system cannot make).
  void refuseSize(std::uint32_t width, std::uint32_t height);

  // The displays that exist now, oldest first, and how many were ever made.
  std::vector<Made> displays() const { return m_displays; }
  int createdCount() const { return m_created; }

  // Told of each display made, before it is listed, and of each one released, after.
  std::function<void(const Made&)> onMade;
  std::function<void(std::uint32_t id)> onReleased;

 private:
  std::set<std::string, std::less<>> m_missingClasses;
  std::set<std::pair<std::string, std::string>, std::less<>> m_missingSelectors;
  bool m_failCreation = false, m_failApply = false;
  std::set<std::pair<std::uint32_t, std::uint32_t>> m_refusedSizes;
  std::vector<Made> m_displays;
  std::uint32_t m_nextId = 0x51540001;
  int m_created = 0;
};

}  // namespace qel::host::standin
