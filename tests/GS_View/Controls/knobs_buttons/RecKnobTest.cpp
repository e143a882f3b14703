// The recording knob: its drag (units per range, fine drags, clamping), resets, the recording
// of a dragged value into a series of parameters as the sequence position advances (the step
// after the current one, the wrap at the end, one write per change, series that run past the
// parameter list or onto parameters that take no value), what it draws, its menu parameter,
// its edit menu and its records in GUI Scripts.
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Rec_Knob.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RecordingGraphic;
using gs::test::written;
using GS_Modifiers::kCommand;
using GS_Modifiers::kControl;
using GS_Modifiers::kOption;
using GS_Modifiers::kShift;

constexpr GS_Rect kKnob{10, 10, 28, 28};
constexpr std::int32_t kSeriesStart = 200;
constexpr std::int32_t kSeriesLength = 32;

class RecKnobTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // The parameters: 0 the knob's value "K" (lo .. hi, at `start`, with `flags`), 1 the
    // sequence position "Pos" (a meter 0 .. 7), 2 a data block "Blob", 3 a meter "Level",
    // fillers up to 199, then the series "S0" .. "S31" (0 .. 10) from parameter 200.
    void parameters(float lo = 0, float hi = 100, float start = 50, std::uint32_t flags = 0)
    {
        knobParameter = view->addParameter(module, "K", "K", k_float, lo, hi, start, flags);
        position = view->addParameter(module, "Pos", "Pos", k_meter, 0, 7, 0);
        blob = view->addParameter(module, "Blob", "Blob", k_complex, 0, 64, 0);
        level = view->addParameter(module, "Level", "Level", k_meter, 0, 1, 0);
        for (std::int32_t i = level + 1; i < kSeriesStart; ++i) {
            const std::string name = std::string("F").append(std::to_string(i));
            view->addParameter(module, name.c_str(), name.c_str(), k_float, 0, 1, 0);
        }
        for (std::int32_t i = 0; i < kSeriesLength; ++i) {
            const std::string name = std::string("S").append(std::to_string(i));
            view->addParameter(module, name.c_str(), name.c_str(), k_float, 0, 10, 0);
        }
    }
    // The knob with the value, the series and the sequence position connected.
    GS_View_Rec_Knob* knob(std::int32_t offset = 4)
    {
        const std::string text = std::to_string(offset);
        auto* k = place<GS_View_Rec_Knob>("Rec_Knob", kKnob, knobParameter, {{"recParamOffset", text.c_str()}});
        if (k == nullptr) return nullptr;
        captureLog([&] {
            k->connectParameterPort(GS_View_Rec_Knob::kRecParamPort, &view->record(kSeriesStart));
            k->connectParameterPort(GS_View_Rec_Knob::kRecStepPort, &view->record(position));
        });
        view->writes.clear();
        return k;
    }
    std::vector<std::pair<std::int32_t, float>> sent() const { return view->writtenPairs(); }
    bool down(GS_View_Rec_Knob* k, float y, std::uint32_t modifiers)
    {
        vec2 p{24, y};
        bool taken = false;
        lastLog = captureLog([&] { taken = k->mouseDown(&p, modifiers); });
        return taken;
    }
    void drag(GS_View_Rec_Knob* k, float y)
    {
        vec2 p{24, y};
        lastLog = captureLog([&] { k->mouseDrag(&p, 0); });
    }
    void up(GS_View_Rec_Knob* k, float y)
    {
        vec2 p{24, y};
        lastLog = captureLog([&] { k->mouseUp(&p, 0); });
    }
    void tick(GS_View_Rec_Knob* k, float at)
    {
        view->setValue(position, at);
        lastLog = captureLog([&] { k->timer(); });
    }

    std::int32_t knobParameter = -1, position = -1, blob = -1, level = -1;
    std::string lastLog;
};

using Writes = std::vector<std::pair<std::int32_t, float>>;

// --- the drag -------------------------------------------------------------------------------------

