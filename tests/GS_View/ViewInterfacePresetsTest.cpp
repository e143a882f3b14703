// The editor interface's preset side: the tuning list made once, the preset the host announces
// without a name, the state a preset list saves (with the module selected meanwhile), and the
// patch export's document.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;

// Has the process's preset manager make plain lists while it lives, recording what it was asked.
struct ListMaker {
    struct Request {
        std::string name;
        std::string shortName;
        std::int32_t kind;
        std::uint64_t extra;
    };
    ListMaker()
    {
        earlier = GS_PresetManager::instance().setListFactory(
            [this](GS_ViewMan* viewMan, const char* name, const char* shortName, std::int32_t kind, std::uint64_t extra) {
                requests.push_back({name, shortName, kind, extra});
                return new ModulePresetList(viewMan, name, kind);
            });
    }
    ~ListMaker() { GS_PresetManager::instance().setListFactory(std::move(earlier)); }
    GS_PresetManager::ListFactory earlier;
    std::vector<Request> requests;
};

// The tuning list is made on first use only, bound to its parameter, with the parameter's
// maximum as its extra value; when the manager makes no list there is none.
TEST(ViewInterfacePresets, TheTuningListIsMadeOnceAndBound)
{
    gs::test::FakeView view;
    const std::int32_t module = view.addModule("Tune");
    const std::int32_t table = view.addParameter(module, "TTab", "Tuning Table", 0, 0, 127, 3);
    auto viewMan = gs::test::makeViewMan(&view);
    {
        GS_PresetManager::ListFactory earlier = GS_PresetManager::instance().setListFactory(
            [](GS_ViewMan*, const char*, const char*, std::int32_t, std::uint64_t) -> ModulePresetList* { return nullptr; });
        EXPECT_EQ(view.getModulePresetList(view.getParamInfo(table, false)), "not applicable");
        GS_PresetManager::instance().setListFactory(std::move(earlier));
    }
    {
        ListMaker maker;
        EXPECT_EQ(view.getModulePresetList(view.getParamInfo(table, false)), "Tuning");
        EXPECT_EQ(view.getModulePresetList(view.getParamInfo(table, false)), "Tuning");
        ASSERT_EQ(maker.requests.size(), 1u);
        EXPECT_EQ(maker.requests[0].shortName, "Tuning");
        EXPECT_EQ(maker.requests[0].kind, 4);
        EXPECT_EQ(maker.requests[0].extra, 127u);
    }
    ModulePresetList* list = view.findModulePresetList("Tuning");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parameterIndexPlusOne, table + 1);
    EXPECT_TRUE(list->parameterBound);
    EXPECT_EQ(list->getKind(), 4);
    view.deleteModulePresetLists();

    // A maximum that is no unsigned number passes 0.
    view.record(table).maxValue = -5;
    ListMaker maker;
    EXPECT_EQ(view.getModulePresetList(view.getParamInfo(table, false)), "Tuning");
    EXPECT_EQ(view.getModulePresetList(nullptr), "Tuning");
    ASSERT_EQ(maker.requests.size(), 1u);
    EXPECT_EQ(maker.requests[0].extra, 0u);
    view.deleteModulePresetLists();
    captureLog([&] { viewMan.reset(); });
}

// An editor with the list "Presets" and the preset name the instance's state keeps.
class PresentPreset : public testing::Test {
protected:
    void SetUp() override
    {
        const std::int32_t pcore = view.addModule("PCore");
        file = view.addParameter(pcore, "PFile", "PatchFileName", 0x604, 0, 64, 0);
        viewMan = gs::test::makeViewMan(&view);
        ListMaker maker;
        view.openPresetManager("Presets", "Presets", 2, 0);
        list = view.findModulePresetList("Presets");
    }
    void TearDown() override
    {
        view.deleteModulePresetLists();
        captureLog([&] { viewMan.reset(); });
    }
    void store(const char* name)
    {
        char* stored = static_cast<char*>(view.getParameterValuePointer(file));
        std::memset(stored, 0, 64);
        std::memcpy(stored, name, std::strlen(name));
    }
    gs::test::FakeView view;
    std::int32_t file = 0;
    std::unique_ptr<GS_ViewMan> viewMan;
    ModulePresetList* list = nullptr;
};

