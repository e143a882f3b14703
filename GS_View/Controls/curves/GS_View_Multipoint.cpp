/*
 * Edits a set of kWaveCount waves that all share one point count, in one of two modes chosen by
 * the "Mode" port. In the point modes, each wave and point has an x in 0 .. 1, a y in -1 .. 1
 * (drawn with 1 at the lower edge) and in and out shapes that bend the cubic segments between
 * points. In the drawn-wave mode, each wave is a row of kSamples samples. The "Curve" and
 * "Wavetables" ports copy incoming records into the objects curves() and waveTable() return; every
 * edit changes those objects and sends them back through changeParameterValue, and the echo of a
 * send is recognised by its pointer. Mouse presses branch by mode, and every drag position goes
 * through dragTo, which draw also calls without sending so the editor follows the live mouse
 * between drag events. A linked GS_View_MultiOrder is told the selected wave and which previews
 * went stale, and reads them back through getWavePreview, which uses one buffer shared by every
 * instance, as is the waveset clipboard.
 */
#include "GS_View/Controls/curves/GS_View_Multipoint.h"

#include "GS_View/Controls/curves/GS_View_MultiOrder.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_PathGeometry.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The one parameter type the "Wavetables" port accepts.
constexpr std::int32_t kWavesKinds[] = {k_multipointWaves};
// connectParameterPort reads types[0] of the row whose index is the port number, so the rows must
// stay in port order.
constexpr GS_ViewControl_PortDescriptor kMultipointPorts[GS_View_Multipoint::kPortCount] = {
    {0, "Curve", 1, GS_PortKinds::kCurve},
    {1, "Wavetables", 1, kWavesKinds},
    {2, "Select", 1, GS_PortKinds::kFloat},
    {3, "Mode", 1, GS_PortKinds::kInteger},
};
// Colour slot names, registered by initialize together with kColourCount; setColourIfAny looks
// slots up by the Colour index.
const FixedString32 kMultipointColours[] = {"Background", "Border",    "Dot",        "Line",
                                            "Text",       "SelectDot", "MorphCurve", "Curve Fill"};
const FixedString32 kMultipointGraphics[] = {"Background"};

// Printed as it stands when an envelope-style port gets a null value or has no parameter record.
constexpr char kNullValueLine[] = "GS_View_Multipoint::setParameterValue ( int inNumPort, void* inValue ) value NULL";
// Byte sizes of one record of each kind; the stores grow in whole records of these sizes, and at
// most one record is copied per value.
constexpr std::int32_t kCurveBytes = static_cast<std::int32_t>(sizeof(MultipointCurves));
constexpr std::int32_t kWaveTableBytes = static_cast<std::int32_t>(sizeof(MultipointWaveTable));

// Short aliases of the class's counts for the helpers in this namespace.
constexpr std::int32_t kWaves = GS_View_Multipoint::kWaveCount;
constexpr std::int32_t kSlots = GS_View_Multipoint::kPointSlots;
constexpr std::int32_t kSamples = GS_View_Multipoint::kSampleCount;
constexpr std::int32_t kPreview = GS_View_Multipoint::kPreviewValues;

// Squared pixel distance: a dot is hit only when the press lies strictly closer than the square
// root of this, about 7.7 pixels.
constexpr float kDotReachSquared = 59;
// Pixels between the bounds and the editing rectangle on each side.
constexpr float kInset = 5;
// Point budgets: the whole filled curve shares kFillLimit entries, each stroked segment gets
// kCurveLimit.
constexpr std::int32_t kFillLimit = 1000;
constexpr std::int32_t kCurveLimit = 100;

// The process-wide wave preview and waveset clipboard.
std::array<float, kPreview> wavePreview{};
// A whole waveset of both kinds, shared by all instances, so a copy in one editor can be pasted
// into another.
struct MultipointClipboard {
    MultipointCurves curves;
    MultipointWaveTable waveTable;
    bool filled;
};
// Zero-initialised, so `filled` is false until the first copy.
MultipointClipboard clipboard{};

bool finite(const vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool inside(const GS_Rect& r, const vec2& p)
{
    // Edges count as inside, so a dot exactly on the rubber band's border is selected.
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// The preview index of a point's position, within the buffer.
std::int32_t previewIndex(float x)
{
    // The negated test also sends NaN to entry 0.
    if (!(x > 0)) return 0;
    // Positions at or beyond 1 give kPreview, one past the last entry, so a segment starting there
    // fills nothing.
    if (!(x < 1)) return kPreview;
    // Truncates: x = 0.5 gives entry kPreview / 2.
    return static_cast<std::int32_t>(static_cast<float>(kPreview) * x);
}

// A column of the drawn waves at `x` with `columns` per editing width: -1 outside 0 .. 127.
std::int32_t columnAt(float x, const GS_Rect& edit, float columns)
{
    // Column as a fraction: with an editing width of 254 and 127 columns, a point 127 pixels right
    // of edit.x gives 63.5, hence column 63.
    const float c = (x - edit.x) * columns / edit.width;
    // Fractions between -1 and 0 still pass and truncate to 0, so a sliver left of the rectangle
    // paints column 0; NaN fails both tests.
    if (!(c > -1.0f) || !(c < static_cast<float>(kSamples))) return -1;
    return static_cast<std::int32_t>(c);
}

// The mode the "Mode" value names: 1 one-shot points, 2 and 3 drawn waves, others periodic.
std::int32_t modeOf(float v)
{
    // NaN and huge values fall back to periodic points.
    if (!(v > -1000.0f && v < 1000.0f)) return GS_View_Multipoint::kPeriodicPoints;
    // The 0.1 lets a value just under an integer count as that integer: 0.95 becomes 1 and then
    // index 0, one-shot; 0.5 becomes index -1, periodic.
    const auto i = static_cast<std::int32_t>(v + 0.1f) - 1;
    if (i == 0) return GS_View_Multipoint::kOneShotPoints;
    if (i == 1 || i == 2) return GS_View_Multipoint::kDrawnWaves;
    return GS_View_Multipoint::kPeriodicPoints;
}

}  // namespace

// Every wave starts with four points at x 0, 0.1, 0.5 and 0.9 and y 0, 0.5, 0 and -0.5; all shapes
// are zero, so all segments are straight.
MultipointCurves MultipointCurves::makeDefault()
{
    MultipointCurves c{};
    constexpr float xs[] = {0, 0.1f, 0.5f, 0.9f};
    constexpr float ys[] = {0, 0.5f, 0, -0.5f};
    for (std::int32_t w = 0; w < kWaves; ++w) {
        for (std::int32_t p = 0; p < 4; ++p) {
            c.pointX[w][p] = xs[p];
            c.pointY[w][p] = ys[p];
        }
    }
    // One point count for all waves: point k exists in every wave or in none.
    c.pointCount = 4;
    return c;
}

// Each store starts with a single record, so curves() and waveTable() have somewhere to point
// before a parameter is connected.
GS_View_Multipoint::GS_View_Multipoint(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), curveStore(1, MultipointCurves::makeDefault()), waveStore(1)
{
    setLabelName("MultiPoint");
    // The view manager can rebuild this control through the factory.
    factory = &GS_View_Multipoint::create;
    initialize(0, kPortCount, kMultipointPorts, 0, nullptr, kColourCount, kMultipointColours, 1, kMultipointGraphics,
               false);
    // The mouse may come before the first drawing.
    setEditRect();
}

// Detaching tells the order client to drop its pointer to this editor.
GS_View_Multipoint::~GS_View_Multipoint()
{
    if (orderClient != nullptr) orderClient->clientDetached(this);
}

GS_ViewControl* GS_View_Multipoint::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A missing rectangle gives a 200 by 100 view at the origin.
    return new GS_View_Multipoint(owner, rect != nullptr ? *rect : GS_Rect{0, 0, 200, 100});
}

