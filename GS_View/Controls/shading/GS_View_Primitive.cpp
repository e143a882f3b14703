/*
 * Ray-casts one shaded solid (a sphere, a vertical pillar or a bevelled box) into a context's RGBA
 * pixel buffer, and separately draws an antialiased sphere at a given point. prepare turns the
 * pane bounds and the scripted properties into shared geometry (centre, box corners, bevel width,
 * specular exponent) and resolves the four colour slots; intersect, shade and renderSphere read
 * that state, so prepare must run before them, which render and renderSphere see to themselves.
 * render shoots one straight-down view ray per pixel, intersect dispatches on baseShape, shade
 * sums ambient, diffuse and specular light over the context's lights, and blendOver composites the
 * result over the pixel.
 */
#include "GS_View/Controls/shading/GS_View_Primitive.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace {

// The colour slots' order matters: prepare reads colours[0..3] as diffuse, specular, ambient and
// reflection.
const GS_ViewControl_PortDescriptor kPrimitivePorts[] = {{0, "Value", 1, GS_PortKinds::kFloat}};
const FixedString32 kPrimitiveColourSlots[] = {"Diffuse", "Specular", "Ambient", "Reflection"};
const FixedString32 kPrimitiveGraphicSlots[] = {"Shape", "ReflectionMap"};
// Rays nearer than this to parallel with a plane take the parallel branches.
constexpr float kPrimitiveParallel = 0.001f;
// Where view rays start, and how far a shadow ray is followed through a box.
constexpr float kPrimitiveViewHeight = 1000;
constexpr float kPrimitiveSegmentLength = 4000;
constexpr GS_Vec3 kPrimitiveViewDirection{0, 0, -1};

// Exact float comparison, so only a direction equal to kPrimitiveViewDirection takes the view-ray
// cap branches.
bool isPrimitiveViewRay(const GS_Vec3& d) { return d.x == 0 && d.y == 0 && d.z == -1; }

// Any axis other than 0 or 1 reads z.
float axisOf(const GS_Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

GS_View_Primitive::GS_View_Primitive(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("ViewPrimitive");
    factory = &GS_View_Primitive::create;
    // The counts 1, 4 and 2 must match the lengths of the three arrays above.
    initialize(kPrimitiveBit, 1, kPrimitivePorts, 0, nullptr, 4, kPrimitiveColourSlots, 2, kPrimitiveGraphicSlots, false);
    // The last colour fallback, used when the view manager has no colour named "white".
    white.setRGBA(1, 1, 1, 1);
}

GS_ViewControl* GS_View_Primitive::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect gives a default GS_Rect.
    return new GS_View_Primitive(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Primitive::getTypeName() { return "ViewPrimitive"; }

std::int32_t GS_View_Primitive::getProperties(GS_PropertyDescriptor* table)
{
    // A null table returns 0 and writes nothing; otherwise 15 rows are written, so the caller's
    // table must hold at least 15.
    if (table == nullptr) return 0;
    std::int32_t n = 0;
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "specular", nullptr, &specular, 0, 100, 50, 1);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "specDepth", nullptr, &specDepth, 0, 1, 0.1f, 0.01f);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "ambient", nullptr, &ambient, 0, 1, 0.8f, 0.01f);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "diffuse", nullptr, &diffuse, 0, 1, 0.1f, 0.01f);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "reflection", nullptr, &reflection, 0, 1, 0, 0.01f);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "baseShape", nullptr, &baseShape, 0, 3, 0, 1);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "capStyle", nullptr, &capStyle, 0, 2, 0, 1);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "radius", nullptr, &radius, 0.2f, 10, 1, 0.1f);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "bevel", nullptr, &bevel, 0, 1, 0.1f, 0.01f);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "extrusion", nullptr, &extrusion, 0, 100, 10, 1);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "extent1", nullptr, &extent1, 0.1f, 1, 0.5f, 0.01f);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "extent2", nullptr, &extent2, 0.1f, 1, 0.4f, 0.01f);
    table[n++] = propertyRow(GS_PropertyKind::kBool, "parent bounds", nullptr, &parentBounds, 0, 1, 1);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "anisotropy_density", nullptr, &anisotropyDensity, 0.1f, 4, 1,
                             0.01f);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "anisotropy_height", nullptr, &anisotropyHeight, 0, 2, 1, 0.01f);
    return n;
}

