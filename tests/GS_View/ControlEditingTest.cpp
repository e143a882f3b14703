// Editing controls: selection flags and chain, focus, the GUI editor's switch, arrow-key
// searches, copies with their children, settings and bindings, prototypes, and the plain
// parameter page made without a script.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/panes/GS_RootView.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_PathGeometry.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::FakeView;

using gs::test::kAllLayers;
// Set on a control that is itself selected.
constexpr std::uint32_t kSelected = GS_ViewControl::kSelectedBit;
// Set on a control that lies inside a selected ancestor; a selected child of a selected pane is
// expected to carry both bits.
constexpr std::uint32_t kInside = GS_ViewControl::kInsideSelectedBit;

using gs::test::kFloatKinds;
// Port 0 is the one the clone tests bind; port 1 stays unbound, so they can check that an unbound
// port is copied unbound.
constexpr GS_ViewControl_PortDescriptor kEditProbePorts[] = {
    {0, "Value", 2, kFloatKinds},
    {1, "Other", 2, kFloatKinds},
};
const FixedString32 kEditProbeColours[] = {"Background"};
const FixedString32 kEditProbeGraphics[] = {"Lamp"};

// A control with two float ports, one colour and one graphic slot and four adjustable
// settings; the tests decide whether it takes typed values and shows the focus highlight.
class EditProbe : public GS_ViewControl {
public:
    // Setting the factory lets clone make another EditProbe. Clearing editState starts the control
    // outside edit mode, and setting visible shows it at once.
    EditProbe(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        factory = &EditProbe::create;
        initialize(0, 2, kEditProbePorts, 0, nullptr, 1, kEditProbeColours, 1, kEditProbeGraphics, false);
        editState = 0;
        visible = true;
    }
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* rect) { return new EditProbe(viewMan, *rect); }
    const char* getTypeName() override { return "EditProbe"; }
    // Describes four settings by kind, name and member address. Clone is expected to copy each
    // setting through this table, as the pane-copy test checks for gain, mode, title and flag.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override
    {
        table[0] = {};
        table[0].kind = GS_PropertyKind::kFloat;
        std::strcpy(table[0].name, "Gain");
        table[0].member = &gain;
        table[1] = {};
        table[1].kind = GS_PropertyKind::kInteger;
        std::strcpy(table[1].name, "Mode");
        table[1].member = &mode;
        table[2] = {};
        table[2].kind = GS_PropertyKind::kString;
        std::strcpy(table[2].name, "Title");
        table[2].member = title;
        // The capacity is the whole 8-byte buffer, so "Title" (5 characters plus the terminator)
        // fits.
        table[2].capacity = sizeof title;
        table[3] = {};
        table[3].kind = GS_PropertyKind::kBool;
        std::strcpy(table[3].name, "Flag");
        table[3].member = &flag;
        return 4;
    }
    // The arrow-key searches pass over controls that return false here but still look inside them:
    // "nearer" is found inside a pane that refuses values.
    bool acceptsValueEntry() override { return takesValues; }
    // Decides whether losing the focus redraws this control; the focus test turns it on for one
    // control.
    bool hasFocusHighlight() override { return highlighted; }
    void showCurrentValue() override { ++valueShown; }

    float gain = 0;
    std::int32_t mode = 0;
    char title[8] = {};
    bool flag = false;
    bool takesValues = true;
    bool highlighted = false;
    std::int32_t valueShown = 0;
};

// A control whose class has no factory: it cannot be copied.
class Uncopyable : public GS_ViewControl {
public:
    // Without a factory, clone on this control returns null, and a parent's clone logs the child
    // it could not copy.
    Uncopyable(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        editState = 0;
    }
    const char* getTypeName() override { return "Uncopyable"; }
};

// A view manager whose setup root and clone flag the tests set, as loading a script would.
class EditingViewMan : public GS_ViewMan {
public:
    using GS_ViewMan::GS_ViewMan;
    // showEditor does nothing while this is null.
    void setSetupRoot(GS_ViewControl* control) { setupRoot = control; }
    // Chooses between binding a copy's ports to the same parameters and the editor-value rule that
    // CloneBindingTest walks through.
    void setCloneKeepsConnections(bool on) { cloneKeepsConnections = on; }
};

// Records the numbered messages it receives.
class Receiver : public GS_Object {
public:
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void*) override
    {
        // Calls are kept in arrival order so the order of senders can be compared.
        calls.push_back({sender, message, argument});
    }
    struct Call {
        GS_Object* sender;
        GS_Message message;
        std::int32_t argument;
    };
    std::vector<Call> calls;
};

