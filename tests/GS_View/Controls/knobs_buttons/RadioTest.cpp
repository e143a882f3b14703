// The button group: which switch a click flips (the click pitch, the bit a gapped maximum
// names, the ports in order), the packed value it draws (lit cells, the foreground's frame,
// borders and texts), the group without parameters, its context menu, eight ports of 31 bits
// each, and its records in GUI Scripts.
#include "GS_View/Controls/knobs_buttons/GS_View_Radio.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RecordingGraphic;
using gs::test::written;
using GS_Modifiers::kControl;
using gs::test::kBlue;
using gs::test::kGreen;
using gs::test::kRed;

// Slots of the group.
enum RadioColour { kBackground, kBorder, kText, kBackgroundHilite, kTextHilite };
enum RadioGraphic { kRadioBackground, kRadioForeGround };

// A software context that also records each text with the colour it is drawn in.
class TextContext : public gs::test::SoftwareContext {
public:
    TextContext(int w, int h) { setSize(w, h); }
    struct Text {
        std::string text;
        GS_Rect rect;
        GS_Colour* colour;
    };
    void setColour(GS_Colour* c) override
    {
        colour = c;
        SoftwareContext::setColour(c);
    }
    void drawText(const char* text, const GS_Rect& r, std::int32_t, std::int32_t) override
    {
        texts.push_back({text, r, colour});
    }
    std::vector<Text> texts;
    GS_Colour* colour = nullptr;
};

// One bound port: its number, its parameter's maximum and value.
struct Bound {
    std::int32_t port;
    float maximum;
    float value;
};

class RadioTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // The parameters of `bound` (one per port, named "R<port + 1>"), then the group at `rect`
    // with them connected, drawn once so that the mouse knows its switches.
    GS_View_Radio* group(const std::vector<Bound>& bound, GS_Rect rect = {10, 10, 30, 30})
    {
        static const char* const kNames[] = {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8"};
        for (const Bound& b : bound)
            indices[b.port] = view->addParameter(module, kNames[b.port], kNames[b.port], 0, 0, b.maximum, b.value);
        auto* r = place<GS_View_Radio>("Radio/Buttongroup", rect);
        if (r == nullptr) return nullptr;
        captureLog([&] {
            for (const Bound& b : bound) r->connectParameterPort(b.port, &view->record(indices[b.port]));
        });
        gs::test::SoftwareContext context;
        context.setSize(400, 300);
        r->draw(&context);
        return r;
    }
    // Every value written to the engine: (parameter, value).
    std::vector<std::pair<std::int32_t, float>> sent() const { return view->writtenPairs(); }

    std::int32_t indices[GS_View_Radio::kPortCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// --- the mouse -----------------------------------------------------------------------------------

// A click finds its switch with the pitch h / (n + 0.5), walks the connected ports in order and
// flips the bit the switch stands for in that port's parameter.
TEST_F(RadioTest, AClickFlipsTheBitOfTheSwitchUnderIt)
{
    const struct {
        const char* why;
        std::vector<Bound> bound;
        float height;
        float below;          // the click's distance below the group's top
        bool doubleClick;
        std::int32_t port;    // -1: nothing is sent
        float sent;
    } cases[] = {
        {"only Radio 4, maximum 3: the top pitch of 12 flips bit 0", {{3, 3, 0}}, 30, 1, false, 3, 1},
        {"just above the second switch", {{3, 3, 0}}, 30, 11, false, 3, 1},
        {"12 to 24 pixels flip bit 1", {{3, 3, 0}}, 30, 12, false, 3, 2},
        {"the second switch's last pixel", {{3, 3, 0}}, 30, 23, false, 3, 2},
        {"below 24 pixels nothing reacts, though bit 1's cell is drawn there", {{3, 3, 0}}, 30, 24, false, -1, 0},
        {"the lowest pixel", {{3, 3, 0}}, 30, 29, false, -1, 0},
        {"a set bit goes off", {{3, 3, 3}}, 30, 15, false, 3, 1},
        {"a maximum of 5: the second switch flips bit 2", {{0, 5, 0}}, 30, 13, false, 0, 4},
        {"a maximum of 5: the first switch flips bit 0", {{0, 5, 4}}, 30, 1, false, 0, 5},
        {"the second port's switches follow the first's", {{0, 3, 0}, {1, 3, 0}}, 45, 25, false, 1, 1},
        {"the last switch of two ports", {{0, 3, 0}, {1, 3, 0}}, 45, 35, false, 1, 2},
        {"the first port's second switch", {{0, 3, 1}, {1, 3, 0}}, 45, 15, false, 0, 3},
        {"empty ports between contribute nothing", {{1, 1, 0}, {5, 1, 0}}, 25, 12, false, 5, 1},
        {"a double click is a press", {{3, 3, 0}}, 30, 13, true, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_Radio* r = group(c.bound, {10, 10, 30, c.height});
        ASSERT_NE(r, nullptr);
        if (c.doubleClick) doubleClick(20, 10 + c.below);
        else click(20, 10 + c.below);
        if (c.port < 0) {
            EXPECT_TRUE(sent().empty());
        } else {
            EXPECT_EQ(sent(), (std::vector<std::pair<std::int32_t, float>>{{indices[c.port], c.sent}}));
            EXPECT_FLOAT_EQ(value(indices[c.port]), c.sent);
        }
    }
}

// The bit a switch flips is the (position + 1)-th set bit of the maximum; a mask short of that
// many bits flips nothing.
TEST(RadioBits, TheSwitchNamesTheNthSetBitOfTheMaximum)
{
    const struct {
        const char* why;
        std::int32_t value, mask, position;
        std::optional<std::int32_t> flipped;
    } cases[] = {
        {"bit 0 on", 0, 3, 0, 1},
        {"bit 1 on", 0, 3, 1, 2},
        {"bit 1 off", 3, 3, 1, 1},
        {"a gap: the second set bit of 5 is bit 2", 0, 5, 1, 4},
        {"bits outside the mask stay", 2, 5, 0, 3},
        {"the top bit of the widest mask", 0, std::numeric_limits<std::int32_t>::max(), 30, 1 << 30},
        {"a negative value keeps its other bits", -1, 1, 0, -2},
        {"a mask short of bits", 0, 5, 2, std::nullopt},
        {"an empty mask", 7, 0, 0, std::nullopt},
        {"no position before the first", 0, 3, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(GS_View_Radio::flipBitForMaxValue(c.value, c.mask, c.position), c.flipped);
    }
}

// A parameter gives as many switches as its maximum, truncated, has set bits; a maximum below 1
// or not finite gives none, one beyond 32 bits is cut to 31 bits.
TEST(RadioBits, SwitchesPerParameter)
{
    const struct {
        float maximum;
        std::int32_t switches;
    } cases[] = {
        {7, 3}, {5, 2}, {3.9f, 2}, {1, 1}, {0.5f, 0}, {0, 0}, {-1, 0}, {-8, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0}, {1e10f, 31},
    };
    for (const auto& c : cases) {
        GS_parameter record{};
        record.maxValue = c.maximum;
        EXPECT_EQ(GS_View_Radio::countBits(&record), c.switches) << c.maximum;
    }
    EXPECT_EQ(GS_View_Radio::countBits(nullptr), 0);
}

// With Control (or the right button) a switch opens the standard parameter menu and sends
// nothing; in the dead half pitch below the last switch nothing opens.
TEST_F(RadioTest, AContextClickOpensTheParameterMenu)
{
    GS_View_Radio* r = group({{0, 1, 0}, {2, 3, 0}}, {10, 10, 30, 35});
    ASSERT_NE(r, nullptr);
    click(20, 10 + 25, kControl);
    EXPECT_EQ(viewMan->menusRun, 1);
    std::vector<std::string> titles;
    for (const gs::test::MenuEntry& e : viewMan->lastMenu) titles.push_back(e.title);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "MouseWheel is rastered"), titles.end())
        << testing::PrintToString(titles);
    EXPECT_TRUE(sent().empty());
    click(20, 10 + 31, kControl);
    EXPECT_EQ(viewMan->menusRun, 1) << "below the last switch";
}

// --- drawing -------------------------------------------------------------------------------------

// Cell i is lit when bit i of the packed value is set; "RadioForeGround" shows the packed value
// over 2^n - 1.
TEST_F(RadioTest, TheDrawingLightsTheCellsOfThePackedValue)
{
    const struct {
        const char* why;
        std::vector<Bound> bound;
        std::vector<bool> lit;
        float frame;
    } cases[] = {
        {"two ports of maximum 3 at 2 and 1 pack to 2 + (1 << 2) = 6", {{0, 3, 2}, {1, 3, 1}}, {false, true, true, false},
         6.0f / 15},
        {"a maximum of 5 lights cells from bits 0 and 1, not 0 and 2", {{0, 5, 5}}, {true, false}, 5.0f / 3},
        {"a gapped maximum's value reaches into the next port's cells", {{0, 5, 5}, {1, 1, 0}}, {true, false, true},
         5.0f / 7},
        {"a value beyond the maximum is cut to it", {{0, 1, 3}, {1, 1, 0}}, {true, false}, 1.0f / 3},
        {"Radio 4 alone", {{3, 3, 1}}, {true, false}, 1.0f / 3},
        {"all off", {{0, 7, 0}}, {false, false, false}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_Radio* r = group(c.bound, {10, 10, 30, 60});
        ASSERT_NE(r, nullptr);
        r->setColour(colour("blue", kBlue), kBackground);
        r->setColour(colour("green", kGreen), kBackgroundHilite);
        RecordingGraphic* back = graphic();
        RecordingGraphic* fore = graphic();
        r->setGraphic(back, kRadioBackground);
        r->setGraphic(fore, kRadioForeGround);

        TextContext context(60, 80);
        r->draw(&context);
        const auto n = static_cast<std::int32_t>(c.lit.size());
        EXPECT_EQ(r->getSwitchCount(), n);
        const float cell = 60.0f / static_cast<float>(n);
        for (std::int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const int y = 10 + static_cast<int>(cell * static_cast<float>(i) + cell / 2);
            if (c.lit[static_cast<std::size_t>(i)]) EXPECT_PIXEL(context, 25, y, 0, 255, 0, 255);
            else EXPECT_PIXEL(context, 25, y, 0, 0, 128, 255);
        }
        EXPECT_EQ(back->frames, std::vector<float>{1});
        ASSERT_EQ(fore->frames.size(), 1u);
        EXPECT_FLOAT_EQ(fore->frames[0], c.frame);
        EXPECT_TRUE(context.texts.empty()) << "no texts without a text colour";
    }
}

// "Border" frames the group and separates its cells; "Text" names each cell's state, in
// "TextHilite" while it is on; without "BackgroundHilite" the whole group is "Background".
TEST_F(RadioTest, BordersSeparateTheCellsAndTextsNameTheirState)
{
    GS_View_Radio* r = group({{0, 3, 2}, {1, 3, 1}}, {10, 10, 30, 40});
    ASSERT_NE(r, nullptr);
    GS_Colour* text = colour("text", 0x101010FFu);
    GS_Colour* hilite = colour("hilite", 0xF0F0F0FFu);
    r->setColour(colour("blue", kBlue), kBackground);
    r->setColour(colour("red", kRed), kBorder);
    r->setColour(text, kText);
    r->setColour(hilite, kTextHilite);

    TextContext context(60, 60);
    r->draw(&context);
    // Lines between the cells cover the rows 10 below each other cell's top.
    for (int y : {20, 30, 40}) EXPECT_PIXEL(context, 25, y, 255, 0, 0, 255);
    for (int y : {15, 25, 35, 45}) EXPECT_PIXEL(context, 25, y, 0, 0, 128, 255);
    EXPECT_PIXEL(context, 10, 15, 255, 0, 0, 255);
    EXPECT_PIXEL(context, 39, 15, 255, 0, 0, 255);
    EXPECT_PIXEL(context, 25, 10, 255, 0, 0, 255);
    EXPECT_PIXEL(context, 25, 49, 255, 0, 0, 255);

    ASSERT_EQ(context.texts.size(), 4u);
    const char* const names[] = {"Off", "On", "On", "Off"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(context.texts[i].text, names[i]);
        EXPECT_EQ(context.texts[i].colour, i == 1 || i == 2 ? hilite : text);
        EXPECT_FLOAT_EQ(context.texts[i].rect.y, 10 + 10 * static_cast<float>(i) - 2) << "moved by the offset";
        EXPECT_FLOAT_EQ(context.texts[i].rect.height, 10);
    }

    r->setColour(nullptr, kTextHilite);
    TextContext plain(60, 60);
    r->draw(&plain);
    ASSERT_EQ(plain.texts.size(), 4u);
    EXPECT_EQ(plain.texts[1].colour, text) << "lit cells fall back to \"Text\"";
}

// With no parameter there are no switches: only the graphics and the plain background are
// drawn, and nothing is clickable.
TEST_F(RadioTest, WithoutParametersOnlyTheBackgroundIsDrawn)
{
    GS_View_Radio* r = group({}, {10, 10, 30, 30});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->getName()).rfind("Radio/Buttongroup ", 0), 0u) << r->getName();
    r->setColour(colour("blue", kBlue), kBackground);
    r->setColour(colour("green", kGreen), kBackgroundHilite);
    r->setColour(colour("text", 0x101010FFu), kText);
    RecordingGraphic* back = graphic();
    RecordingGraphic* fore = graphic();
    r->setGraphic(back, kRadioBackground);
    r->setGraphic(fore, kRadioForeGround);

    TextContext context(60, 60);
    r->draw(&context);
    EXPECT_EQ(r->getSwitchCount(), 0);
    for (int y : {11, 25, 39}) EXPECT_PIXEL(context, 25, y, 0, 0, 128, 255);
    EXPECT_EQ(back->frames, std::vector<float>{1});
    EXPECT_EQ(fore->frames, std::vector<float>{0});
    EXPECT_TRUE(context.texts.empty());

    for (float y : {11.0f, 20.0f, 39.0f}) click(20, y);
    click(20, 11, kControl);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(viewMan->menusRun, 0);
}

// Eight ports of 31 bits each make 248 switches: the packed value keeps every bit (no shift
// beyond a machine word), and the last switch flips bit 30 of "Radio 8".
TEST_F(RadioTest, EightPortsOfThirtyOneBitsEach)
{
    constexpr float kWidest = 2147483647.0f;
    std::vector<Bound> bound;
    for (std::int32_t k = 0; k < 7; ++k) bound.push_back({k, kWidest, kWidest});
    bound.push_back({7, kWidest, 0});
    // 248.5 pixels: a pitch of exactly one pixel.
    GS_View_Radio* r = group(bound, {10, 10, 30, 248.5f});
    ASSERT_NE(r, nullptr);
    const GS_View_Radio::Packed packed = r->pack();
    ASSERT_EQ(packed.switches, 248);
    EXPECT_EQ(r->getSwitchCount(), 248);
    for (std::int32_t i = 0; i < 256; ++i) EXPECT_EQ(packed.bit(i), i < 217) << i;
    EXPECT_NEAR(packed.fraction(), std::ldexp(1.0, -31), 1e-15);

    click(20, 10 + 247);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].first, indices[7]);
    EXPECT_FLOAT_EQ(sent()[0].second, 1073741824.0f);

    captureLog([&] {
        for (std::int32_t k = 0; k < 8; ++k) {
            float v = kWidest;
            r->setParameterValue(k, &v);
        }
    });
    const GS_View_Radio::Packed full = r->pack();
    for (std::int32_t i = 0; i < 248; ++i) EXPECT_TRUE(full.bit(i)) << i;
    EXPECT_FALSE(full.bit(248));
    EXPECT_NEAR(full.fraction(), 1.0, 1e-12);
}

