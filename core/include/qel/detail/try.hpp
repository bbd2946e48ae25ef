// Propagating the failure of a `std::expected` out of a function that answers one. A helper of the
// core's public templates (the JSON readers); not meant for code outside the core.
#pragma once

#include <expected>
#include <utility>

// Binds `name` (a reference into a local) to the value of an expected expression, or returns its
// error from the enclosing function, which answers any std::expected with that error type.
#define QEL_TRY(name, expression)                           \
  auto name##_read = (expression);                          \
  if (!name##_read)                                         \
    return std::unexpected(std::move(name##_read.error())); \
  auto& name = *name##_read

// The same for an expression whose value is not needed (an expected of void, say).
#define QEL_CHECK(expression)                                \
  do {                                                       \
    if (auto qel_check_ = (expression); !qel_check_)         \
      return std::unexpected(std::move(qel_check_.error())); \
  } while (false)
