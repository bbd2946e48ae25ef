// Vocabulary of the events the input injector posts.
#pragma once

#include <cstdint>

namespace qel::host::SyntheticEvents {

// The tool a tablet announces in proximity.
enum class PenTool : std::uint8_t { Pen, Eraser };

}  // namespace qel::host::SyntheticEvents