const char* GS_View_Multipoint::getTypeName() { return "MultiPoint"; }

std::int32_t GS_View_Multipoint::getProperties(GS_PropertyDescriptor* table) { return settings.properties(table); }

// A record from outside may carry any count; clamping to 0 .. kSlots keeps loops over points
// inside the arrays.
std::int32_t GS_View_Multipoint::effectivePointCount() const
{
    return std::clamp(getCurves().pointCount, 0, kSlots);
}

bool GS_View_Multipoint::isClipboardFilled() { return clipboard.filled; }

void GS_View_Multipoint::setEditRect()
{
    // Recomputed at every change of bounds and at every drawing, since hit tests and drags read
    // it.
    editRect = {bounds.x + kInset, bounds.y + kInset, bounds.width - 2 * kInset, bounds.height - 2 * kInset};
}

void GS_View_Multipoint::boundsChanged()
{
    GS_ViewControl::boundsChanged();
    setEditRect();
}

// Returns true, after one log line naming the operation, for any wave outside 0 .. kWaveCount - 1.
bool GS_View_Multipoint::waveOutOfRange(std::int32_t wave, const char* operation) const
{
    if (wave >= 0 && wave < kWaveCount) return false;
    GS_STD::printf("%s: %s( %d ) names no wave", getName(), operation, wave);
    return true;
}

// --- ports --------------------------------------------------------------------------------------

void GS_View_Multipoint::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // Only a curve or wave table record of the expected type resizes a store; anything else goes
    // straight to the base.
    if (record != nullptr && (i == kCurvePort || i == kWavetablesPort) &&
        record->type == kMultipointPorts[i].types[0]) {
        // The parameter's maxValue holds its size in bytes.
        const float bytes = record->maxValue;
        // The negated comparison also refuses NaN; a refused record is not connected at all, since
        // the base is never called.
        if (!(bytes <= static_cast<float>(kLargestParameterBytes))) {
            // Sizes that cannot print as an int print as -1.
            GS_STD::printf("%s::connectParameterPort %s: parameter %s is %d bytes, record holds %d", getTypeName(),
                           kMultipointPorts[i].name, record->longName,
                           std::isfinite(bytes) && bytes < 2.0e9f ? static_cast<int>(bytes) : -1,
                           kLargestParameterBytes);
            return;
        }
        // Storage for the whole parameter: the engine copies that many bytes of every send.
        const auto size = static_cast<std::size_t>(std::max(bytes, 0.0f));
        // Rounds up to whole records, at least one: a parameter of one and a half records' bytes
        // gives two.
        if (i == kCurvePort) curveStore.resize(std::max<std::size_t>(1, (size + kCurveBytes - 1) / kCurveBytes));
        else waveStore.resize(std::max<std::size_t>(1, (size + kWaveTableBytes - 1) / kWaveTableBytes));
    }
    // Every other port, and an accepted record, connects through the base.
    GS_ViewControl::connectParameterPort(i, record);
}

void GS_View_Multipoint::setParameterValue(std::int32_t i, const void* value)
{
    if (i < 0 || i >= kPortCount) return;
    // The base stores each value except the mode, which is handled only here.
    if (i != kModePort) GS_ViewControl::setParameterValue(i, value);

    if (i == kCurvePort || i == kWavetablesPort) {
        // A value equal to the object's own address is the echo of its own send; there is nothing
        // to copy.
        void* own = i == kCurvePort ? static_cast<void*>(&curves()) : static_cast<void*>(&waveTable());
        if (value == own) return;
        const GS_parameter* record = ports[i].ParamInfo;
        if (value == nullptr || record == nullptr) {
            GS_STD::printf("%s\n", kNullValueLine);
            return;
        }
        // Sizes that are zero, negative, NaN or too large copy nothing.
        const float max = record->maxValue;
        const std::int32_t size = max > 0 && max < 2.0e9f ? static_cast<std::int32_t>(max) : 0;
        // A wave table of another size is reported but still copied up to one record.
        if (i == kWavetablesPort && size != kWaveTableBytes) {
            GS_STD::printf("oops... Wavevalues size is %d\n", size);
        }
        const std::int32_t holds = i == kCurvePort ? kCurveBytes : kWaveTableBytes;
        // Copies at most one record, however large the parameter is.
        std::memcpy(own, value, static_cast<std::size_t>(std::min(size, holds)));
        // Any new record can change every wave, so all previews become stale.
        markAllWaves();
        return;
    }

    if (value == nullptr) return;
    if (i == kSelectPort) {
        if (const GS_parameter* record = ports[kSelectPort].ParamInfo) {
            // The position counts from the parameter's minimum: a minimum of 1 and a value of 3.25
            // give 2.25.
            const float position = readFloat(value) - record->minValue;
            // Outside the waveset the drawing would read waves that do not exist.
            selectPosition = position > 0 ? std::min(position, static_cast<float>(kWaveCount)) : 0.0f;
            // Rounds to the nearest wave: 2.6 selects wave 3.
            const std::int32_t wave = std::min(static_cast<std::int32_t>(std::roundf(selectPosition)), kWaveCount - 1);
            // The order client hears only a real change, so a selection it made itself does not
            // come back to it.
            if (wave != currentWave) {
                currentWave = wave;
                if (orderClient != nullptr) orderClient->setSelection(currentWave);
            }
        }
        // Redraws even without a record, since the morph curve follows selectPosition.
        invalidate();
        return;
    }

    // Mode changes alter how every wave is read, so all previews are marked and the view redrawn,
    // but only when the mode really changes.
    const std::int32_t mode = modeOf(readFloat(value));
    if (mode == waveMode) return;
    waveMode = mode;
    markAllWaves();
    invalidate();
}

void GS_View_Multipoint::sendCurves() { changeParameterValue(kCurvePort, &curves()); }

void GS_View_Multipoint::sendWaveTable() { changeParameterValue(kWavetablesPort, &waveTable()); }

// Without an order client nothing needs to know about stale previews.
void GS_View_Multipoint::markWave(std::int32_t wave)
{
    if (orderClient != nullptr) orderClient->markPreviewDirty(wave);
}

void GS_View_Multipoint::markAllWaves()
{
    for (std::int32_t w = 0; w < kWaveCount; ++w) markWave(w);
}

// The wheel and the timer have no effect in this editor.
void GS_View_Multipoint::mouseWheel(std::int32_t, std::uint32_t) {}

void GS_View_Multipoint::timer() {}

// --- the curve ----------------------------------------------------------------------------------

template <class Map>
GS_View_Multipoint::Segment GS_View_Multipoint::segmentOf(std::int32_t w, std::int32_t i, std::int32_t n, Map map,
                                                         float bottom) const
{
    // Segment i runs from point i to point i + 1; the last segment wraps to x = 1 with point 0's
    // value. For n = 4 and i = 3: s = 0, before = 2, after = 1.
    const MultipointCurves& c = getCurves();
    const bool wraps = i + 1 >= n;
    const std::int32_t s = wraps ? 0 : i + 1;
    // The point before the first one is the last point, as in a periodic wave.
    const std::int32_t before = i == 0 ? n - 1 : i - 1;
    // The neighbour past s, or point 1 when that would run past the count.
    const std::int32_t after = !wraps && s + 1 < n ? s + 1 : 1;
    Segment g{c.pointX[w][i],
              wraps ? 1.0f : c.pointX[w][s],
              map(c.pointY[w][before]),
              map(c.pointY[w][i]),
              map(c.pointY[w][s]),
              map(c.pointY[w][after]),
              c.shapeOut[w][i],
              c.shapeIn[w][s]};
    // One-shot waves do not wrap: the first segment's lead-in uses its own start, and the curve
    // falls to `bottom`, the caller's image of level 1 (the lower edge on screen, -1 in the
    // preview).
    if (waveMode == kOneShotPoints) {
        if (i == 0) g.y0 = g.y1;
        if (i == n - 1) g.y2 = g.y3 = bottom;
        if (i == n - 2) g.y3 = bottom;
    }
    return g;
}

