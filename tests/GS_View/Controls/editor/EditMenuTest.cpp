// A control's edit menu and parameter context menus read back from the view manager's table,
// the commands they carry out, the offers other objects add, renaming, and the inspector.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/editor/GS_View_EditMenus.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::HeadlessViewMan;
using Entry = gs::test::MenuEntry;

using gs::test::contains;
using gs::test::PlainGraphic;

// The one parameter kind the "Follow" listener slot takes; the log line "testing for
// ListenerParamType 0, being 1" in the listener test comes from this value.
constexpr std::int32_t kFloatKind[] = {1};
// The kinds every probe port takes, read with a count of 2. Parameters of kind 1 (Amount, Gain)
// and kind 3 (Level) can be connected, while kind 32 (Text) is left out of the port menus.
constexpr std::int32_t kPortKinds[] = {1, 3};

// Forty ports that take float parameters and meters; a probe uses the first ones.
struct PortTable {
    // Forty descriptors are enough for the 34-port case of the many-modules test; a probe's port
    // count takes the first entries of this array.
    GS_ViewControl_PortDescriptor ports[40];
    PortTable()
    {
        for (std::int32_t i = 0; i < 40; ++i) {
            // The aggregate assignment clears the name first. Each port gets its index, two
            // accepted kinds and the shared kind list, and then the name "Port i" that the menus
            // and log lines show.
            ports[i] = {i, {}, 2, kPortKinds};
            std::snprintf(ports[i].name, sizeof ports[i].name, "Port %d", i);
        }
    }
};
// Built once at static initialisation and shared by every SlotProbe of every test. Its lifetime
// covers every view manager that reads the descriptors through initialize.
const PortTable kPorts;
const GS_ViewControl_PortDescriptor kListener[] = {{0, "Follow", 1, kFloatKind}};
// Slot names in slot order: "Line" is slot 1 in the colour tests, and "Face" is the one graphic
// slot. A probe's colour count takes the first entries, so three is as many colour slots as these
// names cover.
const FixedString32 kColourSlots[] = {"Fill", "Line", "Glow"};
const FixedString32 kGraphicSlots[] = {"Face"};

// A control with as many ports, colour slots and graphic slots as a case needs.
class SlotProbe : public GS_ViewControl {
public:
    // Designated initializers in the tests fill only the counts a case needs, so a plain `{}`
    // gives a non-container with no slots at all.
    struct Shape {
        bool container = false;
        std::int32_t ports = 0;
        std::int32_t listeners = 0;
        std::int32_t colours = 0;
        std::int32_t graphics = 0;
    };
    SlotProbe(GS_ViewMan* viewMan, const char* controlName, Shape shape, GS_Rect rect = {0, 0, 40, 40})
        : GS_ViewControl(viewMan, rect)
    {
        setName(controlName);
        // Sets the inherited container flag. The cases that need the "create control", "Layers"
        // and pane-offer behaviour build their probes with it.
        container = shape.container;
        // Each count picks that many leading entries from its table. Property and layer behaviour
        // come from the overrides below rather than from these tables.
        initialize(0, shape.ports, kPorts.ports, shape.listeners, kListener, shape.colours, kColourSlots, shape.graphics,
                   kGraphicSlots, false);
    }
    const char* getTypeName() override { return "Probe"; }
    // Fills `propertyCount` zeroed records named "prop0", "prop1" and so on, and returns that
    // count, so the caller's table must hold at least that many. Because the records are zeroed,
    // no record points at a member, so the inspector's property rows attach to the probe but show
    // nothing.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override
    {
        for (std::int32_t j = 0; j < propertyCount; ++j) {
            table[j] = {};
            std::snprintf(table[j].name, sizeof table[j].name, "prop%d", j);
        }
        return propertyCount;
    }
    // Answers nullptr for any layer outside `layerNames`. The inspector tests give a pane the
    // single name "Open" or "-" to steer the rider's height.
    const char* getLayerName(std::int32_t layer) override
    {
        return layer >= 0 && layer < static_cast<std::int32_t>(layerNames.size()) ? layerNames[layer].c_str() : nullptr;
    }
    // `current` both answers the layer query and records what `setLayer` chose. The layers test
    // reads it after "Extra" is picked, and the sizing test sets it directly on the rider.
    std::int32_t getCurrentLayer() override { return current; }
    // Only counts calls, so a "Create New" choice can be checked without a real layer being made.
    void addLayer(const char*) override { ++layersAdded; }
    void setLayer(std::int32_t layer) override { current = layer; }
    // Writes the inherited layer count as a byte. The offer and layers tests set 2 so that the
    // container counts as layered.
    void setLayerCount(std::int32_t count) { numLayers = static_cast<std::uint8_t>(count); }

    std::int32_t propertyCount = 0;
    std::vector<std::string> layerNames;
    std::int32_t current = 0;
    std::int32_t layersAdded = 0;
};

// The parameter records of a case, with modulation answers and recorded locks.
class MenuView : public gs::test::FakeView {
public:
    // Rewinds the name cursor and returns how many meta names follow. With `metas` cleared it
    // returns 0, and the assign test expects an empty menu.
    std::int32_t resetModulationCounter() override
    {
        metaCursor = 0;
        return static_cast<std::int32_t>(metas.size());
    }
    std::int32_t getNumModulationSources() override { return 2; }
    // Each call hands out the next name and advances the cursor. Calls past the end get "NoMeta",
    // so a caller that asks more often than the count shows up in the menu.
    const char* getMetaName() override
    {
        return metaCursor < metas.size() ? metas[metaCursor++].c_str() : "NoMeta";
    }
    // Only source 1, slot 1 reports a target. In the assign test that target is the port's
    // parameter, and the item for the second meta ("Meta B") is the one that comes out checked
    // with 0x60000.
    std::int32_t getModulationTarget(std::int32_t source, std::int32_t slot) override
    {
        return source == 1 && slot == 1 ? modulated : -1;
    }
    // Records what was assigned as {source, target, slot}. Choosing "Meta A" in the assign test
    // leaves exactly {0, target, -1}.
    void getModulationSlotText(std::int32_t source, std::int32_t target, std::int32_t slot) override
    {
        assigned.push_back({source, target, slot});
    }
    // Records (parameter ID, lock) pairs in call order, so the lock test can check both what was
    // locked and the later unlock.
    void lockParameter(GS_parameter* record, bool lock) override { locks.emplace_back(record->ParamID, lock); }
    // Copies at most one byte less than the display name's size into the module record of index k;
    // the name shows up as the module's title in the menus.
    void nameModule(std::int32_t k, const char* name)
    {
        std::strncpy(getModuleInfo(k)->displayName, name, sizeof getModuleInfo(k)->displayName - 1);
    }

    std::vector<std::string> metas;
    std::size_t metaCursor = 0;
    std::int32_t modulated = -1;
    std::vector<std::vector<std::int32_t>> assigned;
    std::vector<std::pair<std::int32_t, bool>> locks;
};

