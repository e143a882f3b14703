// Text on the pinned DejaVu Sans: the expectations come from FreeType and HarfBuzz at run
// time, through their own unhinted sizing paths, so the tests hold for any version of the
// libraries and only check that our faces, fonts and lines agree with them.
#include "platform/graphics/Text.h"
#include "tests/platform/graphics/PinnedFont.h"

#include "tests/support/GS_TestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <tuple>

namespace {

using gs::plat::graphics::OutlinePath;
using gs::plat::graphics::Rgba;
using gs::plat::text::Face;
using gs::plat::text::Font;
using gs::plat::text::Line;
using gs::test::pinnedFace;

// The Reference below opens this path directly, and the first test checks that the pinned face was
// read from the same file, so both sides of each comparison use identical font data.
const std::string& kDejaVu = gs::test::kDejaVuSansPath;

// The same font file opened straight with FreeType, sized the way a renderer would size it.
class Reference {
public:
    // FT_Set_Char_Size takes 26.6 fixed point at 72 dpi, where one point is one pixel; for
    // example, 13.5 px becomes lround(864) = 864/64.
    explicit Reference(double pixelSize)
    {
        // Library, face and size are set up in this order because each call needs the handle the
        // previous one produced.
        FT_Init_FreeType(&library_);
        FT_New_Face(library_, kDejaVu.c_str(), 0, &face_);
        FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72);
    }
    // The face is released before the library that owns it.
    ~Reference()
    {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    // Gives the raw FreeType face so tests can read units_per_EM, ascender and descender, and map
    // characters to glyphs.
    FT_Face face() const { return face_; }

    // HarfBuzz over FreeType, unhinted: the advance of the whole text in pixels.
    double advance(const char* text) const
    {
        // The referenced HarfBuzz font holds its own reference to the FreeType face, so destroying
        // it below leaves the face to the Reference.
        hb_font_t* font = hb_ft_font_create_referenced(face_);
        // Without hinting, the advances are the outline metrics scaled to the size, which is the
        // unhinted sizing the lines are compared against.
        hb_ft_font_set_load_flags(font, FT_LOAD_NO_HINTING);
        hb_buffer_t* buffer = hb_buffer_create();
        // The lengths of -1 mean the text is read up to its NUL and all of it is added.
        hb_buffer_add_utf8(buffer, text, -1, 0, -1);
        // Shaping needs script, language and direction set, and they are guessed from the text
        // itself.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        double sum = 0;
        // x_advance is in 1/64 pixel, so 640 adds 10 px; each glyph's advance is rounded to 1/64,
        // so n glyphs can differ from an exact sum by up to n/64.
        for (unsigned i = 0; i < count; ++i) sum += positions[i].x_advance / 64.0;
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        return sum;
    }

    // The control box of one glyph's unhinted outline at this size, in pixels.
    FT_BBox controlBox(std::uint32_t glyph) const
    {
        // Loading replaces the glyph in the face's single slot, so the box must be read before the
        // next load; NO_BITMAP forces the outline even where embedded bitmaps exist.
        FT_Load_Glyph(face_, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_BBox box;
        // The control box covers every outline point, off-curve controls included, which matches
        // comparing against every point of a line's path; its values are in 1/64 pixel, and
        // callers divide by 64.
        FT_Outline_Get_CBox(&face_->glyph->outline, &box);
        return box;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Starts inverted, with left and bottom at +infinity and right and top at -infinity, so the first
// add sets all four sides.
struct Box {
    // bottom is initialised from left, which works only because left is declared first.
    double left = std::numeric_limits<double>::infinity(), bottom = left, right = -left, top = -left;
    void add(double x, double y)
    {
        left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
    }
};

// Returns everything written to stderr while the action runs; gtest's capture cannot be nested, so
// actions must not capture again.
std::string captureStderr(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// The first assertion separates a missing font package from a failure to load it.
TEST(TextFace, PinnedFontIsInstalled)
{
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is missing (scripts/debian-packages.txt)";
    ASSERT_TRUE(pinnedFace());
    EXPECT_EQ(pinnedFace()->path(), kDejaVu);
}

// The expected glyph comes from FreeType's character map, so each name must give the same glyph as
// its character; unknown, empty and null names must give 0.
TEST(TextFace, GlyphNamesNameTheGlyphsOfTheirCharacters)
{
    ASSERT_TRUE(pinnedFace());
    const Reference reference(12);
    struct Case {
        const char* name;
        FT_ULong character;  // 0: no glyph has this name
    };
    const Case cases[] = {
        {"space", U' '}, {"A", U'A'}, {"Amacron", U'\u0100'}, {"Euro", U'\u20AC'}, {"no.such.glyph", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        const FT_UInt expected = c.character != 0 ? FT_Get_Char_Index(reference.face(), c.character) : 0;
        EXPECT_EQ(pinnedFace()->glyphForName(c.name), expected) << c.name;
        if (c.character != 0) {
            // Makes sure the chosen characters really are in the font, otherwise an expected 0
            // would pass trivially.
            EXPECT_NE(expected, 0u) << c.name;
        }
    }
    EXPECT_EQ(pinnedFace()->glyphForName(nullptr), 0);
}

// Every bad file must be refused with exactly one stderr line, and that line must start with the
// quoted path; rfind at position 0 is a starts-with check.
TEST(TextFace, BadFontFilesAreRefusedWithOneLine)
{
    const std::vector<std::uint8_t> good = fileBytes(kDejaVu);
    ASSERT_GT(good.size(), 4096u);
    // Keeps the first size bytes of the good file.
    auto cut = [&](std::size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(size)); };
    // The file keeps its full size, so only the directory's claim is wrong, not the file's end.
    auto tableLengthHuge = [&] {
        std::vector<std::uint8_t> bad = good;
        std::fill(bad.begin() + 12 + 12, bad.begin() + 12 + 16, 0xFF);  // length of the first table
        return bad;
    };
    const std::vector<std::uint8_t> emptyCollection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> farCollection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xF0};
    struct Case {
        const char* why;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '\n'}},
        {"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}},
        {"header only", cut(12)},
        {"cut inside the table directory", cut(100)},
        {"cut to its first 4 kB", cut(4096)},
        {"cut in half", cut(good.size() / 2)},
        {"one byte short", cut(good.size() - 1)},
        {"a table length past the end", tableLengthHuge()},
        {"a collection of no fonts", emptyCollection},
        {"a collection pointing past the end", farCollection},
    };
    for (const Case& c : cases) {
        // Each case gets its own temporary file, and the expected message must name that path
        // exactly.
        const std::string path = gs::test::writeTempFile(c.bytes, "bad.ttf").string();
        std::shared_ptr<const Face> face;
        const std::string log = captureStderr([&] { face = Face::fromFile(path); });
        EXPECT_FALSE(face) << c.why;
        EXPECT_EQ(log.rfind("Font file '" + path + "' refused: ", 0), 0u) << c.why << ": " << log;
        // Counting newlines makes both silent and multi-line refusals fail.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.why << ": " << log;
    }
    const std::filesystem::path folder = gs::test::makeTempDir("font");
    const std::string pipe = (folder / "pipe.ttf").string();
    // If fromFile opened the pipe for a blocking read, this test would hang instead of fail, so
    // passing shows the pipe is refused without waiting.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);  // reading it would wait for a writer
    // A missing file, a directory and a pipe each need a refusal with the prefix; the line count
    // is not checked here.
    for (const std::string& path : {(folder / "missing.ttf").string(), folder.string(), pipe}) {
        const std::string log = captureStderr([&] { EXPECT_FALSE(Face::fromFile(path)); });
        EXPECT_EQ(log.rfind("Font file '" + path + "' refused: ", 0), 0u) << log;
    }
}

TEST(TextFace, DamagedTablesNeverCrashShapingOrOutlines)
{
    // Bytes changed inside the tables (the directory stays whole): the face may be read or
    // refused, but shaping and outlines of whatever it holds stay inside its bytes.
    const std::vector<std::uint8_t> good = fileBytes(kDejaVu);
    // A fixed seed makes the twelve damaged files the same on every run, so a failure reproduces.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int shaped = 0;
    for (int round = 0; round < 12; ++round) {
        std::vector<std::uint8_t> bad = good;
        // Damage starts at byte 4096 and is spread over the rest of the file; each value is taken
        // from the high byte of a step, because the low bits of this generator repeat quickly.
        for (int i = 0; i < 400; ++i) bad[4096 + next() % (bad.size() - 4096)] = static_cast<std::uint8_t>(next() >> 24);
        const std::string path = gs::test::writeTempFile(bad, "damaged.ttf").string();
        std::shared_ptr<const Face> face;
        // The log is discarded because refusing is an allowed outcome here.
        captureStderr([&] { face = Face::fromFile(path); });
        if (!face) continue;
        // The result is ignored: the lookup only has to run on damaged data without crashing.
        face->glyphForName("Euro");
        // The text mixes a kerning pair, an "fi" sequence, an accented letter and a euro sign, so
        // shaping consults several tables.
        if (const auto line = Line::make("Quorivane AV fi \u00C5\u20AC", Font::make(face, 12), {})) {
            (void)line->bounds();
            (void)line->outline();
            ++shaped;
        }
    }
    // A count of zero would mean every damaged face was refused, and nothing was shaped or
    // outlined.
    EXPECT_GT(shaped, 0);  // damage inside the tables mostly goes unnoticed until use
}

TEST(TextFont, SizesMustBeFiniteAndPositive)
{
    // Zero, negative, NaN and infinite sizes must each give no font, as must a null face.
    for (double size : {0.0, -12.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(Font::make(pinnedFace(), size)) << size;
    EXPECT_FALSE(Font::make(nullptr, 12));
    const auto font = Font::make(pinnedFace(), 12);
    ASSERT_TRUE(font);
    // The size is compared exactly, so it must be stored as given, not rounded.
    EXPECT_EQ(font->pixelSize(), 12);
}

TEST(TextFont, VerticalMetricsAreTheFacesScaledNotRounded)
{
    // Only units per em, ascender and descender are read, and these design values do not depend on
    // the reference's size.
    const Reference reference(12);
    for (double size : {9.0, 12.0, 20.0, 13.5}) {
        const auto font = Font::make(pinnedFace(), size);
        const double scale = size / reference.face()->units_per_EM;
        EXPECT_DOUBLE_EQ(font->ascent(), reference.face()->ascender * scale) << size;
        // FreeType's descender is negative, so it is negated to compare with the positive descent.
        EXPECT_DOUBLE_EQ(font->descent(), -reference.face()->descender * scale) << size;
        EXPECT_GE(font->leading(), 0) << size;
        const auto bounds = Line::make("x", font, {})->bounds();
        // A line's bounds must reuse the font's metrics exactly.
        EXPECT_EQ(bounds.ascent, font->ascent());
        EXPECT_EQ(bounds.descent, font->descent());
    }
}

TEST(TextLine, WidthsAgreeWithHarfBuzzOverFreeType)
{
    // The reference sizes its advances in 1/64 pixel per glyph; ours are exact.
    for (double size : {9.0, 12.0, 20.0}) {
        const Reference reference(size);
        const auto font = Font::make(pinnedFace(), size);
        for (const char* text : {"Feedback", "Quorivane", "locked", "AV", "Frequency kHz"}) {
            const auto line = Line::make(text, font, {});
            ASSERT_TRUE(line) << text;
            // The tolerance allows 1/64 px per byte, and these ASCII texts have one glyph per
            // byte; "Frequency kHz" allows 13/64, about 0.2 px.
            EXPECT_NEAR(line->bounds().width, reference.advance(text), std::strlen(text) / 64.0) << text << " at " << size;
        }
    }
}

TEST(TextLine, KerningPullsPairsTogether)
{
    const auto font = Font::make(pinnedFace(), 20);
    const double pair = Line::make("AV", font, {})->bounds().width;
    const double apart = Line::make("A", font, {})->bounds().width + Line::make("V", font, {})->bounds().width;
    // The 0.5 px margin keeps rounding noise from passing as kerning.
    EXPECT_LT(pair, apart - 0.5);
}

TEST(TextLine, InvalidTextMakesNoLine)
{
    const auto font = Font::make(pinnedFace(), 12);
    struct Case {
        const char* why;
        std::string text;
    };
    const Case cases[] = {
        {"lone lead byte", "ab\xC3"},
        {"byte never used", "\xFF"},
        {"overlong slash", "\xC0\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
    };
    // Each text is malformed UTF-8, and the whole line is refused rather than repaired.
    for (const Case& c : cases) EXPECT_FALSE(Line::make(c.text, font, {})) << c.why;
    EXPECT_FALSE(Line::make("Feedback", nullptr, {}));

    // Empty text is valid and gives a line with no glyphs, zero width and an empty outline.
    const auto empty = Line::make("", font, {1, 0, 0, 1});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->glyphs().empty());
    EXPECT_EQ(empty->bounds().width, 0);
    EXPECT_TRUE(empty->outline().empty());
}

TEST(TextLine, KeepsItsColourAndShapesCharactersTheFontLacks)
{
    const Rgba orange{1, 0.5f, 0, 0.75f};
    // The missing character is still shaped, to glyph 0, and keeps its advance, so the line is
    // made and has width.
    const auto line = Line::make("A\u4E2DB", Font::make(pinnedFace(), 12), orange);  // no CJK in DejaVu Sans
    ASSERT_TRUE(line);
    EXPECT_EQ(line->colour().green, 0.5f);
    EXPECT_EQ(line->colour().alpha, 0.75f);
    ASSERT_EQ(line->glyphs().size(), 3u);
    EXPECT_EQ(line->glyphs()[1].glyph, 0u);  // the missing-glyph box
    EXPECT_GT(line->bounds().width, 0);
}

TEST(TextLine, OutlinesArePlacedGlyphOutlinesAtTheFontSize)
{
    for (double size : {12.0, 20.0}) {
        const Reference reference(size);
        const auto line = Line::make("AVg", Font::make(pinnedFace(), size), {});
        ASSERT_TRUE(line);
        const OutlinePath path = line->outline();

        // The control box of all points, against FreeType's boxes of the glyphs at their places.
        Box expected;
        // FreeType's boxes are relative to each glyph's origin, so they are shifted by the origins
        // the line placed.
        for (const auto& g : line->glyphs()) {
            const FT_BBox box = reference.controlBox(g.glyph);
            expected.add(g.origin.x + box.xMin / 64.0, g.origin.y + box.yMin / 64.0);
            expected.add(g.origin.x + box.xMax / 64.0, g.origin.y + box.yMax / 64.0);
        }
        Box actual;
        for (const auto& p : path.points()) actual.add(p.x, p.y);
        // The tolerance is 1/64 px because the reference box is in 26.6 units, while the path's
        // points are not rounded.
        EXPECT_NEAR(actual.left, expected.left, 1 / 64.0) << size;
        EXPECT_NEAR(actual.right, expected.right, 1 / 64.0) << size;
        EXPECT_NEAR(actual.bottom, expected.bottom, 1 / 64.0) << size;  // "g" descends below the baseline
        EXPECT_NEAR(actual.top, expected.top, 1 / 64.0) << size;
        EXPECT_LT(actual.bottom, 0) << size;

        // Closed sub-paths, each begun by a move; every verb has its points.
        std::size_t points = 0;
        bool open = false;
        int quads = 0;
        // Walks the verbs, tracking whether a sub-path is open, and counts the points each verb
        // uses: one for move or line, two for quad, three for cubic, none for close.
        for (auto verb : path.verbs()) {
            using V = OutlinePath::Verb;
            if (verb == V::move) {
                EXPECT_FALSE(open);
                open = true;
            } else if (verb == V::close) {
                EXPECT_TRUE(open);
                open = false;
            } else {
                EXPECT_TRUE(open);
            }
            points += verb == V::move || verb == V::line ? 1 : verb == V::quad ? 2 : verb == V::cubic ? 3 : 0;
            quads += verb == V::quad;
        }
        EXPECT_FALSE(open);
        // Equality shows that the verbs and points stay in step over the whole path.
        EXPECT_EQ(points, path.points().size());
        EXPECT_GT(quads, 0);  // TrueType curves stay quadratic
    }
}

// A face keeps the texts it shaped lately; a line made from a kept shaping, after the keep
// was emptied, or from a text too long to keep is the line shaping gives.
TEST(TextLine, KeptShapingGivesTheSameLines)
{
    // Two fonts over one face, so whatever the face keeps is shared between two sizes.
    const auto font = Font::make(pinnedFace(), 13);
    const auto other = Font::make(pinnedFace(), 27.5);
    auto glyphsOf = [](const Line& line) {
        std::vector<std::tuple<std::uint32_t, double, double>> out;
        for (const auto& g : line.glyphs()) out.emplace_back(g.glyph, g.origin.x, g.origin.y);
        return out;
    };
    std::string longText;
    // 40 repeats of 8 characters give 320 bytes, the text the comment above calls too long to
    // keep.
    for (int i = 0; i < 40; ++i) longText += "AVocado ";
    for (const std::string& text : {std::string("Quorivane AV"), longText}) {
        const auto first = Line::make(text, font, {});
        const auto atOtherSize = Line::make(text, other, {});
        const auto kept = Line::make(text, font, {});
        ASSERT_TRUE(kept);
        EXPECT_EQ(glyphsOf(*kept), glyphsOf(*first)) << text;
        // 1100 distinct texts push earlier ones out of the keep, so the next make must shape
        // again.
        for (int i = 0; i < 1100; ++i) Line::make("text " + std::to_string(i), font, {});  // more than a face keeps
        const auto again = Line::make(text, font, {});
        const auto againOther = Line::make(text, other, {});
        ASSERT_TRUE(first && again && atOtherSize && againOther);
        EXPECT_EQ(glyphsOf(*again), glyphsOf(*first)) << text;
        EXPECT_EQ(again->bounds().width, first->bounds().width) << text;
        EXPECT_EQ(glyphsOf(*againOther), glyphsOf(*atOtherSize)) << text;
        // Size changes positions but not which glyphs are chosen, so the counts agree.
        EXPECT_EQ(again->glyphs().size(), atOtherSize->glyphs().size()) << text;
    }
}

TEST(TextLine, LinesOfOneFontCanBeOutlinedFromSeveralThreads)
{
    const auto font = Font::make(pinnedFace(), 14);
    const OutlinePath expected = Line::make("Quorivane 0123456789", font, {})->outline();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        // t is copied, so each thread alternates between the shared and its own font out of step
        // with the others.
        threads.emplace_back([&, t] {
            // Each thread also reads a face of its own, so caches fill while others read them.
            const auto own = Font::make(Face::fromFile(kDejaVu), 14);
            for (int i = 0; i < 20; ++i) {
                const auto& use = (i + t) % 2 ? font : own;
                const OutlinePath path = Line::make("Quorivane 0123456789", use, {})->outline();
                // Points are compared exactly: concurrent outlines must match the single-threaded
                // ones bit for bit.
                if (path.points() != expected.points() || path.verbs() != expected.verbs()) ++mismatches;
            }
        });
    }
    // All threads are joined before the counter is read.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}

// Runs in a child process started by runChild below, so the fallback it sets does not reach other
// tests; each non-zero exit code names the step that failed.
GS_CHILD_SCENARIO(systemFontFallbackFile)
{
    // Without a fallback file the name goes to fontconfig.
    const auto matched = Font::system("LucidaGrande", 12);
    // Also returns 1 when fontconfig matches nothing.
    if (!matched || !std::filesystem::exists(matched->face()->path())) return 1;

    // A copy of the pinned face set as the fallback answers every name.
    const std::string copy = (gs::test::makeTempDir("fonts") / "DejaVuSans.ttf").string();
    std::filesystem::copy_file(kDejaVu, copy);
    gs::plat::text::setFallbackFaceFile(copy);
    const auto pinned = Font::system("LucidaGrande", 12);
    if (!pinned || pinned->face()->path() != copy) return 2;
    // A different name and size giving the same face pointer shows the fallback file was read once
    // and shared.
    if (Font::system("Anything", 20)->face() != pinned->face()) return 3;  // read once

    // A fallback file that cannot be read leaves the answer to fontconfig.
    const std::string broken = (gs::test::makeTempDir("fonts") / "Broken.ttf").string();
    gs::test::writeFile(broken, "not a font");
    // Refusing the broken file writes its line to stderr, which the parent test looks for.
    gs::plat::text::setFallbackFaceFile(broken);
    const auto afterBroken = Font::system("LucidaGrande", 12);
    if (!afterBroken || afterBroken->face()->path() != matched->face()->path()) return 4;

    // An empty path clears the fallback, and the face fontconfig matched before must come back.
    gs::plat::text::setFallbackFaceFile("");
    return Font::system("LucidaGrande", 12)->face() == matched->face() ? 0 : 5;
}

TEST(TextFont, SystemFontsFollowTheFallbackFileThenFontconfig)
{
    // result.err holds the child's stderr.
    const auto result = gs::test::runChild("systemFontFallbackFile");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Broken.ttf' refused: "), std::string::npos) << result.err;
}
