/*
 * The blur adjustment layer names itself "Blur" followed by its unique id. It adds a Blur row
 * after the graphic's own property rows, and when drawn it blurs whatever the context already
 * holds.
 */
#include "GS_View/Controls/shapes/GS_View_StackBlur.h"

#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_CFormat.h"

#include <algorithm>
#include <cmath>

GS_View_StackBlur::GS_View_StackBlur(GS_ViewMan* owner) : GS_Graphic(owner, 0)
{
    setName(GS_STD::cFormat("%s %d", "Blur", getUniqueId()).c_str());
}

std::int32_t GS_View_StackBlur::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    const std::int32_t count = GS_Graphic::getProperties(table);
    table[count] = propertyRow(GS_PropertyKind::kFloat, "Blur", nullptr, &blur, 0, 100, 0, 1);
    return count + 1;
}

void GS_View_StackBlur::draw(GS_Context* context, const GS_Rect&, std::int32_t, std::int32_t, float, float, float)
{
    if (context == nullptr || !std::isfinite(blur)) return;
    // Blur 40 gives a strength of 0.4 for all four arguments; 100 is held at 0.99, and negative
    // values at 0.
    const float k = std::clamp(blur * 0.01f, 0.0f, kMostStrength);
    context->blurOnePoleAxes(k, k, k, k);
}
