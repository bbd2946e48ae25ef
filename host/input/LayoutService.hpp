// The keyboard layout the user types with, for the whole host: the maps of the current layout and
// of the current ASCII-capable layout, kept up to date with the user's layout changes, key lookups
// for the key injector from any thread, and the layout information the tablet is sent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <qel/wire_messages.hpp>

#include "input/KeyboardLayoutMap.hpp"
#include "platform/KeyboardLayouts.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::input {

class LayoutService {
 public:
  using MapPtr = std::shared_ptr<const KeyboardLayoutMap>;

  // Main thread. Has no maps until `start`. `layouts` and `logs` outlive the service.
  LayoutService(platform::KeyboardLayouts& layouts, runtime::LogSink& logs);
  LayoutService(const LayoutService&) = delete;
  LayoutService& operator=(const LayoutService&) = delete;

  // Main thread. Refreshes once and follows the user's layout changes from then on; nothing when
  // already following. Neither `onChange` nor the change notification is called for this first
  // refresh.
  void start();
  // Main thread. Rebuilds both maps from the layouts the system reports now; a current layout
  // without key data is stood in for by the ASCII-capable one.
  void refresh();
  // Main thread. Makes the layout with that identifier current (and the ASCII-capable one too
  // when it is ASCII-capable) without telling anyone; an unknown identifier changes nothing.
  void forceLayout(std::string_view id);
  // Main thread. The map of a layout, translated once per identifier and then kept.
  MapPtr layoutMap(const platform::InputSourceInfo& source);

  // Any thread: shared immutable snapshots.
  MapPtr current() const;
  MapPtr asciiCapable() const;
  // Any thread. The key that types `text` on the current layout, else on the ASCII-capable one
  // (unless that is the same layout); none when neither has it.
  std::optional<KeyboardLayoutMap::KeyLookup> keyFor(std::string_view text,
                                                     std::uint8_t flags) const;
  // Any thread. What the tablet is told about the current layout; none without a current map.
  std::optional<wire::LayoutInfoMessage> currentInfo() const;

  // Called on the main thread after each layout change with the new layout's information.
  std::function<void(const wire::LayoutInfoMessage&)> onChange;
  // The change notification: `changed` runs on the main thread after each layout change, after
  // `onChange`, until the subscription ends. Main thread.
  base::Subscription observeDidChange(std::function<void()> changed);

 private:
  struct Observers {
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks;
  };

  void inputSourceChanged();
  std::pair<MapPtr, MapPtr> snapshot() const;

  platform::KeyboardLayouts& m_layouts;
  runtime::Logger m_log;
  mutable std::mutex m_lock;  // guards m_current and m_asciiCapable; held only to copy or assign
  MapPtr m_current;
  MapPtr m_asciiCapable;
  std::map<std::string, MapPtr, std::less<>> m_cache;  // main thread
  std::shared_ptr<Observers> m_observers = std::make_shared<Observers>();
  base::Subscription m_observer;  // the registration for layout changes, once started
};

}  // namespace qel::host::input