// The headless view manager with the GUI editor shown and the operations of other parts of
// the editor recorded.
class EditorViewMan : public HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;
    // Without this flag the edit menu stops after its header entry, as
    // `WithoutTheEditorShownOnlyTheHeaderIsOffered` shows.
    void setEditorShown(bool on) { editorVisible = on; }
    // Records the request instead of opening an input. The rename test then writes into
    // `textBuffer` itself and sends the end message with `textUserData`, which stands in for the
    // user's typing.
    void openTextInput(GS_Object* target, std::int32_t size, char* buffer, void* userData, bool multiLine) override
    {
        textTarget = target;
        textBuffer = buffer;
        textUserData = userData;
        textSize = size;
        textMultiLine = multiLine;
    }
    // Each selection request is appended as (control, selected), so "Select Children" can be
    // checked for which children it picked.
    void selectControl(GS_ViewControl* control, bool select) override { selected.emplace_back(control, select); }
    // Records which container asked for which module's parameter page; in the small-commands test,
    // the "Mod" module item leads here.
    void createParameterControls(GS_ViewControl* container, std::int32_t module) override
    {
        parameterPages.emplace_back(container, module);
    }
    // Records parameter indices in call order; the MIDI test compares them with the parameter
    // chosen.
    void startMidiLearn(std::int32_t index) override { learned.push_back(index); }
    void midiUnlearn(std::int32_t index) override { unlearned.push_back(index); }

    GS_Object* textTarget = nullptr;
    char* textBuffer = nullptr;
    void* textUserData = nullptr;  // what the target hears with message kTextInputEnded when the input closes
    std::int32_t textSize = 0;
    bool textMultiLine = true;
    std::vector<std::pair<GS_ViewControl*, bool>> selected;
    std::vector<std::pair<GS_ViewControl*, std::int32_t>> parameterPages;
    std::vector<std::int32_t> learned;
    std::vector<std::int32_t> unlearned;
};

// Each test gets a fresh view manager over `view` with the editor shown and a root pane named
// "MainPane". The pane offers list that root first.
class EditMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        viewMan = gs::test::makeViewManOf<EditorViewMan>(&view, 1200, 600);
        viewMan->setEditorShown(true);
        GS_Rect rootRect{0, 0, 1200, 600};
        root = viewMan->createControl("Pane", &rootRect);
        root->setName("MainPane");
        viewMan->addControl(root, nullptr);
    }
    void TearDown() override
    {
        // The edit module index is static and the many-modules test moves it. Setting it back to 0
        // keeps one test's module choice from leaking into the next.
        GS_ViewControl::setEditModuleIndex(0);
        // The view manager is torn down inside `captureLog`, so its closing output does not reach
        // the test output. `view` is declared before `viewMan` and so outlives it.
        captureLog([&] { viewMan.reset(); });
    }
    SlotProbe* addProbe(const char* name, SlotProbe::Shape shape, GS_ViewControl* parent = nullptr,
                        GS_Rect rect = {0, 0, 40, 40})
    {
        auto* probe = new SlotProbe(viewMan.get(), name, shape, rect);
        (parent != nullptr ? parent : root)->addChildControl(probe, 0xFFFFFFFFu, false);
        return probe;
    }
    // The edit menu of `control` as the user sees it; `choice` picks an entry.
    std::vector<Entry> editMenu(GS_ViewControl* control, HeadlessViewMan::Chooser choice = nullptr, vec2 where = {})
    {
        // The chooser is installed before the build, because the build also runs the menu. A test
        // that passes no chooser just reads the recorded table in `lastMenu`.
        viewMan->chooser = std::move(choice);
        captureLog([&] { control->buildEditMenu(&where, true); });
        return viewMan->lastMenu;
    }
    // The index (from 0) in `entries` of the first entry of that title in that menu.
    static std::optional<std::size_t> find(const std::vector<Entry>& entries, const std::string& title, std::int32_t menu = -1)
    {
        // Returns the first match in table order. With `menu` negative the title may sit in any
        // menu, which lets "Mod" find the "module" item before any later "Mod".
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].title == title && (menu < 0 || entries[i].menu == menu)) return i;
        return std::nullopt;
    }
    // The number of the submenu titled `title` in the top menu; -1 with a failure when none.
    static std::int32_t submenuNumber(const std::vector<Entry>& entries, const std::string& title)
    {
        const auto at = find(entries, title, 0);
        // The test treats an entry carrying 0x10000 as a submenu and its id as that submenu's
        // number. A same-titled plain item fails here instead of yielding a bogus menu number.
        if (!at || (entries[*at].flags & 0x10000) == 0) {
            ADD_FAILURE() << "no submenu " << title;
            return -1;
        }
        return entries[*at].id;
    }
    static std::vector<Entry> inMenu(const std::vector<Entry>& entries, std::int32_t menu)
    {
        std::vector<Entry> out;
        // Keeps table order, so positional checks such as "the tail of the top menu" and
        // `createItems[84]` depend on the order in which the menu was built.
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(out), [&](const Entry& e) { return e.menu == menu; });
        return out;
    }
    // Runs a parameter context menu of `control` whose items `build` adds; `choice` picks one.
    std::string parameterMenu(GS_ViewControl* control, const std::function<void()>& build, HeadlessViewMan::Chooser choice)
    {
        return captureLog([&] {
            // The order matters: the menu is begun on `control`, the items are added by `build`,
            // and only then is the chooser set, just before `runMenu` dispatches the chosen item
            // back through the view manager.
            viewMan->beginMenu(control, nullptr, 0);
            build();
            viewMan->chooser = std::move(choice);
            viewMan->runMenu(0, 0);
        });
    }
    std::vector<std::string> childNames(GS_ViewControl* parent)
    {
        std::vector<std::string> names;
        for (GS_ViewControl* c = parent->firstChildControl(); c != nullptr; c = c->nextSiblingControl())
            names.emplace_back(c->getName());
        return names;
    }

    MenuView view;
    // Declared after `view` so that it is destroyed first; the view manager is created over
    // `&view`.
    std::unique_ptr<EditorViewMan> viewMan;
    GS_ViewControl* root = nullptr;
};

// --- the edit menu -------------------------------------------------------------------------------

