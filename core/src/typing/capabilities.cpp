#include <algorithm>
#include <string>
#include <string_view>

#include "qel/constants.hpp"
#include "qel/typing.hpp"

namespace qel::typing {
namespace {

template <class Text>
HostCapabilities capabilities_of(std::span<const Text> names) noexcept {
  const auto advertised = [&](std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const Text& n) { return std::string_view(n) == name; });
  };
  HostCapabilities caps;
  caps.host_aware_keys = advertised(constants::capability_host_aware_keys());
  caps.text_input = advertised(constants::capability_text_input());
  caps.key_shortcut = advertised(constants::capability_key_shortcut());
  caps.layout_info = advertised(constants::capability_layout_info());
  caps.two_finger = advertised(constants::capability_two_finger());
  caps.pen_v2 = advertised(constants::capability_pen_v2());
  caps.profiles = advertised(constants::capability_profiles());
  caps.notice_codes = advertised(constants::capability_notice_codes());
  caps.host_stats = advertised(constants::capability_host_stats());
  return caps;
}

}  // namespace

HostCapabilities HostCapabilities::all() noexcept {
  return host_capabilities(std::span<const std::string_view>(wire::capability_names()));
}

HostCapabilities host_capabilities(std::span<const std::string> names) noexcept {
  return capabilities_of(names);
}

HostCapabilities host_capabilities(std::span<const std::string_view> names) noexcept {
  return capabilities_of(names);
}

}  // namespace qel::typing
