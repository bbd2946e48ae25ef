# Helpers for the host's targets: the stricter warnings the host is held to, and its tests.
#
# The core builds with -Wall -Wextra -Werror (set for the whole tree); the host adds the
# conversion, shadowing and cast warnings. Qt, Asio and GoogleTest come in as imported targets or
# from /usr/include, so their headers are system headers and stay out of these warnings.
include_guard(GLOBAL)

set(QEL_HOST_WARNINGS
  -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast -Wpedantic)

# qel_host_strict(<target>...)
function(qel_host_strict)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${QEL_HOST_WARNINGS})
  endforeach()
endfunction()

# qel_host_test(<name> <sources...> [LIBS <targets...>] [LABELS <labels...>])
# A host GoogleTest executable under the host's warnings; see qel_add_test.
function(qel_host_test name)
  if(NOT QEL_BUILD_TESTS)
    return()
  endif()
  qel_add_test(${name} ${ARGN})
  qel_host_strict(${name})
endfunction()
