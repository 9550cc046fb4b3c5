# gelmira_fuzz_replay(NAME name SOURCE fuzz_target.cpp CORPUS folder ... [DEPS lib ...])
#
# Builds a libFuzzer target's source with a plain main (replay_main.cpp) that
# feeds it every file of the corpus folders, and registers the run with CTest,
# so each build replays the corpus the fuzzing found without needing libFuzzer.
function(gelmira_fuzz_replay)
    cmake_parse_arguments(R "" "NAME;SOURCE" "CORPUS;DEPS" ${ARGN})
    if(NOT R_NAME OR NOT R_SOURCE OR NOT R_CORPUS)
        message(FATAL_ERROR "gelmira_fuzz_replay needs NAME, SOURCE and CORPUS")
    endif()
    add_executable(${R_NAME}_replay ${R_SOURCE}
                   ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/replay_main.cpp)
    target_include_directories(${R_NAME}_replay PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${R_NAME}_replay PRIVATE ${R_DEPS})
    add_test(NAME ${R_NAME}_corpus_replay COMMAND ${R_NAME}_replay ${R_CORPUS})
    set_tests_properties(${R_NAME}_corpus_replay PROPERTIES
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS fuzz)
endfunction()