// --- the GUI Script ------------------------------------------------------------------------------

// The group writes only the base's records: its ports by name and its slots; read back they
// give the same group and the same records.
TEST_F(RadioTest, RecordsRoundTrip)
{
    const std::int32_t a = view->addParameter(module, "A", "A", 0, 0, 3, 1);
    const std::int32_t b = view->addParameter(module, "B", "B", 0, 0, 5, 4);
    auto load = [&](const std::string& records) {
        stop();
        start();
        captureLog([&] {
            viewMan->addColour(new GS_Colour(viewMan.get(), "red", kRed));
            const std::string script =
                "CONTROL type='Radio/Buttongroup' name='G' bounds='10 10 30 40' parent='root'\n" + records;
            viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true);
        });
        return dynamic_cast<GS_View_Radio*>(findChildByName(viewMan->getRootControl(), "G"));
    };
    GS_View_Radio* first = load("PARAMETER control='G' port='Radio 2' module='FDN' parameter='A'\n"
                                "PARAMETER control='G' port='Radio 7' module='FDN' parameter='B'\n"
                                "PROPERTY control='G' name='colours' id='1' value='red'\n");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParamInfo(1), &view->record(a));
    EXPECT_EQ(first->getParamInfo(6), &view->record(b));
    EXPECT_EQ(gs::test::ownPropertyRecords(first), "");
    const std::string text = written(first);
    EXPECT_NE(text.find("port='Radio 7' module='FDN' parameter='B'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='colours' id='1' value='red'"), std::string::npos) << text;

    const std::size_t afterControl = text.find('\n', text.find("CONTROL") + 1);
    ASSERT_NE(afterControl, std::string::npos);
    GS_View_Radio* second = load(text.substr(afterControl + 1) + "\n");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(written(second), text);
    EXPECT_EQ(second->getParamInfo(6), &view->record(b));
    EXPECT_EQ(second->getParamInfo(0), nullptr);
}

}  // namespace
