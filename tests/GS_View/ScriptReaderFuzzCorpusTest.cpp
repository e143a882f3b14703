// Replays the checked-in GUI Script corpus (tests/GS_View/script_reader_corpus: the product's
// scripts, a script of every record kind, and hostile ones) through the reader's fuzz target.

#include "tests/GS_View/ScriptReaderFuzzView.h"
#include "tests/support/GS_FuzzCorpus.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

namespace {

std::filesystem::path corpusFolder() { return std::filesystem::path(GS_SOURCE_DIR) / "tests/GS_View/script_reader_corpus"; }

// Reads `text` through the fuzz target; answers what the view holds afterwards.
std::string viewAfter(const std::string& text)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return gs::test::guiScriptFuzzViewSummary();
}

}  // namespace

GS_CHILD_SCENARIO(gui_script_corpus_replay)
{
    return gs::test::replayCorpus(corpusFolder(), &LLVMFuzzerTestOneInput);
}

// The fuzz target keeps one view manager for the process: a second input must find the view as
// it would have been without the first. Each row is an input that leaves something behind and
// a second input that would show it.
GS_CHILD_SCENARIO(gui_script_fuzz_input_pairs)
{
    struct Pair {
        const char* what;
        const char* first;
        const char* second;
    };
    const Pair pairs[] = {
        {"controls, colours and graphics of a script",
         "COLOUR name='a' rgba='ff0000ff'\nGRAPHIC name='g' path='3' type='star shape'\n"
         "CONTROL type='Pane' name='P' bounds='0 0 300 200' parent='root'\n"
         "CONTROL type='Knob' name='K' bounds='10 10 50 50' parent='P'\n",
         ""},
        {"a control the first input made, changed by the second",
         "CONTROL type='Knob' name='K' bounds='10 10 50 50' parent='root'\n",
         "PROPERTY control='K' name='layer' id='0' value='Layer 1'\nCONTROL type='Knob' name='M' parent='K'\n"},
        {"a default colour changed", "COLOUR name='grey' rgba='12345678'\n", "COLOUR name='a' rgba='ff0000ff'\n"},
        {"controls beside the editor root", "CONTROL type='Pane' name='Q' bounds='0 0 10 10'\n", ""},
        {"the numbering of new objects and the author",
         "V_PROPERTY name='ObjectInstance' id='0' value='77'\nV_PROPERTY name='Author' id='0' value='someone'\n",
         "CONTROL type='Knob' name='K' bounds='10 10 50 50' parent='root'\n"},
        {"known scripts, a chosen one and the fallback screen",
         "ALTERNATIVE filename='Other.txt' name='Other'\nTHEME name='Other'\nINCLUDE filename='default'\n", ""},
    };
    int failures = 0;
    for (const Pair& pair : pairs) {
        const std::string alone = viewAfter(pair.second);
        viewAfter(pair.first);
        const std::string afterFirst = viewAfter(pair.second);
        if (afterFirst == alone) continue;
        ++failures;
        std::fprintf(stderr, "%s: the second input found\n%s\ninstead of\n%s\n", pair.what, afterFirst.c_str(),
                     alone.c_str());
    }
    return failures == 0 ? 0 : 1;
}

TEST(GuiScriptFuzzCorpus, NoInputFindsWhatTheOneBeforeLeft)
{
    const gs::test::ChildResult result = gs::test::runChild("gui_script_fuzz_input_pairs");
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(result.err.size() > 20000 ? result.err.size() - 20000 : 0);
}

// In a child process: the corpus logs more than a test process may, and the registrar and
// counters it leaves are the child's own.
TEST(GuiScriptFuzzCorpus, EveryCorpusFileEndsCleanly)
{
    const std::size_t count = gs::test::corpusFiles(corpusFolder()).size();
    ASSERT_GE(count, 8u) << corpusFolder();
    const gs::test::ChildResult result = gs::test::runChild("gui_script_corpus_replay");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(result.err.size() > 20000 ? result.err.size() - 20000 : 0);
    EXPECT_EQ(gs::test::countReplayed(result.out), count) << result.out;
}
