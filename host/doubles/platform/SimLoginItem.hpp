// A login item that is only a flag, with changes that can be made to fail.
#pragma once

#include <optional>
#include <string>

#include "platform/LoginItem.hpp"

namespace qel::host::doubles {

class SimLoginItem final : public platform::LoginItem {
 public:
  bool enabled() override { return m_enabled; }
  std::expected<void, std::string> setEnabled(bool enabled) override;

  void setState(bool enabled) { m_enabled = enabled; }
  // The next changes fail with `text` and change nothing (none: they work again).
  void failChanges(std::optional<std::string> text) { m_failure = std::move(text); }

 private:
  bool m_enabled = false;
  std::optional<std::string> m_failure;
};

}  // namespace qel::host::doubles
