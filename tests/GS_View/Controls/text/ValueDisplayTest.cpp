// The value display: its registry row and table, the texts it makes (fixed decimals, times in
// seconds and milliseconds), what it draws with and without a parameter, the polling that
// redraws only on change and only while visible, its edit menu, its records in GUI Scripts,
// and the product skin's display of the frequency.
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/text/GS_View_ValueDisplay.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/PropertyRows.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorSandbox.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RecordingGraphic;
using gs::test::contains;
using gs::test::kAllLayers;

// A context that also records the rectangles it fills and strokes, and the colour of each text.
class RectContext : public gs::test::RecordingContext {
public:
    void fillRect(const GS_Rect& r) override { filled.push_back(r); }
    void strokeRect(const GS_Rect& r, float width) override
    {
        stroked.push_back(r);
        strokeWidths.push_back(width);
    }
    void setColourPacked(std::uint32_t rgba) override
    {
        RecordingContext::setColourPacked(rgba);
        packed = rgba;
        named = nullptr;
    }
    void setColour(GS_Colour* c) override
    {
        RecordingContext::setColour(c);
        packed = 0;
        named = c;
    }
    std::vector<GS_Rect> filled, stroked;
    std::vector<float> strokeWidths;
    std::uint32_t packed = 0;
    GS_Colour* named = nullptr;
};

class ValueDisplayTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // A parameter of kind `kind` over that range at `value`, with `defaultValue`.
    std::int32_t parameter(float lo, float hi, float value, float defaultValue = 0, std::int32_t kind = k_float,
                           std::uint32_t flags = 0)
    {
        EXPECT_FALSE(viewMan) << "parameters come before the editor";
        const std::int32_t p = view->addParameter(module, "P", "Param", kind, lo, hi, value, flags);
        view->record(p).defaultValue = defaultValue;
        view->setValue(p, value);
        return p;
    }

    GS_View_ValueDisplay* display(std::int32_t bound = -1,
                                  const std::vector<std::pair<const char*, const char*>>& properties = {},
                                  GS_Rect rect = {100, 100, 64, 12})
    {
        return place<GS_View_ValueDisplay>("ValueDisplay", rect, bound, properties);
    }

    std::vector<std::string> drawnTexts(GS_View_ValueDisplay* d)
    {
        gs::test::RecordingContext context;
        d->draw(&context);
        std::vector<std::string> texts;
        for (const auto& t : context.texts) texts.push_back(t.text);
        return texts;
    }
};

// --- the control and its table ---------------------------------------------------------------------

TEST_F(ValueDisplayTest, TheRegistryMakesAValueDisplayWithItsSlotsAndTable)
{
    start();
    GS_ViewControl* made = nullptr;
    captureLog([&] { made = viewMan->createControl("ValueDisplay", nullptr); });
    auto* d = dynamic_cast<GS_View_ValueDisplay*>(made);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->getTypeName(), "ValueDisplay");
    EXPECT_EQ(std::string(d->getName()).rfind("ValueDisplay ", 0), 0u) << d->getName();
    EXPECT_FLOAT_EQ(d->getBounds()->width, 64);
    EXPECT_FLOAT_EQ(d->getBounds()->height, 12);
    ASSERT_EQ(d->getNumPorts(), 1);
    EXPECT_STREQ(d->getPortDescriptor(0)->name, "meter / parameter");
    ASSERT_EQ(d->getNumColours(), 3);
    EXPECT_STREQ(d->getColourSlotName(0), "Background");
    EXPECT_STREQ(d->getColourSlotName(1), "Border");
    EXPECT_STREQ(d->getColourSlotName(2), "Text");
    ASSERT_EQ(d->getNumGraphics(), 2);
    EXPECT_STREQ(d->getGraphicSlotName(0), "DisplayBackground");
    EXPECT_STREQ(d->getGraphicSlotName(1), "DisplayValue");
    EXPECT_FALSE(d->wantsTimer()) << "the timer only once a parameter is bound";
    EXPECT_TRUE(d->isMidiLearnable());

    GS_PropertyDescriptor table[iView_PropertyInterface::kMaxProperties];
    ASSERT_EQ(d->getProperties(table), 6);
    using enum GS_PropertyKind;
    gs::test::expectPropertyRows(table, {{"FontSize", kFloat, 7, 100, 9},        {"FontVOffset", kFloat, -20, 20, -2}, {"FontAlignment", kInteger, 0, 2, 1},
                {"FontVAlignment", kInteger, 0, 2, 1},    {"Decimal Places", kInteger, 0, 10, 0}, {"Text Format", kInteger, 0, 1, 0}});
    ASSERT_NE(table[5].enumerationNames, nullptr);
    EXPECT_STREQ(table[5].enumerationNames[0].text, "None");
    EXPECT_STREQ(table[5].enumerationNames[1].text, "Seconds");
    captureLog([&] { delete d; });
}

