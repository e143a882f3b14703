// The fuzz target over the GUI Script reader. Whatever the bytes, reading them as a GUI Script
// into a view must end in log lines and a view that tears down cleanly: no crash, no read or
// write outside a buffer, no endless loop or recursion, no leak.
//
// The bytes are read twice into one fresh view manager with its editor and setup roots: as an
// imported script and as an editable one, then once more as a piece with "*placeholder*" put
// in place by the name of the setup root. INCLUDE reads files of a Scripts folder that holds
// nothing, so every include ends in the fallback screen's refusal.
//
// Built as an ordinary function into gs_view_controls_tests, which replays the checked-in
// corpus (tests/GS_View/script_reader_corpus) through it; with clang and GS_GUI_SCRIPT_FUZZER
// it becomes a libFuzzer program.

#include "GS_View/Controls/GS_ControlFactories.h"
#include "GlimmersetFrame/GS_STD.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/support/TestViewInterface.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

// Keeps the process's controls registrar alive between inputs, so that each input costs its
// reading and not the registration of every control type.
struct Anchor {
    gs::test::TestViewInterface view{nullptr};
    gs::test::ScriptViewMan* viewMan = nullptr;
    Anchor()
    {
        installControlFactories();
        viewMan = new gs::test::ScriptViewMan(&view, nullptr, nullptr);
        viewMan->registerControlTypes();
    }
    ~Anchor()
    {
        viewMan->beforeDelete();
        delete viewMan;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static Anchor anchor;
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    gs::test::TestViewInterface view(nullptr);
    auto* viewMan = new gs::test::ScriptViewMan(&view, nullptr, nullptr);
    viewMan->registerControlTypes();
    viewMan->buildRoots();
    viewMan->scriptsFolder = std::filesystem::path("/nonexistent-gs-fuzz-scripts");
    const auto length = static_cast<std::int32_t>(text.size());
    viewMan->parseScript(text.c_str(), length, false);
    viewMan->parseScript(text.c_str(), length, true);
    viewMan->injectScriptText(text.c_str(), 0, "root");
    viewMan->beforeDelete();
    delete viewMan;
    return 0;
}
