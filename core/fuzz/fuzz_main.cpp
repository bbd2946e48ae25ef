// One fuzz target for the whole core: every input goes to each area's entry.
#include <cstddef>
#include <cstdint>

#include "fuzz_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_json(data, size);
  return 0;
}
