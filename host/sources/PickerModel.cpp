/*
 * Holds the picker's observable state and fills it in two passes: load reads the desktop on the
 * worker executor and builds the lists on the main one through buildItems, then loadThumbnails
 * fetches pictures one by one on the worker and posts each back through setImage. Every posted
 * task holds a shared_ptr to the model, keeping it alive until the last has run. The selection is
 * an index into filtered(), which changing section or query resets to 0.
 */
#include "sources/PickerModel.hpp"

#include <algorithm>
#include <utility>

#include "base/UnicodeText.hpp"

namespace qel::host::sources {
namespace {

using State = PickerModel::State;

// The query must already be lowercased; only the text is lowercased here.
bool contains(const std::string& text, const std::string& lowercasedQuery) {
  return base::lowercased(text).find(lowercasedQuery) != std::string::npos;
}

}  // namespace

void PickerModel::load(std::shared_ptr<const Sources> sources, runtime::Executor& main,
                       runtime::Executor& worker) {
  // Kept for selectedSource, which asks for the main display at the moment of choice.
  m_sources = sources;
  worker.post([self = shared_from_this(), sources, &main, &worker] {
    auto all =
        sources->content
            ? sources->content(false)
            : base::Result<platform::ShareableContent>(std::unexpected(base::PlatformError{}));
    if (!all) {
      // Nothing could be read: the lists stay empty.
      main.post([self] { self->m_model.set<&State::loading>(false); });
      return;
    }
    // Without the windows in sight, every window counts as out of sight.
    std::set<std::uint32_t> onScreen;
    // Both reads run in this one worker task, one after the other, as content allows only one call
    // at a time.
    if (auto visible = sources->content(true))
      for (const auto& window : visible->windows)
        onScreen.insert(window.id);
    // main and worker are held by reference, so both executors must outlive every posted task.
    main.post([self, sources, &main, &worker, content = std::move(*all),
               onScreen = std::move(onScreen)]() mutable {
      Catalog catalog{
          .content = std::move(content),
          .onScreenWindowIDs = std::move(onScreen),
          .runningApps =
              sources->runningApps ? sources->runningApps() : std::vector<platform::RunningApp>{},
          .screens = sources->screens ? sources->screens() : std::vector<platform::DisplayDesc>{},
          .ownAppKey = sources->ownAppKey ? sources->ownAppKey() : std::nullopt,
          .icons = {}};
      // Icons are looked up from the running applications, so they are asked for after that list.
      if (sources->icons)
        catalog.icons = sources->icons(catalog.runningApps);
      self->setItems(buildItems(catalog));
      // Thumbnails start only now, since loadThumbnails reads the items just set.
      self->loadThumbnails(sources, main, worker);
    });
  });
}

// Strictly one picture at a time, the windows first: the section the picker opens on fills
// first, and the desktop is never asked for many at once.
void PickerModel::loadThumbnails(std::shared_ptr<const Sources> sources, runtime::Executor& main,
                                 runtime::Executor& worker) {
  if (!sources->thumbnail)
    return;
  std::vector<std::pair<Tab, Item>> wanted;
  // Windows before displays; the applications section is not queued, its rows keeping the icons
  // from buildItems.
  for (const Tab tab : {Tab::windows, Tab::displays}) {
    const auto found = state().items.find(tab);
    if (found != state().items.end())
      for (const auto& item : found->second)
        wanted.emplace_back(tab, item);
  }
  worker.post([self = shared_from_this(), sources, &main, wanted = std::move(wanted)] {
    for (const auto& [tab, item] : wanted) {
      // The pictures are taken in turn within this one task, each posted back alone, so rows
      // update as pictures arrive.
      auto image = sources->thumbnail(item.payload, kThumbnailWidth, kThumbnailHeight);
      if (!image)
        continue;  // the row keeps its symbol
      main.post([self, tab, id = item.id, image = std::move(*image)]() mutable {
        self->setImage(std::move(image), id, tab);
      });
    }
  });
}

std::vector<PickerModel::Item> PickerModel::filtered() const {
  const auto found = state().items.find(state().tab);
  if (found == state().items.end())
    return {};
  if (state().query.empty())
    return found->second;
  const auto query = base::lowercased(state().query);
  std::vector<Item> matches;
  for (const auto& item : found->second)
    if (contains(item.title, query) || contains(item.subtitle, query))
      matches.push_back(item);
  return matches;
}

void PickerModel::setTab(Tab tab) {
  m_model.set<&State::tab>(tab);
  m_model.set<&State::selectionIndex>(0);
}

void PickerModel::setQuery(std::string query) {
  m_model.set<&State::query>(std::move(query));
  m_model.set<&State::selectionIndex>(0);
}

void PickerModel::setSelectionIndex(std::int64_t index) {
  m_model.set<&State::selectionIndex>(index);
}

void PickerModel::moveSelection(Direction direction) {
  const auto count = static_cast<std::int64_t>(filtered().size());
  if (count == 0)
    return;
  const std::int64_t step = direction == Direction::up ? -1 : 1;
  // The index may be stale (outside the list); the modulo brings it back in either way.
  const auto moved = ((state().selectionIndex + step) % count + count) % count;
  m_model.set<&State::selectionIndex>(moved);
}

void PickerModel::cycleTab() {
  // Wraps from windows (2) back to displays (0).
  const auto next = (static_cast<int>(state().tab) + 1) % static_cast<int>(kTabs.size());
  setTab(kTabs[static_cast<std::size_t>(next)]);
}

void PickerModel::setImage(base::Image image, const std::string& id, Tab tab) {
  const auto found = state().items.find(tab);
  if (found == state().items.end())
    return;
  // The section is copied, one row changed and the whole map set back, so observers see one change
  // to items.
  auto list = found->second;
  const auto item = std::ranges::find(list, id, &Item::id);
  if (item == list.end())
    return;
  item->image = std::move(image);
  auto items = state().items;
  items[tab] = std::move(list);
  m_model.set<&State::items>(std::move(items));
}

std::optional<PickerModel::Item> PickerModel::selectedItem() const {
  const auto rows = filtered();
  const auto index = state().selectionIndex;
  // Catches a negative index and one left stale by a shorter filtered list.
  if (index < 0 || index >= static_cast<std::int64_t>(rows.size()))
    return std::nullopt;
  return rows[static_cast<std::size_t>(index)];
}

std::optional<video::CaptureSource> PickerModel::selectedSource() const {
  const auto item = selectedItem();
  if (!item)
    return std::nullopt;
  // Without a mainDisplayId source, applications are placed on display 0.
  const bool known = m_sources && m_sources->mainDisplayId;
  return item->captureSource(known ? m_sources->mainDisplayId() : 0);
}

void PickerModel::setItems(Items items) {
  m_model.set<&State::items>(std::move(items));
  // Items are set before loading turns false, so an observer of loading finds the lists in place.
  m_model.set<&State::loading>(false);
}

}  // namespace qel::host::sources
