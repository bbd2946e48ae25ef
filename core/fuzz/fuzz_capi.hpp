// Fuzz target for the C interface: malformed serialised buffers, lengths and scalars for every
// entry point, and arbitrary method names and argument texts for qel_json_api_call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One call an input made and what it answered.
struct CapiOutcome {
  std::string call;  // the entry point without qel_, or "json_api_call"
  int code = -1;     // QelStatus.code
  std::vector<std::uint8_t> error;
  // Why the status is impossible (an unknown code, a malformed error value, an error buffer on
  // success), or empty.
  std::string impossible;
  bool operator==(const CapiOutcome&) const = default;
};

// Runs one input as a sequence of calls and answers what each answered.
std::vector<CapiOutcome> run_capi(const std::uint8_t* data, std::size_t size);

// The byte that makes an input call this entry point (named without qel_); 0xFF when no entry
// point has that name.
std::uint8_t capi_entry_selector(std::string_view name);

// The entry points an input can call, named without qel_.
std::vector<std::string> capi_entry_names();

// For the fuzz target: runs one input and aborts on an impossible outcome.
void fuzz_capi(const std::uint8_t* data, std::size_t size);
