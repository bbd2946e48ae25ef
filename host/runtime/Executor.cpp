/*
 * postAfter measures its delay from the executor's own clock, with a saturating deadline.
 */
#include "runtime/Executor.hpp"

namespace qel::host::runtime {

TimerHandle Executor::postAfter(base::Duration delay, Task task) {
  return postAt(deadlineAfter(clock().now(), delay), std::move(task));
}

}  // namespace qel::host::runtime