class ControlEditingTest : public testing::Test {
protected:
    void SetUp() override { build(); }
    void TearDown() override
    {
        // Destroying the view manager writes to the log, so it runs inside captureLog.
        captureLog([&] { viewMan.reset(); });
    }
    // Makes the view manager over the fake interface as it stands: parameters are added first.
    void build()
    {
        // The view manager takes the fake view's parameters as they stand when it is made, so
        // tests that add modules or parameters call build again afterwards.
        viewMan = gs::test::makeViewManOf<EditingViewMan>(&view, nullptr, nullptr);
        captureLog([&] {
            // A 400x300 root, shown on every layer and with an empty edit state; it also becomes
            // the setup root, which showEditor needs.
            root = new GS_RootView(viewMan.get(), {0, 0, 400, 300});
            viewMan->addControl(root, nullptr);
            root->setVisible(true, kAllLayers, false);
            root->setEditState(0);
        });
        viewMan->setSetupRoot(root);
    }
    EditProbe* probe(GS_ViewControl* parent, GS_Rect rect, const char* label)
    {
        auto* control = new EditProbe(viewMan.get(), rect);
        control->setName(label);
        // Attaching may log, so it runs inside captureLog. The edit state is cleared after
        // attaching, so every control made by this helper starts with no selection or edit bits.
        captureLog([&] { parent->addChildControl(control, kAllLayers, false); });
        control->setEditState(0);
        return control;
    }
    std::vector<GS_ViewControl*> chain()
    {
        std::vector<GS_ViewControl*> list;
        // The walk is capped at 100 entries, so a looping selection list fails the comparison
        // instead of hanging the test.
        for (GS_ViewControl* c = viewMan->getSelection(); c != nullptr && list.size() < 100; c = c->getNextSelected())
            list.push_back(c);
        return list;
    }
    void select(GS_ViewControl* c, bool on = true)
    {
        captureLog([&] { viewMan->selectControl(c, on); });
    }
    static std::vector<GS_ViewControl*> children(GS_ViewControl* parent)
    {
        std::vector<GS_ViewControl*> list;
        for (GS_ViewControl* c = parent->firstChildControl(); c != nullptr; c = c->nextSiblingControl())
            list.push_back(c);
        return list;
    }
    // Takes `c` out of the tree and deletes it as a dropped delete record does.
    static void deleteDetached(GS_ViewControl* c)
    {
        // Unlinking comes first and the dispose flag is set before deleting, so the destructor is
        // left to clear only the view manager's references (focus, selection chain and
        // prototypes), which the tests then check.
        if (c->previousSibling != nullptr) c->previousSibling->nextSibling = c->nextSibling;
        else if (c->parent != nullptr) c->parent->firstChild = c->nextSibling;
        if (c->nextSibling != nullptr) c->nextSibling->previousSibling = c->previousSibling;
        c->nextSibling = c->previousSibling = c->parent = nullptr;
        c->setDisposeFlag(true, false);
        captureLog([&] { delete c; });
    }

    FakeView view;
    std::unique_ptr<EditingViewMan> viewMan;
    GS_RootView* root = nullptr;
};

// --- selection ---------------------------------------------------------------------------------

TEST_F(ControlEditingTest, SelectingAPaneThenItsChildKeepsOnlyThePaneInTheChain)
{
    auto* pane = probe(root, {10, 10, 100, 100}, "pane");
    auto* child = probe(pane, {20, 20, 10, 10}, "child");
    select(pane);
    // Selecting a child of an already selected pane marks the child as both selected and inside a
    // selection, but the chain keeps only the pane, so this counts as a single selection.
    select(child);
    EXPECT_EQ(child->getEditState() & (kSelected | kInside), kSelected | kInside);
    EXPECT_EQ(pane->getEditState() & (kSelected | kInside), kSelected);
    EXPECT_EQ(chain(), std::vector<GS_ViewControl*>{pane});
    EXPECT_FALSE(viewMan->hasMultipleSelection());
}

TEST_F(ControlEditingTest, TheChainFollowsTreeOrderAndDeselectingLeavesIt)
{
    auto* a = probe(root, {0, 0, 10, 10}, "a");
    auto* b = probe(root, {20, 0, 10, 10}, "b");
    auto* c = probe(root, {40, 0, 10, 10}, "c");
    select(c);
    EXPECT_FALSE(viewMan->hasMultipleSelection());
    // Selecting c and then a still gives the chain a, c, because entries follow tree order rather
    // than the order of selection; b then goes between them.
    select(a);
    EXPECT_TRUE(viewMan->hasMultipleSelection());
    EXPECT_EQ(chain(), (std::vector<GS_ViewControl*>{a, c}));
    select(b);
    EXPECT_EQ(chain(), (std::vector<GS_ViewControl*>{a, b, c}));
    select(a, false);
    EXPECT_EQ(chain(), (std::vector<GS_ViewControl*>{b, c}));
    EXPECT_EQ(a->getEditState() & kSelected, 0u);
}

TEST_F(ControlEditingTest, ControlsThatCannotBeSelectedAreLeftAlone)
{
    auto* lockedA = probe(root, {0, 0, 10, 10}, "lockedA");
    auto* lockedB = probe(root, {20, 0, 10, 10}, "lockedB");
    auto* imported = probe(root, {40, 0, 10, 10}, "imported");
    // Each of these two edit states is expected to block selection without a log message, as the
    // root itself does.
    lockedA->setEditState(0x20000);
    lockedB->setEditState(0x40000);
    // A control marked as owned by a script is immutable: selecting it logs a message and changes
    // nothing.
    imported->setScriptOwnership(true, true, false);
    struct Case {
        GS_ViewControl* control;
        std::string log;
    };
    const Case cases[] = {
        {root, ""},
        {lockedA, ""},
        {lockedB, ""},
        {imported, "Can't select immutable control\n"},
    };
    for (const Case& c : cases) {
        // Comparing the whole edit state before and after shows that selectControl left every bit
        // as it was.
        const std::uint32_t before = c.control->getEditState();
        EXPECT_EQ(captureLog([&] { viewMan->selectControl(c.control, true); }), c.log) << c.control->getName();
        EXPECT_EQ(c.control->getEditState(), before) << c.control->getName();
        EXPECT_EQ(viewMan->getSelection(), nullptr) << c.control->getName();
    }
}

