// The options that only tell something about the program: "--help" (or "-h") and "--version".
// Either prints its text and ends the program at once, before anything is made or started.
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

}  // namespace qel::host::app
