#pragma once
// GS_View_Multipoint: the multipoint wave editor of GUI Scripts ("MultiPoint"). It edits a
// waveset of sixteen waves that an engine module plays and morphs between. Every wave exists
// twice, each form the value of one complex parameter: a point curve (up to 32 points per wave,
// the same count in every wave, joined by cubic Hermite segments shaped by each point's two
// shape values) and a drawn wave of 128 samples.
//
// Ports: 0 "Curve" takes the point curves (k_multipointCurves, MultipointCurves, 8196 bytes);
// 1 "Wavetables" the drawn waves (k_multipointWaves, MultipointWaveTable, 8192 bytes); 2
// "Select" the position in the waveset (a float: wave plus a fraction towards the next, minus
// the parameter's minimum); 3 "Mode" the form shown and edited (an integer: 1 one-shot points,
// 2 or 3 drawn waves, anything else periodic points). Parameters of other sizes are taken: each
// record is held in storage of the larger of its own size and the parameter's, sized when the
// parameter connects, so that the engine's copy of a send never reads past it; an arrival fills
// at most the record.
//
// Points: a press on a dot selects it (Shift toggles) and drags the selection (Option: the
// shapes where the curve arrives, Command: where it leaves); a press beside the dots draws a
// selection rectangle; Control with Command inserts a point in every wave or removes the one
// pressed; Control alone opens the menu of points. Drawn waves: a press draws samples (Option:
// straight lines from the pressed sample, Command: erases to 0); Control opens the menu of drawn
// waves. Every edit sends the whole record; the base's "Change Parameter" record taken at the
// press undoes the gesture. While points are dragged each drawing applies the drag again at the
// pointer's latest position without sending, so the picture follows the pointer between events.
//
// A record from the engine is kept as it came: its point count is used limited to 0 .. 32 and a
// "Select" position limited to 0 .. 16, so no loop or index leaves the record.
//
// The editor keeps at most one order strip (GS_View_MultiOrder), which it does not own. It tells
// the strip which waves changed and which wave is current; the strip moves, copies and blends
// waves through the operations below. The two forget each other when either goes away.
//
// The wave preview buffer and the waveset clipboard are one per process, shared by every
// instance.
//
// THREADS: the editor's thread only; the process-wide buffers are used without a lock.

#include "GS_View/Controls/curves/GS_PointEditorSettings.h"
#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class GS_View_MultiOrder;

// The value of a "Curve" parameter, in the engine's byte order: wave w, point p at [w][p].
// pointY runs from -1 at the top of the editor to +1 at the bottom (the signal is -pointY).
// Entries at and beyond pointCount hold no point.
struct MultipointCurves {
    static constexpr std::int32_t kWaves = 16;
    static constexpr std::int32_t kPoints = 32;

    float pointX[kWaves][kPoints];
    float pointY[kWaves][kPoints];
    float shapeIn[kWaves][kPoints];   // where the curve arrives at the point
    float shapeOut[kWaves][kPoints];  // where it leaves
    std::int32_t pointCount;          // the same in every wave

    // Four points in every wave: (0, 0), (0.1, 0.5), (0.5, 0), (0.9, -0.5), shapes 0.
    static MultipointCurves makeDefault();
};
static_assert(sizeof(MultipointCurves) == 8196);
static_assert(offsetof(MultipointCurves, pointY) == 2048);
static_assert(offsetof(MultipointCurves, shapeIn) == 4096);
static_assert(offsetof(MultipointCurves, shapeOut) == 6144);
static_assert(offsetof(MultipointCurves, pointCount) == 8192);

// The value of a "Wavetables" parameter: sample k of wave w at [w][k], -1 .. 1, +1 at the top.
struct MultipointWaveTable {
    static constexpr std::int32_t kSamples = 128;
    float samples[MultipointCurves::kWaves][kSamples];
};
static_assert(sizeof(MultipointWaveTable) == 8192);