GS_View_Multipoint::Cubic GS_View_Multipoint::cubicOf(const Segment& s)
{
    // r1 and r2 mirror each end about the other. With both shapes 0, both slopes equal y2 - y1 and
    // c2 and c3 come out 0, a straight line: y1 = 0, y2 = 1 gives m1 = m2 = 1, c3 = 0, c2 = 0.
    const float r1 = 2 * s.y1 - s.y2;
    const float r2 = 2 * s.y2 - s.y1;
    // A non-zero shape pulls each end slope toward the outer neighbour (y0 at the start, y3 at the
    // end), bending the segment.
    const float m1 = (s.y2 - r1 - 3 * s.shapeOut * (s.y0 - r1)) / 2;
    const float m2 = (r2 + 3 * s.shapeIn * (s.y3 - r2) - s.y1) / 2;
    const float c3 = 2 * (s.y1 - s.y2) + m1 + m2;
    const float c2 = (s.y1 - s.y2) + m1 + c3;
    // Cubic::at evaluates these coefficients over t from 0 to 1.
    return {s.y1, m1, c2, c3};
}

std::int32_t GS_View_Multipoint::buildSegmentPolyline(vec2* out, std::int32_t segment, std::int32_t wave,
                                                      std::int32_t limit)
{
    const std::int32_t n = effectivePointCount();
    // Any invalid argument yields no points, and the caller advances by nothing.
    if (out == nullptr || limit < 1 || segment < 0 || segment >= n || wave < 0 || wave >= kWaveCount) return 0;
    const GS_Rect& e = editRect;
    // Level -1 maps to the top of the editing rectangle, 1 to its lower edge.
    auto map = [&e](float y) { return e.y + (e.height * y + e.height) * 0.5f; };
    const Segment s = segmentOf(wave, segment, n, map, e.y + e.height);
    // The half pixel puts x on pixel centres.
    const vec2 a{e.x + 0.5f + e.width * s.x1, s.y1};
    const vec2 b{e.x + 0.5f + e.width * s.x2, s.y2};
    // A segment whose ends coincide, as when two points share an x, draws nothing.
    if (a == b || !finite(a) || !finite(b)) return 0;
    const Cubic cubic = cubicOf(s);
    // 1/31, so the 32 samples run t = 0, 1/31, ..., 31/31, reaching the segment end.
    constexpr float d = 0.032258064f;
    const float dx = (b.x - a.x) * d;
    float kdx = 0;
    float kd = 0;
    for (std::int32_t k = 0; k < 32; ++k) {
        samplePoints[static_cast<std::size_t>(k)] = {a.x + kdx, cubic.at(kd)};
        kdx += dx;
        kd += d;
    }
    // One non-finite sample drops the whole segment.
    for (std::int32_t k = 0; k < 32; ++k)
        if (!finite(samplePoints[static_cast<std::size_t>(k)])) return 0;
    // The count optimizePath returns is taken as the number of leading samples to keep.
    const std::int32_t m = optimizePath(samplePoints.data(), 32, 0.5f, 0.2f);
    // When the kept points do not fit below the limit, only the segment's last point is written,
    // so a fill path still reaches the segment end with one entry.
    if (m >= limit) {
        out[0] = samplePoints[static_cast<std::size_t>(m - 1)];
        return 1;
    }
    std::copy(samplePoints.begin(), samplePoints.begin() + m, out);
    return m;
}

// --- the wave preview ---------------------------------------------------------------------------

void GS_View_Multipoint::renderWavePreview(std::int32_t wave)
{
    if (wave < 0 || wave >= kWaveCount) return;
    // Drawn waves: entry k reads column k/256 * 127 truncated, so entry 128 reads column 63; a
    // column past the row falls back to 0.
    if (waveMode == kDrawnWaves) {
        const float* samples = getWaveTable().samples[wave];
        float p = 0;
        for (std::int32_t k = 0; k < kPreview; ++k) {
            const auto column = static_cast<std::int32_t>(p * 127);
            wavePreview[static_cast<std::size_t>(k)] = samples[column < kSamples ? column : 0];
            p += 1.0f / 256;
        }
        return;
    }
    // With no points the preview keeps whatever it last held.
    const std::int32_t n = effectivePointCount();
    if (n < 1) return;
    const MultipointCurves& c = getCurves();
    std::int32_t start = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // Each segment fills entries from its start up to the next point's entry; the last one
        // fills to the end of the buffer.
        const std::int32_t end = i == n - 1 ? kPreview : previewIndex(c.pointX[wave][i + 1]);
        // Segments whose ends land on the same entry, or out of order, write nothing.
        if (end > start) {
            // The -y mapping with bottom -1 flips the sign, so the preview holds each level
            // negated, with positive values upward.
            const Cubic cubic = cubicOf(segmentOf(wave, i, n, [](float y) { return -y; }, -1.0f));
            // t stops one step short of 1, so the next segment's start is not written twice:
            // entries 10 .. 13 get t = 0, 0.25, 0.5 and 0.75.
            const float step = 1.0f / static_cast<float>(end - start);
            float t = 0;
            for (std::int32_t j = start; j < end; ++j) {
                wavePreview[static_cast<std::size_t>(j)] = cubic.at(t);
                t += step;
            }
        }
        start = end;
    }
}

// Reduces the preview in place to `count` entries, each the value of largest magnitude, sign kept,
// in its share of the rendered buffer. The buffer is shared by all instances, so the pointer is
// valid only until the next call from any editor.
const float* GS_View_Multipoint::getWavePreview(std::int32_t wave, std::int32_t count)
{
    if (waveOutOfRange(wave, "getWavePreview")) return nullptr;
    renderWavePreview(wave);
    // Counts above the buffer size are cut to it; a count of zero or less leaves the rendered
    // buffer unreduced.
    count = std::min(count, kPreview);
    // With count = kPreview / 2 the share is 2: entry j takes the larger of entries 2j and 2j + 1.
    // Since the share is at least 1, each read range starts at or after j, so writing entry j
    // never spoils a later read.
    const float share = static_cast<float>(kPreview) / static_cast<float>(std::max(count, 1));
    float sum = 0;
    std::int32_t s = 0;
    for (std::int32_t j = 0; j < count; ++j) {
        sum += share;
        const std::int32_t e = std::min(static_cast<std::int32_t>(sum), kPreview);
        // An empty range gives 0.
        float held = 0;
        for (std::int32_t k = s; k < e; ++k) {
            const float v = wavePreview[static_cast<std::size_t>(k)];
            if (std::fabs(v) > std::fabs(held)) held = v;
        }
        wavePreview[static_cast<std::size_t>(j)] = held;
        s = e;
    }
    return wavePreview.data();
}

// --- the order strip ----------------------------------------------------------------------------

std::int32_t GS_View_Multipoint::getCurrentWave() { return currentWave; }

void GS_View_Multipoint::selectWave(std::int32_t wave)
{
    if (waveOutOfRange(wave, "selectWave")) return;
    // currentWave is set before setParameterValue, so that call finds no change and does not call
    // back into the order client.
    currentWave = wave;
    if (const GS_parameter* record = ports[kSelectPort].ParamInfo) {
        const float value = static_cast<float>(wave) + record->minValue;
        // Sent to the engine and applied here too, since the send does not come back through
        // setParameterValue with this value.
        sendParameterValue(kSelectPort, &value);
        setParameterValue(kSelectPort, &value);
    }
    invalidate();
}

