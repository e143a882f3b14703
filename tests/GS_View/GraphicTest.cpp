/*
 * Tests the graphic classes: multi-frame graphics, their script records and properties, how a
 * frame is chosen from a value, pixel adjustments, picture loading, and finding graphics by theme
 * through the view manager. RecordingGraphic appends each draw call to a vector the test owns, so
 * a test can see which frames a multi-frame graphic drew and with what value, angle and alpha.
 * TestImage is a PNG graphic that never reads a file; it only marks itself loaded when asked to
 * load. Frames handed to addChild are created with new and never deleted by the tests, while a
 * refused child is deleted by the test itself.
 */
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// "<prefix><i>" in a fixed buffer.
std::array<char, 16> numbered(const char* prefix, int i)
{
    // Value-initialised, so the buffer is zero-filled; snprintf truncates anything longer than 15
    // characters and always leaves a terminator.
    std::array<char, 16> name{};
    std::snprintf(name.data(), name.size(), "%s%d", prefix, i);
    return name;
}

struct DrawCall {
    std::string name;
    float value, angle, alpha;
};

// A graphic that records how it is drawn.
struct RecordingGraphic : GS_Graphic {
    // The name is set after the base constructor runs, so it replaces whatever name the base gave
    // the graphic.
    RecordingGraphic(const char* n, std::vector<DrawCall>* log) : GS_Graphic(nullptr, 0), calls(log) { setName(n); }
    void draw(GS_Context*, const GS_Rect&, std::int32_t, std::int32_t, float value, float angle, float alpha) override
    {
        // The DrawCall is filled in member order: name, value, angle, alpha.
        calls->push_back({getName(), value, angle, alpha});
    }
    std::vector<DrawCall>* calls;
};

struct TestImage : GS_PngGraphic {
    TestImage() : GS_PngGraphic(nullptr, 0) {}
    // Only loadIfNeeded sets loaded, so isLoaded shows exactly which images a load message
    // reached.
    bool isLoaded() override { return loaded; }
    bool ensureLoaded() override { return false; }
    void loadIfNeeded() override { loaded = true; }
    void draw(GS_Context*, const GS_Rect&, std::int32_t, std::int32_t, float, float, float) override {}
    bool loaded = false;
};

// Each call makes its own temporary directory, so several calls in one test do not share a file.
std::string writeRecords(GS_Graphic& g)
{
    const auto path = gs::test::makeTempDir("graphic") / "records.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    // The open FILE* goes in as the message's data pointer; the graphic writes its records into
    // it.
    g.receiveMessage(nullptr, GS_Message::kWriteScriptRecords, 0, file);
    // The file is closed before it is read back, so everything written has been flushed.
    std::fclose(file);
    return gs::test::readFile(path);
}

TEST(Graphic, NewGraphicsAreNumberedShapes)
{
    // The created count is global and runs on across tests, so the expectations are relative to
    // the value taken here.
    const std::int32_t counter = GS_Graphic::createdCount();
    std::vector<DrawCall> calls;
    RecordingGraphic a("", &calls);
    GS_MultiFrameGraphic multi(nullptr, 0);
    // Both a and multi raise the count by one each.
    EXPECT_EQ(GS_Graphic::createdCount(), counter + 2);
    // multi is the second graphic made after the snapshot, so its default name carries the number
    // counter + 1.
    EXPECT_EQ(multi.getName(), "Shape " + std::to_string(counter + 1));
    EXPECT_EQ(multi.typeMask, 0x101400u);
    EXPECT_EQ(multi.getWidth(), 256);
    EXPECT_EQ(multi.getHeight(), 256);
    EXPECT_TRUE(multi.isScalable());
    EXPECT_EQ(multi.getGraphicKind(), 0);
    EXPECT_STREQ(a.getTypeName(), "no type");
    EXPECT_STREQ(multi.getTypeName(), "multi");
    TestImage image;
    EXPECT_STREQ(image.getTypeName(), "png");
    EXPECT_EQ(image.getGraphicKind(), 1);
    EXPECT_STREQ(image.getFilePath(), "not yet");
}

