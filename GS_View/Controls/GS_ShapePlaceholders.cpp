#include "GS_View/Controls/GS_ShapePlaceholders.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ShapeGraphics.h"

#include <utility>

namespace {

constexpr std::uint32_t kOutlineGrey = 0xA0A0A0FFu;

// One factory per shape type, each making a stand-in named by its row of the type list.
template <std::size_t Row>
GS_Graphic* makeShape(GS_ViewMan* viewMan, std::int32_t themeIndex)
{
    return new GS_ShapePlaceholder(viewMan, themeIndex, shapeGraphicTypeNames()[Row]);
}

template <std::size_t... Rows>
void installAll(std::index_sequence<Rows...>)
{
    const char* const* names = shapeGraphicTypeNames();
    (installShapeGraphicFactory(names[Rows], &makeShape<Rows>), ...);
}

}  // namespace

GS_ShapePlaceholder::GS_ShapePlaceholder(GS_ViewMan* owner, std::int32_t themeIndex, const char* type)
    : GS_Graphic(owner, themeIndex), typeName(type)
{
}

const char* GS_ShapePlaceholder::getTypeName() { return typeName; }

void GS_ShapePlaceholder::draw(GS_Context* context, const GS_Rect& rect, std::int32_t, std::int32_t, float, float,
                               float)
{
    if (context == nullptr || !(rect.width >= 2) || !(rect.height >= 2)) return;
    context->setColourPacked(kOutlineGrey);
    // Half a pixel in, so that the 1-pixel line covers whole device pixels at scale 1.
    context->strokeRect({rect.x + 0.5f, rect.y + 0.5f, rect.width - 1, rect.height - 1}, 1.0f);
}

void installShapePlaceholders()
{
    installAll(std::make_index_sequence<kShapeGraphicTypeCount>{});
}
