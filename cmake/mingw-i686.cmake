# SPDX-License-Identifier: MIT
# Cross-build for 32-bit Windows with Debian's mingw-w64 i686 toolchain:
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TW_MINGW_TRIPLET i686-w64-mingw32)
set(TW_WINE_LOADER wine)

# Doubles computed in SSE2 registers round as on every other platform; the x87
# unit's wider intermediate results would make x_Eval and the package numbers
# differ in the last bit now and then. (Every x86 processor since 2001 has it.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
