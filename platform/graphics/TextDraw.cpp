// Text through the raster core: a line's glyph outlines are filled like any other shape, so
// text takes the same transform, clip, alpha and blend as paths.
//
// An editor draws the same labels at the same places frame after frame. The coverage cells
// of a line depend only on its glyphs (face, size, glyph numbers and their places), the
// baseline, the transform and the clip bounds, so a line drawn again under the same
// conditions is painted from the windings kept in the coverage store (CoverageStore.h): the
// same windings, the same bytes, without placing, flattening, accumulating and summing again.
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"

namespace gs::plat::graphics {

void Context::drawTextLine(const text::Line& line, Point baseline)
{
    if (state_.pieces != nullptr) {
        throughEachPiece([&] { drawTextLine(line, baseline); });
        return;
    }
    const Rgba& c = line.colour();
    const double colour[4] = {c.red, c.green, c.blue, c.alpha};
    const std::vector<text::PositionedGlyph>& glyphs = line.glyphs();
    if (glyphs.empty()) return;
    const std::shared_ptr<const text::Face>& face = line.font().face();
    const double pixelSize = line.font().pixelSize();

    key_.clear();
    key_.add(kTextLineKey);
    key_.add(face.get());
    key_.add(pixelSize);
    key_.add(baseline);
    key_.add(glyphs.size());
    for (const text::PositionedGlyph& g : glyphs) {
        key_.add(g.glyph);
        key_.add(g.origin);
    }
    addPlacement(key_);
    if (CoverageStore::Entry* kept = coverage().find(key_)) {
        paintKept(*kept, colour);
        return;
    }

    // The glyph outlines placed on the line and then at the baseline, point by point as the
    // line and the path would place them.
    placedText_ = OutlinePath{};
    placedText_.append(line.outline(), 1, baseline.x, baseline.y);
    flattenInto(placedText_, polygons_);
    paintAndKeep(polygons_, face, colour);
}

}  // namespace gs::plat::graphics