class GS_View_Multipoint : public GS_ViewControl {
public:
    static constexpr std::int32_t kWaveCount = MultipointCurves::kWaves;
    static constexpr std::int32_t kPointSlots = MultipointCurves::kPoints;
    static constexpr std::int32_t kSampleCount = MultipointWaveTable::kSamples;
    static constexpr std::int32_t kPreviewValues = 256;
    enum Port : std::int32_t { kCurvePort, kWavetablesPort, kSelectPort, kModePort, kPortCount };
    enum Mode : std::int32_t { kPeriodicPoints, kOneShotPoints, kDrawnWaves };
    // Numbers of the menu items (the item's id is ownCommand(number)).
    enum Command : std::int32_t {
        kCopyWaveset = 32,
        kPasteWaveset = 33,
        kInsertPoint = 35,
        kRemovePoint = 36,
        kSmooth = 40,
        kLinear = 41,
        kPeaks = 42,
        kDistribute = 45,
        kLineUpOrClear = 46,
        kBlur = 50,
        kSharpen = 51,
        kMaximize = 52,
    };
    // The largest parameter a record port takes: beyond it the parameter cannot be a waveset's.
    static constexpr std::int32_t kLargestParameterBytes = 1 << 20;

    GS_View_Multipoint(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Multipoint() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // The base's binding; a record port first makes its storage as large as the parameter.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    // A record arriving on port 0 or 1 (not the editor's own echo) replaces the record's first
    // bytes and marks every wave on the strip; "Select" moves the current wave; "Mode" chooses
    // the form. A null record is refused with a log line.
    void setParameterValue(std::int32_t i, const void* value) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;
    void boundsChanged() override;

    // --- the operations of the wave editor, in slot order -----------------------------------
    virtual std::int32_t getCurrentWave();
    // Makes `wave` current and moves the "Select" parameter to it (the engine value wave +
    // minimum, not passed through the port's display curve, which would name another wave).
    virtual void selectWave(std::int32_t wave);
    // Puts wave `from` at place `to`; the waves between shift one place towards `from`. The
    // drawn waves in that form, else every point row. Sends the record, also for equal places.
    virtual void moveWave(std::int32_t from, std::int32_t to);
    // Copies wave `from` over wave `to` (the point count stays) and sends; nothing when equal.
    virtual void copyWave(std::int32_t from, std::int32_t to);
    // Every wave strictly between `a` and `b` becomes the blend of the two by its distance from
    // the lower one, and the record is sent; nothing for neighbours.
    virtual void morphWaves(std::int32_t a, std::int32_t b);
    // Remembers `client` (none: no strip) and tells it the current wave; a strip replaced by
    // another is told it lost its client.
    virtual void setOrderClient(GS_View_MultiOrder* client);
    // The wave reduced to `count` values (limited to 256), each the value of largest magnitude
    // of its share, sign kept; in the process-wide buffer, valid until any instance's next
    // preview. None for a wave outside 0 .. 15.
    virtual const float* getWavePreview(std::int32_t wave, std::int32_t count);
    // Writes 256 values of `wave` into the process-wide buffer (points: the curve's signal).
    virtual void renderWavePreview(std::int32_t wave);
    // One drag step at `point`; with `commit` the changed record is sent.
    virtual void dragTo(const vec2* point, bool commit);

    // Point `count` (32 samples of segment `segment` of `wave` on screen, thinned) into `out`,
    // which holds room for `limit` points; answers how many were written: 0 when the segment's
    // ends coincide, 1 (the last point) when they would not fit.
    std::int32_t buildSegmentPolyline(vec2* out, std::int32_t segment, std::int32_t wave, std::int32_t limit);

    // Whether "copy waveset" has filled the clipboard in this process.
    static bool isClipboardFilled();

    const MultipointCurves& getCurves() const { return curveStore.front(); }
    const MultipointWaveTable& getWaveTable() const { return waveStore.front(); }
    std::int32_t getMode() const { return waveMode; }
    float getSelectPosition() const { return selectPosition; }
    // The point count, limited to the record's 32 slots.
    std::int32_t effectivePointCount() const;
    bool isSelected(std::int32_t k) const
    {
        return k >= 0 && k < kPointSlots && selectedFlags[static_cast<std::size_t>(k)] != 0;
    }
    std::int32_t getSelectedCount() const { return selectedCount; }
    const GS_Rect& getEditRect() const { return editRect; }
    const GS_Rect& getDragRect() const { return dragRect; }
    bool isLiveDrag() const { return liveDrag; }
    bool isRubberBand() const { return rubberBand; }
    GS_View_MultiOrder* getOrderClient() const { return orderClient; }
    const GS_PointEditorSettings& getSettings() const { return settings; }

private:
    enum Colour : std::int32_t {
        kBackground,
        kBorder,
        kDot,
        kLine,
        kText,
        kSelectDot,
        kMorphCurve,
        kCurveFill,
        kColourCount,
    };

    // The four values and two shapes one curve segment is made of, and its ends' positions.
    struct Segment {
        float x1, x2;
        float y0, y1, y2, y3;
        float shapeOut, shapeIn;
    };
    // The cubic of a segment: y(t) = ((c3 t - c2) t + m1) t + y1.
    struct Cubic {
        float y1, m1, c2, c3;
        float at(float t) const { return ((c3 * t - c2) * t + m1) * t + y1; }
    };
    static Cubic cubicOf(const Segment& s);
    // Segment i of wave w in pointY values through `map` (x in 0 .. 1), the bottom value being
    // `bottom` after mapping.
    template <class Map>
    Segment segmentOf(std::int32_t w, std::int32_t i, std::int32_t n, Map map, float bottom) const;

    MultipointCurves& curves() { return curveStore.front(); }
    MultipointWaveTable& waveTable() { return waveStore.front(); }
    void sendCurves();
    void sendWaveTable();
    void markAllWaves();
    void markWave(std::int32_t wave);
    bool waveOutOfRange(std::int32_t wave, const char* operation) const;
    void setEditRect();
    bool editRectUsable() const { return editRect.width > 0 && editRect.height > 0; }
    // The dot under `p` (n: the wrap dot), or -1.
    std::int32_t hitDot(const vec2& p) const;
    void clearSelection();

    bool mouseDownDrawn(const vec2& p, std::uint32_t modifiers, vec2* where);
    bool mouseDownPoints(const vec2& p, std::uint32_t modifiers, vec2* where);
    void dragDrawn(const vec2& p, bool commit);
    void dragPoints(const vec2& p, bool commit);
    bool openPointMenu(vec2* where, std::int32_t hit, const vec2& p);
    bool openDrawnMenu(vec2* where);
    void runCommand(std::int32_t number);

    void insertWavePoint(float x, float y);
    void removeWavePoint(std::int32_t r);
    void swapPoints(std::int32_t w, std::int32_t a, std::int32_t b);
    void filterSamples(float centre, float side);

    void drawDrawnWaves(GS_Context* context, std::int32_t d, float f);
    void drawPoints(GS_Context* context, std::int32_t d, float f);
    bool setColourIfAny(GS_Context* context, Colour slot);

    // Each record at the front of storage as large as the larger of it and its parameter.
    std::vector<MultipointCurves> curveStore;
    std::vector<MultipointWaveTable> waveStore;
    std::int32_t waveMode = kPeriodicPoints;
    std::int32_t currentWave = 0;
    float selectPosition = 0;
    GS_Rect editRect{};
    std::array<std::int32_t, kPointSlots> selectedFlags{};
    std::int32_t selectedCount = 0;
    std::int32_t lastColumn = -1;
    std::int32_t dragKind = 0;
    bool liveDrag = false;
    bool rubberBand = false;
    GS_Rect dragRect{};
    vec2 dragReference{};
    vec2 lastMousePoint{};
    vec2 downPoint{};
    vec2 downViewLocation{};
    std::int32_t removeIndex = 0;
    vec2 insertPosition{};
    GS_View_MultiOrder* orderClient = nullptr;
    GS_PointEditorSettings settings;

    // Drawing's lists, kept so that drawing allocates nothing: the fill (1000 points, its two
    // closing points and room past the end that thinning reads), a segment's samples and a
    // segment's points.
    std::array<vec2, 1024> fillPoints{};
    std::array<vec2, 33> samplePoints{};
    std::array<vec2, 101> curvePoints{};
};