// --- texts --------------------------------------------------------------------------------------------

// The engine's value at drawing time, in fixed notation with the chosen decimals; as a time
// below one second in milliseconds.
TEST_F(ValueDisplayTest, TheTextFollowsTheDecimalsAndTheFormat)
{
    const struct {
        float value;
        const char* places;
        const char* format;
        const char* text;
    } cases[] = {
        {0.6f, "0", "None", "1"},         {0.5f, "2", "None", "0.50"},     {20, "1", "None", "20.0"},
        {-3.26f, "1", "None", "-3.3"},    {1, "0", "Seconds", "1s"},       {0.999f, "0", "Seconds", "999ms"},
        {0.25f, "1", "Seconds", "250.0ms"}, {1.5f, "1", "Seconds", "1.5s"}, {0, "0", "Seconds", "0ms"},
        {-2, "0", "Seconds", "-2000ms"},  {12.345f, "2", "Seconds", "12.35s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.places << " " << c.format);
        fresh();
        const std::int32_t p = parameter(-10, 30, c.value);
        GS_View_ValueDisplay* d = display(p, {{"Decimal Places", c.places}, {"Text Format", c.format}});
        EXPECT_EQ(drawnTexts(d), std::vector<std::string>{c.text});
        EXPECT_EQ(d->formatValue(c.value), c.text);
    }
}

// "Seconds" is the only name of the time format; a count of decimals outside 0..10 is kept in
// that range.
TEST_F(ValueDisplayTest, ScriptValuesOfTheFormatAndTheDecimals)
{
    const struct {
        const char* key;
        const char* value;
        std::int32_t format, places;
    } cases[] = {
        {"Text Format", "Seconds", 1, 0}, {"Text Format", "none", 0, 0},   {"Text Format", "seconds", 0, 0},
        {"Text Format", "1", 0, 0},       {"Text Format", "", 0, 0},       {"Decimal Places", "3", 0, 3},
        {"Decimal Places", "-4", 0, 0},   {"Decimal Places", "99", 0, 10}, {"Decimal Places", "x", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " '" << c.value << "'");
        fresh();
        GS_View_ValueDisplay* d = display(-1, {{"Text Format", "Seconds"}, {"Decimal Places", "5"}});
        captureLog([&] { d->setProperty(c.key, 0, c.value); });
        if (std::strcmp(c.key, "Text Format") == 0) {
            EXPECT_EQ(d->getTextFormat(), c.format);
        } else {
            EXPECT_EQ(d->getDecimalPlaces(), c.places);
        }
        // Whatever the script said, the text is a number the field can hold.
        EXPECT_LE(d->formatValue(1e6f).size(), 20u);
    }
}

// --- drawing ------------------------------------------------------------------------------------------

// Background graphic at frame 1, the background fill, the border inset by half a pixel, then
// the text in "Text" (opaque black without it), in the bounds: the vertical offset is not used.
TEST_F(ValueDisplayTest, BackgroundBorderAndTextInTheBounds)
{
    const std::int32_t p = parameter(0, 10, 2.5f);
    GS_View_ValueDisplay* d = display(p, {{"Decimal Places", "1"}, {"FontVOffset", "-5"}});
    auto* background = new RecordingGraphic(viewMan.get(), 0);
    viewMan->addGraphic(background);
    auto* fill = new GS_Colour(viewMan.get(), "fill", 0x102030FFu);
    auto* border = new GS_Colour(viewMan.get(), "border", 0x405060FFu);
    auto* text = new GS_Colour(viewMan.get(), "text", 0xA0B0C0FFu);
    for (GS_Colour* c : {fill, border, text}) viewMan->addColour(c);
    captureLog([&] {
        d->setGraphic(background, 0);
        d->setColour(fill, 0);
        d->setColour(border, 1);
        d->setColour(nullptr, 2);
    });

    RectContext context;
    d->draw(&context);
    EXPECT_EQ(background->frames, std::vector<float>{1});
    ASSERT_EQ(context.filled.size(), 1u);
    EXPECT_EQ(context.filled[0], (GS_Rect{100, 100, 64, 12}));
    ASSERT_EQ(context.stroked.size(), 1u);
    EXPECT_EQ(context.stroked[0], (GS_Rect{100.5f, 100.5f, 63, 11}));
    EXPECT_FLOAT_EQ(context.strokeWidths[0], 1);
    ASSERT_EQ(context.texts.size(), 1u);
    EXPECT_EQ(context.texts[0].text, "2.5");
    EXPECT_EQ(context.texts[0].rect, (GS_Rect{100, 100, 64, 12})) << "no vertical offset";
    EXPECT_EQ(context.packed, 0x000000FFu) << "opaque black without a text colour";

    captureLog([&] { d->setColour(text, 2); });
    RectContext coloured;
    d->draw(&coloured);
    EXPECT_EQ(coloured.named, text);
    EXPECT_EQ(coloured.packed, 0u);
}

// Without a parameter only the background, the border and the graphics are drawn; a value
// graphic replaces the text and gets (shown - minimum) / (maximum - minimum), which has no
// number for a zero span: the graphic decides what such a frame shows.
TEST_F(ValueDisplayTest, GraphicsAndNoTextWithoutAParameterOrWithAValueGraphic)
{
    const struct {
        const char* why;
        float lo, hi;
        bool bound, valueGraphic;
        std::size_t texts;
        std::vector<float> valueFrames;
    } cases[] = {
        {"no parameter: no text", 0, 10, false, false, 0, {}},
        {"no parameter, value graphic: frame from the zero range", 0, 10, false, true, 0, {NAN}},
        {"a parameter: text", 0, 10, true, false, 1, {}},
        {"value graphic instead of the text", 0, 10, true, true, 0, {0.25f}},
        {"zero span: a frame that is no number", 5, 5, true, true, 0, {NAN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t p = parameter(c.lo, c.hi, c.lo, c.lo + (c.hi - c.lo) / 4);
        GS_View_ValueDisplay* d = display(c.bound ? p : -1);
        auto* background = new RecordingGraphic(viewMan.get(), 0);
        viewMan->addGraphic(background);
        RecordingGraphic* shown = nullptr;
        captureLog([&] {
            d->setGraphic(background, 0);
            if (c.valueGraphic) {
                shown = new RecordingGraphic(viewMan.get(), 0);
                viewMan->addGraphic(shown);
                d->setGraphic(shown, 1);
            }
        });
        gs::test::RecordingContext context;
        d->draw(&context);
        EXPECT_EQ(context.texts.size(), c.texts);
        EXPECT_EQ(background->frames, std::vector<float>{1});
        if (shown != nullptr) {
            ASSERT_EQ(shown->frames.size(), c.valueFrames.size());
            for (std::size_t i = 0; i < shown->frames.size(); ++i) {
                if (std::isnan(c.valueFrames[i])) EXPECT_FALSE(std::isfinite(shown->frames[i]));
                else EXPECT_FLOAT_EQ(shown->frames[i], c.valueFrames[i]);
            }
        }
    }
}

// --- polling --------------------------------------------------------------------------------------------

// Binding takes the range and the default as the shown value and joins the timer chain; each
// tick compares the engine's value and redraws only on a change, and only while visible.
// Values pushed to the port leave the shown value alone.
TEST_F(ValueDisplayTest, ThePollRedrawsOnlyOnAChangeAndOnlyWhileVisible)
{
    const std::int32_t p = parameter(1, 20, 7, 20, k_float, GS_ParamFlags::hidden);
    GS_View_ValueDisplay* d = display(p);
    EXPECT_TRUE(d->wantsTimer());
    EXPECT_FLOAT_EQ(d->getMinimum(), 1);
    EXPECT_FLOAT_EQ(d->getMaximum(), 20);
    EXPECT_FLOAT_EQ(d->getShownValue(), 20) << "the default until the first tick";

    const struct {
        const char* why;
        bool visible;
        float engine;
        float shown;
        bool redraws;
    } steps[] = {
        {"first tick takes the engine's value", true, 7, 7, true},
        {"the same value: no redraw", true, 7, 7, false},
        {"a change", true, 9.5f, 9.5f, true},
        {"hidden: nothing is read", false, 3, 9.5f, false},
        {"shown again: the change is caught", true, 3, 3, true},
        {"not a number: once", true, NAN, NAN, true},
        {"still not a number: no redraw", true, NAN, NAN, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        captureLog([&] { d->setVisible(s.visible, kAllLayers, false); });
        view->setValue(p, s.engine);
        const std::int32_t before = d->getInvalidateCount();
        d->timer();
        if (std::isnan(s.shown)) EXPECT_TRUE(std::isnan(d->getShownValue()));
        else EXPECT_FLOAT_EQ(d->getShownValue(), s.shown);
        EXPECT_EQ(d->getInvalidateCount() > before, s.redraws);
    }

    float pushed = 15;
    captureLog([&] { d->setParameterValue(0, &pushed); });
    EXPECT_TRUE(std::isnan(d->getShownValue())) << "the timer, not the port, sets the shown value";
}

// The view manager's tick reaches a bound display through the timer chain.
TEST_F(ValueDisplayTest, TheEditorsTickPollsTheDisplay)
{
    const std::int32_t p = parameter(0, 10, 4);
    GS_View_ValueDisplay* d = display(p);
    captureLog([&] { viewMan->timerTick(); });
    EXPECT_FLOAT_EQ(d->getShownValue(), 4);
    view->setValue(p, 6);
    captureLog([&] { viewMan->timerTick(); });
    EXPECT_FLOAT_EQ(d->getShownValue(), 6);
}

// Meters and floats bind; any other kind is refused and changes nothing.
TEST_F(ValueDisplayTest, OnlyMetersAndFloatsBind)
{
    const std::int32_t meter = parameter(-60, 6, -12, -60, k_meter);
    const std::int32_t integer = view->addParameter(module, "I", "Integer", k_int, 0, 100, 50);
    GS_View_ValueDisplay* d = display(meter);
    EXPECT_EQ(d->getParamInfo(0), &view->record(meter));
    EXPECT_FLOAT_EQ(d->getMinimum(), -60);

    GS_View_ValueDisplay* other = display();
    const std::string out =
        captureLog([&] { other->connectParameterPort(0, &view->record(integer)); });
    EXPECT_TRUE(contains(out, "trying to connect wrong parameter type!"));
    EXPECT_EQ(other->getParamInfo(0), nullptr);
    EXPECT_FLOAT_EQ(other->getMaximum(), 0);
    EXPECT_FALSE(other->wantsTimer());
}

// --- menus and scripts ------------------------------------------------------------------------------------

// The edit menu is the font control's, titled with the control's name; a chosen font size is
// taken, a menu closed without a choice changes nothing.
TEST_F(ValueDisplayTest, TheEditMenuIsTheFontMenu)
{
    GS_View_ValueDisplay* d = display();
    vec2 at{110, 105};
    viewMan->chooser = nullptr;
    captureLog([&] { d->buildEditMenu(&at, true); });
    ASSERT_FALSE(viewMan->lastMenu.empty());
    EXPECT_EQ(viewMan->lastMenu[0].title, d->getName());
    EXPECT_NE(viewMan->findMenuEntry("Font Size"), 0);
    EXPECT_FLOAT_EQ(d->getFontSize(), 9);

    viewMan->chooser = gs::test::HeadlessViewMan::choose("14px");
    captureLog([&] { d->buildEditMenu(&at, true); });
    EXPECT_FLOAT_EQ(d->getFontSize(), 14);
}

// What a display writes it reads back; the older "displayText…" keys still set the font
// settings; a copy takes the font settings but keeps its own number format.
TEST_F(ValueDisplayTest, RecordsRoundTripAndCopiesTakeTheFontSettings)
{
    GS_View_ValueDisplay* d = display(-1, {{"Decimal Places", "2"},
                                           {"Text Format", "Seconds"},
                                           {"FontSize", "12"},
                                           {"FontAlignment", "right"}});
    const std::string records = gs::test::ownPropertyRecords(d);
    const std::string name = d->getName();
    EXPECT_TRUE(contains(records, "\nPROPERTY control='" + name + "' name='Decimal Places' id='0' value='2'"));
    EXPECT_TRUE(contains(records, "\nPROPERTY control='" + name + "' name='Text Format' id='0' value='Seconds'"));

    GS_View_ValueDisplay* back = display();
    captureLog([&] { gs::test::applyPropertyRecords(back, records); });
    EXPECT_EQ(back->getDecimalPlaces(), 2);
    EXPECT_EQ(back->getTextFormat(), GS_View_ValueDisplay::kSeconds);
    EXPECT_FLOAT_EQ(back->getFontSize(), 12);
    EXPECT_EQ(back->getFontAlignment(), 2);
    std::string expected = records;
    const std::string quoted = "'" + name + "'";
    const std::string backQuoted = "'" + std::string(back->getName()) + "'";
    for (std::size_t at = expected.find(quoted); at != std::string::npos; at = expected.find(quoted, at + backQuoted.size()))
        expected.replace(at, quoted.size(), backQuoted);
    EXPECT_EQ(gs::test::ownPropertyRecords(back), expected);

    GS_View_ValueDisplay* legacy = display(-1, {{"displayTextAlignment", "0"},
                                                {"displayTextVAlignment", "2"},
                                                {"displayTextSize", "15.5"},
                                                {"displayTextVOffset", "3"}});
    EXPECT_EQ(legacy->getFontAlignment(), 0);
    EXPECT_EQ(legacy->getFontVAlignment(), 2);
    EXPECT_FLOAT_EQ(legacy->getFontSize(), 15.5f);
    EXPECT_FLOAT_EQ(legacy->getFontVOffset(), 3);

    GS_View_ValueDisplay* copy = display();
    d->copySettingsTo(copy);
    EXPECT_FLOAT_EQ(copy->getFontSize(), 12);
    EXPECT_EQ(copy->getFontAlignment(), 2);
    EXPECT_EQ(copy->getDecimalPlaces(), 0);
    EXPECT_EQ(copy->getTextFormat(), GS_View_ValueDisplay::kNone);
}

// --- the product skin -------------------------------------------------------------------------------------

// The shipped skin shows each knob's value below the knob, in the knob's own display bound to
// the knob's parameter (the frequency, which hosts do not see, with one decimal), beside the
// label of its unit; the frequency's display follows the engine within one tick.
TEST(ValueDisplaySkin, EveryKnobShowsItsValueWithItsUnitAndFollowsTheEngine)
{
    gs::test::EditorSandbox sandbox;
    ASSERT_TRUE(sandbox.ready());
    sandbox.writeScript("Quorivane.txt",
                        gs::test::productScript());
    installEditor();
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<gs::test::InProcessView> view;
    std::unique_ptr<gs::test::HeadlessViewMan> viewMan;
    captureLog([&] {
        engine = gs::test::makeProductEngine();
        view = std::make_unique<gs::test::InProcessView>(engine.get());
        viewMan = std::make_unique<gs::test::HeadlessViewMan>(view.get());
        viewMan->setProcessDescription(*engine->getProcessDescription());
        viewMan->setPath(3, sandbox.scriptsFolder());
        viewMan->setPath(4, sandbox.imagesFolder());
        GS_Rect rect{0, 0, 1200, 600};
        viewMan->initialize(&rect);
    });
    auto find = [&](const std::string& name) {
        return dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), name.c_str()));
    };

    struct Case {
        const char* prefix;
        const char* module;
        const char* parameter;
        const char* shown;  // the engine's default value as the display writes it
        const char* unit;
    };
    const Case cases[] = {
        {"FB", "FDN", "FB", "50", "%"},         {"Dry", "FDN", "Dry", "100", "%"},     {"Wet", "FDN", "Wet", "30", "%"},
        {"Freq", "FDN", "Freq", "20.0", "kHz"}, {"Out", "main", "CcOp", "100", "%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        GS_ViewControl* knob = find(std::string(c.prefix) + " Knob");
        auto* value = dynamic_cast<GS_View_ValueDisplay*>(find(std::string(c.prefix) + " Value"));
        auto* unit = dynamic_cast<GS_View_Label*>(find(std::string(c.prefix) + " Unit"));
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(value, nullptr);
        ASSERT_NE(unit, nullptr);
        const std::int32_t index = engine->getParameterIndex(c.module, c.parameter);
        ASSERT_NE(knob->getParamInfo(0), nullptr);
        ASSERT_NE(value->getParamInfo(0), nullptr);
        EXPECT_EQ(knob->getParamInfo(0)->ParamID, index);
        EXPECT_EQ(value->getParamInfo(0)->ParamID, index);
        // Below the knob, within its width, and the unit on the same line right of the value.
        const GS_Rect* k = knob->getBounds();
        const GS_Rect* v = value->getBounds();
        const GS_Rect* u = unit->getBounds();
        EXPECT_GE(v->y, k->y + k->height);
        EXPECT_GE(v->x, k->x);
        EXPECT_LE(u->x + u->width, k->x + k->width);
        EXPECT_EQ(u->y, v->y);
        EXPECT_GE(u->x, v->x + v->width);

        gs::test::RecordingContext context;
        value->draw(&context);
        ASSERT_EQ(context.texts.size(), 1u);
        EXPECT_EQ(context.texts[0].text, c.shown);
        EXPECT_STREQ(unit->getText(), c.unit);
    }

    auto* frequency = dynamic_cast<GS_View_ValueDisplay*>(find("Freq Value"));
    ASSERT_NE(frequency, nullptr);
    EXPECT_NE(frequency->getParamInfo(0)->flags & GS_ParamFlags::hidden, 0u);
    const std::int32_t freq = engine->getParameterIndex("FDN", "Freq");
    captureLog([&] {
        engine->setParameterValue(freq, false, 7.5f);
        viewMan->timerTick();
    });
    EXPECT_FLOAT_EQ(frequency->getShownValue(), 7.5f);
    gs::test::RecordingContext context;
    frequency->draw(&context);
    ASSERT_EQ(context.texts.size(), 1u);
    EXPECT_EQ(context.texts[0].text, "7.5");

    captureLog([&] {
        viewMan->beforeDelete();
        viewMan.reset();
        view.reset();
        engine.reset();
    });
}

}  // namespace
