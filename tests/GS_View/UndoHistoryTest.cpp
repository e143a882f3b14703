// The undo history of the view manager (undo, redo, the buttons that show them) and the
// records it keeps: deleted controls, whole states with their preset, and steps of several
// records.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

const FixedString32 kOneGraphic[] = {FixedString32("Face")};

// A plain control with one graphic slot.
class OneGraphicControl : public GS_ViewControl {
public:
    OneGraphicControl(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 1, kOneGraphic, false);
    }
    const char* getTypeName() override { return "Plain"; }
};

// A record that notes whether edit mode was on while it was undone or redone.
class EditModeProbe : public GS_UndoObject {
public:
    EditModeProbe(GS_ViewMan* viewMan, std::vector<bool>& seen) : GS_UndoObject(viewMan), seen(seen)
    {
        setName("probe");
    }
    bool end() override { return true; }
    void undo() override { seen.push_back(viewMan->isEditMode()); }
    void redo() override { seen.push_back(viewMan->isEditMode()); }
    std::vector<bool>& seen;
};

// An interface whose instance state is a text the test sets, recording what is restored.
class StateView : public gs::test::FakeView {
public:
    std::vector<std::uint8_t> setModuleSelect(const char*) override { return {state.begin(), state.end()}; }
    void setStateInfo(const void* bytes, std::size_t size, const char* listName) override
    {
        restored.emplace_back(static_cast<const char*>(bytes), size);
        restoredList = listName;
        state = restored.back();
    }
    std::string state = "S1";
    std::vector<std::string> restored;
    std::string restoredList;
};

class UndoHistoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::int32_t m = view.addModule("FDN");
        knob = view.addParameter(m, "Plain", "Plain", 1, 0, 100, 0);
        viewMan = gs::test::makeViewManOf<gs::test::HeadlessViewMan>(&view, 200, 200);
        root = add({0, 0, 200, 200}, nullptr, "Main");
        captureLog([&] { viewMan->drawRect(nullptr); });  // the first drawing and its lines
    }
    void TearDown() override
    {
        captureLog([&] {
            view.deleteModulePresetLists();
            viewMan->beforeDelete();
            viewMan.reset();
        });
        GS_PresetManager::instance().setListFactory(nullptr);
    }
    OneGraphicControl* add(GS_Rect rect, GS_ViewControl* parent, const char* name)
    {
        auto* c = new OneGraphicControl(viewMan.get(), rect);
        c->setName(name);
        if (parent != nullptr) parent->addChildControl(c, 0xFFFFFFFFu, false);
        else viewMan->addControl(c, nullptr);
        c->setVisible(true, 0xFFFFFFFFu, false);
        return c;
    }
    // One valid step: the parameter moves to `value`.
    void change(float value)
    {
        viewMan->addUndoObject(
            new GS_ViewControl_ParameterUndo(viewMan.get(), "Change Parameter", &view.record(knob), nullptr));
        view.setValue(knob, value);
        captureLog([&] { viewMan->checkUndoObjects(); });
    }
    std::string deleteAndClose(GS_ViewControl* c)
    {
        return captureLog([&] {
            c->deleteControl();
            viewMan->checkUndoObjects();
        });
    }
    static std::vector<std::string> childNames(GS_ViewControl* parent)
    {
        std::vector<std::string> names;
        for (GS_Tree* c = parent->firstChild; c != nullptr; c = c->nextSibling) {
            EXPECT_EQ(c->parent, parent);
            if (c->nextSibling != nullptr) {
                EXPECT_EQ(c->nextSibling->previousSibling, c);
            }
            names.emplace_back(c->getName());
        }
        return names;
    }
    std::vector<std::string> history()
    {
        std::vector<std::string> names;
        for (GS_Tree* s = viewMan->getUndoHistory(); s != nullptr; s = s->nextSibling) names.emplace_back(s->getName());
        return names;
    }
    std::string undo()
    {
        return captureLog([&] { viewMan->undo(); });
    }
    std::string redo()
    {
        return captureLog([&] { viewMan->redo(); });
    }
    float value() { return view.getParameterValue(knob, false); }

    StateView view;
    std::unique_ptr<gs::test::HeadlessViewMan> viewMan;
    OneGraphicControl* root = nullptr;
    std::int32_t knob = 0;
};

// --- deleting controls ------------------------------------------------------------------------

