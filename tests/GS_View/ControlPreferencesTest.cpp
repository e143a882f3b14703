// The editor preferences a control follows (registration, the values applied by message kViewInitialized,
// unregistration), and the setup root's editor values and grid.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/panes/GS_RootView.h"
#include "GS_View/GS_EditGrid.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// Static storage, so the option pointer that every request keeps stays valid for the whole run.
const FixedString32 kOnOff[] = {"NO", "YES"};

// Zeroed and copied with size − 1, so each string stays terminated; every request offers the same
// two options.
PreferenceRecord request(const char* group, const char* key, const char* defaultValue, std::int32_t scope)
{
    PreferenceRecord r{};
    std::strncpy(r.group, group, sizeof r.group - 1);
    std::strncpy(r.key, key, sizeof r.key - 1);
    std::strncpy(r.defaultValue, defaultValue, sizeof r.defaultValue - 1);
    r.scope = scope;
    r.options = kOnOff;
    r.optionCount = 2;
    return r;
}

// One request of each group kind: per control, per type, for all, and one of a scope the
// registration ignores.
const PreferenceRecord kRequests[] = {
    request("", "Size", "3", 0),
    request("", "Look", "dark", 1),
    request("", "Raster", "NO", 4),
    request("Misc", "Other", "x", 2),
};

// Asks for all four requests whatever its name, follows only the keys in `followed`, and logs
// store notifications and message-driven values in separate lists.
class PreferenceProbe : public GS_ViewControl {
public:
    PreferenceProbe(GS_ViewMan* viewMan, const char* name, std::set<std::string> followedKeys)
        : GS_ViewControl(viewMan, {0, 0, 10, 10}), followed(std::move(followedKeys))
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        setName(name);
    }
    // The type name is a mutable field so a test can empty it and see the per-type group
    // disappear.
    const char* getTypeName() override { return typeName.c_str(); }
    // Every probe hands back the same four addresses, and the test expects registration to list
    // each of them once, not once per control.
    void getPreferenceRequests(std::vector<const PreferenceRecord*>& list) override
    {
        for (const PreferenceRecord& r : kRequests) list.push_back(&r);
    }
    // The group is ignored: a probe follows a key in whatever group it is stored under.
    bool listensToPreference(const char*, const char* key) override { return followed.count(key) != 0; }
    void preferenceChanged(const char* key, const char* value) override
    {
        heard.push_back(std::string(key) + "=" + value);
    }
    void notifyPreferenceChanged(const char* key, const char* value) override
    {
        applied.push_back(std::string(key) + "=" + value);
    }
    void preferencesApplied() override { applied.emplace_back("applied"); }

    std::set<std::string> followed;
    std::string typeName = "PrefProbe";
    std::vector<std::string> heard;    // told by the store
    std::vector<std::string> applied;  // told by message kViewInitialized
};

class ControlPreferencesTest : public gs::test::ViewFixture {
protected:
    // Root "A" (follows Raster) with the children "B" (follows all) and "C" (follows none).
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Only "A" is added to the view manager as a root; "B" and "C" reach the store solely
        // through A's tree.
        a = new PreferenceProbe(viewMan.get(), "A", {"Raster"});
        viewMan->addControl(a, nullptr);
        b = new PreferenceProbe(viewMan.get(), "B", {"Size", "Look", "Raster", "Other"});
        a->addChildControl(b, 0xFFFFFFFFu, false);
        c = new PreferenceProbe(viewMan.get(), "C", {});
        a->addChildControl(c, 0xFFFFFFFFu, false);
    }
    // Returns null when nothing is stored under that group and key; the log lines of the lookup
    // are captured and dropped.
    const char* value(const char* group, const char* key)
    {
        const char* v = nullptr;
        captureLog([&] { v = viewMan->getPreference(group, key, 0); });
        return v;
    }
    void set(const char* group, const char* key, const char* text)
    {
        captureLog([&] { viewMan->setPreference(group, key, text, 0, 1, false); });
    }
    std::vector<const PreferenceRecord*> registerAll()
    {
        std::vector<const PreferenceRecord*> list;
        // Called on the root with true, registration walks the children too: "C" gets its own
        // per-control "Size" entry below although it follows nothing.
        captureLog([&] { a->registerPreferenceListeners(true, list); });
        return list;
    }
    PreferenceProbe* a = nullptr;
    PreferenceProbe* b = nullptr;
    PreferenceProbe* c = nullptr;
};

