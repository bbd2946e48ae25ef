// Reading and writing records from literal JSON in tests.
#pragma once

#include <string>
#include <string_view>

#include "protocol/RecordCodec.hpp"
#include "qel/json.hpp"

namespace qel::host::protocol {

template <class R>
json::Result<R> read(std::string_view text) {
  return json::decode_strict<&R::read>(text);
}

// The failure text of a record that must not read, or "read" when it did.
template <class R>
std::string failure(std::string_view text) {
  auto result = read<R>(text);
  return result ? std::string("read") : result.error().text();
}

template <class R>
std::string text(const R& record) {
  return recordText(record).value_or("<not representable>");
}

}  // namespace qel::host::protocol
