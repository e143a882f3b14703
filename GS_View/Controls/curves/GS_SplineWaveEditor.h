#pragma once
// GS_SplineWaveEditor ("SplineWave" in GUI Scripts): shows one curve of a SplineContainer as a
// chain of cubic segments over x from 0 to the curve's length and y 0 .. 1, with a dot at
// every point and handles at the control points. A click selects a point (Shift adds or
// removes), a drag moves the selected points, the curve's first point or a control point, and
// the context menu deletes the selected points. The curve lives in the control alone: no
// parameter and no GUI Script record holds it, and every new control starts with the default
// curve of four humps from x 0 to 4.
//
// Moving a point past its neighbours takes it out of its place and splits the segment it
// lands in, so the points stay ordered by x; beyond either end of the curve it is removed. The
// curve's length and its first point's x never change. Every drag step starts again from the
// state at the press, so dragging back within the same press brings a removed point back.
//
// The ports "Spline" and "ZoomX" are declared and left to the base: the control reads neither.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/curves/GS_SplineContainer.h"
#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>

class GS_SplineWaveEditor : public GS_ViewControl {
public:
    enum Colour : std::int32_t { kBackground = 0, kBorder, kGrid, kLoop, kLine, kDot, kLineSelect, kDotSelect };
    enum Graphic : std::int32_t { kSwitchBackground = 0 };
    // What a press hit.
    enum DragMode : std::int32_t { kNothing = 0, kFirstPoint, kEndPoint, kFirstControl, kSecondControl };
    // The context menu's one command.
    static constexpr GS_MenuItemId kDeleteSelected = ownCommand(0);
    // The most points of one drawn polyline.
    static constexpr std::int32_t kPolylineCapacity = 2048;

    GS_SplineWaveEditor(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;

    // Moves the selected points of the current curve by `d` (curve units), on the curve as it
    // was at the press.
    virtual void moveSelectedPoints(vec2 d);
    // What lies under view point `v` (a DragMode); sets the segment hit.
    virtual std::int32_t hitTest(const vec2& v);
    virtual GS_Rect getCurveRect();
    // Curve and view coordinates; a length of 0 means the current curve's.
    virtual vec2 curveToView(const vec2& p, float length);
    virtual vec2 viewToCurve(const vec2& v, float length);
    virtual void drawCurve(std::int32_t curve, GS_Context* context);
    virtual void drawPoints(std::int32_t curve, GS_Context* context);
    // One segment (curve units, y 0 .. 1 upwards) placed in `place`; not used by the control.
    virtual void drawSegment(const SplineSegment& segment, const GS_Rect& place, GS_Context* context);
    virtual void drawSegmentHandles(const SplineSegment& segment, const GS_Rect& place, GS_Context* context);

    // "delete selected": removes the selected points the curve's fixed ends allow.
    void deleteSelected();

    const SplineContainer& getSpline() const { return spline; }
    SplineContainer& editSpline() { return spline; }
    const SplineContainer& getSnapshot() const { return snapshot; }
    std::int32_t getDragMode() const { return dragMode; }
    std::int32_t getDragSegment() const { return dragSegment; }
    float getZoomLow() const { return zoomLow; }
    float getZoomHigh() const { return zoomHigh; }
    // Iterations of the last solve that did not answer at an end, for every editor of the
    // process (0 before the first).
    static std::int32_t solverIterations();

private:
    void logSolverSelfTest();
    void dragFirstPoint(const vec2& v);
    void clearAllSelections();
    void strokeSegmentPolyline(const GS_BezierSegment& view, float left, float right, GS_Context* context);

    SplineSegment newSegment;
    SplineContainer spline;
    SplineContainer snapshot;
    float lineWidth = 3;
    float dotRadius = 4;
    float bottomMargin = 20;
    float zoomLow = 0;
    float zoomHigh = 1;
    std::int32_t currentCurve = 0;
    vec2 dragAnchor;
    std::int32_t dragMode = kNothing;
    std::int32_t dragSegment = 0;
    // Room for two points more than the capacity, as strokePath asks.
    std::array<vec2, kPolylineCapacity + 2> polyline{};
};
