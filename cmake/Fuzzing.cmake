# SPDX-License-Identifier: MIT
# tw_add_fuzzer(NAME SOURCE LIBS...)
#
# Every fuzz target is built twice over: with TW_FUZZ as a libFuzzer binary
# (clang), and in every build with tests as a replay program that runs each
# file of the target's committed corpus (fuzz/corpora/NAME next to SOURCE) as
# an ordinary CTest test, so the corpora guard against regressions everywhere.
set(TW_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)

function(tw_add_fuzzer name source)
  get_filename_component(dir ${source} DIRECTORY)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endif()
  set(corpus ${dir}/corpora/${name})

  if(TW_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${name} ${corpus}\n")
  elseif(TW_BUILD_TESTS)
    add_executable(replay_${name} ${source} ${TW_FUZZ_REPLAY_MAIN})
    target_link_libraries(replay_${name} PRIVATE ${ARGN})
    add_test(NAME fuzz_corpus.${name} COMMAND replay_${name} ${corpus})
    set_tests_properties(fuzz_corpus.${name} PROPERTIES TIMEOUT 120)
  endif()
endfunction()

if(TW_FUZZ)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "")
endif()
