// The pane's menus: the appearance menu of a right click (scripts, sizes against the safe view
// size, antialiasing, gamma) and its commands, the pane's edit-menu entries and commands, and
// the editor commands that rename and align a pane's subtree.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::kAllLayers;
using gs::test::MenuEntry;

// Modifier value that mouseDown takes as a right press; the first test ORs in bit 1 (giving 3) so
// that no size entry is disabled by the safe size.
constexpr std::uint32_t kRightPress = 2;
// Flag bits tested against MenuEntry::flags: an entry counts as checked, disabled or a separator
// when its bit is set, and titles() prints separators as "-" through kSeparatorFlag.
constexpr std::uint32_t kChecked = 0x40000;
constexpr std::uint32_t kDisabled = 0x400000;
constexpr std::uint32_t kSeparatorFlag = 0x80000;

// Knows its scripts itself, reports a safe view size and keeps the table of every menu run.
class MenuViewMan : public gs::test::ScriptViewMan {
public:
    using ScriptViewMan::ScriptViewMan;
    // Returns the known script at the index, or nullptr for any index outside known, negative ones
    // included, so the menu's script list ends with the vector.
    AlternativeScript* getAlternativeScript(std::int32_t index) override
    {
        return index >= 0 && index < static_cast<std::int32_t>(known.size()) ? &known[static_cast<std::size_t>(index)]
                                                                             : nullptr;
    }
    // The first known script counts as the current one, which is why "Quorivane" is the checked
    // script entry.
    std::filesystem::path getCurrentScriptPath() override { return known.empty() ? "" : known[0].path; }
    // Empty until a test sets it; the first test sets 1920 x 1080 so that the larger sizes come
    // out disabled.
    std::optional<vec2> getSafeViewSize() override { return safe; }
    // Each run is counted and the menu table read before the base runs the menu, so table always
    // holds the entries of the last menu shown.
    std::int32_t runMenu(std::int32_t position, std::int32_t extra) override
    {
        ++runs;
        table = gs::test::readMenuTable(*this);
        return ScriptViewMan::runMenu(position, extra);
    }
    // Records the index instead of loading anything; choosing "Dark" (index 1) leaves {1}.
    void scheduleScriptLoad(std::int32_t index) override { scheduled.push_back(index); }
    void makeDefaultScript() override { ++madeDefault; }

    // Test-visible state: the safe size to report, the last menu's entries, the run count, the
    // scheduled script indices and the number of "make default" calls.
    std::optional<vec2> safe;
    std::vector<MenuEntry> table;
    std::int32_t runs = 0;
    std::vector<std::int32_t> scheduled;
    std::int32_t madeDefault = 0;
};

// A control without a type name, as the setup root is in the full editor.
class Nameless : public GS_ViewControl {
public:
    // A 10 x 10 control initialized with zero counts and null lists, so only its null type name
    // sets it apart.
    explicit Nameless(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {0, 0, 10, 10})
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    // With no type name, enumerateChildren writes "__" where the two type letters go.
    const char* getTypeName() override { return nullptr; }
};