TEST(Graphic, MultiFrameRecordsAreWrittenByteForByte)
{
    GS_MultiFrameGraphic multi(nullptr, 0);
    multi.setName("knob");
    // With no users the write message produces an empty file.
    EXPECT_EQ(writeRecords(multi), "");  // no users: nothing written
    multi.addUser();
    std::string records;
    // The log is captured so that the adjustment properties it reports can be checked separately
    // from the file.
    const std::string log = gs::test::captureLog([&] { records = writeRecords(multi); });
    EXPECT_EQ(records,
              "\n\nGRAPHIC name='knob' path='0' type='multi'"
              "\nGR_PROPERTY graphic='knob' name='width' id='0' value='256.00'"
              "\nGR_PROPERTY graphic='knob' name='height' id='0' value='256.00'"
              "\nGR_PROPERTY graphic='knob' name='scalable' id='0' value='yes'"
              "\nGR_PROPERTY graphic='knob' name='Exposure' id='0' value='0.00'"
              "\nGR_PROPERTY graphic='knob' name='Offset' id='0' value='0.00'"
              "\nGR_PROPERTY graphic='knob' name='Gamma' id='0' value='0.00'"
              "\nGR_PROPERTY graphic='knob' name='Hue' id='0' value='0.00'");
    // The log numbers the adjustment properties from 0 to 4.
    EXPECT_EQ(log, "0 knob Property Exposure\n1 knob Property Offset\n2 knob Property Gamma\n3 knob Property Hue\n"
                   "4 knob Property Saturation\n");
}

TEST(Graphic, PropertyRecordsAreRead)
{
    GS_MultiFrameGraphic g(nullptr, 0);
    struct Case {
        const char* name;
        const char* value;
        bool scalable;
        float width;
    };
    // All cases run in order on one graphic, so each row expects the state that the earlier rows
    // left behind. "YES" and "yes" turn scalable on, while "no" and "on" turn it off. Widths of
    // "0" and "abc" leave the earlier 256, and "12.5" is taken.
    const Case cases[] = {
        {"scalable", "no", false, 256},  {"scalable", "YES", true, 256},  {"scalable", "on", false, 256},
        {"scalable", "yes", true, 256},  {"width", "0", true, 256},
        {"width", "abc", true, 256},     {"width", "12.5", true, 12.5f},
    };
    for (const Case& c : cases) {
        g.setProperty(c.name, 0, c.value);
        EXPECT_EQ(g.isScalable(), c.scalable) << c.name << " " << c.value;
        EXPECT_EQ(g.getWidth(), c.width) << c.name << " " << c.value;
    }
    g.setProperty("Saturation", 0, "1.5");
    // Adjustment properties are matched by name and stored in the adjustments array at their
    // index.
    EXPECT_EQ(g.adjustments[GS_Graphic::kSaturation], 1.5f);
}

TEST(Graphic, FramesAreOrderedByNameAndRefuseOtherObjects)
{
    std::vector<DrawCall> calls;
    GS_MultiFrameGraphic strip(nullptr, 0);
    // The frames are added out of order and come back sorted by name: knob_00, knob_01, knob_02.
    for (const char* n : {"knob_02", "knob_00", "knob_01"}) strip.addChild(new RecordingGraphic(n, &calls));
    EXPECT_EQ(strip.getNumFrames(), 3);
    char name[32];
    for (int i = 0; i < 3; ++i) {
        strip.getFrameName(i, name, sizeof name);
        EXPECT_EQ(std::string(name), "knob_0" + std::to_string(i));
    }
    // An index past the end answers the name of the last frame rather than nothing.
    strip.getFrameName(9, name, sizeof name);
    EXPECT_STREQ(name, "knob_02");
    EXPECT_EQ(strip.getFrameIndex("knob_01"), 1);
    EXPECT_EQ(strip.findFrame("knob_03"), nullptr);

    struct NotAGraphic : GS_GuiObject {
        NotAGraphic() : GS_GuiObject(nullptr) {}
    };
    auto* stranger = new NotAGraphic;
    // The object is refused with a log line and not adopted. That is why the test deletes it
    // itself and why the frame and child counts stay at 3.
    const std::string log = gs::test::captureLog([&] { strip.addChild(stranger); });
    EXPECT_EQ(log, "TROUBLE in GS_Graphic::add! you can only add GS_Graphics as children of GS_Graphic.. right? call will "
                   "be ignored\n");
    EXPECT_EQ(strip.getNumFrames(), 3);
    EXPECT_EQ(strip.countChildren(), 3);
    delete stranger;
}