// No parameter pointer, and mouse events are never consumed.
void* GS_View_Primitive::getParameterValuePointer(std::int32_t) { return nullptr; }
bool GS_View_Primitive::mouseDown(vec2*, std::uint32_t) { return false; }
void GS_View_Primitive::mouseDrag(vec2*, std::uint32_t) {}
void GS_View_Primitive::mouseUp(vec2*, std::uint32_t) {}
void GS_View_Primitive::mouseWheel(std::int32_t, std::uint32_t) {}
void GS_View_Primitive::boundsChanged() {}

bool GS_View_Primitive::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 and commands accepted by isSceneMemberOwnCommand end here as handled; everything
    // else goes to the base class.
    if (index == 0 || isSceneMemberOwnCommand(menuValue, item)) return true;
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

GS_Rect GS_View_Primitive::getPaintBounds()
{
    // The parent's bounds whenever the parent is a GS_ViewControl, otherwise the own bounds.
    auto* above = dynamic_cast<GS_ViewControl*>(parent);
    return above != nullptr ? *above->getBounds() : bounds;
}

void GS_View_Primitive::draw(GS_Context* context) { render(context); }

GS_Colour* GS_View_Primitive::colourOr(std::int32_t slot, GS_Colour* fallback)
{
    return colours[slot] != nullptr ? colours[slot] : fallback;
}

void GS_View_Primitive::prepare()
{
    // Example: bounds (0, 0, 200, 100), extrusion 10, extent1 0.5, extent2 0.4 give centre (100,
    // 50, 10), boxLow (0, 10, 0) and boxHigh (200, 90, 10); bevel 0.1 gives bevelWidth 4; specular
    // 50 gives exponent 20² = 400.
    width = bounds.width;
    centre = {bounds.x + bounds.width / 2, bounds.y + bounds.height / 2, extrusion};
    boxLow = {centre.x - extent1 * bounds.width, centre.y - extent2 * bounds.height, 0};
    boxHigh = {centre.x + extent1 * bounds.width, centre.y + extent2 * bounds.height, extrusion};
    bevelWidth = bounds.width * 0.2f * bevel;
    specularExponent = (specular * 0.4f) * (specular * 0.4f);
    // Diffuse falls back to the manager's "white", then to the member white; the other three slots
    // fall back to the resolved diffuse colour.
    GS_Colour* fallback = viewMan != nullptr ? viewMan->findColour("white") : nullptr;
    diffuseColour = colourOr(0, fallback != nullptr ? fallback : &white);
    specularColour = colourOr(1, diffuseColour);
    ambientColour = colourOr(2, diffuseColour);
    reflectionColour = colourOr(3, diffuseColour);
}

// --- geometry --------------------------------------------------------------------------------------

GS_Vec3 GS_View_Primitive::capNormal(const GS_Vec3& c, const GS_Vec3& p)
{
    // d points from p toward the cap's centre and r is their distance; any capStyle other than
    // dome or ripple gives a flat upward normal.
    const GS_Vec3 d = c - p;
    const float r = lengthOf(d);
    switch (capStyle) {
    case kDome: {
        // The dome is a sphere of radius width × radius; beyond it, or on a NaN, t fails the test
        // below and the normal stays flat.
        const float outer = width * radius;
        const float t = outer * outer - r * r;
        if (!(t >= 0)) return {0, 0, 1};
        return normalised({d.x, d.y, std::sqrt(t)});
    }
    case kRipple: {
        // At the centre itself the rings have no slope.
        if (!(r > 0)) return {0, 0, 1};
        // Example: density 1 and r = π/2 give s = 1 and k = 0, so the normal is d/r tilted by
        // anisotropyHeight before normalising.
        const float s = std::sin(anisotropyDensity * r), k = std::cos(anisotropyDensity * r);
        return normalised({s * d.x / r, s * d.y / r, anisotropyHeight * (k + 1)});
    }
    default: return {0, 0, 1};
    }
}

