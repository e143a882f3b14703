// Image graphics of PNG files: names from the file, one decode per file while graphics of it
// live, transparency from the pixels, refusal of bad files, colour-space generations, pictures
// decoded into the screen's colour profile.
#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "platform/graphics/ColourSpace.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageIO.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/PngRowWriter.h"
#include "tests/support/TestColourProfile.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

namespace pg = gs::plat::graphics;
using gs::test::captureLog;

namespace {

class CGGraphic : public ::testing::Test {
protected:
    // Decoding is given a slice of wall-clock time per frame; on a busy machine even a tiny
    // picture can outlast it. Cases here get a slice nothing outlasts, so that a use decodes
    // whole; the cases about slicing ask for the real one.
    void SetUp() override
    {
        GS_CG_Graphic::setDecodeSlice(std::chrono::hours(1));
        dir = gs::test::makeTempDir("pngs");
        captureLog([&] { vm = new GS_ViewMan(nullptr, nullptr, nullptr); });
    }
    void TearDown() override
    {
        captureLog([&] { delete vm; });
        GS_CG_Graphic::setDecodeSlice(GS_CG_Graphic::kDecodeSlice);
    }
    // A w × h PNG of one colour, with pixel (0, 0) of alpha `cornerAlpha`.
    std::string writePng(const std::string& name, int w, int h, std::array<std::uint8_t, 4> rgba, int cornerAlpha = 255)
    {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) std::copy(rgba.begin(), rgba.end(), px.begin() + i);
        px[3] = static_cast<std::uint8_t>(cornerAlpha);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(gs::plat::imageio::encodePNG(path, w, h, px.data(), false));
        return path;
    }
    // A w × h opaque PNG of one colour written a row at a time, so that pictures far larger
    // than the test wants to hold in memory cost only their (small) file.
    std::string writeLargePng(const std::string& name, int w, int h)
    {
        const std::string path = (dir / name).string();
        std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
        for (std::size_t i = 0; i < row.size(); i += 3) row[i] = 200, row[i + 1] = 100, row[i + 2] = 50;
        EXPECT_TRUE(gs::test::writePngRows(path, w, h, PNG_COLOR_TYPE_RGB, false, [&](int) { return row.data(); }));
        return path;
    }
    // Uses the graphic until no decode is under way any more; answers whether the last use
    // failed and, in `steps`, how many uses it took.
    static bool loadFully(GS_CG_Graphic& g, int* steps = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int uses = 0;
        bool failed = false;
        do {
            failed = g.ensureLoaded();
            ++uses;
        } while (GS_CG_Graphic::decodesInProgress() > 0 && std::chrono::steady_clock::now() < deadline);
        if (steps != nullptr) *steps = uses;
        return failed;
    }
    std::filesystem::path dir;
    GS_ViewMan* vm = nullptr;
};

TEST_F(CGGraphic, NamedAfterTheFile)
{
    struct Case {
        const char* file;
        const char* name;
    };
    const Case cases[] = {
        {"knob_big.png", "knob_big"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij.png", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"},
        {"ab", "ab"},
        {"abcd", ""},
    };
    for (const Case& c : cases) {
        GS_CG_Graphic g(vm, 1, (dir / c.file).string());
        EXPECT_STREQ(g.getName(), c.name) << c.file;
        EXPECT_STREQ(g.getFilePath(), c.file) << c.file;
    }
}

TEST_F(CGGraphic, OneDecodePerFileWhileGraphicsOfItLive)
{
    const std::string path = writePng("knob.png", 3, 2, {200, 100, 50, 255});
    const int before = GS_CG_Graphic::decodeCount();
    {
        GS_CG_Graphic a(vm, 1, path), b(vm, 2, path);
        captureLog([&] {
            EXPECT_FALSE(a.ensureLoaded());
            EXPECT_FALSE(b.ensureLoaded());
        });
        EXPECT_EQ(GS_CG_Graphic::decodeCount(), before + 1);
        EXPECT_EQ(a.getCGImage(), b.getCGImage());
        EXPECT_EQ(a.getWidth(), 3);
        EXPECT_EQ(a.getHeight(), 2);
    }
    EXPECT_EQ(GS_CG_Graphic::liveCount(), 0);
    GS_CG_Graphic c(vm, 3, path);
    captureLog([&] { c.loadIfNeeded(); });
    EXPECT_EQ(GS_CG_Graphic::decodeCount(), before + 2) << "the cache went with the last graphic";
}