TEST_F(ControlPreferencesTest, RegistrationStoresMissingDefaultsAttachesDescriptionsAndRegistersFollowers)
{
    set("All", "Raster", "YES");  // a stored value is kept
    const std::vector<const PreferenceRecord*> list = registerAll();
    EXPECT_EQ(list, (std::vector<const PreferenceRecord*>{&kRequests[0], &kRequests[1], &kRequests[2]}))
        << "each request once, whatever the number of controls; scope 2 is not registered";

    struct Case {
        const char* group;
        const char* key;
        const char* stored;  // null: nothing stored
    };
    // Scope 0 stores under each control's name, scope 1 under the type name and scope 4 under
    // "All". The scope-2 request is stored in neither its own group nor "All".
    const Case cases[] = {
        {"A", "Size", "3"},        {"B", "Size", "3"},     {"C", "Size", "3"},
        {"PrefProbe", "Look", "dark"}, {"All", "Raster", "YES"}, {"Misc", "Other", nullptr},
        {"All", "Other", nullptr},
    };
    for (const Case& k : cases) {
        const char* v = value(k.group, k.key);
        EXPECT_STREQ(v, k.stored) << k.group << "/" << k.key;
        // Nothing stored means no entry to check for a description.
        if (v == nullptr) continue;
        GS_PreferenceEntry* entry = viewMan->getPreferencesView()->findEntry(k.group, k.key, 0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, 2) << "the request's description is attached";
        EXPECT_EQ(entry->optionCount, 2);
    }

    set("All", "Raster", "NO");
    set("B", "Size", "4");
    set("A", "Size", "5");
    // "A" follows only Raster, so it misses Size=4. Setting A/Size=5 reaches nobody, because "A"
    // does not follow Size and the group is A's own.
    EXPECT_EQ(a->heard, std::vector<std::string>{"Raster=NO"});
    EXPECT_EQ(b->heard, (std::vector<std::string>{"Raster=NO", "Size=4"}));
    EXPECT_TRUE(c->heard.empty());

    registerAll();  // registering again adds no second listener
    set("All", "Raster", "YES");
    // Had the second registration added a duplicate listener, "A" would have heard "Raster=YES"
    // twice.
    EXPECT_EQ(a->heard, (std::vector<std::string>{"Raster=NO", "Raster=YES"}));
}

// An editor without a plug-in description (a benchmark's, a test's) keeps its preferences in
// memory: storing one writes no file anywhere, and says so once.
TEST_F(ControlPreferencesTest, WithoutAProductNoPreferencesFileIsWritten)
{
    // The test's data directory must start empty: any file found anywhere under it afterwards
    // fails the test.
    const std::filesystem::path data = std::getenv("XDG_DATA_HOME");
    // Only this call, with its final argument true, is expected to log the refusal.
    const std::string log = captureLog([&] { viewMan->setPreference("All", "Zoom", "2", 0, 1, true); });
    const std::string refusal = "ERROR: no preferences file without a maker and a product name\n";
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
    // The first and last match coincide only when the line occurs exactly once.
    EXPECT_EQ(log.find(refusal), log.rfind(refusal)) << "one line: " << log;
    std::error_code error;
    // The error_code overload makes a missing directory yield no entries instead of throwing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data, error))
        ADD_FAILURE() << "written: " << entry.path();
}

TEST_F(ControlPreferencesTest, TypeGroupNeedsATypeName)
{
    // With the type name empty, the per-type request is not stored, not even under the empty
    // group, while the per-control one still lands under "C".
    c->typeName.clear();
    std::vector<const PreferenceRecord*> list;
    captureLog([&] { c->registerPreferenceListeners(false, list); });
    EXPECT_EQ(value("", "Look"), nullptr);
    EXPECT_STREQ(value("C", "Size"), "3");
}

