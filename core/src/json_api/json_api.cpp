#include "qel/json_api.hpp"

#include "handle_table.hpp"
#include "method_table.hpp"

namespace qel::json_api {

JsonApi::JsonApi() : m_handles(std::make_unique<HandleTable>()) {}

JsonApi::~JsonApi() = default;

Expected<std::string> JsonApi::call(std::string_view method, std::string_view args) {
  return call_method(method_index(), *m_handles, method, args);
}

std::uint64_t JsonApi::live_objects() const {
  return m_handles->size();
}

bool JsonApi::release_handle(std::uint64_t handle) {
  return m_handles->release(handle);
}

}  // namespace qel::json_api
