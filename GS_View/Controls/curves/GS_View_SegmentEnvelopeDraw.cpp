// The segment envelope's drawing: the background with its optional hexagon-ended outline, and
// per segment the separators, the curve of its shape repeated by its ratchet and clipped to the
// outline, and on the hovered segment the level handles and the tools.
#include "GS_View/Controls/curves/GS_View_SegmentEnvelope.h"

#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_PathGeometry.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

enum SegEnvColour {
    kSegBackground,
    kSegBorder,
    kSeglineLeft,
    kSeglineRight,
    kSegLine,
    kSegLineSelected,
    kSegFill,
    kSegTool,
    kSegToolSelected,
};

// The base layout of one segment holds at most this many pieces; joins and clip splits come on
// top of it.
constexpr std::size_t kLayoutPieces = 32;
// A chain split beyond this is left as it is: no outline of eight edges cuts a sane curve that
// often.
constexpr std::size_t kMostPieces = 1024;
constexpr std::uint32_t kEditOutlineColour = 0xcc00ccaa;
// The room a path needs beyond its points for the context's end markers.
constexpr std::size_t kPathRoom = 2;

// Levels are drawn as the engine stores them, beyond 0 .. 1 too, but within a range that
// keeps every drawn coordinate finite; what is no number is drawn at 0.
float drawnLevel(float level) { return std::isfinite(level) ? std::clamp(level, -1000.0f, 1000.0f) : 0.0f; }

vec2 lerp(const vec2& a, const vec2& b, float t) { return a + (b - a) * t; }

GS_CurveSegment straightPiece(const vec2& a, const vec2& b)
{
    return {{a, lerp(a, b, 1.0f / 3.0f), lerp(a, b, 2.0f / 3.0f), b}};
}

// The base pieces of a shape in unit coordinates: one or two.
std::int32_t basePieces(std::int32_t shape, float S, float E, float a, GS_CurveSegment out[2])
{
    if (!std::isfinite(a)) a = 0;
    a = std::clamp(a, -1.0f, 1.0f);
    if (shape == 1) {
        const float m = 0.5f + 0.5f * a;
        std::int32_t n = 0;
        if (m > 0) out[n++] = {{{0, S}, {m / 2, S}, {m / 2, S}, {m, S}}};
        if (1 - m > 0) out[n++] = {{{m, E}, {m + (1 - m) / 2, E}, {m + (1 - m) / 2, E}, {1, E}}};
        return n;
    }
    if (shape == 2) {
        if (a > 0) {
            const float h = a / 2;
            out[0] = {{{0, E}, {h, E}, {0.5f - h, S}, {0.5f, S}}};
            out[1] = {{{0.5f, S}, {0.5f + h, S}, {1 - h, E}, {1, E}}};
        } else {
            const float h = -a / 2;
            const float M = S + -a * (E - S);
            out[0] = {{{0, E}, {h, E}, {0.5f, M}, {0.5f, S}}};
            out[1] = {{{0.5f, S}, {0.5f, M}, {1 - h, E}, {1, E}}};
        }
        return 2;
    }
    const vec2 q1{0.25f, 0.75f * S + 0.25f * E};
    const vec2 q2{0.75f, 0.25f * S + 0.75f * E};
    const vec2 K = a > 0 ? vec2{1, S} : vec2{0, E};
    const float m = std::fabs(a);
    out[0] = {{{0, S}, q1 + (K - q1) * m, q2 + (K - q2) * m, {1, E}}};
    return 1;
}

// Appends ratchet entries to `list` (unit coordinates), never beyond kLayoutPieces.
class RatchetLayout {
public:
    RatchetLayout(GS_CurvePath& list, const GS_CurveSegment* base, std::int32_t count, float E, float width)
        : list(list), base(base), count(count), E(E), width(width)
    {
    }
    void copy(float pull = 1)
    {
        if (list.size() + static_cast<std::size_t>(count) > kLayoutPieces) return;
        for (std::int32_t k = 0; k < count; ++k) {
            GS_CurveSegment piece = base[k];
            for (vec2& p : piece.p) {
                p.x = at + p.x * width;
                p.y = E + (p.y - E) * pull;
            }
            list.push_back(piece);
        }
        at += width;
    }
    void flat(float w)
    {
        if (list.size() + 1 > kLayoutPieces) return;
        list.push_back(straightPiece({at, E}, {at + w, E}));
        at += w;
    }

private:
    GS_CurvePath& list;
    const GS_CurveSegment* base;
    std::int32_t count;
    float E;
    float width;
    float at = 0;
};