TEST_F(UndoHistoryTest, ADeletedControlGoesBackToItsPlaceAmongItsSiblings)
{
    const struct {
        int siblings;
        int deleted;
    } cases[] = {{1, 0}, {3, 1}, {3, 0}, {3, 2}};
    for (const auto& c : cases) {
        OneGraphicControl* pane = add({0, 0, 100, 100}, root, "Pane");
        std::vector<std::string> names;
        std::vector<OneGraphicControl*> children;
        for (int i = 0; i < c.siblings; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "C%d", i);
            names.emplace_back(name);
            children.push_back(add({10.0f * static_cast<float>(i), 0, 10, 10}, pane, names.back().c_str()));
        }
        OneGraphicControl* doomed = children[static_cast<std::size_t>(c.deleted)];
        std::vector<std::string> without = names;
        without.erase(without.begin() + c.deleted);

        deleteAndClose(doomed);
        ASSERT_EQ(history().back(), "delete control");
        EXPECT_EQ(childNames(pane), without);
        EXPECT_EQ(doomed->parent, nullptr);
        EXPECT_NE(doomed->getEditState() & GS_ViewControl::kDisposeBit, 0u);

        undo();
        EXPECT_EQ(childNames(pane), names) << c.siblings << " " << c.deleted;
        EXPECT_EQ(doomed->getEditState() & GS_ViewControl::kDisposeBit, 0u);
        redo();
        EXPECT_EQ(childNames(pane), without);
        undo();
        EXPECT_EQ(childNames(pane), names);
        captureLog([&] { viewMan->flushUndoHistory(); });  // undone: the control stays in the tree
        EXPECT_EQ(childNames(pane), names);
    }
}

TEST_F(UndoHistoryTest, ADeletionDroppedAfterItsUndoLeavesTheControlAlive)
{
    OneGraphicControl* pane = add({0, 0, 100, 100}, root, "Pane");
    OneGraphicControl* c = add({0, 0, 10, 10}, pane, "C");
    deleteAndClose(c);
    undo();
    change(5);  // the undone deletion is dropped from the history
    EXPECT_EQ(history(), std::vector<std::string>{"Change Parameter"});
    EXPECT_EQ(pane->firstChild, c);
    EXPECT_STREQ(c->getName(), "C");
}

TEST_F(UndoHistoryTest, ADeletionDroppedWhileInForceDeletesTheControlAndEveryPointerToIt)
{
    OneGraphicControl* pane = add({0, 0, 100, 100}, root, "Pane");
    OneGraphicControl* c = add({10, 10, 20, 20}, pane, "C");
    OneGraphicControl* child = add({12, 12, 5, 5}, c, "Child");
    // A step that moved the control, before its deletion.
    viewMan->addUndoObject(new GS_ViewControl_BoundsUndo("move", c, false));
    captureLog([&] { c->moveBy(false, false, 5, 0); });
    captureLog([&] { viewMan->checkUndoObjects(); });

    // Everything the view manager keeps a raw pointer in points at the control or its child.
    viewMan->setActiveControlPointer(c);
    viewMan->setSelection(c);
    captureLog([&] {
        viewMan->scheduleGestureEnd(child);
        viewMan->setTopLevelControl(c, true, false);
    });
    viewMan->getDisplayInfo(0)->object = static_cast<GS_GuiObject*>(c);
    deleteAndClose(c);

    // Ten further steps push the move and the deletion out of the history.
    for (int i = 1; i <= 10; ++i) change(static_cast<float>(i));
    EXPECT_EQ(history().size(), 10u);
    EXPECT_EQ(pane->firstChild, nullptr);
    EXPECT_EQ(viewMan->getActiveControl(), nullptr);
    EXPECT_EQ(viewMan->getSelection(), nullptr);
    EXPECT_EQ(viewMan->getWheelGestureControl(), nullptr);
    EXPECT_EQ(viewMan->indexOfTopLevelControl(c), -1);
    EXPECT_EQ(viewMan->getDisplayInfo(0)->object, nullptr);
    // The tick, the whole history and a redraw run without touching the deleted controls.
    captureLog([&] {
        viewMan->timerTick();
        for (int i = 0; i < 11; ++i) viewMan->undo();
        for (int i = 0; i < 11; ++i) viewMan->redo();
        viewMan->redrawAll();
        viewMan->timerTick();
    });
    EXPECT_EQ(value(), 10);
}

TEST_F(UndoHistoryTest, ARecordLetsGoOfAControlTheTreeDeletedAfterTheUndo)
{
    OneGraphicControl* pane = add({0, 0, 100, 100}, root, "Pane");
    OneGraphicControl* c = add({0, 0, 10, 10}, pane, "C");
    deleteAndClose(c);
    undo();
    // The pane goes with its child while the step can still be redone.
    captureLog([&] {
        root->firstChild = nullptr;
        pane->parent = nullptr;
        delete pane;
    });
    redo();
    undo();
    captureLog([&] { viewMan->flushUndoHistory(); });
    EXPECT_EQ(root->firstChild, nullptr);
}

TEST_F(UndoHistoryTest, TheHeadOfTheTreeIsNotDeleted)
{
    const std::string log = deleteAndClose(root);
    EXPECT_NE(log.find("Main heads its tree and is not deleted"), std::string::npos);
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(viewMan->getRootControl(), root);
}

