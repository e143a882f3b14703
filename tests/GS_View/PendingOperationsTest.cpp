// The view manager's operations whose parts are not built yet: each answers its neutral value,
// crashes on nothing it is given, and logs "not built yet: <operation>" once per process. Also
// the tick steps that already call them and the pasteboard.
#include "GS_View/GS_ScriptRecord.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::HeadlessViewMan;

struct Pending {
    const char* name;
    // Calls the operation with ordinary arguments; true when the answer is the neutral one.
    std::function<bool(GS_ViewMan&)> call;
};

// Every neutral operation, each called once, with the neutral answer it must give.
std::vector<Pending> pendingOperations()
{
    return {
        {"confirmOverwrite", [](GS_ViewMan& v) { return v.confirmOverwrite("Presets/a.qvp") == 0; }},
    };
}

std::string lineOf(const char* name) { return std::string("not built yet: ") + name + "\n"; }

struct PendingOperations : testing::Test {
    gs::test::FakeView view;
    std::unique_ptr<HeadlessViewMan> viewMan = gs::test::makeHeadlessViewMan(&view, 200, 100);
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
};

// Each operation answers its neutral value and logs at most its own line (other tests of this
// process may have logged it already).
TEST_F(PendingOperations, AnswerTheNeutralValue)
{
    for (const Pending& op : pendingOperations()) {
        SCOPED_TRACE(op.name);
        bool neutral = false;
        const std::string log = captureLog([&] { neutral = op.call(*viewMan); });
        EXPECT_TRUE(neutral);
        EXPECT_TRUE(log.empty() || log == lineOf(op.name)) << log;
    }
}

// In a fresh process the first call of each operation logs its line and the second nothing.
GS_CHILD_SCENARIO(pendingOperationsLogOnce)
{
    gs::test::FakeView view;
    auto viewMan = gs::test::makeHeadlessViewMan(&view, 200, 100);
    int failures = 0;
    for (const Pending& op : pendingOperations()) {
        const std::string first = captureLog([&] { op.call(*viewMan); });
        const std::string second = captureLog([&] { op.call(*viewMan); });
        if (first != lineOf(op.name) || !second.empty()) {
            std::printf("%s: '%s' then '%s'\n", op.name, first.c_str(), second.c_str());
            ++failures;
        }
    }
    captureLog([&] { viewMan.reset(); });
    return failures;
}

TEST(PendingOperationsOnce, EachLogsItsLineOncePerProcess)
{
    const gs::test::ChildResult child = gs::test::runChild("pendingOperationsLogOnce");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

// What is already whole: the base pasteboard is empty and refuses, the headless one keeps the
// last text; the theme and script path accessors, the file name of a path, and the drag
// sessions and safe size that only a platform view manager has.
TEST_F(PendingOperations, PasteboardAndAccessors)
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
class PendingViewMan : public HeadlessViewMan {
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

// A pending script is loaded by the next tick, once; message 70 schedules a refresh and 76
// turns its "^"/"@" prefixes into Shift and Command.
TEST(PendingOperationsWiring, TickLoadsPendingScriptAndMessagesReachKeys)
{
    gs::test::FakeView view;
    auto viewMan = gs::test::makeViewManOf<PendingViewMan>(&view, 100, 100);
    viewMan->setPendingScript(2);
    captureLog([&] {
        viewMan->timerTick();
        viewMan->timerTick();
    });
    EXPECT_EQ(viewMan->getPendingScriptPosition(), -1);

    viewMan->receiveMessage(nullptr, 76, 0, const_cast<char*>("^@z"));
    viewMan->receiveMessage(nullptr, 76, 0, const_cast<char*>("a"));
    viewMan->receiveMessage(nullptr, 76, 0, const_cast<char*>("@^^"));
    viewMan->receiveMessage(nullptr, 76, 0, nullptr);
    EXPECT_EQ(viewMan->calls,
              (std::vector<std::string>{"loadScriptFile 2", "key 122 9", "key 97 0", "key 0 9"}));

    EXPECT_FALSE(viewMan->isParameterRefreshScheduled());
    viewMan->receiveMessage(nullptr, 70, 0, nullptr);
    EXPECT_TRUE(viewMan->isParameterRefreshScheduled());
    captureLog([&] { viewMan.reset(); });
}

}  // namespace