// The ratchet layout of a segment: the base pieces compressed into one copy's width, then the
// entries its ratchet asks for. Continuous in r across every row boundary.
void layoutRatchet(GS_CurvePath& list, const GS_CurveSegment* base, std::int32_t count, float E, float r)
{
    const auto layout = [&](float width) { return RatchetLayout(list, base, count, E, width); };
    if (!(r > 1)) {
        layout(1).copy();
    } else if (r <= 1.5f) {
        auto l = layout(1 - (r - 1));
        l.copy();
        l.flat(r - 1);
    } else if (r <= 2) {
        auto l = layout(0.5f);
        l.copy();
        l.copy(2 * (r - 1.5f));
    } else if (r <= 2.5f) {
        const float F = 2 * (r - 2) / 3;
        auto l = layout((1 - F) / 2);
        l.copy();
        l.flat(F);
        l.copy();
    } else if (r <= 3) {
        auto l = layout(1.0f / 3.0f);
        l.copy();
        l.copy(2 * (r - 2.5f));
        l.copy();
    } else if (r <= 3.5f) {
        const float F = (r - 3) / 2;
        auto l = layout((1 - F) / 3);
        l.copy();
        l.copy();
        l.copy();
        l.flat(F);
    } else if (r <= 4) {
        auto l = layout(0.25f);
        l.copy();
        l.copy();
        l.copy();
        l.copy(2 * (r - 3.5f));
    } else {
        // Limited while still a float: a huge or infinite ratchet must not overflow the count.
        const float n = std::min(std::floor(r + 0.5f), static_cast<float>(kLayoutPieces));
        const auto N = static_cast<std::int32_t>(n);
        auto l = layout(1.0f / n);
        for (std::int32_t k = 0; k < N; ++k) l.copy();
    }
}

// Real roots of k3 t^3 + k2 t^2 + k1 t + k0 in 0.01 .. 1, ascending.
std::int32_t clipRoots(double k3, double k2, double k1, double k0, double out[3])
{
    double t[3];
    std::int32_t n = 0;
    const double small = 0.001;
    if (std::fabs(k3) < small && std::fabs(k2) < small && std::fabs(k1) < small) {
        n = 0;
    } else if (std::fabs(k3) < small && std::fabs(k2) < small) {
        t[n++] = -k0 / k1;
    } else if (std::fabs(k3) < small) {
        const double disc = k1 * k1 - 4 * k2 * k0;
        if (disc >= 0) {
            const double root = std::sqrt(disc);
            t[n++] = (-k1 - root) / (2 * k2);
            t[n++] = (-k1 + root) / (2 * k2);
        }
    } else {
        const double a = k2 / k3, b = k1 / k3, c = k0 / k3;
        const double m = b - a * a / 3;
        const double q = 2 * a * a * a / 27 - a * b / 3 + c;
        const double D = m * m * m / 27 + q * q / 4;
        const double shift = -a / 3;
        if (D < 0) {
            const double rho = 2 * std::sqrt(-m / 3);
            const double phi = std::acos(std::clamp(3 * q / (2 * m) * std::sqrt(-3 / m), -1.0, 1.0)) / 3;
            for (std::int32_t k = 0; k < 3; ++k) t[n++] = rho * std::cos(phi - 2 * std::numbers::pi * k / 3) + shift;
        } else if (D == 0) {
            if (m == 0) {
                t[n++] = shift;
            } else {
                t[n++] = 3 * q / m + shift;
                t[n++] = -3 * q / (2 * m) + shift;
            }
        } else {
            const double s = std::sqrt(D);
            t[n++] = std::cbrt(-q / 2 + s) + std::cbrt(-q / 2 - s) + shift;
        }
    }
    std::int32_t kept = 0;
    for (std::int32_t k = 0; k < n; ++k)
        if (std::isfinite(t[k]) && t[k] >= 0.01 && t[k] <= 1) out[kept++] = t[k];
    // At most three: ordered by exchanges.
    for (std::int32_t i = 1; i < kept; ++i)
        for (std::int32_t k = i; k > 0 && out[k] < out[k - 1]; --k) std::swap(out[k], out[k - 1]);
    return kept;
}

// de Casteljau at t: the part before into `before`, after into `after`.
void splitPiece(const GS_CurveSegment& c, float t, GS_CurveSegment& before, GS_CurveSegment& after)
{
    const vec2 a = lerp(c.p[0], c.p[1], t), b = lerp(c.p[1], c.p[2], t), d = lerp(c.p[2], c.p[3], t);
    const vec2 e = lerp(a, b, t), f = lerp(b, d, t);
    const vec2 g = lerp(e, f, t);
    before = {{c.p[0], a, e, g}};
    after = {{g, f, d, c.p[3]}};
}

