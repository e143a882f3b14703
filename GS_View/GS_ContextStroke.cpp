// Strokes, shapes and text layout of the drawing context. Every stroke becomes one filled
// outline polygon; every shape becomes a point list handed to the scan-line fill.
#include "GS_View/GS_Context.h"
#include "GS_View/GS_PathGeometry.h"

#include "GlimmersetFrame/GS_STD.h"
#include "platform/text/WordBreak.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The two sides of a stroke outline. joined holds the left side followed by the right side
// reversed, forming one closed polygon for the fill.
struct Outline {
    std::vector<vec2> left;
    std::vector<vec2> right;
    std::vector<vec2> joined;
};

// The outline vectors are reused per thread, so strokes allocate only when an outline grows past
// earlier ones.
Outline& outlineScratch()
{
    static thread_local Outline o;
    return o;
}

// The circle's points per quarter and the polynomial sine the circle uses.
float polySine(float x)
{
    // Taylor series of sine through x^9. It is used only for angles in 0..π/2.
    const float x2 = x * x;
    return ((((x2 * 2.7557319e-6f - 0.0001984127f) * x2 + 0.008333334f) * x2 - 0.16666667f) * x2 + 1.0f) * x;
}

// The offset from a stroke's centre line a to b to its side, half the width `g` long.
vec2 strokeNormal(const vec2& a, const vec2& b, float g)
{
    // The perpendicular has length g, for example a=(0,0), b=(10,0), g=2 gives (0,2). Coincident
    // points give a zero offset instead of dividing by zero.
    const float l = (b - a).length();
    return l > 0 ? vec2{a.y - b.y, b.x - a.x} * (g / l) : vec2{};
}

}  // namespace

void GS_Context::strokePathWithPaint(vec2* pts, std::int32_t count, bool closed, GS_Colour* withPaint, float w)
{
    // The paint is swapped only for this one stroke and then restored.
    GS_Colour* remembered = paint;
    paint = withPaint;
    strokePath(pts, count, closed, w);
    paint = remembered;
}

