/*
 * Tests GS_Colour on its own and inside a GS_ViewMan. It covers packing between 32-bit RGBA and
 * float channels, clamping, premultiplied bytes, the script records a colour writes, gradient
 * stops and sampling, HSV shifts and tints, generated names and deep copies. A gradient is built
 * as a parent colour with element children added through addChild, and the tests delete only the
 * parent. The fixture creates and deletes its manager inside captureLog, so construction and
 * teardown logging stays out of the test output.
 */
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct ViewManFixture : testing::Test {
    void SetUp() override
    {
        // The manager is built with all three arguments null, and captureLog keeps whatever the
        // constructor logs out of the output.
        gs::test::captureLog([&] { vm = new GS_ViewMan(nullptr, nullptr, nullptr); });
    }
    void TearDown() override
    {
        gs::test::captureLog([&] { delete vm; });
    }
    // Registers c with the fixture's manager and hands it back, so a test can construct, add and
    // keep the pointer in one expression.
    GS_Colour* add(GS_Colour* c)
    {
        vm->addColour(c);
        return c;
    }
    GS_ViewMan* vm = nullptr;
};

TEST(Colour, PackingAndUnpacking)
{
    GS_Colour c;
    EXPECT_STREQ(c.getName(), "plain colour");
    EXPECT_EQ(c.typeMask, 0x100400u);
    // The bytes 0x33, 0x66, 0x99 and 0xFF over 255 give 51/255 = 0.2, 102/255 = 0.4, 153/255 = 0.6
    // and 1.0, so red is packed in the highest byte and alpha in the lowest.
    c.setRGBA32(0x336699FF);
    EXPECT_FLOAT_EQ(c.getRed(), 0.2f);
    EXPECT_FLOAT_EQ(c.getGreen(), 0.4f);
    EXPECT_FLOAT_EQ(c.getBlue(), 0.6f);
    EXPECT_FLOAT_EQ(c.getAlpha(), 1.0f);
    c.setRGBA(0.5f, 0.5f, 0.5f, 1);
    // 0.5 × 255 = 127.5 packs as 0x7F, not 0x80.
    EXPECT_EQ(c.getRGBA32(), 0x7F7F7FFFu);
    // Out-of-range channels are clamped instead of spilling into their neighbours.
    c.setRGBA(1.5f, -0.2f, 0.5f, 1);
    // 1.5 becomes 0xFF and −0.2 becomes 0x00, while 0.5 still packs as 0x7F.
    EXPECT_EQ(c.getRGBA32(), 0xFF007FFFu);
    const std::uint8_t transparent[4] = {10, 20, 30, 0};
    c.setFromBytes(transparent);
    // With alpha 0 there is nothing to divide by, so every channel, colour included, reads 0.
    EXPECT_EQ(c.getRGBA(), (std::array<float, 4>{0, 0, 0, 0}));
    const std::uint8_t half[4] = {64, 0, 0, 128};
    // The bytes are read as premultiplied: red 64 over alpha 128 gives 0.5, and multiplying back
    // by the alpha returns the same four bytes.
    c.setFromBytes(half);
    EXPECT_NEAR(c.getRed(), 0.5f, 0.001f);
    EXPECT_EQ(c.getPremultipliedBytes(), (std::array<std::uint8_t, 4>{64, 0, 0, 128}));
}

TEST(Colour, RecordsAreWrittenByteForByte)
{
    struct Case {
        const char* name;
        std::uint32_t rgba;
        float location;
        const char* expected;
    };
    // Each record starts with two newlines, and rgba is printed as lower-case hex without leading
    // zeros, so 0x000000ff prints as 'ff'. Location is left out at 0 and printed with six decimals
    // otherwise.
    const Case cases[] = {
        {"grey", 0x7f7f7fff, 0, "\n\nCOLOUR name='grey' rgba='7f7f7fff'"},
        {"grey", 0x7f7f7fff, 0.25f, "\n\nCOLOUR name='grey' rgba='7f7f7fff' location='0.250000'"},
        {"black", 0x000000ff, 0, "\n\nCOLOUR name='black' rgba='ff'"},
    };
    for (const Case& c : cases) {
        GS_Colour colour(nullptr, c.name, c.rgba);
        colour.setLocation(c.location);
        EXPECT_EQ(colour.scriptRecord(), c.expected);
    }
    auto* sky = new GS_Colour(nullptr, "Sky", 0x0000ffff);
    auto* end = new GS_Colour(nullptr, "Sky end", 0xffffffff);
    // An element child writes COL_ELEMENT and names its parent instead of writing a COLOUR record.
    end->setElement(true);
    end->setLocation(1);
    sky->addChild(end);
    EXPECT_EQ(end->scriptRecord(), "\n\nCOL_ELEMENT name='Sky end' parent='Sky' rgba='ffffffff' location='1.000000'");

    // Message kWriteScriptRecords writes into the open file; an imported colour writes nothing.
    const auto path = gs::test::makeTempDir("colour") / "script.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    sky->receiveMessage(nullptr, GS_Message::kWriteScriptRecords, 0, file);
    GS_Colour imported(nullptr, "imported", 0x112233ff);
    imported.setScriptOwnership(false, true, false);
    imported.receiveMessage(nullptr, GS_Message::kWriteScriptRecords, 0, file);
    // A null file makes outputColour add nothing to the open file.
    sky->outputColour(nullptr);
    std::fclose(file);
    // Only sky's own record reaches the file: 0x0000ffff prints as 'ffff', and the element child's
    // record is not written by this message.
    EXPECT_EQ(gs::test::readFile(path), "\n\nCOLOUR name='Sky' rgba='ffff'");
    delete sky;
}

