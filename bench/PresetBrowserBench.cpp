// The preset browser's layout and its messages, measured in floors (bench/SurfaceFloor.h) in
// the same run, over a tag description of 200 feature tags: the whole browser laid out again
// and redrawn with its tag filter showing 200 tag buttons (budget 1 floor), and a burst of 100
// folder selections (message kFolderSelected) followed by the filter's row work against one frame of that
// row work with the browser laid out and drawn ("per_base", budget 1.2: a burst looks each of
// the browser's pieces up once and clears only what is set, the filter's messages only set
// requests, the rows are built in the pass).
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/Controls/presets/GS_View_PresetBrowser.h"
#include "GS_View/Controls/presets/GS_View_TagFilter.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Layout.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/EngineView.h"
#include "bench/PresetBenchDatabase.h"
#include "bench/support/SurfaceFloor.h"
#include "presets/GS_MetaHeader.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_TagsDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFeatureTags = 200;

class BrowserBenchRoot : public GS_ViewControl {
public:
    explicit BrowserBenchRoot(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {0, 0, 1200, 600}) {}
    const char* getTypeName() override { return "BrowserBenchRoot"; }
};

// The base view manager measures text with the context it is lent, as the platform one does
// with its own.
class BrowserBenchViewMan : public GS_ViewMan {
public:
    using GS_ViewMan::GS_ViewMan;
    GS_Context* getContext() override { return context; }
    GS_Context* context = nullptr;
};

// An editor over the product engine whose list "Presets" has a ready database with the tag
// groups "Categories" (one child group) and "Features" (200 tags), and a browser with its
// columns, the tag filter in search mode and the list; made once per process under TMPDIR and
// removed at exit.
class BrowserBench {
public:
    BrowserBench()
    {
        path = gs::bench::makeBenchFolder("gs-preset-browser-bench");
        fs::create_directories(path / "User");
        {
            GS_Sqlite::Database tags((path / "Bench.tagsdb").c_str());
            GS_Tags::createTagDatabase(tags, "Quorivane_Presets");
            std::string definition = "Favourites: 8\nCategories:\n'Hall:Big, Hall:Dark'\nFeatures:\n'";
            for (int i = 0; i < kFeatureTags; ++i) definition += (i > 0 ? ", Feature " : "Feature ") + std::to_string(i);
            definition += "'\n";
            GS_Tags::DatabaseCreationDelegate delegate(tags);
            GS_Parser::parse(definition.data(), definition.size(), delegate);
        }
        database = gs::bench::makeBenchDatabase(path, {"User"}, path / "Bench.tagsdb");
        gs::bench::makeReady(*database->impl);

        engine = gs::bench::makeBenchEngine("VST3");
        view = std::make_unique<gs::bench::EngineView>(engine.get());
        viewMan = std::make_unique<BrowserBenchViewMan>(view.get(), nullptr, nullptr);
        viewMan->setProcessDescription(*engine->getProcessDescription());
        context = std::make_unique<GS_PixelContext>();
        context->setSize(gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight);
        viewMan->context = context.get();
        viewMan->addControl(new BrowserBenchRoot(viewMan.get()), nullptr);
        list = gs::bench::openPresetList(*view);
        list->setDatabase(database);
        gs::bench::addDatabaseFolders(*list, path, {"User"});
        list->setSelectedFolder(list->findFolder("/User"), false);

        GS_Rect rect{0, 0, 1200, 600};
        browser = static_cast<GS_View_PresetBrowser*>(GS_View_PresetBrowser::create(viewMan.get(), &rect));
        browser->columns = 4;
        browser->spacing = 4;
        browser->marginH = 4;
        browser->marginV = 4;
        viewMan->addControl(browser, nullptr);
        GS_ViewControl* first = add<GS_Layout::Stack>(browser, "_PresetManagerStack", {0, 0, 300, 600});
        GS_ViewControl* frame = add<GS_Layout::Stack>(first, "_TagFilterFrameStack", {0, 0, 300, 600});
        filter = add<GS_View_TagFilter>(frame, "_TagFilterView", {0, 0, 300, 600});
        filter->setResizeModeY(GS_Layout::ResizePolicy::kFlexible);
        add<GS_Layout::Stack>(browser, "_PresetSelectorStack", {0, 0, 600, 600});
        add<GS_Layout::Stack>(browser, "_PresetInspectorStack", {0, 0, 300, 600});
        browser->setVisible(true, GS_ViewControl::kAllLayers, false);
        filter->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
        browser->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
        browser->receiveMessage(nullptr, GS_Message::kBrowserShowSearch, 0, const_cast<char*>("Presets"));
        filter->updateLayout();
        if (countButtons(filter) < kFeatureTags) std::abort();
        for (const auto& group : database->impl->tagDescription.groups)
            if (group->name == "Hall") hallGroup = static_cast<std::int32_t>(group->tagGroupID);
    }
    ~BrowserBench()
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

