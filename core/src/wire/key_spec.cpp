#include "qel/key_spec.hpp"

#include <string>

namespace qel::wire {
namespace {

// `hid` is read as any signed 64-bit integer first, so that an out-of-range usage is reported with
// its own text and its value rather than as a u16 failure.
json::Result<std::uint16_t> read_hid(json::Value&& value) {
  auto number = json::Strict::read_i64(std::move(value));
  if (!number)
    return std::unexpected(std::move(number.error()));
  if (*number < 0 || *number > 0xFFFF) {
    return std::unexpected(
        json::data_failure("hid " + std::to_string(*number) + " out of range 0...65535"));
  }
  return static_cast<std::uint16_t>(*number);
}

}  // namespace

json::Result<KeySpec> read_key_spec(json::Value&& value) {
  using json::Presence;
  using json::Strict;
  KeySpec spec;
  const json::Field fields[] = {
      json::field<&Strict::read_optional<&Strict::read_string>>("char", spec.character,
                                                                Presence::Optional),
      json::field<&Strict::read_optional<&Strict::read_string>>("named", spec.named,
                                                                Presence::Optional),
      json::field<&Strict::read_optional<&read_hid>>("hid", spec.hid, Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "KeySpec", json::UnknownMembers::Keep, fields,
                                  &spec.extra);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return spec;
}

void write_key_spec(json::Writer& writer, const KeySpec& spec) {
  writer.begin_object();
  if (spec.character) {
    writer.key("char");
    writer.string(*spec.character);
  }
  if (spec.named) {
    writer.key("named");
    writer.string(*spec.named);
  }
  if (spec.hid) {
    writer.key("hid");
    writer.unsigned_integer(*spec.hid);
  }
  json::write_extra_members(writer, spec.extra);
  writer.end_object();
}

json::Value to_value(const KeySpec& spec) {
  json::Object object;
  if (spec.character)
    object.emplace("char", *spec.character);
  if (spec.named)
    object.emplace("named", *spec.named);
  if (spec.hid)
    object.emplace("hid", json::Value::unsigned_integer(*spec.hid));
  json::extra_members_to_value(object, spec.extra);
  return json::Value(std::move(object));
}

}  // namespace qel::wire
