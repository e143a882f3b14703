#pragma once
// The vector shape graphics that GRAPHIC records make by type name: "circ", "rotate tri",
// "rounded rect", "captioned rect", "star shape", "tick ring" and "stack", the two kinds
// that shapes write but only the shape editor makes, "hexarect" and "lolli rect", and the
// adjustment layers of stacks, "blur" and "hsv" (all read back, so that a script written with
// them keeps them). Their classes live with the graphic
// controls in the controls library above this one, which installs one factory per type name
// before the first editor reads a script. A type without an installed
// factory (and any other type, "png" included) makes nothing.
//
// THREADS: the editor's thread; installation before the first editor reads a script.

#include <cstdint>

class GS_Graphic;
class GS_ViewMan;

// Makes a shape graphic for `viewMan` and theme `themeIndex` with its own defaults; the caller
// names it and adds it to the view manager.
constexpr std::int32_t kShapeGraphicTypeCount = 11;

using GS_ShapeGraphicFactory = GS_Graphic* (*)(GS_ViewMan* viewMan, std::int32_t themeIndex);

// Installs the factory of shape type `typeName` (replacing an earlier one); false for a name
// that is not a shape type.
bool installShapeGraphicFactory(const char* typeName, GS_ShapeGraphicFactory factory);
// A new shape graphic of type `typeName`, or null for a name without factory.
GS_Graphic* createShapeGraphic(const char* typeName, GS_ViewMan* viewMan, std::int32_t themeIndex);
// The kShapeGraphicTypeCount shape type names, in the order above.
const char* const* shapeGraphicTypeNames();