TEST_F(ControlPreferencesTest, Message74HandsOverTheStoredValuesThenAppliesThem)
{
    registerAll();
    set("B", "Size", "7");
    set("Misc", "Other", "z");  // a request of another scope reads its record's own group
    captureLog([&] { b->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr); });
    // Values come in the order of `kRequests`. Size is B's own stored 7. Look and Raster are the
    // defaults stored at registration. Other is read from "Misc". One "applied" follows the last
    // value.
    EXPECT_EQ(b->applied, (std::vector<std::string>{"Size=7", "Look=dark", "Raster=NO", "Other=z", "applied"}));
    EXPECT_TRUE(a->applied.empty()) << "only the addressee";
}

TEST_F(ControlPreferencesTest, UnregisteringTakesTheTreeOffEveryFollowedPreference)
{
    registerAll();
    // Only controls that follow something log an unregistration; the walk still covers the whole
    // tree under "A".
    std::string log = captureLog([&] { a->unregisterPreferenceListeners(true); });
    EXPECT_NE(log.find("unregister A from prefs"), std::string::npos);
    EXPECT_NE(log.find("unregister B from prefs"), std::string::npos);
    EXPECT_EQ(log.find("unregister C from prefs"), std::string::npos) << "C follows nothing";
    set("All", "Raster", "YES");
    set("B", "Size", "1");
    // After unregistering, neither the shared "All" value nor B's own value reaches anyone.
    EXPECT_TRUE(a->heard.empty());
    EXPECT_TRUE(b->heard.empty());

    // Registered again, the controls leave the store when their editor goes.
    registerAll();
    // beforeDelete unregisters the tree again, as the "B" log line shows.
    log = captureLog([&] { viewMan->beforeDelete(); });
    EXPECT_NE(log.find("unregister B from prefs"), std::string::npos);
}

TEST_F(ControlPreferencesTest, DeletedFollowerIsNeverTold)
{
    // A control deleted without unregistering (a dropped delete step) leaves no listener
    // behind in the store that outlives it; ASan would see the stale call otherwise.
    auto* loose = new PreferenceProbe(viewMan.get(), "Loose", {"Raster", "Size"});
    std::vector<const PreferenceRecord*> list;
    // "Loose" is in no tree, so it registers alone (false) and is the one listener on All/Raster.
    captureLog([&] { loose->registerPreferenceListeners(false, list); });
    GS_PreferenceEntry* entry = nullptr;
    captureLog([&] { entry = viewMan->getPreferencesView()->findEntry("All", "Raster", 0); });
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->listeners.size(), 1u);
    delete loose;
    // Deleting the control empties the listener list, so the two sets after it must call nobody.
    EXPECT_TRUE(entry->listeners.empty());
    set("All", "Raster", "YES");
    set("Loose", "Size", "2");
}

// --- the setup root -----------------------------------------------------------------------------

class EditRootViewMan : public GS_ViewMan {
public:
    using GS_ViewMan::GS_ViewMan;
    // Exposes the protected `setupRoot`, which is what getEditRootControl returns here.
    void useAsSetupRoot(GS_ViewControl* control) { setupRoot = control; }
};

class RootViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A 1200 × 600 root is added and made the setup root before any test asks for the edit
        // root.
        viewMan = gs::test::makeViewManOf<EditRootViewMan>(&view, nullptr, nullptr);
        root = new GS_RootView(viewMan.get(), {0, 0, 1200, 600});
        viewMan->addControl(root, nullptr);
        viewMan->useAsSetupRoot(root);
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
    gs::test::FakeView view;
    std::unique_ptr<EditRootViewMan> viewMan;
    GS_RootView* root = nullptr;
};