// Only a list with no preset chosen yet takes the stored preset, by its name after the last
// separator, as its pending preset of the product's own format.
TEST_F(PresentPreset, AListWithoutPresetTakesTheStoredOne)
{
    ASSERT_NE(list, nullptr);
    struct Case {
        const char* current;
        const char* stored;
        bool pending;
        const char* name;
    };
    const Case cases[] = {
        {"...", "Hall/Big Room.qvp", true, "Big Room"}, {"...", "Big Room", true, "Big Room"},
        {"...", "C:\\Halls\\Cave.qvp", true, "Cave"},   {"...", "Halls/", true, ""},
        {"...", "", false, ""},                         {"initialize", "Hall/Big Room.qvp", false, ""},
        {"Chosen", "Hall/Big Room.qvp", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " / " + c.stored);
        list->setCurrentPreset(c.current, "", 0, false);
        store(c.stored);
        captureLog([&] { view.presentPresetChanged(); });
        EXPECT_EQ(list->isPresetPending(), c.pending);
        if (!c.pending) continue;
        captureLog([&] { list->applyPendingPreset(); });
        EXPECT_EQ(list->getCurrentPresetName(), c.name);
        EXPECT_EQ(list->getCurrentPresetExtension(), ".qvp");
    }
}

// An empty current name, or no list "Presets", is logged as NULL and changes nothing.
TEST_F(PresentPreset, WithoutCurrentNameNothingHappens)
{
    list->setCurrentPreset("", "", 0, false);
    store("Hall/Big Room.qvp");
    EXPECT_TRUE(gs::test::contains(captureLog([&] { view.presentPresetChanged(); }),
                                   "GS_View_Interface::presentPresetChanged - NULL\n"));
    EXPECT_FALSE(list->isPresetPending());
    view.deleteModulePresetLists();
    EXPECT_TRUE(gs::test::contains(captureLog([&] { view.presentPresetChanged(); }),
                                   "GS_View_Interface::presentPresetChanged - NULL\n"));
}

// Announced on another thread (a program change on the audio thread), the change neither logs
// nor touches the list there; the editor's next parameter hand-off follows it.
TEST_F(PresentPreset, AChangeAnnouncedOffTheEditorThreadIsFollowedOnTheNextTick)
{
    store("Hall/Big Room.qvp");
    std::string log = captureLog([&] { std::thread([&] { view.presentPresetChanged(); }).join(); });
    EXPECT_EQ(log.find("presentPresetChanged"), std::string::npos) << log;
    EXPECT_FALSE(list->isPresetPending());
    captureLog([&] { view.applyPendingParameterChanges(); });
    EXPECT_TRUE(list->isPresetPending());
    list->applyPendingPreset();
    captureLog([&] { view.applyPendingParameterChanges(); });
    EXPECT_FALSE(list->isPresetPending());
}