TEST_F(EditMenuTest, AContainerWithOnePortAndThreeModulesGetsTheFullEditMenu)
{
    for (const char* name : {"Alpha", "Beta", "Gamma"}) view.addModule(name);
    view.nameModule(0, "Alpha");
    view.nameModule(1, "Beta");
    view.nameModule(2, "Gamma");
    // Amount goes to module 0 and Bias to module 1. Module 2 also gets a kind-32 Text parameter
    // and one flagged 0x10000000, which the test's comments call hidden, so Curve is the only
    // parameter Gamma offers.
    const std::int32_t a = view.addParameter(0, "a", "Amount", 1, 0, 1, 0);
    const std::int32_t b = view.addParameter(1, "b", "Bias", 1, 0, 1, 0);
    view.addParameter(2, "t", "Text", 32, 0, 32, 0);                // not a kind the port takes
    view.addParameter(2, "h", "Hidden", 1, 0, 1, 0, 0x10000000);    // hidden
    const std::int32_t c = view.addParameter(2, "c", "Curve", 1, 0, 1, 0);
    SlotProbe* probe = addProbe("Box", {.container = true, .ports = 1});
    // Connecting port 0 to Bias is what makes Bias the checked item (0x60000) while Amount and
    // Curve stay at 0x20000.
    captureLog([&] { probe->connectParameterPort(0, view.getParamInfo(b, false)); });

    const std::vector<Entry> menu = editMenu(probe);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu[0], (Entry{0, 0, "Box", 0, nullptr}));

    // "create control": one item per registered type, id 1, the type record as user data.
    const std::int32_t createMenu = submenuNumber(menu, "create control");
    std::vector<Entry> createItems = inMenu(menu, createMenu);
    // 87 entries make up this submenu: 83 registered types, a separator, "module", a second
    // separator and "reassign children".
    ASSERT_EQ(createItems.size(), 87u);
    std::int32_t types = 0;
    // Walks the registrar's list in order. Each type must appear in that order with id 1 and its
    // own type record as user data.
    for (GS_ControlTypeRecord* t = viewMan->getControlTypeList(); t != nullptr; t = t->next, ++types)
        EXPECT_EQ(createItems[static_cast<std::size_t>(types)], (Entry{createMenu, 1, t->name, 0, t}));
    EXPECT_EQ(types, 83);
    EXPECT_EQ(createItems[83], (Entry{createMenu, 0, "-", 0x80000, nullptr}));
    EXPECT_EQ(createItems[84].title, "module");
    // Every module item shares command 3, and the module's index rides in the upper half of the
    // id: Alpha, Beta and Gamma get 3, 0x10003 and 0x20003.
    EXPECT_EQ(inMenu(menu, createItems[84].id),
              (std::vector<Entry>{{createItems[84].id, 3, "Alpha", 0, nullptr},
                                  {createItems[84].id, 0x10003, "Beta", 0, nullptr},
                                  {createItems[84].id, 0x20003, "Gamma", 0, nullptr}}));
    EXPECT_EQ(createItems[85], (Entry{createMenu, 0, "-", 0x80000, nullptr}));
    EXPECT_EQ(createItems[86].title, "reassign children");
    EXPECT_EQ(inMenu(menu, createItems[86].id).back(), (Entry{createItems[86].id, 0x20016, "Gamma", 0, nullptr}));

    // "Parameters": one port submenu holding a submenu per module, numbered port + 1 + k.
    const std::vector<Entry> ports = inMenu(menu, submenuNumber(menu, "Parameters"));
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].title, "Port 0");
    const std::int32_t portMenu = ports[0].id;
    // The port's module submenus are numbered on from the port menu's own number: port + 1 for
    // Alpha, + 2 for Beta and + 3 for Gamma.
    EXPECT_EQ(inMenu(menu, portMenu),
              (std::vector<Entry>{{portMenu, portMenu + 1, "Alpha", 0x10000, nullptr},
                                  {portMenu, portMenu + 2, "Beta", 0x10000, nullptr},
                                  {portMenu, portMenu + 3, "Gamma", 0x10000, nullptr}}));
    EXPECT_EQ(inMenu(menu, portMenu + 1), (std::vector<Entry>{{portMenu + 1, 6, "Amount", 0x20000, view.getParamInfo(a, false)}}));
    EXPECT_EQ(inMenu(menu, portMenu + 2), (std::vector<Entry>{{portMenu + 2, 6, "Bias", 0x60000, view.getParamInfo(b, false)}}));
    EXPECT_EQ(inMenu(menu, portMenu + 3), (std::vector<Entry>{{portMenu + 3, 6, "Curve", 0x20000, view.getParamInfo(c, false)}}));

    // "LayerMask": 32 layers, all checked, then "all layers".
    const std::int32_t maskMenu = submenuNumber(menu, "LayerMask");
    const std::vector<Entry> layers = inMenu(menu, maskMenu);
    // 34 entries: the 32 layer items at indices 0 to 31, one more entry at index 32, and "all
    // layers" at index 33.
    ASSERT_EQ(layers.size(), 34u);
    // Checked because the probe joined the root with mask 0xFFFFFFFF. Layer 1's id is 15 since its
    // index is 0.
    EXPECT_EQ(layers[0], (Entry{maskMenu, 15, "Layer 1", 0x60000, nullptr}));
    EXPECT_EQ(layers[31], (Entry{maskMenu, GS_MenuItemId::of(31, 15).value, "Layer 32", 0x60000, nullptr}));
    EXPECT_EQ(layers[33], (Entry{maskMenu, 0x20000F, "all layers", 0, nullptr}));

    // The tail of the top menu.
    const std::vector<Entry> top = inMenu(menu, 0);
    // The last five entries of the top menu, in order; other items that future code inserts before
    // them do not disturb this check.
    const std::vector<Entry> tail(top.end() - 5, top.end());
    EXPECT_EQ(tail, (std::vector<Entry>{{0, 0, "-", 0x80000, nullptr},
                                        {0, 12, "bring to front", 0, nullptr},
                                        {0, 0x1000C, "send to back", 0, nullptr},
                                        {0, 11, "locked", 0x20000, nullptr},
                                        {0, 2, "Rename Control", 0, nullptr}}));
    // `buildEditMenu` both builds and runs the menu, so no menu is left open once it returns.
    EXPECT_FALSE(viewMan->isMenuOpen());
}

TEST_F(EditMenuTest, WithoutTheEditorShownOnlyTheHeaderIsOffered)
{
    viewMan->setEditorShown(false);
    SlotProbe* probe = addProbe("Plain", {.ports = 1, .colours = 1});
    EXPECT_EQ(editMenu(probe), (std::vector<Entry>{{0, 0, "Plain", 0, nullptr}}));
}

TEST_F(EditMenuTest, ManyModulesOfferOneModuleAtATimeAndTheIndexIsKeptInRange)
{
    const struct {
        std::int32_t modules;
        std::int32_t ports;
        std::int32_t storedIndex;
        std::int32_t shownModule;
    } cases[] = {{101, 1, 5, 5}, {101, 1, 101, 0}, {3, 34, 7, 0}, {3, 34, -2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modules << " modules, index " << c.storedIndex);
        MenuView caseView;
        // Each case gets its own view and view manager, so the 101 modules of one case do not add
        // to the fixture's modules or to another case's.
        auto caseMan = gs::test::makeViewManOf<EditorViewMan>(&caseView, 1200, 600);
        caseMan->setEditorShown(true);
        for (std::int32_t k = 0; k < c.modules; ++k) {
            caseView.addModule("m");
            caseView.nameModule(k, ("Module " + std::to_string(k)).c_str());
            caseView.addParameter(k, "p", ("Param " + std::to_string(k)).c_str(), 1, 0, 1, 0);
        }
        auto* probe = new SlotProbe(caseMan.get(), "Wide", {.ports = c.ports});
        caseMan->addControl(probe, nullptr);
        GS_ViewControl::setEditModuleIndex(c.storedIndex);
        vec2 where{};
        captureLog([&] { probe->buildEditMenu(&where, true); });
        const std::vector<Entry>& menu = caseMan->lastMenu;
        EXPECT_EQ(GS_ViewControl::getEditModuleIndex(), c.shownModule);
        const std::int32_t params = submenuNumber(menu, "Parameters");
        const std::vector<Entry> inside = inMenu(menu, params);
        ASSERT_GE(inside.size(), 3u);
        EXPECT_EQ(inside.front(), (Entry{params, 0, "Module: Module " + std::to_string(c.shownModule), 0, nullptr}));
        // One title entry, one submenu per port and "Select Module": for 34 ports that is 36
        // entries.
        EXPECT_EQ(inside.size(), static_cast<std::size_t>(1 + c.ports + 1));
        EXPECT_EQ(inside.back().title, "Select Module");
        // `inside[1]` is port 0's submenu. It lists only the shown module's single parameter, not
        // all modules.
        const std::vector<Entry> portItems = inMenu(menu, inside[1].id);
        EXPECT_EQ(portItems, (std::vector<Entry>{{inside[1].id, 6, "Param " + std::to_string(c.shownModule), 0x20000,
                                                   caseView.getParamInfo(c.shownModule, false)}}));
        const std::vector<Entry> modules = inMenu(menu, inside.back().id);
        ASSERT_EQ(modules.size(), static_cast<std::size_t>(c.modules));
        EXPECT_EQ(modules[static_cast<std::size_t>(c.shownModule)].flags, 0x60000u);
        // Torn down inside `captureLog` while `caseView`, declared earlier, is still alive.
        captureLog([&] { caseMan.reset(); });
    }
}

