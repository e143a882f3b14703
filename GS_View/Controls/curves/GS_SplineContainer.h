#pragma once
// SplineContainer: the curves of the spline wave editor, a fixed array of cubic segments in
// which consecutive segments form curves. A curve is a run of segments ending with one marked
// endOfCurve; the used records end before the first record marked terminator, so at most 1023
// segments fit. Every curve starts at x 0, each of its segments starts where the one before
// ends, y stays in 0 .. 1, and a point shared by two segments is stored (and selected) twice,
// as the end of one and the start of the next.
//
// A plain value: copied whole, nothing allocated. A lookup of a curve that does not exist is
// logged with the call stack and answers -1; callers then change and draw nothing.
//
// THREADS: whoever owns the container (the editor's thread).

#include "GS_View/Controls/curves/GS_SplineBezier.h"
#include "GS_View/GS_Geometry.h"

#include <array>
#include <cstdint>

struct SplineSegment {
    // Segment kinds: a straight line (control points on the thirds of the chord), one control
    // point (both at their midpoint), and a free cubic (controls kept within the x span).
    enum Kind : std::uint16_t { kStraight = 0, kOneControl = 1, kFree = 2 };
    static constexpr std::uint16_t kKindMask = 0x7;
    static constexpr std::uint16_t kEndOfCurve = 0x40;
    static constexpr std::uint16_t kTerminator = 0x80;
    static constexpr std::uint8_t kStartSelected = 1;
    static constexpr std::uint8_t kEndSelected = 2;

    vec2 start;
    vec2 control1;
    vec2 control2;
    vec2 end;
    std::uint16_t flags = 0;
    std::uint16_t reserved = 0;
    std::uint8_t selection = 0;

    std::uint16_t kind() const { return flags & kKindMask; }
    bool endOfCurve() const { return (flags & kEndOfCurve) != 0; }
    bool terminator() const { return (flags & kTerminator) != 0; }
    bool startSelected() const { return (selection & kStartSelected) != 0; }
    bool endSelected() const { return (selection & kEndSelected) != 0; }
    void setFlag(std::uint16_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    void setSelected(std::uint8_t bit, bool on) { selection = on ? (selection | bit) : (selection & ~bit); }
    GS_BezierSegment bezier() const { return {start, control1, control2, end}; }
};

struct SplineContainer {
    static constexpr std::int32_t kMaxSegments = 1024;

    // An empty container: every record zero but the terminator in record 0.
    SplineContainer() { segments[0].flags = SplineSegment::kTerminator; }

    std::int32_t maxSegments = kMaxSegments;
    std::array<SplineSegment, kMaxSegments> segments{};
};

// Index of the first segment of curve `n`, or -1 (logged with the call stack) when there is
// no such curve.
std::int32_t getCurve(const SplineContainer& c, std::int32_t n);
// Segments of curve `n` up to its end; without an end before the array's, logged and the rest
// of the array. 0 for a curve that does not exist.
std::int32_t getNumSegments(const SplineContainer& c, std::int32_t n);
// The length of curve `n` (0 for a curve that does not exist).
float getCurveEnd(const SplineContainer& c, std::int32_t n);
// Records before the terminator.
std::int32_t segmentsUsed(const SplineContainer& c);
// Limits the segment's four y values to 0 .. 1.
void clampSegmentY(SplineSegment& s);
// Keeps y within 0 .. 1 and the control points as the segment's kind wants them.
void normalizeSegment(SplineSegment& s);
// Makes the used segments continuous: each starts where the one before ends, every curve at 0.
void reconnectSegments(SplineContainer& c);
// A one-segment curve in front of all curves; a full container logs and stays unchanged.
void insertCurve(SplineContainer& c, const SplineSegment& seg);
// A copy of `seg` right after the container's first segment; a full container logs and stays
// unchanged.
void insertSegments(SplineContainer& c, const SplineSegment& seg);
// Removes record `i` (0 .. 1023; others are ignored); the caller keeps endOfCurve right.
void removeSegment(SplineContainer& c, std::int32_t i);
