// The view manager's per-product instance records, its plain offscreen contexts and the editor
// interface's MIDI-learn hook.
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

// Without a platform the view manager still makes offscreen contexts, of the rectangle's whole
// pixels; sizes no buffer can have give a context without buffer and a log line.
TEST(BaseViewManContexts, OffscreenContextsTakeTheWholePixelsOfTheRectangle)
{
    gs::test::FakeView view;
    std::unique_ptr<GS_ViewMan> viewMan = gs::test::makeViewMan(&view);
    EXPECT_EQ(viewMan->createContext(nullptr), nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* why;
        GS_Rect rect;
        std::int32_t width, height;
        bool buffer, logged;
    };
    const Case cases[] = {
        {"fractions are cut", {5, 5, 30.7f, 20.2f}, 30, 20, true, false},
        {"an empty rectangle has no pixels", {0, 0, 0, 0}, 0, 0, false, false},
        {"too wide", {0, 0, 1e30f, 10}, 0, 0, false, true},
        {"negative", {0, 0, -4, 10}, 0, 0, false, true},
        {"not a number", {0, 0, nan, 10}, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<GS_Context> context;
        const std::string log = gs::test::captureLog([&] { context.reset(viewMan->createContext(&c.rect)); });
        ASSERT_NE(context, nullptr);
        EXPECT_FALSE(context->hasNativeContext());
        EXPECT_EQ(context->getWidth(), c.width);
        EXPECT_EQ(context->getHeight(), c.height);
        EXPECT_EQ(context->getBuffer() != nullptr, c.buffer);
        EXPECT_EQ(log.find("refused") != std::string::npos, c.logged) << log;
    }
    gs::test::captureLog([&] { viewMan.reset(); });
}

std::unique_ptr<GS_ViewMan> editorOf(const char* product)
{
    std::unique_ptr<GS_ViewMan> editor;
    gs::test::captureLog([&] { editor = std::make_unique<GS_ViewMan>(nullptr, nullptr, nullptr); });
    GS_ProcessDescription description{};
    std::strcpy(description.manufacturer, "nolt");
    std::strcpy(description.sub, product);
    editor->setProcessDescription(description);
    return editor;
}

struct InstanceRecordTest : testing::Test {
    void SetUp() override
    {
        // Records are process-wide and go with the last view manager.
        if (GS_ViewMan::getNumInstances() != 0) GTEST_SKIP() << "another test left a view manager alive";
    }
};

// Two editors of one product share one record; each holds one use.
TEST_F(InstanceRecordTest, EditorsOfOneProductShareOneRecord)
{
    auto first = editorOf("Quorivane");
    auto second = editorOf("Quorivane");
    auto other = editorOf("Other");
    const std::string log = gs::test::captureLog([&] {
        first->acquireInstanceRecord();
        first->acquireInstanceRecord();  // at most one use per editor
        second->acquireInstanceRecord();
    });
    EXPECT_EQ(first->getInstanceRecord(), second->getInstanceRecord());
    EXPECT_NE(first->getInstanceRecord(), other->getInstanceRecord());
    EXPECT_STREQ(first->getInstanceRecord()->name, "Quorivane");
    EXPECT_EQ(GS_ViewMan::getInstanceRecordCount(), 2);
    EXPECT_EQ(first->getInstanceRecordUseCount(), 2);
    EXPECT_EQ(other->getInstanceRecordUseCount(), 0);
    ASSERT_NE(first->getPreferencesView(), nullptr);  // one store per product
    EXPECT_EQ(first->getPreferencesView(), second->getPreferencesView());
    EXPECT_NE(first->getPreferencesView(), other->getPreferencesView());

    std::string released = gs::test::captureLog([&] { first->releaseInstanceRecord(); });
    EXPECT_EQ(released, "");
    EXPECT_EQ(second->getInstanceRecordUseCount(), 1);
    // The last use writes the product's preferences: none are stored.
    released = gs::test::captureLog([&] { second->releaseInstanceRecord(); });
    EXPECT_EQ(released, "myPrefRec == NULL\n");
    EXPECT_EQ(second->getInstanceRecordUseCount(), 0);
}

// An editor that leaves its window and is then closed gives its use back once: the count
// never goes below 0, so a second editor's later changes are still written. Re-attached, it
// takes its use again.
TEST_F(InstanceRecordTest, DetachThenCloseGivesTheUseBackOnce)
{
    auto staying = editorOf("Quorivane");
    auto closing = editorOf("Quorivane");
    gs::test::captureLog([&] {
        staying->acquireInstanceRecord();
        closing->acquireInstanceRecord();
    });
    gs::test::captureLog([&] { closing->storePreferencesOnDetach(); });
    EXPECT_EQ(staying->getInstanceRecordUseCount(), 1);
    closing->acquireInstanceRecord();  // back in a window
    EXPECT_EQ(staying->getInstanceRecordUseCount(), 2);
    gs::test::captureLog([&] { closing->storePreferencesOnDetach(); });
    const std::string log = gs::test::captureLog([&] { closing.reset(); });
    EXPECT_EQ(log.find("NO RECORD"), std::string::npos) << log;
    EXPECT_EQ(staying->getInstanceRecordUseCount(), 1);
}

// The last view manager of the process deletes every record, in creation order.
TEST_F(InstanceRecordTest, LastEditorDeletesTheRecords)
{
    auto first = editorOf("Quorivane");
    auto second = editorOf("Other");
    gs::test::captureLog([&] {
        first->acquireInstanceRecord();
        second->acquireInstanceRecord();
    });
    gs::test::captureLog([&] { first.reset(); });
    EXPECT_EQ(GS_ViewMan::getInstanceRecordCount(), 2);
    gs::test::captureLog([&] { second.reset(); });
    EXPECT_EQ(GS_ViewMan::getInstanceRecordCount(), 0);
}

// The instance's MIDI-learn controller changed: the view manager's learn list empties.
TEST(ViewInterfaceFrame, ControllerChangeEmptiesTheLearnList)
{
    gs::test::ProductEditor editor;
    editor.viewMan->startMidiLearn(2);
    editor.viewMan->addMidiLearn(3);
    ASSERT_EQ(editor.viewMan->getMidiLearnCount(), 2);
    editor.view->onMidiLearnControllerChanged(14);
    EXPECT_EQ(editor.viewMan->getMidiLearnCount(), 0);
    EXPECT_EQ(editor.viewMan->getMidiLearnEntry(0), -1);
}

}  // namespace
