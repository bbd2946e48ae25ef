# qel_add_test(<name> <sources...> [LIBS <targets...>] [LABELS <labels...>] [OWN_PROGRAM])
#
# Labels: "threads" for tests that use one object from several threads (run under ThreadSanitizer),
# "x11" and "wm" for tests that start an X server (and a window manager), "speed" for tests that
# also run in the optimised build because what they check depends on the program's real speed.
# Compiles one test's sources as an object library <name>, linked to the libraries under test, so
# that target_compile_definitions(<name> ...) and add_dependencies(<name> ...) apply to it alone.
# The tests of one folder that carry the same labels link into one GoogleTest executable, whose
# cases CTest runs each in a process of its own: linking and listing two hundred small programs,
# each with Qt, FFmpeg and X, cost more build time than their tests. qel_test_executable() names
# that executable. OWN_PROGRAM keeps a test in a program of its own, for a test that replaces what
# a whole program shares (the global operator new). Tests link library targets; they never compile
# a library's sources again.
include(GoogleTest)
include(QelPrecompiledHeaders)

# The executable that holds the test <name> of the calling folder, as <out_var>.
function(qel_test_executable name out_var)
  get_property(group TARGET ${name} PROPERTY QEL_TEST_GROUP)
  set(${out_var} ${group} PARENT_SCOPE)
endfunction()

function(qel_add_test name)
  if(NOT QEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "OWN_PROGRAM" "" "LIBS;LABELS" ${ARGN})
  add_library(${name} OBJECT ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} GTest::gtest)
  qel_precompile_test(${name})

  list(SORT ARG_LABELS)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "[^A-Za-z0-9]+" "_" group "${folder}")
  foreach(label IN LISTS ARG_LABELS)
    string(APPEND group "_${label}")
  endforeach()
  if(ARG_OWN_PROGRAM)
    set(group ${name}_program)
  endif()
  set_property(TARGET ${name} PROPERTY QEL_TEST_GROUP ${group})

  if(NOT TARGET ${group})
    add_executable(${group})
    target_link_libraries(${group} PRIVATE GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${group} DISCOVERY_TIMEOUT 60)
    if(ARG_LABELS)
      # Labels set on the list of tests found, after it is read: given to gtest_discover_tests, a
      # list of labels loses its separators on the way and all but the first label are lost.
      # A test that loads the machine on purpose (a flood, a quit under load) runs alone: beside
      # it, on two cores under the sanitizers, another program's stream misses its first frame's
      # limit.
      set(serial "")
      if("speed" IN_LIST ARG_LABELS)
        set(serial " RUN_SERIAL TRUE")
      endif()
      set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${group}_labels.cmake")
      file(WRITE "${labels_file}"
        "if(DEFINED ${group}_TESTS)\n"
        "  set_tests_properties(\${${group}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\"${serial})\n"
        "endif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
    endif()
    if("speed" IN_LIST ARG_LABELS)
      add_dependencies(optimised_checks ${group})
    endif()
  endif()
  target_link_libraries(${group} PRIVATE ${name})
endfunction()
