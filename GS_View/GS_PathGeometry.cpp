/*
 * Builds and edits 2D point paths for drawing shapes. It samples cubic Bézier segments into points
 * with break markers, thins and simplifies point runs in place, builds outline and ribbon shapes,
 * and finds where a point or a segment meets a closed path. The closed-path routines treat the
 * vector as a ring, wrapping indices modulo its size, and take an in/out index that starts the
 * search and reports the edge found; edge i runs from vertex i-1 to vertex i. trimIndexStack and
 * resolveShootThrough share a stack of vertex indices that records the walk along the ring, and
 * this walk decides which vertices are appended when a segment passes through the path. Problems
 * are logged through GS_STD::printf.
 */
#include "GS_View/GS_PathGeometry.h"

#include "GlimmersetFrame/GS_STD.h"

#include <cmath>

namespace {

float dot(const vec2& a, const vec2& b) { return a.x * b.x + a.y * b.y; }

vec2 unit(const vec2& v)
{
    const float l = v.length();
    // A zero-length vector gives the zero vector instead of dividing by 0, so repeated points give
    // zero offsets rather than NaN.
    return l > 0 ? v * (1.0f / l) : vec2{};
}

// Distance of p from the segment a-b.
float segmentDistance(const vec2& p, const vec2& a, const vec2& b)
{
    if (a == b) return (p - a).length();
    const vec2 ab = b - a;
    // t is the projection of p onto a-b as a fraction of its length, and the lines below clamp it
    // to the ends. Example: p (1,1), a (0,0), b (2,0) give t 0.5, foot (1,0) and distance 1.
    const float t = dot(p - a, ab) / dot(ab, ab);
    if (t <= 0) return (p - a).length();
    if (t >= 1) return (p - b).length();
    return (p - (a + ab * t)).length();
}

bool rayIntersect(const vec2& p, const vec2& dp, const vec2& q, const vec2& dq, vec2& out)
{
    const float d = cross(dp, dq);
    // Parallel directions have no single meeting point: out becomes p when both start at the same
    // point, else the zero vector.
    if (std::fabs(d) < 1e-9f) {
        GS_STD::printf("GS_ShapeHexaRect !vec2RayIntersect");
        out = p == q ? p : vec2{};
        return false;
    }
    // t is how far along dp from p the lines meet; it may be negative, so these are whole lines.
    const float t = cross(q - p, dq) / d;
    out = p + dp * t;
    return true;
}

}  // namespace

void segmentPathWithBreaks(std::vector<vec2>& out, const GS_CurveSegment* first, const GS_CurveSegment* last)
{
    if (first == nullptr || last == nullptr) return;
    for (const GS_CurveSegment* seg = first; seg <= last; ++seg) {
        // A break goes between segments whose ends do not meet, unless the output already ends
        // with one.
        if (seg != first && !(seg->p[0] == (seg - 1)->p[3]) && !(!out.empty() && isPathBreak(out.back())))
            out.push_back(kPathBreak);
        float t = 0;
        // There are 32 samples per segment, with t stepping by about 1/31 from 0 to about 1, so
        // each curve's end is sampled and a joined next segment repeats that point.
        for (int i = 0; i < 32; ++i, t += 0.032258064f) {
            const float u = 1 - t;
            out.push_back(seg->p[0] * (u * u * u) + seg->p[1] * (3 * u * u * t) + seg->p[2] * (3 * u * t * t) +
                          seg->p[3] * (t * t * t));
        }
    }
    out.push_back(kPathBreak);
}

