/*
 * Tests the controls of a product editor bound to its engine's parameters by module and parameter
 * name. Each test builds on the fixture's root pane and uses labelledKnob to make knobs with name
 * labels. The tests cover a knob and a label following the engine's parameters, the warning for
 * automatable parameters that have no control, automation arriving from another thread, and
 * presses that open host gestures and undo records. The index of FDN:FB is looked up once in SetUp
 * and is used to drive the engine and to check the host's records.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;

// A knob with a child label, as the registry's name label makes it.
GS_ViewControl* labelledKnob(GS_ViewMan& viewMan, GS_ViewControl* parent)
{
    // The knob is created, given a parent and labelled inside one captureLog, so messages logged
    // while it is built do not reach the test output.
    GS_ViewControl* knob = nullptr;
    captureLog([&] {
        knob = viewMan.createControl("Knob", nullptr);
        parent->addChildControl(knob, 0xFFFFFFFFu, true);
        knob->createNameLabel(0x1700);
    });
    return knob;
}

// SetUp adds a 1200 by 600 pane as the editor's top control; fb keeps -1 unless the lookup of
// FDN:FB sets it.
class ProductPortsTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = new GS_View_Pane(editor.viewMan.get(), {0, 0, 1200, 600});
        editor.viewMan->addControl(root, nullptr);
        fb = editor.indexOf("FDN", "FB");
    }
    gs::test::ProductEditor editor;
    GS_ViewControl* root = nullptr;
    std::int32_t fb = -1;
};

// Both knobs bind to FB, and only the first has the percent converter. A single engine change to
// 75 must reach both ports and cause one redraw request in each. Display slot 0 then shows "75%"
// with the parameter's name.
TEST_F(ProductPortsTest, AKnobBoundToFeedbackFollowsTheEngineBothWays)
{
    GS_ViewControl* knob = labelledKnob(*editor.viewMan, root);
    GS_ViewControl* second = labelledKnob(*editor.viewMan, root);
    root->setVisible(true, 0xFFFFFFFFu, false);
    root->setEditMode(false);  // redraw requests are counted outside edit mode
    captureLog([&] {
        knob->connectParameter("Knob Value", "FDN", "FB", "percent");
        second->connectParameter("Knob Value", "FDN", "FB", nullptr);
    });
    GS_ViewControl_PortInstance* port = knob->getPortInstance(0);
    ASSERT_NE(port->ParamInfo, nullptr);
    EXPECT_STREQ(port->ValueToString->getName(), "percent");
    // Before any change the port already holds the engine's value, 50, when it is connected.
    EXPECT_FLOAT_EQ(port->value, 50.0f);
    EXPECT_STREQ(knob->getLabelText(), "Feedback");

    // The counts are read just before the change, so each knob's later count of before + 1 proves
    // the change caused exactly one redraw.
    const std::int32_t before = knob->getInvalidateCount();
    const std::int32_t beforeSecond = second->getInvalidateCount();
    const float v = 75;
    captureLog([&] { editor.view->view_setParameter(fb, &v); });
    EXPECT_FLOAT_EQ(editor.value(fb), 75.0f);
    EXPECT_FLOAT_EQ(port->value, 75.0f);
    EXPECT_FLOAT_EQ(second->getPortInstance(0)->value, 75.0f);
    EXPECT_EQ(knob->getInvalidateCount(), before + 1);
    EXPECT_EQ(second->getInvalidateCount(), beforeSecond + 1);
    const GS_displayInfo* info = editor.viewMan->getDisplayInfo(0);
    EXPECT_STREQ(info->text, "75%");
    EXPECT_STREQ(info->name, "Feedback");
    EXPECT_TRUE(info->state);
    EXPECT_EQ(info->object, editor.view->findModuleInfo("FDN"));

    // Unknown names leave the port alone.
    EXPECT_EQ(captureLog([&] { knob->connectParameter("Knob Value", "FDN", "Nope", nullptr); }),
              "GS_ViewControl::connectParameter no target -> 'FDN' 'Nope'!!!\n");
    EXPECT_EQ(captureLog([&] { knob->connectParameter("Knob", "FDN", "FB", nullptr); }),
              "GS_ViewControl::connectParameter wrong port!\n");
    EXPECT_EQ(port->ParamInfo, editor.view->getParamInfo(fb, false));
}

TEST_F(ProductPortsTest, TheModelCodeLabelShowsTheTextParameter)
{
    GS_ViewControl* label = nullptr;
    captureLog([&] {
        label = editor.viewMan->createControl("Label", nullptr);
        root->addChildControl(label, 0xFFFFFFFFu, false);
        label->connectParameter("Text", "FDN", "Params", nullptr);
    });
    ASSERT_NE(label->getPortInstance(0)->ParamInfo, nullptr);
    // The label shows the exact text behind the Params parameter's value pointer.
    const char* code = static_cast<const char*>(editor.view->getParameterValuePointer(editor.indexOf("FDN", "Params")));
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(label->getLabelText(), code);
}

TEST_F(ProductPortsTest, EveryAutomatableParameterWithoutAControlIsReported)
{
    // With no controls bound, FB, Dry and Wet are reported. Freq never appears in the log. Once a
    // knob binds FB, its line is gone on the next check.
    std::string log = captureLog([&] { editor.view->warnUnconnectedAutomatables(); });
    EXPECT_NE(log.find("WARNING: Automatable Parameter w/o UI Control: FDN:FB\n"), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING: Automatable Parameter w/o UI Control: FDN:Dry\n"), std::string::npos);
    EXPECT_NE(log.find("WARNING: Automatable Parameter w/o UI Control: FDN:Wet\n"), std::string::npos);
    EXPECT_EQ(log.find("FDN:Freq"), std::string::npos);
    GS_ViewControl* knob = labelledKnob(*editor.viewMan, root);
    captureLog([&] { knob->connectParameter("Knob Value", "FDN", "FB", nullptr); });
    log = captureLog([&] { editor.view->warnUnconnectedAutomatables(); });
    EXPECT_EQ(log.find("FDN:FB\n"), std::string::npos);
}

TEST_F(ProductPortsTest, AutomationFromTheHostsAudioThreadReachesTheKnobAtTheNextTick)
{
    GS_ViewControl* knob = labelledKnob(*editor.viewMan, root);
    captureLog([&] { knob->connectParameter("Knob Value", "FDN", "FB", nullptr); });
    const std::int32_t host = editor.view->hostIndexOf(fb);
    ASSERT_GE(host, 0);
    std::atomic<bool> done{false};
    // The thread stands in for the host's audio thread. It sets 0 to 99 in the engine and through
    // extern_setParameter, and it never touches a control.
    std::thread audio([&] {
        for (int k = 0; k < 100; ++k) {
            const float v = static_cast<float>(k);
            editor.engine->setParameterValue(fb, false, v);
            editor.view->extern_setParameter(host, &v, 1);
        }
        done = true;
    });
    // The editor's thread ticks meanwhile; controls are touched only here.
    while (!done) editor.view->applyPendingParameterChanges();
    audio.join();
    // A final drain after join is needed because the loop can see done before the last queued
    // change has been applied. Without it, 99 might not reach the knob.
    editor.view->applyPendingParameterChanges();
    EXPECT_FLOAT_EQ(knob->getPortInstance(0)->value, 99.0f);
}

}  // namespace

namespace {

TEST_F(ProductPortsTest, PressesOnTheProductsControlsOpenHostGesturesAndUndoRecords)
{
    GS_ViewControl* knob = labelledKnob(*editor.viewMan, root);
    GS_ViewControl* button = nullptr;
    // The button covers x 200 to 240, so a press at (205, 5) lands on it, while a press at (5, 5)
    // lands on the knob.
    GS_Rect rect{200, 0, 40, 20};
    captureLog([&] {
        button = editor.viewMan->createControl("Button On-Off", &rect);
        root->addChildControl(button, 0xFFFFFFFFu, false);
        knob->connectParameter("Knob Value", "FDN", "FB", nullptr);
        button->connectParameter("Button Value", "FDN", "Rnd", nullptr);
        button->setProperty("PushOnly", 0, "Yes");  // as the product's skin has it: the press is held
    });
    root->setVisible(true, 0xFFFFFFFFu, false);
    root->setEditMode(false);

    // Feedback is automatable: the press opens the host's gesture, which the knob keeps open
    // until the release; a press and release without a drag drop the unchanged record.
    vec2 p{5, 5};
    // A press and release on FB with no drag opens and then closes the gesture, and it leaves no
    // undo history.
    captureLog([&] { EXPECT_TRUE(knob->dispatchMouseDown(&p, 0)); });
    EXPECT_EQ(editor.view->gestures, (std::vector<std::pair<std::int32_t, bool>>{{fb, true}}));
    captureLog([&] { knob->dispatchMouseUp(&p, 0); });
    EXPECT_EQ(editor.view->gestures, (std::vector<std::pair<std::int32_t, bool>>{{fb, true}, {fb, false}}));
    EXPECT_EQ(editor.viewMan->getUndoHistory(), nullptr);

    // The random-model button changes the whole model: one "preset" record, no host gesture.
    editor.view->gestures.clear();
    p = {205, 5};
    // The Rnd button opens a "preset" undo record without a host gesture. Because PushOnly holds
    // the press, the record stays open until the release closes it.
    captureLog([&] { EXPECT_TRUE(button->dispatchMouseDown(&p, 0)); });
    EXPECT_TRUE(editor.view->gestures.empty());
    ASSERT_NE(editor.viewMan->getOpenUndoObject(), nullptr);
    EXPECT_STREQ(editor.viewMan->getOpenUndoObject()->getName(), "preset");
    captureLog([&] { button->dispatchMouseUp(&p, 0); });
    EXPECT_EQ(editor.viewMan->getOpenUndoObject(), nullptr);
}

}  // namespace
