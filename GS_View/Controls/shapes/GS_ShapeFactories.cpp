/*
 * Registers one factory per shape or layer type name with installShapeGraphicFactory, so that a
 * graphic of one of these types can be made from its name. Each lambda takes the view manager and
 * a theme index and returns a graphic made with new. The shape kinds pass both arguments on to
 * their constructors, while the blur and hsv layers take the view manager alone.
 */
#include "GS_View/Controls/shapes/GS_ShapeFactories.h"

#include "GS_View/Controls/shapes/GS_CaptionRect.h"
#include "GS_View/Controls/shapes/GS_LolliRect.h"
#include "GS_View/Controls/shapes/GS_RoundRect.h"
#include "GS_View/Controls/shapes/GS_ShapeCirc.h"
#include "GS_View/Controls/shapes/GS_ShapeHexaRect.h"
#include "GS_View/Controls/shapes/GS_ShapeRotateTri.h"
#include "GS_View/Controls/shapes/GS_ShapeStar.h"
#include "GS_View/Controls/shapes/GS_ShapeTickRing.h"
#include "GS_View/Controls/shapes/GS_View_StackBlur.h"
#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"
#include "GS_View/Controls/shapes/GS_View_StackHSV.h"
#include "GS_View/GS_ShapeGraphics.h"

// For the classes whose getTypeName is shown (star shape, rotate tri, tick ring, hexarect, blur),
// the name given here matches what the class reports, so a written type name leads back to the
// class that wrote it.
void installShapeGraphics()
{
    installShapeGraphicFactory("circ", [](GS_ViewMan* v, std::int32_t theme) -> GS_Graphic* {
        return new GS_ShapeCirc(v, theme);
    });
    installShapeGraphicFactory("star shape", [](GS_ViewMan* v, std::int32_t theme) -> GS_Graphic* {
        return new GS_ShapeStar(v, theme);
    });
    installShapeGraphicFactory("rotate tri", [](GS_ViewMan* v, std::int32_t theme) -> GS_Graphic* {
        return new GS_ShapeRotateTri(v, theme);
    });
    installShapeGraphicFactory("tick ring", [](GS_ViewMan* v, std::int32_t theme) -> GS_Graphic* {
        return new GS_ShapeTickRing(v, theme);
    });
    installShapeGraphicFactory("rounded rect", [](GS_ViewMan* v, std::int32_t theme) -> GS_Graphic* {
        return new GS_RoundRect(v, theme);
    });
    installShapeGraphicFactory("captioned rect", [](GS_ViewMan* v, std::int32_t theme) -> GS_Graphic* {
        return new GS_CaptionRect(v, theme);
    });
    installShapeGraphicFactory("lolli rect", [](GS_ViewMan* v, std::int32_t theme) -> GS_Graphic* {
        return new GS_LolliRect(v, theme);
    });
    installShapeGraphicFactory("stack", [](GS_ViewMan* v, std::int32_t theme) -> GS_Graphic* {
        return new GS_View_StackGraphic(v, theme);
    });
    installShapeGraphicFactory("hexarect", [](GS_ViewMan* v, std::int32_t theme) -> GS_Graphic* {
        return new GS_ShapeHexaRect(v, theme);
    });
    // Adjustment layers belong to no theme.
    installShapeGraphicFactory("blur", [](GS_ViewMan* v, std::int32_t) -> GS_Graphic* { return new GS_View_StackBlur(v); });
    // Like blur, the hsv layer drops the theme index, because its constructor takes only the view
    // manager.
    installShapeGraphicFactory("hsv", [](GS_ViewMan* v, std::int32_t) -> GS_Graphic* { return new GS_View_StackHSV(v); });
}
