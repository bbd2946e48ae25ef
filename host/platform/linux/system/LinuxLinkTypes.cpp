/*
 * Tells what kind of interface carries a local address and reports when that address starts or
 * stops being usable. kindOf and watchPath look the address up in getifaddrs, comparing
 * IPv4-mapped IPv6 addresses as IPv4, and classifyInterface reads the interface's folder under the
 * given sysfs path. A route netlink socket subscribed to link and address groups is watched on the
 * watcher executor. Each burst of relevant messages makes PathWatches recheck every watch and call
 * those whose state flipped; the socket callback and subscriptions hold PathWatches only weakly,
 * so they do nothing once it is gone.
 */
#include "platform/linux/system/LinuxLinkTypes.hpp"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qel::host::linux_system {

namespace {

constexpr int kArpEthernet = 1;  // ARPHRD_ETHER, as sysfs "type" shows it

// IPv4 addresses reached through an IPv6 socket arrive mapped; compare them as IPv4.
asio::ip::address plain(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  return address;
}

std::optional<asio::ip::address> addressOf(const sockaddr* sa) {
  if (sa == nullptr)
    return std::nullopt;
  if (sa->sa_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, sa, sizeof in);
    asio::ip::address_v4::bytes_type bytes{};
    std::memcpy(bytes.data(), &in.sin_addr, bytes.size());
    return asio::ip::address_v4(bytes);
  }
  if (sa->sa_family == AF_INET6) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, sa, sizeof in6);
    asio::ip::address_v6::bytes_type bytes{};
    std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
    return asio::ip::address_v6(bytes, in6.sin6_scope_id);
  }
  return std::nullopt;
}

// Whether an interface up and running holds `wanted` now.
bool addressUsable(const asio::ip::address& wanted, ifaddrs* list) {
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    const auto address = addressOf(entry->ifa_addr);
    // The first entry carrying the address decides, even if the same address sits on another
    // interface too; an address found nowhere is unusable.
    if (address && plain(*address) == wanted)
      return (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
  }
  return false;
}

// The watched addresses and the kernel's routing messages about them.
struct PathWatches {
  struct Watch {
    asio::ip::address local;
    // This is the state last reported, or the one seen when the watch began; only flips from it
    // are told.
    bool usable = true;
    // The callback is shared so recheck can copy it out and call it after releasing the lock. A
    // callback copied just before its subscription ends may therefore still run once.
    std::shared_ptr<std::function<void(bool)>> onChange;
  };
  std::mutex mutex;
  std::map<std::uint64_t, Watch> watches;
  std::uint64_t next = 1;
  int socket = -1;  // closed by the facility, after its watch has ended

  // Whether the messages waiting tell of an address or an interface that changed.
  bool drainMessages() {
    bool relevant = false;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
      // The socket is read until it is empty, so its readiness clears and one answer covers the
      // whole burst.
      const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0)
        return relevant;
      auto left = static_cast<unsigned int>(got);
      for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
           header = NLMSG_NEXT(header, left)) {
        const auto type = header->nlmsg_type;
        // Only address and link changes count; other route messages are read and dropped.
        relevant = relevant || type == RTM_NEWADDR || type == RTM_DELADDR || type == RTM_NEWLINK ||
                   type == RTM_DELLINK;
      }
    }
  }

  // Every watch looked up again; the changed ones told, outside the lock.
  void recheck() {
    ifaddrs* list = nullptr;
    // If the interface list cannot be read, the states stay as they were and no callback is told.
    if (getifaddrs(&list) != 0)
      return;
    std::vector<std::pair<std::shared_ptr<std::function<void(bool)>>, bool>> told;
    {
      std::lock_guard lock(mutex);
      for (auto& [token, watch] : watches) {
        const bool usable = addressUsable(watch.local, list);
        if (usable != watch.usable) {
          watch.usable = usable;
          // Callbacks run only after the lock is released, so one may add or end a watch without
          // deadlocking on the mutex.
          told.emplace_back(watch.onChange, usable);
        }
      }
    }
    freeifaddrs(list);
    for (const auto& [onChange, usable] : told)
      (*onChange)(usable);
  }
};

