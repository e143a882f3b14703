// Host automation into the editor: 10,000 host changes of one parameter that eight knobs
// show, each walking the parameter's connection entries and updating the knobs (B8, budget
// 2 ms). Reported in floors beside one full-surface source-over pass (bench/SurfaceFloor.h).

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "bench/support/EngineView.h"
#include "bench/support/SurfaceFloor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using gs::bench::EngineView;

void BM_B8_HostAutomationIntoEightKnobs(benchmark::State& state)
{
    installEditor();
    auto engine = gs::bench::makeBenchEngine("VST");
    EngineView view(engine.get());
    auto viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
    viewMan->registerControlTypes();
    auto* root = new GS_View_Pane(viewMan.get(), {0, 0, 1200, 600});
    viewMan->addControl(root, nullptr);
    for (int k = 0; k < 8; ++k) {
        GS_ViewControl* knob = viewMan->createControl("Knob", nullptr);
        root->addChildControl(knob, 0xFFFFFFFFu, true);
        knob->connectParameter("Knob Value", "FDN", "FB", "percent");
    }
    const std::int32_t fb = engine->getParameterIndex("FDN", "FB");
    gs::bench::runAgainstFloor(state, [&] {
        for (int i = 0; i < 10000; ++i) {
            const float value = static_cast<float>(i % 100);
            view.extern_setParameter(fb, &value, 0);
        }
    });
    viewMan->beforeDelete();
    viewMan.reset();
}
BENCHMARK(BM_B8_HostAutomationIntoEightKnobs)->Unit(benchmark::kMillisecond);

}  // namespace
