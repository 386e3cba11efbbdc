# SPDX-License-Identifier: MIT
# Compiles through ccache when it is installed; a build without it is the
# same build, only slower. The presets include this file before the first
# project() (CMAKE_PROJECT_TOP_LEVEL_INCLUDES); a launcher given on the
# command line is kept.
#
# The cache is ccache's own (CCACHE_DIR, by default ~/.cache/ccache), outside
# every clone. The build presets set CCACHE_BASEDIR to the clone and
# CCACHE_NOHASHDIR, so that a clone in another folder (CI's) hits what a
# developer's clone compiled.
find_program(TW_CCACHE ccache)
if(TW_CCACHE)
  foreach(language C CXX)
    if(NOT DEFINED CMAKE_${language}_COMPILER_LAUNCHER)
      set(CMAKE_${language}_COMPILER_LAUNCHER ${TW_CCACHE})
    endif()
  endforeach()
  # A precompiled header differs byte for byte from one compile to the next,
  # and every source compiled with it is cached under its bytes: through a
  # cache, the test programs compile GoogleTest's header in each source.
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()
