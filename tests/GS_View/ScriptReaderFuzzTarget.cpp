// The fuzz target over the GUI Script reader. Whatever the bytes, reading them as a GUI Script
// into a view must end in log lines and a view that tears down cleanly: no crash, no read or
// write outside a buffer, no endless loop or recursion, no leak.
//
// The bytes are read twice into the view manager with its editor and setup roots: as an
// imported script and as an editable one, then once more as a piece with "*placeholder*" put
// in place by the name of the setup root. INCLUDE reads files of a Scripts folder that holds
// nothing, so every include ends in the fallback screen's refusal.
//
// The view manager is built once per process: building one clears its object table and menu
// table, which cost several times the reading of a typical input. Before each input after the
// first it is put back to the state it was built in (see GuiScriptFuzzView::startOver), so that
// no input meets what the ones before it made; the test suite checks that with pairs of inputs.
//
// Built as an ordinary function into gs_view_controls_tests, which replays the checked-in
// corpus (tests/GS_View/script_reader_corpus) through it; with clang and GS_GUI_SCRIPT_FUZZER
// it becomes a libFuzzer program.

#include "tests/GS_View/ScriptReaderFuzzView.h"

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_STD.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/support/TestViewInterface.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace gs::test {

namespace {

// The view manager of every input, with what it was built with remembered, so that each input
// can find it as the first one did.
class GuiScriptFuzzView : public ScriptViewMan {
public:
    explicit GuiScriptFuzzView(GS_View_Interface* view) : ScriptViewMan(view, nullptr, nullptr)
    {
        builtUniqueId = uniqueIdCounter;
        builtAuthor = getAuthorName() != nullptr ? getAuthorName() : "";
        build();
    }

    // Everything a script can reach goes back to how the constructor left it: the control
    // tree with both roots, the colours and graphics, the numbering of new objects, the open
    // menu and its table, the undo history, boxes and dialogs, the theme, the script paths,
    // the author name and what the test view manager recorded.
    void startOver()
    {
        if (menuOpen || heldMenuModel != nullptr) endMenu();
        menuItemCount = 0;
        subMenuCount = 0;
        lastWasSeparator = false;
        flushUndoHistory();
        messageBoxQueue.clear();
        messageBoxOnScreen.reset();
        dialogDelegate.reset();
        wholeViewReceiver.reset();
        dragSession.reset();
        // As beforeDelete does: the chains go first, so that each deleted control does not
        // walk them, and the controls leave the preference listeners while the store is there.
        if (rootControl != nullptr) rootControl->unregisterPreferenceListeners(true);
        GS_ViewControl* root = rootControl;
        rootControl = nullptr;
        setupRoot = nullptr;
        timerChainHead = nullptr;
        displayChainHead = nullptr;
        delete root;
        delete firstGraphic;
        firstGraphic = lastGraphic = nullptr;
        delete firstColour;
        firstColour = nullptr;
        topLevel.reset();
        overlaps.reset();
        topLevelSuspension = 0;
        for (GS_Rect& d : dirtyRects) d = {};
        for (GS_displayInfo& info : displayInfo) info = {};
        firstSelected = nullptr;
        timerChainUpdateScheduled = false;
        currentTheme = 0;
        currentPage[0] = '\0';
        pendingScriptPosition = -1;
        editorModeOn = editorVisible = editMode = false;
        currentScriptPath.clear();
        setupPath.clear();
        for (std::filesystem::path& path : paths) path.clear();
        setAuthorName(builtAuthor.c_str());
        chosen.clear();
        known.clear();
        fallbacks.clear();
        uniqueIdCounter = builtUniqueId;
        build();
    }

    // The view as a text: every control of the tree with its bounds, every colour with its
    // value, every graphic, and the rest of what startOver puts back.
    std::string summary()
    {
        std::string text;
        auto walk = [&text](GS_Tree* first, auto&& walkOn, int depth) -> void {
            for (GS_Tree* node = first; node != nullptr; node = node->nextSibling) {
                text += std::string(static_cast<std::size_t>(depth), ' ') + node->getName();
                if (auto* control = dynamic_cast<GS_ViewControl*>(node)) {
                    const GS_Rect& b = *control->getBounds();
                    text += " " + std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) +
                            "," + std::to_string(b.height);
                }
                if (auto* colour = dynamic_cast<GS_Colour*>(node)) {
                    for (const float channel : colour->getRGBA()) text += " " + std::to_string(channel);
                }
                text += "\n";
                walkOn(node->firstChild, walkOn, depth + 1);
            }
        };
        walk(rootControl, walk, 0);
        walk(firstColour, walk, 0);
        walk(firstGraphic, walk, 0);
        text += "theme " + std::to_string(currentTheme) + " next id " + std::to_string(uniqueIdCounter) +
                " menu " + std::to_string(menuItemCount) + " page " + currentPage + " setup " + setupPath.string() +
                " author " + (getAuthorName() != nullptr ? getAuthorName() : "") + " chosen " +
                std::to_string(chosen.size()) + " known " + std::to_string(known.size()) + " fallbacks " +
                std::to_string(fallbacks.size()) + "\n";
        return text;
    }

private:
    void build()
    {
        registerControlTypes();
        buildRoots();
        scriptsFolder = std::filesystem::path("/nonexistent-gs-fuzz-scripts");
    }

    std::int32_t builtUniqueId = 0;
    std::string builtAuthor;
};

// The view manager and its interface, torn down at the end of the process.
struct FuzzView {
    TestViewInterface view{nullptr};
    GuiScriptFuzzView* viewMan = nullptr;
    bool used = false;
    FuzzView()
    {
        installEditor();
        viewMan = new GuiScriptFuzzView(&view);
    }
    ~FuzzView()
    {
        viewMan->beforeDelete();
        delete viewMan;
    }
};

FuzzView& fuzzView()
{
    static FuzzView instance;
    return instance;
}

}  // namespace

std::string guiScriptFuzzViewSummary() { return fuzzView().viewMan->summary(); }

}  // namespace gs::test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    gs::test::FuzzView& f = gs::test::fuzzView();
    if (f.used) f.viewMan->startOver();
    f.used = true;
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const auto length = static_cast<std::int32_t>(text.size());
    f.viewMan->parseScript(text.c_str(), length, false);
    f.viewMan->parseScript(text.c_str(), length, true);
    f.viewMan->injectScriptText(text.c_str(), 0, "root");
    return 0;
}
