/*
 * Places a scene light at the centre of its bounds, moved by the signed squares of its settings,
 * and tells, for a point, the unit direction from the light toward it and the intensity that
 * reaches it past the context's other primitives. illuminate takes the hard-shadow path when size
 * is exactly 1 and a clearance-based penumbra otherwise; illuminateArea averages four offset
 * samples. prepare resolves the colour and the softness factor; until it runs, the light colour is
 * the own white and the factor stays 0.5.
 */
#include "GS_View/Controls/shading/GS_View_Light.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace {

// The single slot that initialize gets, so that colours[0] is the "Light" colour.
const FixedString32 kLightSlot[] = {"Light"};
// The sample offsets of an area light.
constexpr GS_Vec3 kLightAreaOffsets[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
// Below these a point has no direction from the light, or an occluder sits at the light.
constexpr float kLightNoDistance = 1e-6f;
// Guards the division by nearestSquared in illuminate.
constexpr float kLightNoSquaredDistance = 1e-12f;

// Keeps the sign: -3 gives -9 and 3 gives 9, so the ±100 settings reach ±10000, with finer steps
// near zero.
float lightSignedSquare(float v) { return v * std::abs(v); }

}  // namespace

// True only for own commands that come with the edit menu value, or with menu value 0 and an
// argument of at least 50.
bool isSceneMemberOwnCommand(std::int32_t menuValue, const GS_MenuItem* item)
{
    if (item == nullptr || item->id.command() != GS_ViewControl::kOwnCommand) return false;
    return menuValue == kEditMenuValue || (menuValue == 0 && item->id.argument() >= 50);
}

GS_View_Light::GS_View_Light(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("ViewLight");
    factory = &GS_View_Light::create;
    initialize(kLightBit, 0, nullptr, 0, nullptr, 1, kLightSlot, 0, nullptr, false);
    white.setRGBA(1, 1, 1, 1);
}

GS_ViewControl* GS_View_Light::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_Light(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Light::getTypeName() { return "ViewLight"; }

std::int32_t GS_View_Light::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "x", nullptr, &x, -100, 100, 0, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "y", nullptr, &y, -100, 100, 0, 1);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "z", nullptr, &z, -100, 100, 0, 1);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "brightness", nullptr, &brightness, 0, 100, 1, 0.01f);
    table[4] = propertyRow(GS_PropertyKind::kFloat, "fallOff", nullptr, &fallOff, 0, 1, 1, 0.01f);
    table[5] = propertyRow(GS_PropertyKind::kFloat, "specularity", nullptr, &specularity, 0, 1, 1, 0.01f);
    table[6] = propertyRow(GS_PropertyKind::kFloat, "softness", nullptr, &softness, 0, 10, 1, 0.01f);
    table[7] = propertyRow(GS_PropertyKind::kFloat, "size", nullptr, &size, 1, 100, 1, 0.01f);
    return 8;
}

GS_Rect GS_View_Light::getPaintBounds()
{
    auto* above = dynamic_cast<GS_ViewControl*>(parent);
    return above != nullptr ? *above->getBounds() : bounds;
}

bool GS_View_Light::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 and these own commands are taken as handled without reaching the base class.
    if (index == 0 || isSceneMemberOwnCommand(menuValue, item)) return true;
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

GS_Vec3 GS_View_Light::position()
{
    // For example, bounds x 10 and width 20 with x = -3 give 10 + 10 - 9 = 11, and z = 2 gives a
    // height of 4.
    return {bounds.x + bounds.width / 2 + lightSignedSquare(x), bounds.y + bounds.height / 2 + lightSignedSquare(y), lightSignedSquare(z)};
}

bool GS_View_Light::illuminatePoint(GS_Context* context, GS_ViewPrimitive* excluded, GS_Vec3* direction, float* intensity,
                                    const GS_Vec3& point)
{
    const GS_Vec3 light = position();
    const GS_Vec3 d = point - light;
    const float distance = lengthOf(d);
    // Written negated so that a NaN distance is also unlit.
    if (!(distance >= kLightNoDistance)) return false;
    const float distanceSquared = dot(d, d);
    const GS_Vec3 u = d * (1 / distance);
    const std::int32_t count = context != nullptr ? context->getNumPrimitives() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        GS_ViewPrimitive* other = context->getPrimitive(i);
        if (other == nullptr || other == excluded) continue;
        GS_Vec3 hit;
        float clearance = 0;
        if (other->intersect(light, u, nullptr, &hit, &clearance)) {
            const GS_Vec3 toHit = hit - light;
            // A hit blocks only when it is strictly nearer the light than the point, so primitives
            // beyond the point cast no shadow on it.
            if (distanceSquared > dot(toHit, toHit)) return false;
        }
    }
    if (direction != nullptr) *direction = u;
    if (intensity != nullptr) *intensity = brightness;
    return true;
}

