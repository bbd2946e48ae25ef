#include "platform/linux/LinuxLinkTypes.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace qel::host::platform {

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

class LinuxLinkTypes final : public LinkTypes {
 public:
  explicit LinuxLinkTypes(std::filesystem::path sysClassNet) : m_sys(std::move(sysClassNet)) {}

  InterfaceKind kindOf(const asio::ip::address& local) override {
    const asio::ip::address wanted = plain(local);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
      return InterfaceKind::Other;
    InterfaceKind kind = wanted.is_loopback() ? InterfaceKind::Loopback : InterfaceKind::Other;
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

 private:
  std::filesystem::path m_sys;
};

}  // namespace

InterfaceKind classifyInterface(std::string_view name, bool isLoopback,
                                const std::filesystem::path& sysClassNet) {
  if (isLoopback)
    return InterfaceKind::Loopback;
  const std::filesystem::path folder = sysClassNet / std::string(name);
  std::error_code error;
  if (std::filesystem::exists(folder / "wireless", error) ||
      std::filesystem::exists(folder / "phy80211", error))
    return InterfaceKind::Wifi;
  int type = 0;
  std::ifstream(folder / "type") >> type;
  if (type == kArpEthernet && std::filesystem::exists(folder / "device", error))
    return InterfaceKind::Wired;
  return InterfaceKind::Other;
}

std::unique_ptr<LinkTypes> makeLinuxLinkTypes(std::filesystem::path sysClassNet) {
  return std::make_unique<LinuxLinkTypes>(std::move(sysClassNet));
}

}  // namespace qel::host::platform
