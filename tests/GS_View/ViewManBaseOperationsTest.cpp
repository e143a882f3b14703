// What the view manager itself answers where only a platform view manager can reach the
// system (an overwrite question, the pasteboard, drag sessions, a safe size), its accessors,
// and the numbered messages and tick steps that reach its operations.
#include "GS_Files/GS_ModulePresetList.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::HeadlessViewMan;

struct ViewManBaseOperations : testing::Test {
    gs::test::FakeView view;
    std::unique_ptr<HeadlessViewMan> viewMan = gs::test::makeHeadlessViewMan(&view, 200, 100);
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
};

// Without a platform there is nobody to ask: the file is kept, and every save that meets one
// says which file and why.
TEST_F(ViewManBaseOperations, OverwriteQuestionKeepsTheFileAndSaysWhy)
{
    for (int k = 0; k < 2; ++k) {
        std::int32_t answer = -1;
        const std::string log = captureLog([&] { answer = viewMan->confirmOverwrite("Presets/a.qvp"); });
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(log, "save: 'Presets/a.qvp' exists and this editor has no alert to ask before replacing it; kept\n");
    }
}

// The base pasteboard is empty and refuses, the headless one keeps the
// last text; the theme and script path accessors, the file name of a path, and the drag
// sessions and safe size that only a platform view manager has.
TEST_F(ViewManBaseOperations, PasteboardAndAccessors)
{
    std::unique_ptr<GS_ViewMan> base = gs::test::makeViewMan(&view);
    EXPECT_FALSE(base->copyTextToClipboard("text"));
    EXPECT_EQ(base->pasteTextFromClipboard(), "");
    EXPECT_EQ(base->startDragSession(nullptr, {1, 1}), nullptr);
    EXPECT_EQ(base->setDragSession(nullptr), nullptr);
    EXPECT_FALSE(base->getSafeViewSize().has_value());
    EXPECT_EQ(base->getCurrentTheme(), 0);
    base->setCurrentTheme(2);
    EXPECT_EQ(base->getCurrentTheme(), 2);
    EXPECT_TRUE(base->getCurrentScriptPath().empty());
    // Without the preset list "Presets" a background operation counts as running.
    EXPECT_TRUE(base->getBackgroundOperationState());
    captureLog([&] { base.reset(); });

    EXPECT_EQ(viewMan->pasteTextFromClipboard(), "");
    EXPECT_TRUE(viewMan->copyTextToClipboard("first"));
    EXPECT_TRUE(viewMan->copyTextToClipboard("second line\nwith two"));
    EXPECT_EQ(viewMan->pasteTextFromClipboard(), "second line\nwith two");
    EXPECT_FALSE(viewMan->copyTextToClipboard(nullptr));

    const std::pair<const char*, const char*> names[] = {
        {"/a/b/Quorivane.txt", "Quorivane.txt"}, {"C:\\Skins\\dark.txt", "dark.txt"}, {"plain.txt", "plain.txt"},
        {"folder/", ""},                          {"", ""},                            {"a/b\\c", "c"},
    };
    for (const auto& [path, name] : names) EXPECT_STREQ(viewMan->fileNameOfPath(path), name) << path;
    EXPECT_EQ(viewMan->fileNameOfPath(nullptr), nullptr);
}

// A view manager that records the operations the tick and the numbered messages reach.
class RecordingKeysViewMan : public HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;
    void loadScriptFile(std::int32_t index) override { calls.push_back("loadScriptFile " + std::to_string(index)); }
    bool handleKeyEvent(std::int32_t key, std::uint32_t modifiers) override
    {
        calls.push_back("key " + std::to_string(key) + " " + std::to_string(modifiers));
        return true;
    }
    void setPendingScript(std::int32_t index) { pendingScriptPosition = index; }
    std::vector<std::string> calls;
};

// A pending script is loaded by the next tick, once; the preset lists' change message schedules
// a refresh and the editor-key message turns its "^"/"@" prefixes into Shift and Command.
TEST(ViewManBaseWiring, TickLoadsPendingScriptAndMessagesReachKeys)
{
    gs::test::FakeView view;
    auto viewMan = gs::test::makeViewManOf<RecordingKeysViewMan>(&view, 100, 100);
    viewMan->setPendingScript(2);
    captureLog([&] {
        viewMan->timerTick();
        viewMan->timerTick();
    });
    EXPECT_EQ(viewMan->getPendingScriptPosition(), -1);

    viewMan->receiveMessage(nullptr, GS_Message::kEditorKey, 0, const_cast<char*>("^@z"));
    viewMan->receiveMessage(nullptr, GS_Message::kEditorKey, 0, const_cast<char*>("a"));
    viewMan->receiveMessage(nullptr, GS_Message::kEditorKey, 0, const_cast<char*>("@^^"));
    viewMan->receiveMessage(nullptr, GS_Message::kEditorKey, 0, nullptr);
    EXPECT_EQ(viewMan->calls,
              (std::vector<std::string>{"loadScriptFile 2", "key 122 9", "key 97 0", "key 0 9"}));

    EXPECT_FALSE(viewMan->isParameterRefreshScheduled());
    viewMan->receiveMessage(nullptr, GS_Message::kPresetChanged, 0, nullptr);
    EXPECT_TRUE(viewMan->isParameterRefreshScheduled());
    captureLog([&] { viewMan.reset(); });
}

}  // namespace