// P is written to: closing appends a point, and a loop writes P[n]. The caller's array needs room
// for n+2 points.
void GS_Context::strokePath(vec2* P, std::int32_t n, bool closed, float w)
{
    if (P == nullptr || n < 1) return;
    for (std::int32_t i = 0; i < n; ++i)
        if (!isDrawableCoordinate(P[i].x) || !isDrawableCoordinate(P[i].y)) {
            GS_STD::printf("strokePath: points not finite or out of range, nothing drawn");
            return;
        }
    if (closed && !(P[n - 1] == P[0])) P[n++] = P[0];
    // After closing, the path is thinned. Fewer than two points left draws nothing.
    n = optimizePath(P, n, 0.3f, 0.005f);
    if (n < 2) return;
    const float g = w / 2;
    const bool loop = P[0] == P[n - 1];
    auto normal = [g](const vec2& a, const vec2& b) { return strokeNormal(a, b, g); };

    Outline& o = outlineScratch();
    o.left.clear();
    o.right.clear();
    vec2 v = normal(P[0], P[1]);
    std::int32_t lastJoint;
    // For a closed loop, P[n] repeats P[1], so the joint at the closing point has a following
    // segment and the stroke needs no end caps.
    if (loop) {
        P[n] = P[1];
        lastJoint = n - 1;
    } else {
        // Open paths start and end with flat caps, at the first and last point offset by the
        // normal.
        o.left.push_back(P[0] + v);
        o.right.push_back(P[0] - v);
        lastJoint = n - 2;
    }
    vec2 A = P[0];
    for (std::int32_t j = 1; j <= lastJoint; ++j) {
        const vec2 V = P[j];
        const vec2 B = P[j + 1];
        // A skipped joint does not advance A, so the next joint is measured from the same earlier
        // point.
        if ((A - V).length() < 0.1f) {
            GS_STD::printf("pretty close points");
            continue;
        }
        if ((A - B).length() < 0.01f) {
            GS_STD::printf("pretty close spike");
            continue;
        }
        const vec2 nA = normal(A, V);
        const vec2 nB = normal(V, B);
        const vec2 d1 = V - A;
        const vec2 d2 = B - V;
        const float det = cross(d1, d2);
        // Collinear segments need no joint point; the outline runs straight through.
        if (std::fabs(det) < 0.00001f) continue;
        const vec2 turn = nB - nA;
        // Both normals have length g, so this holds when they differ by at most 120 degrees, since
        // |nB-nA|² = 2g²(1−cos θ).
        const bool smallTurn = turn.x * turn.x + turn.y * turn.y <= 3 * g * g;
        auto side = [&](std::vector<vec2>& out, const vec2& a, const vec2& b) {
            const vec2 p1 = A + a;
            const vec2 p2 = V + b;
            // t and u solve p1 + d1·t = p2 + d2·u, the crossing of the two offset edges, which
            // gives the miter point X.
            const float t = cross(p2 - p1, d2) / det;
            const float u = cross(p2 - p1, d1) / det;
            const vec2 X = p1 + d1 * t;
            // A sharp turn whose crossing lies outside both segments is cut back to three points.
            // The middle one lies g from V toward the miter, so long spikes cannot form.
            if (smallTurn || (t >= 0 && t <= 1 && u >= 0 && u <= 1)) {
                out.push_back(X);
            } else {
                const float l = (X - V).length();
                out.push_back(V + a);
                out.push_back(l > 0 ? V + (X - V) * (g / l) : V);
                out.push_back(V + b);
            }
        };
        side(o.left, nA, nB);
        side(o.right, -nA, -nB);
        A = V;
        v = nB;
    }
    if (loop) {
        // If every joint was skipped there is no outline. Otherwise each side is closed on its
        // first point, with a break marker after the left side so the two rings stay apart.
        if (o.left.empty()) return;
        o.left.push_back(o.left.front());
        o.left.push_back(kPathBreak);
        o.right.push_back(o.right.front());
    } else {
        o.left.push_back(P[n - 1] + v);
        o.right.push_back(P[n - 1] - v);
    }
    o.joined.assign(o.left.begin(), o.left.end());
    o.joined.insert(o.joined.end(), o.right.rbegin(), o.right.rend());
    const auto outlineCount = static_cast<std::int32_t>(o.joined.size());
    if (outlineCount > 10000) GS_STD::printf("optNumPoints %d -> outlinePoints %d", n, outlineCount);
    o.joined.push_back(kPathBreak);  // the fill's room for its marker
    // The count passed excludes the marker that was pushed after it.
    fillPath(o.joined.data(), outlineCount, nullptr);
}

void GS_Context::drawLine(const vec2& a, const vec2& b, float w)
{
    // The points are stored first, so the invalid case below can hand them to strokePath.
    points[0] = a;
    points[1] = b;
    if (!isDrawableCoordinate(a.x) || !isDrawableCoordinate(a.y) || !isDrawableCoordinate(b.x) ||
        !isDrawableCoordinate(b.y)) {
        strokePath(points.data(), 2, false, w);  // which refuses them with its log line
        return;
    }
    if (a == b) return;
    // The outline strokePath gives one segment, without its walk over joints: the fill of
    // these four points is the whole line.
    const vec2 v = strokeNormal(a, b, w / 2);
    points[0] = a + v;
    points[1] = b + v;
    points[2] = b - v;
    points[3] = a - v;
    points[4] = kPathBreak;
    fillPath(points.data(), 4, nullptr);
}

namespace {
// Five points: the corners, with the first repeated to close the rectangle.
void rectanglePoints(vec2* p, const GS_Rect& r)
{
    p[0] = {r.x, r.y};
    p[1] = {r.x, r.y + r.height};
    p[2] = {r.x + r.width, r.y + r.height};
    p[3] = {r.x + r.width, r.y};
    p[4] = {r.x, r.y};
}
}  // namespace

void GS_Context::strokeRect(const GS_Rect& r, float w)
{
    const bool gradient = paint != nullptr && paint->isGradient();
    // A width greater than a side covers the inside, so the rectangle is grown by w/2 on each side
    // and filled. For example, 10x4 with w=6 fills 16x10 starting 3 up and 3 left.
    if (w > r.width || w > r.height) {
        rectanglePoints(points.data(), GS_Rect{r.x - w / 2, r.y - w / 2, r.width + w, r.height + w});
        if (gradient) fillPathWithPaint(points.data(), 5, paint);
        else fillPath(points.data(), 5, nullptr);
        return;
    }
    rectanglePoints(points.data(), r);
    if (gradient) strokePathWithPaint(points.data(), 5, true, paint, w);
    else strokePath(points.data(), 5, true, w);
}

