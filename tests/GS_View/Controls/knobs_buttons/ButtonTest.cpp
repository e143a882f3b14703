// The on-off button: toggling between the minimum and the on value, the mirror port, push-only
// presses counted in editor ticks, master and slaves through message kMasterValue, the pane it shows and
// hides, the engine's menu of a menu parameter, the menu delegate, its edit menu, the display
// of its value and its records in GUI Scripts.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/GS_ButtonAction.h"
#include "GS_View/GS_Commands.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewDelegates.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OpenRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::kAllLayers;
using GS_Modifiers::kControl;

// A fake interface with value names and one engine menu parameter.
class ButtonView : public gs::test::FakeView {
public:
    void getParameterValueText(std::int32_t index, const void* value, char* out, std::size_t capacity) override
    {
        auto found = names.find(index);
        if (found == names.end() || value == nullptr) return FakeView::getParameterValueText(index, value, out, capacity);
        float v;
        std::memcpy(&v, value, sizeof v);
        const auto at = static_cast<std::size_t>(v - record(index).minValue);
        std::snprintf(out, capacity, "%s", at < found->second.size() ? found->second[at].c_str() : "?");
    }
    void* getParameterValuePointer(std::int32_t index) override
    {
        if (index == menuIndex) return &menu;
        return FakeView::getParameterValuePointer(index);
    }
    std::map<std::int32_t, std::vector<std::string>> names;
    GS_Menu::ParameterMenu menu;
    std::int32_t menuIndex = -1;
};

using ButtonViewMan = gs::test::EditorRootsViewMan;

