// The JSON method interface: the core's operations by method name, with the arguments as the text
// of one JSON object and the answer as compact JSON text. Core objects made through it live in the
// interface's own table and are named by integer handles. docs/json-methods.md lists the methods.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qel/error.hpp"

namespace qel::json_api {

class HandleTable;

// One JSON method interface with its own handle table. Thread-safe: any thread may call any
// member at any time.
class JsonApi {
 public:
  JsonApi();
  ~JsonApi();
  JsonApi(const JsonApi&) = delete;
  JsonApi& operator=(const JsonApi&) = delete;

  // Runs `method` with the JSON object in `args` and answers the result's compact JSON text.
  // The arguments are judged before the method is looked up.
  Expected<std::string> call(std::string_view method, std::string_view args);

  // How many objects the handle table holds now.
  std::uint64_t live_objects() const;

  // Removes the object under `handle`, of any kind, as the method "handle.release" does; false
  // when there was none. A method still running on the object keeps it alive until it returns.
  bool release_handle(std::uint64_t handle);

 private:
  std::unique_ptr<HandleTable> m_handles;
};

}  // namespace qel::json_api
