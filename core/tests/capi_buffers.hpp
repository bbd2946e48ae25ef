// A C interface input made from test data, and an output taken back from the library (which frees
// it), for the tests that call the C entry points.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "qelcore.h"

namespace capi_buffers {

inline QelIn in(const std::vector<std::uint8_t>& bytes) {
  return QelIn{static_cast<std::int64_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
}
inline QelIn in(std::string_view text) {
  return QelIn{static_cast<std::int64_t>(text.size()),
               reinterpret_cast<const std::uint8_t*>(text.data())};
}

inline std::vector<std::uint8_t> take(QelBuf buf) {
  std::vector<std::uint8_t> bytes(buf.data, buf.data + buf.len);
  qel_buf_free(buf);
  return bytes;
}

}  // namespace capi_buffers
