# A coverage-guided fuzzer over the ZIP reader of sound sets (libFuzzer, so clang only). Off by
# default: every build replays the checked-in corpus through the same target inside
# gs_archives_tests. The seeds "seed-*.zip" are written by the hostile-archive builder
# (GS_CAPTURE_ZIP_SEEDS=1 gs_archives_tests --gtest_filter='ZipReaderFuzzCorpus.*' writes them again).
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DGS_SANITIZE=ON -DGS_ZIP_FUZZER=ON
#   cmake --build build-fuzz --target gs_zip_fuzzer
#   build-fuzz/tests/archives/gs_zip_fuzzer -max_len=16384 -timeout=10 -rss_limit_mb=512 <new corpus folder> tests/archives/zip_corpus
option(GS_ZIP_FUZZER "Build the libFuzzer program gs_zip_fuzzer (needs clang)" OFF)
if(GS_ZIP_FUZZER)
    gs_add_fuzzer(gs_zip_fuzzer SOURCES ZipReaderFuzzTarget.cpp LIBS gs_archives COVERED gs_archives)
endif()