bool GS_View_Primitive::intersect(const GS_Vec3& origin, const GS_Vec3& direction, GS_Vec3* normal, GS_Vec3* hit,
                                  float* clearance)
{
    // The shape functions always write *clearance, so a null pointer is redirected to this local.
    float ignored = 0;
    if (clearance == nullptr) clearance = &ignored;
    // Every baseShape other than kPillar and kBox, including out-of-range values, is a sphere.
    switch (baseShape) {
    case kPillar: return intersectPillar(origin, direction, normal, hit, clearance);
    case kBox: return intersectBox(origin, direction, normal, hit, clearance);
    default: return intersectSphere(origin, direction, normal, hit, clearance);
    }
}

bool GS_View_Primitive::intersectSphere(const GS_Vec3& o, const GS_Vec3& d, GS_Vec3* normal, GS_Vec3* hit, float* clearance)
{
    // Projects the centre onto the ray's whole line (t may be negative), so a sphere behind the
    // origin still counts; clearance is negative when the line passes inside.
    const float R = width * radius;
    const float dd = dot(d, d);
    if (!(dd > 0)) return false;
    const float t = dot(centre - o, d) / dd;
    const GS_Vec3 closest = o + d * t;
    const float D = lengthOf(centre - closest);
    *clearance = D - R;
    if (D > R) {
        if (hit != nullptr) *hit = closest;
        return false;
    }
    // Steps back from the closest point by sqrt(R² − D²) times d, which is that distance when d
    // has unit length; example: R = 100, D = 60 steps back 80.
    const GS_Vec3 entry = closest - d * std::sqrt(R * R - D * D);
    if (hit != nullptr) *hit = entry;
    if (normal != nullptr) *normal = normalised(entry - centre);
    return true;
}

bool GS_View_Primitive::intersectPillar(const GS_Vec3& o, const GS_Vec3& d, GS_Vec3* normal, GS_Vec3* hit, float* clearance)
{
    const GS_Vec3 c = centre;
    // A vertical cylinder about the centre's axis, radius width × extent2, with its top plane at
    // centre.z (the extrusion) and its bottom at z = 0.
    const float R = width * extent2;
    const float a = d.z;
    // 1. Where the ray crosses the top plane.
    bool top = false;
    GS_Vec3 P;
    float t0 = 0;
    // A ray nearly parallel to the top plane only counts as crossing it when it starts exactly on
    // it.
    if (std::abs(a) < kPrimitiveParallel) {
        if (o.z == c.z) {
            top = true;
            P = o;
        }
    } else {
        t0 = (c.z - o.z) / a;
        P = o + d * t0;
        top = true;
    }
    // 2. A view ray on the cap.
    if (top && isPrimitiveViewRay(d)) {
        const float fromAxis = lengthOf(c - P);
        if (fromAxis < R) {
            if (normal != nullptr) *normal = capNormal(c, P);
            *clearance = fromAxis - R;
            if (hit != nullptr) *hit = P;
            return true;
        }
    }
    // 3. The closest approach of the ray's line to the axis.
    const GS_Vec3 w = o - c;
    // s is the parameter of the closest point along the ray, and u that point's height offset from
    // c.z along the axis; den is the squared horizontal length of d.
    const float e = dot(d, w), dd = dot(d, d), den = dd - a * a;
    float s = 0, u = 0;
    // A nearly vertical ray is treated as parallel to the axis, and s stays 0, at the origin.
    if (den < kPrimitiveParallel) {
        u = a > 1 ? e / a : o.z - c.z;
    } else {
        s = (a * (o.z - c.z) - e) / den;
        u = (dd * (o.z - c.z) - a * e) / den;
    }
    const GS_Vec3 onRay = o + d * s;
    const float D = lengthOf(onRay - GS_Vec3{c.x, c.y, c.z + u});
    *clearance = D - R;
    // 4. A ray along the top plane.
    if (!top) {
        if (hit != nullptr) *hit = onRay;
        // Closest approach above the top or below the bottom misses, and clearance reports the
        // larger of the height overshoot and D.
        if (u > 0) {
            *clearance = std::max(-u, D);
            return false;
        }
        if (std::abs(c.z) + u < 0) {
            *clearance = std::max(-(std::abs(c.z) + u), D);
            return false;
        }
        // Only here, on a hit, is the hit point stepped back to the side; the normal is not
        // written.
        if (D - R >= 0) return false;
        if (hit != nullptr) *hit = onRay - d * std::sqrt(R * R - D * D);
        return true;
    }
    // 5. Through the top going down, or through the bottom going up.
    bool bottom = false;
    GS_Vec3 Q;
    float t1 = 0;
    // The bottom-plane crossing, handled like the top: a parallel ray counts only when it starts
    // at z = 0.
    if (std::abs(d.z) < kPrimitiveParallel) {
        if (o.z == 0) {
            bottom = true;
            Q = o;
        }
    } else {
        t1 = -o.z / d.z;
        Q = o + d * t1;
        bottom = true;
    }
    const GS_Vec3 base{c.x, c.y, 0};
    // A downward ray crossing the top inside the radius hits the cap; clearance switches to the
    // cap distance only when the crossing lies beyond the closest approach.
    if (d.z < 0 && lengthOf(P - c) < R) {
        if (t0 > s && D != R) *clearance = lengthOf(P - c) - R;
        if (hit != nullptr) *hit = P;
        if (normal != nullptr) *normal = capNormal(c, P);
        return true;
    }
    // An upward ray crossing the bottom inside the radius hits the base, whose normal faces
    // straight down.
    if (d.z > 0 && bottom && lengthOf(Q - base) < R) {
        if (t1 > s && D != R) *clearance = lengthOf(Q - base) - R;
        if (hit != nullptr) *hit = Q;
        if (normal != nullptr) *normal = {0, 0, -1};
        return true;
    }
    // 6. The side, when the closest approach lies between the two planes.
    if (bottom && s > std::min(t0, t1) && s < std::max(t0, t1)) {
        // A side hit returns true without writing normal or hit, so the caller's values stand.
        if (D < R) return true;
        *clearance = 10000;
        return false;
    }
    *clearance = 10000;
    return false;
}