TEST_F(EditMenuTest, ColoursAreOfferedBySlotInTheirSubmenus)
{
    // Each colour passes `!saved` as the second ownership argument before joining the list. Where
    // it lands below follows from that flag and its name.
    auto addColour = [&](const char* name, bool saved) {
        auto* colour = new GS_Colour(viewMan.get(), name, 0x112233ffu);
        colour->setScriptOwnership(true, !saved, false);
        viewMan->addColour(colour);
        return colour;
    };
    GS_Colour* preset = addColour("defaultX", true);
    GS_Colour* unsaved = addColour("scratch", false);
    GS_Colour* own = addColour("qvAccent", true);
    SlotProbe* probe = addProbe("Painted", {.colours = 2});
    // Slot 1 ("Line") gets qvAccent, so that colour's item directly in the slot menu comes out
    // checked (0x60000).
    probe->setColour(own, 1);

    const std::vector<Entry> menu = editMenu(probe);
    const std::vector<Entry> slots = inMenu(menu, submenuNumber(menu, "Colours"));
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[1].title, "Line");
    const std::int32_t s = slots[1].id;
    const std::vector<Entry> inSlot = inMenu(menu, s);
    // Each slot menu opens with two submenus numbered on from the slot menu: "standard" at s + 1
    // and "default" at s + 2.
    EXPECT_EQ(inSlot[0], (Entry{s, s + 1, "standard", 0x10000, nullptr}));
    EXPECT_EQ(inSlot[1], (Entry{s, s + 2, "default", 0x10000, nullptr}));
    // Every colour item of slot 1 carries the same id 0x10012, with the slot in the upper half.
    // The colour itself travels as the user data, and "none" has none.
    EXPECT_EQ(inSlot[2], (Entry{s, 0x10012, "none", 0, nullptr}));
    EXPECT_TRUE(find(menu, "qvAccent", s));
    EXPECT_EQ(menu[*find(menu, "qvAccent", s)], (Entry{s, 0x10012, "qvAccent", 0x60000, own}));
    // The saved defaultX is filed under "default" and the unsaved scratch under "standard", where
    // the editor's own unsaved black also appears.
    EXPECT_EQ(menu[*find(menu, "defaultX", s + 2)], (Entry{s + 2, 0x10012, "defaultX", 0x20000, preset}));
    EXPECT_EQ(menu[*find(menu, "scratch", s + 1)], (Entry{s + 1, 0x10012, "scratch", 0x20000, unsaved}));
    EXPECT_TRUE(find(menu, "black", s + 1));  // the editor's unsaved default colours

    // Choosing a colour sets it in its slot.
    editMenu(probe, [&](HeadlessViewMan& v) { return v.findMenuEntry("scratch", slots[0].id + 1); });
    EXPECT_EQ(probe->getColour(0), unsaved);
}

TEST_F(EditMenuTest, OnlyUnderscoreControlsOfferTheirPortsToListeners)
{
    SlotProbe* listener = addProbe("Follower", {.listeners = 1});
    SlotProbe* provider = addProbe("_Provider", {.ports = 2});
    addProbe("Plain", {.ports = 1});
    std::vector<Entry> menu;
    // The table is copied inside the chooser, while the menu is still open. The chooser then picks
    // "Port 1" of the only provider.
    const std::string log = captureLog([&] {
        viewMan->chooser = [&](HeadlessViewMan& v) {
            menu = gs::test::readMenuTable(v);
            return v.findMenuEntry("Port 1");
        };
        vec2 where{};
        listener->buildEditMenu(&where, true);
    });
    // Only the control whose name starts with an underscore is examined as a provider; "Plain" has
    // a port but is never offered.
    EXPECT_TRUE(contains(log, "potential PortProvider: _Provider"));
    EXPECT_FALSE(contains(log, "potential PortProvider: Plain"));
    EXPECT_TRUE(contains(log, "testing for Port 0"));
    EXPECT_TRUE(contains(log, "testing for ListenerParamType 0, being 1"));
    EXPECT_TRUE(contains(log, "testing for ProviderParamType 0 which is 1"));
    EXPECT_TRUE(contains(log, "found..."));
    const std::int32_t slot = inMenu(menu, submenuNumber(menu, "Listeners")).at(0).id;
    const std::vector<Entry> providers = inMenu(menu, slot);
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].title, "_Provider");
    // Each provider port becomes an item with command 20 and the port instance as user data, in
    // port order.
    EXPECT_EQ(inMenu(menu, providers[0].id),
              (std::vector<Entry>{{providers[0].id, 20, "Port 0", 0, provider->getPortInstance(0)},
                                  {providers[0].id, 20, "Port 1", 0, provider->getPortInstance(1)}}));
    // The chosen port is linked to the listener slot.
    EXPECT_EQ(provider->getPortInstance(1)->listenerCount, 1);
}

TEST_F(EditMenuTest, ContainerAndTypeOffersAddTheirControls)
{
    SlotProbe* layered = addProbe("Layered", {.container = true});
    layered->setLayerCount(2);
    SlotProbe* flat = addProbe("Flat", {.container = true});
    SlotProbe* asker = addProbe("Asker", {});
    viewMan->beginMenu(asker, nullptr, 0);
    // Offering layered panes lists only the container with layers. It comes out checked because it
    // is the one passed as data.
    asker->sendToHost(GS_GuiObject::kControlBit, GS_Message::kOfferLayeredPanes, 0, layered);
    EXPECT_EQ(gs::test::readMenuTable(*viewMan), (std::vector<Entry>{{0, 16, "Layered", 0x60000, layered}}));
    viewMan->beginMenu(asker, nullptr, 0);
    asker->sendToHost(GS_GuiObject::kControlBit, GS_Message::kOfferPanes, 0, nullptr);
    // With no current pane every container is offered in tree order, with the root pane "MainPane"
    // first and nothing checked.
    EXPECT_EQ(gs::test::readMenuTable(*viewMan),
              (std::vector<Entry>{{0, 16, "MainPane", 0, root}, {0, 16, "Layered", 0, layered}, {0, 16, "Flat", 0, flat}}));
    // The request's layout is a 32-byte type name followed by the current control. Only containers
    // of type "Probe" are offered, so the root pane drops out and Flat, being current, is checked.
    struct {
        char type[32] = "Probe";
        GS_ViewControl* current = nullptr;
    } request;
    request.current = flat;
    viewMan->beginMenu(asker, nullptr, 0);
    asker->sendToHost(GS_GuiObject::kControlBit, GS_Message::kControlTypeMenuOffer, 0, &request);
    EXPECT_EQ(gs::test::readMenuTable(*viewMan),
              (std::vector<Entry>{{0, 16, "Layered", 0, layered}, {0, 16, "Flat", 0x60000, flat}}));
    // Closes the menu left open by the three offers, inside `captureLog`.
    captureLog([&] { viewMan->endMenu(); });
}

// --- edit menu commands ----------------------------------------------------------------------------

TEST_F(EditMenuTest, CreateControlMakesTheChildWhereTheMenuOpened)
{
    GS_Rect paneRect{100, 200, 300, 300};
    SlotProbe* pane = addProbe("Holder", {.container = true}, nullptr, paneRect);
    // The menu is opened at (150, 260) inside a pane at (100, 200), and the knob comes out at
    // exactly (150, 260). The point is therefore used as the new child's position as given.
    editMenu(pane, [](HeadlessViewMan& v) { return v.findMenuEntry("Knob"); }, vec2{150, 260});
    GS_ViewControl* knob = pane->firstChildControl();
    ASSERT_NE(knob, nullptr);
    EXPECT_STREQ(knob->getTypeName(), "Knob");
    const GS_Rect* b = knob->getBounds();
    EXPECT_EQ(b->x, 150);
    EXPECT_EQ(b->y, 260);
    // 48 × 48 is the size the Knob type is created with here; the menu point fixes only the
    // position.
    EXPECT_EQ(b->width, 48);
    EXPECT_EQ(b->height, 48);
    EXPECT_TRUE(knob->isVisible(true));
    // The knob's type places a name label.
    GS_ViewControl* label = knob->firstChildControl();
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getTypeName(), "Label");

    // A type without label flags gets none.
    editMenu(pane, [](HeadlessViewMan& v) { return v.findMenuEntry("Pane"); }, vec2{110, 210});
    GS_ViewControl* inner = knob->nextSiblingControl();
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner->getTypeName(), "Pane");
    EXPECT_EQ(inner->firstChildControl(), nullptr);
}