// Moves one wave to another place and shifts those between by one: moving 1 to 4 sends waves 2, 3
// and 4 to 1, 2 and 3, and the old wave 1 to 4.
void GS_View_Multipoint::moveWave(std::int32_t from, std::int32_t to)
{
    if (waveOutOfRange(from, "moveWave") || waveOutOfRange(to, "moveWave")) return;
    // The same moves run on each per-wave array, so a wave's points, levels and shapes stay
    // together.
    auto move = [from, to](auto& rows) {
        constexpr std::size_t row = sizeof rows[0];
        std::array<char, sizeof(float) * kSamples> kept;
        std::memcpy(kept.data(), rows[from], row);
        for (std::int32_t k = from; k < to; ++k) std::memcpy(rows[k], rows[k + 1], row);
        for (std::int32_t k = from; k > to; --k) std::memcpy(rows[k], rows[k - 1], row);
        std::memcpy(rows[to], kept.data(), row);
    };
    // Only the data of the current mode moves; the other store keeps its order.
    if (waveMode == kDrawnWaves) {
        move(waveTable().samples);
        sendWaveTable();
        return;
    }
    MultipointCurves& c = curves();
    move(c.pointX);
    move(c.pointY);
    move(c.shapeIn);
    move(c.shapeOut);
    sendCurves();
}

// Overwrites one wave with another; copying a wave onto itself does nothing.
void GS_View_Multipoint::copyWave(std::int32_t from, std::int32_t to)
{
    if (waveOutOfRange(from, "copyWave") || waveOutOfRange(to, "copyWave") || from == to) return;
    auto copy = [from, to](auto& rows) { std::memcpy(rows[to], rows[from], sizeof rows[0]); };
    if (waveMode == kDrawnWaves) {
        copy(waveTable().samples);
        sendWaveTable();
        return;
    }
    MultipointCurves& c = curves();
    copy(c.pointX);
    copy(c.pointY);
    copy(c.shapeIn);
    copy(c.shapeOut);
    sendCurves();
}

// Waves strictly between a and b become straight blends of the two; neighbours or the same wave
// leave nothing to fill.
void GS_View_Multipoint::morphWaves(std::int32_t a, std::int32_t b)
{
    if (waveOutOfRange(a, "morphWaves") || waveOutOfRange(b, "morphWaves")) return;
    const std::int32_t lo = std::min(a, b);
    const std::int32_t hi = std::max(a, b);
    if (hi - lo < 2) return;
    // For waves 2 and 5 the step is 1/3: wave 3 gets a third of the way from wave 2 to wave 5,
    // wave 4 two thirds.
    const float step = 1.0f / static_cast<float>(hi - lo);
    auto blend = [lo, hi, step](auto& rows) {
        float r = 0;
        for (std::int32_t w = lo + 1; w < hi; ++w) {
            r += step;
            // Every slot is blended, used or not, including point positions.
            for (std::size_t k = 0; k < std::size(rows[w]); ++k)
                rows[w][k] = rows[lo][k] + (rows[hi][k] - rows[lo][k]) * r;
        }
    };
    if (waveMode == kDrawnWaves) {
        blend(waveTable().samples);
        sendWaveTable();
        return;
    }
    MultipointCurves& c = curves();
    blend(c.pointX);
    blend(c.pointY);
    blend(c.shapeIn);
    blend(c.shapeOut);
    sendCurves();
}

void GS_View_Multipoint::setOrderClient(GS_View_MultiOrder* client)
{
    // The former client is detached only when it differs from the new one; passing null detaches
    // without a replacement.
    GS_View_MultiOrder* former = orderClient;
    orderClient = client;
    if (former != nullptr && former != client) former->clientDetached(this);
    // A new client learns the current wave at once.
    if (client != nullptr) client->setSelection(currentWave);
}

// --- mouse --------------------------------------------------------------------------------------

std::int32_t GS_View_Multipoint::hitDot(const vec2& p) const
{
    // Tests n + 1 dots: index n is the wrap dot at the right edge with point 0's level, and
    // callers map it back to point 0.
    const std::int32_t n = effectivePointCount();
    const MultipointCurves& c = getCurves();
    const GS_Rect& e = editRect;
    const std::int32_t w = currentWave;
    std::int32_t hit = -1;
    float nearest = kDotReachSquared;
    for (std::int32_t i = 0; i <= n; ++i) {
        const std::int32_t k = i < n ? i : 0;
        const float x = i < n ? e.x + e.width * c.pointX[w][k] : e.x + e.width;
        const float y = e.y + (e.height * c.pointY[w][k] + e.height) / 2;
        const float d = (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
        // Strictly nearer only, so of equally near dots the first one tested wins.
        if (d < nearest) {
            nearest = d;
            hit = i;
        }
    }
    return hit;
}

void GS_View_Multipoint::clearSelection()
{
    selectedFlags.fill(0);
    selectedCount = 0;
}

bool GS_View_Multipoint::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    const vec2 p = *where;
    // The press point anchors the drag, and the mouse location in the view is kept with it so draw
    // can replay the drag from the live mouse position.
    dragReference = lastMousePoint = downPoint = p;
    downViewLocation = viewMan != nullptr ? viewMan->mouseLocationInView() : p;
    if (waveMode == kDrawnWaves) return mouseDownDrawn(p, modifiers, where);
    return mouseDownPoints(p, modifiers, where);
}

bool GS_View_Multipoint::mouseDownDrawn(const vec2& p, std::uint32_t modifiers, vec2* where)
{
    // Without resetting the column, the first drag would join this stroke to where the last one
    // ended.
    lastColumn = -1;
    if ((modifiers & GS_Modifiers::kControl) != 0) return openDrawnMenu(where);
    // Command erases to 0; Option keeps the stroke anchored at its first column, so every drag
    // draws a straight line from it; otherwise drawing is freehand.
    dragKind = (modifiers & GS_Modifiers::kCommand) != 0 ? 2 : (modifiers & GS_Modifiers::kOption) != 0 ? 1 : 0;
    // A press outside the editing area is still taken by the editor, but paints nothing.
    if (!editRectUsable() || !inside(editRect, p)) return true;
    const std::int32_t column = columnAt(p.x, editRect, 127);
    if (column < 0) return true;
    const float half = editRect.height / 2;
    // Top of the area gives 1, the middle 0, the bottom -1: with a height of 100, a press 25
    // pixels below the top gives 0.5.
    const float value = dragKind == 2 ? 0.0f : std::clamp((editRect.y + half - p.y) / half, -1.0f, 1.0f);
    waveTable().samples[currentWave][column] = value;
    lastColumn = column;
    sendWaveTable();
    return true;
}