TEST_F(RootViewTest, EditorValuesAreReachableByName)
{
    ASSERT_EQ(viewMan->getEditRootControl(), root);
    // The root is itself the edit grid, so editor values are read through the GS_EditGrid
    // interface.
    auto* grid = dynamic_cast<GS_EditGrid*>(viewMan->getEditRootControl());
    ASSERT_NE(grid, nullptr);
    struct Case {
        const char* name;
        std::int32_t initial;
        // A member pointer, so the test can compare the returned address with the root's own
        // field.
        std::int32_t GS_RootView::*member;
    };
    const Case cases[] = {
        {"cloneCount", 8, &GS_RootView::cloneCount},  {"inspectorX", 0, &GS_RootView::inspectorX},
        {"inspectorY", 0, &GS_RootView::inspectorY},  {"inspectorW", 100, &GS_RootView::inspectorW},
        {"inspectorH", 100, &GS_RootView::inspectorH}, {"gridSpacing", 20, &GS_RootView::gridSpacing},
        {"showGrid", 0, &GS_RootView::showGrid},
    };
    for (const Case& c : cases) {
        std::int32_t* v = grid->getEditorValue(c.name);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(*v, c.initial) << c.name;
        EXPECT_EQ(v, &(root->*c.member)) << c.name << " is the root's own value, which panels bind to";
    }
    // Unknown names and null both give null rather than a fallback value.
    EXPECT_EQ(grid->getEditorValue("TF_x"), nullptr) << "the old names are gone";
    EXPECT_EQ(grid->getEditorValue(nullptr), nullptr);
}

TEST_F(RootViewTest, GridSnapsNearCoordinatesOnlyWhileItIsOn)
{
    vec2 correction{99, 99};
    // With the grid off the call returns false and leaves the correction untouched.
    EXPECT_FALSE(viewMan->forwardToEditRoot({103, 57}, &correction));
    EXPECT_EQ(correction.x, 99) << "with the grid off nothing is written";

    root->gridSpacing = 10;
    // Toggling flips showGrid from 0 to 1 and fills display info 0 with the state, the label and
    // the spacing.
    captureLog([&] { root->receiveMessage(viewMan.get(), GS_Message::kToggleGrid, 0, nullptr); });
    EXPECT_EQ(root->showGrid, 1);
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    EXPECT_TRUE(info->state);
    EXPECT_STREQ(info->name, "Grid ON");
    EXPECT_STREQ(info->text, "pix: 10");

    const float nan = std::nanf("");
    struct Case {
        vec2 point;
        bool snapped;
        vec2 correction;  // 99 where the coordinate is left as it was
    };
    // With spacing 10, (103, 57) has remainders 3 and 7, giving the correction (−3, −7).
    // Remainders of 3, 5.5 and 7 count as near, but 8 does not. (18, 38) has 8 on both axes and is
    // not snapped.
    const Case cases[] = {
        {{103, 57}, true, {-3, -7}},
        {{108, 200}, true, {99, 0}},       // 8 is not near; a point on a line gets 0
        {{-3, 15.5f}, true, {3, -5.5f}},   // remainders keep the coordinate's sign
        {{18, 38}, false, {99, 99}},
        {{nan, 1e9f}, false, {99, 99}},    // not drawable: no correction
    };
    for (const Case& c : cases) {
        correction = {99, 99};
        EXPECT_EQ(viewMan->forwardToEditRoot(c.point, &correction), c.snapped) << c.point.x << "," << c.point.y;
        EXPECT_FLOAT_EQ(correction.x, c.correction.x) << c.point.x;
        EXPECT_FLOAT_EQ(correction.y, c.correction.y) << c.point.y;
    }

    root->gridSpacing = 0;
    correction = {99, 99};
    // Spacing 0 yields false even with the grid on, and the point (3, 3) is not corrected.
    EXPECT_FALSE(viewMan->forwardToEditRoot({3, 3}, &correction)) << "a grid without size snaps nothing";

    // The second toggle turns the grid back off and relabels the same display info entry.
    captureLog([&] { root->receiveMessage(viewMan.get(), GS_Message::kToggleGrid, 0, nullptr); });
    EXPECT_EQ(root->showGrid, 0);
    EXPECT_STREQ(info->name, "Grid OFF");
}

}  // namespace