bool GS_View_Primitive::intersectBox(const GS_Vec3& o, const GS_Vec3& d, GS_Vec3* normal, GS_Vec3* hit, float* clearance)
{
    if (d.z == -1 && d.x == 0 && d.y == 0) {
        // The strict inequalities keep every edge distance below positive, so with bevelWidth 0
        // none of the bevel rules fires and nothing divides by zero.
        if (!(o.x > boxLow.x && o.x < boxHigh.x && o.y > boxLow.y && o.y < boxHigh.y)) return false;
        const GS_Vec3 point{o.x, o.y, extrusion};
        if (hit != nullptr) *hit = point;
        if (normal != nullptr) {
            GS_Vec3 n = capNormal(centre, point);
            // Starts from the cap normal, then overwrites components near the edges.
            const float B = bevelWidth;
            // Near an edge the normal tilts outward; the later rules override the earlier.
            if (const float dl = o.x - boxLow.x; dl < B) {
                // Example: B = 4 and dl = 1 give n.x = −0.75 and n.z = 0.25 before normalising;
                // the y rules multiply n.z rather than replace it.
                n.x = dl / B - 1;
                n.z = dl / B;
            }
            if (const float dr = boxHigh.x - o.x; dr < B) {
                n.x = 1 - dr / B;
                n.z = dr / B;
            }
            if (const float dt = o.y - boxLow.y; dt < B) {
                n.y = dt / B - 1;
                n.z = n.z * dt / B;
            }
            if (const float db = boxHigh.y - o.y; db < B) {
                n.y = 1 - db / B;
                n.z = n.z * db / B;
            }
            *normal = n.z != 1 ? normalised(n) : n;
        }
        return true;
    }
    *clearance = 0;
    // Any other ray is treated as a segment 4000 direction lengths long.
    const GS_Vec3 end = o + d * kPrimitiveSegmentLength;
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = axisOf(boxLow, axis), hi = axisOf(boxHigh, axis);
        const float from = axisOf(o, axis), to = axisOf(end, axis);
        // Both ends on the same outer side of one axis means a certain miss, reported with
        // clearance 100.
        if ((from < lo && to < lo) || (from > hi && to > hi)) {
            *clearance = 100;
            return false;
        }
    }
    const auto inside = [&](const GS_Vec3& p, int skip) {
        for (int axis = 0; axis < 3; ++axis) {
            if (axis == skip) continue;
            const float v = axisOf(p, axis);
            if (!(v > axisOf(boxLow, axis) && v < axisOf(boxHigh, axis))) return false;
        }
        return true;
    };
    // A segment starting inside the box hits at its own origin with a zero normal.
    if (inside(o, -1)) {
        if (hit != nullptr) *hit = o;
        if (normal != nullptr) *normal = {0, 0, 0};
        *clearance = -100;
        return true;
    }
    // The entry face: z first, then x, then y, each on the side the segment comes from.
    const GS_Vec3 along = end - o;
    static constexpr int kOrder[3] = {2, 0, 1};
    for (int axis : kOrder) {
        const float step = axisOf(along, axis);
        if (step == 0) continue;
        // Going down meets the top; going toward -x or -y meets the high face.
        const bool highFace = step < 0;
        const float plane = highFace ? axisOf(boxHigh, axis) : axisOf(boxLow, axis);
        // f is the fraction along the segment where it reaches that face's plane; the crossing
        // must lie inside the other two axes' ranges to count.
        const float f = (plane - axisOf(o, axis)) / step;
        const GS_Vec3 crossing = o + along * f;
        if (!inside(crossing, axis)) continue;
        GS_Vec3 faceNormal;
        // The sign makes the normal point out of the face the segment enters: +1 on a high face,
        // −1 on a low one.
        const float sign = highFace ? 1.0f : -1.0f;
        if (axis == 0) faceNormal.x = sign;
        else if (axis == 1) faceNormal.y = sign;
        else faceNormal.z = sign;
        if (hit != nullptr) *hit = crossing;
        if (normal != nullptr) *normal = faceNormal;
        *clearance = -100;
        return true;
    }
    *clearance = 100;
    return false;
}

