// One fuzz target for the whole core: every input goes to each area's entry.
#include <cstddef>
#include <cstdint>

#include "fuzz_capi.hpp"
#include "fuzz_json.hpp"
#include "fuzz_profile.hpp"
#include "fuzz_wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_json(data, size);
  fuzz_wire(data, size);
  fuzz_profile(data, size);
  fuzz_capi(data, size);
  return 0;
}
