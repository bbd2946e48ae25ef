// The core's one error type. Every core operation that can fail on its input answers
// `std::expected<T, StreamInputError>`; nothing unwinds out of the core.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace qel::json {
struct JsonError;
}  // namespace qel::json

namespace qel {

class StreamInputError {
 public:
  // The variant index is part of the C interface: keep the order.
  enum class Kind : std::uint8_t {
    InvalidJson = 0,
    InvalidMessage = 1,
    InvalidBinary = 2,
    InvalidProfile = 3,
    UnknownMethod = 4,
    UnknownHandle = 5,
    InvalidArguments = 6,
  };

  static StreamInputError invalid_json(std::string detail);
  static StreamInputError invalid_message(std::string detail);
  static StreamInputError invalid_binary(std::string detail);
  static StreamInputError invalid_profile(std::string detail);
  static StreamInputError unknown_method(std::string method);
  static StreamInputError unknown_handle(std::uint64_t handle);
  static StreamInputError invalid_arguments(std::string detail);

  // Any parser or reader failure as InvalidJson, with the failure's own text.
  static StreamInputError from_json_error(json::JsonError error);
  // What a wire decoder reports: a syntax failure as InvalidJson, a data failure as
  // InvalidMessage.
  static StreamInputError from_message_json_error(json::JsonError error);
  // What the profile decoder reports: a syntax failure as InvalidJson, a data failure as
  // InvalidProfile.
  static StreamInputError from_profile_json_error(json::JsonError error);

  Kind kind() const noexcept { return m_kind; }
  // The detail text, or the method name for UnknownMethod; empty for UnknownHandle.
  const std::string& detail() const noexcept { return m_detail; }
  // The handle of UnknownHandle; 0 for every other variant.
  std::uint64_t handle() const noexcept { return m_handle; }

  // The variant's prefix followed by its payload: "invalid JSON: ...", "unknown handle: 42".
  std::string text() const;

  bool operator==(const StreamInputError&) const = default;

 private:
  StreamInputError(Kind kind, std::string detail, std::uint64_t handle = 0)
      : m_kind(kind), m_detail(std::move(detail)), m_handle(handle) {}

  Kind m_kind;
  std::string m_detail;
  std::uint64_t m_handle;
};

template <class T>
using Expected = std::expected<T, StreamInputError>;

}  // namespace qel
