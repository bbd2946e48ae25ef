// Link types as a test scripts them: a kind per local address, Other for the rest. Lets a
// loopback test publish a Wi-Fi or wired link.
#pragma once

#include <map>
#include <mutex>

#include "platform/LinkTypes.hpp"

namespace qel::host::platform {

class SimLinkTypes final : public LinkTypes {
 public:
  // Any thread.
  void setKind(const asio::ip::address& local, InterfaceKind kind);
  InterfaceKind kindOf(const asio::ip::address& local) override;

 private:
  std::mutex m_mutex;
  std::map<asio::ip::address, InterfaceKind> m_kinds;
};

}  // namespace qel::host::platform
