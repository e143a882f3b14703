// Patch cables. BW1: one shaded paint job of a 64-point, about 670-pixel cable, the worker's
// job body run on the benchmark's own thread so that its CPU time counts (budget 2 ms of
// the thread's CPU, "budget_ms"). BW2: a full redraw with 16 settled "thick" band cables,
// painted afresh each frame (budget 40 floors, "budget"). BW3: the partial repaint of a
// 40 × 40 rectangle over the middle of a long cable, only its span painted, into a context
// clipped to the rectangle as a repaint's is (budget 0.3 ms, "budget_ms"). BW4: the
// same 16 cables as Wire Ins of the weight "natural" drawn from the images the paint worker
// cached (budget 6 floors, and at most 1.5 times the B1 full redraw, "of_full_redraw"). BW5: a
// Wire In inserted into a top-level list of 64 settled wires, none of which it overlaps, so that
// resolveOverlaps walks every inner segment of every other wire (budget 1 floor). All in floors
// (bench/SurfaceFloor.h).

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/panes/GS_RootView.h"
#include "GS_View/Controls/wires/GS_View_WireIn.h"
#include "GS_View/Controls/wires/GS_View_WireOut.h"
#include "GS_View/Controls/wires/GS_WirePaintWorker.h"
#include "GS_View/Controls/wires/GS_WirePainting.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewCompressedImage.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "bench/FullRedraw.h"
#include "bench/support/SurfaceFloor.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Cable {
    vec2 points[kMaxWirePoints] = {};
    std::int32_t count = 0;
};

Cable cableBetween(vec2 from, vec2 to)
{
    Cable cable;
    computeWireCurve(cable.points, from, to, cable.count);
    return cable;
}

// The process-wide style for one benchmark, put back afterwards.
struct WireStyle {
    WireStyle(std::int32_t weight, std::int32_t transparency)
        : weight(currentWireWeight), transparency(currentWireTransparency)
    {
        currentWireWeight = weight;
        currentWireTransparency = transparency;
    }
    ~WireStyle()
    {
        currentWireWeight = weight;
        currentWireTransparency = transparency;
    }
    std::int32_t weight, transparency;
};

void BM_BW1_ShadedWireJob(benchmark::State& state)
{
    const Cable cable = cableBetween({100, 100}, {700, 400});
    PaintWireJob job;
    job.pointCount = cable.count;
    std::copy(std::begin(cable.points), std::end(cable.points), job.points);
    job.rectangle = wirePointsBox(cable.points, cable.count, 8);
    job.colour[0] = 1.0f;
    job.colour[1] = 0.53f;
    job.colour[2] = 0.0f;
    job.colour[3] = 1.0f;
    job.width = wireWidthOfWeight(kWireWeightNatural);
    GS_ViewCompressedImageData runs;
    gs::bench::runAgainstFloor(state, [&] {
        renderPaintWireJob(job, runs);
        benchmark::DoNotOptimize(runs.runs.data());
    });
    state.counters["budget_ms"] = 2;
}
BENCHMARK(BM_BW1_ShadedWireJob)->Unit(benchmark::kMillisecond);

void BM_BW2_SixteenThickCables(benchmark::State& state)
{
    const WireStyle style(0, 1);
    std::vector<Cable> cables;
    for (int i = 0; i < 16; ++i) {
        const float x = 60.0f + 70.0f * static_cast<float>(i);
        cables.push_back(cableBetween({x, 80}, {1140.0f - x * 0.8f, 520}));
    }
    GS_PixelContext context;
    context.setSize(gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight);
    GS_Colour colour(nullptr, "bench wire", 0xFF8800FFu);
    const GS_Rect everything{0, 0, gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight};
    gs::bench::runAgainstFloor(state, [&] {
        context.clear();
        for (const Cable& cable : cables) paintWire(everything, &context, cable.points, cable.count, &colour);
    });
    state.counters["budget"] = 40;
}
BENCHMARK(BM_BW2_SixteenThickCables)->Unit(benchmark::kMillisecond);

