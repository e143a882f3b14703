# A coverage-guided fuzzer over the search text to SQL path and the favourites file reader
# (libFuzzer, so clang only). Off by default: every build replays the checked-in corpus through
# the same target inside gs_presets_tests.
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DGS_SANITIZE=ON -DGS_SEARCH_FUZZER=ON
#   cmake --build build-fuzz --target gs_search_fuzzer
#   build-fuzz/tests/presets/gs_search_fuzzer -max_len=2048 -timeout=10 <new corpus folder> tests/presets/search_corpus
option(GS_SEARCH_FUZZER "Build the libFuzzer program gs_search_fuzzer (needs clang)" OFF)
if(GS_SEARCH_FUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "GS_SEARCH_FUZZER needs clang (libFuzzer)")
    endif()
    # Coverage for the code under test, without libFuzzer's main in the library.
    target_compile_options(gs_presets PRIVATE -fsanitize=fuzzer-no-link)
    add_executable(gs_search_fuzzer SearchFuzzTarget.cpp)
    target_compile_options(gs_search_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(gs_search_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(gs_search_fuzzer PRIVATE gs_presets SQLite::SQLite3)
    target_include_directories(gs_search_fuzzer PRIVATE ${PROJECT_SOURCE_DIR})
endif()
