// Tells a model's viewers which of its published fields was just assigned. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/Types.hpp"

namespace qel::platform {

template <class Field>
class ChangeNotifier {
 public:
  Subscription subscribe(std::function<void(Field)> onChange) {
    const auto token = m_next++;
    m_listeners->emplace(token, std::move(onChange));
    std::weak_ptr<Listeners> weak = m_listeners;
    return Subscription([weak, token] {
      if (auto listeners = weak.lock())
        listeners->erase(token);
    });
  }

  // A listener may subscribe or unsubscribe while it is told; the ones present at the start hear
  // of it.
  void notify(Field field) {
    std::vector<std::function<void(Field)>> listeners;
    for (const auto& [token, fn] : *m_listeners)
      listeners.push_back(fn);
    for (auto& fn : listeners)
      fn(field);
  }

 private:
  using Listeners = std::map<std::uint64_t, std::function<void(Field)>>;
  std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
  std::uint64_t m_next = 1;
};

}  // namespace qel::platform