void BM_BW3_PartialRepaintOfACableMiddle(benchmark::State& state)
{
    const WireStyle style(0, 1);
    const Cable cable = cableBetween({50, 100}, {1150, 300});
    const vec2 middle = cable.points[cable.count / 2];
    const GS_Rect dirty{middle.x - 20, middle.y - 20, 40, 40};
    GS_PixelContext context;
    context.setSize(gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight);
    // Clipped to the rectangle, as the view manager clips each region it repaints.
    context.setClipRect(dirty);
    GS_Colour colour(nullptr, "bench wire", 0xFF8800FFu);
    gs::bench::runAgainstFloor(
        state, [&] { paintWire(dirty, &context, cable.points, cable.count, &colour); }, 20);
    state.counters["budget_ms"] = 0.3;
}
BENCHMARK(BM_BW3_PartialRepaintOfACableMiddle)->Unit(benchmark::kMillisecond);

// An editor interface of wire parameters only: parameter k (0-based) of module "Bench" takes
// the values 0 to `sources`, named "none" and "S1" … "S<sources>".
class WireBenchView : public GS_View_Interface {
public:
    WireBenchView(std::int32_t wires, std::int32_t sources) : GS_View_Interface(nullptr)
    {
        GS_parameterModuleInfo module{};
        std::strncpy(module.shortID, "Bench", sizeof module.shortID - 1);
        ModuleInfo.push_back(module);
        for (std::int32_t k = 0; k < wires; ++k) {
            GS_parameter record{};
            record.ParamID = k;
            GS_STD::sprintf(record.shortName, "W%d", k);
            GS_STD::sprintf(record.longName, "Wire%d", k);
            record.type = k_int;
            record.maxValue = static_cast<float>(sources);
            records.push_back(record);
        }
        values.assign(records.size(), 0.0f);
    }
    void* getNativeHandle() override { return nullptr; }
    void nativePresetChanged(const char*) override {}
    void setStateInfo(const void*, std::size_t, const char*) override {}
    std::vector<std::uint8_t> getStateInfo() override { return {}; }
    GS_parameter* getParamInfo(std::int32_t index, bool) override
    {
        return index >= 0 && index < static_cast<std::int32_t>(records.size()) ? &records[static_cast<std::size_t>(index)]
                                                                                 : nullptr;
    }
    std::int32_t getNumParametersOfKind(std::int32_t) override { return static_cast<std::int32_t>(records.size()); }
    std::int32_t getNumModules() override { return 1; }
    void* getParameterValuePointer(std::int32_t index) override
    {
        return index >= 0 && index < static_cast<std::int32_t>(values.size()) ? &values[static_cast<std::size_t>(index)]
                                                                                : nullptr;
    }
    void getParameterValueText(std::int32_t, const void* value, char* out, std::size_t capacity) override
    {
        if (value == nullptr || out == nullptr || capacity == 0) return;
        float v;
        std::memcpy(&v, value, sizeof v);
        if (v < 0.5f) std::snprintf(out, capacity, "none");
        else std::snprintf(out, capacity, "S%d", static_cast<int>(v + 0.5f));
    }

private:
    std::vector<GS_parameter> records;
    std::vector<float> values;
};