TEST_F(ControlEditingTest, SelectingNoneClearsEveryBit)
{
    auto* pane = probe(root, {10, 10, 100, 100}, "pane");
    auto* child = probe(pane, {20, 20, 10, 10}, "child");
    auto* other = probe(root, {150, 10, 10, 10}, "other");
    select(pane);
    select(child);
    select(other);
    // The chain holds two entries, pane and other, because the child is covered by its selected
    // pane.
    ASSERT_EQ(chain().size(), 2u);
    // Selecting null empties the chain and clears both bits everywhere, including the child's
    // inside bit.
    select(nullptr);
    EXPECT_EQ(viewMan->getSelection(), nullptr);
    for (GS_ViewControl* c : {static_cast<GS_ViewControl*>(pane), static_cast<GS_ViewControl*>(child),
                              static_cast<GS_ViewControl*>(other)})
        EXPECT_EQ(c->getEditState() & (kSelected | kInside), 0u) << c->getName();
}

TEST_F(ControlEditingTest, TheSelectionIsEditableOnlyInEditModeWithAtMostOneSelected)
{
    auto* a = probe(root, {0, 0, 10, 10}, "a");
    auto* b = probe(root, {20, 0, 10, 10}, "b");
    select(a);
    // One selected control outside edit mode is not editable. Edit mode makes it editable, and a
    // second selected control makes it not editable again.
    EXPECT_FALSE(viewMan->isSelectionEditable());
    viewMan->setEditMode(true);
    EXPECT_TRUE(viewMan->isSelectionEditable());
    select(b);
    EXPECT_FALSE(viewMan->isSelectionEditable());
}

TEST_F(ControlEditingTest, AMoveOnTheFirstOfThreeSelectedRecordsAllThreeAndOneUndoRestoresThem)
{
    auto* a = probe(root, {0, 0, 10, 10}, "a");
    auto* b = probe(root, {20, 0, 10, 10}, "b");
    auto* c = probe(root, {40, 0, 10, 10}, "c");
    for (GS_ViewControl* s : {a, b, c}) select(s);
    // With a, b and c selected, opening an undo record on a opens one object that holds the other
    // two as children: 1 + 2 = 3.
    captureLog([&] { a->createUndo("move", 1, false, false); });
    GS_UndoObject* open = viewMan->getOpenUndoObject();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(1 + open->countChildren(), 3);
    captureLog([&] {
        // The move by (10, 5) is expected to move the whole selection, taking c from x 40 to 50.
        // One undo of the history brings all three back, y included.
        a->moveBy(false, true, 10, 5);
        viewMan->checkUndoObjects();
    });
    EXPECT_EQ(c->getBounds()->x, 50);
    captureLog([&] { undoTree(viewMan->getUndoHistory(), true); });
    EXPECT_EQ(a->getBounds()->x, 0);
    EXPECT_EQ(b->getBounds()->x, 20);
    EXPECT_EQ(c->getBounds()->x, 40);
    EXPECT_EQ(c->getBounds()->y, 0);
}

TEST_F(ControlEditingTest, ASelectionMessageReachesTheReceiverOncePerSelectedControl)
{
    auto* a = probe(root, {0, 0, 10, 10}, "a");
    auto* b = probe(root, {20, 0, 10, 10}, "b");
    for (GS_ViewControl* s : {a, b}) select(s);
    Receiver receiver;
    // The message reaches the receiver once per selected control, in chain order. Each call has
    // that control as sender and the argument unchanged, and the log names each control.
    const std::string log = captureLog([&] { a->selectionMessage(&receiver, GS_Message::kSelectedState, 7, nullptr); });
    EXPECT_EQ(log, "GS_ViewControl::selectionMessage a\nGS_ViewControl::selectionMessage b\n");
    ASSERT_EQ(receiver.calls.size(), 2u);
    EXPECT_EQ(receiver.calls[0].sender, a);
    EXPECT_EQ(receiver.calls[1].sender, b);
    EXPECT_EQ(receiver.calls[1].message, GS_Message::kSelectedState);
    EXPECT_EQ(receiver.calls[1].argument, 7);
}

TEST_F(ControlEditingTest, DeletingASelectedActiveControlLeavesNoPointerToIt)
{
    auto* a = probe(root, {0, 0, 10, 10}, "a");
    auto* b = probe(root, {20, 0, 10, 10}, "b");
    auto* c = probe(root, {40, 0, 10, 10}, "c");
    for (GS_ViewControl* s : {a, b, c}) select(s);
    captureLog([&] { viewMan->setActiveControl(b); });
    ASSERT_EQ(viewMan->getActiveControl(), b);
    // Deleting b, which has the focus and sits in the middle of the chain, clears the focus and
    // joins a to c. Deleting a, the head, then makes c the head.
    deleteDetached(b);
    EXPECT_EQ(viewMan->getActiveControl(), nullptr);
    EXPECT_EQ(chain(), (std::vector<GS_ViewControl*>{a, c}));
    deleteDetached(a);
    EXPECT_EQ(chain(), std::vector<GS_ViewControl*>{c});
    // Under the address sanitizer these would report a use of the deleted controls.
    captureLog([&] {
        viewMan->setActiveControl(c);
        viewMan->selectControl(nullptr, true);
    });
    EXPECT_EQ(viewMan->getSelection(), nullptr);
}

// --- focus and the editor switch ---------------------------------------------------------------