    template <typename T>
    T* add(GS_ViewControl* parent, const char* name, GS_Rect rect)
    {
        T* made = static_cast<T*>(T::create(viewMan.get(), &rect));
        made->setName(name);
        parent->addChildControl(made, GS_ViewControl::kAllLayers, false);
        return made;
    }
    static int countButtons(GS_ViewControl* control)
    {
        int n = 0;
        for (GS_ViewControl* c = control->firstChildControl(); c != nullptr; c = c->nextSiblingControl())
            n += (std::string(c->getTypeName()) == "StateButton" ? 1 : 0) + countButtons(c);
        return n;
    }
    // The browser's column layout, then the filter's rows laid out and everything drawn.
    void relayoutAndRedraw()
    {
        browser->updateColumns();
        if (auto* stack = dynamic_cast<GS_Layout::Stack*>(filter->firstChildControl())) stack->setNeedsLayout();
        GS_Rect all{0, 0, 1200, 600};
        browser->paint(context.get(), all, true, false, false);
    }
    // One layout pass of the view manager's clients, as the host view runs it before painting.
    void layoutPass() { filter->updateLayout(); }

    fs::path path;
    std::shared_ptr<GS_Presets::Database> database;
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<gs::bench::EngineView> view;
    std::unique_ptr<BrowserBenchViewMan> viewMan;
    std::unique_ptr<GS_PixelContext> context;
    ModulePresetList* list = nullptr;
    GS_View_PresetBrowser* browser = nullptr;
    GS_View_TagFilter* filter = nullptr;
    std::int32_t hallGroup = 0;
};

BrowserBench& bench()
{
    static BrowserBench made;
    return made;
}

void BM_PresetBrowser_RelayoutAndRedraw200Tags(benchmark::State& state)
{
    BrowserBench& b = bench();
    gs::bench::runAgainstFloor(state, [&] { b.relayoutAndRedraw(); });
    state.counters["tag_buttons"] = BrowserBench::countButtons(b.filter);
    state.counters["budget"] = 1;
}
BENCHMARK(BM_PresetBrowser_RelayoutAndRedraw200Tags)->Iterations(50)->Unit(benchmark::kMillisecond);

// Asks the filter for its row work: the open sub-group changes at every call, so that the
// pass after it rebuilds the open group's row, the states and the chips.
void requestRows(BrowserBench& b)
{
    static bool flip = false;
    flip = !flip;
    b.filter->receiveMessage(nullptr, GS_Message::kShowTagGroup, flip ? b.hallGroup : 0, nullptr);
}

// 100 folder selections reach the browser and the filter, then one layout pass does the work.
void messageBurst(BrowserBench& b)
{
    requestRows(b);
    for (int i = 0; i < 100; ++i) {
        b.browser->receiveMessage(nullptr, GS_Message::kFolderSelected, 0, const_cast<char*>("Presets"));
        b.filter->receiveMessage(nullptr, GS_Message::kFolderSelected, 0, const_cast<char*>("Presets"));
    }
    b.layoutPass();
}

// The pass the burst is compared with: the browser's columns and the filter's rows laid out
// again, the open group's row rebuilt, and everything drawn, as one frame after a change.
void onePass(BrowserBench& b)
{
    requestRows(b);
    b.layoutPass();
    b.relayoutAndRedraw();
}

void BM_PresetBrowser_MessageBurst116x100(benchmark::State& state)
{
    BrowserBench& b = bench();
    gs::bench::runAgainstFloor(state, [&] { messageBurst(b); });
    const double base = gs::bench::bestOf([&] { onePass(b); }, 7);
    const double best = gs::bench::bestOf([&] { messageBurst(b); }, 7);
    gs::bench::reportAgainstBase(state, best, base, 1.2);
}
BENCHMARK(BM_PresetBrowser_MessageBurst116x100)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
