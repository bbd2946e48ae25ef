// Tells every subscriber which field of a model was assigned. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/Types.hpp"

namespace qel::platform {

template <class Field>
class ChangeNotifier {
 public:
  // Ends when the subscription does, even after the notifier has gone.
  Subscription subscribe(std::function<void(Field)> callback) {
    const std::uint64_t id = m_state->next++;
    m_state->callbacks.emplace(id, std::move(callback));
    return Subscription([weak = std::weak_ptr<State>(m_state), id] {
      if (auto state = weak.lock())
        state->callbacks.erase(id);
    });
  }

  // A subscriber may end its own or another subscription while it is called.
  void notify(Field field) {
    const auto state = m_state;
    for (auto it = state->callbacks.begin(); it != state->callbacks.end();) {
      const std::uint64_t id = it->first;
      auto callback = it->second;
      callback(field);
      it = state->callbacks.upper_bound(id);
    }
  }

 private:
  struct State {
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void(Field)>> callbacks;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace qel::platform