TEST(Graphic, FrameChoiceInPlainLedAndRotationModes)
{
    std::vector<DrawCall> calls;
    GS_MultiFrameGraphic plain(nullptr, 0);
    for (int i = 0; i < 5; ++i) plain.addChild(new RecordingGraphic(numbered("f", i).data(), &calls));
    // With five frames the expectations fit rounding value × 4: 0.6 × 4 = 2.4 gives f2 and 0.63 ×
    // 4 = 2.52 gives f3.
    plain.drawSimple(nullptr, {}, 0.6f);
    plain.drawSimple(nullptr, {}, 0.63f);
    plain.drawSimple(nullptr, {}, -3);  // no frame for a negative value
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "f2");
    EXPECT_EQ(calls[1].name, "f3");

    calls.clear();
    GS_MultiFrameGraphic led(nullptr, 0);
    // The name ending "_LED" is what makes isLED true.
    led.setName("lamp_LED");
    EXPECT_TRUE(led.isLED());
    for (int i = 0; i < 3; ++i) led.addChild(new RecordingGraphic(numbered("l", i).data(), &calls));
    // In LED mode the frame value set here picks the frames, not the value passed to drawSimple.
    // With three frames, 0.75 × 2 = 1.5 draws l1 fully and l2 at the 0.5 that is left over.
    led.setFrameValue(0.75f);
    led.drawSimple(nullptr, {}, 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "l1");
    EXPECT_EQ(calls[0].alpha, 1);
    EXPECT_EQ(calls[1].name, "l2");
    EXPECT_EQ(calls[1].alpha, 0.5f);

    calls.clear();
    GS_MultiFrameGraphic dial(nullptr, 0);
    // The "_rot30" suffix in the name gives the rotation step of 30.
    dial.setName("dial_rot30");
    EXPECT_EQ(dial.getRotationStep(), 30);
    for (int i = 0; i < 4; ++i) dial.addChild(new RecordingGraphic(numbered("d", i).data(), &calls));
    // With four frames, 0.5 × 3 = 1.5 falls between d1 and d2. Both are drawn at opposite angles
    // of −5 and 5, and the second at half alpha.
    dial.drawSimple(nullptr, {}, 0.5f);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "d1");
    EXPECT_FLOAT_EQ(calls[0].angle, -5);
    EXPECT_EQ(calls[1].name, "d2");
    EXPECT_FLOAT_EQ(calls[1].angle, 5);
    EXPECT_FLOAT_EQ(calls[1].alpha, 0.5f);
}

TEST(Graphic, AValueThatIsNoNumberChoosesTheFirstFrame)
{
    std::vector<DrawCall> calls;
    GS_MultiFrameGraphic plain(nullptr, 0);
    for (int i = 0; i < 4; ++i) plain.addChild(new RecordingGraphic(numbered("f", i).data(), &calls));
    GS_MultiFrameGraphic dial(nullptr, 0);
    dial.setName("dial_rot30");
    for (int i = 0; i < 4; ++i) dial.addChild(new RecordingGraphic(numbered("d", i).data(), &calls));
    // NaN and both infinities are each expected to draw only the first frame, with a value of 0,
    // in plain and in rotation mode alike.
    for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
        calls.clear();
        plain.drawSimple(nullptr, {}, v);
        dial.drawSimple(nullptr, {}, v);
        ASSERT_EQ(calls.size(), 2u) << v;
        EXPECT_EQ(calls[0].name, "f0");
        EXPECT_EQ(calls[0].value, 0);
        EXPECT_EQ(calls[1].name, "d0");
    }
}

TEST(Graphic, LedFrameValueAsksControlsToRedraw)
{
    GS_ObjectHost host(16);
    struct Control : GS_Object {
        void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t, void* data) override
        {
            if (message == GS_Message::kGraphicChanged && data == sender) ++redraws;
        }
        int redraws = 0;
    } control;
    // The control joins the same host as the LED; the test counts only kGraphicChanged messages
    // whose data is the sender.
    control.typeMask = 0x800;
    control.setHost(&host);
    GS_MultiFrameGraphic led(nullptr, 0);
    led.setName("x_LED");
    led.setHost(&host);
    // Changing an LED's frame value notifies the host's controls once.
    led.setFrameValue(0.5f);
    EXPECT_EQ(control.redraws, 1);
    // Both objects leave the host before it goes out of scope, in reverse order of joining.
    led.setHost(nullptr);
    control.setHost(nullptr);
}

