// What the source picker shows and decides: the displays, applications and windows that can be
// streamed, in three sections, searched, with one row selected; and the source a chosen row
// stands for. One model per opening of the picker; main thread only, except where said.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/DisplayCatalog.hpp"
#include "platform/ScreenCapture.hpp"
#include "platform/Workspace.hpp"
#include "runtime/Executor.hpp"
#include "runtime/ObservableModel.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::sources {

// A display as the picker holds it.
struct PickerDisplay {
  std::uint32_t id = 0;
  base::RectD frame;
  bool operator==(const PickerDisplay&) const = default;
};

class PickerModel : public std::enable_shared_from_this<PickerModel> {
 public:
  enum class Tab : std::uint8_t { displays = 0, apps = 1, windows = 2 };
  // In the order of the section bar and of its shortcuts.
  static constexpr std::array<Tab, 3> kTabs{Tab::displays, Tab::apps, Tab::windows};
  // None for a raw value that names no section.
  static std::optional<Tab> tabFromRaw(int raw);

  using DisplayPayload = PickerDisplay;
  struct Item {
    using Payload = std::variant<DisplayPayload, platform::ShareableApp, platform::ShareableWindow>;
    std::string id;  // "d", "a" or "w" and the display, process or window id
    std::string title, subtitle;
    std::optional<base::Image> image;  // a thumbnail, or an application's icon
    Payload payload;
    std::optional<std::string> appGroup;  // windows only: the owning application's name
    std::optional<base::Image> appIcon;

    // What streaming the row means; an application is placed on `mainDisplay`, the main display
    // at the moment of the choice.
    video::CaptureSource captureSource(std::uint32_t mainDisplay) const;
  };
  using Items = std::map<Tab, std::vector<Item>>;

  struct State {
    Tab tab = Tab::windows;
    std::string query;
    std::int64_t selectionIndex = 0;  // within `filtered()`
    Items items;                      // a missing section is an empty one
    bool loading = true;              // until the first look at the desktop is answered
  };

  // What the lists are built from.
  struct Catalog {
    platform::ShareableContent content;         // every window, also those out of sight
    std::set<std::uint32_t> onScreenWindowIDs;  // the windows on the current workspace
    std::vector<platform::RunningApp> runningApps;
    std::vector<platform::DisplayDesc> screens;  // for the displays' names
    std::optional<std::string> ownAppKey;        // none: this program cannot be told
    std::map<std::int32_t, base::Image> icons;   // by process id; one without an icon is missing
  };
  static Items buildItems(const Catalog& catalog);

  // What a picker reads of the computer. `content` and `thumbnail` are called away from the main
  // thread (one call at a time), the rest on it.
  struct Sources {
    std::function<base::Result<platform::ShareableContent>(bool onScreenOnly)> content;
    // A small picture of a window or a display, at most `width` by `height` pixels.
    std::function<std::optional<base::Image>(const Item::Payload&, int width, int height)>
        thumbnail;
    std::function<std::vector<platform::RunningApp>()> runningApps;
    // The icons of `apps`, by process id; one without an icon is missing.
    std::function<std::map<std::int32_t, base::Image>(
        const std::vector<platform::RunningApp>& apps)>
        icons;
    std::function<std::vector<platform::DisplayDesc>()> screens;
    std::function<std::uint32_t()> mainDisplayId;
    // This program's own app key, whose windows are never offered; none when it cannot be told.
    std::function<std::optional<std::string>()> ownAppKey;
  };
  static constexpr int kThumbnailWidth = 320, kThumbnailHeight = 200;

  static std::shared_ptr<PickerModel> make() {
    return std::shared_ptr<PickerModel>(new PickerModel);
  }

  const State& state() const { return m_model.state(); }
  const runtime::ObservableModel<State>& observable() const { return m_model; }
  base::Subscription subscribe(std::function<void(runtime::ModelField)> onChange) const {
    return m_model.subscribe(std::move(onChange));
  }

  // Reads the desktop on `worker`, shows the lists, then takes the thumbnails there one at a
  // time, windows first; every field changes on `main`. The model lives until the thumbnails
  // are done, whoever else lets it go. Once per model.
  void load(std::shared_ptr<const Sources> sources, runtime::Executor& main,
            runtime::Executor& worker);

  // The current section's rows that match the query, in list order.
  std::vector<Item> filtered() const;
  void setTab(Tab tab);
  void setQuery(std::string query);
  void setSelectionIndex(std::int64_t index);
  enum class Direction : std::uint8_t { up, down };
  // One row, wrapping round at either end; nothing on an empty list.
  void moveSelection(Direction direction);
  void cycleTab();
  // Replaces the picture of the row `id` of `tab`; nothing when there is no such row.
  void setImage(base::Image image, const std::string& id, Tab tab);
  // The selected row's item; none when the selection lies outside the list.
  std::optional<Item> selectedItem() const;
  // What streaming the selected row means, with the main display as it is now.
  std::optional<video::CaptureSource> selectedSource() const;

  // The lists, loaded: shown from now on (used by `load`, and by tests that script them).
  void setItems(Items items);

 private:
  PickerModel() = default;
  void loadThumbnails(std::shared_ptr<const Sources> sources, runtime::Executor& main,
                      runtime::Executor& worker);

  runtime::ObservableModel<State> m_model;
  std::shared_ptr<const Sources> m_sources;
};

}  // namespace qel::host::sources