TEST_F(UndoHistoryTest, DeletingTheSelectionMakesOneStepThatRestoresEveryControl)
{
    OneGraphicControl* pane = add({0, 0, 100, 100}, root, "Pane");
    OneGraphicControl* a = add({0, 0, 10, 10}, pane, "A");
    OneGraphicControl* b = add({10, 0, 10, 10}, pane, "B");
    OneGraphicControl* c = add({20, 0, 10, 10}, pane, "C");
    OneGraphicControl* d = add({30, 0, 10, 10}, pane, "D");
    viewMan->setSelection(b);
    b->setNextSelected(c);
    deleteAndClose(b);
    ASSERT_EQ(history().size(), 1u);
    EXPECT_NE(viewMan->getUndoHistory()->firstChild, nullptr);  // C's record below B's
    EXPECT_EQ(childNames(pane), (std::vector<std::string>{"A", "D"}));
    b->setNextSelected(nullptr);
    viewMan->setSelection(nullptr);
    undo();
    EXPECT_EQ(childNames(pane), (std::vector<std::string>{"A", "B", "C", "D"}));
    redo();
    EXPECT_EQ(childNames(pane), (std::vector<std::string>{"A", "D"}));
    (void)a;
    (void)d;
}

// --- the history --------------------------------------------------------------------------------

TEST_F(UndoHistoryTest, ElevenChangesKeepTenAndUndoingElevenTimesUndoesTen)
{
    for (int i = 1; i <= 11; ++i) change(static_cast<float>(i));
    ASSERT_EQ(history().size(), 10u);
    for (int i = 0; i < 11; ++i) undo();
    EXPECT_EQ(value(), 1);  // the first change fell out of the history
    for (int i = 0; i < 11; ++i) redo();
    EXPECT_EQ(value(), 11);
}

TEST_F(UndoHistoryTest, ANewChangeAfterTwoUndosDropsThemAndLeavesNothingToRedo)
{
    for (int i = 1; i <= 4; ++i) change(static_cast<float>(i));
    undo();
    undo();
    EXPECT_EQ(value(), 2);
    change(7);
    EXPECT_EQ(history().size(), 3u);
    redo();
    EXPECT_EQ(value(), 7);
    undo();
    EXPECT_EQ(value(), 2);
}

TEST_F(UndoHistoryTest, RecordsOfOneGestureAreOneStepUndoneAndRedoneTogether)
{
    // Two wheel steps on the knob collect in the open record; a click on another control while
    // the run is open joins it as a child; its release closes the whole change.
    const std::int32_t other = view.addParameter(0, "Other", "Other", 1, 0, 100, 0);
    viewMan->addUndoObject(
        new GS_ViewControl_ParameterUndo(viewMan.get(), "Wheel Parameter", &view.record(knob), nullptr));
    viewMan->setWheelUndoGroup(true);
    view.setValue(knob, 1);
    view.setValue(knob, 2);
    viewMan->addUndoObject(
        new GS_ViewControl_ParameterUndo(viewMan.get(), "Change Parameter", &view.record(other), nullptr));
    view.setValue(other, 5);
    captureLog([&] { viewMan->checkUndoObjects(); });
    ASSERT_EQ(history(), std::vector<std::string>{"Wheel Parameter"});
    EXPECT_NE(viewMan->getUndoHistory()->firstChild, nullptr);
    EXPECT_FALSE(viewMan->isWheelUndoGroup());
    undo();
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(view.getParameterValue(other, false), 0);
    redo();
    EXPECT_EQ(value(), 2);
    EXPECT_EQ(view.getParameterValue(other, false), 5);
}

TEST_F(UndoHistoryTest, AnUnchangedRecordIsDropped)
{
    change(3);
    viewMan->addUndoObject(
        new GS_ViewControl_ParameterUndo(viewMan.get(), "Change Parameter", &view.record(knob), nullptr));
    EXPECT_EQ(captureLog([&] { viewMan->checkUndoObjects(); }), "") << "a press that changed nothing is no news";
    EXPECT_EQ(history().size(), 1u);
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
}

TEST_F(UndoHistoryTest, UndoClosesAnOpenRunOfArrowMovesFirst)
{
    OneGraphicControl* c = add({10, 10, 10, 10}, root, "C");
    viewMan->addUndoObject(new GS_ViewControl_BoundsUndo("move", c, false));
    viewMan->setArrowUndoGroup(true);
    captureLog([&] { c->moveBy(false, false, 3, 0); });
    undo();
    EXPECT_EQ(c->getBounds()->x, 10);
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
    redo();
    EXPECT_EQ(c->getBounds()->x, 13);
}