// The state a list saves: the whole instance for a list that is no module's, and for a list of
// a module that is not there, with the standard-output line; "SelMod" is 0 afterwards.
TEST(ViewInterfacePresets, SetModuleSelectReturnsTheStateAndLeavesNoModuleSelected)
{
    gs::test::ProductEditor editor;
    GS_View_Interface& view = *editor.view;
    const std::int32_t select = editor.indexOf("PCore", "SelMod");
    ASSERT_GE(select, 0);
    {
        ListMaker maker;
        view.openPresetManager("Presets", "Presets", 3, 0);
        view.openPresetManager("Nowhere/Bank", "Nowhere", 2, 0);
    }
    std::int32_t size = 0;
    std::vector<std::uint8_t> whole;
    captureLog([&] {
        const char* state = editor.engine->getStateInfo(&size, 0, nullptr);
        whole.assign(state, state + size);
    });
    ASSERT_FALSE(whole.empty());

    struct Case {
        const char* list;
        const char* out;
    };
    const Case cases[] = {
        {"Presets", ""},
        {"Nowhere/Bank", "getStateInfo Module not found: Nowhere/Bank/n\n"},
        {"Unknown", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::vector<std::uint8_t> state;
        const std::string out = captureLog([&] { state = view.setModuleSelect(c.list); });
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(state, whole);
        EXPECT_EQ(editor.value(select), 0.0f);
    }
    view.deleteModulePresetLists();
}

// The patch document: its head and tail, integer values counted from their minimum, continuous
// ones normalised and clamped, other kinds left out, and an empty result for a missing parameter.
TEST(ViewInterfacePresets, ThePatchExportWritesTheDocument)
{
    gs::test::FakeView view;
    const std::int32_t m = view.addModule("Rev");
    view.addParameter(m, "Int", "Int", k_int, 1, 8, 3);
    view.addParameter(m, "Top", "Top", k_float, 0, 10, 10);
    view.addParameter(m, "Low", "Low", k_float, 5, 10, -20);
    view.addParameter(m, "Flat", "Flat", k_float, 4, 4, 4);
    view.addParameter(m, "Name", "Name", 0x604, 0, 32, 0);
    auto viewMan = gs::test::makeViewMan(&view);

    // A property name that fills its 32 characters has no terminator. Five parameters: the
    // sixth row is not read, nor anything after the empty row.
    GS_JukeboxMappingRow rows[] = {
        {"Rev", "Int", "steps"},
        {"Rev", "Top", {}},
        {"Rev", "Low", "low"},
        {"Rev", "Flat", "flat"},
        {"Rev", "Name", "name"},
        {"Rev", "Int", "sixth"},
        {"", "", ""},
        {"Rev", "Nope", "after the end"},
    };
    std::memset(rows[1].propertyName, 'p', sizeof rows[1].propertyName);
    const std::string value = "\t\t\t<Value property=\"%s\"  type=\"number\" >\n\t\t\t\t%s\n\t\t\t</Value>\n";
    auto element = [&](const std::string& property, const std::string& number) {
        std::string e = value;
        e.replace(e.find("%s"), 2, property);
        e.replace(e.find("%s"), 2, number);
        return e;
    };
    const std::string expected =
        "<?xml version=\"1.0\"?>\n<JukeboxPatch version=\"1.0\" >\n\t<DeviceNameInEnglish>\n\t\tQuorivane\n"
        "\t</DeviceNameInEnglish>\n\t<Properties deviceProductID=\"com.nolt.Quorivane\"  deviceVersion=\"0.0\" >\n"
        "\t\t<Object name=\"custom_properties\" >\n" +
        element("steps", "2") + element(std::string(32, 'p'), "1.000000") + element("low", "0.000000") +
        element("flat", "0.000000") + "\t\t</Object>\n\t</Properties>\n</JukeboxPatch>";
    std::vector<std::uint8_t> document;
    captureLog([&] { document = view.exportJukeboxPatch(rows, std::size(rows)); });
    EXPECT_EQ(std::string(document.begin(), document.end()), expected);

    // At most as many rows as the caller gives.
    std::vector<std::uint8_t> shorter;
    captureLog([&] { shorter = view.exportJukeboxPatch(rows, 1); });
    EXPECT_EQ(std::string(shorter.begin(), shorter.end()).find("ppp"), std::string::npos);

    GS_JukeboxMappingRow missing[] = {{"Rev", "Int", "steps"}, {"Rev", "Nope", "gone"}, {"", "", ""}};
    std::string log = captureLog([&] { document = view.exportJukeboxPatch(missing, std::size(missing)); });
    EXPECT_TRUE(document.empty());
    EXPECT_TRUE(gs::test::contains(log, "can't find Rev:Nope\n"));
    captureLog([&] { viewMan.reset(); });
}

// The product's own mapping finds every parameter it names.
TEST(ViewInterfacePresets, TheProductPatchExportNamesItsParameters)
{
    gs::test::ProductEditor editor;
    std::vector<std::uint8_t> document;
    const std::string log = captureLog([&] { document = editor.view->exportJukeboxPatch(); });
    const std::string text(document.begin(), document.end());
    EXPECT_EQ(log.find("can't find"), std::string::npos) << log;
    EXPECT_TRUE(gs::test::contains(text, "<Value property=\"feedback\"  type=\"number\" >\n\t\t\t\t0.500000\n"));
    EXPECT_TRUE(gs::test::contains(text, "</JukeboxPatch>"));
}

}  // namespace