class PaneMenuTest : public gs::test::PaneFixture<MenuViewMan> {
protected:
    // "GScale" spans -3 to 10, one value per size entry (-3 is 70 %, 0 is 100 %, 10 is 200 %);
    // both parameters exist before start(), and the two scripts are set after it so the right
    // clicks see them.
    void SetUp() override
    {
        const std::int32_t core = view.addModule("PCore");
        scale = view.addParameter(core, "GScale", "GUI Scale", k_int, -3, 10, 0);
        file = view.addParameter(core, "GFile", "GUI File", k_complexText, 0, 64, 0);
        start();
        viewMan->known = {{"Scripts/Quorivane.txt", "Quorivane", 0, false}, {"Scripts/Dark.txt", "Dark", 0, false}};
    }
    // Titles of the entries whose menu field equals the given menu; passing a submenu entry's id
    // lists that submenu, as done for Gamma and Blendmode.
    std::vector<std::string> titles(std::int32_t menu = 0) const
    {
        std::vector<std::string> out;
        for (const MenuEntry& e : viewMan->table)
            if (e.menu == menu) out.push_back((e.flags & kSeparatorFlag) != 0 ? "-" : e.title);
        return out;
    }
    // First entry with that title, or nullptr when there is none; the last edit-menu check relies
    // on that null.
    const MenuEntry* entry(const std::string& title) const
    {
        for (const MenuEntry& e : viewMan->table)
            if (e.title == title) return &e;
        return nullptr;
    }
    // Hands handleMenuCommand an item that carries only the id, with no menu and a count of 1, and
    // discards the log; returns whether the pane handled it.
    bool choose(GS_View_Pane* p, std::int32_t menuValue, GS_MenuItemId id)
    {
        GS_MenuItem item;
        item.id = id;
        bool handled = false;
        captureLog([&] { handled = p->handleMenuCommand(nullptr, menuValue, 1, &item); });
        return handled;
    }
    // Presses at the pane's centre; returns mouseDown's answer, false when the pane declines the
    // press.
    bool rightClick(GS_View_Pane* p, std::uint32_t modifiers = kRightPress)
    {
        vec2 at = centreOf(p);
        bool taken = false;
        captureLog([&] { taken = p->mouseDown(&at, modifiers); });
        return taken;
    }

    std::int32_t scale = 0, file = 0;
};

// One 400 x 300 top-level pane named Main, loaded alone or with more records appended.
const std::string kMain = "CONTROL type='Pane' name='Main' bounds='0 0 400 300' parent='root'\n";

// The whole appearance menu with two scripts: the scripts, "make default", the sizes (those
// that reach the safe size disabled unless the press carries bit 1), antialiasing and gamma.
TEST_F(PaneMenuTest, TheRightClickOffersTheAppearanceMenu)
{
    load(kMain);
    // At 160 % the size is 1920 x 960, whose width reaches 1920, so that entry and those above it
    // are disabled; 150 % at 1800 x 900 stays enabled.
    viewMan->safe = vec2{1920, 1080};
    rightClick(pane("Main"));
    ASSERT_EQ(viewMan->runs, 1);
    // Sizes step by 10 % of 1200 x 600: 70 % gives 840 x 420 and 200 % gives 2400 x 1200.
    const std::vector<std::string> expected = {
        "Quorivane", "Dark", "-", "make default", "-", "70% - 840 x 420", "80% - 960 x 480", "90% - 1080 x 540",
        "100% - 1200 x 600", "110% - 1320 x 660", "120% - 1440 x 720", "130% - 1560 x 780", "140% - 1680 x 840",
        "150% - 1800 x 900", "160% - 1920 x 960", "170% - 2040 x 1020", "180% - 2160 x 1080", "190% - 2280 x 1140",
        "200% - 2400 x 1200", "-", "Text Antialiasing", "Gamma"};
    EXPECT_EQ(titles(), expected);
    EXPECT_NE(entry("Quorivane")->flags & kChecked, 0u);
    EXPECT_EQ(entry("Dark")->flags & kChecked, 0u);
    // A script entry's id carries its index in known; "make default" carries 999 in the same
    // place.
    EXPECT_EQ(entry("Dark")->id, GS_MenuItemId::of(1, 23).value);
    EXPECT_EQ(entry("make default")->id, GS_MenuItemId::of(999, 23).value);
    EXPECT_NE(entry("100% - 1200 x 600")->flags & kChecked, 0u);
    for (const char* size : {"150% - 1800 x 900", "160% - 1920 x 960", "200% - 2400 x 1200"})
        EXPECT_EQ((entry(size)->flags & kDisabled) != 0, std::strcmp(size, "150% - 1800 x 900") != 0) << size;
    EXPECT_NE(entry("Text Antialiasing")->flags & kChecked, 0u);
    EXPECT_EQ(entry("Text Antialiasing")->id, 30);
    // The Gamma entry's id is the menu number of its submenu.
    const std::vector<std::string> gamma = titles(entry("Gamma")->id);
    EXPECT_EQ(gamma, (std::vector<std::string>{"brighter", "bright", "neutral", "dark", "darker"}));

    // The second press runs the menu again, so table now shows the sizes built for modifiers 3.
    rightClick(pane("Main"), kRightPress | 1);
    EXPECT_EQ(entry("200% - 2400 x 1200")->flags & kDisabled, 0u) << "bit 1 offers every size";
}