TEST(Colour, GradientSampling)
{
    auto* g = new GS_Colour(nullptr, "g", 0x000000ff);
    auto* mid = new GS_Colour(nullptr, "mid", 0xff0000ff);
    auto* last = new GS_Colour(nullptr, "last", 0xffffffff);
    mid->setLocation(0.5f);
    last->setLocation(1.0f);
    mid->setElement(true);
    last->setElement(true);
    g->addChild(mid);
    g->addChild(last);
    // Once it has element children, g is a gradient whose stop 0 is the parent itself, followed by
    // its children in the order they were added; indexes past the last stop give null.
    EXPECT_TRUE(g->isGradient());
    EXPECT_EQ(g->getNumStops(), 3);
    EXPECT_EQ(g->getStop(0), g);
    EXPECT_EQ(g->getStop(2), last);
    EXPECT_EQ(g->getStop(3), nullptr);

    struct Case {
        float position;
        std::array<float, 4> rgba;
    };
    // Between stop 0 (black) and stop 0.5 (red), position 0.25 is halfway and gives red 0.5.
    // Between red and white at 1, position 0.75 gives green and blue 0.5. Positions beyond either
    // end take the first or last stop.
    const Case cases[] = {
        {0.25f, {0.5f, 0, 0, 1}}, {0.5f, {1, 0, 0, 1}}, {1.3f, {1, 1, 1, 1}}, {-1.0f, {0, 0, 0, 1}}, {0.75f, {1, 0.5f, 0.5f, 1}},
    };
    GS_Colour out;
    for (const Case& c : cases) {
        out.setFromGradientAt(g, c.position);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out.getRGBA()[i], c.rgba[i]) << "position " << c.position << " channel " << i;
    }
    // A colour without children counts as one stop, so sampling it at any position, in range or
    // not, returns its own value.
    GS_Colour plain(nullptr, "plain", 0x336699ff);
    EXPECT_EQ(plain.getNumStops(), 1);
    EXPECT_EQ(plain.getStop(1), nullptr);
    for (float p : {-5.0f, 0.3f, 7.0f}) {
        out.setFromGradientAt(&plain, p);
        EXPECT_EQ(out.getRGBA32(), 0x336699ffu);
    }
    // scaleAlpha multiplies the alpha of the parent and of every stop, so 1 × 0.5 gives 0.5 for
    // each.
    g->scaleAlpha(0.5f);
    EXPECT_FLOAT_EQ(g->getAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(mid->getAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(last->getAlpha(), 0.5f);
    EXPECT_TRUE(g->hasTransparency(false));
    delete g;
}

TEST(Colour, HsvShiftsAndTints)
{
    GS_Colour c;
    c.hue = 0;
    // Hue wraps into [0, 360): 0 + 370 gives 10, and 5 − 10 gives 355. Saturation and value are
    // clamped to [0, 1], so +2 gives 1 and −3 gives 0.
    c.shiftHSV(370, 0, 0);
    EXPECT_FLOAT_EQ(c.hue, 10);
    c.hue = 5;
    c.shiftHSV(-10, 2, -3);
    EXPECT_FLOAT_EQ(c.hue, 355);
    EXPECT_FLOAT_EQ(c.saturation, 1);
    EXPECT_FLOAT_EQ(c.value, 0);

    GS_Colour grey;
    grey.setRGBA(0.5f, 0.5f, 0.5f, 1);
    // A grey has no chroma, so updateHSV gives hue 0 and saturation 0, and updateRGB rebuilds the
    // same grey from the value alone.
    grey.updateHSV();
    EXPECT_EQ(grey.hue, 0);
    EXPECT_EQ(grey.saturation, 0);
    grey.updateRGB();
    EXPECT_EQ(grey.getRGBA(), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));

    GS_Colour red;
    red.setRGBA(1, 0, 0, 1);
    GS_Colour mid;
    mid.setRGBA(0.5f, 0.5f, 0.5f, 1);
    // Tinting mid grey with opaque red leaves only a red channel of about 0.866.
    mid.tintWith(&red);
    EXPECT_NEAR(mid.getRed(), 0.866f, 0.001f);
    EXPECT_EQ(mid.getGreen(), 0);
    EXPECT_EQ(mid.getBlue(), 0);
    GS_Colour clear;
    clear.setRGBA(1, 0, 0, 0);
    GS_Colour kept;
    kept.setRGBA(0.2f, 0.3f, 0.4f, 1);
    // A tint colour with alpha 0 leaves the tinted colour unchanged.
    kept.tintWith(&clear);
    EXPECT_EQ(kept.getRGBA(), (std::array<float, 4>{0.2f, 0.3f, 0.4f, 1}));

    GS_Colour hsv;
    hsv.setRGBA(0.2f, 0.4f, 0.6f, 1);
    hsv.updateHSV();
    // 0.2, 0.4, 0.6 gives hue 210. setRGBA leaves the stored HSV alone, so updateRGB after setting
    // black rebuilds blue 0.6 from the earlier hue, saturation and value.
    EXPECT_NEAR(hsv.hue, 210, 0.01);
    hsv.setRGBA(0, 0, 0, 1);
    hsv.updateRGB();
    EXPECT_NEAR(hsv.getBlue(), 0.6f, 1e-6);
}

