// The value forms of the store's results.
#include "qel/store.hpp"

namespace qel::store {

json::Value to_value(const UpsertOutcome& outcome) {
  return json::value_of_described(outcome);
}

json::Value to_value(const DeleteOutcome& outcome) {
  json::Value value = json::value_of_described(outcome);
  // Callers read "revealedPreset" without testing for it: an absent id is written as null.
  value.as_object().try_emplace("revealedPreset", json::Value());
  return value;
}

json::Value to_value(const LoadReport& report) {
  return json::value_of_described(report);
}

}  // namespace qel::store
