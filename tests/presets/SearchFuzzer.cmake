# A coverage-guided fuzzer over the search text to SQL path and the favourites file reader
# (libFuzzer, so clang only). Off by default: every build replays the checked-in corpus through
# the same target inside gs_presets_tests.
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DGS_SANITIZE=ON -DGS_SEARCH_FUZZER=ON
#   cmake --build build-fuzz --target gs_search_fuzzer
#   build-fuzz/tests/presets/gs_search_fuzzer -max_len=2048 -timeout=10 <new corpus folder> tests/presets/search_corpus
option(GS_SEARCH_FUZZER "Build the libFuzzer program gs_search_fuzzer (needs clang)" OFF)
if(GS_SEARCH_FUZZER)
    gs_add_fuzzer(gs_search_fuzzer SOURCES SearchFuzzTarget.cpp LIBS gs_presets SQLite::SQLite3 COVERED gs_presets)
endif()
