/*
 * Reads the command line before the program builds anything. informationOption() looks for the
 * help or version options and informationText() gives what each prints. unknownArgument() walks
 * the arguments against four lists: the program's own flags and options that take a value, matched
 * exactly, and Qt's flags and options that take a value, matched after their dashes are taken off.
 * An option that takes a value makes the walk skip the next argument as well, so "-style fusion"
 * passes while "--stylx" is reported.
 */
#include "app/InformationOptions.hpp"

#include <algorithm>
#include <array>

namespace qel::host::app {
namespace {

// The program's own options that take the next argument as their value.
constexpr std::array<std::string_view, 9> kOptionsWithValue{
    "--ui-preview",       "--ui-preview-state",      "--ui-preview-android",
    "--ui-preview-adb",   "--ui-preview-layout",     "--ui-preview-tab",
    "--ui-preview-width", "--ui-preview-appearance", "--ui-preview-snapshot"};
// The help and version flags are listed here too, so the unknown-argument check lets them through
// even though informationOption() handles them first.
constexpr std::array<std::string_view, 7> kFlags{"--help",
                                                 "-h",
                                                 "--version",
                                                 "--probe-permissions",
                                                 "--ui-preview-key-editor",
                                                 "--ui-preview-rtl",
                                                 "--ui-preview-large-text"};
// Qt's own, which QApplication takes out of the arguments (with one dash or two).
constexpr std::array<std::string_view, 12> kQtOptionsWithValue{
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "display",
    "style",           "stylesheet",         "session",       "name"};
constexpr std::array<std::string_view, 5> kQtFlags{"reverse", "nograb", "dograb", "sync",
                                                   "widgetcount"};

// An exact comparison: a prefix or a different case does not match.
bool isOneOf(std::string_view argument, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), argument) != names.end();
}

// The name of a Qt option without its dashes; empty for anything else.
std::string_view qtName(std::string_view argument) {
  // Two dashes are tried before one, because "--style" also starts with "-"; taking off one dash
  // would leave "-style", which is in no list.
  if (argument.starts_with("--"))
    argument.remove_prefix(2);
  else if (argument.starts_with("-"))
    argument.remove_prefix(1);
  else
    return {};
  // For "-" alone this is empty, and an empty name matches no Qt option, so that argument is
  // reported as unknown.
  return argument;
}

}  // namespace

// Index 0, the program's path, is skipped, and null entries are passed over. The first match wins,
// so "--version --help" yields version. "-help" and "--HELP" match nothing here.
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

// Any option other than version gets the help text.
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
         "                           running\n"
         "\n"
         "With --ui-preview:\n"
         "  --ui-preview-state NAME        the setup checklist's sample state (accessibility,\n"
         "                                 ready, relaunch, stale, checking, no-daemon, wayland)\n"
         "  --ui-preview-android NAME      the USB cable's sample state (none, needs-adb, held,\n"
         "                                 connected, ...)\n"
         "  --ui-preview-adb NAME          the adb download's sample state, or sheet\n"
         "  --ui-preview-layout ID         the keyboard layout the key labels follow\n"
         "  --ui-preview-tab NAME          the profile's first tab: quickKeys, gestures or pen\n"
         "  --ui-preview-key-editor        open the Quick Key editor on the first key\n"
         "  --ui-preview-appearance NAME   light or dark\n"
         "  --ui-preview-rtl               lay the windows out right to left\n"
         "  --ui-preview-large-text        use larger text\n"
         "  --ui-preview-width POINTS      the windows' content width\n"
         "  --ui-preview-snapshot DIR      write a picture of each window into DIR and exit\n";
}

// Qt names are also accepted with two dashes or with one, for example "--reverse" or "-reverse",
// because qtName() takes off either.
std::optional<std::string> unknownArgument(std::span<const char* const> arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (!arguments[i])
      continue;
    const std::string_view argument(arguments[i]);
    if (isOneOf(argument, kFlags) || isOneOf(qtName(argument), kQtFlags))
      continue;
    if (isOneOf(argument, kOptionsWithValue) || isOneOf(qtName(argument), kQtOptionsWithValue)) {
      // When the option is the last argument, this pushes i past the end and the loop ends with no
      // unknown argument, as a value may be missing.
      ++i;  // its value, whatever it looks like
      continue;
    }
    // The argument is returned as a copy, so the result does not depend on the argument array
    // living on.
    return std::string(argument);
  }
  return std::nullopt;
}

std::string unknownArgumentText(std::string_view argument) {
  // Only the leading dash picks the wording: "-x" gives "unknown option “-x”", while "foo" gives
  // "unexpected argument “foo”".
  const bool isOption = argument.starts_with("-");
  return "qelhost: " + std::string(isOption ? "unknown option " : "unexpected argument ") + "“" +
         std::string(argument) + "”\nTry “qelhost --help” for the options.\n";
}

}  // namespace qel::host::app
