/*
 * Loads TrueType and OpenType fonts, shapes UTF-8 text into positioned glyphs and gives their
 * outlines. A font file is read whole and its table directory checked before FreeType (outlines,
 * metrics, glyph names) and HarfBuzz (shaping) both open the same bytes held by Face::Impl. A Font
 * pairs a face with a pixel size and a HarfBuzz font scaled to units per em, so shaping is done in
 * font units and multiplied by pixelSize / unitsPerEm afterwards. Line::make shapes through a
 * per-face cache of shaped texts and places glyphs by summed advances; Line::outline joins cached
 * glyph outlines at those origins. Faces by name come from fontconfig, kept per name, unless a
 * fallback file is set.
 */
#include "platform/graphics/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <utf8.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_map>

namespace gs::plat::text {

namespace {

// Font files beyond this are refused rather than read into memory.
constexpr std::uintmax_t kMaxFontFileBytes = std::uintmax_t{64} << 20;

// Reports a rejected font file on standard error; each caller then gives back null or nothing.
void refuse(const std::string& path, const char* reason)
{
    std::fprintf(stderr, "Font file '%s' refused: %s\n", path.c_str(), reason);
}

// Font files store integers big-endian: bytes 01 02 03 04 read as 0x01020304. The caller must
// ensure at + 4 <= size.
std::uint32_t readU32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

std::uint16_t readU16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// Checks that the table directory of the font at `offset` and every table it lists lie
// inside the file; FreeType and HarfBuzz then never meet a table cut short.
const char* checkTableDirectory(const std::vector<std::uint8_t>& bytes, std::uint64_t offset)
{
    // The directory header is 12 bytes, with the table count at offset + 4, followed by one
    // 16-byte record per table. The sums are 64-bit so a large offset taken from a collection
    // header cannot wrap.
    if (offset + 12 > bytes.size()) return "the table directory is cut short";
    const std::uint32_t version = readU32(bytes, offset);
    if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */)
        return "not a TrueType or OpenType font";
    const std::uint16_t tables = readU16(bytes, offset + 4);
    if (tables == 0) return "the font has no tables";
    // For example, 3 tables need offset + 12 + 48 bytes.
    if (offset + 12 + std::uint64_t(tables) * 16 > bytes.size()) return "the table directory is cut short";
    for (std::uint16_t i = 0; i < tables; ++i) {
        const std::size_t record = offset + 12 + std::size_t(i) * 16;
        // Each record's table start (at + 8) and length (at + 12) count from the start of the
        // file, not from `offset`, so they are compared with the whole file size.
        const std::uint64_t start = readU32(bytes, record + 8);
        const std::uint64_t length = readU32(bytes, record + 12);
        if (start + length > bytes.size()) return "a table runs past the end of the file (truncated?)";
    }
    return nullptr;
}

// The face the file's first font describes: a collection names it by its first offset.
const char* checkFontFile(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 12) return "too short to be a font";
    // In a collection the font count is at byte 8 and the first font's offset at byte 12. Only
    // that font is checked, matching face index 0 used by FT_New_Memory_Face and hb_face_create.
    if (readU32(bytes, 0) == 0x74746366 /* ttcf */) {
        if (bytes.size() < 16 || readU32(bytes, 8) == 0) return "the font collection is empty or cut short";
        return checkTableDirectory(bytes, readU32(bytes, 12));
    }
    return checkTableDirectory(bytes, 0);
}

std::optional<std::vector<std::uint8_t>> readFontFile(const std::string& path)
{
    std::error_code error;
    // The error_code overload reports a missing or unreadable file here instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        refuse(path, error.message().c_str());
        return std::nullopt;
    }
    if (size > kMaxFontFileBytes) {
        refuse(path, "larger than 64 MB");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    // The size is taken before the file is opened; a file that shrinks in between fails the read
    // and is refused.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        refuse(path, "could not be read");
        return std::nullopt;
    }
    return bytes;
}

// Collects an outline in font units.
struct OutlineCollector {
    // FreeType decomposition callbacks; a moveTo closes the contour before it, so every contour
    // ends closed. Returning 0 lets decomposition continue.
    graphics::OutlinePath path;
    bool open = false;

    // Coordinates arrive in font units because glyphs are loaded with FT_LOAD_NO_SCALE.
    static graphics::Point at(const FT_Vector* v) { return {double(v->x), double(v->y)}; }
    static OutlineCollector& of(void* user) { return *static_cast<OutlineCollector*>(user); }

