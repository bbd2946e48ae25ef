#include "qel/error.hpp"

#include "qel/json.hpp"

#include <utility>

namespace qel {

StreamInputError StreamInputError::invalid_json(std::string detail) {
  return {Kind::InvalidJson, std::move(detail)};
}
StreamInputError StreamInputError::invalid_message(std::string detail) {
  return {Kind::InvalidMessage, std::move(detail)};
}
StreamInputError StreamInputError::invalid_binary(std::string detail) {
  return {Kind::InvalidBinary, std::move(detail)};
}
StreamInputError StreamInputError::invalid_profile(std::string detail) {
  return {Kind::InvalidProfile, std::move(detail)};
}
StreamInputError StreamInputError::unknown_method(std::string method) {
  return {Kind::UnknownMethod, std::move(method)};
}
StreamInputError StreamInputError::unknown_handle(std::uint64_t handle) {
  return {Kind::UnknownHandle, {}, handle};
}
StreamInputError StreamInputError::invalid_arguments(std::string detail) {
  return {Kind::InvalidArguments, std::move(detail)};
}

StreamInputError StreamInputError::from_json_error(json::JsonError error) {
  return invalid_json(error.text());
}

StreamInputError StreamInputError::from_message_json_error(json::JsonError error) {
  if (error.kind == json::JsonError::Kind::Data)
    return invalid_message(error.text());
  return from_json_error(std::move(error));
}

StreamInputError StreamInputError::from_profile_json_error(json::JsonError error) {
  if (error.kind == json::JsonError::Kind::Data)
    return invalid_profile(error.text());
  return from_json_error(std::move(error));
}

std::string StreamInputError::text() const {
  switch (m_kind) {
    case Kind::InvalidJson:
      return "invalid JSON: " + m_detail;
    case Kind::InvalidMessage:
      return "invalid message: " + m_detail;
    case Kind::InvalidBinary:
      return "invalid binary payload: " + m_detail;
    case Kind::InvalidProfile:
      return "invalid profile: " + m_detail;
    case Kind::UnknownMethod:
      return "unknown method: " + m_detail;
    case Kind::UnknownHandle:
      return "unknown handle: " + std::to_string(m_handle);
    case Kind::InvalidArguments:
      return "invalid arguments: " + m_detail;
  }
  return m_detail;
}

}  // namespace qel
