// The MIDI assignment table and the learn pane over the product engine in process: which of
// the product's parameters may be assigned, an addition and a drag reaching the engine and the
// engine's new file revision coming back, and a learn from a click on a knob to the table's row.

#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GS_View/Controls/tables/GS_View_MidiLearnPane.h"
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::kAllLayers;

// Records the texts drawn.
class ProductTextRecorder : public gs::test::SoftwareContext {
public:
    // Keeps just the text of each drawText call, in the order the calls come.
    void drawText(const char* text, const GS_Rect&, std::int32_t, std::int32_t) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// Runs the real product editor, engine and view manager together. A 1200x600 root pane holds the
// assignment table at x 600.
class MidiViewProductTest : public testing::Test {
protected:
    void SetUp() override
    {
        // As a wrapper does: the view manager finds the product's files by the description.
        editor.viewMan->setProcessDescription(*editor.engine->getProcessDescription());
        root = new GS_View_Pane(editor.viewMan.get(), {0, 0, 1200, 600});
        captureLog([&] {
            editor.viewMan->addControl(root, nullptr);
            GS_Rect at{600, 20, 430, 12};
            // The table is created through the view manager's factory by its type name, as a
            // loaded layout would create it.
            table = dynamic_cast<GS_View_MidiAssignMenu*>(editor.viewMan->createControl("MidiAssignMenu", &at));
            table->setName("MidiAssignMenu");
            root->addChildControl(table, kAllLayers, false);
            root->setVisible(true, kAllLayers, true);
            root->setEditMode(false);
            // The root and the table both leave edit mode, so clicks act on the table instead of
            // selecting it.
            table->setEditMode(false);
        });
        fb = editor.indexOf("FDN", "FB");
        // This is the editor's copy of the assignments. The addition test shows it changes only
        // after a tick delivers the engine's new revision.
        map = table->getMap();
        ASSERT_NE(map, nullptr);
    }
    void tick()
    {
        // One view manager tick, after which the table and the pane report the engine's latest
        // revision.
        captureLog([&] { editor.viewMan->timerTick(); });
    }
    std::string line(std::int32_t row)
    {
        char text[MidiAssignMap::kLineCapacity];
        // Formats row `row` into a buffer of kLineCapacity in the stored line form, such as
        // "1:1=FDN:FB, …".
        MidiAssignMap::formatEntry(text, sizeof text, map->entries[row], editor.view.get());
        return text;
    }
    // The texts of row `row`'s cells, parameter to type.
    std::vector<std::string> rowTexts(std::int32_t row)
    {
        std::vector<std::string> cells;
        // Draws columns 0..4 each into a fresh recorder and keeps the first text drawn, or "" if
        // none. Column 5, the delete cell, is left out.
        for (std::size_t c = 0; c < 5; ++c) {
            ProductTextRecorder recorder;
            captureLog([&] { table->getColumns()[c]->drawCell(&recorder, row, nullptr, nullptr, nullptr, 0, 10); });
            cells.push_back(recorder.texts.empty() ? "" : recorder.texts.front());
        }
        return cells;
    }

    gs::test::ProductEditor editor;
    GS_View_Pane* root = nullptr;
    GS_View_MidiAssignMenu* table = nullptr;
    MidiAssignMap* map = nullptr;
    std::int32_t fb = -1;
};

TEST_F(MidiViewProductTest, TheProductOffersItsLearnableParameters)
{
    std::set<std::string> expected;
    const std::int32_t count = editor.view->getNumParametersOfKind(0);
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_parameter* p = editor.view->getParamInfo(i, false);
        if (p == nullptr) continue;
        // The kind is the low byte of the parameter's type.
        const std::int32_t kind = p->type & 0xFF;
        // The expected set excludes kinds 3, 4 and 5, any parameter with one of the three flag
        // bits set, and any parameter whose range is empty (min equals max).
        const bool learnable = kind != 3 && kind != 4 && kind != 5 && (p->flags & (0x1000000u | 0x400u | 0x100u)) == 0 &&
                               !(p->minValue == p->maxValue);
        // The keys join the module ID and the long name, so equal long names in different modules
        // stay distinct.
        if (learnable) expected.insert(std::to_string(p->moduleID) + "/" + p->longName);
    }
    std::set<std::string> offered;
    std::vector<std::string> fdn;
    const GS_parameterModuleInfo* fdnModule = editor.view->findModuleInfo("FDN");
    ASSERT_NE(fdnModule, nullptr);
    for (const GS_parameter* p : table->getAssignableParameters()) {
        offered.insert(std::to_string(p->moduleID) + "/" + p->longName);
        if (editor.view->getModuleInfo(p->moduleID) == fdnModule) fdn.emplace_back(p->longName);
    }
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(fdn, (std::vector<std::string>{"Dry", "Feedback", "Rand Delay", "Random Model", "Wet"}));
    const auto& modules = table->getModuleNames();
    // Gives a module's position in the list, or the list size when the name is absent.
    const auto at = [&](const char* name) { return std::find(modules.begin(), modules.end(), name) - modules.begin(); };
    ASSERT_LT(at("Core"), static_cast<long>(modules.size()));
    EXPECT_LT(at("Core"), at("FDN"));
    EXPECT_LT(at("FDN"), at("Main Output"));
}

