// Link types as a test scripts them: a kind per local address, Other for the rest, and whether
// each address can carry a connection (usable until said otherwise). Lets a loopback test publish
// a Wi-Fi or wired link, or take a link's network away.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/LinkTypes.hpp"

namespace qel::host::doubles {

class SimLinkTypes final : public platform::LinkTypes {
 public:
  // Any thread.
  void setKind(const asio::ip::address& local, platform::InterfaceKind kind);
  platform::InterfaceKind kindOf(const asio::ip::address& local) override;
  // Any thread: the watchers of `local` hear the change at once, on the calling thread.
  void setUsable(const asio::ip::address& local, bool usable);
  base::Subscription watchPath(const asio::ip::address& local,
                               std::function<void(bool usable)> onChange) override;
  // How many watches are running now.
  std::size_t watchCount() const;

 private:
  struct Watch {
    asio::ip::address local;
    std::shared_ptr<std::function<void(bool)>> onChange;
  };
  struct State {
    mutable std::mutex mutex;
    std::map<asio::ip::address, platform::InterfaceKind> kinds;
    std::map<asio::ip::address, bool> usable;
    std::map<std::uint64_t, Watch> watches;
    std::uint64_t next = 1;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace qel::host::doubles
