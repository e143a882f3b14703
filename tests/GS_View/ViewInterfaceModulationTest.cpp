// The editor interface's modulation side: source assignments through the "PCore" slots, the
// modulator activity, meta parameters, locking, value text tables, the modulation-matrix
// model, and modules found, flagged and selected by name or path. A fake provider supplies
// the slots the product lacks; the product engine shows what its own module list gives.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

float asFloat(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

class ModulationView : public gs::test::FakeView {
public:
    void setDisplayName(std::int32_t module, const char* name)
    {
        std::strncpy(ModuleInfo[static_cast<std::size_t>(module)].displayName, name, 23);
    }
    std::int32_t selectedIndex() const { return selectedModuleIndex; }
    const std::string& selectedName() const { return selectedModuleName; }
    std::uint64_t selectedValue() const { return selectedModuleValue; }
    float valueOf(std::int32_t index) { return getParameterValue(index, false); }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& [index, bytes] : writes)
            if (index == iMSG) out.emplace_back(bytes.data());
        return out;
    }
    std::int32_t iMSG = -1;
};

// Source 1 and 2 with five slots each in "PCore", a meta parameter, the usage masks, a
// module "Env2" with a target, and modulator modules named after the modulator list's rows.
class ViewInterfaceModulation : public testing::Test {
protected:
    void SetUp() override
    {
        const std::int32_t core = view.addModule("PCore");
        meta = view.addParameter(core, "Meta", "Macro One", 2, 0, 1, 0);
        for (int s = 1; s <= 2; ++s) {
            for (int n = 1; n <= 5; ++n) {
                const std::string id = std::to_string(s) + std::to_string(n);
                slots[s - 1][n - 1] = view.addParameter(core, ("MT" + id).c_str(), ("Mod Target " + id).c_str(), 0,
                                                        -1, 65535, -1);
                view.addParameter(core, ("ML" + id).c_str(), ("Mod Up " + id).c_str(), 1, -100, 100, 0);
                view.addParameter(core, ("MR" + id).c_str(), ("Mod Down " + id).c_str(), 1, -100, 100, 0);
            }
        }
        usage1 = view.addParameter(core, "ModU1", "Usage 1", 1, 0, 1, asFloat(0x8000000Fu));
        selector = view.addParameter(core, "Src", "Source", 0, 0, 5, 0, 0x10);
        const std::int32_t com = view.addModule("iCom");
        view.iMSG = view.addParameter(com, "iMSG", "intercom MSG", 1540, 0, 511, 0);
        env2 = view.addModule("Env2");
        view.setDisplayName(env2, "Env2");
        attack = view.addParameter(env2, "Attack", "Env2 Attack", 1, 0, 10, 4);
        const char* sources[] = {"LFO1", "LFO2", "Env1", "Env3", "ADSR3"};
        for (const char* name : sources) {
            const std::int32_t m = view.addModule(name);
            view.setDisplayName(m, name);
        }
        viewMan = gs::test::makeViewMan(&view);
        root = new GS_View_Pane(viewMan.get(), {0, 0, 100, 100});
        viewMan->addControl(root, nullptr);
        listener = new Listener(viewMan.get(), heard);
        root->addChildControl(listener, 0xFFFFFFFFu, false);
    }
    void TearDown() override
    {
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }

public:
    // Records numbered message kModSourceUsage: "on name".
    class Listener : public GS_ViewControl {
    public:
        Listener(GS_ViewMan* viewMan, std::vector<std::string>& heard) : GS_ViewControl(viewMan, {}), heard(heard)
        {
            initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        }
        const char* getTypeName() override { return "Listener"; }
        void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
        {
            if (message == GS_Message::kModSourceUsage) heard.push_back(std::to_string(argument) + " " + static_cast<const char*>(data));
            GS_ViewControl::receiveMessage(sender, message, argument, data);
        }
        std::vector<std::string>& heard;
    };

protected:
    std::string displayText() { return viewMan->getDisplayInfo(0)->text; }
    float slotValue(std::int32_t s, std::int32_t n, std::int32_t offset) { return view.valueOf(slots[s][n] + offset); }

