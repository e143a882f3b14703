# A coverage-guided fuzzer over the GUI Script reader (libFuzzer, so clang only). Off by
# default: every build replays the checked-in corpus through the same target inside
# gs_view_controls_tests.
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DGS_SANITIZE=ON -DGS_GUI_SCRIPT_FUZZER=ON
#   cmake --build build-fuzz --target gs_gui_script_fuzzer
#   HOME=$(mktemp -d) build-fuzz/tests/GS_View/gs_gui_script_fuzzer -max_len=8192 -timeout=10 \
#       <new corpus folder> tests/GS_View/script_reader_corpus
option(GS_GUI_SCRIPT_FUZZER "Build the libFuzzer program gs_gui_script_fuzzer (needs clang)" OFF)
if(GS_GUI_SCRIPT_FUZZER)
    gs_add_fuzzer(gs_gui_script_fuzzer SOURCES ScriptReaderFuzzTarget.cpp ScriptReaderFuzzInit.cpp
        LIBS gs_view_controls COVERED gs_view gs_view_controls)
endif()