TEST_F(ControlEditingTest, MovingTheFocusRedrawsTheHighlightedControlOnlyForAnotherControl)
{
    auto* a = probe(root, {0, 0, 10, 10}, "a");
    auto* b = probe(root, {20, 0, 10, 10}, "b");
    // A highlighted control is expected to be redrawn on losing the focus only when the focus
    // moves to another control; clearing the focus to null redraws nothing.
    a->highlighted = true;
    captureLog([&] { viewMan->setActiveControl(a); });
    std::int32_t before = a->getInvalidateCount();
    captureLog([&] { viewMan->setActiveControl(nullptr); });
    EXPECT_EQ(a->getInvalidateCount(), before);
    EXPECT_EQ(viewMan->getActiveControl(), nullptr);
    captureLog([&] { viewMan->setActiveControl(a); });
    before = a->getInvalidateCount();
    captureLog([&] { viewMan->setActiveControl(b); });
    EXPECT_EQ(a->getInvalidateCount(), before + 1);
    EXPECT_EQ(viewMan->getActiveControl(), b);
}

TEST_F(ControlEditingTest, TheFocusedControlShowsItsValueOnlyWithKeyControlOutsideEditMode)
{
    auto* a = probe(root, {0, 0, 10, 10}, "a");
    // Focus alone does not show the value. With key control enabled the value is shown once, and a
    // control in edit mode is not shown again.
    captureLog([&] { viewMan->setActiveControl(a); });
    EXPECT_EQ(a->valueShown, 0);
    captureLog([&] {
        viewMan->setKeyControlEnabled(true);
        viewMan->setActiveControl(a);
    });
    EXPECT_EQ(a->valueShown, 1);
    a->setEditState(GS_ViewControl::kEditModeBit);
    captureLog([&] { viewMan->setActiveControl(a); });
    EXPECT_EQ(a->valueShown, 1);
}

TEST_F(ControlEditingTest, WithoutARootControlTheFocusStaysEmptyButTheValueIsShown)
{
    auto* lone = new EditProbe(viewMan.get(), {0, 0, 10, 10});  // in no tree
    // The setup root is cleared before the root is deleted, so the view manager keeps no pointer
    // to it.
    viewMan->setSetupRoot(nullptr);
    captureLog([&] {
        delete root;  // the view manager forgets its root control
        root = nullptr;
        viewMan->setKeyControlEnabled(true);
        viewMan->setActiveControl(lone);
    });
    // With no root control the focus is refused, yet showCurrentValue is still called once.
    EXPECT_EQ(viewMan->getActiveControl(), nullptr);
    EXPECT_EQ(lone->valueShown, 1);
    captureLog([&] { delete lone; });
}

TEST_F(ControlEditingTest, GivingTheFocusClosesARunOfArrowSteps)
{
    auto* a = probe(root, {0, 0, 10, 10}, "a");
    captureLog([&] {
        // An arrow-key undo group is opened with a move record; giving the focus is expected to
        // close both the record and the group.
        viewMan->setArrowUndoGroup(true);
        a->createUndo("move", 1, false, false);
    });
    ASSERT_NE(viewMan->getOpenUndoObject(), nullptr);
    captureLog([&] { viewMan->setActiveControl(a); });
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
    EXPECT_FALSE(viewMan->isArrowUndoGroup());
}

TEST_F(ControlEditingTest, ShowEditorSwitchesTheContentsEditModeAndRebuildsTheTimerChain)
{
    auto* content = probe(root, {0, 0, 100, 100}, "content");
    auto* inner = probe(content, {10, 10, 10, 10}, "inner");
    inner->setWantsTimer(true);
    // Showing the editor sets the edit-mode bit on the root's contents down to inner, so the
    // rebuilt chain is empty. Hiding it clears the bit, and inner, the only control that wants
    // timer calls, heads the chain.
    captureLog([&] { viewMan->showEditor(true); });
    EXPECT_TRUE(viewMan->isEditorVisible());
    EXPECT_NE(inner->getEditState() & GS_ViewControl::kEditModeBit, 0u);
    EXPECT_EQ(viewMan->getTimerChain(), nullptr);  // controls in edit mode take no timer calls
    captureLog([&] { viewMan->showEditor(false); });
    EXPECT_FALSE(viewMan->isEditorVisible());
    EXPECT_EQ(content->getEditState() & GS_ViewControl::kEditModeBit, 0u);
    EXPECT_EQ(viewMan->getTimerChain(), inner);
    viewMan->setSetupRoot(nullptr);
    captureLog([&] { viewMan->showEditor(true); });  // nothing without a setup root
    EXPECT_FALSE(viewMan->isEditorVisible());
}

// --- arrow-key searches ------------------------------------------------------------------------

