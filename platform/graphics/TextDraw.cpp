// Text through the raster core: a line's glyph outlines are filled like any other shape, so
// text takes the same transform, clip, alpha and blend as paths.
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"

namespace gs::plat::graphics {

void Context::drawTextLine(const text::Line& line, Point baseline)
{
    OutlinePath placed;
    placed.append(line.outline(), 1, baseline.x, baseline.y);
    const Rgba& c = line.colour();
    const double colour[4] = {c.red, c.green, c.blue, c.alpha};
    paint(flatten(placed, true), FillRule::nonZero, colour);
}

}  // namespace gs::plat::graphics
