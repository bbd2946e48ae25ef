/*
 * Keeps the host's current and ASCII-capable keyboard maps. refresh asks the platform for both
 * layouts, builds or reuses a cached map per source identifier, and swaps the two shared pointers
 * under a mutex. Readers on other threads take both pointers together through snapshot, so keyFor
 * and currentInfo search one consistent pair without holding the lock. start registers for layout
 * changes after the first refresh, and each change refreshes, hands the new layout information to
 * onChange, then calls the subscribed observers. forceLayout builds an uncached map and installs
 * it without notifying anyone.
 */
#include "input/LayoutService.hpp"

#include <utility>
#include <vector>

namespace qel::host::input {

LayoutService::LayoutService(platform::KeyboardLayouts& layouts, runtime::LogSink& logs)
    : m_layouts(layouts), m_log(logs, runtime::kHostSubsystem, "layout") {}

void LayoutService::start() {
  if (m_observer)
    return;
  // The maps exist before the change handler is registered; refresh itself never calls onChange or
  // the observers, only inputSourceChanged does.
  refresh();
  // The registration ends with the service, so the handler never outlives it.
  m_observer = m_layouts.onSelectedLayoutChanged([this] { inputSourceChanged(); });
}

LayoutService::MapPtr LayoutService::layoutMap(const platform::InputSourceInfo& source) {
  // A layout seen before gets its first map back without asking the platform to translate again.
  if (const auto cached = m_cache.find(source.id); cached != m_cache.end())
    return cached->second;
  const auto texts = m_layouts.translate(source.id);
  // A source the platform cannot translate returns null and is not cached, so a later call for it
  // tries again.
  if (!texts)
    return nullptr;
  auto map = std::make_shared<const KeyboardLayoutMap>(KeyboardLayoutMap::build(source, *texts));
  m_cache.emplace(source.id, map);
  return map;
}

void LayoutService::refresh() {
  const auto currentSource = m_layouts.currentLayout();
  const auto asciiSource = m_layouts.currentAsciiCapableLayout();
  MapPtr asciiMap = asciiSource ? layoutMap(*asciiSource) : nullptr;
  MapPtr currentMap = currentSource ? layoutMap(*currentSource) : nullptr;
  // Falling back here means m_current is null only when the ASCII-capable map is null too.
  if (!currentMap)
    currentMap = asciiMap;
  {
    // Both maps are built before the lock is taken; only the pointer assignment is guarded, so
    // readers never wait on translation.
    std::scoped_lock lock(m_lock);
    m_current = currentMap;
    m_asciiCapable = asciiMap;
  }
  m_log.info("layout: %{public}s (ASCII: %{public}s)",
             currentMap ? currentMap->sourceID : std::string("none"),
             asciiMap ? asciiMap->sourceID : std::string("none"));
}

void LayoutService::forceLayout(std::string_view id) {
  const auto source = m_layouts.findLayout(id);
  if (!source)
    return;
  // Not cached: a preview must not stand in for what the system reports under that identifier.
  const auto texts = m_layouts.translate(source->id);
  if (!texts)
    return;
  auto map = std::make_shared<const KeyboardLayoutMap>(KeyboardLayoutMap::build(*source, *texts));
  std::scoped_lock lock(m_lock);
  // A forced layout that is not ASCII-capable leaves the previous ASCII-capable map in place, so
  // keyFor can still fall back to it.
  if (map->isASCIICapable)
    m_asciiCapable = map;
  m_current = std::move(map);
}

// Both pointers are copied under one lock, so the caller gets a pair set by the same refresh or
// forceLayout.
std::pair<LayoutService::MapPtr, LayoutService::MapPtr> LayoutService::snapshot() const {
  std::scoped_lock lock(m_lock);
  return {m_current, m_asciiCapable};
}

LayoutService::MapPtr LayoutService::current() const {
  // Each call takes its own snapshot, so separate calls to current and asciiCapable can straddle
  // an update.
  return snapshot().first;
}

LayoutService::MapPtr LayoutService::asciiCapable() const {
  return snapshot().second;
}

std::optional<KeyboardLayoutMap::KeyLookup> LayoutService::keyFor(std::string_view text,
                                                                  std::uint8_t flags) const {
  const auto [currentMap, asciiMap] = snapshot();
  if (currentMap) {
    if (auto hit = currentMap->keyFor(text, flags))
      return hit;
  }
  // The second search is skipped when both maps share a source identifier, since it would repeat
  // the first; with no current map the ASCII-capable map is still searched.
  if (!asciiMap || (currentMap && currentMap->sourceID == asciiMap->sourceID))
    return std::nullopt;
  return asciiMap->keyFor(text, flags);
}

std::optional<wire::LayoutInfoMessage> LayoutService::currentInfo() const {
  // The pointer is read once, so every field below comes from the same map.
  const MapPtr map = current();
  if (!map)
    return std::nullopt;
  wire::LayoutInfoMessage info;
  info.id = map->sourceID;
  info.name = map->localizedName;
  info.short_name = map->familyName();
  info.labels = map->labels();
  return info;
}

base::Subscription LayoutService::observeDidChange(std::function<void()> changed) {
  // Identifiers count up from zero and are not reused, so ending an old subscription cannot remove
  // a newer callback.
  const std::uint64_t id = m_observers->next++;
  m_observers->callbacks.emplace(id, std::move(changed));
  // Only a weak pointer is captured, so ending the subscription after the service is gone does
  // nothing.
  return base::Subscription([weak = std::weak_ptr<Observers>(m_observers), id] {
    if (const auto observers = weak.lock())
      observers->callbacks.erase(id);
  });
}

void LayoutService::inputSourceChanged() {
  refresh();
  // onChange runs only when a current map exists, but the observers below are called either way.
  if (const auto info = currentInfo(); info && onChange)
    onChange(*info);
  // An observer may end its own or another's subscription while being told.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, callback] : m_observers->callbacks)
    ids.push_back(id);
  for (const std::uint64_t id : ids) {
    // Each identifier is looked up again just before its call, so a callback removed by an earlier
    // one is skipped.
    const auto found = m_observers->callbacks.find(id);
    if (found != m_observers->callbacks.end()) {
      // The callback is copied out of the map first, so it stays alive even if it ends its own
      // subscription while running.
      const auto callback = found->second;
      callback();
    }
  }
}

}  // namespace qel::host::input
