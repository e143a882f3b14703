// The view manager's keyboard routing and text input: undo and redo keys, the arrow-key focus
// moves, the designated control, the GUI editor's key table, the refusals, and the text input
// that the platform layer shows over the view.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/editor/GS_View_EditMenus.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;

using gs::test::kAnyKindPort;

using GS_Modifiers::kCommand;
using gs::test::kAllLayers;

// A control with one port that records the keys reaching its own handler and the numbered
// messages it hears.
class KeyProbe : public GS_ViewControl {
public:
    KeyProbe(GS_ViewMan* viewMan, const GS_Rect& rect, bool designated = false, bool isContainer = false)
        : GS_ViewControl(viewMan, rect), designated(designated)
    {
        // Gives the probe its single port, accepting any kind, so that knob() can bind a parameter
        // to port index 0.
        initialize(0, 1, kAnyKindPort, 0, nullptr, 0, nullptr, 0, nullptr, false);
        // The root and the editor test's setup and content controls are made containers through
        // this flag.
        container = isContainer;
    }
    const char* getTypeName() override { return "KeyProbe"; }
    // Every key that reaches the probe's own handler is recorded, whether or not it is taken. The
    // return value, takesKeys, lets a test decide whether the routing counts the key as used or
    // passes it on.
    bool keyPressed(std::int32_t key, std::uint32_t modifiers) override
    {
        keys.push_back({key, modifiers});
        return takesKeys;
    }
    bool isDesignatedControl() override { return designated; }
    // Records the message, then hands it to the base class so the control's normal handling still
    // runs.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        messages.push_back(message);
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    struct Key {
        std::int32_t key;
        std::uint32_t modifiers;
        // The defaulted comparison lets a whole vector of recorded keys be checked in one
        // EXPECT_EQ.
        bool operator==(const Key&) const = default;
    };
    bool designated;
    // False by default, so a probe declines keys until a test says otherwise. Declined keys go on
    // to the designated control or back to the host.
    bool takesKeys = false;
    std::vector<Key> keys;
    std::vector<GS_Message> messages;
};

// The object a text input tells when it closes.
class InputTarget : public GS_Object {
public:
    // Records the message, its argument and its data pointer, so a test can check which closing
    // key was used and that the caller's user data came back unchanged.
    void receiveMessage(GS_Object*, GS_Message message, std::int32_t argument, void* data) override
    {
        heard.push_back({message, argument, data});
    }
    struct Heard {
        GS_Message message;
        std::int32_t argument;
        void* data;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
};

// The headless view manager with the routing's inner state open to the test.
class KeyViewMan : public gs::test::HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;
    void setSetupRoot(GS_ViewControl* control) { setupRoot = control; }
    void setTracking(bool on) { mouseTracking = on; }
    void setEventGuard(bool on) { eventGuard = on; }
    bool isEventGuardSet() const { return eventGuard; }
    // The process description is copied, changed and written back as a whole. The tests below
    // expect keys to go through the GUI editor's key table only while editorEnabled is on.
    void setEditorAvailable(bool on)
    {
        GS_ProcessDescription description = getProcessDescription();
        description.editorEnabled = on;
        setProcessDescription(description);
    }
};

class KeyRoutingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // One module with eight parameters named P0 to P7. The tests expect each to read 5 before
        // any key is pressed, as in the first arrow test.
        const std::int32_t m = view.addModule("FDN");
        for (int i = 0; i < 8; ++i) {
            std::string name(1, 'P');
            name += std::to_string(i);
            parameters.push_back(view.addParameter(m, name.c_str(), name.c_str(), 1, 0, 10, 5));
        }
        // A 1000 by 1000 headless manager. The root below covers all of it, is a container and is
        // not designated.
        viewMan = gs::test::makeViewManOf<KeyViewMan>(&view, 1000, 1000);
        root = add({0, 0, 1000, 1000}, nullptr, "Main", false, true);
    }
    void TearDown() override
    {
        // beforeDelete runs before the manager is destroyed. Both run under log capture so
        // teardown output stays out of the test log.
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    // A null parent adds the control at the top level of the view manager. The new control is made
    // visible on all layers and has edit mode turned off before it is returned.
    KeyProbe* add(GS_Rect rect, GS_ViewControl* parent, const char* name, bool designated = false,
                  bool isContainer = false)
    {
        auto* c = new KeyProbe(viewMan.get(), rect, designated, isContainer);
        c->setName(name);
        captureLog([&] {
            if (parent != nullptr) parent->addChildControl(c, kAllLayers, false);
            else viewMan->addControl(c, nullptr);
        });
        c->setVisible(true, kAllLayers, false);
        c->setEditMode(false);
        return c;
    }
    // Takes `c` out of the tree alone and deletes it.
    void remove(GS_ViewControl* c)
    {
        // Unlinks the control from its sibling list by hand. If it was the first child, the
        // parent's firstChild moves on to the next sibling.
        if (c->previousSibling != nullptr) c->previousSibling->nextSibling = c->nextSibling;
        else if (c->parent != nullptr) c->parent->firstChild = c->nextSibling;
        if (c->nextSibling != nullptr) c->nextSibling->previousSibling = c->previousSibling;
        // Clears the control's own links before deleting it, so the deletion sees a control that
        // is out of the tree. The tests rely on that deletion clearing any navigation anchor or
        // text input target that points at it.
        c->nextSibling = c->previousSibling = c->parent = nullptr;
        captureLog([&] { delete c; });
    }
    // A knob-like control bound to parameter `p`.
    KeyProbe* knob(float x, float y, const char* name, std::int32_t p)
    {
        // Each knob is 40 by 40 and a direct child of root, so a knob placed at (x, y) has its
        // centre at (x + 20, y + 20).
        KeyProbe* c = add({x, y, 40, 40}, root, name);
        captureLog([&] { c->connectParameterPort(0, &view.record(parameters[p])); });
        return c;
    }
    bool key(std::int32_t k, std::uint32_t modifiers = 0)
    {
        bool used = false;
        // The log of this one event is kept in lastLog for the contains() checks. The return value
        // is whether the manager counted the key as used.
        lastLog = captureLog([&] { used = viewMan->handleKeyEvent(k, modifiers); });
        return used;
    }
    void keyControl(bool on)
    {
        captureLog([&] { viewMan->setKeyControlEnabled(on); });
    }
    // The parameters written through the editor interface, in order.
    std::vector<std::int32_t> written()
    {
        std::vector<std::int32_t> indices;
        // Each write is recorded as a pair whose first member is the parameter index.
        for (const auto& w : view.writes) indices.push_back(w.first);
        return indices;
    }
    std::int32_t historySteps()
    {
        std::int32_t n = 0;
        // The undo history is a chain of siblings that starts at getUndoHistory(). A null start
        // counts as zero steps.
        for (GS_Tree* s = viewMan->getUndoHistory(); s != nullptr; s = s->nextSibling) ++n;
        return n;
    }

    gs::test::FakeView view;
    std::vector<std::int32_t> parameters;
    std::unique_ptr<KeyViewMan> viewMan;
    KeyProbe* root = nullptr;
    std::string lastLog;
};

// --- focus moves outside the GUI editor -------------------------------------------------------

TEST_F(KeyRoutingTest, ARunOfRightArrowsKeepsToTheRowEvenWhenTheRowBelowIsNearer)
{
    keyControl(true);
    KeyProbe* a = knob(0, 100, "a", 0);
    KeyProbe* b = knob(100, 100, "b", 1);
    KeyProbe* c = knob(300, 100, "c", 2);
    knob(150, 140, "below", 3);  // nearer to b than c is, but its centre lies below b's row
    knob(0, 300, "under a", 4);
    KeyProbe* underC = knob(300, 300, "under c", 5);
    // The knob centres are a (20,120), b (120,120), c (320,120), below (170,160), under a (20,320)
    // and under c (320,320).
    captureLog([&] { viewMan->setActiveControl(a); });

    // The first right arrow moves focus from a to b. The move writes b's parameter at its current
    // value of 5.
    EXPECT_TRUE(key(29));
    EXPECT_EQ(viewMan->getActiveControl(), b);
    EXPECT_TRUE(contains(lastLog, "nearest is b"));
    EXPECT_EQ(written(), std::vector<std::int32_t>{parameters[1]});  // set to its own value
    EXPECT_EQ(view.getParameterValue(parameters[1], false), 5);
    EXPECT_EQ(b->keys, (std::vector<KeyProbe::Key>{}));  // a saw the key, b did not
    EXPECT_EQ(a->keys, (std::vector<KeyProbe::Key>{{29, 0}}));

    // The second arrow continues the same run. The anchor stays at a, where the run began, and the
    // direction stays 3, so the row at y 120 is kept and "below" is passed over for c.
    EXPECT_TRUE(key(29));
    EXPECT_EQ(viewMan->getActiveControl(), c);
    EXPECT_EQ(viewMan->getNavigationAnchor(), a);
    EXPECT_EQ(viewMan->getNavigationDirection(), 3);
    EXPECT_TRUE(key(29));  // nothing further right: no designated control, yet the key is used
    EXPECT_EQ(viewMan->getActiveControl(), c);

    // The other axis starts a new run from the current control: down from c goes under c, not
    // under a, the anchor of the last run.
    EXPECT_TRUE(key(31));
    // The down arrow starts a new run with c as its anchor and records direction 4. Because the
    // arrows carried no modifiers, the recorded modifiers stay 0.
    EXPECT_EQ(viewMan->getActiveControl(), underC);
    EXPECT_EQ(viewMan->getNavigationAnchor(), c);
    EXPECT_EQ(viewMan->getNavigationDirection(), 4);
    EXPECT_EQ(viewMan->getModifiers(), 0u);
}

