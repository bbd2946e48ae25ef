// The options that only tell something about the program: "--help" (or "-h") and "--version".
// Either prints its text and ends the program at once, before anything is made or started. And
// the check that every argument is one the program knows, so that a mistyped option ends it with
// a word instead of starting it as if nothing had been asked.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qel::host::app {

enum class InformationOption { help, version };

// The first of the two options among the arguments (the program's path, the first, aside), or
// none; only exact spellings count.
std::optional<InformationOption> informationOption(std::span<const char* const> arguments);

// What the option prints to standard output, ending in a line feed.
std::string informationText(InformationOption option, std::string_view version);

// The first argument that is neither one of the program's options, nor the value of one that
// takes a value, nor one of the options Qt reads itself (-platform, -style, -reverse…); none when
// all are known. An option that takes a value may come last without one.
std::optional<std::string> unknownArgument(std::span<const char* const> arguments);

// What the program prints to standard error for `argument` before it ends, ending in a line feed.
std::string unknownArgumentText(std::string_view argument);

// The exit status after an unknown argument, as command-line programs report a usage error.
inline constexpr int kUsageExitStatus = 2;

}  // namespace qel::host::app
