// The preset views' paints and the list view's Shift range, measured in floors
// (bench/SurfaceFloor.h) in the same run: the list view with 10,000 presets shown, all of them
// selected, redrawn (budget 1 floor); the folder tree with 5,000 visible folders redrawn, the
// rows collected on every paint (budget 1 floor); a Shift range of 2,000 rows against one of
// 200 rows ("per_base", budget 11: each row's selection change is announced, so the range
// must cost the same per row however long the selection gets).
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/Controls/presets/GS_View_PresetManager.h"
#include "GS_View/Controls/presets/GS_View_PresetSelector.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/EngineView.h"
#include "bench/PresetBenchDatabase.h"
#include "bench/support/SurfaceFloor.h"
#include "presets/GS_PresetDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kPresets = 10'000;
constexpr int kFolderBanks = 50;
constexpr int kFoldersPerBank = 99;  // with the banks and the roots: 5,000 visible rows

class ViewsBenchRoot : public GS_ViewControl {
public:
    explicit ViewsBenchRoot(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {0, 0, 1200, 600}) {}
    const char* getTypeName() override { return "ViewsBenchRoot"; }
};

// An editor over the product engine whose preset list "Presets" has a ready database of
// "User/Big" (10,000 rows, all shown) and "User/Tree" (50 banks of 99 folders, all expanded);
// made once per process under TMPDIR and removed at exit.
class ViewsBench {
public:
    ViewsBench()
    {
        path = gs::bench::makeBenchFolder("gs-preset-views-bench");
        fs::create_directories(path / "Local");
        fs::create_directories(path / "User" / "Big");
        for (int bank = 0; bank < kFolderBanks; ++bank)
            for (int sub = 0; sub < kFoldersPerBank; ++sub)
                fs::create_directories(path / "User" / "Tree" / ("Bank " + std::to_string(bank)) /
                                       ("Folder " + std::to_string(sub)));
        database = gs::bench::makeBenchDatabase(path);
        GS_Presets::Database::Impl& impl = *database->impl;
        impl.connection.execute("BEGIN;");
        for (int i = 0; i < kPresets; ++i)
            impl.insertPresetRow("Preset " + std::to_string(i), 1, "/User/Big", 0, "", "", "", "", 0, false);
        impl.connection.execute("COMMIT;");
        gs::bench::makeReady(impl);

        engine = gs::bench::makeBenchEngine("VST3");
        view = std::make_unique<gs::bench::EngineView>(engine.get());
        viewMan = std::make_unique<GS_ViewMan>(view.get(), nullptr, nullptr);
        viewMan->setProcessDescription(*engine->getProcessDescription());
        viewMan->addControl(new ViewsBenchRoot(viewMan.get()), nullptr);
        list = gs::bench::openPresetList(*view);
        list->setDatabase(database);
        gs::bench::addDatabaseFolders(*list, path);
        PresetFolder::visitAll(list->getRootFolder(), [](PresetFolder& folder) { folder.setExpanded(true); });
        list->setSelectedFolder(list->findFolder("/User/Big"), false);
        if (list->getShownPresets().size() != static_cast<std::size_t>(kPresets)) std::abort();

        GS_Rect listBounds{0, 0, 600, 600};
        selector = static_cast<GS_View_PresetSelector*>(GS_View_PresetSelector::create(viewMan.get(), &listBounds));
        viewMan->addControl(selector, nullptr);
        selector->setModuleName("Presets");
        GS_Rect treeBounds{600, 0, 600, 600};
        tree = static_cast<GS_View_PresetManager*>(GS_View_PresetManager::create(viewMan.get(), &treeBounds));
        viewMan->addControl(tree, nullptr);
        tree->setModuleName("Presets");
        context = std::make_unique<GS_PixelContext>();
        context->setSize(gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight);
    }
    ~ViewsBench()
    {
        list->setDatabase(nullptr);
        viewMan->beforeDelete();
        viewMan.reset();
        view.reset();
        engine.reset();
        database.reset();
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    fs::path path;
    std::shared_ptr<GS_Presets::Database> database;
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<gs::bench::EngineView> view;
    std::unique_ptr<GS_ViewMan> viewMan;
    ModulePresetList* list = nullptr;
    GS_View_PresetSelector* selector = nullptr;
    GS_View_PresetManager* tree = nullptr;
    std::unique_ptr<GS_PixelContext> context;
};

ViewsBench& views()
{
    static ViewsBench bench;
    return bench;
}

// The list view with 10,000 presets shown and selected, scrolled to the middle.
void BM_PresetViews_ListPaintAllSelected(benchmark::State& state)
{
    ViewsBench& bench = views();
    bench.list->selectAll();
    bench.selector->setScrollOffset(kPresets / 2);
    gs::bench::runAgainstFloor(state, [&] { bench.selector->draw(bench.context.get()); });
    state.counters["budget"] = 1;
}
BENCHMARK(BM_PresetViews_ListPaintAllSelected)->Iterations(200)->Unit(benchmark::kMillisecond);

// The folder tree with 5,000 visible folders, its rows collected on every paint.
void BM_PresetViews_TreePaint5000Folders(benchmark::State& state)
{
    ViewsBench& bench = views();
    bench.tree->setScrollOffset(2'500);
    bench.tree->draw(bench.context.get());
    if (bench.tree->getRowCount() < 5'000) std::abort();
    gs::bench::runAgainstFloor(state, [&] { bench.tree->draw(bench.context.get()); });
    state.counters["rows"] = bench.tree->getRowCount();
    state.counters["budget"] = 1;
}
BENCHMARK(BM_PresetViews_TreePaint5000Folders)->Iterations(50)->Unit(benchmark::kMillisecond);

// A Shift click on row `range` with the first row current and alone selected: the range's
// rows are appended one by one, each change announced.
void shiftOnce(ViewsBench& bench, int range)
{
    bench.list->clearSelection();
    bench.list->addToSelection(bench.list->getShownPresets()[0]);
    bench.selector->setScrollOffset(range);
    bench.selector->draw(bench.context.get());
    vec2 point{20, 8};
    bench.selector->mouseDown(&point, GS_Modifiers::kShift);
    if (bench.list->getSelectedPaths().size() != static_cast<std::size_t>(range + 1)) std::abort();
}

void BM_PresetViews_ShiftRange2000(benchmark::State& state)
{
    ViewsBench& bench = views();
    const PresetListItem& first = bench.list->getShownPresets()[0];
    bench.list->setCurrentPreset(first.getName().c_str(), first.getExtension().c_str(), first.getPresetID(), true);
    gs::bench::runAgainstFloor(state, [&] { shiftOnce(bench, 2'000); });
    // Best against best: on a shared machine a mean of a few runs is mostly the neighbours.
    const double base = gs::bench::bestOf([&] { shiftOnce(bench, 200); }, 7);
    const double best = gs::bench::bestOf([&] { shiftOnce(bench, 2'000); }, 7);
    gs::bench::reportAgainstBase(state, best, base, 11);
}
BENCHMARK(BM_PresetViews_ShiftRange2000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