// --- shading and drawing ---------------------------------------------------------------------------

GS_Vec3 GS_View_Primitive::shade(GS_Context* context, const GS_Vec3& view, const GS_Vec3& hit, const GS_Vec3& n)
{
    // Missing colours fall back as in prepare, so shading works even before prepare has run.
    GS_Colour* dc = diffuseColour != nullptr ? diffuseColour : &white;
    GS_Colour* sc = specularColour != nullptr ? specularColour : dc;
    GS_Colour* ac = ambientColour != nullptr ? ambientColour : dc;
    GS_Vec3 colour{ambient * ac->getRed(), ambient * ac->getGreen(), ambient * ac->getBlue()};
    // Without a context only the ambient term remains.
    const std::int32_t count = context != nullptr ? context->getNumLights() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        GS_ViewLight* light = context->getLight(i);
        if (light == nullptr) continue;
        GS_Vec3 L;
        float intensity = 0;
        // Lights whose illuminate returns false add nothing; otherwise L and intensity are taken
        // as it fills them.
        if (!light->illuminate(context, this, &L, &intensity, hit)) continue;
        GS_Colour* lc = light->getLightColour();
        if (lc == nullptr) lc = &white;
        const GS_Vec3 lightRGB{lc->getRed(), lc->getGreen(), lc->getBlue()};
        // L is negated, so it is taken to point from the light toward the surface.
        const float lambert = -dot(L, n);
        const float term = diffuse * dc->getAlpha() * lambert;
        const float reaching = intensity * lc->getAlpha();
        if (term > 0) {
            // diffuse enters twice, once in term and once here; example: diffuse 0.1, all alphas
            // 1, lambert 1 and reaching 1 give k = 0.01.
            const float k = term * diffuse * reaching;
            colour = colour + GS_Vec3{dc->getRed() * lightRGB.x * k, dc->getGreen() * lightRGB.y * k, dc->getBlue() * lightRGB.z * k};
        }
        // Half-vector specular: the exponent is the prepared specularExponent scaled by the
        // light's softness factor.
        const float spec = -dot(normalised(L + view), n);
        if (spec > 0) {
            const float k = std::pow(spec, specularExponent * light->getSoftnessFactor()) * reaching * light->getSpecularity() *
                            sc->getAlpha();
            colour = colour + GS_Vec3{sc->getRed() * lightRGB.x * k, sc->getGreen() * lightRGB.y * k, sc->getBlue() * lightRGB.z * k};
        }
    }
    // The sum is not clamped here; blendOver clamps each channel.
    return colour;
}

