# SPDX-License-Identifier: MIT
# Cross-build for 64-bit Windows with Debian's mingw-w64 x86_64 toolchain:
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TW_MINGW_TRIPLET x86_64-w64-mingw32)
set(TW_WINE_LOADER wine64)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