    ModulationView view;
    std::unique_ptr<GS_ViewMan> viewMan;
    GS_ViewControl* root = nullptr;
    Listener* listener = nullptr;
    std::vector<std::string> heard;
    std::int32_t slots[2][5] = {};
    std::int32_t meta = -1, usage1 = -1, selector = -1, env2 = -1, attack = -1;
};

TEST_F(ViewInterfaceModulation, AssigningASourceTakesTheLowestFreeSlotAndTheSameCallRemovesIt)
{
    EXPECT_EQ(view.getNumModulationSources(), 5);
    // Source 2 (index 1): slots 1, 2 and 4 hold other targets, 3 and 5 are free.
    for (const std::int32_t n : {0, 1, 3}) view.setValue(slots[1][n], 7);
    EXPECT_EQ(view.getModulationTarget(1, 0), 7);
    EXPECT_EQ(view.getModulationTarget(1, 2), -1);
    EXPECT_EQ(view.getModulationTarget(1, 5), -1);  // no sixth slot

    view.getModulationSlotText(1, attack, -1);
    EXPECT_EQ(slotValue(1, 2, 0), static_cast<float>(attack));  // MT23
    EXPECT_EQ(displayText(), "Mod Target 23 -> Env2 Attack");
    EXPECT_STREQ(viewMan->getDisplayInfo(0)->name, "Mod Target 23");
    EXPECT_EQ(viewMan->getDisplayInfo(0)->object, view.getModuleInfo(0));
    EXPECT_TRUE(viewMan->getDisplayInfo(0)->state);
    EXPECT_EQ(slotValue(1, 2, 1), 10.0f - 4.0f);  // ML23: maximum - current
    EXPECT_EQ(slotValue(1, 2, 2), 0.0f - 4.0f);   // MR23: minimum - current
    for (const std::int32_t offset : {1, 2}) {
        const GS_parameter* range = view.getParamInfo(slots[1][2] + offset, false);
        EXPECT_EQ(range->minValue, -10.0f);
        EXPECT_EQ(range->maxValue, 10.0f);
        EXPECT_EQ(range->defaultValue, 0.0f);
    }

    view.getModulationSlotText(1, attack, -1);
    EXPECT_EQ(slotValue(1, 2, 0), -1.0f);
    EXPECT_EQ(displayText(), "Mod Target 23 unassigned");
    EXPECT_EQ(slotValue(1, 2, 1), 100.0f);
    EXPECT_EQ(slotValue(1, 2, 2), -100.0f);
    EXPECT_EQ(view.getParamInfo(slots[1][2] + 1, false)->maxValue, 200.0f);
}

TEST_F(ViewInterfaceModulation, SlotSearchEdges)
{
    // Every slot of source 1 taken by another target: a new one changes nothing.
    for (std::int32_t n = 0; n < 5; ++n) view.setValue(slots[0][n], 3);
    view.writes.clear();
    view.getModulationSlotText(0, attack, -1);
    EXPECT_TRUE(view.writes.empty());

    // Target 0 never starts the search (its slot name ends in 0); an explicit slot works for any
    // target, and 65535 clears it.
    view.getModulationSlotText(1, 0, -1);
    EXPECT_TRUE(view.writes.empty());
    view.getModulationSlotText(1, 0, 1);
    EXPECT_EQ(slotValue(1, 1, 0), 0.0f);
    view.getModulationSlotText(1, 65535, 1);
    EXPECT_EQ(slotValue(1, 1, 0), -1.0f);
    EXPECT_EQ(displayText(), "Mod Target 22 unassigned");
    // A target without a record changes nothing.
    view.writes.clear();
    view.getModulationSlotText(1, 5000, 1);
    EXPECT_TRUE(view.writes.empty());
}

