/*
 * Draws a scene of graphics that the engine publishes in a complex parameter on port "Scene".
 * Connecting refuses a parameter smaller than kReadBytes. The timer polls the record's changed
 * byte and invalidates when it was set. Drawing fills the background colour, then places each
 * entry's graphic slot centred at a position given as a fraction of the bounds. The entry count is
 * clamped to kMaxEntries, and entries with a bad slot or non-finite fields are skipped.
 */
#include "GS_View/Controls/graphs/GS_View_GraphicsPlotter.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

constexpr GS_ViewControl_PortDescriptor kPlotterPorts[] = {
    {0, "Scene", 1, GS_PortKinds::kComplex},
};
const FixedString32 kPlotterColours[] = {"Background"};

// "Graphic 1" to "Graphic 20", shared by every plotter.
const FixedString32* slotNames()
{
    // Built once on the first call; later calls and every plotter reuse the same 20 names.
    static const std::array<FixedString32, GS_View_GraphicsPlotter::kSlotCount> names = [] {
        std::array<FixedString32, GS_View_GraphicsPlotter::kSlotCount> table{};
        for (std::int32_t i = 0; i < GS_View_GraphicsPlotter::kSlotCount; ++i) {
            char name[32];
            GS_STD::sprintf(name, "Graphic %d", i + 1);
            table[static_cast<std::size_t>(i)] = name;
        }
        return table;
    }();
    return names.data();
}

// Position, opacity and scale feed the drawing rectangle and alpha, so an entry is drawn only when
// all four are finite.
bool finite(const GraphicsSceneEntry& e)
{
    return std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.opacity) && std::isfinite(e.scale);
}

}  // namespace

GS_View_GraphicsPlotter::GS_View_GraphicsPlotter(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("GraphicsScene");
    factory = &GS_View_GraphicsPlotter::create;
    initialize(0, 1, kPlotterPorts, 0, nullptr, 1, kPlotterColours, kSlotCount, slotNames(), true);
}

GS_View_GraphicsPlotter::~GS_View_GraphicsPlotter() = default;

GS_ViewControl* GS_View_GraphicsPlotter::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_GraphicsPlotter(owner, *rect);
}

const char* GS_View_GraphicsPlotter::getTypeName() { return "GraphicsScene"; }

void GS_View_GraphicsPlotter::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // The negated comparison also refuses a NaN maximum. A refused parameter never reaches the
    // base connect.
    if (i == 0 && record != nullptr && record->type == k_complex && !(record->maxValue >= kReadBytes)) {
        const float bytes = record->maxValue;
        GS_STD::printf("GS_View_GraphicsPlotter::connectParameterPort Scene: parameter %s is %d bytes, the plotter "
                       "reads %d",
                       record->longName, std::isfinite(bytes) && bytes > -2.0e9f ? static_cast<int>(bytes) : -1,
                       kReadBytes);
        return;
    }
    GS_ViewControl::connectParameterPort(i, record);
}

unsigned char* GS_View_GraphicsPlotter::sceneRecord()
{
    const GS_parameter* record = ports[0].ParamInfo;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (record == nullptr || editor == nullptr) return nullptr;
    return static_cast<unsigned char*>(editor->getParameterValuePointer(record->ParamID));
}

void GS_View_GraphicsPlotter::timer()
{
    unsigned char* record = sceneRecord();
    if (record == nullptr) return;
    // The engine sets the byte from its own thread: taking it back in one exchange keeps a
    // change made between a look and a clear.
    std::atomic_ref<std::uint8_t> changed(record[offsetof(GraphicsSceneRecord, changed)]);
    // The cheap load returns early when nothing changed, so the engine's byte is written only when
    // it is set.
    if (changed.load(std::memory_order_acquire) == 0) return;
    if (changed.exchange(0, std::memory_order_acq_rel) != 0) invalidate();
}

void GS_View_GraphicsPlotter::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (GS_Colour* background = colours[0]) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    const unsigned char* record = sceneRecord();
    if (record == nullptr) return;
    std::uint64_t count = 0;
    // memcpy reads the count without assuming the record is aligned for a 64-bit load.
    std::memcpy(&count, record + offsetof(GraphicsSceneRecord, entryCount), sizeof count);
    count = std::min<std::uint64_t>(count, GraphicsSceneRecord::kMaxEntries);
    for (std::uint64_t i = 0; i < count; ++i) {
        GraphicsSceneEntry e{};
        std::memcpy(&e, record + i * sizeof(GraphicsSceneEntry), sizeof e);
        // A negative or too-large slot index is skipped rather than indexing graphics out of
        // range.
        if (e.graphic < 0 || e.graphic >= kSlotCount || !finite(e)) continue;
        GS_Graphic* graphic = graphics[e.graphic];
        if (graphic == nullptr) continue;
        const float w = graphic->getWidth() * e.scale, h = graphic->getHeight() * e.scale;
        // For example, with x 0.5, bounds x 10 and width 200, cx is 110; a 40-wide graphic at
        // scale 0.5 gives w 20 and is drawn from 100 to 120.
        const float cx = e.x * bounds.width + bounds.x, cy = e.y * bounds.height + bounds.y;
        graphic->draw(context, {cx - w / 2, cy - h / 2, w, h}, 0, 0, 1.0f, 0, e.opacity);
    }
}
