#pragma once

#include <cstddef>
#include <cstdint>

// Feeds the bytes as text to the profile decoder and to every decoder of the information and
// profile messages, re-encodes what decodes and checks that encoding, decoding and encoding again
// is stable. Traps on any broken invariant.
void fuzz_profile(const std::uint8_t* data, std::size_t size);
