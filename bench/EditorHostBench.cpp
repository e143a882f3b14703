// Editor drawing through the host view, the way a host shows the editor: the view manager's
// tick turns dirty rectangles into invalidations of the host view, and the window's display
// pass paints them through the view into the window's surface. Each row is one tick plus the
// window's displayIfNeeded, reported in floors beside one full-surface source-over pass
// (bench/SurfaceFloor.h):
// - one 48 × 48 region of the fallback screen (the editor without its GUI Script);
// - the fallback screen repainted whole;
// - the product's skin repainted whole at backing scale 1 and 2;
// - one knob following the host on the product's skin (the host's parameter change, the
//   tick, the paint of its region), also as a share of the whole repaint at scale 1
//   ("of_full_redraw");
// - one knob moved from the editor: the same, and the information display at the bottom of
//   the editor showing the new value, so that the window paints the box around both regions
//   as the desktop does (also "of_full_redraw").
// The small rows are timed in batches of kSmallBatch calls, so that reading the clock does
// not count.

#include "GS_AudioUnit/GS_CocoaView.h"
#include "GS_View/Controls/GS_ControlFactories.h"
#include "GS_View/GS_Cocoa_ViewMan.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "bench/EngineView.h"
#include "bench/StartFolders.h"
#include "bench/SurfaceFloor.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/ColourSpace.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

namespace ak = gs::plat::appkit;
using gs::bench::EngineView;
using gs::bench::StartFolders;

constexpr int kSmallBatch = 16;

// The product engine's editor embedded in a window as the VST paths embed it, in a temporary
// home; with `productSkin` the product folder holds the product's GUI Script, else the
// editor shows its fallback screen.
class HostedEditor {
public:
    HostedEditor(double backingScale, bool productSkin)
    {
        installControlFactories();
        engine = std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID);
        engine->setHostName("Bench");
        engine->setPluginAPI("VST");
        engine->engage();
        const SFolderNames names{"nolt", "Quorivane", ""};
        const auto product = SFindPluginDirectory(SDirectoryType::ProductSupport, 1, &names, SDirectoryMode::CreateMissing);
        if (!product) std::abort();
        const std::filesystem::path scripts = std::filesystem::path(product->string()) / "Scripts";
        std::filesystem::create_directories(scripts);
        if (productSkin)
            std::filesystem::copy_file(folders.scripts / "Quorivane.txt", scripts / "Quorivane.txt",
                                       std::filesystem::copy_options::overwrite_existing);
        else std::filesystem::remove(scripts / "Quorivane.txt");

        screen = std::make_unique<ak::Screen>(ak::Rect{0, 0, 2560, 1600}, ak::Rect{0, 0, 2560, 1575}, backingScale,
                                              gs::plat::graphics::ColourSpace::make(std::nullopt));
        editorInterface = std::make_unique<EngineView>(engine.get());
        view = new GS_Quorivane_Coco2View(ak::Rect{0, 0, 480, 480});
        viewMan = std::make_unique<GS_Cocoa_ViewMan>(editorInterface.get(), nullptr, this, view);
        view->setViewMan(viewMan.get(), false);
        GS_ProcessDescription description = *engine->getProcessDescription();
        viewMan->setProcessDescription(description);
        GS_Rect rect{};
        viewMan->setUpGUI(&description, &rect);
        window = std::make_unique<ak::Window>(ak::Rect{0, 0, rect.width, rect.height}, screen.get());
        view->embed(window->contentView(), &rect);
        fb = engine->getParameterIndex("FDN", "FB");
        frame();  // the first frame and its timing lines
    }
    ~HostedEditor()
    {
        view->setViewMan(nullptr, false);
        view->removeFromSuperview();
        editorInterface->deleteModulePresetLists();
        viewMan->beforeDelete();
        viewMan.reset();
        view->release();
        window.reset();
        editorInterface.reset();
        engine.reset();
        gs::plat::graphics::setCurrentColourSpace(nullptr);
    }
    HostedEditor(const HostedEditor&) = delete;
    HostedEditor& operator=(const HostedEditor&) = delete;

    // One frame: the tick, then the window's display pass.
    void frame()
    {
        viewMan->timerTick();
        window->displayIfNeeded();
    }

    StartFolders folders;
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<ak::Screen> screen;
    std::unique_ptr<EngineView> editorInterface;
    GS_Quorivane_Coco2View* view = nullptr;
    std::unique_ptr<GS_Cocoa_ViewMan> viewMan;
    std::unique_ptr<ak::Window> window;
    std::int32_t fb = -1;
};

void BM_Host_TickAndRegion48(benchmark::State& state)
{
    HostedEditor editor(1.0, false);
    const GS_Rect region{100, 320, 48, 48};
    gs::bench::runAgainstFloor(
        state,
        [&] {
            editor.viewMan->invalidateRect(&region);
            editor.frame();
        },
        kSmallBatch);
}
BENCHMARK(BM_Host_TickAndRegion48)->Unit(benchmark::kMillisecond);

void BM_Host_FullRepaintFallback(benchmark::State& state)
{
    HostedEditor editor(1.0, false);
    gs::bench::runAgainstFloor(state, [&] {
        editor.viewMan->redrawAll();
        editor.frame();
    });
}
BENCHMARK(BM_Host_FullRepaintFallback)->Unit(benchmark::kMillisecond);

double productRedrawSeconds = 0;

double productRedraw(benchmark::State& state, double backingScale)
{
    HostedEditor editor(backingScale, true);
    return gs::bench::runAgainstFloor(state, [&] {
        editor.viewMan->redrawAll();
        editor.frame();
    });
}

void BM_Host_FullRedrawProductSkin_1x(benchmark::State& state) { productRedrawSeconds = productRedraw(state, 1.0); }
BENCHMARK(BM_Host_FullRedrawProductSkin_1x)->Unit(benchmark::kMillisecond);

void BM_Host_FullRedrawProductSkin_2x(benchmark::State& state) { productRedraw(state, 2.0); }
BENCHMARK(BM_Host_FullRedrawProductSkin_2x)->Unit(benchmark::kMillisecond);

// The FB knob set to a new value per call through `change` (editor, value), then one frame;
// also as a share of the whole repaint at scale 1.
template <typename Change>
void knobRow(benchmark::State& state, Change change)
{
    HostedEditor editor(1.0, true);
    int i = 0;
    const double perCall = gs::bench::runAgainstFloor(
        state,
        [&] {
            const float value = static_cast<float>(++i % 100);
            change(editor, value);
            editor.frame();
        },
        kSmallBatch);
    if (perCall > 0 && productRedrawSeconds > 0) state.counters["of_full_redraw"] = perCall / productRedrawSeconds;
}

void BM_Host_KnobFollowsHost(benchmark::State& state)
{
    knobRow(state, [](HostedEditor& editor, float value) { editor.editorInterface->extern_setParameter(editor.fb, &value, 0); });
}
BENCHMARK(BM_Host_KnobFollowsHost)->Unit(benchmark::kMillisecond);

void BM_Host_OneKnobMoved(benchmark::State& state)
{
    knobRow(state, [](HostedEditor& editor, float value) { editor.editorInterface->view_setParameter(editor.fb, &value); });
}
BENCHMARK(BM_Host_OneKnobMoved)->Unit(benchmark::kMillisecond);

}  // namespace
