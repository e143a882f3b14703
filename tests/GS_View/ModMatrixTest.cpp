// The modulation matrix as the views see it: routes collected by source and by target, source
// names, clearing a slot and claiming one for a new route, with the values written and the
// undo records they leave, over a fake editor interface whose module "Env" holds the targets.
#include "GS_View/GS_ModMatrix.h"
#include "GS_View/GS_UndoRecords.h"
#include "GlimmersetFrame/GS_ValueMenus.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;

// These are added before any matrix module, so they take the first parameter IDs, and the Dest
// values below (7, 12, 14, 40, 41) name Env parameters.
constexpr std::int32_t kTargets = 50;  // "Env" parameters 0..49 are the targets

// A view manager whose value menu "Modulation" a test may set.
class ValueMenuViewMan : public GS_ViewMan {
public:
    using GS_ViewMan::GS_ViewMan;
    // Only an exact match of "Modulation" returns the menu; any other name gets nullptr, so the
    // source-name lookup sees a menu only while a test has set one.
    const GS_ValueMenu* findValueMenu(const char* menuName) override
    {
        return std::strcmp(menuName, "Modulation") == 0 ? modulationMenu : nullptr;
    }
    // Null until a test sets it, so modulationSourceName falls back to the modulator list by
    // default.
    const GS_ValueMenu* modulationMenu = nullptr;
};

// One matrix module to add: its Source and Via values and one Dest value per slot. The length of
// destinations sets how many slots the module has: MM3 lists one value and has no Dest2.
struct Module {
    const char* name;
    float source, via;
    std::vector<float> destinations;
};

// A fake editor interface holding the target module "Env", the matrix modules a test lists and a
// fixed modulator list.
class MatrixView : public gs::test::FakeView {
public:
    explicit MatrixView(const std::vector<Module>& modules)
    {
        const std::int32_t env = addModule("Env");
        // strncpy fills the display name with at most 23 bytes, padding the rest with zeros after
        // "Env".
        std::strncpy(ModuleInfo[static_cast<std::size_t>(env)].displayName, "Env", 23);
        for (std::int32_t p = 0; p < kTargets; ++p)
            addParameter(env, ("P" + std::to_string(p)).c_str(), ("Env P" + std::to_string(p)).c_str(), 1, 0, 10, 0, 0x8);
        // Matrix modules follow Env, so their own parameters get IDs above the 50 targets.
        for (const Module& m : modules) addMatrixModule(m.name, m.source, m.via, m.destinations);
        // The row index is the source value: 3 is "LFO 1", 5 is "LFO 3" and 0 is "none". Six rows
        // mean that 6 is already past the end.
        setModulators({"none", "Env 1", "Env 2", "LFO 1", "LFO 2", "LFO 3"});
    }
    // "MODULE:Parameter" of parameter `index`.
    std::string label(std::int32_t index)
    {
        const GS_parameter* p = getParamInfo(index, false);
        // For a write to MM2's second Dest this gives "MM2:Dest2".
        return std::string(getModuleInfo(p->moduleID)->shortID) + ":" + p->shortName;
    }
    std::vector<std::pair<std::string, float>> labelledWrites()
    {
        std::vector<std::pair<std::string, float>> out;
        // Keeps the order of the writes, so tests can compare whole write sequences.
        for (const auto& [index, value] : writtenPairs()) out.emplace_back(label(index), value);
        return out;
    }
    float valueOf(const char* module, const char* parameter)
    {
        // findParameter's result is dereferenced without a check, so the module and parameter must
        // exist.
        return getParameterValue(findParameter(module, parameter)->ParamID, false);
    }
};