// A control that records the numbered messages it hears.
class MessageRecorder : public GS_ViewControl {
public:
    MessageRecorder(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {0, 0, 4, 4})
    {
        setName("Recorder");
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Recorder"; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kVisibilityChanged || message == GS_Message::kMasterValue) heard.push_back({message, argument, sender});
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    struct Heard {
        GS_Message message;
        std::int32_t argument;
        GS_Object* sender;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
};

class ButtonTest : public gs::test::ControlFixture<ButtonView, ButtonViewMan> {
protected:
    // An integer parameter of that range at `value`.
    std::int32_t parameter(float lo, float hi, float value, const char* shortName = "P", std::uint32_t flags = 0)
    {
        EXPECT_FALSE(viewMan) << "parameters come before the editor";
        return view->addParameter(module, shortName, shortName, 0, lo, hi, value, flags);
    }

    GS_View_Button* button(const char* name, std::int32_t bound = -1, GS_Rect rect = {10, 10, 40, 20})
    {
        auto* b = place<GS_View_Button>("Button On-Off", rect, bound);
        if (b != nullptr) b->setName(name);
        return b;
    }
    GS_View_Pane* pane(const char* name, GS_Rect rect = {100, 100, 80, 60})
    {
        start();
        auto* p = dynamic_cast<GS_View_Pane*>(viewMan->createControl("Pane", &rect));
        p->setName(name);
        viewMan->setupRoot->addChildControl(p, kAllLayers, false);
        p->setVisible(false, kAllLayers, false);
        p->setEditMode(false);
        return p;
    }
    MessageRecorder* recorder()
    {
        start();
        auto* r = new MessageRecorder(viewMan.get());
        viewMan->setupRoot->addChildControl(r, kAllLayers, false);
        return r;
    }

    // The values written to parameter `p`, in order.
    std::vector<float> sent(std::int32_t p) const { return view->writtenValues(p); }

    std::string press(GS_ViewControl* c, std::uint32_t mods = 0)
    {
        const GS_Rect* b = c->getBounds();
        vec2 at{b->x + 2, b->y + 2};
        return captureLog([&] { viewMan->handleMouseDown(at, mods); });
    }
    void release(GS_ViewControl* c)
    {
        const GS_Rect* b = c->getBounds();
        vec2 at{b->x + 2, b->y + 2};
        captureLog([&] { viewMan->handleMouseUp(at); });
    }
    void click(GS_ViewControl* c)
    {
        press(c);
        release(c);
    }
    std::string tick() { return captureLog([&] { viewMan->timerTick(); }); }
};

// --- toggling ------------------------------------------------------------------------------------

// Each click sends the range's minimum when the button shows its on value, else the on value.
TEST_F(ButtonTest, AClickTogglesBetweenTheMinimumAndTheOnValue)
{
    const struct {
        const char* why;
        float lo, hi, start;
        const char* onValue;  // none: the default 1
        int clicks;
        std::vector<float> sent;
    } cases[] = {
        {"plain switch", 0, 1, 0, nullptr, 3, {1, 0, 1}},
        {"on value inside a wider range", 0, 4, 0, "3", 2, {3, 0}},
        {"a value that is not the on value counts as off", 0, 4, 2, "3", 2, {3, 0}},
        {"on value at the minimum stays on: every click sends it", 0, 1, 0, "0", 2, {0, 0}},
        {"negative minimum", -2, 2, -2, "2", 3, {2, -2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t p = parameter(c.lo, c.hi, c.start);
        GS_View_Button* b = button("B", p);
        if (c.onValue != nullptr) captureLog([&] { b->setProperty("onValue", 0, c.onValue); });
        for (int k = 0; k < c.clicks; ++k) click(b);
        EXPECT_EQ(sent(p), c.sent);
        EXPECT_EQ(b->getShownValue(), c.sent.back());
    }
}

// The mirror port gets every value before port 0, and shares port 0's formatter.
TEST_F(ButtonTest, TheMirrorPortGetsEveryValueFirst)
{
    const std::int32_t shown = parameter(0, 1, 0, "Shown");
    const std::int32_t mirror = parameter(0, 1, 0, "Mirror");
    GS_View_Button* b = button("B");
    captureLog([&] {
        b->connectParameter("Button Value", "FDN", "Shown", "generic");
        b->connectParameter("Mirror Value", "FDN", "Mirror", nullptr);
    });
    ASSERT_NE(b->getPortInstance(0)->ValueToString, nullptr);
    EXPECT_EQ(b->getPortInstance(1)->ValueToString, b->getPortInstance(0)->ValueToString);
    click(b);
    click(b);
    EXPECT_EQ(view->writtenPairs(), (std::vector<std::pair<std::int32_t, float>>{{mirror, 1}, {shown, 1}, {mirror, 0}, {shown, 0}}));
}

// --- push only -----------------------------------------------------------------------------------

// A push-only press is on for at least three ticks and until the release.
TEST_F(ButtonTest, APushOnlyPressLastsThreeTicksAndUntilTheRelease)
{
    const struct {
        const char* why;
        int ticksBeforeRelease;
        int offAfterTick;  // the tick whose end finds the minimum sent
    } cases[] = {
        {"released at once: the timer finishes", 0, 3},
        {"released after one tick", 1, 3},
        {"released after the third tick: off at the release", 3, 3},
        {"held for six ticks", 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t p = parameter(0, 1, 0);
        GS_View_Button* b = button("Push", p);
        captureLog([&] { b->setProperty("PushOnly", 0, "Yes"); });
        ASSERT_TRUE(b->isPushOnly());
        press(b);
        EXPECT_EQ(b->getPushCountdown(), GS_View_Button::kPushTicks);
        EXPECT_EQ(sent(p), std::vector<float>{1});
        if (c.ticksBeforeRelease == 0) {
            release(b);
            EXPECT_EQ(b->getPushCountdown(), -GS_View_Button::kPushTicks);
        }
        int offAt = -1;
        for (int t = 1; t <= 8; ++t) {
            tick();
            if (t == c.ticksBeforeRelease) release(b);
            if (offAt < 0 && sent(p).size() == 2) offAt = t;
        }
        EXPECT_EQ(sent(p), (std::vector<float>{1, 0}));
        EXPECT_EQ(offAt, c.offAfterTick);
    }
}

// A double click presses and releases at once; the timer finishes the countdown.
TEST_F(ButtonTest, ADoubleClickOnAPushOnlyButtonPressesAndReleasesAtOnce)
{
    const std::int32_t p = parameter(0, 1, 0);
    GS_View_Button* b = button("Push", p);
    captureLog([&] { b->setProperty("PushOnly", 0, "Yes"); });
    vec2 at{12, 12};
    captureLog([&] { viewMan->handleDoubleClick(at, 0); });
    EXPECT_EQ(sent(p), std::vector<float>{1});
    EXPECT_EQ(b->getPushCountdown(), -GS_View_Button::kPushTicks);
    tick();
    tick();
    EXPECT_EQ(sent(p), std::vector<float>{1});
    tick();
    EXPECT_EQ(sent(p), (std::vector<float>{1, 0}));
    EXPECT_EQ(b->getPushCountdown(), 0);
}

// --- master and slaves ---------------------------------------------------------------------------

// Slaves set the master's parameter to their on values and follow every value the master
// sends out with message kMasterValue; a click on the slave already current still sends.
TEST_F(ButtonTest, SlavesSetTheMastersParameterAndFollowMessage46)
{
    const std::int32_t p = parameter(0, 3, 0);
    GS_View_Button* master = button("Master", p);
    MessageRecorder* heard = recorder();
    captureLog([&] { master->setProperty("isMaster", 0, "YES"); });
    ASSERT_TRUE(master->isMasterButton());
    std::vector<GS_View_Button*> slaves;
    float x = 60;
    for (const char* on : {"1", "2", "3"}) {
        GS_View_Button* s = button((std::string("Slave ") + on).c_str(), -1, {x += 50, 10, 40, 20});
        captureLog([&] {
            s->setProperty("master", 0, "Master");
            s->setProperty("onValue", 0, on);
        });
        ASSERT_EQ(s->getMaster(), master);
        slaves.push_back(s);
    }
    EXPECT_FLOAT_EQ(slaves[2]->getOnValue(), 3);  // the range is the master's, not the slave's own 0..1

    click(slaves[1]);
    EXPECT_EQ(sent(p), std::vector<float>{2});
    EXPECT_EQ(slaves[0]->getShownValue(), 2);
    EXPECT_EQ(slaves[1]->getShownValue(), 2);
    EXPECT_EQ(slaves[2]->getShownValue(), 2);
    EXPECT_TRUE(std::find(heard->heard.begin(), heard->heard.end(), MessageRecorder::Heard{GS_Message::kMasterValue, 2, master}) !=
                heard->heard.end());

    heard->heard.clear();
    click(slaves[1]);
    EXPECT_EQ(sent(p), (std::vector<float>{2, 2}));
    EXPECT_FALSE(heard->heard.empty());

    // A change from the engine reaches the slaves through the master.
    float three = 3;
    captureLog([&] { view->extern_setParameter(p, &three, false); });
    for (GS_View_Button* s : slaves) EXPECT_EQ(s->getShownValue(), 3);

    // Message kMasterValue from another button is not the master's.
    GS_View_Button* stranger = button("Stranger");
    captureLog([&] { stranger->sendToHost(0, GS_Message::kMasterValue, 1, nullptr); });
    EXPECT_EQ(slaves[0]->getShownValue(), 3);

    // The copy of a master is its slave.
    GS_ViewControl* copy = nullptr;
    captureLog([&] { copy = master->clone(false, nullptr, 50, 0); });
    auto* copied = dynamic_cast<GS_View_Button*>(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->isMasterButton());
    EXPECT_EQ(copied->getMaster(), master);
}

// Whatever value reaches a master goes out to its slaves as a whole number: values that are
// not numbers or lie beyond the integers are not converted blindly.
TEST_F(ButtonTest, AMasterSendsWholeNumbersOnly)
{
    GS_View_Button* master = button("Master");
    GS_View_Button* slave = button("Slave", -1, {100, 10, 40, 20});
    captureLog([&] {
        master->setProperty("isMaster", 0, "YES");
        slave->setProperty("master", 0, "Master");
    });
    const struct {
        float value;
        float heard;
    } cases[] = {{2.9f, 2}, {-1.5f, -1}, {std::numeric_limits<float>::quiet_NaN(), 0},
                 {1e20f, 2147483647.0f}, {-1e20f, -2147483648.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        captureLog([&] { master->setParameterValue(0, &c.value); });
        EXPECT_EQ(slave->getShownValue(), c.heard);
    }
}

// A deleted master or pane leaves no pointer behind.
TEST_F(ButtonTest, ADeletedMasterOrPaneIsForgotten)
{
    GS_View_Button* master = button("Master");
    GS_View_Pane* drawer = pane("Drawer");
    GS_View_Button* slave = button("Slave");
    captureLog([&] {
        slave->setProperty("master", 0, "Master");
        slave->setProperty("clientpane", 0, "Drawer");
    });
    ASSERT_EQ(slave->getMaster(), master);
    ASSERT_EQ(slave->getAttachedPane(), drawer);
    captureLog([&] {
        for (GS_ViewControl* gone : std::initializer_list<GS_ViewControl*>{master, drawer}) {
            gone->setDisposeFlag(true, false);
            gone->detach();
            delete gone;
        }
    });
    EXPECT_EQ(slave->getMaster(), nullptr);
    EXPECT_EQ(slave->getAttachedPane(), nullptr);
    tick();
    click(slave);
}

// --- the pane ------------------------------------------------------------------------------------

TEST_F(ButtonTest, TheButtonShowsAndHidesItsPane)
{
    const std::int32_t p = parameter(0, 1, 0);
    GS_View_Pane* drawer = pane("Drawer");
    captureLog([&] { drawer->setZLayer(2); });
    GS_View_Button* b = button("Opener", p);
    MessageRecorder* heard = recorder();
    captureLog([&] { b->setProperty("clientpane", 0, "Drawer"); });
    ASSERT_EQ(b->getAttachedPane(), drawer);

    click(b);
    EXPECT_EQ(sent(p), std::vector<float>{1});
    EXPECT_TRUE(drawer->isVisible(true));
    EXPECT_TRUE(drawer->isOpenedByButton());
    EXPECT_GE(viewMan->indexOfTopLevelControl(drawer), 0);  // lifted by its z-layer
    EXPECT_TRUE(std::find(heard->heard.begin(), heard->heard.end(),
                          MessageRecorder::Heard{GS_Message::kVisibilityChanged, drawer->getCurrentLayer(), drawer}) != heard->heard.end());

    click(b);
    EXPECT_EQ(sent(p), (std::vector<float>{1, 0}));
    EXPECT_FALSE(drawer->isVisible(true));
    EXPECT_FALSE(drawer->isOpenedByButton());

    // Closed by other means: the next tick switches the button off without sending.
    click(b);
    captureLog([&] { drawer->setVisible(false, kAllLayers, false); });
    EXPECT_TRUE(contains(tick(), "resetting button state because client pane is null / not visible"));
    EXPECT_EQ(b->getShownValue(), 0);
    EXPECT_EQ(sent(p), (std::vector<float>{1, 0, 1}));
    EXPECT_FALSE(contains(tick(), "resetting button state"));  // once
    EXPECT_FALSE(b->wantsTimer()) << "nothing left to watch";

    // Shown again by other means: drawn, the button takes part in the ticks again and notices
    // the next close.
    captureLog([&] { drawer->setVisible(true, kAllLayers, false); });
    b->invalidate();
    tick();
    EXPECT_TRUE(b->wantsTimer());
    EXPECT_EQ(b->getShownValue(), 1);
    captureLog([&] { drawer->setVisible(false, kAllLayers, false); });
    EXPECT_TRUE(contains(tick(), "resetting button state because client pane is null / not visible"));
    EXPECT_EQ(b->getShownValue(), 0);
}

// When the editor is built (message kViewInitialized) every pane follows its button's parameter; a pane that
// hides on initialisation stays shown while a button has it open, except in edit mode.
TEST_F(ButtonTest, AtInitialisationPanesFollowTheirButtons)
{
    const struct {
        const char* why;
        float value;
        bool hideOnInit;
        bool shown;
    } cases[] = {
        {"parameter on", 1, false, true},
        {"parameter off", 0, false, false},
        {"hide on init, opened by the button", 1, true, true},
        {"hide on init, button off", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t p = parameter(0, 1, c.value);
        GS_View_Pane* drawer = pane("Drawer");
        if (c.hideOnInit) drawer->setProperty("hideOnInit", 0, "YES");
        GS_View_Button* b = button("Opener", p);
        captureLog([&] {
            b->setProperty("clientpane", 0, "Drawer");
            view->refreshAllParameters();
            viewMan->setupRoot->sendToHost(0, GS_Message::kViewInitialized, 0, nullptr);
        });
        EXPECT_EQ(drawer->isVisible(false), c.shown);
        EXPECT_EQ(drawer->isOpenedByButton(), c.value != 0);
    }
    // In edit mode such a pane hides even while a button has it open.
    fresh();
    GS_View_Pane* drawer = pane("Drawer");
    drawer->setProperty("hideOnInit", 0, "YES");
    drawer->setOpenedByButton(true);
    drawer->setVisible(true, kAllLayers, false);
    drawer->setEditMode(true);
    captureLog([&] { drawer->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr); });
    EXPECT_FALSE(drawer->isVisible(false));
}

// --- menus ---------------------------------------------------------------------------------------

// The engine's menu of a menu parameter on port 2 is shown once per press that finds it set.
TEST_F(ButtonTest, TheEngineMenuIsShownOnceAndNotInEditMode)
{
    view->menuIndex = view->addParameter(module, "Menu", "Menu", GS_Menu::kParameterMenuKind, 0, 0, 0);
    GS_View_Button* b = button("Menu Button");
    captureLog([&] { b->connectParameterPort(2, &view->record(view->menuIndex)); });
    ASSERT_NE(b->getPortInstance(2)->ParamInfo, nullptr);

    int resets = 0;
    view->menu.menu.addAction("Reset", [&] { ++resets; });
    view->menu.pending = 1;
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Reset");
    click(b);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(view->menu.pending, 0);
    EXPECT_TRUE(view->menu.menu.items.empty());
    EXPECT_EQ(viewMan->menusRun, 1);
    click(b);
    EXPECT_EQ(viewMan->menusRun, 1);  // nothing pending: no menu

    view->menu.menu.addAction("Again", [] {});
    view->menu.pending = 1;
    captureLog([&] { viewMan->setEditMode(true); });
    vec2 at{12, 12};
    captureLog([&] { b->mouseDown(&at, 0); });
    EXPECT_EQ(viewMan->menusRun, 1);
    EXPECT_EQ(view->menu.pending, 1);
}

// A control click opens the parameter's menu instead of switching; without a parameter it is
// a plain click.
TEST_F(ButtonTest, AControlClickOpensTheParameterMenu)
{
    const std::int32_t p = parameter(0, 1, 0);
    GS_View_Button* bound = button("Bound", p);
    GS_View_Button* loose = button("Loose", -1, {100, 10, 40, 20});
    press(bound, kControl);
    EXPECT_EQ(viewMan->menusRun, 1);
    EXPECT_TRUE(sent(p).empty());
    vec2 at{102, 12};
    captureLog([&] { loose->mouseDown(&at, kControl); });
    EXPECT_EQ(viewMan->menusRun, 1);
    EXPECT_EQ(loose->getShownValue(), 1);
}

// A menu delegate is asked first; when it takes the press the button does nothing more.
TEST_F(ButtonTest, AMenuDelegateIsAskedFirst)
{
    struct Delegate : GS_View_MenuDelegate {
        Answer performMenu(GS_ViewControl* control, const vec2& point, std::uint32_t modifiers) override
        {
            asked.push_back({control, point.x, modifiers});
            return answer;
        }
        struct Ask {
            GS_ViewControl* control;
            float x;
            std::uint32_t modifiers;
        };
        std::vector<Ask> asked;
        Answer answer;
    } delegate;
    const std::int32_t p = parameter(0, 1, 0);
    GS_View_Button* b = button("Menu", p);
    b->setMenuDelegate(&delegate);
    vec2 at{12, 12};
    delegate.answer = {true, true};
    bool result = false;
    captureLog([&] { result = b->mouseDown(&at, 8); });
    EXPECT_TRUE(result);
    EXPECT_TRUE(sent(p).empty());
    ASSERT_EQ(delegate.asked.size(), 1u);
    EXPECT_EQ(delegate.asked[0].control, b);
    EXPECT_EQ(delegate.asked[0].x, 12);
    EXPECT_EQ(delegate.asked[0].modifiers, 8u);

    delegate.answer = {false, true};
    captureLog([&] { result = b->mouseDown(&at, 0); });
    EXPECT_FALSE(result);
    EXPECT_EQ(sent(p), std::vector<float>{1});
    b->setMenuDelegate(nullptr);
}

// A command of the view manager runs on every press; "_lnk" takes the on text as its address.
TEST_F(ButtonTest, ActionIdsRunTheirCommands)
{
    gs::test::OpenRecorder opened;
    GS_View_Button* b = button("Link");
    captureLog([&] { b->setButtonText(GS_Commands::code("_lnk"), "https://example.org/a", false); });
    EXPECT_STREQ(b->getOnText(), "https://example.org/a");
    EXPECT_STREQ(b->getOffText(), "https://example.org/a");
    click(b);
    captureLog([&] { b->setButtonText(GS_Commands::code("_lnk"), "file:///etc/passwd", false); });
    click(b);
    EXPECT_EQ(opened.opened, std::vector<std::string>{"web https://example.org/a"});
}

// The edit menu: "Push Only", the panes offering themselves, the named commands, the actions
// other controls offer (each once) and the value formatters; chosen items change the button.
TEST_F(ButtonTest, TheEditMenuOffersPanesCommandsActionsAndFormatters)
{
    struct Table : GS_ViewControl, View_AbstractButtonActionProvider {
        struct Page : View_ButtonAction {
            Page(Table* owner, const char* name) : View_ButtonAction(owner, name, true) {}
            void execute(View_ButtonActionClient*) override { ++runs; }
            int runs = 0;
        };
        Table(GS_ViewMan* v, const char* n) : GS_ViewControl(v, {0, 0, 10, 10})
        {
            setName(n);
            initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
            addAction(new Page(this, "next Page"));
        }
        const char* getTypeName() override { return "Table"; }
        View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
        const char* getActionProviderName() override { return getName(); }
        const char* getActionProviderTypeName() override { return getTypeName(); }
    };
    const std::int32_t p = parameter(0, 1, 0);
    pane("Drawer");
    GS_View_Button* b = button("Edited", p);
    start();
    auto* first = new Table(viewMan.get(), "T1");
    auto* second = new Table(viewMan.get(), "T2");  // the same type's action: listed once
    viewMan->setupRoot->addChildControl(first, kAllLayers, false);
    viewMan->setupRoot->addChildControl(second, kAllLayers, false);
    captureLog([&] { b->setProperty("clientpane", 0, "Drawer"); });

    vec2 at{12, 12};
    auto run = [&](const char* choice, std::int32_t menu = -1) {
        viewMan->chooser = choice != nullptr ? gs::test::HeadlessViewMan::choose(choice, menu)
                                             : gs::test::HeadlessViewMan::Chooser{};
        captureLog([&] { b->buildEditMenu(&at, true); });
    };
    run(nullptr);
    auto entry = [&](const std::string& title) -> const gs::test::MenuEntry* {
        for (const auto& e : viewMan->lastMenu)
            if (e.title == title) return &e;
        return nullptr;
    };
    ASSERT_NE(entry("Push Only"), nullptr);
    EXPECT_EQ(entry("Push Only")->id, GS_MenuItemId::of(100, 5).value);
    EXPECT_EQ(entry("Push Only")->flags & 0x60000u, 0x20000u);
    const gs::test::MenuEntry* attach = entry("Attach Pane");
    ASSERT_NE(attach, nullptr);
    const gs::test::MenuEntry* offered = entry("Drawer");
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->menu, attach->id);
    EXPECT_EQ(offered->id, 16);
    EXPECT_NE(offered->flags & 0x40000u, 0u);  // the current pane is checked
    ASSERT_NE(entry("undo"), nullptr);
    EXPECT_EQ(entry("undo")->id, GS_MenuItemId::of(1, 5).value);
    int actions = 0;
    for (const auto& e : viewMan->lastMenu)
        if (e.title == "Table:next Page") ++actions;
    EXPECT_EQ(actions, 1);
    ASSERT_NE(entry("generic"), nullptr);
    EXPECT_EQ(entry("generic")->id, GS_MenuItemId::of(1, 16).value);
    EXPECT_NE(entry("generic")->flags & 0x40000u, 0u);  // port 0 got "generic" when it had none

    run("Push Only");
    EXPECT_TRUE(b->isPushOnly());
    run("undo");
    EXPECT_EQ(b->getActionID(), static_cast<std::uint32_t>(GS_Commands::code("undo")));
    run("Table:next Page");
    ASSERT_EQ(b->getAttachedButtonActions().size(), 1u);
    run("Table:next Page");
    EXPECT_TRUE(b->getAttachedButtonActions().empty());
    run("percent");
    ASSERT_NE(b->getPortInstance(0)->ValueToString, nullptr);
    EXPECT_STREQ(b->getPortInstance(0)->ValueToString->getName(), "percent");
    run(nullptr);
    EXPECT_TRUE(viewMan->lastDispatchHandled);  // closed without a choice
}

// --- the display ---------------------------------------------------------------------------------

// The parameter's name and the value's name reach display record 0; a formatter other than
// "generic" leaves the button without value texts and the display untouched.
TEST_F(ButtonTest, ShowingTheValueUsesTheParametersValueNames)
{
    const std::int32_t p = parameter(0, 2, 0, "Mode");
    view->names[p] = {"Hall", "Room", "Plate"};
    GS_View_Button* b = button("Mode Button", p);
    ASSERT_NE(b->getValueTexts(), nullptr);
    captureLog([&] { b->setProperty("onValue", 0, "2"); });
    click(b);
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    EXPECT_STREQ(info->name, "Mode");
    EXPECT_STREQ(info->text, "Plate");
    EXPECT_EQ(info->object, view->getModuleInfo(module));

    // A value outside the range writes no value text.
    std::strcpy(info->text, "kept");
    float outside = 7;
    captureLog([&] { b->setParameterValue(0, &outside); });
    captureLog([&] { b->showButtonValue(); });
    EXPECT_STREQ(info->text, "kept");

    fresh();
    const std::int32_t q = parameter(0, 1, 0, "Level");
    GS_View_Button* formatted = button("Formatted");
    captureLog([&] { formatted->connectParameter("Button Value", "FDN", "Level", "percent"); });
    EXPECT_EQ(formatted->getValueTexts(), nullptr);
    GS_displayInfo* record = viewMan->getDisplayInfo(0);
    std::strcpy(record->name, "before");
    captureLog([&] { formatted->showButtonValue(); });
    EXPECT_STREQ(record->name, "before");
    click(formatted);
    EXPECT_EQ(sent(q), std::vector<float>{1});  // its clicks still change the parameter
}

// --- GUI Scripts ---------------------------------------------------------------------------------

std::string propertiesOf(GS_ViewControl* c)
{
    std::FILE* f = std::tmpfile();
    c->outputProperties(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// Every key is written as it is read back: applying the written records to a fresh button
// writes the same records.
TEST_F(ButtonTest, GuiScriptRoundTrip)
{
    struct Provider : GS_ViewControl, View_AbstractButtonActionProvider {
        struct Init : View_ButtonAction {
            explicit Init(Provider* owner) : View_ButtonAction(owner, "init plugin state", false) {}
            void execute(View_ButtonActionClient*) override {}
        };
        explicit Provider(GS_ViewMan* v) : GS_ViewControl(v, {0, 0, 10, 10})
        {
            setName("InfoDisplay");
            initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
            addAction(new Init(this));
        }
        const char* getTypeName() override { return "InfoDisplay"; }
        View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
        const char* getActionProviderName() override { return getName(); }
        const char* getActionProviderTypeName() override { return getTypeName(); }
    };
    parameter(0, 4, 0);
    start();
    pane("Drawer");
    button("Boss");
    viewMan->setupRoot->addChildControl(new Provider(viewMan.get()), kAllLayers, false);

    const struct {
        const char* why;
        std::vector<std::pair<const char*, const char*>> set;
        std::string written;
    } cases[] = {
        {"defaults write nothing", {}, ""},
        {"every key",
         {{"isMaster", "YES"},
          {"onValue", "3"},
          {"clientpane", "Drawer"},
          {"ActionID", "6D6D4343"},
          {"PushOnly", "Yes"},
          {"buttonAction", "InfoDisplay->init plugin state"}},
         "\nPROPERTY control='B' name='isMaster' id='0' value='YES'"
         "\nPROPERTY control='B' name='onValue' id='0' value='3.00'"
         "\nPROPERTY control='B' name='clientpane' id='1' value='Drawer'"
         "\nPROPERTY control='B' name='ActionID' id='1' value='6D6D4343'"
         "\nPROPERTY control='B' name='PushOnly' id='1' value='Yes'"
         "\nPROPERTY control='B' name='buttonAction' id='0' value='InfoDisplay->init plugin state'"},
        {"a slave", {{"master", "Boss"}}, "\nPROPERTY control='B' name='master' id='1' value='Boss'"},
        {"lower-case hexadecimal is written upper-case", {{"ActionID", "5f776562"}},
         "\nPROPERTY control='B' name='ActionID' id='1' value='5F776562'"},
        {"PushOnly in any case", {{"PushOnly", "YES"}}, "\nPROPERTY control='B' name='PushOnly' id='1' value='Yes'"},
        {"PushOnly only by yes", {{"PushOnly", "on"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Button* first = button("B", 0);
        captureLog([&] {
            for (const auto& [key, text] : c.set) first->setProperty(key, 0, text);
        });
        const std::string written = propertiesOf(first);
        EXPECT_EQ(written, c.written);

        GS_View_Button* second = button("B", 0);
        captureLog([&] { gs::test::applyPropertyRecords(second, written); });
        EXPECT_EQ(propertiesOf(second), written);
        first->setName("done");
        second->setName("done");
    }
}

// A pane or master that does not exist leaves the link empty with a line in the log.
TEST_F(ButtonTest, MissingPanesAndMastersAreReportedAndLeftEmpty)
{
    GS_View_Button* b = button("Lonely");
    const std::string out = captureLog([&] {
            b->setProperty("clientpane", 0, "Nowhere");
            b->setProperty("master", 0, "Nobody");
        });
    EXPECT_TRUE(contains(out, "WOOOPS... Lonely wants clientpane Nowhere, but it doesn't exist...\n"));
    EXPECT_TRUE(contains(out, "WOOOPS... Lonely wants master Nobody, but it doesn't exist...\n"));
    EXPECT_EQ(b->getAttachedPane(), nullptr);
    EXPECT_EQ(b->getMaster(), nullptr);
    click(b);
    EXPECT_EQ(b->getShownValue(), 1);  // a plain button still
}

// Names holding "->" are not written: read back they would name another control.
TEST_F(ButtonTest, ActionNamesWithTheArrowAreNotWritten)
{
    struct Odd : GS_ViewControl, View_AbstractButtonActionProvider {
        struct Go : View_ButtonAction {
            explicit Go(Odd* owner) : View_ButtonAction(owner, "go->on", false) {}
            void execute(View_ButtonActionClient*) override {}
        };
        explicit Odd(GS_ViewMan* v) : GS_ViewControl(v, {0, 0, 10, 10})
        {
            setName("Odd");
            initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
            addAction(new Go(this));
        }
        const char* getTypeName() override { return "Odd"; }
        View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
        const char* getActionProviderName() override { return getName(); }
        const char* getActionProviderTypeName() override { return getTypeName(); }
    };
    GS_View_Button* b = button("Runner");
    auto* odd = new Odd(viewMan.get());
    viewMan->setupRoot->addChildControl(odd, kAllLayers, false);
    std::vector<View_ButtonAction*> offered;
    odd->getButtonActions(offered);
    b->addButtonAction(offered[0]);
    std::string written;
    const std::string log = captureLog([&] { written = propertiesOf(b); });
    EXPECT_EQ(written, "");
    EXPECT_TRUE(contains(log, "ERROR! And the lord said: You shall not use \"->\" in your action or control names for "
                              "that will be see as a separator in the script file! Now go forth and multiply.."));
}

}  // namespace