void GS_Context::fillRect(const GS_Rect& r)
{
    // The limits are the float constants widened, so a height of exactly 0.01 draws.
    if (!(static_cast<double>(r.width) > static_cast<double>(0.1f)) || static_cast<double>(r.height) < static_cast<double>(0.01f)) return;
    rectanglePoints(points.data(), r);
    if (paint != nullptr && paint->isGradient()) fillPathWithPaint(points.data(), 5, paint);
    else fillPath(points.data(), 5, nullptr);
}

void GS_Context::fillArc(const vec2& c, float ri, float ro, float a, float b)
{
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(ri) || !std::isfinite(ro)) return;
    // With no inner radius and a sweep of about a full turn, a filled circle is drawn instead.
    if (ri < 0.01f && std::fabs(a - b) >= 359.6f) {
        fillCircle(c, ro);
        return;
    }
    // A sweep of a full turn or more is a full ring; the point count stays bounded.
    if (std::fabs(b - a) > 360.0f) b = a + (b > a ? 360.0f : -360.0f);
    constexpr float kRad = 3.14159265358979f / 180.0f;
    // Angles are in degrees. 0 points toward smaller y, and 90 toward larger x.
    auto at = [&](float thetaRad, float rho) { return vec2{c.x + rho * std::sin(thetaRad), c.y - rho * std::cos(thetaRad)}; };
    // There is one outer point per two degrees. A 90-degree sweep gives B=45 and 91 points, and a
    // full turn 361, which the points buffer must hold.
    const auto B = static_cast<std::int32_t>(std::fabs(b - a) * 0.5f);
    vec2* p = points.data();
    std::int32_t k = 0;
    const float ar = a * kRad;
    const float br = b * kRad;
    if (B >= 2) {
        // D is chosen so that the last outer point lands exactly on b. The inner edge then runs
        // back from b to a, closing the band.
        const float D = (ar - br) / static_cast<float>(B - 1);
        p[k++] = at(ar, ri);
        for (std::int32_t i = 0; i < B; ++i) p[k++] = at(ar - D * static_cast<float>(i), ro);
        for (std::int32_t i = 0; i < B; ++i) p[k++] = at(br + D * static_cast<float>(i), ri);
    } else {
        // Sweeps under four degrees become one triangle from the inner a point, the outer a point
        // and the inner b point.
        p[k++] = at(ar, ri);
        p[k++] = at(ar, ro);
        p[k++] = at(br, ri);
        p[k++] = at(ar, ri);
    }
    fillPath(p, k, nullptr);
}

namespace {
std::int32_t circlePoints(vec2* p, const vec2& centre, float r)
{
    // There is one point per quarter for each unit of radius, kept between 1 and 64, so at most
    // 256 points: radius 10 gives 40. A non-finite radius uses 1.
    const std::int32_t n = std::clamp(static_cast<std::int32_t>(std::isfinite(r) ? std::min(r, 1e6f) : 1.0f), 1, 64);
    const float step = (3.14159265358979f / 2) / static_cast<float>(n);
    float theta = 0;
    for (std::int32_t k = 0; k < n; ++k, theta += step) {
        const float s = r * polySine(theta);
        // The cosine is folded so that its value never exceeds r even if the polynomial overshoots
        // 1.
        const float co = r * (1 - std::fabs(1 - polySine(3.14159265358979f / 2 - theta)));
        p[k] = {centre.x + s, centre.y + co};
        // The other three quarters reuse (s, co) rotated by 90 degrees each.
        p[n + k] = {centre.x + co, centre.y - s};
        p[2 * n + k] = {centre.x - s, centre.y - co};
        p[3 * n + k] = {centre.x - co, centre.y + s};
    }
    return 4 * n;
}
}  // namespace

void GS_Context::strokeCircle(const vec2& centre, float radius, float w)
{
    const std::int32_t n = circlePoints(points.data(), centre, radius);
    strokePath(points.data(), n, true, w);
}