TEST_F(KeyRoutingTest, DeletingTheAnchorOfARunLeavesNoDanglingAnchor)
{
    keyControl(true);
    KeyProbe* a = knob(0, 100, "a", 0);
    knob(100, 100, "b", 1);
    KeyProbe* c = knob(200, 100, "c", 2);
    captureLog([&] { viewMan->setActiveControl(a); });
    ASSERT_TRUE(key(29));
    ASSERT_EQ(viewMan->getNavigationAnchor(), a);
    // Deleting a must clear the anchor that points at it. The next right arrow then starts from
    // the active control, b, and reaches c.
    remove(a);
    EXPECT_EQ(viewMan->getNavigationAnchor(), nullptr);
    EXPECT_TRUE(key(29));
    EXPECT_EQ(viewMan->getActiveControl(), c);
}

TEST_F(KeyRoutingTest, OtherKeysEndTheRunAndGoToTheDesignatedControl)
{
    keyControl(true);
    KeyProbe* a = knob(0, 100, "a", 0);
    KeyProbe* b = knob(100, 100, "b", 1);
    KeyProbe* designated = add({900, 900, 10, 10}, root, "designated", true);
    designated->takesKeys = true;
    captureLog([&] { viewMan->setActiveControl(a); });
    ASSERT_TRUE(key(29));
    EXPECT_EQ(viewMan->getNavigationDirection(), 3);

    // The key 'q', carrying modifier 1, is not an arrow. It ends the run, which sets the direction
    // back to 0, and goes to the designated control, which takes it.
    EXPECT_TRUE(key('q', 1));
    EXPECT_EQ(viewMan->getNavigationDirection(), 0);
    EXPECT_EQ(designated->keys, (std::vector<KeyProbe::Key>{{'q', 1}}));
    EXPECT_EQ(viewMan->getModifiers(), 1u);  // the last event's modifiers for the commands

    designated->takesKeys = false;
    // When the designated control declines a key and the active control b also declines it, the
    // key is left unused.
    EXPECT_FALSE(key('w'));
    // The active control takes a key first; the designated one then sees nothing.
    ASSERT_EQ(viewMan->getActiveControl(), b);
    b->takesKeys = true;
    EXPECT_TRUE(key('e'));
    // The designated control has seen only 'q' and 'w', because b took 'e' first.
    EXPECT_EQ(designated->keys.size(), 2u);
}

TEST_F(KeyRoutingTest, WithKeyControlOffArrowsFindNoControlAndGoToTheDesignatedControl)
{
    keyControl(false);
    KeyProbe* a = knob(0, 100, "a", 0);
    knob(100, 100, "b", 1);
    captureLog([&] { viewMan->setActiveControl(a); });
    EXPECT_TRUE(key(29));  // no control found: the arrow counts as used
    EXPECT_EQ(viewMan->getActiveControl(), a);
    EXPECT_TRUE(view.writes.empty());

    KeyProbe* designated = add({900, 900, 10, 10}, root, "designated", true);
    // Once a designated control exists, the arrow is forwarded to it. The key still counts as used
    // even though the probe declines it.
    EXPECT_TRUE(key(29));
    EXPECT_EQ(designated->keys, (std::vector<KeyProbe::Key>{{29, 0}}));
}