// Which parts the menu has: one script is no choice; a MIDI learn pane ends the menu after the
// sizes and takes "make default" away; a pane that disables the menu declines the press.
TEST_F(PaneMenuTest, TheMenuShrinksWithItsContext)
{
    load(kMain);
    // With one script there is nothing to choose, so the menu begins with the sizes and has no
    // script entries or "make default".
    viewMan->known.resize(1);
    rightClick(pane("Main"));
    EXPECT_EQ(titles().front(), "70% - 840 x 420");

    viewMan->known = {{"a.txt", "A", 0, false}, {"b.txt", "B", 0, false}};
    // A pane named MidiLearnPane in the tree also changes Main's menu: after A, B and a separator
    // the sizes follow at once, and 200 % is the last entry.
    load("CONTROL type='Pane' name='MidiLearnPane' bounds='0 0 10 10' parent='root'\n");
    rightClick(pane("Main"));
    const std::vector<std::string> shown = titles();
    EXPECT_EQ(shown[0], "A");
    EXPECT_EQ(shown[2], "-");
    EXPECT_EQ(shown[3], "70% - 840 x 420");
    EXPECT_EQ(shown.back(), "200% - 2400 x 1200");

    load("CONTROL type='Pane' name='Quiet' bounds='0 0 10 10' parent='root'\n"
         "PROPERTY control='Quiet' name='disableStandardMenu' id='0' value='YES'\n");
    // Runs are counted before the press so a menu shown by Quiet would show up as a difference.
    const std::int32_t runs = viewMan->runs;
    EXPECT_FALSE(rightClick(pane("Quiet")));
    EXPECT_EQ(viewMan->runs, runs);
}

// The appearance commands: a size sets "GScale" and the GUI scale; a script is scheduled and
// its name kept in "GFile"; "make default"; antialiasing flips its preference; gamma.
TEST_F(PaneMenuTest, AppearanceCommandsReachTheViewManager)
{
    load(kMain);
    GS_View_Pane* main = pane("Main");
    struct Size {
        std::int32_t entry;
        float written, scale;
    };
    // Entry n writes n - 4 to GScale and sets the scale to (60 + 10n) %: entry 4 writes 0 for 1.0,
    // entry 1 writes -3 for 0.7, entry 14 writes 10 for 2.0.
    for (const Size& s : {Size{4, 0, 1.0f}, Size{1, -3, 0.7f}, Size{14, 10, 2.0f}}) {
        EXPECT_TRUE(choose(main, 0, GS_MenuItemId::of(s.entry, 5)));
        EXPECT_EQ(view.writtenValues(scale).back(), s.written) << s.entry;
        EXPECT_FLOAT_EQ(viewMan->getGUIScale(), s.scale) << s.entry;
    }
    // Choosing "Dark" schedules index 1 and makes its name the last value written, to GFile.
    EXPECT_TRUE(choose(main, 0, GS_MenuItemId::of(1, 23)));
    EXPECT_EQ(viewMan->scheduled, std::vector<std::int32_t>{1});
    ASSERT_FALSE(view.writes.empty());
    EXPECT_EQ(view.writes.back().first, file);
    EXPECT_STREQ(view.writes.back().second.data(), "Dark");
    EXPECT_TRUE(choose(main, 0, GS_MenuItemId::of(999, 23)));
    EXPECT_EQ(viewMan->madeDefault, 1);

    // Each choice of entry 30 flips the preference, from its default "YES" to "NO" and back to
    // "YES".
    EXPECT_TRUE(choose(main, 0, GS_MenuItemId::of(0, 30)));
    EXPECT_STREQ(viewMan->getPreferenceOrDefault("AllViews", "Text Antialiasing", 0, "YES", 1), "NO");
    EXPECT_TRUE(choose(main, 0, GS_MenuItemId::of(0, 30)));
    EXPECT_STREQ(viewMan->getPreferenceOrDefault("AllViews", "Text Antialiasing", 0, "YES", 1), "YES");
    // Gamma entry 3 sets the graphics gamma to 3.
    EXPECT_TRUE(choose(main, 0, GS_MenuItemId::of(3, 31)));
    EXPECT_EQ(viewMan->getGraphicsGamma(), 3);
}

