#include "fuzz_json.hpp"

#include <array>
#include <string>
#include <string_view>

#include "qel/error.hpp"
#include "qel/json.hpp"

namespace {

using namespace qel::json;

void check(bool ok) {
  if (!ok)
    __builtin_trap();
}

struct Sample {
  std::string name;
  std::uint8_t small = 0;
  std::optional<double> scale;
  std::vector<std::string> tags;
  std::optional<std::string> extra;
};

constexpr std::array<std::string_view, 3> kNames{"left", "right", "middle"};

Result<Sample> read_sample(Value&& v) {
  Sample s;
  const Field fields[] = {
      field<&Strict::read_string>("name", s.name),
      field<&Strict::read_u8>("small", s.small, Presence::Defaulted),
      field<&Strict::read_optional<&Strict::read_f64>>("scale", s.scale, Presence::Optional),
      field<&read_string_list>("tags", s.tags, Presence::Defaulted),
  };
  auto read = Strict::read_record(std::move(v), "Sample", UnknownMembers::Keep, fields, &s.extra);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return s;
}

}  // namespace

void fuzz_json(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_value(text);
  if (!parsed) {
    check(parsed.error().kind == JsonError::Kind::Syntax && parsed.error().line >= 1);
    check(!qel::StreamInputError::from_json_error(parsed.error()).text().empty());
    return;
  }
  // Writing is stable: the compact text parses back to the same value and the same text.
  const std::string compact = to_compact_text(*parsed);
  auto again = parse_value(compact);
  check(again.has_value());
  check(*again == *parsed);
  check(to_compact_text(*again) == compact);
  (void)describe(*parsed);

  // Every reader either reads or fails with a data failure; none may crash.
  auto data_failure_or = [](const auto& result) {
    if (!result)
      check(result.error().kind == JsonError::Kind::Data && result.error().line == 0);
  };
  data_failure_or(Strict::read_u8(Value(*parsed)));
  data_failure_or(Strict::read_i64(Value(*parsed)));
  data_failure_or(Strict::read_f32(Value(*parsed)));
  data_failure_or(Strict::read_string(Value(*parsed)));
  data_failure_or(Strict::read_enum(Value(*parsed), kNames));
  data_failure_or(read_four_numbers(Value(*parsed)));
  data_failure_or(read_number_list(Value(*parsed)));
  auto sample = read_sample(Value(*parsed));
  data_failure_or(sample);
  if (sample && sample->extra) {
    // Kept members are a compact object text that reads back to itself.
    auto extra = parse_value(*sample->extra);
    check(extra && extra->kind() == Value::Kind::Object &&
          to_compact_text(*extra) == *sample->extra);
  }
  (void)not_an_object(*parsed);
}
