# SPDX-License-Identifier: MIT
# tw_add_gtest(TARGET TIMEOUT SECONDS [SHARDS N])
#
# The GoogleTest program TARGET as one CTest test (GoogleTest names every
# failing case in the output), or as N tests named TARGET.1 .. TARGET.N that
# each run every Nth case (GoogleTest's sharding), so that CTest can run the
# parts of a long program side by side. Every test gets a time limit, so that
# a hung lock or port fails the run in minutes at most. GoogleTest's header,
# which every source of such a program includes, is compiled once for it.
function(tw_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;SHARDS" "")
  if(NOT arg_TIMEOUT)
    message(FATAL_ERROR "tw_add_gtest(${target}): give a TIMEOUT")
  endif()
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
  if(NOT arg_SHARDS OR arg_SHARDS EQUAL 1)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    return()
  endif()
  math(EXPR last "${arg_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${target}.${number} COMMAND ${target})
    set_tests_properties(${target}.${number} PROPERTIES
      TIMEOUT ${arg_TIMEOUT}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