// The pane's own entries after the base's, in order, with the flags checked as they are set.
TEST_F(PaneMenuTest, TheEditMenuListsThePaneEntries)
{
    load(kMain + "PROPERTY control='Main' name='layer' id='0' value='Osc'\n"
                 "PROPERTY control='Main' name='movable' id='0' value='YES'\n");
    vec2 at{10, 10};
    // The table is read after buildEditMenu and before endMenu, while the menu begun for the pane
    // is still open.
    captureLog([&] {
        viewMan->beginMenu(pane("Main"), &at, kEditMenuValue);
        pane("Main")->buildEditMenu(&at, false);
        viewMan->table = gs::test::readMenuTable(*viewMan);
        viewMan->endMenu();
    });
    std::vector<std::string> own = titles();
    // The base's entries come first, so the comparison starts at the pane's rename entry, which
    // names layer 0.
    const auto from = std::find(own.begin(), own.end(), "rename Osc");
    ASSERT_NE(from, own.end());
    EXPECT_EQ(std::vector<std::string>(from, own.end()),
              (std::vector<std::string>{"rename Osc", "-", "movable", "hideOnInit", "RackMember", "collapsible",
                                        "keepOffscreenCached", "filtersOnBackground", "Blendmode", "-", "save to file",
                                        "edit script", "enumerate children", "integerize children", "resize",
                                        "un-cache", "inject file"}));
    EXPECT_NE(entry("movable")->flags & kChecked, 0u);
    EXPECT_EQ(entry("hideOnInit")->flags & kChecked, 0u);
    // keepOffscreenCached is checked although the script never set it.
    EXPECT_NE(entry("keepOffscreenCached")->flags & kChecked, 0u);
    // The Blendmode submenu has 13 entries, with "normal" checked for a pane whose mode was never
    // set.
    EXPECT_EQ(titles(entry("Blendmode")->id).size(), 13u);
    EXPECT_NE(entry("normal")->flags & kChecked, 0u);
    EXPECT_EQ(entry("Selection"), nullptr) << "nothing selected";
}