class LinuxLinkTypes final : public platform::LinkTypes {
 public:
  LinuxLinkTypes(runtime::Executor& watcher, std::filesystem::path sysClassNet)
      : m_watcher(watcher),
        m_sys(std::move(sysClassNet)),
        m_watches(std::make_shared<PathWatches>()) {
    // Addresses and interfaces of both families coming and going.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    // If the socket cannot be made or bound, nothing is watched and every watch keeps its starting
    // state.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
      m_watches->socket = fd;
      m_readable = watcher.watchReadable(fd, [weak = std::weak_ptr<PathWatches>(m_watches)] {
        if (auto watches = weak.lock(); watches && watches->drainMessages())
          watches->recheck();
      });
    } else if (fd >= 0) {
      ::close(fd);
    }
  }

  // The watcher may not have begun watching yet: the socket is closed there, after the watch
  // (begun and) ended.
  ~LinuxLinkTypes() override {
    m_readable.reset();
    // fd is copied into the task because PathWatches may be released before the task runs.
    if (const int fd = m_watches->socket; fd >= 0)
      m_watcher.post([fd] { ::close(fd); });
  }
  LinuxLinkTypes(const LinuxLinkTypes&) = delete;
  LinuxLinkTypes& operator=(const LinuxLinkTypes&) = delete;

  platform::InterfaceKind kindOf(const asio::ip::address& local) override {
    const asio::ip::address wanted = plain(local);
    ifaddrs* list = nullptr;
    // Even a loopback address reports Other when the interface list cannot be read.
    if (getifaddrs(&list) != 0)
      return platform::InterfaceKind::Other;
    // A loopback address found on no interface is still Loopback.
    platform::InterfaceKind kind =
        wanted.is_loopback() ? platform::InterfaceKind::Loopback : platform::InterfaceKind::Other;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      const auto address = addressOf(entry->ifa_addr);
      if (!address || plain(*address) != wanted)
        continue;
      kind = classifyInterface(entry->ifa_name, (entry->ifa_flags & IFF_LOOPBACK) != 0, m_sys);
      break;
    }
    freeifaddrs(list);
    return kind;
  }

  base::Subscription watchPath(const asio::ip::address& local,
                               std::function<void(bool usable)> onChange) override {
    const asio::ip::address wanted = plain(local);
    ifaddrs* list = nullptr;
    // The starting state is taken before the lock is held, and a failed lookup starts the watch as
    // unusable.
    const bool usable = getifaddrs(&list) == 0 && addressUsable(wanted, list);
    if (list)
      freeifaddrs(list);
    std::lock_guard lock(m_watches->mutex);
    const auto token = m_watches->next++;
    m_watches->watches.emplace(
        token,
        PathWatches::Watch{wanted, usable,
                           std::make_shared<std::function<void(bool)>>(std::move(onChange))});
    // Ending the subscription after the LinuxLinkTypes is gone does nothing, since the weak
    // pointer no longer locks.
    return base::Subscription([weak = std::weak_ptr<PathWatches>(m_watches), token] {
      if (auto watches = weak.lock()) {
        std::lock_guard watchesLock(watches->mutex);
        watches->watches.erase(token);
      }
    });
  }

 private:
  runtime::Executor& m_watcher;
  std::filesystem::path m_sys;
  std::shared_ptr<PathWatches> m_watches;
  base::Subscription m_readable;
};

}  // namespace

platform::InterfaceKind classifyInterface(std::string_view name, bool isLoopback,
                                          const std::filesystem::path& sysClassNet) {
  if (isLoopback)
    return platform::InterfaceKind::Loopback;
  const std::filesystem::path folder = sysClassNet / std::string(name);
  std::error_code error;
  // Either the wireless or the phy80211 entry marks a Wi-Fi interface, and an error counts as
  // absent.
  if (std::filesystem::exists(folder / "wireless", error) ||
      std::filesystem::exists(folder / "phy80211", error))
    return platform::InterfaceKind::Wifi;
  int type = 0;
  // A type file that cannot be read leaves 0, which is not Ethernet.
  std::ifstream(folder / "type") >> type;
  // The Ethernet type alone is not enough: the device entry must exist too, so an Ethernet-type
  // interface without one is Other.
  if (type == kArpEthernet && std::filesystem::exists(folder / "device", error))
    return platform::InterfaceKind::Wired;
  return platform::InterfaceKind::Other;
}

std::unique_ptr<platform::LinkTypes> makeLinuxLinkTypes(runtime::Executor& watcher,
                                                        std::filesystem::path sysClassNet) {
  return std::make_unique<LinuxLinkTypes>(watcher, std::move(sysClassNet));
}

}  // namespace qel::host::linux_system
