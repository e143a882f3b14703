// GUI Script loading: script files read into the view (setup and current script paths, the
// fallback screen for missing, empty and oversized files), placeholder substitution into a
// chosen parent, scripts held in memory, and the chain of files being read that keeps scripts
// which include themselves from recursing.
#include "GS_View/GS_ViewControl.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorSandbox.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::ScriptViewMan;

const char kPiece[] =
    "CONTROL type='Label' name='First' bounds='1 1 10 10' parent='*placeholder*'\n"
    "CONTROL type='Label' name='Second' bounds='2 2 10 10' parent='*placeholder*'\n";

class ScriptLoadingTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.ready());
        viewMan = gs::test::makeViewManOf<ScriptViewMan>(&view, nullptr, nullptr);
        captureLog([&] {
            viewMan->buildRoots();
            viewMan->parseScript(kBox, static_cast<std::int32_t>(sizeof kBox - 1), false);
        });
        viewMan->scriptsFolder = sandbox.scriptsFolder();
        viewMan->setPath(3, sandbox.scriptsFolder());
    }
    void TearDown() override
    {
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }

    GS_ViewControl* control(const char* name)
    {
        return dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), name));
    }
    std::string load(const fs::path& path, std::int32_t editable, const char* placeholder)
    {
        return captureLog([&] { viewMan->loadSetup(path, editable, placeholder); });
    }

    static constexpr char kBox[] = "CONTROL type='Pane' name='Box' bounds='100 100 200 200' parent='root'\n";
    gs::test::EditorSandbox sandbox;
    gs::test::FakeView view;
    std::unique_ptr<ScriptViewMan> viewMan;
};

TEST_F(ScriptLoadingTest, MissingEmptyAndOversizedFilesShowTheFallbackScreen)
{
    struct Case {
        const char* file;
        std::uintmax_t size;  // bytes written; none for a missing file
        bool write;
        const char* fallback;
        const char* line;
    };
    const Case cases[] = {
        {"Empty.txt", 0, true, "Installation Issue: No GUI resources", "ALERT Installation Issue: No GUI resources"},
        {"Missing.txt", 0, false, "Installation Issue: No GUI resources", "ALERT Installation Issue: No GUI resources"},
        {"Huge.txt", (std::uintmax_t{8} << 20) + 1, true, "Installation Issue: GUI Script empty",
         "is larger than 8 MB: not read"},
    };
    for (const Case& c : cases) {
        const fs::path path = sandbox.scriptsFolder() / c.file;
        if (c.write) {
            std::ofstream(path).close();
            fs::resize_file(path, c.size);
        }
        viewMan->fallbacks.clear();
        const std::string log = load(path, 0, nullptr);
        EXPECT_EQ(viewMan->fallbacks, (std::vector<std::string>{c.fallback})) << c.file;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.file << log;
        // The view keeps what it had.
        EXPECT_NE(control("Box"), nullptr) << c.file;
    }
}

TEST_F(ScriptLoadingTest, PlaceholderPutsAPieceIntoTheNamedParent)
{
    const fs::path main = sandbox.writeScript("Main.txt", "CONTROL type='Pane' name='Main' bounds='0 0 10 10' parent='root'\n");
    load(main, 0, nullptr);
    ASSERT_EQ(viewMan->getSetupPath(), main);
    ASSERT_EQ(viewMan->getCurrentScriptPath(), main);

    const fs::path piece = sandbox.writeScript("Piece.txt", kPiece);
    std::string log = load(piece, 0, "Box");
    ASSERT_NE(control("First"), nullptr);
    ASSERT_NE(control("Second"), nullptr);
    EXPECT_EQ(control("First")->parent, control("Box"));
    EXPECT_EQ(control("Second")->parent, control("Box"));
    EXPECT_EQ(control("Second")->getBounds()->x, 102.0f);
    EXPECT_EQ(log.find("CONSISTENCY ERROR"), std::string::npos) << log;
    // A piece read into a parent never redirects later saves.
    EXPECT_EQ(viewMan->getSetupPath(), main);
    EXPECT_EQ(viewMan->getCurrentScriptPath(), main);
}

TEST_F(ScriptLoadingTest, WithoutPlaceholderTextThePieceLandsOnTheSetupRoot)
{
    const fs::path piece = sandbox.writeScript("Piece.txt", kPiece);
    const std::string log = load(piece, 0, nullptr);
    EXPECT_NE(log.find("CONSISTENCY ERROR: Control First wants parent *placeholder*, but couldn't find it"),
              std::string::npos)
        << log;
    EXPECT_EQ(control("First")->parent, viewMan->getSetupRoot());
    EXPECT_EQ(control("Second")->parent, viewMan->getSetupRoot());
    EXPECT_EQ(viewMan->getSetupPath(), piece);
    EXPECT_EQ(viewMan->getCurrentScriptPath(), piece);
}

