// The MIDI assignment table over the product engine.
//
// - One page of the table (10 rows, the six columns, scroll bar and tool bar) drawn into a
//   1200 × 600 context, with 10 and with 1,023 assignments: a page costs the same whatever
//   the count, so the two rows must agree. The page with 1,023 shows its last rows.
// - The reload of a file of 1,023 assignments (the engine's reader, as the table's reload
//   runs it), reported beside reading the same file's bytes: "vs_bytes" is the reload's cost
//   as a multiple of the plain read.

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "bench/support/EngineView.h"
#include "bench/support/SurfaceFloor.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

namespace {

using gs::bench::EngineView;

struct MidiAssignTableRig {
    explicit MidiAssignTableRig(std::int32_t entries)
    {
        installEditor();
        engine = gs::bench::makeBenchEngine("VST");
        view = std::make_unique<EngineView>(engine.get());
        viewMan = std::make_unique<GS_ViewMan>(view.get(), nullptr, nullptr);
        viewMan->registerControlTypes();
        GS_Rect at{20, 20, 430, 12};
        table = dynamic_cast<GS_View_MidiAssignMenu*>(viewMan->createControl("MidiAssignMenu", &at));
        table->setColour(viewMan->findColour("grey20"), GS_View_AbstractTableControl::kBackground);
        table->setColour(viewMan->findColour("white"), GS_View_AbstractTableControl::kText);
        table->setEditMode(false);
        // Ten rows a page: the table of ten entries fills its one page, so both rows draw as many.
        table->setProperty("maxDisplayedRows", 0, "10");
        MidiAssignMap* map = table->getMap();
        const std::int32_t fb = engine->getParameterIndex("FDN", "FB");
        {
            std::lock_guard<std::mutex> lock(map->mutex);
            for (std::int32_t i = 0; i < entries; ++i) {
                MidiAssignEntry& e = map->entries[i];
                e = MidiAssignEntry{};
                e.channel = static_cast<std::uint8_t>(1 + i % 16);
                e.controller = static_cast<std::uint8_t>(1 + i % 127);
                e.parameter = i % 5 == 4 ? -1 : fb;
                e.mode = static_cast<std::uint8_t>(1 + i % 3);
                e.controllerType = static_cast<std::uint8_t>(i % 4);
            }
            map->entryCount = entries;
        }
        table->setPage(1000);  // the last page
    }
    ~MidiAssignTableRig()
    {
        delete table;
        viewMan->beforeDelete();
        viewMan.reset();
        view.reset();
        engine.reset();
    }

    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<EngineView> view;
    std::unique_ptr<GS_ViewMan> viewMan;
    GS_View_MidiAssignMenu* table = nullptr;
};

void drawMidiAssignPage(benchmark::State& state, std::int32_t entries)
{
    MidiAssignTableRig bench(entries);
    GS_PixelContext context;
    context.setSize(gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight);
    bench.table->draw(&context);
    gs::bench::runAgainstFloor(state, [&] {
        bench.table->draw(&context);
        benchmark::DoNotOptimize(context.getBuffer());
    });
}

void BM_MidiAssignPage_10(benchmark::State& state) { drawMidiAssignPage(state, 10); }
void BM_MidiAssignPage_1023(benchmark::State& state) { drawMidiAssignPage(state, 1023); }
BENCHMARK(BM_MidiAssignPage_10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiAssignPage_1023)->Unit(benchmark::kMillisecond);

void BM_MidiAssignReload_1023(benchmark::State& state)
{
    MidiAssignTableRig bench(MidiAssignMap::kMaxEntries);
    const boost::filesystem::path file = boost::filesystem::temp_directory_path() /
                                         boost::filesystem::unique_path("midiassign-%%%%%%.txt");
    bench.table->getMap()->writeFile(file, bench.view.get());
    // The plain read of the same bytes, in this run.
    double bytesSeconds = 1e9;
    for (int run = 0; run < 50; ++run) {
        const double start = gs::bench::threadSeconds();
        std::ifstream in(file.string(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes.data());
        bytesSeconds = std::min(bytesSeconds, gs::bench::threadSeconds() - start);
    }
    MidiAssignMap map;
    const double perCall = gs::bench::runAgainstFloor(state, [&] { map.readFile(file, bench.view.get()); });
    state.counters["vs_bytes"] = bytesSeconds > 0 ? perCall / bytesSeconds : 0;
    state.counters["entries"] = map.entryCount;
    boost::system::error_code ignored;
    boost::filesystem::remove(file, ignored);
}
BENCHMARK(BM_MidiAssignReload_1023)->Unit(benchmark::kMillisecond);

}  // namespace