std::int32_t optimizePath(vec2* p, std::int32_t n, float minStep, float tolerance)
{
    // Fewer than two points come back as they are, with a negative count read as 0; two equal
    // points collapse to one.
    if (p == nullptr || n < 2) return n < 0 ? 0 : n;
    if (n == 2) return p[0] == p[1] ? 1 : 2;
    // Compaction happens in place: kept is the write position and never passes j, and p[0] always
    // stays.
    std::int32_t kept = 1;
    vec2 last = p[0];
    std::int32_t j = 1;
    while (j < n) {
        const vec2 pj = p[j];
        if (std::isnan(pj.x) || std::isnan(pj.y)) GS_STD::printf("optimizePath %d is NaN", j, n - 1);
        // A detour that returns to the last kept point within two or three steps is dropped whole.
        // Example: with last (0,0), the run (1,0),(0,0) is skipped as two points.
        if (j < n - 2 && p[j + 2] == last) {
            j += 3;
            continue;
        }
        if (j < n - 1 && p[j + 1] == last) {
            j += 2;
            continue;
        }
        // The last point has no successor: it is kept below, after the walk.
        const vec2 successor = j + 1 < n ? p[j + 1] : pj;
        // A point stays when it is at least minStep from the last kept one and at least tolerance
        // off the segment from it to the next point. Example: (0,0),(1,0),(2,0) with tolerance 0.1
        // drops (1,0), which lies on that segment.
        if ((pj - last).length() >= minStep && segmentDistance(pj, last, successor) >= tolerance) {
            p[kept++] = pj;
            last = pj;
        }
        ++j;
    }
    const vec2 end = p[n - 1];
    // The end point is restored unless it was kept, so that example compacts to (0,0),(2,0) and
    // returns 2.
    if (!(p[kept - 1] == end)) p[kept++] = end;
    return kept;
}

void simplifyPath(std::vector<vec2>& points, std::int32_t a, std::int32_t b, std::int32_t& outCount, float tolerance)
{
    const auto size = static_cast<std::int32_t>(points.size());
    if (a < 0 || b >= size || b <= a) return;
    // Each emit writes a at outCount and b at outCount + 1, then advances by one, so neighbouring
    // spans share the point where they join.
    auto emit = [&]() {
        // outCount + 1 never passes a: the output trails the input.
        const vec2 pa = points[a];
        const vec2 pb = points[b];
        points[outCount] = pa;
        points[outCount + 1] = pb;
        outCount += 1;
    };
    if (b == a + 1) {
        // Neighbouring points are emitted unless tolerance is -1 or below.
        if (tolerance > -1) emit();
        return;
    }
    const vec2 pa = points[a];
    const vec2 dir = points[b] - pa;
    const float len = dir.length();
    std::int32_t farthest = a + 1;
    float distance = -1;
    for (std::int32_t k = a + 1; k < b; ++k) {
        // The distance is taken perpendicular to the chord a-b through the cross product; a chord
        // of zero length falls back to the distance from a. Example: a (0,0), b (2,0) and point
        // (1,0.05) give 0.05.
        const float d = len > 0 ? std::fabs(cross(dir, points[k] - pa)) / len : (points[k] - pa).length();
        if (d > distance) {
            distance = d;
            farthest = k;
        }
    }
    // With tolerance 0.1, that example emits only (0,0) and (2,0). A tolerance at or below the
    // largest distance splits there, and both halves share the farthest point.
    if (tolerance > distance) {
        emit();
        return;
    }
    simplifyPath(points, a, farthest, outCount, tolerance);
    simplifyPath(points, farthest, b, outCount, tolerance);
}

// capacity is in/out: the room in out on entry, and on return the points written (2n + 6) or 0.
void buildOutlinePath(const vec2* p, std::int32_t n, vec2* out, std::int32_t& capacity, float x)
{
    if (p == nullptr || out == nullptr || n < 2) {
        capacity = 0;
        return;
    }
    if (capacity < 2 * n + 6) {
        capacity = 0;
        GS_STD::printf("too many points in outline path!");
        return;
    }
    const vec2 d = unit(p[1] - p[0]);
    const vec2 N{-d.y, d.x};
    const vec2 dE = unit(p[n - 1] - p[n - 2]);
    const vec2 NE{-dE.y, dE.x};
    // Start cap: a point behind p[0], a 45-degree point between back and +N, then the +N offset.
    out[0] = p[0] - d * x;
    out[1] = p[0] + unit(N - d) * x;
    out[2] = p[0] + N * x;
    // Interior points are offset along the normal of the chord between their neighbours. The +N
    // side fills out[3..n] forwards and the other side fills out[n+6..2n+3] backwards, so the
    // outline runs round in one direction.
    for (std::int32_t k = 1; k <= n - 2; ++k) {
        const vec2 chord = unit(p[k + 1] - p[k - 1]);
        const vec2 Nk{-chord.y, chord.x};
        out[k + 2] = p[k] + Nk * x;
        out[2 * n - k + 4] = p[k] - Nk * x;
    }
    // End cap: the +N side, a diagonal, the point ahead of p[n-1], a diagonal, then the other
    // side. Example: n = 2 gives ten points and no interior ones.
    out[n + 1] = p[n - 1] + NE * x;
    out[n + 2] = p[n - 1] + unit(NE + dE) * x;
    out[n + 3] = p[n - 1] + dE * x;
    out[n + 4] = p[n - 1] + unit(dE - NE) * x;
    out[n + 5] = p[n - 1] - NE * x;
    out[2 * n + 4] = p[0] - N * x;
    out[2 * n + 5] = p[0] + unit(-N - d) * x;
    capacity = 2 * n + 6;
}