    static int moveTo(const FT_Vector* to, void* user)
    {
        OutlineCollector& c = of(user);
        if (c.open) c.path.close();
        c.path.moveTo(at(to));
        c.open = true;
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user)
    {
        of(user).path.lineTo(at(to));
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        of(user).path.quadTo(at(control), at(to));
        return 0;
    }
    static int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
    {
        of(user).path.cubicTo(at(control1), at(control2), at(to));
        return 0;
    }
};

}  // namespace

struct Face::Impl {
    std::string path;
    // FreeType and HarfBuzz are opened over these bytes without a copy, so they must outlive `ft`
    // and `hb`. The destructor frees both before the members, this vector included, are destroyed.
    std::vector<std::uint8_t> bytes;  // FreeType and HarfBuzz read the font from here
    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    hb_face_t* hb = nullptr;
    // Metrics copied from the FreeType face when it is opened, in font units.
    int unitsPerEm = 0;
    int ascender = 0;
    int descender = 0;
    int height = 0;

    // FreeType faces are not safe for concurrent use: every call on `ft` and the caches
    // hold this lock.
    std::mutex lock;
    std::unordered_map<std::uint32_t, graphics::OutlinePath> outlines;  // font units

    // Shaping runs in font units, so a text shaped in this face gives the same glyphs and
    // positions at every size: lines shaped lately are kept by their text. At most
    // kShapedTexts texts of at most kShapedTextBytes each; when full, all are dropped.
    struct ShapedGlyph {
        std::uint32_t glyph;
        std::int32_t xOffset, yOffset, xAdvance, yAdvance;
    };
    static constexpr std::size_t kShapedTexts = 1024;
    static constexpr std::size_t kShapedTextBytes = 256;
    struct TextHash {
        using is_transparent = void;
        // Transparent hashing, together with std::equal_to<>, lets `shaped.find` take a
        // string_view without building a string.
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::vector<ShapedGlyph>, TextHash, std::equal_to<>> shaped;