TEST_F(ViewManFixture, GeneratedNamesSkipExistingColours)
{
    // The counter is shared across the process, so it is read first to keep the expectations
    // independent of how many colours were made before.
    const std::int32_t counter = GS_Colour::createdCount();
    // A null name takes 'Colour N' from the counter, and each generated name moves it on by one.
    GS_Colour* a = add(new GS_Colour(vm, nullptr));
    EXPECT_EQ(std::string(a->getName()), "Colour " + std::to_string(counter));
    EXPECT_EQ(a->typeMask, 0x102400u);
    GS_Colour* b = add(new GS_Colour(vm, nullptr, 0x112233ff));
    EXPECT_EQ(std::string(b->getName()), "Colour " + std::to_string(counter + 1));
    // The name "GRADIENT" without a colour value asks for a generated 'Gradient N'. Passed
    // together with a colour value, it is kept literally.
    GS_Colour* g = add(new GS_Colour(vm, "GRADIENT"));
    EXPECT_EQ(std::string(g->getName()), "Gradient " + std::to_string(counter + 2));
    GS_Colour* literal = add(new GS_Colour(vm, "GRADIENT", 0xff));
    EXPECT_STREQ(literal->getName(), "GRADIENT");

    // The name the counter gives is taken: the candidates go on from 1.
    GS_ViewMan* other = nullptr;
    gs::test::captureLog([&] { other = new GS_ViewMan(nullptr, nullptr, nullptr); });
    const std::string taken = "Colour " + std::to_string(GS_Colour::createdCount() + 1);
    other->addColour(new GS_Colour(other, taken.c_str()));
    GS_Colour* named = nullptr;
    const std::string log = gs::test::captureLog([&] {
        named = new GS_Colour(other, nullptr);
        other->addColour(named);
    });
    EXPECT_EQ(log, "Colour '" + taken + "' already exists!\n");
    // 'Colour 1' is free in the second manager, so it is the first fallback candidate that is
    // accepted.
    EXPECT_STREQ(named->getName(), "Colour 1");
    gs::test::captureLog([&] { delete other; });
}

TEST_F(ViewManFixture, CopyingAGradientCopiesItsStops)
{
    GS_Colour* sky = add(new GS_Colour(vm, "Sky", 0x0000ffff));
    auto* top = new GS_Colour(vm, "Sky top", 0x8080ffff);
    auto* end = new GS_Colour(vm, "Sky end", 0xffffffff);
    for (auto [stop, at] : {std::pair{top, 0.4f}, std::pair{end, 1.0f}}) {
        stop->setElement(true);
        stop->setLocation(at);
        sky->addChild(stop);
    }
    const std::int32_t counter = GS_Colour::createdCount();
    GS_Colour* copy = nullptr;
    // The (source, manager) constructor copies each stop too. It prefixes every name with 'Copy of
    // ', keeps the element flag and location, and logs one 'created' line per colour, parent
    // first. The name counter stays where it was.
    const std::string log = gs::test::captureLog([&] { copy = add(new GS_Colour(sky, vm)); });
    EXPECT_EQ(GS_Colour::createdCount(), counter);
    EXPECT_STREQ(copy->getName(), "Copy of Sky");
    ASSERT_EQ(copy->getNumStops(), 3);
    EXPECT_STREQ(copy->getStop(1)->getName(), "Copy of Sky top");
    EXPECT_STREQ(copy->getStop(2)->getName(), "Copy of Sky end");
    EXPECT_TRUE(copy->getStop(1)->isElement());
    EXPECT_FLOAT_EQ(copy->getStop(1)->getLocation(), 0.4f);
    EXPECT_FLOAT_EQ(copy->getStop(2)->getLocation(), 1.0f);
    EXPECT_EQ(log, "created Copy of Sky\ncreated Copy of Sky top\ncreated Copy of Sky end\n");
}

}  // namespace