// The drag unit follows the value parameter's range (and its flag 0x1 below 130); a drag moves
// the value by half a unit per pixel, a fine drag by 0.01, always within the range.
TEST_F(RecKnobTest, DragsMoveByTheUnitOfTheRange)
{
    const struct {
        const char* why;
        float lo, hi;
        std::uint32_t flags;
        float unit;
        std::uint32_t modifiers;
        float pixelsUp;
        float written;
    } cases[] = {
        {"0 .. 1000: 4", 0, 1000, 0, 4, 0, 10, 20},
        {"0 .. 191: 4", 0, 191, 1, 4, 0, 10, 20},
        {"0 .. 150: 2", 0, 150, 1, 2, 0, 10, 10},
        {"0 .. 10 without flag 0x1: 1", 0, 10, 0, 1, 0, 4, 2},
        {"0 .. 10 with flag 0x1: 0.2", 0, 10, 1, 0.2f, 0, 10, 1},
        {"0 .. 5 with flag 0x1: 0.04", 0, 5, 1, 0.04f, 0, 10, 0.2f},
        {"0 .. 50 with flag 0x1: 0.4", 0, 50, 1, 0.4f, 0, 10, 2},
        {"0 .. 100 with flag 0x1: 1", 0, 100, 1, 1, 0, 10, 5},
        {"shift drags by 0.01 a pixel", 0, 1000, 0, 4, kShift, 10, 0.1f},
        {"a drag beyond the top stops at the maximum", 0, 10, 0, 1, 0, 100, 10},
        {"a drag downward stops at the minimum", -5, 5, 0, 1, 0, -100, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        parameters(c.lo, c.hi, c.lo < 0 ? 0 : c.lo, c.flags);
        GS_View_Rec_Knob* k = knob();
        ASSERT_NE(k, nullptr);
        EXPECT_FLOAT_EQ(k->getDragUnit(), c.unit);
        EXPECT_TRUE(down(k, 20, c.modifiers));
        const Writes atPress = sent();
        ASSERT_EQ(atPress.size(), 1u) << "the value is sent once at the press";
        drag(k, 20 - c.pixelsUp);
        ASSERT_EQ(sent().size(), 2u);
        EXPECT_EQ(sent()[1].first, knobParameter);
        EXPECT_NEAR(sent()[1].second, c.written, 1e-4f);
        up(k, 20 - c.pixelsUp);
        EXPECT_EQ(sent().size(), 2u) << "the release at the last place writes nothing new";
    }
}

// Option resets to the default and leaves the click; a double click resets too; a context click
// without a menu parameter is not the knob's.
TEST_F(RecKnobTest, ResetsAndContextClicks)
{
    parameters(0, 100, 80);
    GS_View_Rec_Knob* k = knob();
    ASSERT_NE(k, nullptr);
    float eighty = 80;
    captureLog([&] { k->setParameterValue(0, &eighty); });
    EXPECT_FALSE(down(k, 20, kOption));
    EXPECT_EQ(sent(), (Writes{{knobParameter, 0}})) << "the fake's parameters default to 0";
    view->writes.clear();
    EXPECT_FALSE(down(k, 20, kControl));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(k->getRecordingState(), GS_View_Rec_Knob::kOff);
    k->setParameterValue(0, &eighty);
    vec2 p{24, 20};
    captureLog([&] { k->mouseDoubleClick(&p, 0); });
    EXPECT_EQ(sent(), (Writes{{knobParameter, 0}}));
}

// --- recording ------------------------------------------------------------------------------------

// A command-click arms recording from 0; the next tick makes it active and writes the step after
// the sequence position: the first parameter of the series plus step × offset. Each step is
// written once while neither it nor the value changes; past the last position the series starts
// again; the release ends recording. The knob's own value is never written meanwhile.
TEST_F(RecKnobTest, RecordingWritesTheNextStepOfTheSeries)
{
    parameters();
    GS_View_Rec_Knob* k = knob(4);
    ASSERT_NE(k, nullptr);
    tick(k, 2);
    EXPECT_EQ(k->getRecordingState(), GS_View_Rec_Knob::kOff) << "the timer alone does not record";

    EXPECT_TRUE(down(k, 20, kCommand));
    EXPECT_EQ(k->getRecordingState(), GS_View_Rec_Knob::kArmed);
    drag(k, 16);
    EXPECT_FLOAT_EQ(k->getRecordedValue(), 2) << "0 plus the drag, not the knob's 50 plus the drag";
    EXPECT_TRUE(sent().empty()) << "armed, not yet recording";

    const struct {
        const char* why;
        float position;
        float dragTo;  // 0: no drag before the tick
        Writes wanted;
    } steps[] = {
        {"position 2 records step 3: 200 + 3 x 4", 2, 0, {{212, 2}}},
        {"the same step and value again: nothing", 2, 0, {}},
        {"a drag while the step stays writes the new value", 2, 14, {{212, 3}}},
        {"position 5: step 6", 5, 0, {{224, 3}}},
        {"the last position wraps to the first step", 7, 0, {{200, 3}}},
        {"and position 0 is step 1 again", 0, 0, {{204, 3}}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        view->writes.clear();
        if (s.dragTo != 0) drag(k, s.dragTo);
        tick(k, s.position);
        EXPECT_EQ(k->getRecordingState(), GS_View_Rec_Knob::kRecording);
        EXPECT_EQ(sent(), s.wanted);
    }

    view->writes.clear();
    up(k, 14);
    EXPECT_EQ(k->getRecordingState(), GS_View_Rec_Knob::kOff);
    tick(k, 3);
    EXPECT_TRUE(sent().empty());
    down(k, 20, 0);
    drag(k, 10);
    EXPECT_EQ(sent(), (Writes{{knobParameter, 50}, {knobParameter, 55}})) << "after the release a drag moves the knob";
}

// The recorded value keeps to the series' range; drags past the top write its maximum.
TEST_F(RecKnobTest, TheRecordedValueKeepsToTheSeriesRange)
{
    parameters();
    GS_View_Rec_Knob* k = knob(1);
    ASSERT_NE(k, nullptr);
    down(k, 20, kCommand);
    tick(k, 0);
    EXPECT_EQ(sent(), (Writes{{201, 0}}));
    view->writes.clear();
    drag(k, -200);
    EXPECT_EQ(sent(), (Writes{{201, 10}}));
    drag(k, 400);
    EXPECT_EQ(sent(), (Writes{{201, 10}, {201, 0}}));
}

// A series that reaches past the parameter list (or before its start), or onto a parameter that
// takes no plain value, writes nothing there and says so; without a series nothing is recorded.
TEST_F(RecKnobTest, SeriesOutsideTheParameterListWriteNothing)
{
    const struct {
        const char* why;
        std::int32_t offset;
        float position;
        bool written;
        const char* logged;
    } cases[] = {
        {"the last parameter of the list", 1, 30, true, nullptr},
        {"one past the last", 1, 31, false, "past the parameter list"},
        {"offset 16 at step 7: parameter 312 of 232", 16, 6, false, "past the parameter list"},
        {"a negative offset before parameter 0", -100, 2, false, "past the parameter list"},
        {"a data block of 64 bytes", -66, 2, false, "takes no value"},
        {"a meter", -197, 0, false, "takes no value"},
        {"a huge offset does not wrap around", 2147483647, 2, false, "past the parameter list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        parameters();
        // A longer sequence for the positions past 7.
        view->record(position).maxValue = 40;
        GS_View_Rec_Knob* k = knob(c.offset);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->getParameterOffset(), c.offset);
        down(k, 20, kCommand);
        drag(k, 16);
        tick(k, c.position);
        EXPECT_EQ(sent().size(), c.written ? 1u : 0u);
        if (c.logged != nullptr) {
            EXPECT_NE(lastLog.find(c.logged), std::string::npos) << lastLog;
        }
    }
    EXPECT_EQ(blob, 2);
    EXPECT_EQ(level, 3);

    // Without a series the drag and the ticks record nothing.
    fresh();
    parameters();
    auto* k = place<GS_View_Rec_Knob>("Rec_Knob", kKnob, knobParameter);
    ASSERT_NE(k, nullptr);
    view->writes.clear();
    down(k, 20, kCommand);
    drag(k, 10);
    tick(k, 1);
    EXPECT_TRUE(sent().empty());
}

// An invisible knob does not start recording on the timer.
TEST_F(RecKnobTest, HiddenKnobsDoNotRecord)
{
    parameters();
    GS_View_Rec_Knob* k = knob();
    ASSERT_NE(k, nullptr);
    down(k, 20, kCommand);
    captureLog([&] { k->setVisible(false, 0xFFFFFFFFu, false); });
    tick(k, 1);
    EXPECT_EQ(k->getRecordingState(), GS_View_Rec_Knob::kArmed);
    EXPECT_TRUE(sent().empty());
}

// --- drawing, the menu parameter --------------------------------------------------------------------

// The foreground shows the value in its range, or while recording the recorded value in the
// series' range; a range of nothing shows the first frame.
TEST_F(RecKnobTest, TheForegroundShowsTheValueOrTheRecording)
{
    parameters(0, 200, 50);
    view->record(kSeriesStart + 1).minValue = 3;
    view->record(kSeriesStart + 1).maxValue = 3;
    GS_View_Rec_Knob* k = knob();
    ASSERT_NE(k, nullptr);
    auto* background = new RecordingGraphic(viewMan.get(), 0);
    auto* foreground = new RecordingGraphic(viewMan.get(), 0);
    viewMan->addGraphic(background);
    viewMan->addGraphic(foreground);
    k->setGraphic(background, 0);
    k->setGraphic(foreground, 1);
    float fifty = 50;
    captureLog([&] { k->setParameterValue(0, &fifty); });
    gs::test::SoftwareContext context;
    context.setSize(100, 100);
    k->draw(&context);
    down(k, 20, kCommand);
    drag(k, 18);  // 0 + 2 x 0.5 x 4 = 4 of 0 .. 10
    k->draw(&context);
    captureLog([&] { k->connectParameterPort(GS_View_Rec_Knob::kRecParamPort, &view->record(kSeriesStart + 1)); });
    k->draw(&context);
    EXPECT_EQ(background->frames, (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(foreground->frames, (std::vector<float>{0.25f, 0.4f, 0.0f}));
}

// The menu parameter's value names: the child label shows the name, "..." for "none" (which
// means the knob shows no value); values outside the names count as values and leave the label.
// A label added later keeps the name against a script's caption.
TEST_F(RecKnobTest, TheMenuParameterNamesItsValue)
{
    parameters();
    const std::int32_t menu = view->addParameter(module, "Wave", "Wave", k_int, 0, 2, 0);
    view->names[menu] = {"none", "Saw", "Square"};
    view->setValue(menu, 1);
    GS_View_Rec_Knob* k = knob();
    ASSERT_NE(k, nullptr);
    GS_ViewControl* label = nullptr;
    captureLog([&] {
        label = k->createNameLabel(0);
        k->connectParameterPort(GS_View_Rec_Knob::kMenuPort, &view->record(menu));
    });
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(k->getLabelText(), "Saw");
    const struct {
        float value;
        bool shows;
        const char* label;
    } cases[] = {{0, false, "..."}, {2, true, "Square"}, {9, true, "Square"}, {0, false, "..."}, {-3, true, "..."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        float at = c.value;
        captureLog([&] { k->setParameterValue(GS_View_Rec_Knob::kMenuPort, &at); });
        EXPECT_EQ(k->menuShowsValue(), c.shows);
        EXPECT_STREQ(k->getLabelText(), c.label);
    }

    float saw = 1;
    captureLog([&] { k->setParameterValue(GS_View_Rec_Knob::kMenuPort, &saw); });
    auto* later = new GS_View_Label(viewMan.get(), {10, 40, 28, 12});
    captureLog([&] {
        k->addChildControl(later, 0xFFFFFFFFu, false);
        later->setProperty("labeltext", 0, "Caption");
    });
    EXPECT_STREQ(later->getText(), "Saw");
    // With a menu parameter a context click is the knob's.
    EXPECT_TRUE(down(k, 20, kControl));
}

// --- the edit menu and the GUI Script ----------------------------------------------------------------

// "Rec Param Offset" offers "Param +1" to "Param +16", the current offset checked; choosing one
// sets the offset. Only the submenu's own entries are taken as offsets.
TEST_F(RecKnobTest, TheEditMenuSetsTheOffset)
{
    parameters();
    auto* k = place<GS_View_Rec_Knob>("Rec_Knob", kKnob, knobParameter);
    ASSERT_NE(k, nullptr);
    vec2 at{20, 20};
    auto offered = [&] {
        captureLog([&] {
            viewMan->beginMenu(k, &at, kEditMenuValue);
            k->buildEditMenu(&at, false);
        });
        const std::vector<gs::test::MenuEntry> entries = gs::test::readMenuTable(*viewMan);
        captureLog([&] { viewMan->endMenu(); });
        std::int32_t submenu = -1;
        for (const auto& e : entries)
            if (e.title == "Rec Param Offset" && (e.flags & 0x10000) != 0) submenu = e.id;
        std::vector<std::pair<std::string, bool>> items;
        for (const auto& e : entries)
            if (e.menu == submenu && submenu > 0) items.emplace_back(e.title, (e.flags & 0x40000) != 0);
        return items;
    };
    std::vector<std::pair<std::string, bool>> items = offered();
    ASSERT_EQ(items.size(), 16u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].first, std::string("Param +").append(std::to_string(i + 1)));
        EXPECT_FALSE(items[i].second) << "a new knob's offset 0 is none of them";
    }

    viewMan->chooser = gs::test::HeadlessViewMan::choose("Param +12");
    captureLog([&] { k->buildEditMenu(&at, true); });
    EXPECT_EQ(k->getParameterOffset(), 12);
    items = offered();
    ASSERT_EQ(items.size(), 16u);
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].second, i == 11) << items[i].first;

    std::int32_t forged = 99;
    GS_MenuItem item{"Param +99", 0, GS_MenuItemId::of(1, 5), &forged, nullptr};
    EXPECT_TRUE(k->handleMenuCommand(&at, kEditMenuValue, 3, &item));
    EXPECT_EQ(k->getParameterOffset(), 12) << "data that is not an entry of the submenu";
    EXPECT_TRUE(k->handleMenuCommand(&at, kEditMenuValue, 0, nullptr));
}

// "recParamOffset" is always written after the base's records and read back.
TEST_F(RecKnobTest, RecordsRoundTrip)
{
    parameters();
    auto load = [&](const std::string& records) {
        stop();
        start();
        captureLog([&] {
            const std::string script =
                "CONTROL type='Rec_Knob' name='R' bounds='10 10 28 28' parent='root'\n" + records;
            viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true);
        });
        return dynamic_cast<GS_View_Rec_Knob*>(findChildByName(viewMan->getRootControl(), "R"));
    };
    const struct {
        const char* given;  // none: not given
        std::int32_t offset;
    } cases[] = {{nullptr, 0}, {"12", 12}, {"-3", -3}, {"many", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given != nullptr ? c.given : "none");
        std::string records = "PARAMETER control='R' port='RecParam' module='FDN' parameter='S0'\n"
                              "PARAMETER control='R' port='RecStep' module='FDN' parameter='Pos'\n";
        if (c.given != nullptr)
            records += std::string("PROPERTY control='R' name='recParamOffset' id='0' value='") + c.given + "'\n";
        GS_View_Rec_Knob* first = load(records);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getParameterOffset(), c.offset);
        std::string own = "\nPROPERTY control='R' name='recParamOffset' id='0' value='";
        own.append(std::to_string(c.offset)).append("'");
        EXPECT_EQ(gs::test::ownPropertyRecords(first), own);
        const std::string text = written(first);
        const std::size_t afterControl = text.find('\n', text.find("CONTROL") + 1);
        ASSERT_NE(afterControl, std::string::npos);
        GS_View_Rec_Knob* second = load(text.substr(afterControl + 1) + "\n");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(written(second), text);
        EXPECT_EQ(second->getParamInfo(GS_View_Rec_Knob::kRecParamPort), &view->record(kSeriesStart));
        EXPECT_EQ(second->getParamInfo(GS_View_Rec_Knob::kRecStepPort), &view->record(position));
    }
}

}  // namespace