bool GS_View_Multipoint::mouseDownPoints(const vec2& p, std::uint32_t modifiers, vec2* where)
{
    const std::int32_t n = effectivePointCount();
    const std::int32_t hit = hitDot(p);
    // Clicking the wrap dot acts on point 0.
    const std::int32_t j = hit == n ? 0 : hit;  // the wrap dot stands for point 0
    dragKind = 0;
    const bool control = (modifiers & GS_Modifiers::kControl) != 0;
    const bool command = (modifiers & GS_Modifiers::kCommand) != 0;
    const GS_Rect& e = editRect;
    // Control and Command remove a point, never point 0 and never below four points; the press
    // starts no drag.
    if (control && command && j > 0 && n >= 5) {
        removeWavePoint(j);
        return false;
    }
    // Control and Command on empty space insert a point while a slot is free, at x 0 .. 1 across
    // the area and a level of -1 at the top to 1 at the bottom.
    if (control && command && hit < 0 && n <= kSlots - 1 && editRectUsable()) {
        insertWavePoint((p.x - e.x) / e.width, (p.y - e.y) / e.height * 2 - 1);
        sendCurves();
        markAllWaves();
        return false;
    }
    if (control) return openPointMenu(where, hit, p);

    // Empty space starts a rubber band; Shift keeps the existing selection to add to it.
    if (hit < 0) {
        if ((modifiers & GS_Modifiers::kShift) == 0) clearSelection();
        rubberBand = true;
        dragRect.width = dragRect.height = 0;
        invalidate();
        return true;
    }
    std::int32_t& flag = selectedFlags[static_cast<std::size_t>(j)];
    // Shift toggles the point's selection and starts no drag.
    if ((modifiers & GS_Modifiers::kShift) != 0) {
        flag = flag != 0 ? 0 : 1;
        selectedCount += flag != 0 ? 1 : -1;
        invalidate();
        return false;
    }
    // A press on an unselected point makes it the only selection; on a selected one the whole
    // group moves.
    if (flag == 0) {
        clearSelection();
        flag = 1;
        selectedCount = 1;
    }
    // 0 moves; Option (1) bends the in shapes, Command (2) the out shapes, both together (3) bend
    // both.
    dragKind = ((modifiers & GS_Modifiers::kOption) != 0 ? 1 : 0) | (command ? 2 : 0);
    const MultipointCurves& c = getCurves();
    const std::int32_t w = currentWave;
    // Builds the rectangle the mouse may move in so that every selected point stays within x 0 ..
    // 1 and level -1 .. 1. Point 0 limits only the level, since its x never moves.
    float loX = -1, hiX = 1, loY = -2, hiY = 2;
    if (selectedFlags[0] != 0) {
        loY = std::max(loY, -(c.pointY[w][0] + 1));
        hiY = std::min(hiY, 1 - c.pointY[w][0]);
    }
    for (std::int32_t k = 1; k < n; ++k) {
        if (selectedFlags[static_cast<std::size_t>(k)] == 0) continue;
        loX = std::max(loX, -c.pointX[w][k]);
        hiX = std::min(hiX, 1 - c.pointX[w][k]);
        loY = std::max(loY, -(c.pointY[w][k] + 1));
        hiY = std::min(hiY, 1 - c.pointY[w][k]);
    }
    // For one selected point at x 0.25, level 0.5, in a 200 by 100 area: loX -0.25, hiX 0.75, loY
    // -1.5, hiY 0.5, so the rectangle starts 50 pixels left and 75 above the press and is 200 by
    // 100.
    dragRect = {downPoint.x + loX * e.width, downPoint.y + loY * e.height / 2, (hiX - loX) * e.width,
                (hiY - loY) * e.height / 2};
    rubberBand = false;
    invalidate();
    return true;
}

void GS_View_Multipoint::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // Repeated positions are skipped, except that a rubber band always refreshes.
    if (*where == lastMousePoint && !rubberBand) return;
    lastMousePoint = *where;
    dragTo(where, true);
}

void GS_View_Multipoint::dragTo(const vec2* point, bool commit)
{
    // Non-finite positions are ignored, both from the mouse and from draw's replay.
    if (point == nullptr || !finite(*point)) return;
    if (waveMode == kDrawnWaves) dragDrawn(*point, commit);
    else dragPoints(*point, commit);
}

void GS_View_Multipoint::dragDrawn(const vec2& p, bool commit)
{
    // Moving columns map the editing width to 128 columns, so the right edge is still painted.
    if (!editRectUsable()) return;
    const std::int32_t column = columnAt(p.x, editRect, 128);
    if (column < 0) return;
    const float half = editRect.height / 2;
    const float value = dragKind == 2 ? 0.0f : std::clamp((editRect.y + half - p.y) / half, -1.0f, 1.0f);
    float* s = waveTable().samples[currentWave];
    s[column] = value;
    // After painting the mouse's column, the columns between it and the last painted one are
    // filled along a straight line, so a fast drag leaves no gaps.
    if (lastColumn < 0) {
        lastColumn = column;
    } else {
        const std::int32_t last = lastColumn;
        const std::int32_t d = last - column;
        // From column 10 at 0 to column 14 at 0.8: d = -4 and step 0.2, so columns 11, 12 and 13
        // get 0.2, 0.4 and 0.6.
        const float step = (s[last] - value) / static_cast<float>(d == 0 ? 1 : d);
        if (d >= 2) {
            float v = value;
            for (std::int32_t k = column + 1; k < last; ++k) s[k] = v += step;
        } else if (d <= -2) {
            float v = s[last];
            for (std::int32_t k = last + 1; k < column; ++k) s[k] = v += step;
        }
        // With Option the anchor stays put, so every drag position draws a line from the first
        // column.
        if (dragKind != 1) lastColumn = column;
    }
    // Draw's replay passes no commit, so only the local table changes until the next real drag.
    if (commit) sendWaveTable();
}

void GS_View_Multipoint::dragPoints(const vec2& point, bool commit)
{
    const vec2 ref = dragReference;
    vec2 p = point;
    // The band spans from the press to the mouse, grown by a pixel on each side; dragReference
    // stays at the press since this path returns before updating it.
    if (rubberBand) {
        dragRect = {std::min(ref.x, p.x) - 1, std::min(ref.y, p.y) - 1, std::fabs(p.x - ref.x) + 2,
                    std::fabs(p.y - ref.y) + 2};
        if (commit) invalidate();
        return;
    }
    const std::int32_t n = effectivePointCount();
    MultipointCurves& c = curves();
    const std::int32_t w = currentWave;
    if (dragKind == 0) {
        // Clamping into dragRect keeps every selected point inside its range.
        p.x = std::max(dragRect.x, std::min(p.x, dragRect.x + dragRect.width));
        p.y = std::max(dragRect.y, std::min(p.y, dragRect.y + dragRect.height));
        // Movement since the last position, positive to the left and upward; the area's size turns
        // it into units.
        const vec2 delta = ref - p;
        const float dx = editRect.width > 0 ? delta.x / editRect.width : 0.0f;
        const float dy = editRect.height > 0 ? 2 * delta.y / editRect.height : 0.0f;
        // Marks the selected points as pending (2); each round moves the lowest pending point once
        // and marks it done (1). Swaps carry the marks along, so a point reordered past others is
        // still moved exactly once.
        for (std::int32_t k = 0; k < n; ++k)
            if (selectedFlags[static_cast<std::size_t>(k)] != 0) selectedFlags[static_cast<std::size_t>(k)] = 2;
        for (std::int32_t round = 0; round < selectedCount; ++round) {
            std::int32_t k = 0;
            while (k < n && selectedFlags[static_cast<std::size_t>(k)] != 2) ++k;
            if (k == n) break;
            selectedFlags[static_cast<std::size_t>(k)] = 1;
            // Point 0 keeps its x.
            const float shift = k == 0 ? 0.0f : dx;
            float x = c.pointX[w][k] - shift;
            const float y = std::clamp(c.pointY[w][k] - dy, -1.0f, 1.0f);
            // Moving right, a point is capped at 1 and swapped past each point it overtakes:
            // selected points at 0.2 and 0.3 moved by 0.2 end as 0.4 and 0.5, still sorted.
            if (shift < 0) {
                x = std::min(x, 1.0f);
                while (k < n - 1 && x > c.pointX[w][k + 1]) {
                    swapPoints(w, k, k + 1);
                    ++k;
                }
            } else if (shift > 0) {
                x = std::max(x, 0.0f);
                while (k > 0 && c.pointX[w][k - 1] > x) {
                    swapPoints(w, k - 1, k);
                    --k;
                }
            }
            c.pointX[w][k] = x;
            c.pointY[w][k] = y;
        }
    } else {
        // Bending: each pixel up lowers the selected shapes by 0.01, each pixel down raises them,
        // within -1 .. 1; 10 pixels up lowers them by 0.1.
        const float s = (ref.y - p.y) * 0.01f;
        for (std::int32_t k = 0; k < n; ++k) {
            if (selectedFlags[static_cast<std::size_t>(k)] == 0) continue;
            if ((dragKind & 1) != 0) c.shapeIn[w][k] = std::clamp(c.shapeIn[w][k] - s, -1.0f, 1.0f);
            if ((dragKind & 2) != 0) c.shapeOut[w][k] = std::clamp(c.shapeOut[w][k] - s, -1.0f, 1.0f);
        }
    }
    // While set, draw keeps applying the drag from the live mouse position.
    liveDrag = true;
    if (commit) sendCurves();
    // The reference moves to the clamped position, so the next delta counts from where the points
    // really are.
    dragReference = p;
}