void GS_View_Primitive::blendOver(std::uint8_t* pixel, const GS_Vec3& colour, float coverage)
{
    // Coverage 0..1 becomes a source alpha of 0..255; channels are premultiplied by it, and NaN or
    // infinite channels become 0.
    const float a = std::clamp(coverage * 255, 0.0f, 255.0f);
    const auto channel = [&](float c) {
        const float v = std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0f;
        return static_cast<std::int32_t>(v * a + 0.5f);
    };
    const std::int32_t source[4] = {channel(colour.x), channel(colour.y), channel(colour.z), static_cast<std::int32_t>(a + 0.5f)};
    // Source-over: the destination is scaled by (255 − alpha) / 256 with rounding, then the source
    // is added; example: coverage 1 replaces the pixel, colour 1.0 giving 255.
    for (int i = 0; i < 4; ++i) pixel[i] = static_cast<std::uint8_t>(((pixel[i] * (255 - source[3]) + 127) >> 8) + source[i]);
}

bool GS_View_Primitive::isInScene(GS_Context* context)
{
    // A linear search; context must not be null.
    for (std::int32_t i = 0; i < context->getNumPrimitives(); ++i)
        if (context->getPrimitive(i) == this) return true;
    return false;
}

void GS_View_Primitive::render(GS_Context* context)
{
    // A missing buffer logs once and draws nothing.
    if (context == nullptr) return;
    std::uint8_t* pixels = context->getBuffer();
    if (pixels == nullptr) {
        nullLine.log("but not offscreen...");
        return;
    }
    // A primitive outside this buffer's scene (beyond the 256th, or below a pane without a
    // buffer of its own) has not been prepared for this pass.
    if (!isInScene(context)) prepare();
    const std::int32_t w = context->getWidth(), h = context->getHeight();
    const std::int32_t rowLength = context->getPixelRowLength(), rows = context->getPixelHeight();
    const vec2 origin = context->getOrigin();
    const float ox = std::trunc(origin.x), oy = std::trunc(origin.y);
    // A scale of zero or less is treated as 1.
    const float scale = context->getScale() > 0 ? context->getScale() : 1.0f;
    for (std::int32_t row = 0; row < h && row < rows; ++row) {
        for (std::int32_t column = 0; column < w && column < rowLength; ++column) {
            // Pixel to scene coordinates: example: origin x 10.7 truncates to 10, so with scale 2
            // column 30 maps to x = 10.
            const GS_Vec3 origin3{(static_cast<float>(column) - ox) / scale, (static_cast<float>(row) - oy) / scale, kPrimitiveViewHeight};
            GS_Vec3 normal{0, 0, 1}, hit;
            float clearance = 0;
            // Missed pixels keep their contents; hits are blended fully opaque.
            if (!intersect(origin3, kPrimitiveViewDirection, &normal, &hit, &clearance)) continue;
            const GS_Vec3 colour = shade(context, kPrimitiveViewDirection, hit, normal);
            // rowLength counts pixels, each of 4 bytes.
            blendOver(pixels + (static_cast<std::size_t>(row) * rowLength + column) * 4, colour, 1);
        }
    }
}