TEST_F(EditMenuTest, BringToFrontAndSendToBackKeepTheOthersInOrder)
{
    const struct {
        const char* command;
        std::size_t which;
        std::vector<std::string> order;
    } cases[] = {
        {"send to back", 2, {"third", "first", "second", "fourth"}},
        {"bring to front", 1, {"first", "third", "fourth", "second"}},
        {"send to back", 0, {"first", "second", "third", "fourth"}},
        {"bring to front", 3, {"first", "second", "third", "fourth"}},
    };
    for (const auto& c : cases) {
        // Each case builds a new holder with four fresh children, so the cases do not see each
        // other's reordering.
        SlotProbe* holder = addProbe("Holder", {.container = true});
        std::vector<SlotProbe*> kids;
        for (const char* name : {"first", "second", "third", "fourth"}) kids.push_back(addProbe(name, {}, holder));
        editMenu(kids[c.which], HeadlessViewMan::choose(c.command));
        EXPECT_EQ(childNames(holder), c.order) << c.command << " " << c.which;
        // The sibling links agree both ways.
        GS_Tree* last = nullptr;
        // The walk checks the backward links against the forward ones, so a move that relinks only
        // one direction fails here even when the names are in order.
        for (GS_Tree* n = holder->firstChild; n != nullptr; n = n->nextSibling) {
            EXPECT_EQ(n->previousSibling, last);
            last = n;
        }
    }
}

TEST_F(EditMenuTest, LayerMaskTogglesNeverClearTheLastLayer)
{
    const struct {
        std::uint32_t mask;
        const char* choice;
        std::uint32_t result;
    } cases[] = {
        {0x1, "Layer 1", 0x1}, {0x3, "Layer 1", 0x2}, {0x2, "Layer 3", 0x6}, {0x5, "all layers", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SlotProbe* probe = addProbe("Masked", {});
        probe->setLayerMask(c.mask);
        editMenu(probe, HeadlessViewMan::choose(c.choice));
        EXPECT_EQ(probe->getLayerMask(), c.result) << c.choice;
    }
}

TEST_F(EditMenuTest, LayersOfAContainerAreOfferedAndChosen)
{
    SlotProbe* holder = addProbe("Tabs", {.container = true});
    holder->setLayerCount(2);
    holder->layerNames = {"Main", "Extra"};
    SlotProbe* child = addProbe("Inside", {}, holder);
    const std::vector<Entry> childMenu = editMenu(child);
    // A child of a layered container titles its mask items with the parent's layer names and gets
    // no "Layers" submenu of its own.
    EXPECT_TRUE(find(childMenu, "Main"));  // the parent's layer names title the mask items
    EXPECT_FALSE(find(childMenu, "Layers"));
    const std::vector<Entry> menu = editMenu(holder, HeadlessViewMan::choose("Extra"));
    const std::int32_t layers = submenuNumber(menu, "Layers");
    // Layer items share command 13 with the layer index in the upper half: Main is 13 and Extra is
    // 0x1000D. "Create New" is 14.
    EXPECT_EQ(inMenu(menu, layers), (std::vector<Entry>{{layers, 14, "Create New", 0, nullptr},
                                                        {layers, 0, "-", 0x80000, nullptr},
                                                        {layers, 13, "Main", 0, nullptr},
                                                        {layers, 0x1000D, "Extra", 0, nullptr}}));
    EXPECT_EQ(holder->current, 1);
    editMenu(holder, HeadlessViewMan::choose("Create New"));
    EXPECT_EQ(holder->layersAdded, 1);
}

TEST_F(EditMenuTest, RenamingKeepsTheOldNameForTakenOrShortNames)
{
    addProbe("Taken", {});
    SlotProbe* probe = addProbe("Before", {});
    const struct {
        const char* typed;
        const char* result;
        const char* out;
    } cases[] = {
        {"Taken", "Before", "A Control called Taken already exists!\n"},
        {"ab", "Before", ""},
        {"Before", "Before", ""},
        {"After", "After", ""},
    };
    for (const auto& c : cases) {
        // Reset each round, so every case starts from "Before" whatever the previous case left.
        probe->setName("Before");
        editMenu(probe, HeadlessViewMan::choose("Rename Control"));
        ASSERT_EQ(viewMan->textTarget, probe);
        EXPECT_EQ(viewMan->textSize, 32);
        EXPECT_FALSE(viewMan->textMultiLine);
        // The typed text goes straight into the buffer the control handed over, whose size was
        // just checked to be 32.
        std::strcpy(viewMan->textBuffer, c.typed);
        // Sending the end-of-input message with the user data the control gave is what makes the
        // control read the buffer and apply the name.
        const std::string out = captureLog([&] { probe->receiveMessage(viewMan.get(), GS_Message::kTextInputEnded, 0, viewMan->textUserData); });
        EXPECT_EQ(out, c.out) << c.typed;
        EXPECT_STREQ(probe->getName(), c.result) << c.typed;
    }
}

TEST_F(EditMenuTest, SmallEditCommands)
{
    view.addModule("m");
    view.nameModule(0, "Mod");
    const std::int32_t p = view.addParameter(0, "p", "Pitch", 1, 0, 1, 0);
    SlotProbe* holder = addProbe("Holder", {.container = true, .ports = 1, .graphics = 1});
    SlotProbe* shown = addProbe("Shown", {}, holder);
    SlotProbe* hidden = addProbe("Hidden", {}, holder);
    shown->setVisible(true, 0xFFFFFFFFu, false);
    hidden->setVisible(false, 0xFFFFFFFFu, false);

    // "locked" toggles bit 0x20000 of the edit state, and the next menu shows the item checked.
    // Once 0x40000 is also set, the item is not offered at all.
    editMenu(holder, HeadlessViewMan::choose("locked"));
    EXPECT_EQ(holder->getEditState() & 0x20000u, 0x20000u);
    const auto lockedMenu = editMenu(holder);
    EXPECT_EQ(lockedMenu[*find(lockedMenu, "locked", 0)].flags, 0x60000u);
    holder->setEditState(holder->getEditState() | 0x40000u);
    EXPECT_FALSE(find(editMenu(holder), "locked", 0));

    editMenu(holder, HeadlessViewMan::choose("Select Children"));
    // Only the visible child is selected; the hidden one is passed over.
    EXPECT_EQ(viewMan->selected, (std::vector<std::pair<GS_ViewControl*, bool>>{{shown, true}}));

    // `choose` takes the first entry titled "Mod", which is the module item of "create control".
    // It asks for module 0's parameter page in this holder.
    editMenu(holder, HeadlessViewMan::choose("Mod"));  // the first is the "module" item
    EXPECT_EQ(viewMan->parameterPages, (std::vector<std::pair<GS_ViewControl*, std::int32_t>>{{holder, 0}}));

    editMenu(holder, HeadlessViewMan::choose("Pitch"));
    // Picking the parameter connects the holder's one port to it.
    EXPECT_EQ(holder->getParamInfo(0), view.getParamInfo(p, false));

    auto* face = new PlainGraphic(viewMan.get(), 0);
    face->setName("face");
    face->setWidth(64);
    face->setHeight(32);
    viewMan->addGraphic(face);
    editMenu(holder, HeadlessViewMan::choose("face"));
    EXPECT_EQ(holder->getGraphic(0), face);
    const auto fit = find(editMenu(holder), "size to fit", 0);
    ASSERT_TRUE(fit);
    // The "size to fit" submenu lists graphics by name too. The chooser looks inside it by number,
    // so the earlier graphic-slot item "face" is not taken again.
    editMenu(holder, [](HeadlessViewMan& v) {
        const std::int32_t sub = v.getMenuItem(v.findMenuEntry("size to fit", 0)).id.value;
        return v.findMenuEntry("face", sub);
    });
    // Sized to the chosen graphic's 64 × 32; the step also leaves an undo history.
    EXPECT_EQ(holder->getBounds()->width, 64);
    EXPECT_EQ(holder->getBounds()->height, 32);
    EXPECT_NE(viewMan->getUndoHistory(), nullptr);  // one step, "size to fit"

    // With no colour slots, the first "none" belongs to the graphic slot, and choosing it clears
    // slot 0.
    editMenu(holder, HeadlessViewMan::choose("none"));
    EXPECT_EQ(holder->getGraphic(0), nullptr);
}

// --- parameter context menus -----------------------------------------------------------------------

TEST_F(EditMenuTest, MidiLearnItemsArePlainForOneParameterAndSubmenusForSeveral)
{
    view.addModule("m");
    const std::int32_t a = view.addParameter(0, "a", "Amount", 1, 0, 1, 0);
    const std::int32_t b = view.addParameter(0, "b", "Bias", 1, 0, 1, 0);
    view.addParameter(0, "l", "Level", 3, 0, 1, 0);
    SlotProbe* one = addProbe("One", {.ports = 2});
    SlotProbe* two = addProbe("Two", {.ports = 3});
    captureLog([&] {
        // Parameter 2 is Level, of kind 3. With it on port 0 and Bias on port 1, only Bias can be
        // learned, so "One" gets plain items whose user data is Bias.
        one->connectParameterPort(0, view.getParamInfo(2, false));
        one->connectParameterPort(1, view.getParamInfo(b, false));
        two->connectParameterPort(0, view.getParamInfo(a, false));
        two->connectParameterPort(2, view.getParamInfo(b, false));
    });
    GS_parameter* ra = view.getParamInfo(a, false);
    GS_parameter* rb = view.getParamInfo(b, false);

    parameterMenu(one, [&] { one->addMidiLearnMenuItems(0); }, HeadlessViewMan::choose("MidiLearn"));
    EXPECT_EQ(viewMan->lastMenu, (std::vector<Entry>{{0, 26, "MidiLearn", 0, rb}, {0, 27, "MidiUnLearn", 0, rb}}));
    EXPECT_EQ(viewMan->learned, std::vector<std::int32_t>{b});

    parameterMenu(two, [&] { two->addMidiLearnMenuItems(0); },
                  [](HeadlessViewMan& v) { return v.findMenuEntry("Bias", 2); });
    // With two learnable parameters, "MidiLearn" and "MidiUnLearn" become submenus 1 and 2. Each
    // parameter's items carry its position in the upper half of the id: Amount is 26/27, Bias is
    // 0x1001A/0x1001B.
    EXPECT_EQ(viewMan->lastMenu, (std::vector<Entry>{{0, 1, "MidiLearn", 0x10000, nullptr},
                                                     {0, 2, "MidiUnLearn", 0x10000, nullptr},
                                                     {1, 26, "Amount", 0, ra},
                                                     {2, 27, "Amount", 0, ra},
                                                     {1, 0x1001A, "Bias", 0, rb},
                                                     {2, 0x1001B, "Bias", 0, rb}}));
    EXPECT_EQ(viewMan->unlearned, std::vector<std::int32_t>{b});
}

TEST_F(EditMenuTest, LockingLocksWhatCanBeLockedAndLogsTheRest)
{
    view.addModule("m");
    const std::int32_t gain = view.addParameter(0, "g", "Gain", 1, 0, 1, 0);
    const std::int32_t meter = view.addParameter(0, "l", "Level", 3, 0, 1, 0);
    SlotProbe* probe = addProbe("Locky", {.ports = 3});
    captureLog([&] {
        probe->connectParameterPort(0, view.getParamInfo(gain, false));
        probe->connectParameterPort(2, view.getParamInfo(meter, false));
    });
    // One "Lock" choice goes over all three ports. It locks Gain, logs the empty port 1 and logs
    // the Level meter, which cannot be locked.
    std::string log = parameterMenu(probe, [&] { probe->addParameterMenuItems(0); }, HeadlessViewMan::choose("Lock"));
    EXPECT_TRUE(contains(log, "LOCKING Gain"));
    EXPECT_TRUE(contains(log, "Port 1 empty"));
    EXPECT_TRUE(contains(log, "CAN NOT LOCK Level"));
    EXPECT_EQ(view.locks, (std::vector<std::pair<std::int32_t, bool>>{{gain, true}}));

    // A checked "Locked" item unlocks.
    view.getParamInfo(gain, false)->flags |= 0x800;
    parameterMenu(probe, [&] { probe->addParameterMenuItems(0); }, HeadlessViewMan::choose("Locked"));
    EXPECT_EQ(view.locks.back(), (std::pair<std::int32_t, bool>{gain, false}));

    // A meter alone offers no lock item.
    SlotProbe* meterOnly = addProbe("Meter", {.ports = 1});
    captureLog([&] { meterOnly->connectParameterPort(0, view.getParamInfo(meter, false)); });
    parameterMenu(meterOnly, [&] { meterOnly->addParameterMenuItems(0); }, nullptr);
    // A port holding only a meter adds no items, so there is nothing to record.
    EXPECT_TRUE(viewMan->lastMenu.empty());
}

TEST_F(EditMenuTest, TheWheelRasterItemTogglesItsPreference)
{
    view.addModule("m");
    const std::int32_t gain = view.addParameter(0, "g", "Gain", 1, 0, 1, 0);
    SlotProbe* probe = addProbe("Wheel", {.ports = 1});
    captureLog([&] { probe->connectParameterPort(0, view.getParamInfo(gain, false)); });
    captureLog([&] { viewMan->setPreference("All", "MouseWheel Raster", "YES", 0, 1, false); });
    // Each choice flips the stored preference, starting from YES. The menu dispatch reports the
    // item as not handled each time.
    for (const char* expected : {"NO", "YES", "NO"}) {
        parameterMenu(probe, [&] { probe->addParameterMenuItems(0); }, HeadlessViewMan::choose("MouseWheel is rastered"));
        const char* value = viewMan->getPreference("All", "MouseWheel Raster", 0);
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, expected);
        EXPECT_FALSE(viewMan->lastDispatchHandled);
    }
}

