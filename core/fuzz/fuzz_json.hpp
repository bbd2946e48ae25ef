#pragma once

#include <cstddef>
#include <cstdint>

// Parses the bytes, reads the value with the strict readers and checks that writing and parsing
// again is stable. Traps on any broken invariant.
void fuzz_json(const std::uint8_t* data, std::size_t size);