bool GS_View_Light::illuminate(GS_Context* context, GS_ViewPrimitive* excluded, GS_Vec3* direction, float* intensity,
                               const GS_Vec3& point)
{
    if (size == 1) return illuminatePoint(context, excluded, direction, intensity, point);
    const GS_Vec3 light = position();
    const GS_Vec3 d = point - light;
    const float distance = lengthOf(d);
    const GS_Vec3 u = distance > 0 ? d * (1 / distance) : GS_Vec3{};
    const float distanceSquared = dot(d, d);
    float nearestSquared = distanceSquared, smallest = 1000;
    const std::int32_t count = context != nullptr ? context->getNumPrimitives() : 0;
    for (std::int32_t i = 0; i < count && distance >= kLightNoDistance; ++i) {
        GS_ViewPrimitive* other = context->getPrimitive(i);
        if (other == nullptr || other == excluded) continue;
        GS_Vec3 hit;
        float clearance = 0;
        other->intersect(light, u, nullptr, &hit, &clearance);
        const GS_Vec3 toHit = hit - light;
        // Keeps the least clearance among the hits nearer the light than the point. Because
        // smallest starts at 1000, a clearance of 1000 or more never counts and nearestSquared
        // stays the point's own distance.
        if (distanceSquared > dot(toHit, toHit) && clearance < smallest) {
            nearestSquared = dot(toHit, toHit);
            smallest = clearance;
        }
    }
    // No direction to the point, or an occluder at the light itself: unlit.
    float lit = 0;
    const float sizeSquared = size * size;
    if (distance >= kLightNoDistance && nearestSquared >= kLightNoSquaredDistance && sizeSquared > 0) {
        // With clearance 2, size 2 (4 when squared), distanceSquared 100 and nearestSquared 25,
        // the ratio is 2/4 × 4 = 2, which is clamped to 1, so lit is the full brightness. A
        // clearance of 0 gives half the brightness, and -1 with the same sizes gives 0. With no
        // occluder, 1000 / size² remains, for example 0.1 at size 100, which gives 0.55 ×
        // brightness.
        const float f = std::clamp(smallest / sizeSquared * distanceSquared / nearestSquared, -1.0f, 1.0f);
        lit = (f + 1) * brightness * 0.5f;
        if (!std::isfinite(lit)) lit = 0;
    }
    if (direction != nullptr) *direction = normalised(u);
    if (intensity != nullptr) *intensity = lit;
    return lit != 0;
}

bool GS_View_Light::illuminateArea(GS_Context* context, GS_ViewPrimitive* excluded, GS_Vec3* direction, float* intensity,
                                   const GS_Vec3& point)
{
    const GS_Vec3 light = position();
    const float spread = size * size;
    GS_Vec3 sum;
    float total = 0;
    const std::int32_t count = context != nullptr ? context->getNumPrimitives() : 0;
    for (const GS_Vec3& offset : kLightAreaOffsets) {
        // Samples sit at the four diagonal corners, size² away on each axis: size 2 puts them at
        // ±4 in x and y.
        const GS_Vec3 sample = light + offset * spread;
        const GS_Vec3 d = point - sample;
        const float distance = lengthOf(d);
        if (!(distance >= kLightNoDistance)) continue;
        const GS_Vec3 u = d * (1 / distance);
        bool blocked = false;
        for (std::int32_t i = 0; i < count && !blocked; ++i) {
            GS_ViewPrimitive* other = context->getPrimitive(i);
            if (other == nullptr || other == excluded) continue;
            GS_Vec3 hit;
            float clearance = 0;
            if (other->intersect(light, u, nullptr, &hit, &clearance)) {
                const GS_Vec3 fromSample = hit - sample;
                blocked = dot(fromSample, fromSample) < dot(d, d);
            }
        }
        if (blocked) continue;
        sum = sum + u;
        total += brightness;
    }
    if (total == 0) return false;
    if (direction != nullptr) *direction = normalised(sum);
    // Each unblocked sample adds the full brightness, so two unblocked out of four give half. The
    // direction is the normalised sum of their unit directions.
    if (intensity != nullptr) *intensity = total * 0.25f;
    return true;
}

float GS_View_Light::getSoftnessFactor() { return softnessFactor; }
float GS_View_Light::getSpecularity() { return specularity; }

GS_Colour* GS_View_Light::getLightColour() { return resolvedColour != nullptr ? resolvedColour : &white; }

void GS_View_Light::prepare()
{
    // The colour is taken in this order: the "Light" slot, then the view manager's "white", then
    // the light's own white.
    resolvedColour = colours[0];
    if (resolvedColour == nullptr && viewMan != nullptr) resolvedColour = viewMan->findColour("white");
    if (resolvedColour == nullptr) resolvedColour = &white;
    // This gives 2^-softness: softness 0 gives 1, 1 gives 0.5 and 10 gives about 0.001. A
    // non-finite result, such as from a NaN setting, becomes 0.
    softnessFactor = 1 / std::exp2(softness);
    if (!std::isfinite(softnessFactor)) softnessFactor = 0;
}
