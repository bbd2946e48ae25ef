#include "app/InformationOptions.hpp"

namespace qel::host::app {

std::optional<InformationOption> informationOption(std::span<const char* const> arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (!arguments[i])
      continue;
    const std::string_view argument(arguments[i]);
    if (argument == "--help" || argument == "-h")
      return InformationOption::help;
    if (argument == "--version")
      return InformationOption::version;
  }
  return std::nullopt;
}

std::string informationText(InformationOption option, std::string_view version) {
  if (option == InformationOption::version)
    return "qelhost " + std::string(version) + "\n";
  return "Usage: qelhost [option]\n"
         "Turns a tablet running Qeltab or Qelbot into a pen display for this computer. Without "
         "an\n"
         "option it starts in the system tray (or with its window open, where the desktop has no\n"
         "tray) and waits for tablets; started again, it opens the window of the running copy.\n"
         "\n"
         "Options:\n"
         "  -h, --help               print this text and exit\n"
         "  --version                print the version and exit\n"
         "  --probe-permissions      print whether input and screen capture are allowed, and exit\n"
         "  --ui-preview WINDOWS     show sample windows (setup, profiles or all) instead of\n"
         "                           running; --ui-preview-snapshot DIR writes their pictures\n";
}

}  // namespace qel::host::app
