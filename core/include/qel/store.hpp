// The profile store's results: how an upsert, a delete and a load of the profiles file went, as
// plain records with their JSON value forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qel/json_record.hpp"
#include "qel/profile.hpp"
#include "qel/wire_messages.hpp"

namespace qel::store {

// How an upsert went: stored (or identical to what is stored), not newer than what applies, or
// refused by validation.
enum class UpsertResult : std::uint8_t { Accepted, Stale, Invalid };
consteval auto wire_names(UpsertResult) {
  return std::to_array<std::string_view>({"accepted", "stale", "invalid"});
}

struct UpsertOutcome {
  UpsertResult result = UpsertResult::Accepted;
  // The store changed and the revision went up: send `message` to every tablet and save.
  // Otherwise `message` goes back to the sender only.
  bool changed = false;
  std::uint64_t revision = 0;  // after the operation
  // What applies to the profile's application now: the stored profile or preset, or `deleted`.
  wire::ProfileChangedMessage message;
  std::optional<std::string> reason;  // why the profile was refused or kept out

  bool operator==(const UpsertOutcome&) const = default;
};

struct DeleteOutcome {
  bool removed = false;  // a user profile went and the revision went up: broadcast `message`
  std::uint64_t revision = 0;
  wire::ProfileChangedMessage message;  // what applies after the removal, else `deleted`
  std::optional<std::string> revealed_preset;  // the id of the preset that applies again
  bool send_snapshot = false;  // follow `message` with a fresh snapshot: a preset came back

  bool operator==(const DeleteOutcome&) const = default;
};

// What a load of the profiles file kept and skipped.
struct LoadReport {
  std::uint32_t loaded = 0;  // profiles now in the store, saturated at the largest u32
  std::uint64_t revision = 0;
  std::vector<std::string> skipped;  // one line per entry left out: its index and the reason

  bool operator==(const LoadReport&) const = default;
};

// "changed", "message", "reason" (left out when absent), "result", "revision".
json::Value to_value(const UpsertOutcome& outcome);
// "message", "removed", "revealedPreset" (null when absent), "revision", "sendSnapshot".
json::Value to_value(const DeleteOutcome& outcome);
// "loaded", "revision", "skipped".
json::Value to_value(const LoadReport& report);

constexpr auto record_description(std::type_identity<UpsertOutcome>) {
  using R = UpsertOutcome;
  return json::describe<R>("UpsertOutcome", json::member<&R::result>("result"),
                           json::member<&R::changed>("changed"),
                           json::member<&R::revision>("revision"),
                           json::member<&R::message>("message"),
                           json::member<&R::reason>("reason", json::Presence::Optional));
}

constexpr auto record_description(std::type_identity<DeleteOutcome>) {
  using R = DeleteOutcome;
  return json::describe<R>("DeleteOutcome", json::member<&R::removed>("removed"),
                           json::member<&R::revision>("revision"),
                           json::member<&R::message>("message"),
                           json::member<&R::revealed_preset>("revealedPreset",
                                                             json::Presence::Optional),
                           json::member<&R::send_snapshot>("sendSnapshot"));
}

constexpr auto record_description(std::type_identity<LoadReport>) {
  using R = LoadReport;
  return json::describe<R>("LoadReport", json::member<&R::loaded>("loaded"),
                           json::member<&R::revision>("revision"),
                           json::member<&R::skipped>("skipped"));
}

}  // namespace qel::store
