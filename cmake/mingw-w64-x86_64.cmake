# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, whose POSIX
# thread model serves std::thread. The programs link statically (see
# CMakeLists.txt), and the tests run their Windows programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine in a prefix of the build's own, quiet, without offering to install
# .NET or a browser engine that no console program needs. Under a UTF-8
# locale Wine reads the names of the source tree's fixtures as UTF-8; its
# ANSI code page is then 1252, as on a Western Windows, so nothing Japanese
# gets through the narrow command line.
find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM)
  set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env LC_ALL=C.UTF-8 WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${WINE_PROGRAM})
endif()
