// Global shortcuts as a test scripts them: registrations are recorded, combinations can be made
// to be refused, and the test presses combinations.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/HotKeys.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::doubles {

class SimHotKeys final : public platform::HotKeys {
 public:
  struct Combination {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    auto operator<=>(const Combination&) const = default;
  };

  // Presses are reported on `main`.
  explicit SimHotKeys(runtime::Executor& main);

  // Registrations of this combination answer `code` (0 takes it again).
  void refuse(Combination combination, std::int32_t code);
  // The user presses the combination: its holder hears it on main. False when none holds it.
  bool press(Combination combination);
  // The combinations taken, by id.
  const std::map<std::uint32_t, Combination>& registered() const { return m_registered; }
  void setSymbolicHotKeys(std::optional<std::vector<platform::SymbolicHotKey>> list) {
    m_symbolic = std::move(list);
  }

  std::int32_t registerKey(std::uint32_t id, std::uint32_t macKeyCode,
                           std::uint32_t modifiers) override;
  void unregisterKey(std::uint32_t id) override;
  base::Subscription onPressed(std::function<void(std::uint32_t id)> pressed) override;
  std::optional<std::vector<platform::SymbolicHotKey>> symbolicHotKeys() override {
    return m_symbolic;
  }

 private:
  struct Listeners {
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void(std::uint32_t)>> byToken;
  };
  runtime::Executor& m_main;
  std::map<Combination, std::int32_t> m_refusals;
  std::map<std::uint32_t, Combination> m_registered;
  std::optional<std::vector<platform::SymbolicHotKey>> m_symbolic =
      std::vector<platform::SymbolicHotKey>{};
  std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
};

}  // namespace qel::host::doubles