TEST_F(ViewInterfaceModulation, ActivityFollowsTheUsageMasks)
{
    view.setModulators({"none", "LFO1", "LFO2", "Env1", "Env3", "ADSR3"});
    // The first update reports the sources whose bit differs from the start pattern: source 5.
    view.updateModulationDisplay(false);
    EXPECT_EQ(heard, std::vector<std::string>{"0 ADSR3"});
    EXPECT_FALSE(view.isModuleFlagSet("ADSR3"));
    EXPECT_TRUE(view.isModuleFlagSet("LFO1"));

    heard.clear();
    view.updateModulationDisplay(false);
    EXPECT_TRUE(heard.empty());

    // Bit 4 turns on: row 5's module becomes active.
    view.setValue(usage1, asFloat(0x8000001Fu));
    view.updateModulationDisplay(false);
    EXPECT_EQ(heard, std::vector<std::string>{"1 ADSR3"});
    EXPECT_TRUE(view.isModuleFlagSet("ADSR3"));

    heard.clear();
    view.updateModulationDisplay(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"1 LFO1", "1 LFO2", "1 Env1", "1 Env3", "1 ADSR3"}));

    // A usage mask change reaches the tick as a scheduled update.
    const struct {
        std::int32_t type;
        std::uint32_t flags;
        bool affects;
    } cases[] = {{0, 0x10, true}, {1, 0x10, false}, {1, 0x40, true}, {0, 0, false}};
    for (const auto& c : cases) {
        GS_parameter record{};
        record.ParamID = 9999;
        record.type = c.type;
        record.flags = c.flags;
        EXPECT_EQ(view.affectsModulatorActivity(&record), c.affects) << c.type << " " << c.flags;
    }
    EXPECT_TRUE(view.affectsModulatorActivity(view.getParamInfo(usage1, false)));
    EXPECT_FALSE(view.affectsModulatorActivity(nullptr));
}

// A usage mask that is the engine's first parameter (id 0) is read like any other, not taken
// for a missing one (which would show every source as used).
TEST(ViewInterfaceModulationFirst, AUsageMaskWithParameterIdZeroIsRead)
{
    ModulationView view;
    const std::int32_t core = view.addModule("PCore");
    ASSERT_EQ(view.addParameter(core, "ModU1", "Usage 1", 1, 0, 1, asFloat(0x00000002u)), 0);
    for (const char* name : {"LFO1", "LFO2"}) view.setDisplayName(view.addModule(name), name);
    std::unique_ptr<GS_ViewMan> viewMan = gs::test::makeViewMan(&view);
    auto* root = new GS_View_Pane(viewMan.get(), {0, 0, 100, 100});
    viewMan->addControl(root, nullptr);
    std::vector<std::string> heard;
    root->addChildControl(new ViewInterfaceModulation::Listener(viewMan.get(), heard), 0xFFFFFFFFu, false);
    view.setModulators({"none", "LFO1", "LFO2"});
    view.updateModulationDisplay(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"0 LFO1", "1 LFO2"}));
    captureLog([&] {
        viewMan->beforeDelete();
        viewMan.reset();
    });
}