TEST_F(EditMenuTest, SettingAParameterFromAMenuItem)
{
    view.addModule("m");
    const std::int32_t mode = view.addParameter(0, "mo", "Mode", 2, 0, 4, 0);
    SlotProbe* probe = addProbe("Setter", {.ports = 1});
    std::string log = parameterMenu(probe, [&] {
        // An item with command 25 whose upper half is 3 and whose data is Mode writes 3 to that
        // parameter. The same command with no parameter record writes nothing.
        viewMan->addMenuItem(0, GS_MenuItemId::of(3, 25), "Three", nullptr, 0, view.getParamInfo(mode, false));
        viewMan->addMenuItem(0, GS_MenuItemId::of(1, 25), "Nothing", nullptr, 0, nullptr);
    }, HeadlessViewMan::choose("Three"));
    EXPECT_TRUE(contains(log, "setting Param " + std::to_string(mode) + " to 3"));
    ASSERT_FALSE(view.writes.empty());
    float written;
    // The view stores raw bytes, so they are copied back into a float to compare 3.0.
    std::memcpy(&written, view.writes.back().second.data(), sizeof written);
    EXPECT_EQ(view.writes.back().first, mode);
    EXPECT_EQ(written, 3.0f);
    EXPECT_FALSE(viewMan->lastDispatchHandled);
    const std::size_t before = view.writes.size();
    parameterMenu(probe, [&] { viewMan->addMenuItem(0, GS_MenuItemId::of(1, 25), "Nothing", nullptr, 0, nullptr); },
                  HeadlessViewMan::choose("Nothing"));
    EXPECT_EQ(view.writes.size(), before);
}

