// How a shortcut with per-host keys looks from one host, and how an edit made for one host is
// written back without disturbing the key the other host keeps for itself.
#include "qel/profile.hpp"

namespace qel::profile {
namespace {

const std::optional<HostShortcut>& entry_for(const HostShortcuts& hosts, modifiers::HostOs host) {
  return host == modifiers::HostOs::Windows ? hosts.windows : hosts.mac;
}

}  // namespace

Shortcut Shortcut::for_host(modifiers::HostOs host) const {
  // The host entry's own kept members describe that entry, not the shortcut: they stay behind.
  Shortcut resolved{key, modifiers, extra, std::nullopt};
  if (hosts) {
    if (const auto& own = entry_for(*hosts, host)) {
      resolved.key = own->key;
      resolved.modifiers = own->modifiers;
    }
  }
  return resolved;
}

Shortcut Shortcut::with_host_edit(const Shortcut& edited, modifiers::HostOs host) const {
  Shortcut result = *this;
  if (result.hosts) {
    auto& own = host == modifiers::HostOs::Windows ? result.hosts->windows : result.hosts->mac;
    if (own) {
      own->key = edited.key;
      own->modifiers = edited.modifiers;
      return result;
    }
  }
  // Without an entry of its own the host uses the shared key; any entry of the other host keeps
  // applying there.
  result.key = edited.key;
  result.modifiers = edited.modifiers;
  return result;
}

Shortcut shortcut_for_host(const Shortcut& shortcut, modifiers::HostOs host) {
  return shortcut.for_host(host);
}

Shortcut shortcut_with_host_edit(const Shortcut& shortcut, const Shortcut& edited,
                                 modifiers::HostOs host) {
  return shortcut.with_host_edit(edited, host);
}

bool shortcut_has_host_overrides(const Shortcut& shortcut) {
  return shortcut.hosts && (shortcut.hosts->mac || shortcut.hosts->windows);
}

Shortcut named_shortcut(keys::NamedKey key, std::uint8_t modifiers) {
  Shortcut shortcut;
  shortcut.key = wire::KeySpec::from_named(key);
  shortcut.modifiers = modifiers;
  return shortcut;
}

}  // namespace qel::profile
