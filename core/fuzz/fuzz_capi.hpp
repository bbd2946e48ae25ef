// Fuzz target for the C interface: malformed serialised buffers, lengths and scalars for every
// entry point, and arbitrary method names and argument texts for qel_json_api_call.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs one input as a sequence of calls. Aborts when an entry point answers an impossible
// outcome (an unknown status code, a malformed error value, an error buffer on success).
void fuzz_capi(const std::uint8_t* data, std::size_t size);