// Clips `in` against the edge from P along unit direction u (positive distances are outside)
// into `out`.
void clipAgainstEdge(const GS_CurvePath& in, GS_CurvePath& out, const vec2& P, const vec2& u, GS_LogOnce& log)
{
    out.clear();
    const auto distance = [&](const vec2& q) { return u.x * (q.y - P.y) - u.y * (q.x - P.x); };
    GS_CurveSegment pending{};
    bool hasPending = false;
    std::size_t next = 0;
    while (hasPending || next < in.size()) {
        GS_CurveSegment piece = hasPending ? pending : in[next++];
        hasPending = false;
        const double d0 = distance(piece.p[0]), d1 = distance(piece.p[1]), d2 = distance(piece.p[2]),
                     d3 = distance(piece.p[3]);
        const double k3 = 0.01 * (-d0 + 3 * d1 - 3 * d2 + d3);
        const double k2 = 0.01 * (3 * d0 - 6 * d1 + 3 * d2);
        const double k1 = 0.01 * (3 * d1 - 3 * d0);
        const double k0 = 0.01 * d0;
        double roots[3];
        const std::int32_t n = clipRoots(k3, k2, k1, k0, roots);
        // Without a crossing inside the piece, its side is the side of its middle: an end that
        // lies on the edge's line, as the ends of split pieces do at the outline's corners,
        // may come out on either side by rounding.
        const double middle = (d0 + 3 * d1 + 3 * d2 + d3) / 8;
        if (n == 0) {
            if (!((middle != 0 ? middle : d3) > 0)) out.push_back(piece);
            continue;
        }
        if (n == 1 && roots[0] > 0.99) {
            if (!((middle != 0 ? middle : d0) > 0)) out.push_back(piece);
            continue;
        }
        // `from` is where the piece being examined starts on the original parameter.
        double from = 0;
        bool kept = true;
        for (std::int32_t k = 0; k < n; ++k) {
            const double t = roots[k];
            const double slope = 3 * k3 * t * t + 2 * k2 * t + k1;
            if (std::fabs(slope) < 0.01) continue;
            const auto local = static_cast<float>((t - from) / (1 - from));
            GS_CurveSegment before, after;
            splitPiece(piece, local, before, after);
            if (slope < 0) {
                piece = after;
                from = t;
                continue;
            }
            // Going out: the part before stays; the rest, when more roots follow, is examined
            // as the next piece in its turn.
            if (out.size() < kMostPieces) out.push_back(before);
            else log.log("segment curve: more than %d clipped pieces", static_cast<std::int32_t>(kMostPieces));
            if (k + 1 < n) {
                pending = after;
                hasPending = true;
            }
            kept = false;
            break;
        }
        if (kept) {
            if (out.size() < kMostPieces) out.push_back(piece);
            else log.log("segment curve: more than %d clipped pieces", static_cast<std::int32_t>(kMostPieces));
        }
    }
}

}  // namespace

void GS_View_SegmentEnvelope::buildSegmentCurve(std::int32_t step)
{
    pieces.clear();
    if (!segmentActive(step)) return;
    const SegmentEnvelopeRecord& e = *Envelope;
    const float S = drawnLevel(e.startLevel[step]);
    const float E = drawnLevel(e.endLevel[step]);
    GS_CurveSegment base[2];
    const std::int32_t count = basePieces(e.shape[step], S, E, e.shapeAmount[step], base);
    layoutRatchet(pieces, base, count, E, e.ratchet[step]);

    const GS_Rect r = segmentRect(step);
    for (GS_CurveSegment& piece : pieces)
        for (vec2& p : piece.p) p = {r.x + p.x * r.width, r.y + r.height - 1 - p.y * (r.height - 2)};

    // Joins: one connected chain, with straight pieces where a piece does not start where the
    // last one ended.
    clipped.clear();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0 && !(pieces[k - 1].p[3] == pieces[k].p[0]))
            clipped.push_back(straightPiece(pieces[k - 1].p[3], pieces[k].p[0]));
        clipped.push_back(pieces[k]);
    }
    pieces.swap(clipped);

    if (!(hexagonClip > 0)) return;
    outline.clear();
    const std::int32_t corners = buildRibbonPath(outline, bounds, hexagonClip);
    for (std::int32_t k = 0; k < corners; ++k) {
        const vec2 P = outline[static_cast<std::size_t>(k)];
        const vec2 Q = outline[static_cast<std::size_t>((k + 1) % corners)];
        const float length = (Q - P).length();
        if (!(length > 0)) continue;
        clipAgainstEdge(pieces, clipped, P, (Q - P) * (1 / length), drawLog);
        pieces.swap(clipped);
    }
}

const GS_CurvePath& GS_View_SegmentEnvelope::segmentCurve(std::int32_t step)
{
    buildSegmentCurve(step);
    return pieces;
}

