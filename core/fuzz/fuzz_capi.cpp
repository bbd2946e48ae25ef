/*
 * Drives the C interface from fuzzer bytes. It creates one object of each kind the generated table
 * can make, then makes up to 64 calls, each either a JSON API call or a generated entry point,
 * with argument buffers cut from the input or shaped like broken front-end arguments. impossible
 * checks every returned status for one of the three outcomes and a well-formed error value, and
 * record collects these findings. Afterwards every created object is released, and fuzz_capi
 * aborts on the first impossible outcome.
 */
#include "fuzz_capi.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "internal/json_api_method_names.hpp"
#include "qelcore.h"
#include "qelcore_fuzz.inc"

namespace {

// A cursor over the fuzzer input. Reads past the end give zero bytes instead of failing, so a
// short input still drives complete calls.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  bool empty() const { return m_pos >= m_size; }
  std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  // Eight bytes, most significant first. With only 01 02 left, the missing bytes read as zero,
  // giving 0x0102000000000000.
  std::uint64_t word() {
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i)
      w = w << 8 | byte();
    return w;
  }
  // Up to `n` bytes; fewer at the end of the input.
  std::basic_string_view<std::uint8_t> take(std::size_t n) {
    // Clamps to what is left. m_pos never passes m_size, because byte and take advance it only
    // within the input.
    n = std::min(n, m_size - std::min(m_pos, m_size));
    std::basic_string_view<std::uint8_t> out(m_data + m_pos, n);
    m_pos += n;
    return out;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

std::int32_t big_endian_i32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                   std::uint32_t{p[2]} << 8 | p[3]);
}

// The status must be one of the three outcomes, with an error buffer exactly when it failed and a
// well-formed error value for an operation failure.
std::string impossible(const QelStatus& status) {
  const QelBuf& error = status.error;
  // A negative length, or data present exactly when the length is zero, is malformed whatever the
  // code says.
  if (error.len < 0 || (error.len > 0) != (error.data != nullptr))
    return "error buffer of length " + std::to_string(error.len) + " with data " +
           (error.data != nullptr ? "set" : "null");
  switch (status.code) {
    case QEL_OK:
      return error.len == 0 ? "" : "an error buffer on success";
    case QEL_OPERATION_FAILED: {
      // An operation failure must carry at least the 4-byte variant index.
      if (error.len < 4)
        return "an error value without a variant";
      const std::int32_t variant = big_endian_i32(error.data);
      if (variant < 0 || variant > QEL_ERROR_INVALID_ARGUMENTS)
        return "error variant " + std::to_string(variant);
      if (variant == QEL_ERROR_UNKNOWN_HANDLE)
        return error.len == 12 ? "" : "an unknown-handle error that is not one handle";
      // A text error is the variant, a 4-byte length and the text. A 20-byte buffer, for example,
      // must state a length of 12.
      if (error.len < 8 || big_endian_i32(error.data + 4) != error.len - 8)
        return "an error text whose length is not its buffer's";
      return "";
    }
    // An internal failure may carry any text, or none.
    case QEL_INTERNAL_FAILURE:
      return "";
    default:
      return "status code " + std::to_string(status.code);
  }
}

// Records the outcome of one call and frees its error buffer.
void record(std::vector<CapiOutcome>& out, std::string call, QelStatus& status) {
  // Error bytes are copied only from a status that passed the checks, so a malformed length is
  // never used to read memory.
  CapiOutcome outcome{std::move(call), status.code, {}, impossible(status)};
  if (outcome.impossible.empty() && status.error.len > 0)
    outcome.error.assign(status.error.data, status.error.data + status.error.len);
  qel_buf_free(status.error);
  // Zeroes the status so that the buffer just freed cannot be freed or read again through it.
  status = QelStatus{};
  out.push_back(std::move(outcome));
}

// A buffer argument: a slice of the input, or one of the shapes a broken front end hands in.
QelIn next_input(Input& in, std::vector<std::vector<std::uint8_t>>& keep) {
  // Bytes 0xFC to 0xFF pick the special shapes. Any other byte is the slice length, so a slice
  // holds at most 251 bytes.
  const std::uint8_t shape = in.byte();
  switch (shape) {
    case 0xFF:
      return QelIn{-1, nullptr};
    case 0xFE:
      return QelIn{INT64_MIN, nullptr};
    case 0xFD:
      return QelIn{16, nullptr};  // a length without data
    case 0xFC:
      return QelIn{0, nullptr};
    default: {
      // Copied, so that a read past the given length lands outside any allocation and a
      // sanitizer sees it.
      auto bytes = in.take(shape);
      keep.emplace_back(bytes.begin(), bytes.end());
      const auto& copy = keep.back();
      // An empty slice crosses as {0, NULL}, the form in_span accepts for any zero length.
      return QelIn{static_cast<std::int64_t>(copy.size()), copy.empty() ? nullptr : copy.data()};
    }
  }
}

