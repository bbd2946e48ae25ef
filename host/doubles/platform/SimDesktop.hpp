// A scripted desktop for tests: displays (bounds, scale, mode or none, vendor and model) and
// windows (every member optional), changed by the test and read through the simulated display and
// window catalogs and the simulated screen capture. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DisplayCatalog.hpp"
#include "platform/WindowCatalog.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::doubles {

struct SimDisplay {
  std::uint32_t id = 0;
  std::string name;
  base::RectD bounds;                       // points
  std::optional<base::RectD> visibleFrame;  // the bounds when not given
  std::optional<platform::DisplayMode> mode;
  std::uint32_t vendor = 0, model = 0;

  // A display of `points` size at `scale` pixels per point.
  static SimDisplay make(std::uint32_t id, base::RectD bounds, double scale = 1.0);
};

class SimDesktop {
 public:
  void addDisplay(SimDisplay display);
  void removeDisplay(std::uint32_t id);
  void setMainDisplay(std::uint32_t id);
  // The next display queries fail with `error` (none: they answer again).
  void failDisplayQueries(std::optional<base::PlatformError> error);
  // Moves displays as the catalog's setOrigins does, then reports the change; false (nothing
  // moved) for an unknown display or while configurations are made to fail.
  bool setOrigins(std::span<const std::pair<std::uint32_t, base::PointD>> origins);
  void failConfigurations(bool fail);
  // How many configurations were applied.
  int configurationCount() const;

  // Windows are kept front to back; a new one goes in front.
  void addWindow(platform::WindowInfo window);
  void closeWindow(std::uint32_t id);
  void moveWindow(std::uint32_t id, base::RectD bounds);
  void retitleWindow(std::uint32_t id, std::optional<std::string> title);
  void setWindowOnScreen(std::uint32_t id, bool onScreen);

  std::vector<SimDisplay> displays() const;
  std::optional<std::uint32_t> mainDisplayId() const;  // the first display unless set
  std::optional<base::PlatformError> displayQueryFailure() const;
  // How often a display catalog asked for the displays or the main one (each a round trip to the
  // window system on a real one).
  int catalogQueries() const;
  void countCatalogQuery();
  std::vector<platform::WindowInfo> windows() const;
  std::optional<platform::WindowInfo> window(std::uint32_t id) const;

  // Runs every watcher of display changes (the simulated catalog posts them to its executor).
  void fireDisplaysChanged();
  std::uint64_t watch(std::function<void()> onChange);
  void unwatch(std::uint64_t token);

 private:
  mutable std::mutex m_mutex;
  std::vector<SimDisplay> m_displays;
  std::optional<std::uint32_t> m_main;
  std::optional<base::PlatformError> m_displayFailure;
  int m_catalogQueries = 0;
  bool m_configurationsFail = false;
  int m_configurations = 0;
  std::vector<platform::WindowInfo> m_windows;
  std::map<std::uint64_t, std::function<void()>> m_watchers;
  std::uint64_t m_nextToken = 1;
};

class SimDisplayCatalog final : public platform::DisplayCatalog {
 public:
  // Change reports run on `main`.
  SimDisplayCatalog(SimDesktop& desktop, runtime::Executor& main)
      : m_desktop(desktop), m_main(main) {}
  base::Result<std::vector<platform::DisplayDesc>> activeDisplays(std::size_t max) override;
  base::Result<std::vector<std::uint32_t>> onlineDisplayIds() override;
  std::uint32_t mainDisplayId() override;
  bool setOrigins(std::span<const std::pair<std::uint32_t, base::PointD>> origins) override;
  base::Subscription onChanged(std::function<void()> onChange) override;

 private:
  SimDesktop& m_desktop;
  runtime::Executor& m_main;
};

class SimWindowCatalog final : public platform::WindowCatalog {
 public:
  explicit SimWindowCatalog(SimDesktop& desktop) : m_desktop(desktop) {}
  std::optional<std::vector<platform::WindowInfo>> list(platform::WindowListScope scope) override;
  std::optional<platform::WindowInfo> window(std::uint32_t windowId) override;

 private:
  SimDesktop& m_desktop;
};

}  // namespace qel::host::doubles
