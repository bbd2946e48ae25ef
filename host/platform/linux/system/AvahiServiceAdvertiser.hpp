// Service announcement through the Avahi daemon (over D-Bus). Without a daemon a registration
// reports Waiting and goes ahead by itself once one appears; without a system bus, or after the
// daemon has gone away, it reports Waiting with the error and is tried again when it is
// re-registered. A name already taken on the network is replaced by Avahi's alternative.
#pragma once

#include <memory>

#include "platform/Services.hpp"

namespace qel::host::platform {

std::unique_ptr<ServiceAdvertiser> makeAvahiServiceAdvertiser();

}  // namespace qel::host::platform
