/*
 * Tests of the view manager's registries: the table of control types and the controls its
 * factories make, the default colours, the z-ordered list of top-level controls with its fixed
 * capacity, nested suspension of top-level controls, the GUI scale, the graphics gamma preference,
 * folder paths and files, and page selection. The shared registrar is checked in a child process
 * run by name, where each failed step returns its own exit code and the parent expects 0. The
 * other tests use the fixture's manager, or a manager subclass that counts redraws or keeps
 * preferences in a map.
 */
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"

#include <cstdlib>
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// Counts occurrences of `line` in `text`. The search resumes one byte past each match, so
// overlapping ones count too: "aa" in "aaa" gives 2.
std::int32_t countOf(const std::string& text, const std::string& line)
{
    std::int32_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

// The first editor of a process creates the registrar; a second one finds everything there.
GS_CHILD_SCENARIO(registrarFirstAndSecondEditor)
{
    installEditor();
    gs::test::FakeView view;
    GS_ViewMan* first = nullptr;
    std::string log = captureLog([&] {
        first = new GS_ViewMan(&view, nullptr, nullptr);
        first->registerControlTypes();
    });
    // The first manager's type registration must leave a registrar and log no warning (codes 1 and
    // 2).
    if (!GS_View_ControlsRegistrar::hasInstance()) return 1;
    if (countOf(log, "warning:") != 0) return 2;
    gs::test::FakeView view2;
    GS_ViewMan* second = nullptr;
    log = captureLog([&] {
        second = new GS_ViewMan(&view2, nullptr, nullptr);
        second->registerControlTypes();
    });
    // The second finds every type and formatter there already, as it should: nothing to say.
    if (!log.empty()) return 3;
    GS_ViewControl* knob = nullptr;
    // A knob made through the second manager shows it works with the types the first one
    // registered (code 6).
    captureLog([&] { knob = second->createControl("Knob", nullptr); });
    if (knob == nullptr) return 6;
    delete knob;
    // Both managers are deleted inside the capture, so their teardown output stays out of the
    // child's log; with the last one gone the registrar must be gone (code 7).
    captureLog([&] {
        delete first;
        delete second;
    });
    if (GS_View_ControlsRegistrar::hasInstance()) return 7;
    // A later editor makes a new registrar.
    gs::test::FakeView view3;
    bool remade = false;
    // The check runs before `registerControlTypes`, so constructing a manager alone is enough to
    // make a new registrar.
    captureLog([&] {
        auto* third = new GS_ViewMan(&view3, nullptr, nullptr);
        remade = GS_View_ControlsRegistrar::hasInstance();
        delete third;
    });
    if (!remade) return 8;
    return 0;
}

TEST(ControlsRegistrar, IsSharedByEditorsAndDeletedWithTheLast)
{
    // The child's stderr is shown only when its exit code is not 0, so the first failed step's
    // code and output appear together.
    const gs::test::ChildResult result = gs::test::runChild("registrarFirstAndSecondEditor");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

using RegistryTest = gs::test::ViewFixture;

TEST_F(RegistryTest, TypesStandInTableOrderWithTheirDefaultSizes)
{
    std::vector<std::string> names;
    // The registry is a singly linked list through `next`, walked from its head. The checks pin 83
    // entries, with "GraphicsScene" between "RangeSlider" and "PresetManager".
    for (GS_ControlTypeRecord* r = viewMan->getControlTypeList(); r != nullptr; r = r->next) names.emplace_back(r->name);
    ASSERT_EQ(names.size(), 83u);
    EXPECT_EQ(names.front(), "Knob");
    EXPECT_EQ(names.back(), "SegmentSelector");
    const auto scene = std::find(names.begin(), names.end(), "GraphicsScene") - names.begin();
    EXPECT_EQ(names[static_cast<std::size_t>(scene - 1)], "RangeSlider");
    EXPECT_EQ(names[static_cast<std::size_t>(scene + 1)], "PresetManager");

    struct Made {
        const char* type;
        float width, height;
    };
    // With no rectangle a control gets its type's default size at x 0, and a name of the type, a
    // space and its unique id: id 7 gives "Knob 7".
    for (const Made& m : {Made{"Knob", 48, 48}, Made{"Label", 64, 12}, Made{"Pane", 200, 200},
                          Made{"PresetBrowser", 200, 100}, Made{"SegmentSelector", 256, 64}}) {
        GS_ViewControl* c = nullptr;
        captureLog([&] { c = viewMan->createControl(m.type, nullptr); });
        ASSERT_NE(c, nullptr) << m.type;
        EXPECT_STREQ(c->getTypeName(), m.type);
        EXPECT_EQ(c->getBounds()->x, 0);
        EXPECT_EQ(c->getBounds()->width, m.width) << m.type;
        EXPECT_EQ(c->getBounds()->height, m.height) << m.type;
        EXPECT_EQ(std::string(c->getName()), std::string(m.type) + " " + std::to_string(c->getUniqueId()));
        delete c;
    }
    // Every type of the table makes a control of its own class, so a GUI Script naming any of
    // them gets one.
    for (GS_ControlTypeRecord* r = viewMan->getControlTypeList(); r != nullptr; r = r->next) {
        ASSERT_NE(r->factory, nullptr) << r->name;
        GS_ViewControl* c = nullptr;
        captureLog([&] { c = viewMan->createControl(r->name, nullptr); });
        ASSERT_NE(c, nullptr) << r->name;
        delete c;
    }
    GS_ViewControl* none = nullptr;
    // Type names match case-sensitively: "knob" finds nothing, logs one warning and yields null.
    EXPECT_EQ(captureLog([&] { none = viewMan->createControl("knob", nullptr); }),
              "WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: knob\n");
    EXPECT_EQ(none, nullptr);
    // A given rectangle replaces the default size: width 7, not the saver's default.
    GS_Rect at{5, 6, 7, 8};
    GS_ViewControl* placed = viewMan->createControl("PresetSaver", &at);
    EXPECT_EQ(placed->getBounds()->width, 7);
    delete placed;

    // A registered factory's tag is the size of the class it makes; a factory not in the table
    // gives 0.
    EXPECT_EQ(viewMan->getControlTypeTag(&GS_View_Knob::create), static_cast<std::int32_t>(sizeof(GS_View_Knob)));
    EXPECT_EQ(viewMan->getControlTypeTag([](GS_ViewMan*, GS_Rect*) -> GS_ViewControl* { return nullptr; }), 0);
}

TEST_F(RegistryTest, DefaultColoursInOrderAndOnlyTheWireColoursAreWritten)
{
    const char* order[] = {"black",       "white",       "grey",       "red",        "green",     "blue",
                           "yellow",      "orange",      "trans white", "trans black", "trans red", "trans green",
                           "trans blue",  "trans grey",  "invisible",  "grey20",     "grey40",    "grey60",
                           "greyA0",      "greyC0",      "WireC1",     "WireC2",     "WireC3",    "WireC4",
                           "WireC5",      "WireC6",      "CC unset",   "CC set",     "CC select"};
    // `findColour(nullptr)` yields the first colour; the rest follow through `nextSibling`, and
    // the walk must end in null right after "CC select".
    GS_Tree* node = viewMan->findColour(nullptr);
    for (const char* name : order) {
        ASSERT_NE(node, nullptr) << name;
        auto* colour = dynamic_cast<GS_Colour*>(node);
        EXPECT_STREQ(colour->getName(), name);
        // Only the "WireC" and "CC " colours are written to a script.
        EXPECT_EQ(colour->isWrittenToScript(), std::strncmp(name, "WireC", 5) == 0 || std::strncmp(name, "CC ", 3) == 0)
            << name;
        node = node->nextSibling;
    }
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(viewMan->findColour("invisible")->getRGBA32(), 0u);
    EXPECT_EQ(viewMan->findColour("nobody"), nullptr);
}

TEST_F(RegistryTest, TopLevelListKeepsZOrderAndItsCapacity)
{
    std::vector<std::unique_ptr<GS_ViewControl>> made;
    // `made` owns every label, while the manager's list holds raw pointers, so each must be
    // removed from the list before `made` is destroyed at scope end.
    auto make = [&](std::int32_t z) {
        made.push_back(std::make_unique<GS_View_Label>(viewMan.get(), GS_Rect{}));
        made.back()->setZLayer(z);
        return made.back().get();
    };
    GS_ViewControl* a = make(5);
    GS_ViewControl* b = make(1);
    GS_ViewControl* c = make(5);
    // Insertion keeps ascending z, and equal z keeps arrival order: b (z 1), then a and c (both z
    // 5).
    for (GS_ViewControl* x : {a, b, c}) viewMan->setTopLevelControl(x, true, false);
    EXPECT_EQ(viewMan->indexOfTopLevelControl(b), 0);
    EXPECT_EQ(viewMan->indexOfTopLevelControl(a), 1);
    EXPECT_EQ(viewMan->indexOfTopLevelControl(c), 2);
    EXPECT_TRUE(viewMan->removeTopLevelControl(a));
    EXPECT_EQ(viewMan->indexOfTopLevelControl(c), 1);
    // Removing a control that is not listed returns false and changes nothing.
    EXPECT_FALSE(viewMan->removeTopLevelControl(a));
    viewMan->removeTopLevelControl(b);
    viewMan->removeTopLevelControl(c);

    std::vector<GS_ViewControl*> full;
    // Fills the list's 128 places, all at z 3.
    for (int k = 0; k < 128; ++k) {
        full.push_back(make(3));
        viewMan->setTopLevelControl(full.back(), true, false);
    }
    GS_ViewControl* extra = make(3);
    // With the list full, a control of equal z has no place and is dropped (index -1). One of
    // lower z goes in at 0 and pushes the last entry, full[127], out.
    viewMan->setTopLevelControl(extra, true, false);
    EXPECT_EQ(viewMan->indexOfTopLevelControl(extra), -1);
    GS_ViewControl* lower = make(2);
    viewMan->setTopLevelControl(lower, true, false);
    EXPECT_EQ(viewMan->indexOfTopLevelControl(lower), 0);
    EXPECT_EQ(viewMan->indexOfTopLevelControl(full[0]), 1);
    EXPECT_EQ(viewMan->indexOfTopLevelControl(full[127]), -1);  // pushed out
    // full[126] now sits at 127; removing it leaves full[125] at 126, since only later entries
    // shift.
    EXPECT_TRUE(viewMan->removeTopLevelControl(full[126]));     // now at position 127
    EXPECT_EQ(viewMan->indexOfTopLevelControl(full[125]), 126);
    // Clears the list before `made` frees the labels; calls for controls no longer listed just
    // return false.
    for (auto& m : made) viewMan->removeTopLevelControl(m.get());
}

// Counts redrawAll calls.
class CountingViewMan : public GS_ViewMan {
public:
    using GS_ViewMan::GS_ViewMan;
    // Counts each redraw instead of drawing, so tests can see when the manager asks for one.
    void redrawAll() override { ++redraws; }
    std::int32_t redraws = 0;
};

TEST(ViewManRegistries, SuspendingTopLevelControlsNestsAndRedrawsOnChange)
{
    gs::test::FakeView view;
    std::unique_ptr<CountingViewMan> vm;
    captureLog([&] { vm = std::make_unique<CountingViewMan>(&view, nullptr, nullptr); });
    // Suspension is a counter. Two suspends give 2, and each resume lowers it by one with a
    // redraw. A resume at 0 leaves it at 0 and does not redraw.
    vm->suspendTopLevelControls(true);
    vm->suspendTopLevelControls(true);
    vm->suspendTopLevelControls(false);
    EXPECT_EQ(vm->redraws, 1);
    EXPECT_EQ(vm->getTopLevelSuspension(), 1);
    vm->suspendTopLevelControls(false);
    EXPECT_EQ(vm->redraws, 2);
    vm->suspendTopLevelControls(false);
    EXPECT_EQ(vm->redraws, 2);
    EXPECT_EQ(vm->getTopLevelSuspension(), 0);

    // The GUI scale: the root's size times the scale, message kViewResized and one redraw.
    installEditor();
    captureLog([&] { vm->registerControlTypes(); });
    // A 400 × 300 root at scale 2 must ask the view for one resize to 800 × 600 and cost one more
    // redraw, the third.
    auto* root = new GS_View_Pane(vm.get(), {0, 0, 400, 300});
    vm->addControl(root, nullptr);
    vm->setGUIScale(2.0f);
    ASSERT_EQ(view.resizes.size(), 1u);
    EXPECT_EQ(view.resizes[0], (std::pair<float, float>{800, 600}));
    EXPECT_EQ(vm->redraws, 3);
    EXPECT_FLOAT_EQ(vm->getInverseGUIScale(), 0.5f);
    // The manager is destroyed inside a capture so its teardown output does not reach the test's
    // log.
    captureLog([&] { vm.reset(); });
}

// Keeps preferences in memory, as the editor preference store will.
class PreferenceViewMan : public GS_ViewMan {
public:
    using GS_ViewMan::GS_ViewMan;
    // Preferences live in `store` under "group/key"; an unknown key gives null.
    const char* getPreference(const char* group, const char* key, std::int32_t) override
    {
        auto found = store.find(std::string(group) + "/" + key);
        return found != store.end() ? found->second.c_str() : nullptr;
    }
    void setPreference(const char* group, const char* key, const char* value, std::int32_t, std::int32_t,
                       bool) override
    {
        store[std::string(group) + "/" + key] = value;
    }
    std::map<std::string, std::string> store;
};

TEST(ViewManRegistries, GraphicsGammaIsStoredByOptionName)
{
    gs::test::FakeView view;
    std::unique_ptr<PreferenceViewMan> vm;
    captureLog([&] { vm = std::make_unique<PreferenceViewMan>(&view, nullptr, nullptr); });
    // With nothing stored, the gamma reads as 2 and logs the "value undefined" alert.
    EXPECT_EQ(captureLog([&] { EXPECT_EQ(vm->getGraphicsGamma(), 2); }),
              "ALERT! int\tGS_ViewMan::getGraphicsGamma() value undefined\n");
    // Setting 7 logs "inGamma 7" and stores the option name "neutral". Setting 2 logs nothing.
    EXPECT_EQ(captureLog([&] { vm->setGraphicsGamma(7); }), "inGamma 7\n");
    EXPECT_EQ(vm->store["AllViews/Graphics Gamma"], "neutral");
    EXPECT_EQ(captureLog([&] { vm->setGraphicsGamma(2); }), "");
    struct Stored {
        const char* text;
        std::int32_t index;
        bool alert;
    };
    // A stored name ("dark") reads as its index 3, and digits in range read as their number. "12",
    // "4x" and "" read as 2 with the "undefined value" alert, whose wording differs from the unset
    // case.
    for (const Stored& s : {Stored{"dark", 3, false}, Stored{"4", 4, false}, Stored{"0", 0, false},
                            Stored{"12", 2, true}, Stored{"4x", 2, true}, Stored{"", 2, true}}) {
        vm->store["AllViews/Graphics Gamma"] = s.text;
        std::int32_t index = -1;
        const std::string log = captureLog([&] { index = vm->getGraphicsGamma(); });
        EXPECT_EQ(index, s.index) << s.text;
        EXPECT_EQ(log == "ALERT! int\tGS_ViewMan::getGraphicsGamma() undefined value\n", s.alert) << s.text << log;
    }
    captureLog([&] { vm.reset(); });
}

TEST_F(RegistryTest, PathsFoldersAndFiles)
{
    // Folders are made only in the user's own data folder; a missing one elsewhere (a machine's
    // installation) is no path, and nothing to say.
    const std::filesystem::path base = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "paths";
    // A temporary folder outside the user's data folder plays the machine's installation.
    const std::filesystem::path machine = gs::test::makeTempDir("machine-paths");
    std::filesystem::create_directories(base / "Scripts");
    // An existing folder is registered at its index without a log line.
    EXPECT_EQ(captureLog([&] { viewMan->createFolderPath(base, "Scripts", 3); }), "");
    EXPECT_EQ(viewMan->getPath(3), base / "Scripts");
    EXPECT_EQ(captureLog([&] { viewMan->createFolderPath(base, "Images", 4); }),
              "created Images folder at " + (base / "Images").string() + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(base / "Images"));
    // Outside the user's data folder a missing folder is neither made nor registered, and nothing
    // is logged.
    EXPECT_EQ(captureLog([&] { viewMan->createFolderPath(machine, "Images", 4); }), "");
    EXPECT_FALSE(viewMan->getPath(4));
    EXPECT_FALSE(std::filesystem::exists(machine / "Images"));
    gs::test::writeFile(base / "file", "not a folder");
    // When the parent is a file, creation fails with an error line and index 5 stays empty.
    EXPECT_EQ(captureLog([&] { viewMan->createFolderPath(base / "file", "Fonts", 5); }),
              "ERROR: could not create Fonts folder at " + (base / "file" / "Fonts").string() + "\n");
    EXPECT_FALSE(viewMan->getPath(5));

    std::FILE* none = nullptr;
    // Index 0 and an index never set (12) both count as undefined: an error line and a null file.
    EXPECT_EQ(captureLog([&] { none = viewMan->openFile(0, false); }),
              "ERROR(GS_ViewMan::openFile): path(0) not defined.\n");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(captureLog([&] { none = viewMan->openFile(12, false); }),
              "ERROR(GS_ViewMan::openFile): path(12) not defined.\n");
    viewMan->setPath(6, base / "Quorivane.txt");
    std::FILE* file = nullptr;
    // With path 6 set, `openFile(6, true)` yields a file even though nothing was written at that
    // path first; it is closed before the path is cleared.
    captureLog([&] { file = viewMan->openFile(6, true); });
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    viewMan->clearPath(6);
    EXPECT_FALSE(viewMan->getPath(6));
}

// Records the page messages it receives.
class PageProbe : public GS_View_Label {
public:
    using GS_View_Label::GS_View_Label;
    // Records each page selection as "argument:page name", then hands the message to the label as
    // usual.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kSelectPage) pages.push_back(std::to_string(argument) + ":" + static_cast<const char*>(data));
        GS_View_Label::receiveMessage(sender, message, argument, data);
    }
    std::vector<std::string> pages;
};

TEST_F(RegistryTest, SelectingAPageHidesTheOldOneOnce)
{
    auto* root = new GS_View_Pane(viewMan.get(), {0, 0, 10, 10});
    viewMan->addControl(root, nullptr);
    auto* probe = new PageProbe(viewMan.get(), GS_Rect{});
    root->addChildControl(probe, 0xFFFFFFFFu, false);
    viewMan->selectPage("#page1");
    viewMan->selectPage("#page2");
    viewMan->selectPage("#page2");
    // Selecting page1 shows it (1). Selecting page2 hides page1 (0) and shows page2. Selecting
    // page2 again shows it once more, with no second hide.
    EXPECT_EQ(probe->pages, (std::vector<std::string>{"1:#page1", "0:#page1", "1:#page2", "1:#page2"}));
    // A 40-character page name is kept only to its first 31 characters.
    viewMan->selectPage(std::string(40, 'p').c_str());
    EXPECT_EQ(std::string(viewMan->getCurrentPage()), std::string(31, 'p'));
}

}  // namespace