std::int32_t buildRibbonPath(std::vector<vec2>& out, const GS_Rect& rect, float percent)
{
    if (!(percent > 0)) return 0;
    // The rectangle is inset by 1 on each side, and A is the cut-in as a percentage of the inner
    // width: inner width 100 at 20 percent gives A 20.
    const float X = rect.x + 1, Y = rect.y + 1, W = rect.width - 2, H = rect.height - 2;
    const float A = W * percent * 0.01f;
    const vec2 slant{-0.5f, 0.866f};
    const vec2 slantUp{-0.5f, -0.866f};
    const vec2 along{1, 0};
    vec2 leftTip, rightTip;
    // The left tip is where the 60-degree edge from (X + A, Y) meets the mid-height line, about
    // 0.289 * H left of X + A; the right tip mirrors it about the centre.
    rayIntersect(vec2{X + A, Y}, slant, vec2{X, Y + H / 2}, along, leftTip);
    rightTip = vec2{2 * X + W - leftTip.x, leftTip.y};
    // Example, inner size 100 by 20: 20 percent puts the tip at X + 14.2, which gives the hexagon;
    // 5 percent puts it at X - 0.8, so the clipped octagon below is built.
    if (leftTip.x >= X) {
        out.insert(out.end(), {vec2{X + A, Y}, leftTip, vec2{X + A, Y + H}, vec2{X + W - A, Y + H}, rightTip,
                               vec2{X + W - A, Y}});
        return 6;
    }
    // The inner rectangle's side cuts each slanted edge, giving two corners in place of each tip.
    const vec2 down{0, 1};
    vec2 topLeft, bottomLeft, topRight, bottomRight;
    rayIntersect(vec2{X + A, Y}, slant, vec2{X, Y}, down, topLeft);
    rayIntersect(vec2{X + A, Y + H}, slantUp, vec2{X, Y}, down, bottomLeft);
    rayIntersect(vec2{X + W - A, Y}, vec2{0.5f, 0.866f}, vec2{X + W, Y}, down, topRight);
    rayIntersect(vec2{X + W - A, Y + H}, vec2{0.5f, -0.866f}, vec2{X + W, Y}, down, bottomRight);
    out.insert(out.end(), {topLeft, bottomLeft, vec2{X + A, Y + H}, vec2{X + W - A, Y + H}, bottomRight, topRight,
                           vec2{X + W - A, Y}, vec2{X + A, Y}});
    return 8;
}

void appendPathPoint(const vec2& point, std::vector<vec2>& out)
{
    // These checks only log: a jump over 500 on either axis, or a point at exactly (0,0), prints
    // the point and the call stack, and the point is appended anyway.
    if (!out.empty() && (std::fabs(point.x - out.back().x) > 500 || std::fabs(point.y - out.back().y) > 500)) {
        GS_STD::printf("Large Jump %f %f - %f %f", point.x, point.y, out.back().x, out.back().y);
        GS_STD::logCallStack();
    } else if (point.x == 0 && point.y == 0) {
        GS_STD::printf("ZeroVector");
        GS_STD::logCallStack();
    }
    out.push_back(point);
}

