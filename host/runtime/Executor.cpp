#include "runtime/Executor.hpp"

namespace qel::host::platform {

TimerHandle Executor::postAfter(Duration delay, Task task) {
  return postAt(deadlineAfter(clock().now(), delay), std::move(task));
}

}  // namespace qel::host::platform