TEST_F(EditMenuTest, AssignItemsOfferMetaParametersForModulationTargets)
{
    view.addModule("m");
    // Target, added with flag 0x8, sits on port 2 and is the parameter that meta 1 reports as
    // modulated. Plain on port 1 adds no assign items.
    const std::int32_t target = view.addParameter(0, "t", "Target", 1, 0, 1, 0, 0x8);
    const std::int32_t plain = view.addParameter(0, "p", "Plain", 1, 0, 1, 0);
    view.metas = {"Meta A", "Meta B"};
    view.modulated = target;
    SlotProbe* probe = addProbe("Mod", {.ports = 3});
    captureLog([&] {
        probe->connectParameterPort(1, view.getParamInfo(plain, false));
        probe->connectParameterPort(2, view.getParamInfo(target, false));
    });
    parameterMenu(probe, [&] { probe->addAssignMenuItems(0); }, HeadlessViewMan::choose("Meta A"));
    // Assign ids are built from the port and the meta's position. Meta B is checked because
    // `getModulationTarget(1, 1)` answers Target.
    EXPECT_EQ(viewMan->lastMenu, (std::vector<Entry>{{0, 1, "assign to", 0x10000, nullptr},
                                                     {1, GS_MenuItemId::assignMeta(2, 0).value, "Meta A", 0x20000, nullptr},
                                                     {1, GS_MenuItemId::assignMeta(2, 1).value, "Meta B", 0x60000, nullptr}}));
    EXPECT_EQ(view.assigned, (std::vector<std::vector<std::int32_t>>{{0, target, -1}}));
    EXPECT_TRUE(viewMan->lastDispatchHandled);

    const struct {
        std::int32_t port;
        const char* line;
    } refusals[] = {{3, "AssignMeta Parameter Port exceeded"}, {0, "AssignMeta Parameter Port empty"}};
    for (const auto& r : refusals) {
        const std::string log = parameterMenu(probe, [&] {
            viewMan->addMenuItem(0, GS_MenuItemId::assignMeta(r.port, 0), "Assign", nullptr, 0, nullptr);
        }, HeadlessViewMan::choose("Assign"));
        EXPECT_TRUE(contains(log, r.line));
        EXPECT_FALSE(viewMan->lastDispatchHandled);
    }
    EXPECT_EQ(view.assigned.size(), 1u);
    view.metas.clear();
    parameterMenu(probe, [&] { probe->addAssignMenuItems(0); }, nullptr);
    EXPECT_TRUE(viewMan->lastMenu.empty());
}

// --- the inspector ---------------------------------------------------------------------------------

// A colour cell of the inspector until colour views take that place: it keeps what message
// 107 gave it and hands a picked colour back with message kColourChosen, as the colour view will.
class ColourCell : public GS_ViewControl {
public:
    // Has no ports or slots. It exists only to take the inspector's colour message and answer as a
    // colour view would.
    ColourCell(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "ColourCell"; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message != GS_Message::kSelectColour) {
            GS_ViewControl::receiveMessage(sender, message, argument, data);
            return;
        }
        // Keeps who sent the colour and for which slot, so `pick` can hand a choice back to that
        // same control and slot.
        shownControl = sender;
        slot = argument;
        colour = static_cast<GS_Colour*>(data);
    }
    void pick(GS_Colour* picked)
    {
        // Does nothing until a control has shown a colour here. Otherwise it sends the picked
        // colour back with the stored slot index.
        if (shownControl != nullptr) shownControl->receiveMessage(this, GS_Message::kColourChosen, slot, picked);
    }
    GS_Object* shownControl = nullptr;
    std::int32_t slot = -1;
    GS_Colour* colour = nullptr;
};

class InspectorTest : public EditMenuTest {
protected:
    // A pane of the inspector with a rider above it.
    SlotProbe* addPane(const char* riderName, const char* paneName, float top)
    {
        // The rider is visible, 20 high and `top` down; the pane starts 40 below it and only 10
        // high. The sizing checks show how the inspector moves and grows both.
        addProbe(riderName, {.container = true}, nullptr, {900, top, 200, 20})->setVisible(true, 0xFFFFFFFFu, false);
        return addProbe(paneName, {.container = true}, nullptr, {900, top + 40, 200, 10});
    }
    static void name(GS_ViewControl* row, const char* format, std::int32_t number)
    {
        char rowName[40];
        std::snprintf(rowName, sizeof rowName, format, number);
        row->setName(rowName);
    }
    GS_View_EditMenus* addRow(GS_ViewControl* pane, const char* format, std::int32_t number, float y)
    {
        GS_Rect rect{900, y, 200, 20};
        auto* row = static_cast<GS_View_EditMenus*>(viewMan->createControl("EditMenus", &rect));
        name(row, format, number);
        pane->addChildControl(row, 0xFFFFFFFFu, false);
        return row;
    }
    ColourCell* addCell(GS_ViewControl* pane, std::int32_t number, float y)
    {
        auto* cell = new ColourCell(viewMan.get(), {1000, y, 20, 20});
        name(cell, "*i*Ctrl_Co%d", number);
        pane->addChildControl(cell, 0xFFFFFFFFu, false);
        return cell;
    }
    // What the row is attached to and the text it shows.
    static void expectRow(GS_View_EditMenus* row, std::int32_t mode, GS_ViewControl* control, const char* shown)
    {
        SCOPED_TRACE(row->getName());
        EXPECT_EQ(row->getMenuMode(), mode);
        EXPECT_EQ(row->getReferenceControl(), control);
        char text[GS_View_EditMenus::kShownTextBytes];
        // `displayedText` may return nullptr. It is mapped to "(nothing)" so that unattached or
        // memberless rows can be compared as text.
        const char* drawn = row->displayedText(text);
        EXPECT_STREQ(drawn != nullptr ? drawn : "(nothing)", shown);
    }
};

TEST_F(InspectorTest, ColourRowsShowTheSlotsAndHideTheRest)
{
    SlotProbe* pane = addPane("*i*ColoursRider", "*i*CtrlColours", 100);
    std::vector<GS_View_EditMenus*> rows;
    std::vector<ColourCell*> cells;
    for (std::int32_t i = 0; i < 5; ++i) {
        rows.push_back(addRow(pane, "*i*CtrlColour%d", i, 140 + 20.0f * static_cast<float>(i)));
        cells.push_back(addCell(pane, i + 1, 140 + 20.0f * static_cast<float>(i)));
    }
    SlotProbe* inspected = addProbe("Inspected", {.colours = 3});
    auto* red = new GS_Colour(viewMan.get(), "red one", 0xff0000ffu);
    viewMan->addColour(red);
    inspected->setColour(red, 1);
    const std::string log = captureLog([&] { inspected->updateInspector(); });
    EXPECT_TRUE(contains(log, "COLOURS"));
    EXPECT_TRUE(contains(log, "/COLOURS"));
    EXPECT_TRUE(contains(log, "UpdateInspector Colour on existing View"));
    EXPECT_TRUE(contains(log, "sizeInsopector inPane *i*CtrlColours"));
    for (std::int32_t i = 0; i < 5; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const bool used = i < 3;
        // Rows and cells 0 to 2 serve the three slots and stay on layer mask 1. Rows 3 and 4 and
        // their cells are detached and parked on mask 4.
        EXPECT_EQ(rows[at]->getLayerMask(), used ? 1u : 4u) << i;
        expectRow(rows[at], GS_View_EditMenus::k_EditmenuMode_ColourSlot, used ? inspected : nullptr,
                  i == 1 ? "red one" : " . ");
        EXPECT_EQ(cells[at]->getLayerMask(), used ? 1u : 4u) << i;
        EXPECT_EQ(cells[at]->colour, used ? inspected->getColour(i) : nullptr);
    }
    // Three rows of 20 make 60. The rider grows to its 20 plus those 60, which is 80, and the pane
    // moves to 100 + 20 = 120.
    EXPECT_EQ(pane->getBounds()->height, 60);
    auto* rider = static_cast<GS_ViewControl*>(findChildByName(root, "*i*ColoursRider"));
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->getBounds()->height, 80);
    EXPECT_EQ(pane->getBounds()->y, 120);  // right below the rider's first row

    // A colour picked in a cell goes back to the inspected control's slot, and the slot's row
    // follows it on its next tick.
    auto* picked = new GS_Colour(viewMan.get(), "picked", 0x00ff00ffu);
    viewMan->addColour(picked);
    // Cell 2 holds the inspected control and slot 2 from the update, so its pick lands in slot 2.
    captureLog([&] { cells[2]->pick(picked); });
    EXPECT_EQ(inspected->getColour(2), picked);
    // The row does not hear the pick; it reads the slot again on its next tick.
    captureLog([&] { rows[2]->timer(); });
    expectRow(rows[2], GS_View_EditMenus::k_EditmenuMode_ColourSlot, inspected, "picked");

    // A control without colour slots keeps row 0, empty, and hides the others.
    SlotProbe* bare = addProbe("Bare", {});
    // With no colour slots, row 0 stays visible but unattached, and everything else is parked. The
    // pane shrinks to one row of 20.
    captureLog([&] { bare->updateInspector(); });
    EXPECT_EQ(rows[0]->getLayerMask(), 1u);
    expectRow(rows[0], GS_View_EditMenus::k_EditmenuMode_ColourSlot, nullptr, " . ");
    EXPECT_EQ(rows[1]->getLayerMask(), 4u);
    EXPECT_EQ(cells[0]->getLayerMask(), 4u);
    EXPECT_EQ(pane->getBounds()->height, 20);
}