TEST_F(CGGraphic, TransparencyComesFromThePixels)
{
    struct Case {
        int cornerAlpha;
        bool transparent;
        pg::Image::Alpha alpha;
    };
    const Case cases[] = {{255, false, pg::Image::Alpha::noneSkipLast}, {254, true, pg::Image::Alpha::premultipliedLast}};
    for (const Case& c : cases) {
        const std::string path = writePng(fmt::format("t{}.png", c.cornerAlpha), 2, 2, {255, 0, 0, 255}, c.cornerAlpha);
        GS_CG_Graphic g(vm, 1, path);
        captureLog([&] { g.loadIfNeeded(); });
        ASSERT_TRUE(g.isLoaded());
        EXPECT_EQ(g.hasTransparency(), c.transparent) << c.cornerAlpha;
        EXPECT_EQ(g.getCGImage()->alpha(), c.alpha) << c.cornerAlpha;
    }
}

TEST_F(CGGraphic, BadFilesAreLoggedRefusedAndTriedAgain)
{
    const std::string junk = (dir / "broken.png").string();
    std::ofstream(junk) << "this is not a picture";
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {{junk, "not a PNG"}, {(dir / "missing.png").string(), "no such file"}};
    for (const Case& c : cases) {
        GS_CG_Graphic g(vm, 1, c.path);
        const std::string file = std::filesystem::path(c.path).filename().string();
        const std::string log = captureLog([&] { EXPECT_TRUE(g.ensureLoaded()) << c.why; });
        EXPECT_NE(log.find("Error! loading " + file + " failed!"), std::string::npos) << log;
        EXPECT_TRUE(g.hasFailed());
        EXPECT_FALSE(g.hasTransparency());
        GS_CG_Context ctx(8, 8);
        // Each use tries again; the line is not repeated while the file keeps failing.
        const std::string again = captureLog([&] {
            g.drawSimple(&ctx, {0, 0, 8, 8}, 0);
            g.drawSimple(&ctx, {0, 0, 8, 8}, 0);
        });
        EXPECT_EQ(again.find("Error! loading"), std::string::npos) << again;
        EXPECT_TRUE(g.hasFailed());
        EXPECT_PIXEL(ctx, 4, 4, 0, 0, 0, 0);
    }
    // Once the file is readable the repeats are reported with the load.
    const std::string mended = (dir / "mended.png").string();
    std::ofstream(mended) << "not yet";
    GS_CG_Graphic g(vm, 1, mended);
    captureLog([&] {
        g.ensureLoaded();
        g.ensureLoaded();
        g.ensureLoaded();
    });
    writePng("mended.png", 2, 2, {0, 0, 255, 255});
    const std::string log = captureLog([&] { EXPECT_FALSE(g.ensureLoaded()); });
    EXPECT_NE(log.find("failed! repeated 2 times"), std::string::npos) << log;
    EXPECT_TRUE(g.isLoaded());
}

TEST_F(CGGraphic, CachedPictureOfAnOlderColourSpaceIsLoggedAndStillShown)
{
    const std::string path = writePng("face.png", 4, 4, {0, 255, 0, 255});
    GS_CG_Graphic first(vm, 1, path);
    captureLog([&] { first.loadIfNeeded(); });
    vm->countColourSpaceSwitch();
    GS_CG_Graphic second(vm, 2, path);
    const std::string log = captureLog([&] { second.loadIfNeeded(); });
    EXPECT_NE(log.find("Pic face.png has wrong ColourSpace (0 - 1)"), std::string::npos) << log;
    EXPECT_EQ(second.getCGImage(), first.getCGImage());

    GS_CG_Context ctx(8, 8);
    captureLog([&] { second.draw(&ctx, {2, 2, 4, 4}, 0, 0, 0, 0, 1); });
    EXPECT_PIXEL(ctx, 3, 3, 0, 255, 0, 255);
    EXPECT_PIXEL(ctx, 1, 1, 0, 0, 0, 0);
}