void GS_View_Multipoint::mouseUp(vec2* where, std::uint32_t modifiers)
{
    // The release position is applied and sent once more before the gesture ends.
    mouseDrag(where, modifiers);
    liveDrag = false;
    // A rubber band adds each dot inside it to the selection; the wrap dot selects point 0.
    if (waveMode != kDrawnWaves && rubberBand) {
        const std::int32_t n = effectivePointCount();
        const MultipointCurves& c = getCurves();
        const GS_Rect& e = editRect;
        for (std::int32_t i = 0; i <= n; ++i) {
            const std::int32_t k = i < n ? i : 0;
            const vec2 dot{i < n ? e.x + e.width * c.pointX[currentWave][k] : e.x + e.width,
                           e.y + (e.height * c.pointY[currentWave][k] + e.height) / 2};
            std::int32_t& flag = selectedFlags[static_cast<std::size_t>(k)];
            if (flag == 0 && inside(dragRect, dot)) {
                flag = 1;
                ++selectedCount;
            }
        }
        invalidate();
    } else {
        // Other gestures changed the current wave, so its preview becomes stale.
        markWave(currentWave);
    }
    rubberBand = false;
    dragKind = 0;
}

// --- points across the waves --------------------------------------------------------------------

void GS_View_Multipoint::swapPoints(std::int32_t w, std::int32_t a, std::int32_t b)
{
    // Swaps every value of the two points in wave w; the selection belongs to the current wave
    // only, so its marks swap only there.
    MultipointCurves& c = curves();
    std::swap(c.pointX[w][a], c.pointX[w][b]);
    std::swap(c.pointY[w][a], c.pointY[w][b]);
    std::swap(c.shapeIn[w][a], c.shapeIn[w][b]);
    std::swap(c.shapeOut[w][a], c.shapeOut[w][b]);
    if (w == currentWave)
        std::swap(selectedFlags[static_cast<std::size_t>(a)], selectedFlags[static_cast<std::size_t>(b)]);
}

// Adds one point to every wave. The current wave gets the clicked level; the other waves get the
// level their curve already has at x, so their shape does not change.
void GS_View_Multipoint::insertWavePoint(float x, float y)
{
    const std::int32_t n = effectivePointCount();
    if (n >= kSlots || !std::isfinite(x) || !std::isfinite(y)) return;
    // Keeps x strictly inside 0 .. 1.
    if (x > 1) x = 0.999f;
    if (x < 0) x = 0.001f;
    MultipointCurves& c = curves();
    // The new point, first placed at index n, becomes the only selection; swaps on the current
    // wave carry its mark to its sorted place.
    for (std::int32_t k = 0; k < n; ++k) selectedFlags[static_cast<std::size_t>(k)] = 0;
    selectedFlags[static_cast<std::size_t>(n)] = 1;
    selectedCount = 1;
    c.pointCount = n + 1;
    const bool oneShot = waveMode == kOneShotPoints;
    for (std::int32_t w = 0; w < kWaveCount; ++w) {
        c.pointX[w][n] = x;
        c.pointY[w][n] = y;
        c.shapeIn[w][n] = 0;
        c.shapeOut[w][n] = 0;
        // A first point has nothing to sort against or interpolate.
        if (n == 0) continue;
        std::int32_t j = n;
        // Sorts the new point leftward into place but never ahead of point 0.
        while (j > 1 && c.pointX[w][j - 1] > x) {
            swapPoints(w, j - 1, j);
            --j;
        }
        // Stopped before point 0, which still lies to its right: the wave keeps y for it.
        if (w == currentWave || c.pointX[w][j - 1] > x) continue;
        // The other waves keep their shape: the new point takes their curve's value at x.
        const std::int32_t prev = j - 1;
        const std::int32_t next = j + 1;
        float x2, y2, y3, shapeIn;
        // Reads the segment the new point splits: from the point before it to the one after, or,
        // for a new last point, to the wrap at x = 1 with point 0's level (0 for one-shot).
        if (j < n) {
            x2 = c.pointX[w][next];
            y2 = c.pointY[w][next];
            y3 = next + 1 < n + 1 ? c.pointY[w][next + 1] : (oneShot ? 0.0f : c.pointY[w][0]);
            shapeIn = c.shapeIn[w][next];
        } else {
            x2 = 1;
            y2 = oneShot ? 0.0f : c.pointY[w][0];
            y3 = oneShot ? 0.0f : c.pointY[w][1];
            shapeIn = c.shapeIn[w][0];
        }
        const float x1 = c.pointX[w][prev];
        const float y1 = c.pointY[w][prev];
        const float y0 = prev > 0 ? c.pointY[w][prev - 1] : (oneShot ? y1 : c.pointY[w][n]);
        // Place within that segment: between points at x 0.2 and 0.6, a new x of 0.3 gives t =
        // 0.25; a segment of zero width uses its middle.
        const float t = x2 == x1 ? 0.5f : (x - x1) / (x2 - x1);
        c.pointY[w][j] = cubicOf({x1, x2, y0, y1, y2, y3, c.shapeOut[w][prev], shapeIn}).at(t);
    }
}

// Removes point r from every wave by swapping it past each later point and then reducing the
// count, so the remaining points keep their order; its values stay behind in the now unused slot.
void GS_View_Multipoint::removeWavePoint(std::int32_t r)
{
    const std::int32_t n = effectivePointCount();
    // Out-of-range points are ignored without sending.
    if (r < 0 || r >= n) return;
    std::int32_t& flag = selectedFlags[static_cast<std::size_t>(r)];
    if (flag != 0) {
        flag = 0;
        --selectedCount;
    }
    for (std::int32_t w = 0; w < kWaveCount; ++w) {
        for (std::int32_t k = r; k < n - 1; ++k) swapPoints(w, k, k + 1);
        markWave(w);
    }
    curves().pointCount = n - 1;
    sendCurves();
}

// --- menus --------------------------------------------------------------------------------------