struct MatrixFixture {
    // `more` adds to the interface before the editor starts.
    explicit MatrixFixture(const std::vector<Module>& modules, const std::function<void(MatrixView&)>& more = {})
        : view(modules)
    {
        // Runs before the view manager is made, so modules it adds are present when the editor
        // starts.
        if (more) more(view);
        viewMan = gs::test::makeViewManOf<ValueMenuViewMan>(&view, nullptr, nullptr);
    }
    ~MatrixFixture()
    {
        // beforeDelete comes before the reset, and captureLog keeps the teardown's log out of the
        // test output.
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    // Names of the history's steps, each followed by its children's names.
    std::vector<std::string> undoNames()
    {
        std::vector<std::string> names;
        // Walks the top-level steps and one level of children. A step with six children therefore
        // yields seven names, with the step's own name first.
        for (GS_Tree* step = viewMan->getUndoHistory(); step != nullptr; step = step->nextSibling) {
            names.emplace_back(step->getName());
            for (GS_Tree* c = step->firstChild; c != nullptr; c = c->nextSibling) names.emplace_back(c->getName());
        }
        return names;
    }
    const GS_View_Modulation::ModMatrix& matrix(const char* name)
    {
        for (const auto& m : view.getModulationInterface().matrices)
            if (std::strcmp(m.module->shortID, name) == 0) return m;
        // On a miss, the failure is recorded and a static matrix with no module is returned, so
        // the test carries on without a dangling reference.
        ADD_FAILURE() << name;
        static const GS_View_Modulation::ModMatrix none{nullptr, nullptr, 0};
        return none;
    }

    // Declared before viewMan, so the view exists when viewMan is built with its address.
    MatrixView view;
    std::unique_ptr<ValueMenuViewMan> viewMan;
};

// (source, module, slot, target) of each route.
std::vector<std::string> describe(const std::vector<ModulationAssignment>& routes)
{
    std::vector<std::string> out;
    for (const ModulationAssignment& r : routes)
        out.push_back(std::to_string(r.source) + " " + r.matrix.module->shortID + ":" + std::to_string(r.slot) + " -> " +
                      std::to_string(r.target->ParamID) + " of " + r.targetModule->shortID);
    return out;
}

// MM1's second Dest is 0 and MM4's first is 0.5, both empty slots. MMx also routes source 3. MM4
// has Source 0 yet routes to 7 in its second slot.
const std::vector<Module> kRoutes = {{"MM1", 3, 0, {12, 0}},
                                     {"MM2", 3, 0, {40, 41}},
                                     {"MM3", 5, 0, {12}},
                                     {"MMx", 3, 0, {7}},
                                     {"MM4", 0, 0, {0.5f, 7}}};

TEST(ModMatrixModel, RoutesAreCollectedBySourceAndByTarget)
{
    MatrixFixture f(kRoutes);
    const GS_View_Modulation::Interface& model = f.view.getModulationInterface();
    ASSERT_EQ(model.matrices.size(), 4u);  // MMx is no whole "MM" and digits name

    // MMx carries source 3 to 7 but is not in the model; a Dest of 0 or 0.5 is an empty slot.
    EXPECT_EQ(describe(collectSourceAssignments(model, 3)),
              (std::vector<std::string>{"3 MM1:0 -> 12 of Env", "3 MM2:0 -> 40 of Env", "3 MM2:1 -> 41 of Env"}));
    // Source 0 is a real source here: MM4 carries it to 7, while MM4's 0.5 slot is skipped.
    EXPECT_EQ(describe(collectSourceAssignments(model, 0)), (std::vector<std::string>{"0 MM4:1 -> 7 of Env"}));
    // No module has Source 4.
    EXPECT_TRUE(collectSourceAssignments(model, 4).empty());

    // By target: every module's Source, 0 included.
    EXPECT_EQ(describe(collectTargetAssignments(model, 12)),
              (std::vector<std::string>{"3 MM1:0 -> 12 of Env", "5 MM3:0 -> 12 of Env"}));
    // Only MM4 is found, although MMx also routes to 7, because MMx is not among the model's
    // matrices.
    EXPECT_EQ(describe(collectTargetAssignments(model, 7)), (std::vector<std::string>{"0 MM4:1 -> 7 of Env"}));
    EXPECT_TRUE(collectTargetAssignments(model, 13).empty());
    // 0 and below name empty slots, never a route to the first parameter.
    EXPECT_TRUE(collectTargetAssignments(model, 0).empty());
    EXPECT_TRUE(collectTargetAssignments(model, -1).empty());

    // Slot 1 maps to the one-based name "Dest2".
    EXPECT_EQ(findModMatrixParameter(f.matrix("MM2"), "Dest", 1), f.view.findParameter("MM2", "Dest2"));
    // MM3 has a single Dest, so slot 1 has no parameter.
    EXPECT_EQ(findModMatrixParameter(f.matrix("MM3"), "Dest", 1), nullptr);
}

// Dest values come from presets: one beyond the parameters, or one whose record names a module
// that is not there, is no route.
TEST(ModMatrixModel, RoutesToMissingRecordsAreSkipped)
{
    // 9999 lies beyond every parameter ID.
    MatrixFixture f({{"MM1", 3, 0, {12, 9999}}, {"MM2", 3, 0, {14}}});
    // 77 names no module, so parameter 14 becomes a route to a missing record.
    f.view.record(14).moduleID = 77;
    const GS_View_Modulation::Interface& model = f.view.getModulationInterface();
    EXPECT_EQ(describe(collectSourceAssignments(model, 3)), (std::vector<std::string>{"3 MM1:0 -> 12 of Env"}));
    EXPECT_TRUE(collectTargetAssignments(model, 9999).empty());
    // MM2's only route points at parameter 14, whose module is gone, so no route to 14 is
    // collected.
    EXPECT_TRUE(collectTargetAssignments(model, 14).empty());
}

TEST(ModMatrixModel, SourceNamesComeFromTheValueMenuElseTheModulatorList)
{
    MatrixFixture f(kRoutes);
    const GS_View_Modulation::Interface& model = f.view.getModulationInterface();
    // Only values 3 and 4 have menu text. Value 5 must fall back to the list's row, "LFO 3".
    const GS_ValueMenuEntry entries[] = {{3, FixedString32("LFO One")}, {4, FixedString32("LFO Two")}};
    const GS_ValueMenu menu{entries, 2};
    struct Case {
        const char* why;
        bool withMenu;
        std::int32_t source;
        const char* name;
    };
    const Case cases[] = {
        {"the menu's text for its value", true, 3, "LFO One"},
        {"a value the menu lacks: the list's row", true, 5, "LFO 3"},
        {"no menu: the list's row", false, 3, "LFO 1"},
        {"no menu, row 0", false, 0, "none"},
        {"the list's end names nothing", false, 6, ""},
        {"far beyond the list", false, 1000, ""},
        {"below the list", false, -1, ""},
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so each case sets or clears the menu itself.
        f.viewMan->modulationMenu = c.withMenu ? &menu : nullptr;
        EXPECT_EQ(modulationSourceName(model, c.source), c.name) << c.why;
    }
}

TEST(ModMatrixModel, ResettingASlotWritesEachPresentParameterWithItsOwnUndoRecord)
{
    MatrixFixture f(kRoutes);
    const std::int32_t depth2 = f.view.findParameter("MM2", "Depth2")->ParamID;
    // Depth2 is set to 37 so its undo record has a before-value that differs from the 0 the reset
    // writes.
    f.view.setValue(depth2, 37);
    // Slot 1 is the second slot, so the writes go to the parameters ending in 2.
    resetMatrixSlot(f.matrix("MM2"), 1);
    EXPECT_EQ(f.view.labelledWrites(), (std::vector<std::pair<std::string, float>>{{"MM2:Dest2", -1},
                                                                                  {"MM2:Depth2", 0},
                                                                                  {"MM2:Qntze2", 0},
                                                                                  {"MM2:Curve2", 0},
                                                                                  {"MM2:Rect2", 0},
                                                                                  {"MM2:SH2", 0},
                                                                                  {"MM2:Slew2", 0}}));
    captureLog([&] { f.viewMan->checkUndoObjects(); });
    // Seven names: one top-level step and its six children, as the checks below on the first step
    // and its first child show.
    EXPECT_EQ(f.undoNames(), std::vector<std::string>(7, "Change Parameter"));
    // Each record holds the value from before the write.
    auto* first = dynamic_cast<GS_ViewControl_ParameterUndo*>(f.viewMan->getUndoHistory());
    ASSERT_NE(first, nullptr);
    // 41 is MM2's second Dest value from kRoutes.
    EXPECT_EQ(first->getValueBefore(), 41);
    auto* second = dynamic_cast<GS_ViewControl_ParameterUndo*>(first->firstChild);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getParameter()->ParamID, depth2);
    EXPECT_EQ(second->getValueBefore(), 37);
    // A single undo takes back all seven writes together.
    captureLog([&] { f.viewMan->undo(); });
    EXPECT_EQ(f.view.valueOf("MM2", "Dest2"), 41);
    EXPECT_EQ(f.view.valueOf("MM2", "Depth2"), 37);
}