TEST_F(ControlEditingTest, NearestControlSearchesKeepTheEarlierOfEquallyNearCandidates)
{
    // Centres: current (100, 100); left (50, 100) and right (150, 100), both 50 away; nearer (100,
    // 160), 60 away. refuses sits on current's centre but is skipped, and the pane is skipped as a
    // candidate while its child is still searched. current itself lies inside each rect but is
    // never returned.
    auto* current = probe(root, {95, 95, 10, 10}, "current");  // centre (100, 100)
    auto* left = probe(root, {45, 95, 10, 10}, "left");        // 50 away
    auto* right = probe(root, {145, 95, 10, 10}, "right");     // 50 away
    auto* pane = probe(root, {0, 150, 200, 100}, "pane");
    auto* nearer = probe(pane, {95, 155, 10, 10}, "nearer");  // 60 away, below
    auto* refuses = probe(root, {99, 99, 2, 2}, "refuses");
    refuses->takesValues = false;
    pane->takesValues = false;
    const GS_Rect row{0, 90, 300, 20};
    // The row holds left and right at the same distance. left comes first in the tree and is kept,
    // because a later candidate must be strictly nearer to replace it.
    EXPECT_EQ(viewMan->findNearestControlInRect(root, row, nullptr, current), left);
    const GS_Rect all{0, 0, 400, 300};
    EXPECT_EQ(viewMan->findNearestControlInRect(root, all, nullptr, current), left);
    const GS_Rect rightOnly{120, 0, 100, 300};
    EXPECT_EQ(viewMan->findNearestControlInRect(root, rightOnly, nullptr, current), right);
    // This rect starts at x 150, exactly right's centre, so a centre lying on the edge counts as
    // inside.
    const GS_Rect edge{150, 100, 50, 100};  // the right control's centre lies on its edge
    EXPECT_EQ(viewMan->findNearestControlInRect(root, edge, nullptr, current), right);
    const GS_Rect below{0, 120, 400, 180};
    // Apart from the pane, which refuses values, only nearer has its centre in this rect, so
    // nearer wins at 60 away.
    EXPECT_EQ(viewMan->findNearestControlInRect(root, below, nullptr, current), nearer);
    // No control's centre lies in (300, 0, 10, 10), so nothing is found.
    EXPECT_EQ(viewMan->findNearestControlInRect(root, GS_Rect{300, 0, 10, 10}, nullptr, current), nullptr);
    // A best found earlier stays unless a candidate is strictly nearer.
    EXPECT_EQ(viewMan->findNearestControlInRect(root, rightOnly, left, current), left);
}

TEST_F(ControlEditingTest, AnInvisibleControlEndsOnlyTheShapeSearch)
{
    // Tree order is current, far, hidden, nearer, with centres 80, 45 and 30 to the right of
    // current.
    auto* current = probe(root, {95, 95, 10, 10}, "current");
    auto* far = probe(root, {175, 95, 10, 10}, "far");
    auto* hidden = probe(root, {140, 95, 10, 10}, "hidden");
    auto* nearer = probe(root, {125, 95, 10, 10}, "nearer");
    captureLog([&] { hidden->setVisible(false, kAllLayers, false); });
    const vec2 a{100, 100}, b{300, 0}, c{300, 200};
    // The triangle opens rightwards from current's centre.
    const triangle rightwards(&a, &b, &c);
    const GS_Rect rightOnly{110, 0, 200, 300};
    // The rect search passes over the invisible control and reaches nearer, 30 away.
    EXPECT_EQ(viewMan->findNearestControlInRect(root, rightOnly, nullptr, current), nearer);
    // The shape search stops at the invisible control and returns far, the only candidate seen
    // before it. Once hidden is shown again, the search goes on to nearer.
    EXPECT_EQ(viewMan->findNearestControlInShape(root, rightwards, nullptr, current), far);
    captureLog([&] { hidden->setVisible(true, kAllLayers, false); });
    EXPECT_EQ(viewMan->findNearestControlInShape(root, rightwards, nullptr, current), nearer);
    (void)far;
}

// --- copies ------------------------------------------------------------------------------------

class CloneBindingTest : public ControlEditingTest {
protected:
    void SetUp() override
    {
        // Two modules of six parameters each: the cases read the first module's parameters as ids
        // 0 to 5 and the second's as 6 to 11. build runs afterwards so the view manager sees them.
        const std::int32_t first = view.addModule("Osc");
        const std::int32_t second = view.addModule("Osc");
        for (std::int32_t m : {first, second})
            for (const char* name : {"A", "B", "C", "D", "E", "F"}) view.addParameter(m, name, name, 1, 0, 1, 0);
        build();
    }
};

