# A coverage-guided fuzzer over the readers of ".vstpreset", ".tfx" and tuning files (libFuzzer,
# so clang only). Off by default: every build replays the checked-in corpus through the same
# target inside gs_preset_load_tests.
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DGS_SANITIZE=ON -DGS_PRESET_FILE_FUZZER=ON
#   cmake --build build-fuzz --target gs_preset_file_fuzzer
#   HOME=$(mktemp -d) build-fuzz/tests/GS_Files/gs_preset_file_fuzzer -max_len=8192 -timeout=10 \
#       -rss_limit_mb=512 <new corpus folder> tests/GS_Files/preset_file_corpus
option(GS_PRESET_FILE_FUZZER "Build the libFuzzer program gs_preset_file_fuzzer (needs clang)" OFF)
if(GS_PRESET_FILE_FUZZER)
    gs_add_fuzzer(gs_preset_file_fuzzer SOURCES PresetFileFuzzTarget.cpp LIBS gs_files COVERED gs_files)
endif()