void GS_Context::fillCircle(const vec2& centre, float radius)
{
    const std::int32_t n = circlePoints(points.data(), centre, radius);
    fillPath(points.data(), n, nullptr);
}

namespace {
template <typename Draw>
void forEachSubPath(const std::vector<vec2>& list, std::vector<vec2>& scratch, Draw&& draw)
{
    // The list is split at break markers. Empty runs, from consecutive markers or a trailing one,
    // draw nothing.
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = start;
        while (end < list.size() && !isPathBreak(list[end])) ++end;
        const std::size_t n = end - start;
        if (n > 0) {
            // Sub-paths longer than the scratch grow it: the stroke needs two points of room.
            if (scratch.size() < n + 2) scratch.resize(n + 2);
            // Each sub-path is copied because strokePath and the fill may write into the array
            // they get.
            std::copy(list.begin() + static_cast<std::ptrdiff_t>(start), list.begin() + static_cast<std::ptrdiff_t>(end),
                      scratch.begin());
            draw(scratch.data(), static_cast<std::int32_t>(n));
        }
        start = end + 1;
    }
}
}  // namespace

void GS_Context::strokePolylines(const std::vector<vec2>& list, bool closed, float w)
{
    forEachSubPath(list, points, [&](vec2* p, std::int32_t n) { strokePath(p, n, closed, w); });
}

void GS_Context::fillPolylines(const std::vector<vec2>& list)
{
    forEachSubPath(list, points, [&](vec2* p, std::int32_t n) { fillPath(p, n, nullptr); });
}

// The flattened points of a curve path, kept per thread like the rasteriser's scratch, so that
// curves drawn on every frame allocate only while the largest path grows.
void GS_Context::strokeCurvePath(const GS_CurvePath& path, bool closed, float w)
{
    if (path.empty()) return;
    thread_local std::vector<vec2> list;
    list.clear();
    // The curve is flattened into point runs separated by break markers, which strokePolylines
    // then splits.
    segmentPathWithBreaks(list, &path.front(), &path.back());
    strokePolylines(list, closed, w);
}

void GS_Context::fillCurvePath(const GS_CurvePath& path)
{
    if (path.empty()) return;
    thread_local std::vector<vec2> list;
    list.clear();
    segmentPathWithBreaks(list, &path.front(), &path.back());
    fillPolylines(list);
}

const char* GS_Context::truncateTextMiddle(const char* text, float w)
{
    // The result always lives in textBuffer and is overwritten by the next call. A null text
    // returns the buffer unchanged.
    if (text == nullptr) return textBuffer;
    // Longer texts are cut first, so the buffer always holds the result.
    char source[kTextBufferSize];
    std::strncpy(source, text, kTextBufferSize - 1);
    source[kTextBufferSize - 1] = '\0';
    const auto length = static_cast<std::int32_t>(std::strlen(source));
    // The measured width has 8 subtracted before it is compared with w.
    const float x = getTextWidth(source) - 8;
    std::int32_t written = -1;
    auto copyWhole = [&] {
        std::memcpy(textBuffer, source, static_cast<std::size_t>(length) + 1);
        written = length;
    };
    if (w >= x) {
        copyWhole();
    } else {
        // The kept length is proportional to w over the width. For length 40 at half the width:
        // len 20, half 10, tail 7, so 10 characters, "...", and the last 7.
        const float ratio = w / x * static_cast<float>(length);
        const auto len = std::isfinite(ratio) ? static_cast<std::int32_t>(std::clamp(ratio, -1.0f, 1e6f)) : 0;
        if (len >= length) {
            copyWhole();
        } else if (len > 7) {
            const std::int32_t half = len / 2;
            const std::int32_t tail = std::max(0, half + (len % 2) - 3);
            std::memcpy(textBuffer, source, static_cast<std::size_t>(half));
            std::memcpy(textBuffer + half, "...", 3);
            std::memcpy(textBuffer + half + 3, source + length - tail, static_cast<std::size_t>(tail));
            written = half + 3 + tail;
            textBuffer[written] = '\0';
        } else if (len >= 1) {
            std::memcpy(textBuffer, source, static_cast<std::size_t>(len));
            written = len;
            textBuffer[written] = '\0';
        }
    }
    // Everything after the terminator is zeroed, so no earlier result remains in the buffer.
    if (written >= 0) std::memset(textBuffer + written + 1, 0, static_cast<std::size_t>(kTextBufferSize - written - 1));
    return textBuffer;
}

