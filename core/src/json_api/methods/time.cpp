// Profile timestamps: RFC 3339 texts in UTC with milliseconds.
#include "qel/time.hpp"
#include "method.hpp"

namespace qel::json_api {
namespace {

constexpr MethodRow kRows[] = {
    method<"time.after", time::profile_timestamp_after, Optional<"previous", Text>,
           Optional<"now", Text>>(
        "The stamp for an edit: `now` (the wall clock when absent) truncated to its "
        "millisecond, but at least one millisecond after `previous` when that reads."),
    method<"time.compare", time::compare_timestamps, Required<"a", Text>, Required<"b", Text>>(
        "-1, 0 or 1 as stamp `a` is older than, as old as or newer than `b`; a stamp that does "
        "not read is older than any that does."),
    method<"time.now", time::profile_timestamp_now>("The wall clock as a profile timestamp."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(time, kRows)

}  // namespace qel::json_api
