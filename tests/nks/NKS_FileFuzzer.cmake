# A coverage-guided fuzzer over the NKS file reader (libFuzzer, so clang only). Off by default:
# every build replays the checked-in corpus through the same target inside gs_nks_tests.
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DGS_SANITIZE=ON -DGS_NKS_FUZZER=ON
#   cmake --build build-fuzz --target gs_nks_file_fuzzer
#   build-fuzz/tests/nks/gs_nks_file_fuzzer -max_len=4096 <new corpus folder> tests/nks/corpus
option(GS_NKS_FUZZER "Build the libFuzzer program gs_nks_file_fuzzer (needs clang)" OFF)
if(GS_NKS_FUZZER)
    gs_add_fuzzer(gs_nks_file_fuzzer SOURCES NKS_FileFuzzTarget.cpp LIBS gs_nks COVERED gs_nks GlimmersetFrame)
endif()
