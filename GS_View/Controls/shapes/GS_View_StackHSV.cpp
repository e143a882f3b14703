/*
 * The HSV adjustment graphic takes a name made from its unique id. getProperties adds its hue,
 * saturation and value fields as three float rows after the base graphic's rows. draw hands the
 * three fields to the context's adjustHSV, with saturation and value turned from percent into
 * fractions. The rectangle, value and alpha play no part.
 */
#include "GS_View/Controls/shapes/GS_View_StackHSV.h"

#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_CFormat.h"

#include <cmath>

GS_View_StackHSV::GS_View_StackHSV(GS_ViewMan* owner) : GS_Graphic(owner, 0)
{
    setName(GS_STD::cFormat("%s %d", "HSV", getUniqueId()).c_str());
}

std::int32_t GS_View_StackHSV::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    const std::int32_t count = GS_Graphic::getProperties(table);
    // The table must hold the base rows plus three.
    table[count] = propertyRow(GS_PropertyKind::kFloat, "Hue", nullptr, &hue, -180, 180, 0, 1);
    table[count + 1] = propertyRow(GS_PropertyKind::kFloat, "Saturation", nullptr, &saturation, -100, 100, 0, 1);
    table[count + 2] = propertyRow(GS_PropertyKind::kFloat, "Value", nullptr, &value, -100, 100, 0, 1);
    return count + 3;
}

void GS_View_StackHSV::draw(GS_Context* context, const GS_Rect&, std::int32_t, std::int32_t, float, float, float)
{
    // A non-finite field skips the whole adjustment.
    if (context == nullptr || !std::isfinite(hue) || !std::isfinite(saturation) || !std::isfinite(value)) return;
    // Saturation 50 and value −20 become 0.5 and −0.2; the hue is passed on in degrees.
    context->adjustHSV(hue, saturation * 0.01f, value * 0.01f, 0);
}