void GS_View_Primitive::renderSphere(GS_Context* context, vec2 at, float r)
{
    if (context == nullptr) return;
    std::uint8_t* pixels = context->getBuffer();
    if (pixels == nullptr) {
        nullLine.log("but not offscreen...");
        return;
    }
    // Radius must be positive and finite and the centre finite, or nothing is drawn.
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(at.x) || !std::isfinite(at.y)) return;
    struct Lamp {
        GS_Vec3 direction;
        GS_Vec3 colour;
        float weight;
    };
    Lamp lamps[GS_Context::kMaxLights];
    std::int32_t lampCount = 0;
    // Only lights that are GS_View_Light count, at most kMaxLights of them.
    for (std::int32_t i = 0; i < context->getNumLights() && lampCount < GS_Context::kMaxLights; ++i) {
        auto* light = dynamic_cast<GS_View_Light*>(context->getLight(i));
        if (light == nullptr) continue;
        const GS_Vec3 cubed = light->cubedSettings();
        // The light direction's x and y are relative to the sphere's centre; z is used as given.
        const GS_Vec3 direction = normalised({cubed.x - at.x, cubed.y - at.y, cubed.z});
        GS_Colour* lc = light->getLightColour();
        const float weight = light->getBrightness() * lc->getAlpha();
        sphereLine.log("light %d %f %f %f x %f", lampCount, direction.x, direction.y, direction.z, weight);
        lamps[lampCount++] = {direction, {lc->getRed(), lc->getGreen(), lc->getBlue()}, weight};
    }
    // A null diffuse colour means prepare has not run yet.
    if (diffuseColour == nullptr) prepare();
    const GS_Vec3 dc{diffuseColour->getRed(), diffuseColour->getGreen(), diffuseColour->getBlue()};
    const GS_Vec3 sc{specularColour->getRed(), specularColour->getGreen(), specularColour->getBlue()};
    const GS_Vec3 ac{ambientColour->getRed(), ambientColour->getGreen(), ambientColour->getBlue()};
    const std::int32_t w = context->getPixelWidth(), h = context->getPixelHeight(), rowLength = context->getPixelRowLength();
    const vec2 origin = context->getOrigin();
    const auto first = [&](float c, float o) { return static_cast<std::int32_t>(std::floor(c - r - 1 + o)); };
    // The pixel rectangle is the sphere's square grown by one pixel and shifted by the origin,
    // clamped to the buffer.
    const std::int32_t x0 = std::max(0, first(at.x, origin.x)), y0 = std::max(0, first(at.y, origin.y));
    const std::int32_t x1 = std::min(w - 1, static_cast<std::int32_t>(std::ceil(at.x + r + 1 + origin.x)));
    const std::int32_t y1 = std::min(h - 1, static_cast<std::int32_t>(std::ceil(at.y + r + 1 + origin.y)));
    for (std::int32_t py = y0; py <= y1; ++py) {
        for (std::int32_t px = x0; px <= x1; ++px) {
            const float x = static_cast<float>(px) - origin.x, y = static_cast<float>(py) - origin.y;
            // Pixels more than r + 1 from the centre are skipped before sampling.
            if (std::hypot(x - at.x, y - at.y) > r + 1) continue;
            GS_Vec3 diffuseSum, specularSum;
            int covered = 0;
            for (int sample = 0; sample < 4; ++sample) {
                // Four samples per pixel, at offsets (0, 0), (0.5, 0), (0, 0.5) and (0.5, 0.5).
                const float sx = x + 0.5f * static_cast<float>(sample & 1), sy = y + 0.5f * static_cast<float>(sample >> 1);
                const float dx = at.x - sx, dy = at.y - sy;
                const float d2 = dx * dx + dy * dy;
                if (d2 > r * r) continue;
                ++covered;
                // The normal's z is negative, and its x and y point from the sample toward the
                // centre.
                const GS_Vec3 n = normalised({dx, dy, -std::sqrt(r * r - d2)});
                for (std::int32_t i = 0; i < lampCount; ++i) {
                    const float lambert = std::max(0.0f, dot(n, lamps[i].direction)) * lamps[i].weight;
                    diffuseSum = diffuseSum + lamps[i].colour * lambert;
                    // Specular uses the half-vector between the light direction and −z, raised to
                    // the prepared exponent, and is not weighted by brightness.
                    const float s = std::clamp(dot(n, normalised(lamps[i].direction - GS_Vec3{0, 0, 1})), 0.0f, 1.0f);
                    specularSum = specularSum + lamps[i].colour * std::pow(s, specularExponent);
                }
            }
            // Coverage is the share of samples inside: example: 3 of 4 give k = 3, the sums are
            // divided by 3, and the pixel blends at 0.75.
            if (covered == 0) continue;
            const float k = static_cast<float>(covered);
            const auto mix = [&](float dSum, float dCol, float sSum, float sCol, float aCol) {
                // The ambient term is added once, not averaged over samples; the specular sum is
                // scaled by specDepth.
                return dSum * diffuse / k * dCol + sSum * specDepth / k * sCol + ambient * aCol;
            };
            const GS_Vec3 colour{mix(diffuseSum.x, dc.x, specularSum.x, sc.x, ac.x), mix(diffuseSum.y, dc.y, specularSum.y, sc.y, ac.y),
                                 mix(diffuseSum.z, dc.z, specularSum.z, sc.z, ac.z)};
            blendOver(pixels + (static_cast<std::size_t>(py) * rowLength + px) * 4, colour, k * 0.25f);
        }
    }
}