TEST_F(UndoHistoryTest, EditModeIsOffWhileAStepOfSeveralRecordsRuns)
{
    std::vector<bool> seen;
    viewMan->setEditMode(true);
    viewMan->addUndoObject(new EditModeProbe(viewMan.get(), seen));
    captureLog([&] { viewMan->checkUndoObjects(); });
    viewMan->addUndoObject(new EditModeProbe(viewMan.get(), seen));
    viewMan->addUndoObject(new EditModeProbe(viewMan.get(), seen));
    captureLog([&] { viewMan->checkUndoObjects(); });
    undo();  // two records
    undo();  // one record
    redo();
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, true}));
    EXPECT_TRUE(viewMan->isEditMode());
}

TEST_F(UndoHistoryTest, UndoDrawsWhatItMadeDirtyAtOnce)
{
    change(4);
    const GS_Rect part{10, 10, 20, 20};
    viewMan->invalidateRect(&part);
    undo();
    for (std::int32_t i = 0; i < GS_ViewMan::kDirtyRectCount; ++i) EXPECT_LE(viewMan->getDirtyRect(i).width, 0) << i;
    // Nothing to redo after a redo: nothing happens.
    redo();
    EXPECT_EQ(redo(), "");
}

TEST_F(UndoHistoryTest, TheButtonsShowWhetherThereIsAStepToUndoOrRedo)
{
    OneGraphicControl* undoButton = add({0, 0, 10, 10}, root, "UndoButton");
    OneGraphicControl* redoButton = add({10, 0, 10, 10}, root, "RedoButton");
    auto* undoHighlight = new GS_MultiFrameGraphic(viewMan.get(), 0);
    undoHighlight->setName("UndoHighlight");
    viewMan->addGraphic(undoHighlight);
    auto* redoHighlight = new GS_MultiFrameGraphic(viewMan.get(), 0);
    redoHighlight->setName("RedoHighlight");
    viewMan->addGraphic(redoHighlight);

    captureLog([&] { viewMan->updateUndoButtons(); });
    EXPECT_EQ(undoButton->getGraphic(0), nullptr);
    EXPECT_EQ(redoButton->getGraphic(0), nullptr);
    change(1);
    EXPECT_EQ(undoButton->getGraphic(0), undoHighlight);
    EXPECT_EQ(redoButton->getGraphic(0), nullptr);
    undo();
    EXPECT_EQ(undoButton->getGraphic(0), nullptr);
    EXPECT_EQ(redoButton->getGraphic(0), redoHighlight);
    // An unchanged record leaves the buttons as they are.
    viewMan->addUndoObject(
        new GS_ViewControl_ParameterUndo(viewMan.get(), "Change Parameter", &view.record(knob), nullptr));
    captureLog([&] { viewMan->checkUndoObjects(); });
    EXPECT_EQ(redoButton->getGraphic(0), redoHighlight);
    captureLog([&] { viewMan->flushUndoHistory(); });
    EXPECT_EQ(redoButton->getGraphic(0), nullptr);
}

// --- whole states -------------------------------------------------------------------------------

TEST_F(UndoHistoryTest, AStateStepRestoresTheStateAndItsPresetBothWays)
{
    GS_PresetManager::instance().setListFactory(
        [](GS_ViewMan* owner, const char* moduleName, const char*, std::int32_t kind, std::uint64_t) {
            return new ModulePresetList(owner, moduleName, kind);
        });
    captureLog([&] { view.openPresetManager("Presets", "main", 0, 0); });
    ModulePresetList* list = view.findModulePresetList("Presets");
    ASSERT_NE(list, nullptr);
    list->setCurrentPreset("Hall", "qvp", 0, false);

    captureLog([&] { viewMan->addUndoObject(new GS_ViewControl_StateUndo(viewMan.get(), "preset")); });
    view.state = "S2";
    list->setCurrentPreset("Room", ".qvp", 0, false);
    captureLog([&] { viewMan->checkUndoObjects(); });
    ASSERT_EQ(history(), std::vector<std::string>{"preset"});

    undo();
    EXPECT_EQ(view.restored, std::vector<std::string>{"S1"});
    EXPECT_EQ(view.restoredList, "Presets");
    EXPECT_EQ(list->getCurrentPresetName(), "Hall");
    EXPECT_EQ(list->getCurrentPresetExtension(), ".qvp");
    EXPECT_TRUE(viewMan->isParameterRefreshScheduled());
    redo();
    EXPECT_EQ(view.restored, (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(list->getCurrentPresetName(), "Room");

    // A load that leaves no state makes no step, even when the state before was not empty.
    captureLog([&] { viewMan->addUndoObject(new GS_ViewControl_StateUndo(viewMan.get(), "preset")); });
    view.state.clear();
    captureLog([&] { viewMan->checkUndoObjects(); });
    EXPECT_EQ(history().size(), 1u);
}

}  // namespace