// Answers 0 when p lies on a vertex or an edge, -1 when p is on an edge's normal side, and 1
// otherwise; an empty path answers 1.
std::int32_t findPathCrossing(const vec2& p, const std::vector<vec2>& path, std::int32_t& index, bool best)
{
    const auto n = static_cast<std::int32_t>(path.size());
    if (n == 0) return 1;
    if (index < 0 || index >= n) index = 0;
    bool any = false;
    float bestScore = 0;
    std::int32_t bestIndex = 0;
    // A return inside the loop leaves index on the deciding edge, while a full pass brings it back
    // to where it started.
    for (std::int32_t step = 0; step < n; ++step, index = (index + 1) % n) {
        const vec2 G = path[index];
        const vec2 D = path[(index + n - 1) % n];
        // Zero-length edges are skipped, so repeated vertices never divide by zero below.
        if (D == G) continue;
        if (p == G) return 0;
        const vec2 dg = G - D;
        const float lengthSquared = dot(dg, dg);
        // e places the foot of p along the edge (0 at D, 1 at G), and r runs from that foot to p.
        const float e = dot(p - D, dg) / lengthSquared;
        const vec2 r = p - (D + dg * e);
        const float len = std::sqrt(lengthSquared);
        const vec2 normal{(D.y - G.y) / len, (G.x - D.x) / len};
        const bool xZero = normal.x == 0 || r.x == 0;
        const bool yZero = normal.y == 0 || r.y == 0;
        // A point on the edge's line counts only within the edge; beyond its ends this edge
        // decides nothing.
        if ((r.x == 0 && r.y == 0) || (xZero && yZero)) {
            if (e >= 0 && e <= 1) return 0;
            continue;
        }
        // r is parallel to the normal, so the signs of one component pair, where both are nonzero,
        // give the side.
        const bool normalSide = !xZero ? normal.x * r.x >= 0 : normal.y * r.y >= 0;
        if (!normalSide) continue;
        if (!best) return -1;
        // The edge whose foot lies nearest its middle wins: e 0.5 scores 0 and e 0.1 scores 0.4;
        // on a tie the earlier edge stays.
        const float score = std::fabs(e - 0.5f);
        if (!any || score < bestScore) {
            bestScore = score;
            bestIndex = index;
        }
        any = true;
    }
    if (best) {
        index = any ? bestIndex : 0;
        return any ? -1 : 1;
    }
    return 1;
}

// Walks the ring from index to the first edge that segment a-b crosses; out gets the crossing and
// index is left on that edge. If none is found, out is the zero vector and index is back where it
// began.
bool insertPathCrossing(const vec2& a, const vec2& b, const std::vector<vec2>& path, vec2& out, std::int32_t& index)
{
    const auto n = static_cast<std::int32_t>(path.size());
    if (n < 2) return false;
    if (index < 0 || index >= n) index = 0;
    const vec2 S = b - a;
    for (std::int32_t step = 0; step < n; ++step, index = (index + 1) % n) {
        const vec2 cur = path[index];
        const vec2 prev = path[(index + n - 1) % n];
        const vec2 E = cur - prev;
        const float es = cross(E, S);
        // When the segment and the edge lie on one line, the crossing is taken as the middle of
        // a-b.
        if (std::fabs(cross(E, a - prev)) < 0.00001f && std::fabs(cross(S, a - prev)) < 0.00001f && std::fabs(es) < 0.00001f) {
            out = (a + b) * 0.5f;
            return true;
        }
        if (std::fabs(es) >= 0.00001f) {
            const vec2 ap = prev - a;
            // t places the crossing along a-b and u places it along the edge; both within [0, 1]
            // means the two meet, end points included.
            const float t = cross(ap, E) / cross(S, E);
            const float u = cross(ap, S) / cross(S, E);
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1) {
                out = a + S * t;
                return true;
            }
        }
        out = vec2{};
    }
    return false;
}

