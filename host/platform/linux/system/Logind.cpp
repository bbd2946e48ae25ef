#include "platform/linux/system/Logind.hpp"

namespace qel::host::linux_system::logind {

std::expected<void, std::string> answers(DBusBus& bus) {
  // A property every logind has: asking for it also starts one that waits to be activated.
  auto reply =
      bus.call({kService, kManagerPath, kPropertiesInterface, "Get"}, [](DBusMessageIter& args) {
        appendDBusString(args, kManagerInterface);
        appendDBusString(args, "IdleAction");
      });
  if (!reply)
    return std::unexpected(reply.error());
  return {};
}

}  // namespace qel::host::linux_system::logind
