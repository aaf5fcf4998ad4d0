# What the Windows (MinGW-w64) build adds: the run-time DLLs beside the programs, the outside
# libraries' static forms, and the linking rules that keep each DLL's exports its own.
#
# The GCC run-time is linked as DLLs (libgcc, libstdc++, winpthread) and copied beside the
# binaries: with the static run-time every DLL would carry its own copy, and an exception
# (_com_error) thrown in one DLL would not be caught in another. libpq is a DLL of its own
# too. The platform libraries export their own symbols, never those of the static libraries
# they contain (libxml2, SQLite, GoogleTest).
if(NOT WIN32)
  return()
endif()

# Not --exclude-libs,ALL: CMake links a DLL's own objects from an archive too.
add_link_options(
  -Wl,--exclude-libs,libsqlite3.a:libxml2.a:libgtest.a:libgtest_main.a:libgmock.a:libgmock_main.a)

# libxml2 is cross-built as a static library, whose header then must not declare its
# functions as imported from a DLL.
set_property(TARGET LibXml2::LibXml2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBXML_STATIC)

set(ZANDRIK_RUNTIME_DLLS)
foreach(dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "The compiler's run-time ${dll} was not found")
  endif()
  list(APPEND ZANDRIK_RUNTIME_DLLS "${path}")
endforeach()
find_file(ZANDRIK_LIBPQ_DLL libpq.dll PATHS "${ZANDRIK_WINDOWS_DEPS}/bin" NO_DEFAULT_PATH
  REQUIRED)
list(APPEND ZANDRIK_RUNTIME_DLLS "${ZANDRIK_LIBPQ_DLL}")
file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
file(COPY ${ZANDRIK_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(FILES ${ZANDRIK_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
# `cmake --install --strip` strips what it installs of the build's own binaries; the run-time
# DLLs are copied files, which it would leave with their debugging sections (libstdc++-6.dll
# is 21 MB with them), so they are stripped the same way here.
foreach(dll ${ZANDRIK_RUNTIME_DLLS})
  get_filename_component(name "${dll}" NAME)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endforeach()
