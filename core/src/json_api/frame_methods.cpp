// Methods that work on the handle table itself.
#include "methods.hpp"

namespace qel::json_api::methods {

Answer handle_release(JsonApi& api, Arguments& args) {
  auto handle = args.required<json::Strict::read_u64>("handle");
  if (!handle)
    return std::unexpected(std::move(handle.error()));
  return json::Value(api.release_handle(*handle));
}

}  // namespace qel::json_api::methods