// Pictures are decoded into the profile of the current colour space: an sRGB picture takes the
// linear light of its values on the linear test screen, a picture that embeds the screen's
// profile keeps its values, one whose own profile cannot be used is taken as sRGB with a line.
// In device RGB (no profile) every picture keeps the values it stores.
TEST_F(CGGraphic, PicturesAreDecodedIntoTheScreensProfile)
{
    const std::vector<std::uint8_t> screenProfile = gs::test::linearScreenProfile("Linear Test Screen");
    std::vector<std::uint8_t> withoutCurves = gs::test::linearScreenProfile("No Curves");
    {
        // An RGB profile that PNG accepts but no conversion can use: its tone curves are gone.
        cmsHPROFILE broken = cmsOpenProfileFromMem(withoutCurves.data(), static_cast<cmsUInt32Number>(withoutCurves.size()));
        for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) cmsWriteTag(broken, tag, nullptr);
        withoutCurves = gs::test::profileBytes(broken);
    }
    const struct {
        const char* file;
        std::vector<std::uint8_t> ownProfile;
        int onTheScreen;
        const char* line;
    } cases[] = {
        {"srgb.png", {}, 55, nullptr},
        {"own.png", screenProfile, 128, nullptr},
        {"broken.png", withoutCurves, 55, "Pic broken.png: its own colour profile is refused ("},
    };
    const std::uint8_t row[3] = {128, 128, 128};
    std::string reason;
    const auto screen = pg::ColourSpace::fromICCProfile(screenProfile, &reason);
    ASSERT_NE(screen, nullptr) << reason;
    for (const auto& space : {screen, pg::ColourSpace::deviceRGB()}) {
        pg::setCurrentColourSpace(space);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " in " + space->name().value_or("?"));
            const std::string path = (dir / c.file).string();
            ASSERT_TRUE(gs::test::writePngRows(path, 1, 1, PNG_COLOR_TYPE_RGB, false, [&](int) { return row; },
                                               {c.ownProfile, 0}));
            GS_CG_Graphic g(vm, 1, path);
            const std::string log = captureLog([&] { EXPECT_FALSE(loadFully(g)); });
            std::uint8_t pixel[4] = {};
            ASSERT_NE(g.getCGImage(), nullptr);
            g.getCGImage()->pixel(0, 0, pixel);
            EXPECT_NEAR(pixel[0], space == screen ? c.onTheScreen : 128, 1);
            EXPECT_EQ(pixel[0], pixel[2]);
            EXPECT_EQ(pixel[3], 255);
            const bool lined = space == screen && c.line != nullptr;
            EXPECT_EQ(log.find(lined ? c.line : "colour profile") != std::string::npos, lined) << log;
        }
    }
    pg::setCurrentColourSpace(nullptr);
}

TEST(CGGraphicGamma, OptionsMapToGammaAndOthersToOne)
{
    const std::pair<int, float> cases[] = {{0, 1.3f}, {1, 1.15f}, {2, 1.0f}, {3, 0.9f}, {4, 0.8f}, {7, 1.0f}, {-1, 1.0f}};
    for (const auto& [index, gamma] : cases) EXPECT_FLOAT_EQ(GS_CG_Graphic::gammaForOption(index), gamma) << index;
}

// Each graphic that remade its picture tells the controls (message kGraphicChanged with itself as data);
// one that had none loaded stays quiet.
TEST_F(CGGraphic, UnloadingTellsTheControlsOfEachRemadePicture)
{
    struct Control : GS_Object {
        void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t, void* data) override
        {
            if (message == GS_Message::kGraphicChanged && data == sender) redrawn.push_back(sender);
        }
        std::vector<GS_Object*> redrawn;
    } control;
    control.typeMask = 0x800;
    control.setHost(vm->getObjectHost());
    auto* loaded = new GS_CG_Graphic(vm, 1, writePng("a.png", 2, 2, {1, 2, 3, 255}));
    auto* idle = new GS_CG_Graphic(vm, 2, writePng("b.png", 2, 2, {1, 2, 3, 255}));
    auto* second = new GS_CG_Graphic(vm, 3, writePng("c.png", 2, 2, {1, 2, 3, 255}));
    captureLog([&] {
        vm->addGraphic(loaded);
        vm->addGraphic(idle);
        vm->addGraphic(second);
        loaded->loadIfNeeded();
        second->loadIfNeeded();
        EXPECT_FALSE(vm->getGraphicsRoot()->unloadImages(true));
    });
    EXPECT_EQ(control.redrawn, (std::vector<GS_Object*>{loaded, second}));
    EXPECT_TRUE(second->isLoaded());
    EXPECT_FALSE(idle->isLoaded());
    control.setHost(nullptr);
}

TEST_F(CGGraphic, UnloadDecodesAgainAndReleaseLeavesNothing)
{
    const std::string path = writePng("strip.png", 2, 2, {10, 20, 30, 255});
    GS_CG_Graphic g(vm, 1, path);
    captureLog([&] { g.loadIfNeeded(); });
    const int before = GS_CG_Graphic::decodeCount();
    captureLog([&] { EXPECT_FALSE(g.unloadImages(false)); });
    EXPECT_EQ(GS_CG_Graphic::decodeCount(), before + 1);
    EXPECT_TRUE(g.isLoaded());
    EXPECT_FALSE(g.releaseImages(false));
    EXPECT_FALSE(g.isLoaded());
}


