# The shape that every platform stand-in shares.
#
# qirra_platform_library(NAME SOURCES file... [PUBLIC target...] [PRIVATE target...])
#   A shared library from the calling folder: its headers in include/ (installed as they
#   stand), only what a header marks QIRRA_API exported, version 1.0.0 (SONAME .so.1).
#
# qirra_platform_tests(NAME SOURCES file... [LIBRARIES target...])
#   Its GoogleTest binary, linked with the test support and the libraries named, each test
#   registered with CTest. Nothing when the tests are not built.

function(qirra_platform_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;PUBLIC;PRIVATE")
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON VERSION 1.0.0 SOVERSION 1)
endfunction()

function(qirra_platform_tests name)
  if(NOT ZANDRIK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} zandrik_test_support
    GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name})
endfunction()
