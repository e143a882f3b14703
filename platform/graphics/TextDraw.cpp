// Text through the raster core: a line's glyph outlines are filled like any other shape, so
// text takes the same transform, clip, alpha and blend as paths.
//
// An editor draws the same labels at the same places frame after frame. The coverage cells
// of a line depend only on its glyphs (face, size, glyph numbers and their places), the
// baseline, the transform and the clip bounds, so the context keeps what the cells of the
// lines it drew last sum to (their windings, as runs of equal winding row by row) and paints
// a line drawn again under the same conditions from them: the same windings, the same bytes,
// without flattening, accumulating and summing again.
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"

#include <algorithm>
#include <cstring>

namespace gs::plat::graphics {
namespace {

template <typename T>
void mix(std::uint64_t& hash, const T& value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
}

}  // namespace

void Context::drawTextLine(const text::Line& line, Point baseline)
{
    const Rgba& c = line.colour();
    const double colour[4] = {c.red, c.green, c.blue, c.alpha};
    const std::vector<text::PositionedGlyph>& glyphs = line.glyphs();
    if (glyphs.empty()) return;
    const std::shared_ptr<const text::Face>& face = line.font().face();
    const double pixelSize = line.font().pixelSize();

    std::uint64_t hash = 0xcbf29ce484222325ull;
    mix(hash, face.get());
    mix(hash, pixelSize);
    mix(hash, baseline.x), mix(hash, baseline.y);
    const Affine& m = state_.ctm;
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) mix(hash, v);
    for (int v : {state_.clipX0, state_.clipY0, state_.clipX1, state_.clipY1}) mix(hash, v);
    for (const text::PositionedGlyph& g : glyphs) {
        mix(hash, g.glyph);
        mix(hash, g.origin.x), mix(hash, g.origin.y);
    }
    auto same = [&](const TextCoverage& e) {
        if (e.hash != hash || e.face != face || e.pixelSize != pixelSize || !(e.baseline == baseline) || e.glyphs.size() != glyphs.size())
            return false;
        if (e.ctm.a != m.a || e.ctm.b != m.b || e.ctm.c != m.c || e.ctm.d != m.d || e.ctm.tx != m.tx || e.ctm.ty != m.ty) return false;
        if (e.clip[0] != state_.clipX0 || e.clip[1] != state_.clipY0 || e.clip[2] != state_.clipX1 || e.clip[3] != state_.clipY1)
            return false;
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            if (e.glyphs[i] != glyphs[i].glyph || !(e.origins[i] == glyphs[i].origin)) return false;
        return true;
    };
    ++textUses_;
    for (TextCoverage& entry : textCoverage_) {
        if (!same(entry)) continue;
        entry.lastUse = textUses_;
        paintWindingRuns(entry.rows, entry.runs, colour);
        return;
    }

    // The glyph outlines placed on the line and then at the baseline, point by point as the
    // line and the path would place them.
    placedText_ = OutlinePath{};
    placedText_.append(line.outline(), 1, baseline.x, baseline.y);
    flattenInto(placedText_, polygons_);
    const Region region = regionOf(polygons_);
    if (!region.empty()) {
        accumulate(polygons_, region);
        paintCells(cells_.data(), region, FillRule::nonZero, colour);
    }
    textRows_.clear();
    textRuns_.clear();
    if (!region.empty()) windingRunsOf(cells_.data(), region, textRows_, textRuns_);
    const std::size_t runCount = textRuns_.size();
    if (runCount > kTextCoverageLargestRuns) return;

    // Room is made by dropping the least recently used lines.
    auto dropLeastRecent = [this] {
        auto oldest = std::min_element(textCoverage_.begin(), textCoverage_.end(),
                                       [](const TextCoverage& x, const TextCoverage& y) { return x.lastUse < y.lastUse; });
        textCoverageRuns_ -= oldest->runs.size();
        if (oldest != textCoverage_.end() - 1) *oldest = std::move(textCoverage_.back());
        textCoverage_.pop_back();
    };
    while (!textCoverage_.empty() &&
           (textCoverage_.size() >= kTextCoverageEntries || textCoverageRuns_ + runCount > kTextCoverageRuns))
        dropLeastRecent();
    TextCoverage* slot = &textCoverage_.emplace_back();
    textCoverageRuns_ += runCount;
    slot->face = face;
    slot->pixelSize = pixelSize;
    slot->baseline = baseline;
    slot->ctm = m;
    slot->clip[0] = state_.clipX0, slot->clip[1] = state_.clipY0, slot->clip[2] = state_.clipX1, slot->clip[3] = state_.clipY1;
    slot->glyphs.resize(glyphs.size());
    slot->origins.resize(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) slot->glyphs[i] = glyphs[i].glyph, slot->origins[i] = glyphs[i].origin;
    slot->hash = hash;
    slot->rows = textRows_;
    slot->runs = textRuns_;
    slot->lastUse = textUses_;
}

}  // namespace gs::plat::graphics
