#pragma once
// GS_View_SegmentEnvelope: the segment envelope of GUI Scripts ("SegmentEnvelope"). A bar of
// 32 steps in eight groups of four, shown as a chain of segments: every active step starts one
// that runs to the next active step or to the end of its group. Each segment has a shape (saw,
// square, triangle), a start and an end level, a shape amount that bends it and a ratchet that
// repeats it within its length.
//
// Ports: 0 "Envelope" takes the complex parameter whose value is the whole 904-byte record
// (SegmentEnvelopeRecord). A larger parameter is refused at connection; a smaller one fills the
// record's first bytes and the rest keeps its values. Listener slots 0 "Saw Shape", 1 "Square
// Shape", 2 "Triangle Shape" show the selected segment's shape on three buttons and set it when
// one is switched on (they behave as a radio group).
//
// What a press, drag and wheel do depends on the "usage profile": level handles, hover tools
// (shape, amount, ratchet), body drags of the amount, a right-click ratchet drag or shape menu,
// a wheel that steps the shape or the ratchet. A double click exchanges a segment's levels.
//
// One instance may magnify another: it shows one group of the other's record enlarged, with the
// neighbouring groups in its margins, and edits that record. The property "magnifier" (or the
// edit menu's "Magnified View") names it. Whichever of the two goes first clears the other's
// pointer to it: a magnifier whose source is gone shows its own record again.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The engine's segment envelope, exchanged as the bytes of one complex parameter
// (little-endian, no padding). The control reads and writes it whole.
struct SegmentEnvelopeRecord {
    static constexpr std::int32_t kSteps = 32;
    std::int32_t reserved0[2];
    std::int32_t shape[kSteps];        // 0 saw, 1 square, 2 triangle; others are drawn as a saw
    std::int32_t stepActive[kSteps];   // > 0: a segment starts at the step
    float shapeAmount[kSteps];         // -1 .. 1
    float endLevel[kSteps];            // 0 .. 1
    float startLevel[kSteps];          // 0 .. 1
    float ratchet[kSteps];             // 1 .. 4: repetitions of the shape within the segment
    std::int32_t reserved1[kSteps];
};
static_assert(sizeof(SegmentEnvelopeRecord) == 904);
static_assert(offsetof(SegmentEnvelopeRecord, shape) == 8);
static_assert(offsetof(SegmentEnvelopeRecord, stepActive) == 136);
static_assert(offsetof(SegmentEnvelopeRecord, shapeAmount) == 264);
static_assert(offsetof(SegmentEnvelopeRecord, endLevel) == 392);
static_assert(offsetof(SegmentEnvelopeRecord, startLevel) == 520);
static_assert(offsetof(SegmentEnvelopeRecord, ratchet) == 648);
static_assert(offsetof(SegmentEnvelopeRecord, reserved1) == 776);

// Eight segments of four steps, amounts -1 + step / 16, falling from 1 to 0, no ratchet.
SegmentEnvelopeRecord defaultSegmentEnvelope();

class GS_View_SegmentEnvelope : public GS_ViewControl {
public:
    static constexpr std::int32_t kSteps = SegmentEnvelopeRecord::kSteps;
    static constexpr std::int32_t kRecordBytes = static_cast<std::int32_t>(sizeof(SegmentEnvelopeRecord));
    enum Listener : std::int32_t { kSawShape, kSquareShape, kTriangleShape, kListenerCount };
    // hitPart answers.
    enum Part : std::int32_t {
        kBody = 0,
        kStartHandle = 1,
        kEndHandle = 2,
        kShapeTool = 4,
        kAmountTool = 5,
        kRatchetTool = 6,
    };
    // dragMode values besides the parts: a body press while a magnifier is linked scrubs it.
    static constexpr std::int32_t kScrubMagnifier = 7;
    enum Profile : std::int32_t { kSelectOnly, kLevelSelect, kHoverTools, kMouseAll, kMouseMenu, kProfileCount };