// What one picture may cost: at most 4096 pixels per side (so 64 MiB decoded). A picture
// beyond it is refused at its header with one line, and nothing is allocated for it; the
// 2400 × 1200 of a skin at 200 % loads (pictures at the limit load in the budget's test).
TEST_F(CGGraphic, PicturesBeyondTheLimitsAreRefusedAtTheirHeader)
{
    struct Case {
        const char* file;
        int w, h;
        bool refused;
    };
    const Case cases[] = {
        {"bomb.png", 8192, 8192, true},       // a quarter of a megabyte that would decode to 256 MiB
        {"wide.png", 4097, 1, true},
        {"tall.png", 1, 4097, true},
        {"skin200.png", 2400, 1200, false},
    };
    for (const Case& c : cases) {
        const std::string path = writeLargePng(c.file, c.w, c.h);
        const std::uint64_t before = GS_CG_Graphic::decodedBytes();
        const int starts = GS_CG_Graphic::decodeStarts();
        GS_CG_Graphic g(vm, 1, path);
        const std::string log = captureLog([&] { EXPECT_EQ(loadFully(g), c.refused) << c.file; });
        EXPECT_EQ(g.isLoaded(), !c.refused) << c.file;
        if (c.refused) {
            EXPECT_EQ(log, fmt::format("Error! picture {} refused: declared size {} x {} is beyond the limits (at most "
                                       "4096 pixels per side and 64 MiB)\n",
                                       c.file, c.w, c.h))
                << log;
            EXPECT_EQ(GS_CG_Graphic::decodeStarts(), starts) << c.file;
            EXPECT_EQ(GS_CG_Graphic::decodedBytes(), before) << c.file;
        } else {
            EXPECT_EQ(log.find("Error!"), std::string::npos) << log;
            EXPECT_EQ(GS_CG_Graphic::decodedBytes(), before + std::uint64_t(c.w) * c.h * 4) << c.file;
            std::uint8_t px[4];
            g.getCGImage()->pixel(c.w - 1, c.h - 1, px);
            EXPECT_EQ(px[0], 200);
            EXPECT_EQ(px[2], 50);
        }
        captureLog([&] { g.releaseImages(false); });
        EXPECT_EQ(GS_CG_Graphic::decodedBytes(), before) << c.file;
    }
}

// A large picture is decoded a slice at a time: the first use leaves it on its way (drawn as
// nothing yet) and later uses take it on until it is in, whole.
TEST_F(CGGraphic, LargePicturesArriveOverSeveralSlices)
{
    GS_CG_Graphic::setDecodeSlice(GS_CG_Graphic::kDecodeSlice);
    const std::string path = writeLargePng("large.png", 2400, 1200);
    GS_CG_Graphic g(vm, 1, path);
    captureLog([&] { EXPECT_FALSE(g.ensureLoaded()); });
    EXPECT_FALSE(g.isLoaded());
    EXPECT_EQ(GS_CG_Graphic::decodesInProgress(), 1);
    EXPECT_EQ(g.getWidth(), 2400);  // the declared size is known at once
    int steps = 0;
    captureLog([&] { EXPECT_FALSE(loadFully(g, &steps)); });
    EXPECT_GT(steps, 1);
    ASSERT_TRUE(g.isLoaded());
    std::uint8_t px[4];
    g.getCGImage()->pixel(2399, 1199, px);
    EXPECT_EQ(px[1], 100);
}

// A picture still arriving when the screen's colour space changes starts again in the new
// space, so that it does not arrive in the old one after the reload the change asked for.
TEST_F(CGGraphic, APictureArrivingWhenTheSpaceChangesStartsAgainInTheNewOne)
{
    GS_CG_Graphic::setDecodeSlice(GS_CG_Graphic::kDecodeSlice);
    const std::string path = writeLargePng("large.png", 2400, 1200);
    GS_CG_Graphic g(vm, 1, path);
    captureLog([&] { EXPECT_FALSE(g.ensureLoaded()); });
    ASSERT_EQ(GS_CG_Graphic::decodesInProgress(), 1);
    const int started = GS_CG_Graphic::decodeStarts();
    std::string reason;
    pg::setCurrentColourSpace(pg::ColourSpace::fromICCProfile(gs::test::linearScreenProfile("Linear"), &reason));
    captureLog([&] { EXPECT_FALSE(loadFully(g)); });
    pg::setCurrentColourSpace(nullptr);
    EXPECT_EQ(GS_CG_Graphic::decodeStarts(), started + 1);
    ASSERT_TRUE(g.isLoaded());
    std::uint8_t px[4];
    g.getCGImage()->pixel(2399, 1199, px);
    EXPECT_NEAR(px[0], gs::test::linearOfSRGB(200), 1);
    EXPECT_NEAR(px[1], gs::test::linearOfSRGB(100), 1);
}

