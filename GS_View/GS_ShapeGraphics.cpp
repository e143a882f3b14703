/*
 * Keeps one shape-graphic factory per known type name in a fixed table; the table's index is the
 * type's position among the names. Lookups of unknown or unset names give null.
 */
#include "GS_View/GS_ShapeGraphics.h"

#include <cstring>

namespace {

constexpr std::int32_t kShapeTypeCount = kShapeGraphicTypeCount;
constexpr const char* kShapeTypeNames[kShapeTypeCount] = {
    "circ",     "rotate tri", "rounded rect", "captioned rect", "star shape", "tick ring",
    "stack",    "hexarect",   "lolli rect",   "blur",           "hsv"};
GS_ShapeGraphicFactory factories[kShapeTypeCount] = {};

// Does a linear search by exact, case-sensitive match. A null name or an unlisted one (such as
// "png") gives -1.
std::int32_t indexOf(const char* typeName)
{
    if (typeName == nullptr) return -1;
    for (std::int32_t i = 0; i < kShapeTypeCount; ++i)
        if (std::strcmp(kShapeTypeNames[i], typeName) == 0) return i;
    return -1;
}

}  // namespace

bool installShapeGraphicFactory(const char* typeName, GS_ShapeGraphicFactory factory)
{
    const std::int32_t i = indexOf(typeName);
    if (i < 0) return false;
    factories[i] = factory;
    return true;
}

GS_Graphic* createShapeGraphic(const char* typeName, GS_ViewMan* viewMan, std::int32_t themeIndex)
{
    const std::int32_t i = indexOf(typeName);
    return i >= 0 && factories[i] != nullptr ? factories[i](viewMan, themeIndex) : nullptr;
}

const char* const* shapeGraphicTypeNames() { return kShapeTypeNames; }
