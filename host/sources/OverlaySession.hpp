// One opening of an area tool (the area selector, the quick-stamp area): a screen per display,
// each with its display's size and the overlay window showing it, the program's input while they
// are up, and the caller's completion, called once after they are gone.
//
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/Types.hpp"
#include "platform/DisplayCatalog.hpp"
#include "settings/SettingKeys.hpp"

namespace qel::host::sources {

template <class Screen>
class OverlaySession {
 public:
  using Completion = std::function<void(std::optional<settings::ScreenArea>)>;
  struct Entry {
    std::shared_ptr<Screen> screen;
    base::SizeD displaySize;
  };

  // The most displays a machine is asked for.
  static constexpr std::size_t kMaxDisplays = 16;

  ~OverlaySession() { close(); }

  bool isOpen() const { return !m_windows.empty(); }

  // The displays to cover, in the system's order.
  static std::vector<platform::DisplayDesc> displays(platform::DisplayCatalog& catalog) {
    return catalog.activeDisplays(kMaxDisplays).value_or(std::vector<platform::DisplayDesc>{});
  }

  void open(Completion completion) { m_completion = std::move(completion); }
  void add(std::shared_ptr<Screen> screen, const platform::DisplayDesc& display,
           base::Subscription window) {
    m_windows.push_back(std::move(window));
    m_entries.push_back({std::move(screen), {display.bounds.width, display.bounds.height}});
  }
  void holdInput(base::Subscription input) { m_input = std::move(input); }

  const std::vector<Entry>& entries() const { return m_entries; }
  std::vector<Screen*> screens() const {
    std::vector<Screen*> screens;
    for (const auto& entry : m_entries)
      screens.push_back(entry.screen.get());
    return screens;
  }

  // Takes the overlays and the input down, then calls the completion, taken out first so that
  // it runs once and may open the tool again.
  void finish(std::optional<settings::ScreenArea> answer) {
    close();
    if (auto completion = std::exchange(m_completion, nullptr))
      completion(answer);
  }

 private:
  void close() {
    m_input.reset();
    m_windows.clear();
    m_entries.clear();
  }

  std::vector<Entry> m_entries;
  std::vector<base::Subscription> m_windows;
  base::Subscription m_input;
  Completion m_completion;
};

}  // namespace qel::host::sources