bool GS_View_Multipoint::openPointMenu(vec2* where, std::int32_t hit, const vec2& p)
{
    // Without a view manager there is no menu, and the press is not taken.
    if (viewMan == nullptr) return false;
    const std::int32_t n = effectivePointCount();
    const GS_Rect& e = editRect;
    auto item = [this](std::int32_t number, const char* title) {
        viewMan->addMenuItem(0, ownCommand(number), title, nullptr, 0, nullptr);
    };
    auto separator = [this] { viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr); };
    viewMan->beginMenu(this, where, 0);
    // Empty space offers to insert at the pressed position, kept until the command arrives; a
    // point offers removal while more than four remain.
    if (hit < 0 && n <= kSlots - 1 && editRectUsable()) {
        insertPosition = {(p.x - e.x) / e.width, (p.y - e.y) / e.height * 2 - 1};
        item(kInsertPoint, "insert point");
        separator();
    } else if (hit >= 0 && n >= 5) {
        // The wrap dot stands for point 0.
        removeIndex = hit == n ? 0 : hit;
        item(kRemovePoint, "remove point");
        separator();
    }
    const bool some = selectedCount != 0;
    // With a selection the shape commands act on it, otherwise on every point of the current wave.
    item(kSmooth, some ? "smooth selected" : "all smooth");
    item(kLinear, some ? "linear selected" : "all linear");
    item(kPeaks, some ? "peaks selected" : "all peaks");
    separator();
    item(kDistribute, "distribute all");
    // Lining up needs three selected points; with fewer the entry clears the wave instead.
    item(kLineUpOrClear, selectedCount >= 3 ? "line up selected" : "clear");
    separator();
    item(kCopyWaveset, "copy waveset");
    // Paste is offered only after a copy in any editor.
    if (clipboard.filled) item(kPasteWaveset, "paste waveset");
    separator();
    // The base adds its own parameter entries after these.
    addParameterMenuItems(0);
    return viewMan->runMenu(0, 0) != 0;
}

bool GS_View_Multipoint::openDrawnMenu(vec2* where)
{
    if (viewMan == nullptr) return false;
    auto item = [this](std::int32_t number, const char* title) {
        viewMan->addMenuItem(0, ownCommand(number), title, nullptr, 0, nullptr);
    };
    viewMan->beginMenu(this, where, 0);
    item(kBlur, "blur");
    item(kSharpen, "sharpen");
    item(kMaximize, "maximize");
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    item(kCopyWaveset, "copy waveset");
    if (clipboard.filled) item(kPasteWaveset, "paste waveset");
    return viewMan->runMenu(0, 0) != 0;
}

