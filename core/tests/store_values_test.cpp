// The value forms of the store's results: members in byte order, absent members left out or
// written as null as each record says.
#include <gtest/gtest.h>

#include <limits>

#include "qel/store.hpp"

namespace qel::store {
namespace {

profile::Profile minimal() {
  profile::Profile profile;
  profile.app_key = "com.a";
  profile.name = "A";
  profile.updated_at = "2024-05-01T10:00:00Z";
  return profile;
}

TEST(StoreValues, UpsertOutcome) {
  UpsertOutcome outcome;
  outcome.changed = true;
  outcome.revision = 7;
  outcome.message.revision = 7;
  outcome.message.profile = minimal();
  EXPECT_EQ(json::to_compact_text(to_value(outcome)),
            R"({"changed":true,"message":{"profile":{"appKey":"com.a","groups":[],"name":"A",)"
            R"("schema":1,"updatedAt":"2024-05-01T10:00:00Z"},"revision":7},"result":"accepted",)"
            R"("revision":7})");

  outcome = {};
  outcome.result = UpsertResult::Stale;
  outcome.revision = 3;
  outcome.message.revision = 3;
  outcome.message.deleted = "com.b";
  outcome.reason = "not newer than the preset ; the preset keeps applying";
  EXPECT_EQ(json::to_compact_text(to_value(outcome)),
            R"({"changed":false,"message":{"deleted":"com.b","revision":3},)"
            R"("reason":"not newer than the preset ; the preset keeps applying","result":"stale",)"
            R"("revision":3})");
  outcome.result = UpsertResult::Invalid;
  EXPECT_EQ(to_value(outcome).as_object().at("result"), json::Value("invalid"));
}

TEST(StoreValues, DeleteOutcomeWritesAnAbsentPresetAsNull) {
  DeleteOutcome outcome;
  outcome.message.deleted = "com.a";
  EXPECT_EQ(json::to_compact_text(to_value(outcome)),
            R"({"message":{"deleted":"com.a","revision":0},"removed":false,"revealedPreset":null,)"
            R"("revision":0,"sendSnapshot":false})");
  outcome.removed = true;
  outcome.revision = 18446744073709551615u;
  outcome.revealed_preset = "krita";
  outcome.send_snapshot = true;
  EXPECT_EQ(
      json::to_compact_text(to_value(outcome)),
      R"({"message":{"deleted":"com.a","revision":0},"removed":true,"revealedPreset":"krita",)"
      R"("revision":18446744073709551615,"sendSnapshot":true})");
}

TEST(StoreValues, LoadReport) {
  EXPECT_EQ(json::to_compact_text(to_value(LoadReport{})),
            R"({"loaded":0,"revision":0,"skipped":[]})");
  EXPECT_EQ(json::to_compact_text(to_value(LoadReport{4294967295u, 9, {"profiles[1]: x", "b"}})),
            R"({"loaded":4294967295,"revision":9,"skipped":["profiles[1]: x","b"]})");
}

TEST(StoreValues, ProfileValuesIgnoreTheOrderInsideExtraAndFloatsKeepTheirKind) {
  profile::Profile a = minimal();
  profile::Profile b = minimal();
  a.extra = R"({"b":1,"a":[2.0,{"y":1,"x":2}]})";
  b.extra = R"({"a":[2.0,{"x":2,"y":1}],"b":1})";
  EXPECT_NE(a, b);
  EXPECT_EQ(profile::to_value(a), profile::to_value(b));
  EXPECT_EQ(json::to_compact_text(profile::to_value(a)),
            R"({"a":[2.0,{"x":2,"y":1}],"appKey":"com.a","b":1,"groups":[],"name":"A",)"
            R"("schema":1,"updatedAt":"2024-05-01T10:00:00Z"})");
  b.extra = R"({"a":[2,{"x":2,"y":1}],"b":1})";  // the integer 2 is not the float 2.0
  EXPECT_NE(profile::to_value(a), profile::to_value(b));
  for (std::string_view unreadable : {"[1]", "not json", "{"}) {
    b.extra = std::string(unreadable);
    EXPECT_EQ(profile::to_value(b), profile::to_value(minimal())) << unreadable;
  }
}

TEST(StoreValues, FallbackStepsInCompactFormAndNonFiniteAsNull) {
  profile::Fallbacks fallbacks;
  fallbacks.rotate_step_degrees = 15.0;
  fallbacks.zoom_step = 7.5;
  EXPECT_EQ(json::to_compact_text(profile::to_value(fallbacks)),
            R"({"rotateStepDegrees":15,"zoomStep":7.5})");
  fallbacks.rotate_step_degrees = std::numeric_limits<double>::infinity();
  fallbacks.zoom_step = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(json::to_compact_text(profile::to_value(fallbacks)),
            R"({"rotateStepDegrees":null,"zoomStep":null})");
}

}  // namespace
}  // namespace qel::store
