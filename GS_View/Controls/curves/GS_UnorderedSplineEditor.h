#pragma once
// GS_UnorderedSplineEditor ("UnoSplineWave" in GUI Scripts): the free-point spline editor. The
// curve runs in ascending x through up to 256 points kept in a table that is not sorted: record
// 0 is the left end point and the last record the right one, both fixed in x, and the records
// between stay in the order they were added. Each segment's two control points are stored as
// fractions of its bounding box, so a segment keeps its shape when its ends move.
//
// The user selects points by clicking or with a rubber band, drags points and handles, works on
// whole segments with the current tool (cut, vertical move, L, S, quadric and cubic bends), adds
// and deletes points from the context menu and zooms the x axis with the wheel. A palette can
// show the tools (iPaletteClient) and a range slider the zoom (iRangeSliderClient); both links
// are let go from either end. The zoom never shows less than a hundredth of the curve, so the
// drawing's work stays bounded by the width of the control.
//
// The curve lives in the control alone: no parameter and no GUI Script record holds it; the
// ports "Spline" and "ZoomX" are declared and left to the base.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/curves/GS_SplineBezier.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Palette.h"
#include "GS_View/Controls/knobs_buttons/GS_View_RangeSlider.h"
#include "GlimmersetFrame/GS_LogOnce.h"
#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>

struct UnoSplinePoint {
    float x = 0;
    float y = 0;
    // Fractions of the segment's box: the incoming handle (second control point of the segment
    // ending here) and the outgoing one (first control point of the segment starting here).
    float inX = 0;
    float inY = 0;
    float outX = 0;
    float outY = 0;
    bool isFirst = false;
    bool isLast = false;
    bool selected = false;
    std::int16_t id = 0;  // the record's position in the table
};

struct UnoSplinePointTable {
    static constexpr std::int32_t kCapacity = 256;
    std::int32_t count = 0;
    std::array<UnoSplinePoint, kCapacity> points{};
};

// Inserts `point`: the first becomes record 0, one beyond the right end point becomes the new
// right end point, any other goes just before the right end point. A full table keeps its
// points and answers false.
bool addPoint(UnoSplinePointTable& table, const UnoSplinePoint& point);

class GS_UnorderedSplineEditor : public GS_ViewControl, public iRangeSliderClient, public iPaletteClient {
public:
    enum Colour : std::int32_t {
        kBackground = 0, kBorder, kGrid, kLoop, kDot, kDotSelect, kLine, kLineSelect, kLineHilite, kKnots, kSelectRect
    };
    enum Graphic : std::int32_t { kSwitchBackground = 0 };
    enum Tool : std::int32_t { kCut = 5, kVertical, kL, kS, kQuadric, kCubic, kHandles };
    enum DragMode : std::int32_t { kNothing = 0, kPoints, kIncoming, kOutgoing, kSegment, kRubberBand };
    enum SelectMode : std::int32_t { kSelect = 12, kToggle, kDeselect };
    // Context menu commands (own command numbers).
    enum Command : std::int32_t { kNewPoint = 0, kDeleteSelected = 1 };
    // Palette codes.
    static constexpr std::int32_t kCutCode = 0x43757420;  // 'Cut '
    static constexpr std::int32_t kLCode = 0x4C;
    static constexpr std::int32_t kSCode = 0x53;
    static constexpr std::int32_t kQCode = 0x51;
    static constexpr std::int32_t kHandlesCode = 0x48532020;  // 'HS  '
    static constexpr std::int32_t kPolylineCapacity = 2048;
    // The smallest part of the curve the zoom shows.
    static constexpr float kMinimumSpan = 0.01f;

    GS_UnorderedSplineEditor(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_UnorderedSplineEditor() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    bool wantsDoubleClick() override { return false; }
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;

    // The curve model.
    virtual void moveSelectedPoints(vec2 delta);
    virtual void applyToolToSegment(std::int32_t a, std::int32_t b);
    virtual void dragSegmentWithTool(std::int32_t a, std::int32_t b, vec2 delta);
    // The range slider's client.
    float getRangeMinimum() override;
    float getRangeMaximum() override;
    float getRangeStart() override;
    void setRange(float low, float high) override;
    // The palette's client.
    void paletteCommand(std::int32_t code, bool on) override;
    GS_PaletteItem* getPalette() override;
    virtual void updatePaletteStates();
    // What lies under a view point (a DragMode; 0 .. 4).
    virtual std::int32_t hitTest(const vec2& point);
    virtual GS_Rect getCurveRect();
    virtual GS_BezierSegment getSegment(std::int32_t a, std::int32_t b, bool toView);
    virtual vec2 getHandlePosition(std::int32_t i, bool outgoing, bool toView);
    virtual void setHandleFromPosition(std::int32_t i, bool outgoing, bool toView, vec2 position);
    // An extent of 0 asks for the computed one (the curve's width).
    virtual vec2 curveToView(const vec2& point, float extent);
    virtual vec2 viewToCurve(const vec2& point, float extent);
    virtual void drawCurve(GS_Context* context);
    virtual void drawPoints(GS_Context* context);
    virtual void drawBody(GS_Context* context);

    // Neighbours of record i in x, positions breaking ties (records addressed by position).
    std::int32_t rightNeighbour(std::int32_t i) const;
    std::int32_t leftNeighbour(std::int32_t i) const;
    // "delete selected": removes the selected inner points; the end points stay.
    void deleteSelected();

    const UnoSplinePointTable& getPoints() const { return points; }
    UnoSplinePointTable& editPoints() { return points; }
    float getZoomLow() const { return zoomLow; }
    float getZoomHigh() const { return zoomHigh; }
    bool getHandlesOn() const { return handlesOn; }
    std::int32_t getTool() const { return tool; }
    std::int32_t getDragMode() const { return dragMode; }
    std::int32_t getSelectMode() const { return selectMode; }
    std::int32_t getSegStart() const { return segStart; }
    std::int32_t getSegEnd() const { return segEnd; }
    float getSegT() const { return segT; }
    std::int32_t getHitIndex() const { return hitIndex; }

private:
    float computedExtent() const;
    float extentOr(float extent) const { return extent != 0 ? extent : computedExtent(); }
    void sortCopy();
    void deselectAll();
    bool buildContextMenu(vec2* where);
    // The box from the press to the pointer.
    GS_Rect rubberBand() const;
    GS_Colour* colourOr(std::int32_t slot, const char* name);

    UnoSplinePointTable points;
    UnoSplinePointTable snapshot;
    float lineWidth = 3;
    float dotRadius = 4;
    float zoomLow = 0;
    float zoomHigh = 1;
    bool handlesOn = false;
    std::int32_t tool = kL;
    std::int32_t selectMode = kSelect;
    vec2 pressView;
    vec2 pressCurve;
    vec2 pointerView;
    std::int32_t dragMode = kNothing;
    std::int32_t hitIndex = 0;
    std::int32_t segStart = 0;
    std::int32_t segEnd = 0;
    float segT = 0;
    GS_PaletteItem paletteItems[6] = {};
    // Drawing's working memory: the sorted copy of the table and one segment's polyline (room
    // for two points more than the capacity, as strokePath asks).
    UnoSplinePointTable sorted;
    std::array<vec2, kPolylineCapacity + 2> polyline{};
    GS_LogOnce dragLog;
    GS_LogOnce toolLog;
    GS_LogOnce fullTableLog;
};