TEST_F(ViewInterfaceModulation, MetaWalkLockingAndModules)
{
    EXPECT_EQ(view.resetModulationCounter(), 1);
    EXPECT_STREQ(view.getMetaName(), "Macro One");
    EXPECT_STREQ(view.getMetaName(), "Macro One");

    GS_parameter* target = view.getParamInfo(attack, false);
    view.lockParameter(target, true);
    view.lockParameter(target, true);
    EXPECT_NE(target->flags & 0x800u, 0u);
    view.lockParameter(target, false);
    const std::string index = std::to_string(attack);
    EXPECT_EQ(view.messages(), (std::vector<std::string>{"\\@PCore,GC1\\#lock Parameter\\+" + index,
                                                         "\\@PCore,GC1\\#unlock Parameter\\+" + index}));

    // Modules by display name of a path's first part; flags start active.
    EXPECT_EQ(view.findModuleInfoByPath("Env2/Attack"), view.getModuleInfo(env2));
    EXPECT_EQ(view.findModuleInfoByPath("Env2"), view.getModuleInfo(env2));
    EXPECT_EQ(view.findModuleInfoByPath("Env"), nullptr);
    EXPECT_EQ(view.findModuleInfoByPath(nullptr), nullptr);
    EXPECT_TRUE(view.isModuleFlagSet("Env2"));
    view.setModuleFlag("Env2", false);
    EXPECT_FALSE(view.isModuleFlagSet("Env2"));
    view.setModuleFlagByPath("Env2/Decay", true);
    EXPECT_TRUE(view.isModuleFlagSet("Env2"));
    view.setModuleFlag("Nowhere", true);
    EXPECT_FALSE(view.isModuleFlagSet("Nowhere"));

    EXPECT_EQ(captureLog([&] { view.selectModuleAs("Env2/Attack", 7); }), "module selected: Env2/Attack as Env2\n");
    EXPECT_EQ(view.selectedName(), "Env2");
    EXPECT_EQ(view.selectedIndex(), env2);
    EXPECT_EQ(view.selectedValue(), 7u);
    view.selectModuleAs("Nowhere/x", 9);
    EXPECT_EQ(view.selectedName(), "");
    EXPECT_EQ(view.selectedIndex(), env2);  // kept
    EXPECT_EQ(view.selectedValue(), 9u);
    view.selectModuleAs(nullptr, 3);
    EXPECT_EQ(view.selectedValue(), 0u);
}