TEST(Graphic, AdjustmentsOfImagePixels)
{
    TestImage image;
    std::uint8_t px[8] = {200, 100, 50, 255, 10, 10, 10, 128};
    std::uint8_t copy[8];
    std::memcpy(copy, px, 8);
    // With every adjustment at zero the pixels are left unchanged. The 128 alpha of the second
    // pixel makes the image report transparency.
    image.applyAdjustments(px, 2, 1.0f);
    EXPECT_EQ(std::memcmp(px, copy, 8), 0);
    EXPECT_TRUE(image.hasTransparency());

    std::uint8_t opaque[4] = {200, 100, 50, 255};
    image.adjustments[GS_Graphic::kExposure] = 3;
    std::string log = gs::test::captureLog([&] { image.applyAdjustments(opaque, 1, 1.0f); });
    // Red clamps at 255 while green and blue double from 100 and 50.
    EXPECT_EQ((std::vector<int>{opaque[0], opaque[1], opaque[2], opaque[3]}), (std::vector<int>{255, 200, 100, 255}));
    // hasTransparency follows the last buffer adjusted, which here is fully opaque.
    EXPECT_FALSE(image.hasTransparency());
    EXPECT_EQ(log, std::string(image.getName()) + " Adjustment 0 = 3.00\n");

    // Adjustments add up from the ancestors; greys stay grey under a hue shift.
    GS_MultiFrameGraphic group(nullptr, 0);
    // The group owns the child once it is added, so the child is never deleted here.
    auto* child = new TestImage;
    group.addChild(child);
    group.adjustments[GS_Graphic::kHue] = 90;
    EXPECT_EQ(child->getAccumulatedAdjustment(GS_Graphic::kHue), 90);
    // Index 7 answers 0 when no ancestor sets it.
    EXPECT_EQ(child->getAccumulatedAdjustment(7), 0);
    std::uint8_t grey[4] = {128, 128, 128, 255};
    gs::test::captureLog([&] { child->applyAdjustments(grey, 1, 1.0f); });
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
}

TEST(Graphic, ImageLoaderMessageLoadsAtMostTenImages)
{
    // Each image takes one user so that the load message acts on it. The shared counter caps the
    // loads at ten, so images 10 and 11 stay unloaded.
    std::vector<TestImage> images(12);
    std::int32_t counter = 0;
    for (auto& image : images) {
        image.addUser();
        image.receiveMessage(nullptr, GS_Message::kLoadPictures, 0, &counter);
    }
    EXPECT_EQ(counter, 10);
    EXPECT_TRUE(images[9].isLoaded());
    EXPECT_FALSE(images[10].isLoaded());
    images[3].setFilePath("knob.png");
    // The search walks only an image and its linked siblings; elements of a vector are not linked,
    // so image 0 does not find image 3.
    EXPECT_EQ(images[0].findByFilePath("knob.png"), nullptr);  // not linked as siblings
    EXPECT_EQ(images[3].findByFilePath("knob.png"), &images[3]);
}

TEST(Graphic, ViewManagerFindsGraphicsByTheme)
{
    GS_ViewMan* vm = nullptr;
    // Construction logs, and the log is swallowed so it does not clutter the test output.
    gs::test::captureLog([&] { vm = new GS_ViewMan(nullptr, nullptr, nullptr); });
    std::vector<DrawCall> calls;
    struct Themed : RecordingGraphic {
        // The graphic's id holds its theme number.
        Themed(const char* n, std::int32_t theme, std::vector<DrawCall>* log) : RecordingGraphic(n, log) { id = theme; }
    };
    auto* base = new Themed("Lock", 0, &calls);
    auto* themed = new Themed("Lock", 2, &calls);
    auto* only = new Themed("Only0", 0, &calls);
    // The view manager takes ownership, and deleting it releases all three graphics.
    vm->addGraphic(base);
    vm->addGraphic(themed);
    vm->addGraphic(only);
    // The first graphic added becomes the root of the graphics list.
    EXPECT_EQ(vm->getGraphicsRoot(), base);
    EXPECT_EQ(vm->findGraphic("Lock"), base);
    vm->setCurrentTheme(2);
    // With theme 2 current, the graphic carrying that theme wins; Only0 has no theme-2 version and
    // falls back to its theme-0 entry.
    EXPECT_EQ(vm->findGraphic("Lock"), themed);
    EXPECT_EQ(vm->findGraphic("Only0"), only);
    EXPECT_EQ(vm->findGraphic("none"), nullptr);
    const std::string log = gs::test::captureLog([&] { delete vm; });
    // Any "still alive" line in the teardown log would mean some object outlived the view manager.
    EXPECT_EQ(log.find("still alive"), std::string::npos) << log;
}

}  // namespace