TEST_F(InspectorTest, SelectingAControlFillsTheInspector)
{
    SlotProbe* pane = addPane("*i*ColoursRider", "*i*CtrlColours", 100);
    GS_View_EditMenus* row = addRow(pane, "*i*CtrlColour%d", 0, 140);
    SlotProbe* inspected = addProbe("Inspected", {.colours = 1});
    GS_ViewControl* head = nullptr;
    GS_ViewControl** cursor = &head;
    // Selecting through the root's `updateSelection` chains the control into the list at `cursor`
    // and also refreshes the inspector.
    captureLog([&] { root->updateSelection(cursor, inspected, false, false); });
    EXPECT_EQ(head, inspected);
    expectRow(row, GS_View_EditMenus::k_EditmenuMode_ColourSlot, inspected, " . ");
}

TEST_F(InspectorTest, MissingRowsAreClonedFromThePreviousOne)
{
    SlotProbe* pane = addPane("*i*ColoursRider", "*i*CtrlColours", 100);
    GS_View_EditMenus* first = addRow(pane, "*i*CtrlColour%d", 0, 140);
    SlotProbe* inspected = addProbe("Inspected", {.colours = 2});
    // Only row 0 exists, so slot 1's row is cloned from it and named "*i*CtrlColour1".
    const std::string log = captureLog([&] { inspected->updateInspector(); });
    EXPECT_TRUE(contains(log, "creating clone!"));
    // The clone sits one row below and shows slot 1; the pane holds both rows.
    auto* clone = dynamic_cast<GS_View_EditMenus*>(findChildByName(root, "*i*CtrlColour1"));
    ASSERT_NE(clone, nullptr);
    // The clone goes one row height (20) below the row it was cloned from, and the pane grows to
    // hold two rows, 40.
    EXPECT_EQ(clone->getBounds()->y, first->getBounds()->y + 20);
    expectRow(clone, GS_View_EditMenus::k_EditmenuMode_ColourSlot, inspected, " . ");
    EXPECT_EQ(clone->getLayerMask(), 1u);
    EXPECT_EQ(pane->getBounds()->height, 40);
}

TEST_F(InspectorTest, GraphicPortAndPropertyPanes)
{
    SlotProbe* graphics = addPane("*i*GraphicsRider", "*i*CtrlGraphics", 100);
    SlotProbe* ports = addPane("*i*ParamsRider", "*i*CtrlParams", 200);
    SlotProbe* props = addPane("*i*CtrlRider", "*i*CtrlProps", 300);
    GS_View_EditMenus* graphic0 = addRow(graphics, "*i*CtrlGraphic%d", 0, 140);
    GS_View_EditMenus* graphic1 = addRow(graphics, "*i*CtrlGraphic%d", 1, 160);
    GS_View_EditMenus* port0 = addRow(ports, "*i*CtrlParam%d", 0, 240);
    GS_View_EditMenus* port1 = addRow(ports, "*i*CtrlParam%d", 1, 260);
    GS_View_EditMenus* nameField = addRow(props, "*i*CtrlName%.0d", 0, 340);
    nameField->setName("*i*CtrlName");
    std::vector<GS_View_EditMenus*> propRows;
    for (std::int32_t j = 0; j < 4; ++j) propRows.push_back(addRow(props, "*i*CtrlProperty%d", j, 360 + 20.0f * static_cast<float>(j)));

    SlotProbe* inspected = addProbe("Inspected", {.ports = 2, .graphics = 1});
    inspected->propertyCount = 2;
    captureLog([&] { inspected->updateInspector(); });
    expectRow(graphic0, GS_View_EditMenus::k_EditmenuMode_GraphicSlot, inspected, " . ");
    EXPECT_EQ(graphic0->getLayerMask(), 1u);
    EXPECT_EQ(graphic1->getLayerMask(), 4u);
    // One graphic slot keeps one row, 20 high. The two ports fill both port rows, 40.
    EXPECT_EQ(graphics->getBounds()->height, 20);
    expectRow(port0, GS_View_EditMenus::k_EditmenuMode_ParameterPort, inspected, " . ");
    expectRow(port1, GS_View_EditMenus::k_EditmenuMode_ParameterPort, inspected, " . ");
    EXPECT_EQ(ports->getBounds()->height, 40);
    expectRow(nameField, GS_View_EditMenus::k_EditmenuMode_Text, inspected, "Inspected");
    // The probe's properties are float rows without a member: attached, nothing to show.
    expectRow(propRows[0], GS_View_EditMenus::k_EditmenuMode_Property, inspected, "(nothing)");
    expectRow(propRows[1], GS_View_EditMenus::k_EditmenuMode_Property, inspected, "(nothing)");
    EXPECT_EQ(propRows[2]->getLayerMask(), 4u);
    EXPECT_EQ(propRows[3]->getLayerMask(), 4u);
    // Three rows of 20: the name field plus the two properties. The third and fourth property rows
    // are parked on mask 4.
    EXPECT_EQ(props->getBounds()->height, 60);  // the properties and the name
}

TEST_F(InspectorTest, SizingFollowsTheLayersOfPaneAndRider)
{
    const struct {
        const char* paneLayerName;
        std::int32_t riderLayer;
        float riderHeight;
    } cases[] = {{"Open", 0, 80}, {"-", 0, 20}, {"Open", 1, 20}};
    for (const auto& c : cases) {
        SlotProbe* rider = addProbe("Rider", {}, nullptr, {0, 50, 100, 20});
        SlotProbe* pane = addProbe("Pane", {}, nullptr, {0, 300, 100, 10});
        pane->layerNames = {c.paneLayerName};
        rider->current = c.riderLayer;
        // Three rows of 20 give the pane its 60, and the pane goes right below the rider's first
        // row: 50 + 20 = 70.
        captureLog([&] { GS_ViewControl::sizeInspector(rider, pane, 3); });
        EXPECT_EQ(pane->getBounds()->height, 60) << c.paneLayerName;
        EXPECT_EQ(rider->getBounds()->height, c.riderHeight) << c.paneLayerName << " " << c.riderLayer;
        EXPECT_EQ(pane->getBounds()->y, 70);
    }
    // A missing pane or a missing rider is only logged; neither call touches a control.
    EXPECT_TRUE(contains(captureLog([&] { GS_ViewControl::sizeInspector(nullptr, nullptr, 1); }), "sizeInsopector inPane NULL"));
    SlotProbe* lonely = addProbe("Lonely", {});
    EXPECT_TRUE(contains(captureLog([&] { GS_ViewControl::sizeInspector(nullptr, lonely, 1); }), "Rider NULL"));
}

}  // namespace