// The decoded pictures of the process take at most 256 MiB together: a fifth picture of
// 64 MiB is refused with one line while four live, and loads once one of them has gone.
TEST_F(CGGraphic, ThePicturesOfTheProcessShareOneBudget)
{
    const std::string first = writeLargePng("p0.png", 4096, 4096);
    std::vector<std::unique_ptr<GS_CG_Graphic>> pictures;
    for (int i = 0; i < 5; ++i) {
        const std::string path = (dir / fmt::format("p{}.png", i)).string();
        if (i > 0) std::filesystem::copy_file(first, path);
        pictures.push_back(std::make_unique<GS_CG_Graphic>(vm, i, path));
    }
    const std::uint64_t before = GS_CG_Graphic::decodedBytes();
    ASSERT_EQ(before, 0u) << "another test left pictures alive";
    captureLog([&] {
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(loadFully(*pictures[static_cast<std::size_t>(i)])) << i;
    });
    const std::string log = captureLog([&] { EXPECT_TRUE(loadFully(*pictures[4])); });
    EXPECT_EQ(log, "Error! picture p4.png refused: the editor's pictures would take more than 256 MiB\n") << log;
    EXPECT_EQ(captureLog([&] { EXPECT_TRUE(loadFully(*pictures[4])); }), "") << "logged once";

    captureLog([&] { pictures[0]->releaseImages(false); });
    captureLog([&] { EXPECT_FALSE(loadFully(*pictures[4])); });
    EXPECT_TRUE(pictures[4]->isLoaded());
    EXPECT_EQ(GS_CG_Graphic::decodedBytes(), std::uint64_t{256} << 20);
}

// A picture that failed to decode is not decoded again while its file stays the same (size
// and time), however often it is used; a new time on the file brings one decode more.
TEST_F(CGGraphic, AFailedPictureIsNotDecodedAgainUntilItsFileChanges)
{
    const std::string whole = writeLargePng("whole.png", 2048, 2048);
    const std::string path = (dir / "truncated.png").string();
    {
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    const int starts = GS_CG_Graphic::decodeStarts();
    GS_CG_Graphic g(vm, 1, path);
    const std::string line = "Error! loading truncated.png failed!\n";
    std::string log = captureLog([&] { EXPECT_TRUE(loadFully(g)); });
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(GS_CG_Graphic::decodeStarts(), starts + 1);

    GS_CG_Context ctx(8, 8);
    GS_CG_Graphic other(vm, 2, path);  // a graphic of its own finds the failure remembered
    log = captureLog([&] {
        for (int use = 0; use < 20; ++use) {
            g.drawSimple(&ctx, {0, 0, 8, 8}, 0);
            g.getWidth();
            g.ensureLoaded();
            other.ensureLoaded();
        }
    });
    EXPECT_EQ(GS_CG_Graphic::decodeStarts(), starts + 1);
    EXPECT_TRUE(g.hasFailed());
    EXPECT_EQ(log, line) << "the other graphic's one line, nothing from the first";

    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    captureLog([&] { EXPECT_TRUE(loadFully(g)); });
    EXPECT_EQ(GS_CG_Graphic::decodeStarts(), starts + 2);
}

// A graphic nobody released: the exit line counts it, and only it.
GS_CHILD_SCENARIO(cg_graphic_left_at_exit)
{
    auto* vm = new GS_ViewMan(nullptr, nullptr, nullptr);
    new GS_CG_Graphic(vm, 1, "/nowhere/left.png");
    delete new GS_CG_Graphic(vm, 2, "/nowhere/released.png");
    return GS_CG_Graphic::liveCount() == 1 ? 0 : 1;
}

TEST(CGGraphicExit, TheGraphicsLeftAtExitAreCounted)
{
    const gs::test::ChildResult child = gs::test::runChild("cg_graphic_left_at_exit", {{"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_NE(child.err.find("imagesused after destruction of static memory: 1\n"), std::string::npos) << child.err;
}

}  // namespace