// Edit commands on the pane's flags and blend mode ("selected" leaves the mode), the layer
// rename input, and embedding the selection into the current layer.
TEST_F(PaneMenuTest, EditCommandsChangeThePane)
{
    load(kMain + "PROPERTY control='Main' name='layer' id='1' value='two'\n"
                 "CONTROL type='TestProbe' name='Loose1' bounds='500 10 10 10' parent='root'\n"
                 "CONTROL type='TestProbe' name='Loose2' bounds='520 10 10 10' parent='root'\n");
    GS_View_Pane* main = pane("Main");
    // ownCommand(n) builds the id of the control's own edit command n.
    const auto own = [](std::int32_t entry) { return GS_ViewControl::ownCommand(entry); };
    struct Case {
        std::int32_t entry;
        std::int32_t blendMode;
    };
    // Entry 100 + n sets blend mode n, except 100 ("selected"), which keeps the current mode:
    // after 102 the mode stays 2.
    for (const Case& c : {Case{101, 1}, Case{102, 2}, Case{100, 2}, Case{112, 12}}) {
        EXPECT_TRUE(choose(main, kEditMenuValue, own(c.entry)));
        EXPECT_EQ(main->getBlendMode(), c.blendMode) << c.entry;
    }
    EXPECT_TRUE(choose(main, kEditMenuValue, own(3)));
    EXPECT_TRUE(main->isHiddenOnInit());
    // Making the pane collapsible also turns its type name into "CollPane".
    EXPECT_TRUE(choose(main, kEditMenuValue, own(6)));
    EXPECT_TRUE(main->isCollapsible());
    EXPECT_STREQ(main->getTypeName(), "CollPane");

    // Entry 4 starts the layer rename by making the pane the text input target.
    EXPECT_TRUE(choose(main, kEditMenuValue, own(4)));
    EXPECT_EQ(viewMan->getTextInputTarget(), main);

    GS_MenuItem embed;
    embed.id = own(2);
    // With nothing selected, embedding never logs "sending!".
    std::string log = captureLog([&] { main->handleMenuCommand(nullptr, kEditMenuValue, 1, &embed); });
    EXPECT_EQ(log.find("sending!"), std::string::npos) << "nothing selected: " << log;
    // The pane moves to layer 1 first, so embedded controls get that layer's mask, 1 << 1 = 2.
    captureLog([&] { main->setLayer(1); });
    // Loose1 and Loose2 at x 500 and 520 lie outside Main; they are selected in this order, and
    // Loose1's x shows in the log.
    gs::test::selectInOrder(viewMan.get(), {find("Loose1"), find("Loose2")});
    log = captureLog([&] { main->handleMenuCommand(nullptr, kEditMenuValue, 1, &embed); });
    EXPECT_NE(log.find("sending!"), std::string::npos) << log;
    EXPECT_NE(log.find("Loose1 - 500"), std::string::npos) << log;
    for (const char* name : {"Loose1", "Loose2"}) {
        EXPECT_EQ(find(name)->parent, main) << name;
        EXPECT_EQ(find(name)->getLayerMask(), 2u) << name;
    }

    // A control that holds the pane would end up inside itself: refused, the tree unchanged.
    GS_ViewControl* holder = viewMan->getSetupRoot();
    GS_Tree* holderParent = holder->parent;
    // The setup root is Main's parent, so embedding it into Main is refused and both parent links
    // stay as they were.
    log = captureLog([&] { main->receiveMessage(holder, GS_Message::kEmbedToLayerReply, 1, nullptr); });
    EXPECT_NE(log.find("holds the pane and cannot join it"), std::string::npos) << log;
    EXPECT_EQ(holder->parent, holderParent);
    EXPECT_EQ(main->parent, static_cast<GS_Tree*>(holder));
}

// A rack member given a module takes the module's short name for its first layer and tells its
// rack before the base reassigns the parameters.
TEST_F(PaneMenuTest, ARackMemberTakesTheNameOfItsModule)
{
    // The module's index is the first part of the entry-22 id, which is how the command names the
    // module.
    const std::int32_t osc = view.addModule("Osc2");
    load("CONTROL type='TestProbe' name='Rack' bounds='0 0 300 300' parent='root'\n"
         "CONTROL type='Pane' name='Unit' bounds='0 0 300 100' parent='Rack'\n"
         "PROPERTY control='Unit' name='RackMember' id='0' value='YES'\n");
    auto* rack = find<gs::test::TestProbe>("Rack");
    // Messages from loading are dropped so only those the command sends are searched.
    rack->messages.clear();
    EXPECT_TRUE(choose(pane("Unit"), kEditMenuValue, GS_MenuItemId::of(osc, 22)));
    EXPECT_STREQ(pane("Unit")->getLayerName(0), "Osc2");
    const auto told = std::find_if(rack->messages.begin(), rack->messages.end(), [](const auto& m) {
        return m.first == GS_Message::kRackMemberReassigned;
    });
    EXPECT_NE(told, rack->messages.end());

    GS_MenuItem missing;
    // Module 99 was never added: the log shows the reassignment starting but no first layer name
    // being set.
    missing.id = GS_MenuItemId::of(99, 22);
    const std::string stopped = captureLog([&] { pane("Unit")->handleMenuCommand(nullptr, kEditMenuValue, 1, &missing); });
    EXPECT_NE(stopped.find("reassigning Rackmember!"), std::string::npos);
    EXPECT_EQ(stopped.find("setting first layer name"), std::string::npos) << stopped;
}