TEST_F(KeyRoutingTest, AKeyNobodyTakesIsLeftToTheHost)
{
    EXPECT_FALSE(key('a'));  // no active control, no designated control
    KeyProbe* a = knob(0, 100, "a", 0);
    captureLog([&] { viewMan->setActiveControl(a); });
    EXPECT_FALSE(key('a'));
    EXPECT_EQ(a->keys.size(), 1u);
    // With no designated control in the tree, a direct forward reports the key as unused.
    EXPECT_FALSE(viewMan->forwardToDesignatedControl('a', 0));
}

// --- undo and redo ---------------------------------------------------------------------------

TEST_F(KeyRoutingTest, CommandUAndCommandRUndoAndRedoWithAndWithoutTheEditorTable)
{
    KeyProbe* a = knob(0, 100, "a", 0);
    // The same undo and redo checks run once with the editor table off and once with it on.
    for (bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "editor table" : "controls");
        viewMan->setEditorAvailable(editor);
        const float x = a->getBounds()->x;
        captureLog([&] {
            // Records an undo step for a, moves a 7 units to the right, then lets the manager
            // check its undo objects. This gives Command-U exactly one step to take back.
            a->createUndo("move", 1, false, false);
            a->moveBy(false, false, 7, 0);
            viewMan->checkUndoObjects();
        });
        EXPECT_TRUE(key('u', kCommand));
        EXPECT_EQ(a->getBounds()->x, x);
        EXPECT_TRUE(key('r', kCommand));
        EXPECT_EQ(a->getBounds()->x, x + 7);
        // The recorded modifiers are the last key's, here the command modifier.
        EXPECT_EQ(viewMan->getModifiers(), kCommand);
        EXPECT_TRUE(a->keys.empty());  // undo keys never reach the controls
    }
}

// --- refusals ----------------------------------------------------------------------------------

TEST_F(KeyRoutingTest, KeysAreRefusedWhileAnotherEventATrackedPressOrANativeFieldHasTheInput)
{
    KeyProbe* a = knob(0, 100, "a", 0);
    a->takesKeys = true;
    captureLog([&] { viewMan->setActiveControl(a); });

    // While the event guard is set, the manager is still inside another event, so the key is
    // refused and the refusal is logged.
    viewMan->setEventGuard(true);
    EXPECT_FALSE(key('a'));
    EXPECT_TRUE(contains(lastLog, "not taking Key Event"));
    viewMan->setEventGuard(false);

    // While a mouse press is tracked, the key is refused. The refusal must not leave the guard
    // set, or later keys would be refused too.
    viewMan->setTracking(true);
    EXPECT_FALSE(key('a'));
    EXPECT_TRUE(contains(lastLog, "no key events while mousing please!"));
    EXPECT_FALSE(viewMan->isEventGuardSet());
    viewMan->setTracking(false);

    const GS_Rect field{100, 100, 80, 20};
    // A native field's rectangle means the platform field has the input, so the key is refused.
    viewMan->setTextInputRect(&field);
    EXPECT_FALSE(key('a'));
    EXPECT_FALSE(viewMan->isEventGuardSet());
    viewMan->setTextInputRect(nullptr);

    EXPECT_TRUE(a->keys.empty());
    EXPECT_TRUE(key('a'));  // each refusal left the guard clear
    EXPECT_EQ(a->keys.size(), 1u);
}

TEST_F(KeyRoutingTest, KeysWhileTheEditorIsTornDownDoNothing)
{
    KeyProbe* designated = add({900, 900, 10, 10}, root, "designated", true);
    designated->takesKeys = true;
    captureLog([&] { viewMan->beforeDelete(); });
    root = nullptr;
    // After beforeDelete the tree is gone, which is why root is cleared above. Every key, the
    // table's keys included, is reported unused.
    for (std::int32_t k : {std::int32_t{'a'}, 8, 27, 29, std::int32_t{'i'}}) EXPECT_FALSE(key(k));
    viewMan->setEditorAvailable(true);
    EXPECT_FALSE(key('u', kCommand));
    EXPECT_FALSE(key(8));
}

// --- the GUI editor's key table ----------------------------------------------------------------