// Value text tables come from the instance's ranges: a range of more than 4096 values, or one
// that is not finite, is refused before anything is allocated.
TEST_F(ViewInterfaceModulation, ValueTextTablesAreSizeChecked)
{
    struct Case {
        float minimum;
        float maximum;
        std::int32_t rows;  // -1: refused
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{-2, 1.7f, 4},   {0, 4095, 4096}, {1, 4096, 4096}, {0, 4096, -1}, {0, 3e9f, -1},
                          {0, nan, -1},   {-inf, 2, -1},   {5, 2, 0},       {3, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
        GS_parameter record = *view.getParamInfo(selector, false);
        record.minValue = c.minimum;
        record.maxValue = c.maximum;
        char* table = nullptr;
        const std::string log = captureLog([&] { table = view.makeValueTextTable(&record); });
        if (c.rows < 0) {
            EXPECT_EQ(table, nullptr);
            EXPECT_EQ(log, "makeValueTextTable: Source has more than 4096 values or no finite range, no value "
                           "texts made\n");
            continue;
        }
        ASSERT_NE(table, nullptr);
        for (std::int32_t r = 0; r < c.rows; ++r)
            EXPECT_EQ(std::string(table + r * 32), std::to_string(static_cast<int>(c.minimum) + r)) << r;
        EXPECT_EQ(table[c.rows * 32], '\0');
        GS_MemoryRecord::release(table, "tests/GS_View/ViewInterfaceModulationTest", 1);
    }

    // The modulator list is the source selector's table; a second list replaces the first.
    const GS_parameter* source = view.getParamInfo(selector, false);
    char* first = view.createModulatorList(source);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(view.getNumModulators(), 6);
    EXPECT_STREQ(first + 5 * 32, "5");
    const std::string log = captureLog([&] { view.createModulatorList(source); });
    EXPECT_EQ(log, "Warning: GS_View_Interface::createModulatorList probably called multiple times ( "
                   "ModSourceString != nullptr )\n");
    EXPECT_EQ(view.getModulatorList()[6 * 32], '\0');
}

// Matrix modules: "MM" and digits with "Source", "Via" and Dest1...; found once.
TEST(ViewInterfaceModulationModel, MatrixModulesNeedTheirNameAndParameters)
{
    ModulationView view;
    const auto matrix = [&](const char* name, bool via, std::int32_t destinations) {
        const std::int32_t m = view.addModule(name);
        view.addParameter(m, "Source", "Source", 0, 0, 10, 0);
        if (via) view.addParameter(m, "Via", "Via", 0, 0, 10, 0);
        for (std::int32_t d = 1; d <= destinations; ++d)
            view.addParameter(m, ("Dest" + std::to_string(d)).c_str(), "Dest", 5, -1, 100, -1);
    };
    matrix("MM1", true, 3);
    matrix("MM2", false, 2);   // no "Via"
    matrix("MM1a", true, 2);   // not a matrix name
    matrix("MM", true, 2);     // no digits
    matrix("MM12", true, 0);   // no destination
    matrix("MM3", true, 1);
    auto viewMan = gs::test::makeViewMan(&view);
    GS_View_Modulation::Interface& model = view.getModulationInterface();
    EXPECT_EQ(model.editor, &view);
    ASSERT_EQ(model.matrices.size(), 2u);
    EXPECT_STREQ(model.matrices[0].module->shortID, "MM1");
    EXPECT_EQ(model.matrices[0].destinations, 3);
    EXPECT_STREQ(model.matrices[1].module->shortID, "MM3");
    EXPECT_EQ(model.matrices[1].destinations, 1);
    EXPECT_EQ(&view.getModulationInterface(), &model);
    // Without meta parameters there are no slots, and the walk finds no name.
    EXPECT_EQ(view.getNumModulationSources(), 0);
    EXPECT_STREQ(view.getMetaName(), "NoMeta");
    captureLog([&] { viewMan.reset(); });
}

// The product engine: its own module list, no modulation slots.
TEST(ViewInterfaceModulationProduct, TheReverbsModulesAndNoSlots)
{
    gs::test::ProductEditor editor;
    gs::test::InProcessView& view = *editor.view;
    const std::int32_t modules = view.getNumModules();
    ASSERT_GT(modules, 0);
    for (std::int32_t m = 0; m < modules; ++m) {
        const GS_parameterModuleInfo* record = view.getModuleInfo(m);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(view.isModuleFlagSet(record->shortID)) << record->shortID;
        if (record->displayName[0] == '\0') continue;
        const GS_parameterModuleInfo* byPath = view.findModuleInfoByPath((std::string(record->displayName) + "/x").c_str());
        ASSERT_NE(byPath, nullptr);
        EXPECT_STREQ(byPath->displayName, record->displayName);
    }
    view.setModuleFlag("FDN", false);
    EXPECT_FALSE(view.isModuleFlagSet("FDN"));

    EXPECT_EQ(view.getNumModulationSources(), 0);
    EXPECT_EQ(view.getModulationTarget(0, 0), -1);
    const std::int32_t feedback = editor.indexOf("FDN", "FB");
    const float before = editor.value(feedback);
    captureLog([&] { view.getModulationSlotText(0, feedback, -1); });
    EXPECT_EQ(editor.value(feedback), before);
    EXPECT_TRUE(view.getModulationInterface().matrices.empty());

    std::int32_t metas = 0;
    for (std::int32_t i = 0; i < view.getNumParameters(); ++i)
        if ((view.getParamInfo(i, false)->type & 0xFF) == 2) ++metas;
    EXPECT_EQ(view.resetModulationCounter(), metas);

    // Without a preset list of one module the state is the whole instance's, and nothing is
    // selected.
    std::vector<std::uint8_t> state;
    const std::string out = captureLog([&] { state = view.setModuleSelect("Presets"); });
    EXPECT_FALSE(state.empty());
    EXPECT_EQ(out, "");
}

}  // namespace