// Renaming: a control, then the rest of its row, then its children; letters of types that
// have no name are '_'; long pane names go behind the count.
TEST_F(PaneMenuTest, EnumerateChildrenNamesTheSubtreeInItsOrder)
{
    // Main holds A (with child A1) and B; the nameless control is appended after them.
    load(kMain + "CONTROL type='Pane' name='A' bounds='0 0 100 100' parent='Main'\n"
                 "CONTROL type='Label' name='A1' bounds='0 0 10 10' parent='A'\n"
                 "CONTROL type='Knob' name='B' bounds='100 0 40 40' parent='Main'\n");
    GS_View_Pane* main = pane("Main");
    GS_ViewControl* a = find("A");
    GS_ViewControl* a1 = find("A1");
    GS_ViewControl* b = find("B");
    // Allocated with new and passed to addChildControl for all layers.
    auto* nameless = new Nameless(viewMan.get());
    captureLog([&] { main->addChildControl(nameless, kAllLayers, false); });
    // Each name is Main's name, two type letters and a running count; A, B and the nameless
    // control come before A's child A1, which gets 3.
    EXPECT_TRUE(choose(main, kEditMenuValue, GS_ViewControl::ownCommand(9)));
    EXPECT_STREQ(a->getName(), "MainPa0");
    EXPECT_STREQ(b->getName(), "MainKn1");
    EXPECT_STREQ(nameless->getName(), "Main__2");
    EXPECT_STREQ(a1->getName(), "MainLa3");

    // The name has 29 letters: it goes behind letters and count, and the result is cut to 31
    // characters, "Pa0" plus 28 of its letters.
    const std::string longName = "AVeryLongPaneNameOfTwentyNine";
    main->setName(longName.c_str());
    captureLog([&] { main->enumerateChildren(); });
    EXPECT_EQ(std::string(a->getName()), ("Pa0" + longName).substr(0, 31));
    EXPECT_EQ(std::strlen(a1->getName()), 31u);
}

// Whole pixels: positions and sizes cut; sizes within one pixel become square.
TEST_F(PaneMenuTest, IntegerizeChildrenCutsToWholePixels)
{
    // K's position 10.7, 5.2 is cut to 10, 5; its sizes 20.6 and 19.9 differ by less than a pixel,
    // so both become 19; W's 30.5 x 10.2 are only cut.
    load(kMain + "CONTROL type='TestProbe' name='K' bounds='10.7 5.2 20.6 19.9' parent='Main'\n"
                 "CONTROL type='TestProbe' name='W' bounds='3.9 4.1 30.5 10.2' parent='Main'\n");
    EXPECT_TRUE(choose(pane("Main"), kEditMenuValue, GS_ViewControl::ownCommand(11)));
    EXPECT_EQ(*find("K")->getBounds(), (GS_Rect{10, 5, 19, 19}));
    EXPECT_EQ(*find("W")->getBounds(), (GS_Rect{3, 4, 30, 10}));
    GS_View_Pane* empty = nullptr;
    load("CONTROL type='Pane' name='Empty' bounds='0 0 10 10' parent='root'\n");
    empty = pane("Empty");
    // An empty pane still accepts the integerize command.
    EXPECT_TRUE(choose(empty, kEditMenuValue, GS_ViewControl::ownCommand(11)));
    // Command 13 (resize) on a pane without an offscreen context logs that the context is null.
    const std::string log = captureLog([&] {
        GS_MenuItem resize;
        resize.id = GS_ViewControl::ownCommand(13);
        empty->handleMenuCommand(nullptr, kEditMenuValue, 1, &resize);
    });
    EXPECT_NE(log.find("getOffScreenContext() == NULL"), std::string::npos) << log;
}

}  // namespace
