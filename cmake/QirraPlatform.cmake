# The shape that every platform stand-in shares.
#
# qirra_platform_library(NAME SOURCES file... [OS_SOURCES stem...] [PUBLIC target...]
#                        [PRIVATE target...])
#   A shared library from the calling folder: its headers in include/ (installed as they
#   stand), only what a header marks with the library's QIRRA_<LIBRARY>_API exported (the
#   build defines QIRRA_<LIBRARY>_BUILDING, e.g. QIRRA_ADO_BUILDING for qirra_ado), version
#   1.0.0 (SONAME .so.1). Each OS_SOURCES stem is the part of the library that belongs to one
#   operating system: STEM_win.cc on Windows, STEM_posix.cc elsewhere.
#
# qirra_platform_tests(NAME SOURCES file... [OS_SOURCES stem...] [LIBRARIES target...])
#   Its GoogleTest binary, linked with the test support and the libraries named, each test
#   registered with CTest (OS_SOURCES as for the library). Nothing when the tests are not built.

# qirra_os_sources(OUT stem...): each stem's file of this operating system, STEM_win.cc on
# Windows, STEM_posix.cc elsewhere.
function(qirra_os_sources out)
  if(WIN32)
    set(suffix _win.cc)
  else()
    set(suffix _posix.cc)
  endif()
  set(files ${ARGN})
  list(TRANSFORM files APPEND ${suffix})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(qirra_platform_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;OS_SOURCES;PUBLIC;PRIVATE")
  qirra_os_sources(os_sources ${ARG_OS_SOURCES})
  add_library(${name} SHARED ${ARG_SOURCES} ${os_sources})
  string(TOUPPER ${name} building)
  target_compile_definitions(${name} PRIVATE ${building}_BUILDING)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON VERSION 1.0.0 SOVERSION 1)
  # A library's calls of its own exported functions go straight to them (and may be inlined)
  # rather than through its procedure linkage table: nothing replaces them from outside.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -fno-semantic-interposition)
  endif()
endfunction()

function(qirra_platform_tests name)
  if(NOT ZANDRIK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;OS_SOURCES;LIBRARIES")
  qirra_os_sources(os_sources ${ARG_OS_SOURCES})
  add_executable(${name} ${ARG_SOURCES} ${os_sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} zandrik_test_support
    GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name})
endfunction()