class EditorKeyTest : public KeyRoutingTest {
protected:
    void SetUp() override
    {
        // Adds the editor's controls below the base fixture's root. The setup root holds the
        // content container, which holds x, y and z in a row at x 10, 60 and 110.
        KeyRoutingTest::SetUp();
        viewMan->setEditorAvailable(true);
        setup = add({0, 0, 1000, 1000}, root, "root", false, true);
        viewMan->setSetupRoot(setup);
        content = add({0, 0, 800, 800}, setup, "content", false, true);
        x = add({10, 10, 40, 40}, content, "x");
        y = add({60, 10, 40, 40}, content, "y");
        z = add({110, 10, 40, 40}, content, "z");
    }
    void select(GS_ViewControl* c)
    {
        // Passing true adds c to the current selection. Two calls leave two controls selected.
        captureLog([&] { viewMan->selectControl(c, true); });
    }
    KeyProbe* setup = nullptr;
    KeyProbe* content = nullptr;
    KeyProbe *x = nullptr, *y = nullptr, *z = nullptr;
};

TEST_F(EditorKeyTest, ArrowsMoveTheSelectionAsOneUndoStep)
{
    select(x);
    // Each arrow nudges the selection by one unit, so three right arrows move x from 10 to 13, and
    // one down arrow moves y from 10 to 11.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(key(29));
    EXPECT_EQ(x->getBounds()->x, 13);
    EXPECT_TRUE(key(31));
    EXPECT_EQ(x->getBounds()->y, 11);
    EXPECT_EQ(historySteps(), 0);  // the run is still open
    EXPECT_TRUE(viewMan->isArrowUndoGroup());

    EXPECT_TRUE(key('u', kCommand));  // closes the run, then takes it back whole
    EXPECT_EQ(historySteps(), 1);
    EXPECT_EQ(x->getBounds()->x, 10);
    EXPECT_EQ(x->getBounds()->y, 10);

    captureLog([&] { viewMan->selectControl(nullptr, false); });
    // With nothing selected, the arrow is left unused.
    EXPECT_FALSE(key(28));  // nothing selected
}

TEST_F(EditorKeyTest, BackspaceDeletesTheSelectionAsOneUndoStep)
{
    select(x);
    select(y);
    // Backspace deletes both selected controls as one undo step and empties the selection.
    EXPECT_TRUE(key(8));
    EXPECT_EQ(viewMan->getSelection(), nullptr);
    EXPECT_EQ(findChildByName(content, "x"), nullptr);
    EXPECT_EQ(findChildByName(content, "y"), nullptr);
    EXPECT_EQ(historySteps(), 1);
    EXPECT_TRUE(key('u', kCommand));
    // Undo puts back the very same control objects, not copies, so the pointers compare equal.
    EXPECT_EQ(findChildByName(content, "x"), x);
    EXPECT_EQ(findChildByName(content, "y"), y);
    EXPECT_FALSE(key(8));  // nothing selected
}

TEST_F(EditorKeyTest, SwitchesEscapeFAndHAndTheGridKey)
{
    content->setEditMode(false);
    // Escape toggles whether the editor is visible. Two presses return it to hidden.
    EXPECT_TRUE(key(27));
    EXPECT_TRUE(viewMan->isEditorVisible());
    EXPECT_TRUE(key(27));
    EXPECT_FALSE(viewMan->isEditorVisible());

    const bool firstClick = viewMan->isEditorFlag2();
    // The key 'f' flips editor flag 2, and 'h' flips edit mode. The checks compare against the
    // values read before each key, not against fixed values.
    EXPECT_TRUE(key('f'));
    EXPECT_NE(viewMan->isEditorFlag2(), firstClick);
    const bool editMode = viewMan->isEditMode();
    EXPECT_TRUE(key('h'));
    EXPECT_NE(viewMan->isEditMode(), editMode);

    setup->messages.clear();
    // The key 'g' sends only kToggleGrid to the setup root. With no setup root, the key is unused.
    EXPECT_TRUE(key('g'));
    EXPECT_EQ(setup->messages, std::vector<GS_Message>{GS_Message::kToggleGrid});
    viewMan->setSetupRoot(nullptr);
    EXPECT_FALSE(key('g'));
}