std::string GS_Context::truncateText(const char* text, float w)
{
    if (text == nullptr) return {};
    std::string result = text;
    std::size_t dropped = 0;
    const std::size_t length = result.size();
    // Never less than "..." alone: a width narrower than that ends the search there.
    while (getTextWidth(result.c_str()) - 8 > w && dropped < length) {
        ++dropped;
        result = "..." + std::string(text + dropped);
    }
    return result;
}

float GS_Context::drawTextWrapped(const char* text, const GS_Rect& r, std::int32_t alignment, float L)
{
    if (text == nullptr) return 0;
    // A line is drawn only while its top is above the bottom minus half a line height.
    const float limit = r.y + r.height - 0.5f * L;
    GS_Rect lineRect{r.x, r.y, r.width, L};
    // The clip set for the box is undone by the restore at the end.
    saveState();
    setClipRect(r);
    float used = 0;
    const char* p = text;
    char line[128];
    const float s = getScale();
    // The measured width is divided by the scale before it is compared with the box width.
    const auto tooWide = [&] { return getTextWidth(line) / s > r.width; };
    // The loop stops after 2000 lines.
    for (std::int32_t lines = 0; *p != '\0'; ++lines) {
        if (lines >= 2000) {
            GS_STD::printf("lots of iterations...");
            break;
        }
        std::int32_t n = 0;
        std::int32_t lastSpace = -1;
        const char* next = nullptr;
        // The line's first n characters are too wide: it ends at its last space, or, holding one
        // word (a long path, a long name), inside the word, after a '/' where one lies, so that
        // all of the word shows on this line and the next ones instead of running past the edge.
        const auto endTooWideLine = [&] {
            if (lastSpace >= 0) {
                line[lastSpace] = '\0';
                return p + lastSpace + 1;
            }
            // A head of the word is measured in place: the line cut short for a moment.
            const auto headFits = [&](std::string_view head) {
                const char kept = std::exchange(line[head.size()], '\0');
                const bool fits = !tooWide();
                line[head.size()] = kept;
                return fits;
            };
            const std::size_t head = gs::plat::wordBreak(std::string_view(p, static_cast<std::size_t>(n)), headFits);
            line[head] = '\0';
            return p + head;
        };
        for (;;) {
            const char ch = p[n];
            const bool isBreak = ch == '\0' || ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ';
            if (isBreak) {
                line[n] = '\0';
                if (tooWide()) {
                    next = endTooWideLine();
                    break;
                }
                if (ch == '\0') {
                    next = p + n;
                    break;
                }
                if (ch == '\n' || ch == '\r') {
                    next = p + n + 1;
                    // A CR/LF pair, in either order, counts as one line break.
                    if ((ch == '\n' && *next == '\r') || (ch == '\r' && *next == '\n')) ++next;
                    break;
                }
                // Only spaces are remembered as break points. A tab ends a word for measuring but
                // stays in the line.
                if (ch == ' ') lastSpace = n;
            }
            // The line buffer holds 127 characters and a terminator. A line that reaches that
            // length without being too wide is cut there.
            if (n >= 127) {
                line[n] = '\0';
                if (tooWide()) {
                    next = endTooWideLine();
                    break;
                }
                // A full line ends between two characters, never inside one.
                const std::string_view full(p, static_cast<std::size_t>(n) + 1);
                while (n > 1 && !gs::plat::startsCharacter(full, static_cast<std::size_t>(n))) --n;
                line[n] = '\0';
                next = p + n;
                break;
            }
            line[n] = ch;
            ++n;
        }
        if (lineRect.y < limit) drawText(line, lineRect, alignment, 0);
        lineRect.y += L;
        // used grows by L for each line laid out, including the last one, which may fall below the
        // drawn area.
        used += L;
        // Stopping when next did not move avoids looping forever when a break yields no
        // characters.
        if (lineRect.y > limit || next == p) break;
        p = next;
    }
    restoreState();
    return used;
}
