// Table controls. BT1: a table of 70 visible rows and four columns (trigger, value slider,
// value text, mode name) drawn once into a 1200 × 600 context, outside editor mode, with its
// scroll bar and tool bar; budget 2 floors (bench/SurfaceFloor.h). The layout and the colours
// are settled before timing, as they are between a table's frames.

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "bench/support/SurfaceFloor.h"
#include "tests/support/TestTable.h"
#include "tests/support/TestViewInterface.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_BT1_TableOf70Rows(benchmark::State& state)
{
    installEditor();
    gs::test::TestViewInterface view(nullptr);
    auto viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
    viewMan->registerControlTypes();
    {
        gs::test::TestTable table(viewMan.get(), GS_Rect{0, 0, 100, 100});
        table.setEditMode(false);
        table.setProperty("maxDisplayedRows", 0, "70");
        table.setProperty("gapYRow", 0, "1");
        table.setRows(100, 0.25f);
        GS_PixelContext context;
        context.setSize(gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight);
        table.draw(&context);
        gs::bench::runAgainstFloor(state, [&] {
            table.draw(&context);
            benchmark::DoNotOptimize(context.getBuffer());
        });
    }
    viewMan->beforeDelete();
}
BENCHMARK(BM_BT1_TableOf70Rows)->Unit(benchmark::kMillisecond);

}  // namespace
