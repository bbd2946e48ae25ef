// Methods on the handle table itself, for objects of every kind.
#include "method.hpp"

namespace qel::json_api {
namespace {

bool release(HandleTable& handles, std::uint64_t handle) {
  return handles.release(handle);
}

constexpr MethodRow kRows[] = {
    method<"handle.release", release, TheHandleTable, Required<"handle", U64>>(
        "Drops the object under a handle, of any kind: true, or false when there was none. "
        "The number is never given out again."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(handle, kRows)

}  // namespace qel::json_api
