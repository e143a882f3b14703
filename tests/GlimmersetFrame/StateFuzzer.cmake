# A coverage-guided fuzzer over the state reader (libFuzzer, so clang only). Off by default:
# every build replays the checked-in corpus through the same target inside gs_state_tests.
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DGS_SANITIZE=ON -DGS_STATE_FUZZER=ON
#   cmake --build build-fuzz --target gs_state_fuzzer
#   HOME=$(mktemp -d) build-fuzz/tests/GlimmersetFrame/gs_state_fuzzer -max_len=8192 -timeout=10 \
#       -rss_limit_mb=512 <new corpus folder> tests/GlimmersetFrame/state_corpus
option(GS_STATE_FUZZER "Build the libFuzzer program gs_state_fuzzer (needs clang)" OFF)
if(GS_STATE_FUZZER)
    gs_add_fuzzer(gs_state_fuzzer SOURCES StateFuzzTarget.cpp ParaManTestRig.cpp LIBS GlimmersetFrame GTest::gtest COVERED GlimmersetFrame)
endif()