TEST_F(ScriptLoadingTest, EditableMinusOneReadsTheGivenFileOrTheMainScriptAsEditable)
{
    const fs::path file = sandbox.writeScript("Edit.txt", "CONTROL type='Pane' name='Edited' bounds='0 0 10 10' parent='root'\n");
    load(file, -1, nullptr);
    ASSERT_NE(control("Edited"), nullptr);
    EXPECT_NE(control("Edited")->getEditState() & GS_ViewControl::kEditModeBit, 0u);

    const std::string log = load({}, -1, nullptr);
    EXPECT_NE(log.find("ERROR(GS_ViewMan::loadSetup): view setup path invalid."), std::string::npos);
    EXPECT_EQ(viewMan->fallbacks, (std::vector<std::string>{"Installation Issue: No GUI resources"}));

    viewMan->setPath(6, sandbox.writeScript("Main.txt", "CONTROL type='Pane' name='MainOne' bounds='0 0 10 10' parent='root'\n"));
    load({}, -1, nullptr);
    ASSERT_NE(control("MainOne"), nullptr);
    EXPECT_NE(control("MainOne")->getEditState() & GS_ViewControl::kEditModeBit, 0u);
}

TEST_F(ScriptLoadingTest, ScriptTextInMemory)
{
    std::string log = captureLog([&] { viewMan->injectScriptText(kPiece, 0, "Box"); });
    EXPECT_EQ(control("First")->parent, control("Box"));
    EXPECT_TRUE(viewMan->getSetupPath().empty());
    EXPECT_TRUE(viewMan->getCurrentScriptPath().empty());

    log = captureLog([&] {
        viewMan->injectScriptText("CONTROL type='Label' name='Lost' bounds='0 0 1 1' parent='Box'\n", 0, "Box");
    });
    EXPECT_NE(log.find("'*placeholder*' not found but parent set in loadSetup!"), std::string::npos);
    EXPECT_EQ(control("Lost"), nullptr);

    // Replacement text that holds the word itself is inserted once, never searched again.
    log = captureLog([&] {
        viewMan->injectScriptText("CONTROL type='Label' name='*placeholder*' bounds='0 0 1 1' parent='Box'\n", 0,
                                  "x*placeholder*");
    });
    EXPECT_NE(control("x*placeholder*"), nullptr);

    log = captureLog([&] { viewMan->injectSetup(0, nullptr); });
    EXPECT_NE(log.find("ERROR(GS_ViewMan::injectSetup): could not load inject file."), std::string::npos);
    viewMan->setPath(9, sandbox.writeScript("Inject.txt", kPiece));
    captureLog([&] { viewMan->injectSetup(0, "Box"); });
    EXPECT_EQ(control("Second")->parent, control("Box"));
}

TEST_F(ScriptLoadingTest, ScriptsThatIncludeThemselvesAreReadOnce)
{
    sandbox.writeScript("Self.txt",
                        "CONTROL type='Pane' name='SelfPane' bounds='0 0 10 10' parent='root'\nINCLUDE filename='Self.txt'\n");
    sandbox.writeScript("A.txt", "COLOUR name='fromA' rgba='ff0000ff'\nINCLUDE filename='B.txt'\n");
    sandbox.writeScript("B.txt", "COLOUR name='fromB' rgba='00ff00ff'\nINCLUDE filename='A.txt'\n");
    for (int i = 0; i < 12; ++i)
        sandbox.writeScript("Chain" + std::to_string(i) + ".txt",
                            "CONTROL type='Pane' name='Link" + std::to_string(i) +
                                "' bounds='0 0 10 10' parent='root'\nINCLUDE filename='Chain" + std::to_string(i + 1) +
                                ".txt'\n");

    std::string log = load(sandbox.scriptsFolder() / "Self.txt", 0, nullptr);
    EXPECT_NE(log.find("(it includes itself): not read again"), std::string::npos) << log;
    EXPECT_EQ(viewMan->getSetupRoot()->countChildren(), 2);  // Box and one SelfPane

    log = load(sandbox.scriptsFolder() / "A.txt", 0, nullptr);
    EXPECT_NE(viewMan->findColour("fromA"), nullptr);
    EXPECT_NE(viewMan->findColour("fromB"), nullptr);
    EXPECT_NE(log.find("A.txt is being read already"), std::string::npos) << log;

    log = load(sandbox.scriptsFolder() / "Chain0.txt", 0, nullptr);
    EXPECT_NE(control("Link7"), nullptr);
    EXPECT_EQ(control("Link8"), nullptr);
    EXPECT_NE(log.find("read inside each other deeper than 8"), std::string::npos) << log;
}

}  // namespace