TEST_F(CloneBindingTest, TheEditorsCloneSettingsChooseTheCopysParameters)
{
    struct Case {
        const char* what;
        bool keep;
        std::int32_t value;
        std::int32_t boundTo;  // original bound to 1 ("B" of the first module)
        std::int32_t expected;  // -1: unbound
    };
    // Starting from id 1: value 3 gives 1 + 3 = 4. Value 16 would give 17, past the last id 11, so
    // the port stays unbound. Value 17 gives "B" of the second module, id 7, but from 7 there is
    // no next module. Keeping connections ignores the value and binds 1 again.
    const Case cases[] = {
        {"editor value 0 leaves the ports unbound", false, 0, 1, -1},
        {"editor value 3 binds three places further", false, 3, 1, 4},
        {"editor value 16 binds sixteen places further", false, 16, 1, -1},  // beyond the 12 parameters
        {"a larger value binds the same name in the next module", false, 17, 1, 7},
        {"the last module has no next module", false, 17, 7, -1},
        {"keeping connections binds the same parameter", true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Each case makes a fresh control to copy, with port 0 bound, and compares only the copy's
        // bindings.
        auto* original = probe(root, {10, 10, 20, 20}, "orig");
        captureLog([&] {
            original->connectParameterPort(0, view.getParamInfo(c.boundTo, false));
            viewMan->setCloneKeepsConnections(c.keep);
            viewMan->setEditorValue(c.value);
        });
        GS_ViewControl* copy = nullptr;
        captureLog([&] { copy = original->clone(false, nullptr, 0, 0); });
        ASSERT_NE(copy, nullptr) << c.what;
        const GS_parameter* bound = copy->getPortInstance(0)->ParamInfo;
        EXPECT_EQ(bound != nullptr ? bound->ParamID : -1, c.expected) << c.what;
        EXPECT_EQ(copy->getPortInstance(1)->ParamInfo, nullptr) << c.what;  // unbound stays unbound
    }
}

TEST_F(ControlEditingTest, APaneIsCopiedWithItsChildrenAtTheSameRelativePlaces)
{
    auto* pane = probe(root, {10, 20, 100, 80}, "pane");
    auto* one = probe(pane, {15, 30, 10, 10}, "one");
    auto* two = probe(pane, {60, 70, 20, 5}, "two");
    GS_Colour* red = viewMan->findColour("red");
    ASSERT_NE(red, nullptr);
    captureLog([&] { two->setColour(red, 0); });
    two->gain = 0.25f;
    two->mode = 3;
    std::strcpy(two->title, "Title");
    two->flag = true;
    select(pane);
    GS_ViewControl* copy = nullptr;
    // The pane at (10, 20), copied with an offset of (200, 5), lands at (210, 25) under the same
    // parent.
    captureLog([&] { copy = pane->clone(false, nullptr, 200, 5); });
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent, root);
    EXPECT_EQ(copy->getBounds()->x, 210);
    EXPECT_EQ(copy->getBounds()->y, 25);
    EXPECT_EQ(pane->getEditState() & kSelected, 0u);  // the copied pane loses its selected bit
    EXPECT_NE(copy->getEditState() & kSelected, 0u);  // the copy takes the edit state as it was
    EXPECT_EQ(copy->getPrototype(), pane);
    // Children keep their offsets within the pane: two, at (60, 70) in a pane at (10, 20), sits at
    // (50, 50) in both panes. Each child copy has the child it was made from as its prototype, and
    // carries that child's colour and settings.
    const auto made = children(copy);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->getRelativeX(), one->getRelativeX());
    EXPECT_EQ(made[0]->getRelativeY(), one->getRelativeY());
    EXPECT_EQ(made[1]->getRelativeX(), 50);
    EXPECT_EQ(made[1]->getRelativeY(), 50);
    EXPECT_EQ(made[1]->getBounds()->width, 20);
    EXPECT_EQ(made[1]->getPrototype(), two);
    EXPECT_EQ(made[1]->getColour(0), red);
    auto* settings = dynamic_cast<EditProbe*>(made[1]);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->gain, 0.25f);
    EXPECT_EQ(settings->mode, 3);
    EXPECT_STREQ(settings->title, "Title");
    EXPECT_TRUE(settings->flag);
    EXPECT_EQ(children(pane).size(), 2u);  // the original's children are untouched
}

TEST_F(ControlEditingTest, CopiesOfSiblingsAndOfTheSelectionEndAndBadCopiesAreReported)
{
    auto* a = probe(root, {0, 0, 10, 10}, "a");
    probe(root, {20, 0, 10, 10}, "b");
    // With the first argument true, a's sibling b is copied as well. The two copies are added to
    // root but are not copied again, which gives four children.
    captureLog([&] { a->clone(true, nullptr, 0, 50); });
    EXPECT_EQ(children(root).size(), 4u);  // the copies of a and b, not copies of copies

    // The rest of the selection is copied along with the first selected control.
    auto* pane = probe(root, {0, 100, 100, 100}, "pane");
    auto* x = probe(pane, {0, 100, 10, 10}, "x");
    auto* y = probe(pane, {20, 100, 10, 10}, "y");
    select(x);
    select(y);
    // x and y are both selected, so copying x copies y too, and pane then holds x, y and the two
    // copies.
    captureLog([&] { x->clone(false, nullptr, 0, 20); });
    EXPECT_EQ(children(pane).size(), 4u);

    // A copy inside the control it copies is refused.
    EXPECT_EQ(captureLog([&] { EXPECT_EQ(pane->clone(false, x, 0, 0), nullptr); }),
              "GS_ViewControl::clone: pane can't be copied into itself\n");

    // A child without a factory is logged; the other child is copied.
    auto* box = probe(root, {200, 0, 50, 50}, "box");
    auto* odd = new Uncopyable(viewMan.get(), {200, 0, 5, 5});
    captureLog([&] { box->addChildControl(odd, kAllLayers, false); });
    probe(box, {210, 10, 5, 5}, "fine");
    GS_ViewControl* copy = nullptr;
    // The child without a factory is logged and skipped. Only fine is copied, keeping its offset
    // of 10 from the box at x 200.
    const std::string out = captureLog([&] { copy = box->clone(false, nullptr, 0, 60); });
    EXPECT_EQ(out, "ERROR: couldn't clone child of box\n");
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(children(copy).size(), 1u);
    EXPECT_EQ(children(copy)[0]->getRelativeX(), 10);
    EXPECT_EQ(odd->clone(false, nullptr, 0, 0), nullptr);
}

// --- prototypes --------------------------------------------------------------------------------