TEST_F(EditorKeyTest, TabStepsToTheNextVisibleSiblingAndWraps)
{
    y->setVisible(false, kAllLayers, false);
    select(x);
    // Tab skips the hidden y. It leaves z as the only selected control, which is why z has no next
    // selected control.
    EXPECT_TRUE(key(9));
    EXPECT_EQ(viewMan->getSelection(), z);  // y is hidden
    EXPECT_EQ(z->getNextSelected(), nullptr);
    EXPECT_TRUE(key(9));
    EXPECT_EQ(viewMan->getSelection(), x);  // wrapped to the parent's first child

    // Tab acts only on a single selection. With two controls selected, the key is unused and the
    // selection stays as it is.
    select(z);  // two selected: Tab does nothing
    EXPECT_FALSE(key(9));
    EXPECT_TRUE(viewMan->hasMultipleSelection());
}

TEST_F(EditorKeyTest, TabEndsAfterOneRoundWhenNoSiblingIsVisible)
{
    select(x);
    y->setVisible(false, kAllLayers, false);
    z->setVisible(false, kAllLayers, false);
    // With x also marked hidden by its edit state, no sibling can be selected. The search must
    // stop after one pass, leaving x selected and the key unused.
    x->setEditState(x->getEditState() | GS_ViewControl::kHiddenBit);  // hidden by its layers
    EXPECT_FALSE(key(9));
    EXPECT_EQ(viewMan->getSelection(), x);
}

TEST_F(EditorKeyTest, TheInspectorKeyShowsThePanelOnTopAndAnnouncesIt)
{
    // The panel is found by this name under content. It starts hidden and is the first child, so
    // the test can see the key move it to the end.
    KeyProbe* inspector = add({0, 0, 200, 400}, content, "*i*Inspector", false, true);
    captureLog([&] { inspector->setVisible(false, kAllLayers, false); });
    restackControl(*inspector, true);  // first child: painted first
    ASSERT_EQ(content->firstChildControl(), inspector);
    setup->messages.clear();

    // The key 'i' shows the panel, sets its z layer to 100 and makes it the last child, painted
    // last. The other children keep their order, and the setup root is sent kViewInitialized.
    EXPECT_TRUE(key('i'));
    EXPECT_TRUE(inspector->isVisible(true));
    EXPECT_EQ(inspector->getZLayer(), 100);
    EXPECT_EQ(inspector->nextSiblingControl(), nullptr);  // the last child now
    EXPECT_EQ(content->firstChildControl(), x);            // the others keep their order
    EXPECT_EQ(x->nextSiblingControl(), y);
    EXPECT_EQ(setup->messages, std::vector<GS_Message>{GS_Message::kViewInitialized});

    EXPECT_TRUE(key('i'));
    EXPECT_FALSE(inspector->isVisible(true));
}

TEST_F(EditorKeyTest, TransformToolsBindTheCloneModeAndCommandXDoesTheSame)
{
    // The tools panel holds an EditMenus control named as the clone mode field. The editor value
    // 17 is the value the shortcut should load into that field.
    KeyProbe* tools = add({0, 0, 200, 100}, content, "*i*XFormTools", false, true);
    captureLog([&] { tools->setVisible(false, kAllLayers, false); });
    GS_Rect menuRect{0, 0, 100, 20};
    GS_ViewControl* menu = nullptr;
    captureLog([&] { menu = viewMan->createControl("EditMenus", &menuRect); });
    ASSERT_NE(menu, nullptr);
    menu->setName("*i*CloneMode");
    tools->addChildControl(menu, kAllLayers, false);
    viewMan->setEditorValue(17);

    // Command-X shows the tools panel on layer 100. It binds the clone mode field in integer mode
    // to the setup root with the editor value 17, and the field's text reads as the tool bar names
    // that value.
    EXPECT_TRUE(key('x', kCommand));
    EXPECT_TRUE(tools->isVisible(true));
    EXPECT_EQ(tools->getZLayer(), 100);
    auto* field = dynamic_cast<GS_View_EditMenus*>(menu);
    EXPECT_EQ(field->getMenuMode(), GS_View_EditMenus::k_EditmenuMode_Integer);
    EXPECT_EQ(field->getReferenceControl(), setup);
    EXPECT_EQ(field->getValue(), 17);
    char shown[GS_View_EditMenus::kShownTextBytes];
    EXPECT_STREQ(field->displayedText(shown), "next Module");  // the tool bar's name for it
    // Plain 'x' toggles the same panel, so here it hides the panel again.
    EXPECT_TRUE(key('x'));
    EXPECT_FALSE(tools->isVisible(true));
}

