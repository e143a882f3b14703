# A coverage-guided fuzzer over the script compiler and machine (libFuzzer, so clang only). Off
# by default: every build replays the checked-in corpus through the same target inside
# gs_script_compiler_tests.
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DGS_SANITIZE=ON -DGS_SCRIPT_FUZZER=ON
#   cmake --build build-fuzz --target gs_script_fuzzer
#   HOME=$(mktemp -d) build-fuzz/tests/GlimmersetFrame/gs_script_fuzzer -max_len=4096 -timeout=10 \
#       <new corpus folder> tests/GlimmersetFrame/script_corpus
option(GS_SCRIPT_FUZZER "Build the libFuzzer program gs_script_fuzzer (needs clang)" OFF)
if(GS_SCRIPT_FUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "GS_SCRIPT_FUZZER needs clang (libFuzzer)")
    endif()
    # Coverage for the code under test, without libFuzzer's main in the library.
    target_compile_options(GlimmersetFrame PRIVATE -fsanitize=fuzzer-no-link)
    add_executable(gs_script_fuzzer ScriptFuzzTarget.cpp)
    target_compile_options(gs_script_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(gs_script_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(gs_script_fuzzer PRIVATE GlimmersetFrame)
    target_include_directories(gs_script_fuzzer PRIVATE ${PROJECT_SOURCE_DIR})
endif()
