/*
 * Implements lookup and editing on the flat segment array of a SplineContainer. Curves are found
 * by counting endOfCurve marks from record 0, and the used records are found by locating the
 * terminator. Both insertions check for room, shift the array up one record with copy_backward,
 * set the new record's flags and then call reconnectSegments to restore continuity. removeSegment
 * only shifts the array down and leaves the end marks to its caller.
 */
#include "GS_View/Controls/curves/GS_SplineContainer.h"

#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>

namespace {

bool hasRoomForOneMore(const SplineContainer& c, const char* refusal)
{
    // One record is held back for the terminator: with a limit of 1024, 1022 used records still
    // allow an insert, but 1023 do not.
    if (segmentsUsed(c) + 1 > std::min(c.maxSegments, SplineContainer::kMaxSegments) - 1) {
        GS_STD::printf(refusal);
        return false;
    }
    return true;
}

}  // namespace

void clampSegmentY(SplineSegment& s)
{
    for (vec2* p : {&s.start, &s.control1, &s.control2, &s.end}) p->y = std::clamp(p->y, 0.0f, 1.0f);
}

std::int32_t getCurve(const SplineContainer& c, std::int32_t n)
{
    // Curve n starts after the n-th endOfCurve mark, so ends at records 2 and 5 put curve 1 at
    // record 3 and curve 2 at record 6. A negative n, or one beyond the number of marks, reaches
    // the log below.
    if (n == 0) return 0;
    std::int32_t ends = 0;
    for (std::int32_t i = 0; i < SplineContainer::kMaxSegments; ++i) {
        if (c.segments[static_cast<std::size_t>(i)].endOfCurve() && ++ends == n) {
            // An end in the last record leaves no room for another curve.
            if (i + 1 < SplineContainer::kMaxSegments) return i + 1;
            break;
        }
    }
    GS_STD::printf("SplineContainer::getCurve( %d ) called, but wasn't found!", n);
    GS_STD::logCallStack();
    return -1;
}

std::int32_t getNumSegments(const SplineContainer& c, std::int32_t n)
{
    const std::int32_t first = getCurve(c, n);
    if (first < 0) return 0;
    // The count runs up to and including the next end mark: a curve that starts at 3 and ends at 5
    // has 3 segments.
    for (std::int32_t i = first; i < SplineContainer::kMaxSegments; ++i)
        if (c.segments[static_cast<std::size_t>(i)].endOfCurve()) return i - first + 1;
    GS_STD::printf("SplineContainer::getNumSegments( %d ) called, found no end!", n);
    GS_STD::logCallStack();
    return SplineContainer::kMaxSegments - first;
}

float getCurveEnd(const SplineContainer& c, std::int32_t n)
{
    const std::int32_t first = getCurve(c, n);
    const std::int32_t count = getNumSegments(c, n);
    if (first < 0 || count < 1) return 0;
    // The last segment's end x is the curve's length, because every curve starts at x 0.
    return c.segments[static_cast<std::size_t>(first + count - 1)].end.x;
}

std::int32_t segmentsUsed(const SplineContainer& c)
{
    for (std::int32_t i = 0; i < SplineContainer::kMaxSegments; ++i)
        if (c.segments[static_cast<std::size_t>(i)].terminator()) return i;
    return SplineContainer::kMaxSegments;
}

void normalizeSegment(SplineSegment& s)
{
    clampSegmentY(s);
    switch (s.kind()) {
    case SplineSegment::kStraight: {
        const vec2 third = (s.end - s.start) * (1.0f / 3.0f);
        s.control1 = s.start + third;
        s.control2 = s.end - third;
        break;
    }
    case SplineSegment::kOneControl: {
        const vec2 mid = (s.control1 + s.control2) * 0.5f;
        s.control1 = s.control2 = mid;
        break;
    }
    default:
        // In a free segment, each control's x is held within the start .. end span; because min is
        // applied after max, the end wins if start lies right of end.
        s.control1.x = std::min(std::max(s.control1.x, s.start.x), s.end.x);
        s.control2.x = std::min(std::max(s.control2.x, s.start.x), s.end.x);
        break;
    }
}

void reconnectSegments(SplineContainer& c)
{
    vec2 prev{0, c.segments[0].start.y};
    for (std::int32_t i = 0; i < SplineContainer::kMaxSegments; ++i) {
        SplineSegment& s = c.segments[static_cast<std::size_t>(i)];
        if (s.terminator()) break;
        // The segment is shifted as a whole and keeps its width: a segment stored at 5 .. 7 that
        // follows one ending at 1 moves to 1 .. 3.
        const float dx = prev.x - s.start.x;
        for (vec2* p : {&s.start, &s.control1, &s.control2, &s.end}) p->x += dx;
        if (s.start.y != prev.y) {
            const float dy = prev.y - s.start.y;
            s.start.y += dy;
            s.control1.y += dy;
            clampSegmentY(s);
            normalizeSegment(s);
        }
        // After a curve's end, the next curve restarts at x 0 from its own start level, so levels
        // are not joined across curves.
        if (!s.endOfCurve()) prev = s.end;
        else if (i + 1 < SplineContainer::kMaxSegments) prev = {0, c.segments[static_cast<std::size_t>(i + 1)].start.y};
    }
}

void insertCurve(SplineContainer& c, const SplineSegment& seg)
{
    if (!hasRoomForOneMore(c, "insertCurve: (inNumSegments + segmentsUsed()) > maxSegments")) return;
    // Records 0 .. 1022 move up one and the last record drops off; the room check guarantees that
    // this record lay past the terminator.
    std::copy_backward(c.segments.begin(), c.segments.end() - 1, c.segments.end());
    SplineSegment& first = c.segments[0];
    first = seg;
    first.setFlag(SplineSegment::kEndOfCurve, true);
    first.setFlag(SplineSegment::kTerminator, false);
    first.reserved = 0;
    reconnectSegments(c);
}

void insertSegments(SplineContainer& c, const SplineSegment& seg)
{
    if (!hasRoomForOneMore(c, "insertSegments: (inNumSegments + segmentsUsed()) > maxSegments")) return;
    // Record 0 stays in place and the copy lands at index 1, inside the first curve, whichever
    // curve is being edited.
    std::copy_backward(c.segments.begin() + 1, c.segments.end() - 1, c.segments.end());
    SplineSegment& added = c.segments[1];
    added = seg;
    added.setFlag(SplineSegment::kEndOfCurve, false);
    added.setFlag(SplineSegment::kTerminator, false);
    added.reserved = 0;
    // When the first curve has one segment, its end mark moves to the new record, so the copy
    // joins that curve instead of starting a new one.
    if (c.segments[0].endOfCurve()) {
        c.segments[0].setFlag(SplineSegment::kEndOfCurve, false);
        added.setFlag(SplineSegment::kEndOfCurve, true);
    }
    reconnectSegments(c);
}

void removeSegment(SplineContainer& c, std::int32_t i)
{
    if (i < 0 || i >= SplineContainer::kMaxSegments) return;
    std::copy(c.segments.begin() + i + 1, c.segments.end(), c.segments.begin() + i);
    c.segments.back() = SplineSegment{};
}