TEST_F(ControlEditingTest, CopiesFollowAResizedPrototypeWhileTheSelectionIsEditable)
{
    auto* proto = probe(root, {10, 10, 40, 40}, "proto");
    GS_ViewControl* copy = nullptr;
    GS_ViewControl* copyOfCopy = nullptr;
    GS_ViewControl* selectedCopy = nullptr;
    captureLog([&] {
        // copy follows proto, copyOfCopy follows copy, and selectedCopy follows proto but is then
        // selected.
        copy = proto->clone(false, nullptr, 100, 0);
        copyOfCopy = copy->clone(false, nullptr, 0, 100);
        selectedCopy = proto->clone(false, nullptr, 200, 0);
    });
    select(selectedCopy);

    // Outside edit mode nothing follows.
    captureLog([&] { proto->changeBounds(false, 0, 0, 10, 0); });
    EXPECT_EQ(copy->getBounds()->width, 40);

    viewMan->setEditMode(true);
    ASSERT_TRUE(viewMan->isSelectionEditable());
    // In edit mode, with an editable selection, each unselected follower takes the same change.
    // copy goes from (110, 10, 40, 40) to (109, 8, 44, 46): x − 1, y − 2, width + 1 + 3, height +
    // 2 + 4.
    captureLog([&] { proto->changeBounds(false, 1, 2, 3, 4); });
    const GS_Rect* b = copy->getBounds();
    EXPECT_EQ(b->x, 109);
    EXPECT_EQ(b->y, 8);
    EXPECT_EQ(b->width, 44);
    EXPECT_EQ(b->height, 46);
    EXPECT_EQ(copyOfCopy->getBounds()->width, 44);  // a copy of the copy follows it in turn
    EXPECT_EQ(selectedCopy->getBounds()->width, 40);  // a selected copy is left alone
}

TEST_F(ControlEditingTest, ADeletedPrototypesCopiesFollowItsOwnPrototype)
{
    auto* first = probe(root, {10, 10, 40, 40}, "first");
    GS_ViewControl* second = nullptr;
    GS_ViewControl* third = nullptr;
    captureLog([&] {
        second = first->clone(false, nullptr, 50, 0);
        third = second->clone(false, nullptr, 50, 0);
    });
    ASSERT_EQ(third->getPrototype(), second);
    // Deleting the middle prototype hands third that control's own prototype, first; deleting
    // first then leaves third with none.
    deleteDetached(second);
    EXPECT_EQ(third->getPrototype(), first);
    deleteDetached(first);
    EXPECT_EQ(third->getPrototype(), nullptr);
}

TEST_F(ControlEditingTest, APrototypeLoopIsRefused)
{
    auto* a = probe(root, {0, 0, 10, 10}, "a");
    auto* b = probe(root, {20, 0, 10, 10}, "b");
    // b follows a, so making a follow b, or follow itself, would close a loop. Both attempts are
    // refused with a log line, and a keeps no prototype.
    b->setPrototype(a);
    EXPECT_EQ(captureLog([&] { a->setPrototype(b); }), "GS_ViewControl::setPrototype: a would follow itself, refused\n");
    EXPECT_EQ(captureLog([&] { a->setPrototype(a); }), "GS_ViewControl::setPrototype: a would follow itself, refused\n");
    EXPECT_EQ(a->getPrototype(), nullptr);
    viewMan->setEditMode(true);
    // Widening a by 5 passes the change on to b, making b 15 wide instead of 10.
    captureLog([&] { a->changeBounds(false, 0, 0, 5, 0); });  // reaches b once, and ends
    EXPECT_EQ(b->getBounds()->width, 15);
}

// --- the plain parameter page ------------------------------------------------------------------

struct Placed {
    std::string type;
    // The position is relative to the container; width and height come from the bounds.
    float x, y, w, h;
    std::string parameter;  // short name bound to port 0, "" when none
    // Defaulted equality compares each field, so whole lists of placements can be compared at
    // once.
    bool operator==(const Placed&) const = default;
};

// Lets gtest print a Placed when a list comparison fails.
std::ostream& operator<<(std::ostream& out, const Placed& p)
{
    return out << p.type << " (" << p.x << ", " << p.y << ") " << p.w << "x" << p.h << " " << p.parameter;
}

std::vector<Placed> placed(GS_ViewControl* container)
{
    std::vector<Placed> list;
    for (GS_ViewControl* c = container->firstChildControl(); c != nullptr; c = c->nextSiblingControl()) {
        // A control without ports reports an empty parameter name, and so does an unbound port.
        const GS_ViewControl_PortInstance* port = c->getNumPorts() > 0 ? c->getPortInstance(0) : nullptr;
        list.push_back({c->getTypeName(), c->getRelativeX(), c->getRelativeY(), c->getBounds()->width,
                        c->getBounds()->height, port != nullptr && port->ParamInfo ? port->ParamInfo->shortName : ""});
    }
    return list;
}