    ~Impl()
    {
        if (hb != nullptr) hb_face_destroy(hb);
        if (ft != nullptr) FT_Done_Face(ft);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // The glyph's outline in font units, unhinted; empty when the glyph cannot be loaded.
    const graphics::OutlinePath& outline(std::uint32_t glyph)
    {
        // The reference returned stays valid after the lock is released, because references into
        // an unordered_map survive rehashing.
        std::lock_guard guard(lock);
        auto found = outlines.find(glyph);
        if (found != outlines.end()) return found->second;
        OutlineCollector collector;
        // A glyph that fails to load or is not an outline is kept as an empty path, so it is not
        // tried again.
        if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
            ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            // Shift and delta of 0 pass coordinates through unchanged.
            static const FT_Outline_Funcs funcs{&OutlineCollector::moveTo, &OutlineCollector::lineTo, &OutlineCollector::conicTo,
                                                &OutlineCollector::cubicTo, 0, 0};
            if (FT_Outline_Decompose(&ft->glyph->outline, &funcs, &collector) == 0) {
                if (collector.open) collector.path.close();
            } else {
                // A partly collected outline is dropped when decomposition fails.
                collector.path = {};
            }
        }
        return outlines.emplace(glyph, std::move(collector.path)).first->second;
    }
};

Face::Face(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Face::~Face() = default;

// Steps run in order: read, check, start FreeType, open the face, then require scalable glyphs and
// a nonzero units per em, which later divides every scale. On each early return the Impl
// destructor frees whatever was made.
std::shared_ptr<const Face> Face::fromFile(const std::string& path)
{
    std::optional<std::vector<std::uint8_t>> bytes = readFontFile(path);
    if (!bytes) return nullptr;
    if (const char* problem = checkFontFile(*bytes)) {
        refuse(path, problem);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->bytes = std::move(*bytes);
    if (FT_Init_FreeType(&impl->library) != 0) {
        // Reset so the destructor does not hand back a handle that was never made.
        impl->library = nullptr;
        refuse(path, "the font engine could not start");
        return nullptr;
    }
    if (FT_New_Memory_Face(impl->library, impl->bytes.data(), static_cast<FT_Long>(impl->bytes.size()), 0, &impl->ft) != 0) {
        impl->ft = nullptr;
        refuse(path, "not a font the font engine can read");
        return nullptr;
    }
    if (!FT_IS_SCALABLE(impl->ft) || impl->ft->units_per_EM == 0 || impl->ft->num_glyphs <= 0) {
        refuse(path, "the font has no scalable glyphs");
        return nullptr;
    }
    // The blob points into impl->bytes; hb_face_create takes its own reference, so the blob can be
    // released right away.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(impl->bytes.data()), static_cast<unsigned>(impl->bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    impl->hb = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    impl->unitsPerEm = impl->ft->units_per_EM;
    impl->ascender = impl->ft->ascender;
    impl->descender = impl->ft->descender;
    impl->height = impl->ft->height;
    return std::shared_ptr<const Face>(new Face(std::move(impl)));
}

std::uint16_t Face::glyphForName(const char* name) const
{
    if (name == nullptr) return 0;
    std::lock_guard guard(impl_->lock);
    if (!FT_HAS_GLYPH_NAMES(impl_->ft)) return 0;
    const FT_UInt glyph = FT_Get_Name_Index(impl_->ft, name);
    // Ids beyond 16 bits come back as 0, the same value FreeType gives for a name it cannot find.
    return glyph <= 0xFFFF ? static_cast<std::uint16_t>(glyph) : 0;
}

const std::string& Face::path() const
{
    return impl_->path;
}

int Face::unitsPerEm() const
{
    return impl_->unitsPerEm;
}

struct Font::Shaper {
    hb_font_t* font;
    explicit Shaper(hb_font_t* owned) : font(owned) {}
    ~Shaper() { hb_font_destroy(font); }
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;
};

Font::Font(std::shared_ptr<const Face> face, double pixelSize, std::unique_ptr<Shaper> shaper)
    : face_(std::move(face)), pixelSize_(pixelSize), shaper_(std::move(shaper))
{
}

Font::~Font() = default;

std::shared_ptr<const Font> Font::make(std::shared_ptr<const Face> face, double pixelSize)
{
    // Null faces and non-finite or non-positive sizes give no font.
    if (!face || !std::isfinite(pixelSize) || pixelSize <= 0) return nullptr;
    // Shaping runs in font units and is scaled afterwards, so positions are exact at every
    // size and nothing is rounded to a pixel grid.
    hb_font_t* font = hb_font_create(face->impl_->hb);
    // With the scale equal to units per em, positions come back in font units. For example, at
    // 2048 units and 16 px, an advance of 1024 becomes 1024 × 16 / 2048 = 8 px.
    hb_font_set_scale(font, face->impl_->unitsPerEm, face->impl_->unitsPerEm);
    hb_font_make_immutable(font);
    auto shaper = std::make_unique<Shaper>(font);
    return std::shared_ptr<const Font>(new Font(std::move(face), pixelSize, std::move(shaper)));
}

double Font::ascent() const
{
    return face_->impl_->ascender * pixelSize_ / face_->impl_->unitsPerEm;
}

double Font::descent() const
{
    // FreeType's descender is negative below the baseline, so it is negated: −400 at 2000 units
    // and 20 px gives 4.
    return -face_->impl_->descender * pixelSize_ / face_->impl_->unitsPerEm;
}

double Font::leading() const
{
    const Face::Impl& f = *face_->impl_;
    // The gap is the line height beyond the ascender-to-descender span. Height 2400, ascender 1800
    // and descender −400 give 200, which is 2 px at 20 px on a 2000-unit em; a gap of zero or less
    // gives 0.
    const int gap = f.height - (f.ascender - f.descender);
    return gap > 0 ? gap * pixelSize_ / f.unitsPerEm : 0.0;
}

namespace {

struct SystemFaces {
    std::mutex lock;
    std::string fallbackFile;
    std::shared_ptr<const Face> fallback;  // read from fallbackFile on first use
    bool fallbackTried = false;
    // Names fontconfig could not resolve are kept as null, so they are not looked up again.
    std::map<std::string, std::shared_ptr<const Face>, std::less<>> byName;  // fontconfig's answers
};

SystemFaces& systemFaces()
{
    static SystemFaces faces;
    return faces;
}

std::optional<std::string> matchFontFile(const std::string& name)
{
    // Loaded once on first use and destroyed at exit.
    static const std::unique_ptr<FcConfig, void (*)(FcConfig*)> config(FcInitLoadConfigAndFonts(), &FcConfigDestroy);
    if (!config) return std::nullopt;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (pattern == nullptr) return std::nullopt;
    FcConfigSubstitute(config.get(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config.get(), pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return std::nullopt;
    std::optional<std::string> file;
    FcChar8* text = nullptr;
    // The file string belongs to `match`, so it is copied before the match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch && text != nullptr) file = reinterpret_cast<const char*>(text);
    FcPatternDestroy(match);
    return file;
}

std::shared_ptr<const Face> systemFace(const std::string& name)
{
    SystemFaces& faces = systemFaces();
    std::lock_guard guard(faces.lock);
    // A set fallback file answers every name. It is loaded only once; if that load fails, names
    // are resolved through fontconfig instead.
    if (!faces.fallbackFile.empty()) {
        if (!faces.fallbackTried) {
            faces.fallback = Face::fromFile(faces.fallbackFile);
            faces.fallbackTried = true;
        }
        if (faces.fallback) return faces.fallback;
    }
    auto found = faces.byName.find(name);
    if (found != faces.byName.end()) return found->second;
    std::shared_ptr<const Face> face;
    if (std::optional<std::string> file = matchFontFile(name)) face = Face::fromFile(*file);
    faces.byName.emplace(name, face);
    return face;
}

}  // namespace

std::shared_ptr<const Font> Font::system(const std::string& name, double pixelSize)
{
    return make(systemFace(name), pixelSize);
}

void setFallbackFaceFile(std::string path)
{
    SystemFaces& faces = systemFaces();
    std::lock_guard guard(faces.lock);
    // The next systemFace call loads the new file; an empty path turns the fallback off. Faces
    // already handed out stay alive through their shared pointers.
    faces.fallbackFile = std::move(path);
    faces.fallback = nullptr;
    faces.fallbackTried = false;
}

namespace {

// The glyphs of `utf8` shaped with `shaper` (in font units) over `face`; false when shaping failed.
bool shapeText(std::string_view utf8, hb_font_t* shaper, Face::Impl& face, std::vector<Face::Impl::ShapedGlyph>& out)
{
    // Only texts of up to 256 bytes are looked up and kept; longer ones are shaped every time.
    const bool keep = utf8.size() <= Face::Impl::kShapedTextBytes;
    if (keep) {
        std::lock_guard guard(face.lock);
        auto found = face.shaped.find(utf8);
        if (found != face.shaped.end()) {
            // Copied out so the caller's glyphs stay valid once the lock is released.
            out = found->second;
            return true;
        }
    }
    // Shaping runs without the lock, so two threads may shape the same text; emplace then keeps
    // the first result.
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    // Direction, script and language are guessed from the text itself.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(shaper, buffer, nullptr, 0);
    if (!hb_buffer_allocation_successful(buffer)) {
        hb_buffer_destroy(buffer);
        return false;
    }
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    out.clear();
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        out.push_back({infos[i].codepoint, positions[i].x_offset, positions[i].y_offset, positions[i].x_advance, positions[i].y_advance});
    hb_buffer_destroy(buffer);
    if (keep) {
        std::lock_guard guard(face.lock);
        // A full cache is emptied all at once rather than one entry at a time.
        if (face.shaped.size() >= Face::Impl::kShapedTexts) face.shaped.clear();
        face.shaped.emplace(std::string(utf8), out);
    }
    return true;
}

}  // namespace

std::optional<Line> Line::make(std::string_view utf8, std::shared_ptr<const Font> font, graphics::Rgba colour)
{
    // Longer texts are refused because HarfBuzz takes lengths as int; invalid UTF-8 is refused
    // too.
    if (!font || utf8.size() > INT_MAX || !utf8::is_valid(utf8.begin(), utf8.end())) return std::nullopt;
    Line line;
    line.colour_ = colour;
    // Empty text gives a line with no glyphs and a width of 0.
    if (!utf8.empty()) {
        // Reused per thread so no vector is allocated for each line.
        static thread_local std::vector<Face::Impl::ShapedGlyph> glyphs;
        if (!shapeText(utf8, font->shaper_->font, *font->face()->impl_, glyphs)) return std::nullopt;
        const double scale = font->pixelSize() / font->face()->unitsPerEm();
        // The pen is summed in integer font units and scaled once per glyph, so no rounding error
        // builds up. Advances of 1000 and 1000 at scale 0.01 give origins 0 and 10, and a width of
        // 20.
        std::int64_t penX = 0;
        std::int64_t penY = 0;
        line.glyphs_.reserve(glyphs.size());
        for (const Face::Impl::ShapedGlyph& g : glyphs) {
            // Offsets move only this glyph's origin; the advances below move the pen.
            line.glyphs_.push_back({g.glyph, {double(penX + g.xOffset) * scale, double(penY + g.yOffset) * scale}});
            penX += g.xAdvance;
            penY += g.yAdvance;
        }
        line.width_ = double(penX) * scale;
    }
    // Moved only after the last use of `font` above.
    line.font_ = std::move(font);
    return line;
}

TypographicBounds Line::bounds() const
{
    return {width_, font_->ascent(), font_->descent(), font_->leading()};
}

graphics::OutlinePath Line::outline() const
{
    graphics::OutlinePath path;
    Face::Impl& face = *font_->face()->impl_;
    const double scale = font_->pixelSize() / face.unitsPerEm;
    // Each glyph's font-unit outline is appended with the same scale and shifted to that glyph's
    // origin.
    for (const PositionedGlyph& g : glyphs_) path.append(face.outline(g.glyph), scale, g.origin.x, g.origin.y);
    return path;
}

}  // namespace gs::plat::text