bool GS_View_Multipoint::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // A dismissed menu or a missing item counts as handled with nothing done.
    if (index == 0 || item == nullptr) return true;
    // Commands from this control's own menus carry their command number as the argument;
    // everything else goes to the base.
    if (menuValue == 0 && item->id.command() == kOwnCommand) {
        runCommand(item->id.argumentTowardZero());
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// Two passes of a three-tap filter over the current wave (wrapping), the peak kept.
void GS_View_Multipoint::filterSamples(float centre, float side)
{
    // Each pass is a three-tap filter that wraps at the ends, treating the wave as periodic.
    // Afterwards the wave is scaled back to its former peak magnitude, so blurring does not lower
    // the level; an all-zero wave stays unchanged.
    float* s = waveTable().samples[currentWave];
    std::array<float, kSamples> t;
    auto pass = [centre, side](const float* in, float* out) {
        for (std::int32_t k = 0; k < kSamples; ++k)
            out[k] = centre * in[k] + side * in[(k + kSamples - 1) % kSamples] + side * in[(k + 1) % kSamples];
    };
    auto peak = [s] {
        float p = 0;
        for (std::int32_t k = 0; k < kSamples; ++k) p = std::max(p, std::fabs(s[k]));
        return p;
    };
    const float before = peak();
    pass(s, t.data());
    pass(t.data(), s);
    const float after = peak();
    if (after > 0)
        for (std::int32_t k = 0; k < kSamples; ++k) s[k] *= before / after;
}

void GS_View_Multipoint::runCommand(std::int32_t number)
{
    MultipointCurves& c = curves();
    const std::int32_t n = effectivePointCount();
    const std::int32_t w = currentWave;
    switch (number) {
    // Copies both stores, whatever the mode, into the shared clipboard.
    case kCopyWaveset:
        clipboard.curves = getCurves();
        clipboard.waveTable = getWaveTable();
        clipboard.filled = true;
        return;
    // A paste replaces both stores, sends both, and clears the selection, since its points may no
    // longer exist.
    case kPasteWaveset:
        if (!clipboard.filled) return;
        c = clipboard.curves;
        waveTable() = clipboard.waveTable;
        sendCurves();
        sendWaveTable();
        clearSelection();
        return;
    case kInsertPoint:
        insertWavePoint(insertPosition.x, insertPosition.y);
        sendCurves();
        markAllWaves();
        return;
    case kRemovePoint: removeWavePoint(removeIndex); return;
    case kSmooth:
    case kLinear:
    case kPeaks: {
        // Smooth sets every shape to 1/3, linear to 0 (straight segments), peaks to -1. Only the
        // current wave changes, and every slot, including unused ones.
        const float v = number == kSmooth ? 1.0f / 3.0f : number == kLinear ? 0.0f : -1.0f;
        for (std::int32_t k = 0; k < kSlots; ++k) {
            if (selectedCount > 0 && selectedFlags[static_cast<std::size_t>(k)] == 0) continue;
            c.shapeIn[w][k] = v;
            c.shapeOut[w][k] = v;
        }
        sendCurves();
        return;
    }
    case kDistribute:
        // Point 0 stays; the others are spaced 1/n apart, leaving the last step for the wrap: four
        // points go to 0, 0.25, 0.5 and 0.75.
        if (n >= 2) {
            const float step = 1.0f / static_cast<float>(n);
            float x = 0;
            for (std::int32_t k = 1; k < n; ++k) c.pointX[w][k] = x += step;
        }
        sendCurves();
        return;
    // Lines up the selected points on the straight line through the first and last selected ones.
    case kLineUpOrClear:
        if (selectedCount >= 3) {
            std::int32_t s = 0;
            while (s < n && selectedFlags[static_cast<std::size_t>(s)] == 0) ++s;
            if (s == n) {
                GS_STD::printf("damn, havn't found selected start...\n");
                return;
            }
            std::int32_t e = s;
            for (std::int32_t k = s; k < n; ++k)
                if (selectedFlags[static_cast<std::size_t>(k)] != 0) e = k;
            float dy = 0, dx = 1;
            // When the first selected point is point 0, the line is flat at its level. A tiny dx
            // keeps equal positions from dividing by zero.
            if (s != 0) {
                dy = c.pointY[w][e] - c.pointY[w][s];
                dx = c.pointX[w][e] - c.pointX[w][s];
                if (dx == 0) dx = 1e-9f;
            }
            for (std::int32_t k = s + 1; k < n; ++k) {
                if (selectedFlags[static_cast<std::size_t>(k)] == 0) continue;
                c.pointY[w][k] = std::clamp(c.pointY[w][s] + (c.pointX[w][k] - c.pointX[w][s]) * dy / dx, -1.0f, 1.0f);
            }
        } else if (n >= 2) {
            for (std::int32_t k = 1; k < n; ++k) c.pointY[w][k] = c.pointY[w][0];
        }
        sendCurves();
        return;
    case kBlur:
        // Weights 0.5 and 0.25 sum to 1 and smooth; 0.8 and -0.1 sum to 0.6 and sharpen, the peak
        // being restored afterwards.
        filterSamples(0.5f, 0.25f);
        sendWaveTable();
        return;
    case kSharpen:
        filterSamples(0.8f, -0.1f);
        sendWaveTable();
        return;
    case kMaximize: {
        float* s = waveTable().samples[w];
        // hi and lo start at 0, so the range always includes 0. For samples from 0.1 to 0.5, lo
        // stays 0, so 0.5 becomes 1 and 0.1 becomes (0.1 - 0.25) * 4 = -0.6.
        float hi = 0, lo = 0;
        for (std::int32_t k = 0; k < kSamples; ++k) {
            hi = std::max(hi, s[k]);
            lo = std::min(lo, s[k]);
        }
        if (hi - lo > 0)
            for (std::int32_t k = 0; k < kSamples; ++k) s[k] = (s[k] - (hi + lo) / 2) * 2 / (hi - lo);
        sendWaveTable();
        return;
    }
    default: return;
    }
}

// --- drawing ------------------------------------------------------------------------------------

bool GS_View_Multipoint::setColourIfAny(GS_Context* context, Colour slot)
{
    // An unset slot returns false and leaves the context's colour as it was, so whatever comes
    // next draws in the previous colour.
    GS_Colour* c = colours[slot];
    if (c == nullptr) return false;
    context->setColour(c);
    return true;
}

// Draws the morph line, a blend of wave d with the next one (the last wave with itself) at
// fraction f, and then the current wave as bars from the middle line, positive values upward.
void GS_View_Multipoint::drawDrawnWaves(GS_Context* context, std::int32_t d, float f)
{
    const GS_Rect& e = editRect;
    const MultipointWaveTable& table = getWaveTable();
    const float half = e.height / 2;
    const float middle = e.y + half + 0.5f;
    const std::int32_t partner = d < kWaveCount - 1 ? d + 1 : d;
    // Columns are spaced width / 127 apart, so column 127 lies on the right edge.
    auto columnX = [&e](std::int32_t k) { return e.x + 0.5f + static_cast<float>(k) * e.width / 127; };
    setColourIfAny(context, kMorphCurve);
    const float* a = table.samples[d];
    const float* b = table.samples[partner];
    vec2 previous{columnX(0), middle - (a[0] + (b[0] - a[0]) * f) * half};
    for (std::int32_t k = 1; k < kSamples; ++k) {
        const vec2 next{columnX(k), middle - (a[k] + (b[k] - a[k]) * f) * half};
        if (finite(previous) && finite(next)) context->drawLine(previous, next, 1);
        previous = next;
    }
    setColourIfAny(context, kLine);
    const float* current = table.samples[currentWave];
    for (std::int32_t k = 0; k < kSamples; ++k) {
        const float x = columnX(k);
        const vec2 tip{x, e.y + half - current[k] * half};
        if (finite(tip)) context->drawLine({x, e.y + half}, tip, 1);
    }
}

void GS_View_Multipoint::drawPoints(GS_Context* context, std::int32_t d, float f)
{
    const GS_Rect& e = editRect;
    const std::int32_t n = effectivePointCount();
    const std::int32_t w = currentWave;
    const MultipointCurves& c = getCurves();
    const float centreLine = e.y + e.height / 2;

    // Fills the current wave's curve: the segments' polylines are joined from entry 1 onward, then
    // closed to the middle line at both ends through entry 0 and the entry after the last.
    if (n > 0 && colours[kCurveFill] != nullptr) {
        context->setColour(colours[kCurveFill]);
        std::int32_t k = 1;
        for (std::int32_t i = 0; i < n; ++i)
            k += buildSegmentPolyline(&fillPoints[static_cast<std::size_t>(k)], i, w, kFillLimit - k);
        if (k > 1) {
            fillPoints[0] = {fillPoints[1].x, centreLine};
            fillPoints[static_cast<std::size_t>(k)] = {fillPoints[static_cast<std::size_t>(k - 1)].x, centreLine};
            context->fillPath(fillPoints.data(), k + 1, nullptr);
        }
    }

    auto map = [&e](float y) { return e.y + (e.height * y + e.height) * 0.5f; };
    const float bottom = e.y + e.height;
    if (n > 0) {
        setColourIfAny(context, kMorphCurve);
        // The morph curve blends every segment of wave d with the same segment of the next wave,
        // wrapping to wave 0, at fraction f, and draws it in ten straight pieces.
        const std::int32_t partner = d + 1 == kWaveCount ? 0 : d + 1;
        for (std::int32_t i = 0; i < n; ++i) {
            const Segment a = segmentOf(d, i, n, map, bottom);
            const Segment b = segmentOf(partner, i, n, map, bottom);
            auto mix = [f](float u, float v) { return u + (v - u) * f; };
            const Segment s{mix(a.x1, b.x1), mix(a.x2, b.x2), mix(a.y0, b.y0),           mix(a.y1, b.y1),
                            mix(a.y2, b.y2), mix(a.y3, b.y3), mix(a.shapeOut, b.shapeOut), mix(a.shapeIn, b.shapeIn)};
            const Cubic cubic = cubicOf(s);
            const float x1 = e.x + 0.5f + e.width * s.x1;
            const float span = e.width * (s.x2 - s.x1);
            vec2 previous{x1, cubic.at(0)};
            for (std::int32_t j = 1; j <= 10; ++j) {
                const float t = j == 10 ? 1.0000001f : static_cast<float>(j) * 0.1f;
                const vec2 next{x1 + span * static_cast<float>(j) / 10, cubic.at(t)};
                if (finite(previous) && finite(next)) context->drawLine(previous, next, 1);
                previous = next;
            }
        }
    }

    setColourIfAny(context, kLine);
    // Each segment of the current wave is stroked on its own, after a second thinning pass.
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t m = buildSegmentPolyline(curvePoints.data(), i, w, kCurveLimit);
        if (m < 2) continue;
        const std::int32_t kept = optimizePath(curvePoints.data(), m, 0.5f, 0.2f);
        if (kept >= 2) context->strokePath(curvePoints.data(), kept, false, settings.lineWidth);
    }

    const float size = settings.dotSize;
    // Draws n + 1 dots; the wrap dot sits on the right edge, at point 0's level, or at the lower
    // edge for one-shot waves, and takes point 0's selection colour.
    for (std::int32_t i = 0; i <= n; ++i) {
        const std::int32_t k = i < n ? i : 0;
        vec2 at{e.x + e.width * c.pointX[w][k], map(c.pointY[w][k])};
        if (i == n) at = {e.x + e.width, waveMode == kOneShotPoints ? bottom : map(c.pointY[w][0])};
        if (!finite(at)) continue;
        setColourIfAny(context, kDot);
        if (selectedFlags[static_cast<std::size_t>(k)] != 0) setColourIfAny(context, kSelectDot);
        if (settings.dotShape == GS_PointEditorSettings::kCircle) context->fillCircle(at, size / 2);
        else context->fillRect({at.x - size / 2, at.y - size / 2, size, size});
    }
}

void GS_View_Multipoint::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // During a point drag, the movement since the press, taken from the live mouse location, is
    // applied without sending, so the points follow the mouse between drag events.
    if (liveDrag && !rubberBand && viewMan != nullptr) {
        const vec2 p = downPoint + (viewMan->mouseLocationInView() - downViewLocation);
        dragTo(&p, false);
    }
    context->saveState();
    context->setClipRect(bounds);
    // Recomputed here, so the hit tests that follow use the rectangle just drawn.
    setEditRect();
    if (setColourIfAny(context, kBackground)) context->fillRect(bounds);
    if (setColourIfAny(context, kBorder))
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 0.8f);
    if (GS_Graphic* g = graphics[0]) g->drawSimple(context, bounds, 1.0f);
    if (setColourIfAny(context, kText)) {
        char text[24];
        // Waves are numbered from 1 for display.
        std::snprintf(text, sizeof text, "Wave %d", currentWave + 1);
        context->setFontSize(32);
        context->drawText(text, editRect, 1, 2);
    }
    // The whole part of the select position picks the wave, the rest is the morph fraction: 2.25
    // gives wave 2 and 0.25; a position of kWaveCount gives the last wave and 1.
    const auto d = std::min(static_cast<std::int32_t>(selectPosition), kWaveCount - 1);
    const float f = selectPosition - static_cast<float>(d);
    if (waveMode == kDrawnWaves) drawDrawnWaves(context, d, f);
    else drawPoints(context, d, f);
    // The band is outlined in the selected-dot colour.
    if (rubberBand) {
        setColourIfAny(context, kSelectDot);
        context->strokeRect(dragRect, 1);
    }
    context->restoreState();
}