// A pick byte below the number of known method names selects a real name. Any other pick makes the
// method name itself an input buffer, which may be malformed. keep owns the copies until the call
// returns.
void call_method(Input& in, std::uint64_t api, std::vector<CapiOutcome>& out) {
  std::vector<std::vector<std::uint8_t>> keep;
  const std::uint8_t pick = in.byte();
  QelIn method{};
  if (pick < std::size(qel::json_api::kKnownMethodNames)) {
    const std::string_view name = qel::json_api::kKnownMethodNames[pick];
    method = QelIn{static_cast<std::int64_t>(name.size()),
                   reinterpret_cast<const std::uint8_t*>(name.data())};
  } else {
    method = next_input(in, keep);
  }
  const QelIn args = next_input(in, keep);
  QelStatus status{};
  // The answer buffer is freed straight away, because only the status is checked.
  qel_buf_free(qel_json_api_call(api, method, args, &status));
  record(out, "json_api_call", status);
}

void call_entry(Input& in, const std::uint64_t* objects, std::vector<CapiOutcome>& out) {
  constexpr std::size_t kCount = std::size(qel_fuzz::kEntries);
  // The byte is taken modulo the entry count, so every byte selects some entry.
  const qel_fuzz::Entry& entry = qel_fuzz::kEntries[in.byte() % kCount];
  std::vector<std::vector<std::uint8_t>> keep;
  std::array<QelIn, qel_fuzz::kMaxInputs> inputs{};
  std::array<std::uint64_t, qel_fuzz::kMaxScalars> scalars{};
  for (std::size_t i = 0; i < entry.inputs; ++i)
    inputs[i] = next_input(in, keep);
  for (std::size_t i = 0; i < entry.scalars; ++i) {
    // Mostly small values, so that booleans and enumeration indices are often valid.
    const std::uint8_t small = in.byte();
    // Bytes below 0xF0 give 0 to 15, for example 0x23 gives 3. Bytes 0xF0 and above read a full
    // 8-byte word, so out-of-range values occur as well.
    scalars[i] = small < 0xF0 ? small % 16 : in.word();
  }
  QelStatus status{};
  entry.run(inputs.data(), scalars.data(), objects, &status);
  record(out, entry.name, status);
}

}  // namespace

std::vector<CapiOutcome> run_capi(const std::uint8_t* data, std::size_t size) {
  // A kind without a make function keeps handle 0, which names no object.
  std::array<std::uint64_t, qel_fuzz::kObjectCount> objects{};
  for (std::size_t i = 0; i < qel_fuzz::kObjectCount; ++i) {
    if (qel_fuzz::kObjects[i].make != nullptr)
      objects[i] = qel_fuzz::kObjects[i].make();
  }
  // Stays 0 when no JsonApi object exists, and method calls then run against a handle that names
  // nothing.
  std::uint64_t api = 0;
  for (std::size_t i = 0; i < qel_fuzz::kObjectCount; ++i) {
    if (std::string_view(qel_fuzz::kObjects[i].name) == "JsonApi")
      api = objects[i];
  }

  std::vector<CapiOutcome> out;
  Input in(data, size);
  // At most 64 calls per input. Each call begins with a byte: even goes to the JSON API, odd goes
  // to a generated entry.
  for (int calls = 0; calls < 64 && !in.empty(); ++calls) {
    if (in.byte() % 2 == 0) {
      call_method(in, api, out);
    } else {
      call_entry(in, objects.data(), out);
    }
  }

  // Releases only the handles that were created, once each, undoing make.
  for (std::size_t i = 0; i < qel_fuzz::kObjectCount; ++i) {
    if (objects[i] != 0)
      qel_fuzz::kObjects[i].release(objects[i]);
  }
  return out;
}

// Gives the byte that makes call_entry pick the named entry. A name not among the first 255
// entries gives 0xFF, which call_entry turns into 255 modulo the entry count.
std::uint8_t capi_entry_selector(std::string_view name) {
  for (std::size_t i = 0; i < std::size(qel_fuzz::kEntries) && i < 0xFF; ++i) {
    if (name == qel_fuzz::kEntries[i].name)
      return static_cast<std::uint8_t>(i);
  }
  return 0xFF;
}

std::vector<std::string> capi_entry_names() {
  std::vector<std::string> names;
  for (const auto& entry : qel_fuzz::kEntries)
    names.emplace_back(entry.name);
  return names;
}

void fuzz_capi(const std::uint8_t* data, std::size_t size) {
  // Any impossible outcome aborts, so the fuzzer reports the input that caused it.
  for (const CapiOutcome& outcome : run_capi(data, size)) {
    if (!outcome.impossible.empty())
      std::abort();
  }
}
