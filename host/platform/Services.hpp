// Announcing the control port on the local network and looking for services there: the stand-in
// for the Bonjour service of the listener and for the browser of the local-network probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Types.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::platform {

enum class ServiceState : std::uint8_t { Setup, Waiting, Ready, Failed, Cancelled };

// One registered service. Destroying it withdraws the service.
class Advertisement {
 public:
  virtual ~Advertisement() = default;
  // Withdraws the service and registers it again under the same name, type and port.
  virtual void reregister() = 0;
};

class ServiceAdvertiser {
 public:
  virtual ~ServiceAdvertiser() = default;
  // Registers a service of `type` (for example "_qelhost._tcp") in the default domain, with no
  // TXT record, for `port`. `onState` runs on `callbacks` (the network queue), which outlives
  // the advertisement: Ready once the registration is confirmed, Waiting while it cannot be made
  // (no daemon, a name conflict being resolved), Failed when it never will be.
  virtual std::unique_ptr<Advertisement> advertise(
      runtime::Executor& callbacks, std::string name, std::string type, std::uint16_t port,
      std::function<void(ServiceState, std::optional<base::PlatformError>)> onState) = 0;
};

// One running browse. Destroying it cancels the browse: no callback runs after that.
class Browse {
 public:
  virtual ~Browse() = default;
};

class ServiceBrowser {
 public:
  virtual ~ServiceBrowser() = default;
  // Browses for services of `type` in `domain`. The callbacks run on `callbacks` (the network
  // queue), which outlives the browse: the browse's state, with the DNS-SD error code of a failed
  // or waiting browse (-65570 when the system's policy refuses it), and the number of services
  // found each time that set changes.
  virtual std::unique_ptr<Browse> browse(
      runtime::Executor& callbacks, std::string type, std::string domain,
      std::function<void(ServiceState, std::optional<int> dnsSdError)> onState,
      std::function<void(std::size_t resultCount)> onResults) = 0;
};

// The DNS-SD error of a browse that the system's policy refuses.
inline constexpr int kDnsSdPolicyDenied = -65570;

}  // namespace qel::host::platform