TEST_F(MidiViewProductTest, AnAdditionAndADragComeBackAsNewRevisions)
{
    const std::int32_t start = MidiAssignMap::writeCounter();
    // "Add", then "Feedback" from the add-new-row line's parameter menu.
    captureLog([&] { table->setShowAddRow(true); });
    captureLog([&] { table->setSelectedRow(0, true, true); });
    // With the add line shown, selected row 0 maps to the line after the last entry, here
    // entryCount = 0.
    ASSERT_EQ(table->getSelectedRowOfLine(), map->entryCount);
    GS_MenuItem item{"Feedback", 0x20000, GS_MenuItemId::of(fb, 6), editor.view->getParamInfo(fb, false), nullptr};
    captureLog([&] { table->handleMenuCommand(nullptr, 0, 1, &item); });
    EXPECT_EQ(MidiAssignMap::writeCounter(), start + 1);
    // The write has reached the engine, but the map waits for the engine's revision.
    EXPECT_EQ(map->entryCount, 0) << "the editor's copy waits for the engine's revision";
    tick();
    EXPECT_EQ(table->getLastSeenRevision(), start + 1);
    ASSERT_EQ(map->entryCount, 1);
    // Channel 1 and controller 1 are the values the new row starts with.
    EXPECT_EQ(line(0), "1:1=FDN:FB, normal, 0, Continuous7bit, No //FDN:Feedback\n");
    EXPECT_EQ(rowTexts(0), (std::vector<std::string>{"FDN:Feedback", "1", "1", "normal", "Continuous7bit"}));

    // Nine points up on the channel of row 0: 2, reported at mouse up.
    const auto& channel = table->getColumns()[1];
    // 5 px into the channel column and 3 px below the header offset puts the press on row 0.
    vec2 press{table->getBounds()->x + channel->getX() + 5, table->getBounds()->y + table->getHeaderOffsetY() + 3};
    vec2 moved{press.x, press.y - 9};
    captureLog([&] {
        table->mouseDown(&press, 0);
        table->mouseDrag(&moved, 0);
    });
    // Dragging changes the value shown but sends nothing to the engine.
    EXPECT_EQ(MidiAssignMap::writeCounter(), start + 1) << "nothing reaches the engine before mouse up";
    captureLog([&] { table->mouseUp(&moved, 0); });
    EXPECT_EQ(MidiAssignMap::writeCounter(), start + 2);
    tick();
    EXPECT_EQ(table->getLastSeenRevision(), start + 2);
    // After the drag, row 0's channel went from 1 to 2.
    EXPECT_EQ(line(0), "2:1=FDN:FB, normal, 0, Continuous7bit, No //FDN:Feedback\n");

    // Deleting it: the count drops at once, the engine's revision completes it.
    vec2 del{table->getBounds()->x + table->getColumns()[5]->getX() + 3, press.y};
    captureLog([&] {
        table->mouseDown(&del, 0);
        table->mouseUp(&del, 0);
    });
    // The row leaves the editor's copy at once, without waiting for a tick.
    EXPECT_EQ(map->entryCount, 0);
    EXPECT_EQ(MidiAssignMap::writeCounter(), start + 3);
    tick();
    EXPECT_EQ(map->entryCount, 0);
    EXPECT_EQ(table->getLastSeenRevision(), start + 3);
}

TEST_F(MidiViewProductTest, AClickOnAKnobLearnsTheNextController)
{
    GS_ViewControl* knob = nullptr;
    GS_View_MidiLearnPane* pane = nullptr;
    captureLog([&] {
        GS_Rect knobAt{40, 80, 128, 128};
        knob = editor.viewMan->createControl("Knob", &knobAt);
        root->addChildControl(knob, kAllLayers, false);
        knob->connectParameter("Knob Value", "FDN", "FB", "percent");
        GS_Rect paneAt{0, 0, 590, 600};
        // The pane covers x 0..590 and stops short of the table at x 600, so the table's cells
        // stay clickable.
        pane = dynamic_cast<GS_View_MidiLearnPane*>(editor.viewMan->createControl("MidiLearnPane", &paneAt));
        pane->setName("MidiLearnPane");
        root->addChildControl(pane, kAllLayers, false);
        knob->setEditMode(false);
        pane->setEditMode(false);
        pane->setVisible(true, kAllLayers, false);
    });
    ASSERT_NE(pane, nullptr);
    const std::int32_t start = MidiAssignMap::writeCounter();
    // (104,144) is the knob's centre: 40 + 64 and 80 + 64.
    vec2 at{104, 144};
    captureLog([&] {
        pane->mouseDown(&at, 0);
        pane->mouseUp(&at, 0);
    });
    // The click makes the FB parameter the one being learned.
    EXPECT_TRUE(editor.viewMan->isMidiLearnParameter(fb));
    // Controller 74 on channel 1, then the engine's idle step stores what was learned.
    captureLog([&] {
        // Sends controller 74 with value 64 on channel index 0, which the stored line shows as
        // channel 1.
        editor.engine->handleMidiController(0, 74, 64, 0);
        editor.engine->storePendingMidiSettings();
    });
    // Storing the pending settings writes one new revision.
    EXPECT_EQ(MidiAssignMap::writeCounter(), start + 1);
    tick();
    // A single tick delivers the revision to both the pane and the table.
    EXPECT_EQ(pane->getLastSeenRevision(), start + 1);
    // The revision also restarts the pane's refresh countdown.
    EXPECT_GT(pane->getRefreshCountdown(), 0) << "the revision refreshes the learn list";
    EXPECT_EQ(table->getLastSeenRevision(), start + 1);
    ASSERT_EQ(map->entryCount, 1);
    // The learned controller 74 now appears in row 0 of the table.
    EXPECT_EQ(line(0), "1:74=FDN:FB, normal, 0, Continuous7bit, No //FDN:Feedback\n");
    EXPECT_EQ(rowTexts(0), (std::vector<std::string>{"FDN:Feedback", "1", "74", "normal", "Continuous7bit"}));
}

}  // namespace
