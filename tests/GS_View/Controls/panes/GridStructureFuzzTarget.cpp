// The fuzz target over the grid's parameter value, as presets and hosts hand it back: any bytes
// as the value of a routing parameter that declares as many bytes as arrived (up to 2,000), then
// a draw and a press, drag and release on every cell the grid thinks it has. Whatever the bytes,
// this must end with log lines only: no read or write outside the structure, no division by
// zero, no endless loop.
//
// Built as an ordinary function into gs_view_controls_tests, which replays the checked-in
// corpus (tests/GS_View/Controls/panes/grid_structure_corpus) through it.

#include "GS_View/Controls/panes/GS_View_Grid.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct GridFuzzBench {
    GridFuzzBench()
    {
        const std::int32_t test = view.addModule("Test");
        for (const char* module : {"OSC1", "FLT", "ENV", "LFO", "SEQ"}) view.addModule(module);
        parameter = view.addParameter(test, "Routing", "Routing", 0x504, 0, sizeof(GridStructure), 0);
        viewMan = gs::test::makeViewMan(&view);
        GS_Rect bounds{20, 300, 200, 150};
        grid.reset(static_cast<GS_View_Grid*>(GS_View_Grid::create(viewMan.get(), &bounds)));
        grid->connectParameterPort(0, &view.record(parameter));
        context.setSize(260, 480);
    }
    gs::test::FakeView view;
    std::int32_t parameter = 0;
    std::unique_ptr<GS_ViewMan> viewMan;
    std::unique_ptr<GS_View_Grid> grid;
    GS_PixelContext context;
};

}  // namespace

extern "C" int GridStructureFuzzTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static GridFuzzBench bench;
    constexpr std::size_t kLargest = 2000;
    std::vector<std::uint8_t> value(kLargest, 0);
    std::copy_n(bytes, std::min(size, kLargest), value.begin());
    bench.view.record(bench.parameter).maxValue = static_cast<float>(std::min(size, kLargest));
    GS_View_Grid& grid = *bench.grid;
    grid.setParameterValue(0, value.data());
    grid.draw(&bench.context);
    for (std::int32_t row = 0; row < grid.getRows(); ++row) {
        for (std::int32_t column = 0; column < grid.getColumns(); ++column) {
            const GS_Rect slot = grid.slotRect(column, row);
            vec2 at{slot.x + slot.width / 2, slot.y + slot.height / 2};
            vec2 next{at.x + slot.width, at.y + slot.height};
            grid.mouseDown(&at, 0);
            grid.mouseDrag(&next, 0);
            grid.draw(&bench.context);
            grid.mouseUp(&next, 0);
            grid.mouseDoubleClick(&at, 0);
        }
    }
    return 0;
}