void GS_View_SegmentEnvelope::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (magnifySource != nullptr && magnifyStep < 0) {
        GS_STD::printf("magnifier opened and drawing without selection");
        GS_View_SegmentEnvelope* source = magnifySource;
        source->selectedSegment = 0;
        setMagnifyStep(source, 0);
        source->invalidate();
        syncShapeListeners();
        source->syncShapeListeners();
    }
    context->saveState();
    context->setClipRect(bounds);
    applyUsageProfile();

    if (GS_Colour* background = colours[kSegBackground]) {
        context->setColour(background);
        outline.clear();
        // The outline of the bounds themselves: the ribbon path insets by one pixel.
        const GS_Rect grown{bounds.x - 1, bounds.y - 1, bounds.width + 2, bounds.height + 2};
        const std::int32_t corners = hexagonClip > 0 ? buildRibbonPath(outline, grown, hexagonClip) : 0;
        outline.resize(outline.size() + kPathRoom);
        if (corners > 0) context->fillPath(outline.data(), corners, nullptr);
        else context->fillRect(bounds);
    }
    if (GS_Colour* border = colours[kSegBorder]) {
        context->setColour(border);
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 1);
    }
    if (GS_Graphic* graphic = graphics[0]) graphic->drawSimple(context, bounds, 1.0f);

    if (magnifyStep < 0) {
        for (std::int32_t i = 0; i < kSteps; ++i)
            if (segmentActive(i)) paintSegment(context, i);
    } else {
        for (std::int32_t i : {magnifyStep - 4, magnifyStep, magnifyStep + 4})
            if (segmentActive(i)) paintSegment(context, i);
    }

    if ((editState & kEditModeBit) != 0 && hexagonClip > 0) {
        outline.clear();
        const std::int32_t corners = buildRibbonPath(outline, bounds, hexagonClip);
        outline.resize(outline.size() + kPathRoom);
        if (corners > 0) {
            context->setColourPacked(kEditOutlineColour);
            context->strokePath(outline.data(), corners, true, 2);
        }
    }
    context->restoreState();
}

void GS_View_SegmentEnvelope::paintSegment(GS_Context* context, std::int32_t i)
{
    const GS_Rect r = segmentRect(i);
    const GS_Rect& B = bounds;
    if (r.x + r.width < B.x || B.y + B.height < r.y || B.x + B.width < r.x || r.y + r.height < B.y) return;
    if (GS_Colour* left = colours[kSeglineLeft]) {
        context->setColour(left);
        context->drawLine({r.x + 0.5f, r.y}, {r.x + 0.5f, r.y + r.height}, 1);
    }
    if (GS_Colour* right = colours[kSeglineRight]) {
        context->setColour(right);
        context->drawLine({r.x + r.width - 0.5f, r.y}, {r.x + r.width - 0.5f, r.y + r.height}, 1);
    }
    const bool highlighted =
        i == selectedSegment || (flags.hoverHighlight && i == hoverSegment && hoverPart == kBody);
    if (colours[kSegLine] != nullptr) context->setColour(colours[kSegLine]);
    if (highlighted && colours[kSegLineSelected] != nullptr) context->setColour(colours[kSegLineSelected]);
    buildSegmentCurve(i);
    if (!pieces.empty()) context->strokeCurvePath(pieces, false, 2);
    if (i == hoverSegment && (magnifyStep < 0 || i == magnifyStep)) paintHandles(context, i, r);
}

void GS_View_SegmentEnvelope::paintHandles(GS_Context* context, std::int32_t i, const GS_Rect& r)
{
    const float hw = handleWidth, hh = handleHeight;
    const auto paint = [&](bool selected) {
        GS_Colour* c = colours[selected ? kSegToolSelected : kSegTool];
        if (c != nullptr) context->setColour(c);
    };
    if (flags.levelHandles) {
        std::array<vec2, 5 + kPathRoom> flag{};
        const float S = drawnLevel(Envelope->startLevel[i]);
        float yT = r.y + (r.height - hh) * (1 - S);
        float yL = r.y + r.height * (1 - S);
        flag = {vec2{r.x, yL}, {r.x + hh, yT + hh}, {r.x + hw, yT + hh}, {r.x + hw, yT}, {r.x + hh, yT}, {}, {}};
        paint(hoverPart == kStartHandle);
        context->fillPath(flag.data(), 5, nullptr);
        const float E = drawnLevel(Envelope->endLevel[i]);
        const float xR = r.x + r.width;
        yT = r.y + (r.height - hh) * (1 - E);
        yL = r.y + r.height * (1 - E);
        flag = {vec2{xR, yL}, {xR - hh, yT + hh}, {xR - hw, yT + hh}, {xR - hw, yT}, {xR - hh, yT}, {}, {}};
        paint(hoverPart == kEndHandle);
        context->fillPath(flag.data(), 5, nullptr);
    }
    if (flags.hoverTools) {
        for (std::int32_t tool : {kShapeTool, kAmountTool, kRatchetTool}) {
            paint(hoverPart == tool);
            context->fillRect(toolRect(i, tool));
        }
    }
}
