// Parsing plus strict reading of a gesture-sized message and of a 100 KB profile-like document,
// with nlohmann::json parsing the same texts as a yardstick.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qel/json.hpp"

namespace {

using namespace qel::json;

// The gesture message as one JSON object of 11 members; each has a matching entry in
// read_gesture's fields, so this text holds no unknown members.
const std::string kGesture =
    R"({"kind":"twoFinger","phase":"changed","contacts":[0.41235,0.52871,0.61093,0.48822],)"
    R"("scale":1.0237,"rotation":-0.0312,"dx":-3.25,"dy":12.5,"button":"left",)"
    R"("action":"undo","timestamp":1234567.890125,"velocity":0.875})";

// The target of read_gesture; the initializers, such as scale starting at 1, are what a member
// holds if reading never assigns it.
struct Gesture {
  std::string kind;
  std::optional<std::string> phase;
  std::vector<double> contacts;
  double scale = 1, rotation = 0, dx = 0, dy = 0, timestamp = 0, velocity = 0;
  std::optional<std::string> button, action;
};

// Each field entry is handed a member of g, which read_record fills from the object in v; g is
// returned only when the whole record reads without error, otherwise the error is passed on
// unchanged.
Result<Gesture> read_gesture(Value&& v) {
  Gesture g;
  const Field fields[] = {
      field<&Strict::read_string>("kind", g.kind),
      field<&Strict::read_optional<&Strict::read_string>>("phase", g.phase, Presence::Optional),
      field<&read_number_list>("contacts", g.contacts, Presence::Defaulted),
      field<&Strict::read_f64>("scale", g.scale, Presence::Defaulted),
      field<&Strict::read_f64>("rotation", g.rotation, Presence::Defaulted),
      field<&Strict::read_f64>("dx", g.dx, Presence::Defaulted),
      field<&Strict::read_f64>("dy", g.dy, Presence::Defaulted),
      field<&Strict::read_optional<&Strict::read_string>>("button", g.button, Presence::Optional),
      field<&Strict::read_optional<&Strict::read_string>>("action", g.action, Presence::Optional),
      field<&Strict::read_f64>("timestamp", g.timestamp, Presence::Defaulted),
      field<&Strict::read_f64>("velocity", g.velocity, Presence::Defaulted),
  };
  // Ignore is passed with no extra slot, unlike read_key, read_group and read_document, which pass
  // UnknownMembers::Keep together with a pointer to their own extra member.
  auto read = Strict::read_record(std::move(v), "Gesture", UnknownMembers::Ignore, fields);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return g;
}

// make_document writes a weight member on every key that read_key has no field for, so the 100 KB
// document exercises the Keep path with extra on every key.
struct Key {
  std::string id, name;
  std::optional<std::string> color;
  std::string type;
  std::uint8_t modifiers = 0;
  std::optional<std::string> extra;
};

struct Group {
  std::string id, name;
  std::vector<Key> keys;
  std::optional<std::string> extra;
};

// The document's note member has no field in read_document either, so it too takes the Keep path
// into extra.
struct Document {
  std::string app_key;
  std::uint32_t schema = 0;
  std::vector<Group> groups;
  std::optional<std::string> extra;
};

// modifiers is read as a u8; the values make_document writes are k % 32 with k below 8, so 0 to 7,
// well within range.
Result<Key> read_key(Value&& v) {
  Key k;
  const Field fields[] = {
      field<&Strict::read_string>("id", k.id),
      field<&Strict::read_string>("name", k.name),
      field<&Strict::read_optional<&Strict::read_string>>("color", k.color, Presence::Optional),
      field<&Strict::read_string>("type", k.type),
      field<&Strict::read_u8>("modifiers", k.modifiers, Presence::Defaulted),
  };
  auto read = Strict::read_record(std::move(v), "QuickKey", UnknownMembers::Keep, fields, &k.extra);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return k;
}

Result<Group> read_group(Value&& v) {
  Group g;
  const Field fields[] = {
      field<&Strict::read_string>("id", g.id),
      field<&Strict::read_string>("name", g.name),
      field<&Strict::read_list<&read_key>>("keys", g.keys),
  };
  auto read =
      Strict::read_record(std::move(v), "ProfileGroup", UnknownMembers::Keep, fields, &g.extra);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return g;
}

// Reading nests: read_document reads groups through read_list of read_group, which reads keys
// through read_list of read_key, so one failing key fails the whole document.
Result<Document> read_document(Value&& v) {
  Document d;
  const Field fields[] = {
      field<&Strict::read_string>("appKey", d.app_key),
      field<&Strict::read_u32>("schema", d.schema),
      field<&Strict::read_list<&read_group>>("groups", d.groups),
  };
  auto read = Strict::read_record(std::move(v), "Profile", UnknownMembers::Keep, fields, &d.extra);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return d;
}

std::string make_document(std::size_t target_bytes) {
  std::string text = R"({"appKey":"org.kde.krita","schema":1,"note":"benchmark","groups":[)";
  for (int g = 0; text.size() < target_bytes; ++g) {
    if (g > 0)
      text += ',';
    text += R"({"id":"group-)" + std::to_string(g) + R"(","name":"Brushes \u00e9 )" +
            std::to_string(g) + R"(","keys":[)";
    for (int k = 0; k < 8; ++k) {
      if (k > 0)
        text += ',';
      text += R"({"id":"key-)" + std::to_string(k) + R"(","name":"Undo stroke","color":"blue",)";
      text += R"("type":"shortcut","modifiers":)" + std::to_string(k % 32) + R"(,"weight":0.)" +
              std::to_string(k + 1) + "}";
    }
    text += "]}";
  }
  return text + "]}";
}

// Built once at static initialization, before any benchmark runs; at least 102,400 bytes.
const std::string kDocument = make_document(100 * 1024);

void QelParseAndRead_Gesture(benchmark::State& state) {
  for (auto _ : state) {
    auto gesture = decode_strict<&read_gesture>(kGesture);
    benchmark::DoNotOptimize(gesture);
  }
  // Bytes processed is iterations times the text size, so the report gives a throughput comparable
  // across the three gesture runs.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kGesture.size()));
}
BENCHMARK(QelParseAndRead_Gesture);

void QelParseOnly_Gesture(benchmark::State& state) {
  for (auto _ : state) {
    auto value = parse_value(kGesture);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kGesture.size()));
}
BENCHMARK(QelParseOnly_Gesture);

void NlohmannParse_Gesture(benchmark::State& state) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(kGesture);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kGesture.size()));
}
BENCHMARK(NlohmannParse_Gesture);

void QelParseAndRead_Document100K(benchmark::State& state) {
  for (auto _ : state) {
    auto document = decode_strict<&read_document>(kDocument);
    // Marks the run as an error if the document fails to read, so a failing read cannot pass for a
    // fast one.
    if (!document)
      state.SkipWithError(document.error().text().c_str());
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocument.size()));
}
BENCHMARK(QelParseAndRead_Document100K);

void QelParseOnly_Document100K(benchmark::State& state) {
  for (auto _ : state) {
    // Parse alone, with no strict reading, to separate the reading's share from the parse's.
    auto value = parse_value(kDocument);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocument.size()));
}
BENCHMARK(QelParseOnly_Document100K);

void NlohmannParse_Document100K(benchmark::State& state) {
  for (auto _ : state) {
    // The yardstick: nlohmann::json's bare parse of the same text.
    auto value = nlohmann::json::parse(kDocument);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocument.size()));
}
BENCHMARK(NlohmannParse_Document100K);

}  // namespace
