# A coverage-guided fuzzer over the NKS file reader (libFuzzer, so clang only). Off by default:
# every build replays the checked-in corpus through the same target inside gs_nks_tests.
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DGS_SANITIZE=ON -DGS_NKS_FUZZER=ON
#   cmake --build build-fuzz --target gs_nks_file_fuzzer
#   build-fuzz/tests/nks/gs_nks_file_fuzzer -max_len=4096 <new corpus folder> tests/nks/corpus
option(GS_NKS_FUZZER "Build the libFuzzer program gs_nks_file_fuzzer (needs clang)" OFF)
if(GS_NKS_FUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "GS_NKS_FUZZER needs clang (libFuzzer)")
    endif()
    # Coverage for the code under test, without libFuzzer's main in the libraries.
    foreach(library gs_nks GlimmersetFrame)
        target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
    add_executable(gs_nks_file_fuzzer NKS_FileFuzzTarget.cpp)
    target_compile_options(gs_nks_file_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(gs_nks_file_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(gs_nks_file_fuzzer PRIVATE gs_nks)
endif()