// Grows a walk of vertex indices on a ring of n until its top is target, going the shorter way
// round; stepping back onto the entry below the top pops it instead.
void trimIndexStack(std::vector<std::int32_t>& stack, std::int32_t target, std::int32_t n)
{
    if (n <= 0) return;
    if (stack.empty()) {
        stack.push_back(target);
        return;
    }
    if (stack.back() == target) return;
    const std::int32_t top = stack.back();
    // Forward when the forward distance is under half the ring: n 10, top 3 and target 5 give 2,
    // so forward.
    const bool forward = ((target - top + n) % n) < n / 2.0;
    if (stack.size() >= 2) {
        const std::int32_t below = stack[stack.size() - 2];
        if (below == target) {
            stack.pop_back();
            return;
        }
        const bool lastForward = ((top - below + n) % n) < n / 2.0;
        if (lastForward != forward) {
            while (stack.size() > 1 && stack.back() != target) stack.pop_back();
            if (stack.back() == target) return;
        }
    }
    std::int32_t at = stack.back();
    // Example with n 10: [2, 3] and target 5 give [2, 3, 4, 5]; target 1 then turns back, unwinds
    // to [2] and pushes 1. At most n indices are pushed.
    for (std::int32_t pushed = 0; pushed < n && at != target; ++pushed) {
        at = forward ? (at + 1) % n : (at + n - 1) % n;
        stack.push_back(at);
    }
}

// With exactly two crossings, the one nearer a gives entry and the farther gives exit (edge
// indices). The stack walks to entry, and the walked vertices are appended to out, then both
// crossing points. Any other count answers false and leaves out, the stack, entry and exit
// untouched; counts other than 0 are logged.
bool resolveShootThrough(const vec2& a, const vec2& b, const std::vector<vec2>& path, std::vector<vec2>& out,
                         std::vector<std::int32_t>& stack, std::int32_t& entry, std::int32_t& exit)
{
    const auto n = static_cast<std::int32_t>(path.size());
    if (n < 2) return false;
    struct Crossing {
        vec2 at;
        std::int32_t index;
    };
    Crossing found[3];
    std::int32_t count = 0;
    const vec2 S = b - a;
    for (std::int32_t i = 0; i < n; ++i) {
        const vec2 prev = path[(i + n - 1) % n];
        const vec2 E = path[i] - prev;
        const float es = cross(S, E);
        if (std::fabs(es) < 0.00001f) continue;
        const vec2 ap = prev - a;
        const float t = cross(ap, E) / es;
        const float u = cross(ap, S) / es;
        if (t < 0 || t > 1 || u < 0 || u > 1) continue;
        // Only the first three crossings are stored, but the count goes on for the check below.
        if (count < 3) found[count] = {a + S * t, i};
        ++count;
    }
    if (count == 0) return false;
    if (count != 2) {
        GS_STD::printf("ALERT resolveShootThrough numCrossingsFound != 0");
        return false;
    }
    const bool firstNearer = (found[0].at - a).length() <= (found[1].at - a).length();
    const Crossing& nearer = firstNearer ? found[0] : found[1];
    const Crossing& farther = firstNearer ? found[1] : found[0];
    entry = nearer.index;
    exit = farther.index;
    trimIndexStack(stack, entry, n);
    // stack[0] is not appended, except when the last step went backwards: then the top is popped
    // and appending starts at stack[0].
    if (stack.size() > 1) {
        const std::int32_t top = stack.back();
        const std::int32_t below = stack[stack.size() - 2];
        const bool backwards = ((top - below + n) % n) >= n / 2.0;
        std::size_t from = 1;
        if (backwards) {
            stack.pop_back();
            from = 0;
        }
        for (std::size_t i = from; i < stack.size(); ++i) appendPathPoint(path[static_cast<std::size_t>(stack[i])], out);
    }
    appendPathPoint(nearer.at, out);
    appendPathPoint(farther.at, out);
    return true;
}

// Computes edge functions of p for the three sides: p is inside when all three share a sign, so
// either winding works. A zero counts with the non-negative group, so a point on an edge is inside
// for one winding only.
bool triangle::contains(vec2 p) const
{
    const vec2& A = *corners[0];
    const vec2& B = *corners[1];
    const vec2& C = *corners[2];
    const float s1 = A.x * (B.y - p.y) + B.x * (p.y - A.y) + p.x * (A.y - B.y);
    const float s2 = B.x * (C.y - p.y) + C.x * (p.y - B.y) + p.x * (B.y - C.y);
    const float s3 = C.x * (A.y - p.y) + A.x * (p.y - C.y) + p.x * (C.y - A.y);
    const bool allNonNegative = s1 >= 0 && s2 >= 0 && s3 >= 0;
    const bool allNegative = s1 < 0 && s2 < 0 && s3 < 0;
    return allNonNegative || allNegative;
}