// An editor of `cables` settled wires: cable k from Wire Out "Wire@S<k+1>" at `from[k]` to a
// Wire In at `to[k]` whose parameter shows k + 1, all registered as the boss would.
class WireBenchEditor {
public:
    WireBenchEditor(const std::vector<vec2>& from, const std::vector<vec2>& to)
        : view(static_cast<std::int32_t>(from.size()), static_cast<std::int32_t>(from.size()))
    {
        installEditor();
        viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
        viewMan->registerControlTypes();
        GS_Rect all{0, 0, gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight};
        GS_ViewControl* editRoot = viewMan->createControl("Pane", &all);
        editRoot->setName("editRootControl");
        editRoot->setEditState(0);
        viewMan->addControl(editRoot, nullptr);
        auto* root = new GS_RootView(viewMan.get(), all);
        editRoot->addChildControl(root, GS_ViewControl::kAllLayers, true);
        editRoot->setVisible(true, GS_ViewControl::kAllLayers, true);
        root->setVisible(true, GS_ViewControl::kAllLayers, false);
        root->setEditMode(false);
        for (std::size_t k = 0; k < from.size(); ++k) {
            GS_Rect outBounds{from[k].x - 12, from[k].y - 12, 24, 24};
            GS_ViewControl* out = viewMan->createControl("Wire Out", &outBounds);
            const std::string name = "Wire@S" + std::to_string(k + 1);
            out->setName(name.c_str());
            place(root, out);
        }
        for (std::size_t k = 0; k < to.size(); ++k) {
            GS_Rect inBounds{to[k].x - 12, to[k].y - 12, 24, 24};
            auto* wire = static_cast<GS_View_WireIn*>(viewMan->createControl("Wire In", &inBounds));
            place(root, wire);
            wire->connectParameterPort(0, view.getParamInfo(static_cast<std::int32_t>(k), false));
            wire->setRegistered(true);
            const float value = static_cast<float>(k + 1);
            wire->setParameterValue(0, &value);
            wires.push_back(wire);
        }
    }
    ~WireBenchEditor()
    {
        killWirePaintWorker();
        viewMan->beforeDelete();
    }
    // Every cable's image rendered by the worker and installed on this thread.
    void cacheEveryCable()
    {
        for (GS_View_WireIn* wire : wires) wire->startWirePaintWorker();
        const std::uint64_t deadline = gs::plat::monotonicNanoseconds() + 60'000'000'000ull;
        const auto pending = [&] {
            for (GS_View_WireIn* wire : wires)
                if (wire->isPaintPending() || !wire->isCacheValid()) return true;
            return false;
        };
        while (pending() && gs::plat::monotonicNanoseconds() < deadline)
            gs::plat::RunLoop::current()->runUntil(gs::plat::monotonicNanoseconds() + 2'000'000);
    }

    WireBenchView view;
    std::unique_ptr<GS_ViewMan> viewMan;
    std::vector<GS_View_WireIn*> wires;

private:
    static void place(GS_ViewControl* root, GS_ViewControl* control)
    {
        root->addChildControl(control, GS_ViewControl::kAllLayers, false);
        control->setVisible(true, GS_ViewControl::kAllLayers, false);
        control->setEditMode(false);
    }
};

void BM_BW4_SixteenNaturalCablesFromTheirCaches(benchmark::State& state)
{
    const WireStyle style(kWireWeightNatural, 1);
    std::vector<vec2> from, to;
    for (int i = 0; i < 16; ++i) {
        const float x = 60.0f + 70.0f * static_cast<float>(i);
        from.push_back({x, 80});
        to.push_back({1140.0f - x * 0.8f, 520});
    }
    WireBenchEditor editor(from, to);
    editor.cacheEveryCable();
    GS_PixelContext context;
    context.setSize(gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight);
    const GS_Rect everything{0, 0, gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight};
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        context.clear();
        for (GS_View_WireIn* wire : editor.wires) wire->drawOnTop(&context, everything);
    });
    std::int32_t fromCache = 0;
    for (GS_View_WireIn* wire : editor.wires) fromCache += wire->isDrawnFromCache() ? 1 : 0;
    state.counters["from_cache"] = fromCache;
    if (perCall > 0 && gs::bench::fullRedrawSeconds > 0)
        state.counters["of_full_redraw"] = perCall / gs::bench::fullRedrawSeconds;
}
BENCHMARK(BM_BW4_SixteenNaturalCablesFromTheirCaches)->Unit(benchmark::kMillisecond);

void BM_BW5_ResolveOverlapsOfSixtyFourWires(benchmark::State& state)
{
    const WireStyle style(0, 1);
    // Two rows of 32 near-vertical cables 36 pixels apart: no end within 20 pixels of another
    // cable's inner segments.
    std::vector<vec2> from, to;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 32; ++i) {
            const float x = 30.0f + 36.0f * static_cast<float>(i);
            const float top = row == 0 ? 20.0f : 320.0f;
            from.push_back({x, top});
            to.push_back({x, top + 240.0f});
        }
    WireBenchEditor editor(from, to);
    GS_ViewControl* inserted = editor.wires.back();
    gs::bench::runAgainstFloor(
        state, [&] { editor.viewMan->setTopLevelControl(inserted, true, false); }, 20);
    state.counters["top_level"] = editor.viewMan->indexOfTopLevelControl(inserted) + 1;
}
BENCHMARK(BM_BW5_ResolveOverlapsOfSixtyFourWires)->Unit(benchmark::kMillisecond);

}  // namespace
