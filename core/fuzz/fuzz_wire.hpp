#pragma once

#include <cstddef>
#include <cstdint>

// Feeds the bytes to the key packet and pencil packet decoders and, as text, to the text,
// keyShortcut and gesture decoders; whatever decodes is encoded again and must come back
// unchanged. Traps on any broken invariant.
void fuzz_wire(const std::uint8_t* data, std::size_t size);
