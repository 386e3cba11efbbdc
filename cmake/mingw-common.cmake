# SPDX-License-Identifier: MIT
# Shared by the mingw-w64 toolchain files: Debian's cross compilers with POSIX
# threads (which C++ std::thread needs) for TW_MINGW_TRIPLET, and Wine to run
# what they build when TW_WINE_LOADER can be found.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TW_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${TW_MINGW_TRIPLET}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${TW_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine's loader for this word size; whether the host can run
# it at all is for the test command to find out.
find_program(TW_WINE NAMES ${TW_WINE_LOADER} PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(TW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TW_WINE})
endif()
