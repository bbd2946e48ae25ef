// Shared by the message codecs of messages_*.cpp.
#pragma once

#include <string_view>

#include "qel/error.hpp"
#include "qel/json.hpp"

namespace qel::wire::detail {

// Parses `text` and reads it with `Reader`: a parser failure is InvalidJson, a reader failure
// InvalidMessage.
template <auto Reader>
Expected<json::ReaderValue<Reader>> decode_message(std::string_view text) {
  auto read = json::decode_strict<Reader>(text);
  if (!read)
    return std::unexpected(StreamInputError::from_message_json_error(read.error()));
  return std::move(*read);
}

template <class T>
json::Result<T> finish(json::Result<void> read, T&& record) {
  if (!read)
    return std::unexpected(std::move(read.error()));
  return std::move(record);
}

}  // namespace qel::wire::detail