TEST(ModMatrixModel, ResettingSkipsTheParametersAModuleLacks)
{
    // MM9 is built by hand with only Source, Via, Dest1 and Slew1, so the reset must skip Depth1,
    // Qntze1 and the others it lacks.
    MatrixFixture f({}, [](MatrixView& view) {
        const std::int32_t m = view.addModule("MM9");
        view.addParameter(m, "Source", "Source", 1, 0, 10, 3);
        view.addParameter(m, "Via", "Via", 1, 0, 10, 0);
        view.addParameter(m, "Dest1", "Dest1", 1, -1, 100, 12);
        // The reset then writes 1 to Slew1, which shows it writes each parameter's default value
        // rather than a fixed 0.
        view.record(view.addParameter(m, "Slew1", "Slew1", 1, 0, 100, 8)).defaultValue = 1;
    });
    resetMatrixSlot(f.matrix("MM9"), 0);
    EXPECT_EQ(f.view.labelledWrites(), (std::vector<std::pair<std::string, float>>{{"MM9:Dest1", 0}, {"MM9:Slew1", 1}}));
    captureLog([&] { f.viewMan->checkUndoObjects(); });
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Change Parameter", "Change Parameter"}));
}

// Claiming a slot: which module takes the route, what is written, and that only the Dest write
// can be undone (to the value it had just before).
TEST(ModMatrixModel, ClaimingASlot)
{
    using Writes = std::vector<std::pair<std::string, float>>;
    // Preparing a whole module clears Via and both slots, sets Source to the resolved 3, and then
    // writes the target's ID 12 into Dest1. Dest1 is written twice, and the last write is the
    // claim.
    const Writes prepareMM1 = {{"MM1:Via", 0},    {"MM1:Dest1", -1}, {"MM1:Dest2", -1}, {"MM1:Depth1", 0},
                               {"MM1:Depth2", 0}, {"MM1:Source", 3}, {"MM1:Dest1", 12}};
    struct Case {
        const char* why;
        std::vector<Module> modules;
        const char* sourceName;
        std::int32_t sourceIndex;
        // The index after the call. It stays -1 when there is no matrix module, and it is 0 for a
        // name that is not in the list.
        std::int32_t resolvedIndex;
        Writes writes;
        // Whether the log mentions a used slot, "not free", on the way to the result.
        bool notFree;
    };
    const Case cases[] = {
        {"two free modules: the first is prepared",
         {{"MM1", 0, 0, {-1, -1}}, {"MM2", 0, 0, {-1, -1}}}, "LFO 1", -1, 3, prepareMM1, false},
        {"a later module with the source and a free Dest1 is reused; the earlier free one stays",
         {{"MM1", 0, 0, {-1, -1}}, {"MM2", 3, 0, {-1, -1}}}, "LFO 1", -1, 3,
         {{"MM2:Depth1", 0}, {"MM2:Dest1", 12}}, false},
        {"Dest1 used, Dest2 free: Dest2 takes it",
         {{"MM1", 3, 0, {40, -1}}}, "LFO 1", -1, 3, {{"MM1:Depth2", 0}, {"MM1:Dest2", 12}}, true},
        {"the source with Via set, no slot used: the module itself is prepared",
         {{"MM1", 3, 2, {-1, -1}}}, "LFO 1", -1, 3, prepareMM1, false},
        {"the source with Via set and a slot used: the first free module is prepared",
         {{"MM2", 3, 2, {40, -1}}, {"MM1", 0, 0, {-1, -1}}}, "LFO 1", -1, 3, prepareMM1, true},
        {"none free and none reusable", {{"MM1", 4, 0, {40, 41}}}, "LFO 1", -1, 3, {}, true},
        {"no matrix module", {}, "LFO 1", -1, -1, {}, false},
        {"a name not in the list resolves to 0, which a Source of 0 carries",
         {{"MM1", 0, 0, {-1, -1}}}, "Nope", -1, 0, {{"MM1:Depth1", 0}, {"MM1:Dest1", 12}}, false},
        {"an index the caller holds is not looked up again",
         {{"MM1", 5, 0, {40, -1}}}, "LFO 1", 5, 5, {{"MM1:Depth2", 0}, {"MM1:Dest2", 12}}, true},
        {"MMx takes part", {{"MMx", 3, 0, {-1, -1}}}, "LFO 1", -1, 3, {{"MMx:Depth1", 0}, {"MMx:Dest1", 12}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case gets a fresh fixture, so writes and undo history do not carry over between
        // cases.
        MatrixFixture f(c.modules);
        // A value of -1 asks claimMatrixSlot to resolve the source by name. It writes the resolved
        // index back here.
        std::int32_t index = c.sourceIndex;
        GS_parameter* dest = nullptr;
        const std::string log = captureLog([&] {
            // The target is parameter 12, Env P12.
            dest = claimMatrixSlot(f.viewMan.get(), c.sourceName, index, f.view.getParamInfo(12, false), nullptr);
        });
        // rfind with a start position of 0 matches only at the log's start, so this checks that
        // the log begins with that line.
        EXPECT_EQ(log.rfind("setting up Matrix for " + std::string(c.sourceName) + " on Env:Env P12\n", 0), 0u) << log;
        EXPECT_EQ(log.find("not free") != std::string::npos, c.notFree) << log;
        EXPECT_EQ(f.view.labelledWrites(), c.writes);
        EXPECT_EQ(index, c.resolvedIndex);
        if (c.writes.empty()) {
            EXPECT_EQ(dest, nullptr);
            EXPECT_NE(log.find("MatrixTarget is nullptr :-(\n"), std::string::npos) << log;
            // On failure no undo record is left open.
            EXPECT_EQ(f.viewMan->getOpenUndoObject(), nullptr);
            continue;
        }
        ASSERT_NE(dest, nullptr);
        // The returned Dest is the last parameter written.
        EXPECT_EQ(f.view.label(dest->ParamID), c.writes.back().first);
        captureLog([&] { f.viewMan->checkUndoObjects(); });
        EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Change Modulation Dest"}));
        // Undo takes back the Dest write only.
        const std::size_t before = f.view.writtenPairs().size();
        captureLog([&] { f.viewMan->undo(); });
        const Writes all = f.view.labelledWrites();
        // The undo adds exactly one write on top of those before it.
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back().first, c.writes.back().first);
        // In every case the claimed Dest held -1 just before the claim: it was free, or a
        // preparation had just cleared it.
        EXPECT_EQ(all.back().second, -1.0f);
    }
}

}  // namespace