    GS_View_SegmentEnvelope(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_SegmentEnvelope() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // A record arrives on port 0: the parameter's bytes (at most the record's) are copied into
    // the record shown; then the shape buttons follow the selected segment.
    void setParameterValue(std::int32_t i, const void* value) override;
    void listenerValueChanged(std::int32_t j, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    // Acts on the segment under the view manager's mouse position, not on the pressed one.
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void mouseOver(vec2* where) override;
    void mouseExit() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    // Paints without allocating once its lists have grown to the envelope's needs.
    void draw(GS_Context* context) override;
    // The base records, then "magnifier" naming the magnifier.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // Links this control, as a magnifier, to `source`'s record and shows the group of `step`
    // (-1: none yet).
    void setMagnifyStep(GS_View_SegmentEnvelope* source, std::int32_t step);
    // The rectangle of the segment that starts at active step `step`.
    GS_Rect segmentRect(std::int32_t step) const;
    // The active step whose segment holds `p` (the left step wins on a shared edge), or -1.
    std::int32_t segmentAt(const vec2& p) const;
    // The Part of segment `step` under `p`; kBody also for nothing.
    std::int32_t hitPart(const vec2& p, std::int32_t step) const;
    GS_Rect toolRect(std::int32_t step, std::int32_t tool) const;
    // Shows the selected segment's shape on the three listener slots; sends nothing.
    void syncShapeListeners();
    // Publishes the record shown to port 0's parameter, when there is one.
    void sendEnvelope();
    void applyUsageProfile();

    // The segment's curve as it is stroked: pieces in pixels, joined and clipped. Valid until
    // the next drawing or call.
    const GS_CurvePath& segmentCurve(std::int32_t step);

    const SegmentEnvelopeRecord& record() const { return *Envelope; }
    SegmentEnvelopeRecord& ownRecord() { return own; }
    std::int32_t getSelectedSegment() const { return selectedSegment; }
    std::int32_t getHoverSegment() const { return hoverSegment; }
    std::int32_t getHoverPart() const { return hoverPart; }
    std::int32_t getMagnifyStep() const { return magnifyStep; }
    GS_View_SegmentEnvelope* getMagnifier() const { return magnifier; }
    GS_View_SegmentEnvelope* getMagnifySource() const { return magnifySource; }
    std::int32_t getDragMode() const { return dragMode; }

private:
    struct ProfileFlags {
        bool hoverHighlight, levelHandles, hoverTools, handleDragFollows, bodyDragsAmount, rightClickMenu,
            wheelRatchet, rightClickRatchet, wheelShape;
    };

    bool isStep(std::int32_t step) const { return step >= 0 && step < kSteps; }
    bool segmentActive(std::int32_t step) const;
    std::int32_t segmentLength(std::int32_t step) const;
    float stepWidth() const;
    float originX() const;
    // The active step at or before `step`, or -1.
    std::int32_t segmentOwning(std::int32_t step) const;
    // The segment under x alone, as a drag that follows the pointer finds it.
    std::int32_t segmentAcross(float x) const;
    void redrawAll();
    void moveMagnifier(std::int32_t step);
    bool openShapeMenu(vec2* where);
    void addChangeUndo();
    void detachLinks();

    // Drawing (GS_View_SegmentEnvelopeDraw.cpp).
    void paintSegment(GS_Context* context, std::int32_t step);
    void buildSegmentCurve(std::int32_t step);
    void paintHandles(GS_Context* context, std::int32_t step, const GS_Rect& r);

    SegmentEnvelopeRecord own;
    SegmentEnvelopeRecord* Envelope = &own;
    std::int32_t selectedSegment = -1;
    std::int32_t hoverSegment = -1;
    std::int32_t hoverPart = 0;
    std::int32_t dragMode = 0;
    std::int32_t dragSegment = -1;
    bool dragFollowsPointer = false;
    bool dragInverted = false;
    float dragStartValue = 0;
    std::int32_t magnifyStep = -1;
    GS_View_SegmentEnvelope* magnifier = nullptr;
    GS_View_SegmentEnvelope* magnifySource = nullptr;
    std::int32_t usageProfile = kHoverTools;
    float handleWidth = 20;
    float handleHeight = 10;
    float toolSize = 10;
    float magnifyInset = 40;
    float hexagonClip = 0;
    ProfileFlags flags{};
    bool updatingListeners = false;
    std::array<FixedString32, kProfileCount + 1> profileNames{};

    // Kept between drawings so that painting allocates nothing once they have grown.
    GS_CurvePath pieces;
    GS_CurvePath clipped;
    std::vector<vec2> outline;
    GS_LogOnce drawLog;
    GS_LogOnce dragLog;
};
