#pragma once
// 2-D path geometry on caller-owned point lists: flattening cubic curve paths, thinning and
// simplifying polylines, outlines around a polyline, hexagonal ribbons, path clipping walks
// and the triangle of arrow-key navigation. Nothing here draws.
//
// THREADS: pure functions over the caller's lists; any thread.

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Geometry.h"

#include <cstdint>
#include <vector>

// Appends the curves flattened to 32 points per segment; a break marker separates segments
// that do not join and ends the list.
void segmentPathWithBreaks(std::vector<vec2>& out, const GS_CurveSegment* first, const GS_CurveSegment* last);

// Thins the list in place (points closer than `minStep` to the last kept point, points within
// `tolerance` of the line to the next point, spikes out and back); returns the new count.
// The element after the last point is read as its successor.
std::int32_t optimizePath(vec2* points, std::int32_t count, float minStep, float tolerance);

// Douglas-Peucker over indexes first..last, written over the front of `points`.
void simplifyPath(std::vector<vec2>& points, std::int32_t first, std::int32_t last, std::int32_t& outCount,
                  float tolerance);

// A closed outline at distance `halfWidth` around the polyline, with rounded five-point ends.
// `capacity` is the room of `out` on entry and the number of points written on return
// (0 with a log line when the room is below 2 × count + 6).
void buildOutlinePath(const vec2* points, std::int32_t count, vec2* out, std::int32_t& capacity, float halfWidth);

// Appends a hexagonal rectangle (slanted ends at 60 degrees, depth `percent` of the width)
// and returns the number of points added (0, 6 or 8).
std::int32_t buildRibbonPath(std::vector<vec2>& out, const GS_Rect& rect, float percent);

// Appends `point`, logging a jump of more than 500 or an exact (0, 0) with the call stack.
void appendPathPoint(const vec2& point, std::vector<vec2>& out);

// Side of `point` against the closed `path`: 0 on an edge, -1 on a normal side, 1 otherwise.
std::int32_t findPathCrossing(const vec2& point, const std::vector<vec2>& path, std::int32_t& index, bool best);
// The first crossing of segment a-b with the closed path, from the edge ending at index.
bool insertPathCrossing(const vec2& a, const vec2& b, const std::vector<vec2>& path, vec2& out, std::int32_t& index);
// Keeps the walk of path vertex indexes towards `target` on `stack`.
void trimIndexStack(std::vector<std::int32_t>& stack, std::int32_t target, std::int32_t count);
// Routes segment a-b that crosses the closed path twice along the path.
bool resolveShootThrough(const vec2& a, const vec2& b, const std::vector<vec2>& path, std::vector<vec2>& out,
                         std::vector<std::int32_t>& stack, std::int32_t& entry, std::int32_t& exit);

class facet {
public:
    virtual ~facet() = default;
};

class triangle : public facet {
public:
    triangle(const vec2* a, const vec2* b, const vec2* c) : corners{a, b, c} {}
    // Inside or on an edge, whatever the corners' order.
    virtual bool contains(vec2 p) const;
    virtual std::int32_t getNumCorners() const { return 3; }
    virtual const vec2* const* getCorners() const { return corners; }
    virtual void* getData() { return data; }

    void* data = nullptr;

private:
    const vec2* corners[3];
};