TEST(ParameterPageTest, TheReverbModuleGetsThreeKnobsAndTwoButtons)
{
    gs::test::ProductEditor editor;
    GS_parameterModuleInfo* module = editor.view->findModuleInfo("FDN");
    ASSERT_NE(module, nullptr);
    GS_ViewControl* pane = nullptr;
    std::string log;
    log = captureLog([&] {
        GS_Rect place{0, 0, 200, 300};
        pane = editor.viewMan->createControl("Pane", &place);
        editor.viewMan->addControl(pane, nullptr);
        // Builds the controls for the module's shown parameters inside the pane, selected by the
        // module id.
        editor.viewMan->createParameterControls(pane, module->moduleID);
    });
    // Knobs step 60 across (48 wide plus 12), fitting three in the 200-wide pane starting at 12.
    // The buttons start a row 72 lower, at y 84, and step 38 across (26 wide plus 12).
    const std::vector<Placed> expected = {
        {"Knob", 12, 12, 48, 48, "FB"},
        {"Knob", 72, 12, 48, 48, "Dry"},
        {"Knob", 132, 12, 48, 48, "Wet"},
        {"Button On-Off", 12, 84, 26, 12, "Ord"},
        {"Button On-Off", 50, 84, 26, 12, "Rnd"},
    };
    EXPECT_EQ(placed(pane), expected);

    // Each later control of a type copies the one made before it, name label and all.
    std::vector<GS_ViewControl*> made;
    for (GS_ViewControl* c = pane->firstChildControl(); c != nullptr; c = c->nextSiblingControl()) made.push_back(c);
    ASSERT_EQ(made.size(), 5u);
    // The first control of each type has no prototype, and each later one follows the control of
    // the same type made just before it.
    EXPECT_EQ(made[0]->getPrototype(), nullptr);
    EXPECT_EQ(made[1]->getPrototype(), made[0]);
    EXPECT_EQ(made[2]->getPrototype(), made[1]);
    EXPECT_EQ(made[4]->getPrototype(), made[3]);
    // Each control made for the page carries exactly one Label child, is in edit mode and is
    // visible.
    for (GS_ViewControl* c : made) {
        ASSERT_NE(c->firstChildControl(), nullptr) << c->getName();
        EXPECT_STREQ(c->firstChildControl()->getTypeName(), "Label") << c->getName();
        EXPECT_EQ(c->firstChildControl()->nextSiblingControl(), nullptr) << c->getName();
        EXPECT_NE(c->getEditState() & GS_ViewControl::kEditModeBit, 0u) << c->getName();
        EXPECT_TRUE(c->isVisible(true)) << c->getName();
    }
    EXPECT_STREQ(made[1]->getLabelText(), "Dry");

    // Hidden parameters and the model code are passed over, each with its "ParamID" line only.
    for (const char* name : {"Mode", "Matrix", "Freq", "Params"}) {
        const std::int32_t index = editor.indexOf("FDN", name);
        EXPECT_NE(log.find("ParamID " + std::to_string(index) + "\n"), std::string::npos) << name;
    }
    for (const char* name : {"Mode", "Matrix", "Freq"})
        EXPECT_EQ(log.find(std::string("Parameter ") + name + "\n"), std::string::npos) << name;
    EXPECT_NE(log.find("Parameter Params\n"), std::string::npos);
    EXPECT_NE(log.find("Parameter FB\n"), std::string::npos);
}

TEST_F(ControlEditingTest, ParameterPageRowsAdvanceByTheTallestControlSoFar)
{
    // Module 0, "Other", holds x, which must not appear on the page built for "Mine".
    view.addModule("Other");
    const std::int32_t mine = view.addModule("Mine");
    view.addParameter(0, "x", "Elsewhere", 1, 0, 1, 0);
    for (const char* name : {"k1", "k2", "k3", "k4"}) view.addParameter(mine, name, name, 1, 0, 1, 0);
    view.addParameter(mine, "sel", "Selector", 0, 0, 5, 0);
    view.addParameter(mine, "hid", "Hidden", 1, 0, 1, 0, GS_ParamFlags::hidden);
    view.addParameter(mine, "pre", "Preset only", 1, 0, 1, 0, GS_ParamFlags::presetOnly);
    view.addParameter(mine, "k5", "k5", 1, 0, 1, 0);
    view.addParameter(mine, "sel2", "Selector 2", 0, 0, 3, 0);
    view.addParameter(mine, "met", "Meter", 3, 0, 1, 0);
    // The view manager is rebuilt so that it reads the parameters added above.
    captureLog([&] { viewMan.reset(); });
    build();
    auto* pane = probe(root, {100, 50, 200, 400}, "pane");
    captureLog([&] { viewMan->createParameterControls(pane, mine); });
    // Rows start at 12, 84 and 156, each 72 below the last, following 48, the tallest control so
    // far. Displays are 64 by 12 and share a row with knobs. hid, pre and met get no control.
    const std::vector<Placed> expected = {
        {"Knob", 12, 12, 48, 48, "k1"},
        {"Knob", 72, 12, 48, 48, "k2"},
        {"Knob", 132, 12, 48, 48, "k3"},
        {"Knob", 12, 84, 48, 48, "k4"},
        {"Display", 72, 84, 64, 12, "sel"},
        {"Knob", 12, 156, 48, 48, "k5"},
        {"Display", 72, 156, 64, 12, "sel2"},  // a copy of the first display
    };
    EXPECT_EQ(placed(pane), expected);
}

// The model code the editor's commands read: a zero-terminated text parameter of the reverb
// module, at most 32 bytes.
TEST(ReverbModuleServicesTest, TheModelCodeIsATextParameterOfTheReverbModule)
{
    gs::test::ProductEditor editor;
    GS_parameter* record = editor.view->findParameter("FDN", "Params");
    ASSERT_NE(record, nullptr);
    // The parameter is of the complex kind, and its maxValue gives the 32-byte bound.
    EXPECT_EQ(kindOf(*record), k_complex);
    EXPECT_EQ(record->maxValue, 32);
    const auto* code = static_cast<const char*>(editor.view->getParameterValuePointer(record->ParamID));
    ASSERT_NE(code, nullptr);
    // strnlen stops at 32 bytes, so a buffer without a terminator cannot make the test read past
    // it. A length below 32 shows there is a terminator within the bound, and a length above 0
    // shows the code is not empty.
    const std::size_t length = strnlen(code, 32);
    EXPECT_LT(length, 32u);
    EXPECT_GT(length, 0u);
}

}  // namespace