TEST_F(EditorKeyTest, AMissingPanelIsReportedAndTheKeyIsNotUsed)
{
    struct Case {
        std::int32_t key;
        const char* opening;
        const char* missing;
    };
    const Case cases[] = {
        {'C', "opening Colours Panel!", "no ColoursPane detected!"},
        {'c', "opening ColourLab!", "no colourlab detected!"},
        {'p', "opening Pictures!", "no GraphicsLab detected!"},
        {'t', "opening Tree View!", "no TreeViewPane detected!"},
        {'x', "", "no XForms tool available"},
        {'i', "", ""},
        {'s', "", ""},
    };
    // None of these panels exists under content. Each key is therefore unused, and the listed
    // lines must appear in that key's log.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.key)));
        EXPECT_FALSE(key(c.key));
        EXPECT_TRUE(contains(lastLog, c.opening));
        EXPECT_TRUE(contains(lastLog, c.missing));
    }
}

TEST_F(EditorKeyTest, OtherKeysGoToTheActiveControlsOwnHandler)
{
    captureLog([&] { viewMan->setActiveControl(y); });
    y->takesKeys = true;
    // Keys outside the table reach the active control's own handler with their modifiers
    // unchanged. With no active control, such a key is unused.
    EXPECT_TRUE(key('k', 2));
    EXPECT_EQ(y->keys, (std::vector<KeyProbe::Key>{{'k', 2}}));
    captureLog([&] { viewMan->setActiveControl(nullptr); });
    EXPECT_FALSE(key('k'));
}

// --- text input --------------------------------------------------------------------------------

TEST_F(KeyRoutingTest, AFieldOpenedOnceTakesReturnAndEscapeAndIgnoresASecondRequest)
{
    struct Case {
        std::int32_t closingKey;
        const char* result;
        std::int32_t argument;
    };
    // Return copies the field's text into the buffer and reports argument 0. Escape leaves the
    // buffer as it was and reports argument 1.
    const Case cases[] = {{13, "typed", 0}, {27, "name", 1}};
    KeyProbe* a = knob(0, 100, "a", 0);
    a->takesKeys = true;
    captureLog([&] { viewMan->setActiveControl(a); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closingKey);
        InputTarget target, other;
        char buffer[8] = "name";
        int userData = 0;
        viewMan->openTextInputOnce(&target, sizeof buffer, buffer, &userData);
        // While a field opened this way is open, a second request is ignored. The state, the open
        // count and the target all stay those of the first request.
        viewMan->openTextInputOnce(&other, sizeof buffer, buffer, nullptr);  // ignored
        EXPECT_EQ(viewMan->getTextInputState(), 1);
        EXPECT_EQ(viewMan->getTextInputOpenCount(), 1);
        EXPECT_EQ(viewMan->getTextInputTarget(), &target);
        EXPECT_TRUE(viewMan->isNativeOverlayActive());

        // fieldText stands for what the user typed into the platform field.
        viewMan->fieldText = "typed";
        EXPECT_FALSE(key('a'));  // the field's own key: the controls never see it
        EXPECT_TRUE(a->keys.empty());
        EXPECT_TRUE(key(c.closingKey));
        EXPECT_STREQ(buffer, c.result);
        // The target is told once, with kTextInputEnded, the closing key's argument and the user
        // data it opened the field with. The second requester is never told.
        EXPECT_EQ(target.heard, (std::vector<InputTarget::Heard>{{GS_Message::kTextInputEnded, c.argument, &userData}}));
        EXPECT_TRUE(other.heard.empty());
        EXPECT_EQ(viewMan->getTextInputState(), 0);
        EXPECT_EQ(viewMan->getTextInputOpenCount(), 0);
        EXPECT_EQ(viewMan->getTextInputTarget(), nullptr);
        EXPECT_FALSE(viewMan->isNativeOverlayActive());
    }
    EXPECT_TRUE(key('z'));  // keys reach the controls again
    EXPECT_EQ(a->keys.size(), 1u);
}

TEST_F(KeyRoutingTest, ReturnWritesNoMoreThanTheBufferHolds)
{
    InputTarget target;
    char buffer[6] = "abc";
    // The stated size is 4, not the array's 6, so Return copies at most 3 characters and a
    // terminator. The text "longer than four" becomes "lon", and byte 5 keeps its zero.
    viewMan->openTextInputOnce(&target, 4, buffer, nullptr);
    viewMan->fieldText = "longer than four";
    EXPECT_TRUE(key(13));
    EXPECT_STREQ(buffer, "lon");
    EXPECT_EQ(buffer[5], '\0');
}

