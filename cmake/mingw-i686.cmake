# Cross build for 32-bit Windows with MinGW-w64 (the posix-threads variant: the win32 one has
# no std::mutex or std::shared_mutex). The outside libraries are looked for only in the folder
# that `scripts/setup windows` cross-builds them into (ZANDRIK_WINDOWS_DEPS) and in the
# compiler's own tree, never in the build machine's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZANDRIK_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZANDRIK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZANDRIK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZANDRIK_MINGW_TRIPLET}-windres)

if(NOT ZANDRIK_WINDOWS_DEPS)
  set(ZANDRIK_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps")
endif()
get_filename_component(ZANDRIK_WINDOWS_DEPS "${ZANDRIK_WINDOWS_DEPS}" ABSOLUTE)
set(ZANDRIK_WINDOWS_DEPS "${ZANDRIK_WINDOWS_DEPS}" CACHE PATH "Cross-built outside libraries")

set(CMAKE_FIND_ROOT_PATH "${ZANDRIK_WINDOWS_DEPS}" /usr/${ZANDRIK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (libpq) reads only the cross-built tree's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${ZANDRIK_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# Tests and test discovery run the built programs under Wine, in the project's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")

