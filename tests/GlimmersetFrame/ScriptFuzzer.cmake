# A coverage-guided fuzzer over the script compiler and machine (libFuzzer, so clang only). Off
# by default: every build replays the checked-in corpus through the same target inside
# gs_script_compiler_tests.
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DGS_SANITIZE=ON -DGS_SCRIPT_FUZZER=ON
#   cmake --build build-fuzz --target gs_script_fuzzer
#   HOME=$(mktemp -d) build-fuzz/tests/GlimmersetFrame/gs_script_fuzzer -max_len=4096 -timeout=10 \
#       <new corpus folder> tests/GlimmersetFrame/script_corpus
option(GS_SCRIPT_FUZZER "Build the libFuzzer program gs_script_fuzzer (needs clang)" OFF)
if(GS_SCRIPT_FUZZER)
    gs_add_fuzzer(gs_script_fuzzer SOURCES ScriptFuzzTarget.cpp LIBS GlimmersetFrame COVERED GlimmersetFrame)
endif()
