# Precompiled headers for the heavy third-party headers: a translation unit of the host spends most
# of its compile time parsing Qt, Asio, GoogleTest and the standard library, the same for every
# file. Only system headers go in, never the project's own, so that a file still has to include
# what it uses from this project. QEL_PRECOMPILED_HEADERS=OFF builds without them.
#
# qel_precompile_all()       at the end of the top-level list: every library and program of the
#                            project that is not a unity build gets headers fitting what it links.
# qel_precompile_test(<obj>) a test's object library reuses the one header set of its half (core
#                            or host), compiled once.

set(QEL_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring>
  <expected> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional>
  <set> <span> <sstream> <string> <string_view> <thread> <utility> <variant> <vector>)
set(QEL_PCH_ASIO <asio/io_context.hpp> <asio/ip/tcp.hpp> <asio/ip/udp.hpp> <asio/post.hpp>
  <asio/steady_timer.hpp> <asio/write.hpp> <asio/read.hpp>)
set(QEL_PCH_QT_CORE <QCoreApplication> <QString> <QObject> <QTimer>)
set(QEL_PCH_QT_GUI <QImage> <QPainter> <QColor> <QGuiApplication>)
set(QEL_PCH_QT_WIDGETS <QWidget> <QApplication> <QVBoxLayout> <QHBoxLayout> <QLabel>
  <QPushButton> <QLineEdit>)
set(QEL_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# The library and imported targets whose headers <target> compiles with: those it links and their
# public usage, not what they link privately ($<LINK_ONLY:...>).
function(_qel_linked_closure target out_var)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending item)
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
      if(item IN_LIST seen)
        continue()
      endif()
    endif()
    list(APPEND seen ${item})
    set(links "")
    if(item STREQUAL target)
      get_target_property(links ${item} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    foreach(list_ IN ITEMS links interface)
      if(${list_})
        list(APPEND pending ${${list_}})
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# The headers worth precompiling for a target that links <closure>.
function(_qel_pch_headers closure out_var)
  set(headers ${QEL_PCH_STD})
  if(qel_asio IN_LIST closure)
    list(APPEND headers ${QEL_PCH_ASIO})
  endif()
  foreach(qt IN ITEMS Core Gui Widgets)
    if(NOT Qt6::${qt} IN_LIST closure)
      break()
    endif()
    string(TOUPPER ${qt} upper)
    list(APPEND headers ${QEL_PCH_QT_${upper}})
  endforeach()
  if(GTest::gtest IN_LIST closure OR GTest::GTest IN_LIST closure)
    list(APPEND headers ${QEL_PCH_GTEST})
  endif()
  set(${out_var} ${headers} PARENT_SCOPE)
endfunction()

function(_qel_targets_of_folder folder out_var)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _qel_targets_of_folder(${child} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

function(qel_precompile_all)
  if(NOT QEL_PRECOMPILED_HEADERS)
    return()
  endif()
  _qel_targets_of_folder(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(sources ${target} SOURCES)
    # A batch of a unity build parses its headers once already.
    if(own OR reused OR unity OR NOT sources)
      continue()
    endif()
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    # One file gains nothing from a header compiled for it alone.
    if(count LESS 2)
      continue()
    endif()
    _qel_linked_closure(${target} closure)
    _qel_pch_headers("${closure}" headers)
    list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    list(TRANSFORM headers APPEND ">")
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()

# The two shared header sets of the tests, each compiled once for every test of its half. Called
# at the top level, where the packages they need are found.
function(qel_add_test_precompiled_headers)
  if(NOT QEL_PRECOMPILED_HEADERS)
    return()
  endif()
  foreach(half IN ITEMS core host)
    set(stub ${PROJECT_BINARY_DIR}/qel_test_pch_${half}.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// The precompiled headers of the ${half} tests.\n")
    add_library(qel_test_pch_${half} OBJECT ${stub})
  endforeach()
  target_link_libraries(qel_test_pch_core PUBLIC GTest::gtest GTest::gmock)
  target_precompile_headers(qel_test_pch_core PRIVATE ${QEL_PCH_STD} ${QEL_PCH_GTEST})
  target_link_libraries(qel_test_pch_host PUBLIC GTest::gtest GTest::gmock qel::asio Qt6::Widgets)
  target_precompile_headers(qel_test_pch_host PRIVATE ${QEL_PCH_STD} ${QEL_PCH_ASIO}
    ${QEL_PCH_QT_CORE} ${QEL_PCH_QT_GUI} ${QEL_PCH_QT_WIDGETS} ${QEL_PCH_GTEST})
endfunction()

function(qel_precompile_test name)
  if(NOT QEL_PRECOMPILED_HEADERS)
    return()
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^core/")
    set(pch qel_test_pch_core)
  else()
    set(pch qel_test_pch_host)
  endif()
  # The same include paths and definitions as the header set was compiled with.
  target_link_libraries(${name} PRIVATE ${pch})
  target_precompile_headers(${name} REUSE_FROM ${pch})
endfunction()
