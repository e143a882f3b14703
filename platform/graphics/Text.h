#pragma once
// Text: font files read with FreeType, lines shaped with HarfBuzz, system fonts found with
// fontconfig. Glyphs are never rasterised here: a line hands its glyph outlines, unhinted and
// at the font's pixel size, to the coverage rasteriser, so a 2x backing scale stays sharp and
// the results do not depend on a hinting engine.
//
// Font files are outside input. A file that cannot be read, is not a TrueType or OpenType
// font, or whose table directory runs past the end of the file is refused with one line on
// standard error; nothing later reads outside the bytes that were checked.
//
// Units: pixels, x to the right and y up from the start of the baseline.
//
// THREADS: Face, Font and Line objects are immutable once made and may be shared between
// threads; the outline and shaping caches of a face have their own lock. The fallback file is process-wide.

#include "platform/graphics/ColourSpace.h"
#include "platform/graphics/OutlinePath.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::plat::text {

// One font file (its first face), held in memory.
class Face {
public:
    // Reads the font file at `path`; null (and the line on standard error) when refused.
    static std::shared_ptr<const Face> fromFile(const std::string& path);

    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // The glyph the font names `name` (PostScript glyph names such as "space" or "Euro");
    // 0 when it has no glyph of that name or no glyph names at all.
    std::uint16_t glyphForName(const char* name) const;

    const std::string& path() const;
    int unitsPerEm() const;

    struct Impl;

private:
    explicit Face(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend class Font;
    friend class Line;
};

// A face at a pixel size.
class Font {
public:
    // Null for a size that is not finite and positive.
    static std::shared_ptr<const Font> make(std::shared_ptr<const Face> face, double pixelSize);

    // The system font of that name: the fallback file when one is set and can be read,
    // otherwise the file fontconfig matches to the name. Faces are read once per process.
    // Null when neither gives a font.
    static std::shared_ptr<const Font> system(const std::string& name, double pixelSize);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::shared_ptr<const Face>& face() const { return face_; }
    double pixelSize() const { return pixelSize_; }

    // From the face's ascender, descender and line gap scaled to the pixel size (not rounded
    // to whole pixels); descent and leading are positive distances.
    double ascent() const;
    double descent() const;
    double leading() const;

    struct Shaper;

private:
    Font(std::shared_ptr<const Face> face, double pixelSize, std::unique_ptr<Shaper> shaper);
    std::shared_ptr<const Face> face_;
    double pixelSize_;
    std::unique_ptr<Shaper> shaper_;
    friend class Line;
};

// Makes the font file at `path` the answer of every Font::system call (the product ships its
// own font); an empty path returns to fontconfig. [any thread]
void setFallbackFaceFile(std::string path);

struct TypographicBounds {
    double width = 0;  // the sum of the advances
    double ascent = 0;
    double descent = 0;
    double leading = 0;
};

struct PositionedGlyph {
    std::uint32_t glyph = 0;
    graphics::Point origin;  // where the glyph's own origin lies on the line
};

// One line of text shaped in one font and one colour.
class Line {
public:
    // Null when `utf8` is not valid UTF-8 or `font` is null. An empty text is a line
    // without glyphs.
    static std::optional<Line> make(std::string_view utf8, std::shared_ptr<const Font> font, graphics::Rgba colour);

    TypographicBounds bounds() const;
    const std::vector<PositionedGlyph>& glyphs() const { return glyphs_; }
    const graphics::Rgba& colour() const { return colour_; }
    const Font& font() const { return *font_; }

    // The outlines of every glyph, placed on the line.
    graphics::OutlinePath outline() const;

private:
    std::shared_ptr<const Font> font_;
    graphics::Rgba colour_;
    std::vector<PositionedGlyph> glyphs_;
    double width_ = 0;
};

}  // namespace gs::plat::text