TEST_F(KeyRoutingTest, TheSavePresetDialogTakesEscapeOnly)
{
    viewMan->showSavePresetDialog();
    // The save preset dialog, state 4, does not take Return, which leaves the state unchanged. It
    // closes only on Escape.
    EXPECT_FALSE(key(13));
    EXPECT_EQ(viewMan->getTextInputState(), 4);
    EXPECT_FALSE(key('a'));
    EXPECT_TRUE(key(27));
    EXPECT_EQ(viewMan->getTextInputState(), 0);
    EXPECT_FALSE(viewMan->isNativeOverlayActive());

    // The state a platform text field (state 2) and none decide as well.
    EXPECT_FALSE(viewMan->handleTextInputKey(13, 0));
    char buffer[8] = "old";
    // Opening with the last argument true gives state 2 with a multi-line field. Return then
    // copies the field's text into the buffer.
    viewMan->openTextInput(nullptr, sizeof buffer, buffer, nullptr, true);
    EXPECT_EQ(viewMan->getTextInputState(), 2);
    EXPECT_TRUE(viewMan->fieldMultiLine);
    viewMan->fieldText = "new";
    captureLog([&] { EXPECT_TRUE(viewMan->handleTextInputKey(13, 0)); });
    EXPECT_STREQ(buffer, "new");
}

TEST_F(KeyRoutingTest, AbortingWithoutATargetOnlyResetsAndTheOpenCountStaysAtZero)
{
    // With no target open, aborting only resets the state. The open count never goes below zero.
    viewMan->abortTextInput(true);
    viewMan->abortTextInput(false);
    EXPECT_EQ(viewMan->getTextInputOpenCount(), 0);
    EXPECT_EQ(viewMan->getTextInputState(), 0);
}

TEST_F(KeyRoutingTest, ADeletedTargetIsNeitherToldNorWrittenInto)
{
    KeyProbe* a = knob(0, 100, "a", 0);
    char* name = const_cast<char*>(a->getName());
    // The buffer is a's own name. Deleting a must clear the target, so that Return closes the
    // field without telling a or writing into the freed name.
    viewMan->openTextInputOnce(a, 32, name, nullptr);
    remove(a);
    EXPECT_EQ(viewMan->getTextInputTarget(), nullptr);
    viewMan->fieldText = "renamed";
    EXPECT_TRUE(key(13));  // closes the field without touching the freed name
    EXPECT_EQ(viewMan->getTextInputState(), 0);
}

TEST(KeyRoutingBase, WithoutANativeFieldReturnKeepsTheBufferAndEscapeCancels)
{
    gs::test::FakeView view;
    auto viewMan = gs::test::makeViewMan(&view);
    InputTarget target;
    char buffer[8] = "kept";
    viewMan->openTextInputOnce(&target, sizeof buffer, buffer, nullptr);
    // The base manager has no native field. Return keeps the buffer as it was, yet still tells the
    // target with argument 0. Escape tells it with argument 1, and the data is null as opened.
    captureLog([&] { EXPECT_TRUE(viewMan->handleTextInputKey(13, 0)); });
    EXPECT_STREQ(buffer, "kept");
    viewMan->openTextInputOnce(&target, sizeof buffer, buffer, nullptr);
    captureLog([&] { EXPECT_TRUE(viewMan->handleTextInputKey(27, 0)); });
    EXPECT_EQ(target.heard, (std::vector<InputTarget::Heard>{{GS_Message::kTextInputEnded, 0, nullptr}, {GS_Message::kTextInputEnded, 1, nullptr}}));
    captureLog([&] { viewMan.reset(); });
}

TEST_F(KeyRoutingTest, KeyControlIsOnOnlyForExactlyYes)
{
    struct Case {
        const char* value;
        bool on;
    };
    // With the preference never set, key control is off. After that, only the exact value "YES"
    // turns it on; lower case, "NO" and a trailing space all leave it off.
    EXPECT_FALSE(viewMan->isKeyControlEnabled());  // missing
    for (const Case& c : {Case{"YES", true}, Case{"yes", false}, Case{"NO", false}, Case{"YES ", false}}) {
        captureLog([&] { viewMan->setPreference("AllViews", "KeyControl", c.value, 0, 1, false); });
        EXPECT_EQ(viewMan->isKeyControlEnabled(), c.on) << c.value;
    }
}

}  // namespace
