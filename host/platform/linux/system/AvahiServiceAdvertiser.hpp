// Service announcement through the Avahi daemon (over D-Bus). Without a daemon a registration
// reports Waiting and goes ahead by itself once one appears; without a system bus, or after the
// daemon has gone away, it reports Waiting with the error and is tried again when it is
// re-registered. A name already taken on the network is replaced by Avahi's alternative.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Services.hpp"

namespace qel::host::linux_system {

std::unique_ptr<platform::ServiceAdvertiser> makeAvahiServiceAdvertiser();

// The name as a service may carry it: well-formed UTF-8 (each ill-formed sequence replaced) of at
// most 63 bytes, cut before the character that would pass them. Avahi refuses any other.
std::string avahiServiceName(std::string_view name);

}  // namespace qel::host::linux_system
