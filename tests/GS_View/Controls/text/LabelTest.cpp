// The label: what it draws (fitting, shortening, wrapping, meta text), how it caches what it
// measured, its events (parent click-through, pending menus, editing the text parameter), its
// edit menu keys and its GUI Script records.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/PropertyRows.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

using gs::test::kAllLayers;
constexpr float kCharWidth = 6;  // every character measures 6 pixels at scale 1

// Measures every character as kCharWidth pixels times the scale, counts the measurements and
// records the texts drawn. A wrapped drawing can be told what height to report.
class MeasuringContext : public gs::test::SoftwareContext {
public:
    float getTextWidth(const char* text) override
    {
        ++measurements;
        return static_cast<float>(std::strlen(text)) * kCharWidth * getScale();
    }
    void drawText(const char* text, const GS_Rect& r, std::int32_t, std::int32_t) override
    {
        drawn.push_back({text, r.y, r.height});
    }
    float drawTextWrapped(const char* text, const GS_Rect& r, std::int32_t alignment, float advance) override
    {
        wrapped.push_back({text, r.y, advance});
        if (wrappedHeight >= 0) return wrappedHeight;
        return GS_Context::drawTextWrapped(text, r, alignment, advance);
    }
    struct Text {
        std::string text;
        float y;
        float height;  // the rectangle's height; for a wrapped drawing the line advance
    };
    std::vector<Text> drawn;
    std::vector<Text> wrapped;
    std::int32_t measurements = 0;
    float wrappedHeight = -1;
};

// A fake engine that also holds text values (the meta data and the model code) and one menu
// parameter's value.
class LabelView : public gs::test::FakeView {
public:
    void* getParameterValuePointer(std::int32_t index) override
    {
        if (index == menuIndex) return &menu;
        if (auto found = texts.find(index); found != texts.end()) return found->second.data();
        return FakeView::getParameterValuePointer(index);
    }
    std::map<std::int32_t, std::string> texts;
    GS_Menu::ParameterMenu menu;
    std::int32_t menuIndex = -1;
};

// The headless view manager with an editor root and a setup root, recording every text input
// it is asked to open before opening it.
class LabelViewMan : public gs::test::HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;

    void buildRoots() { buildEditorRoots(); }
    GS_ViewControl* getSetupRoot() const { return setupRoot; }

    void openTextInput(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData,
                       bool multiLine) override
    {
        requests.push_back({target, bufferSize, buffer, userData, multiLine});
        HeadlessViewMan::openTextInput(target, bufferSize, buffer, userData, multiLine);
    }
    struct Request {
        GS_Object* target;
        std::int32_t size;
        char* buffer;
        void* userData;
        bool multiLine;
    };
    std::vector<Request> requests;
};

// A parent that records the presses, drags and releases a label hands it.
class PressRecorder : public GS_ViewControl {
public:
    PressRecorder(GS_ViewMan* viewMan, const GS_Rect& bounds) : GS_ViewControl(viewMan, bounds)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "PressRecorder"; }
    bool mouseDown(vec2*, std::uint32_t) override
    {
        events.emplace_back("down");
        return answer;
    }
    void mouseDrag(vec2*, std::uint32_t) override { events.emplace_back("drag"); }
    void mouseUp(vec2*, std::uint32_t) override { events.emplace_back("up"); }
    bool answer = true;
    std::vector<std::string> events;
};

class LabelTest : public testing::Test {
protected:
    void SetUp() override
    {
        declareParameters();
        viewMan = gs::test::makeViewManOf<LabelViewMan>(&view, 400, 300);
        captureLog([&] { viewMan->buildRoots(); });
        context.setSize(200, 200);
    }
    void TearDown() override
    {
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    // A label at `rect` below the setup root, outside edit mode unless asked.
    GS_View_Label* makeLabel(GS_Rect rect, bool editMode = false, GS_ViewControl* parent = nullptr)
    {
        auto* label = static_cast<GS_View_Label*>(viewMan->createControl("Label", &rect));
        (parent != nullptr ? parent : viewMan->getSetupRoot())->addChildControl(label, kAllLayers, true);
        label->setVisible(true, kAllLayers, false);
        label->setEditMode(editMode);
        return label;
    }
    // The engine's parameters, declared before the editor binds to it: text parameters of
    // several capacities, a number and a menu.
    virtual void declareParameters()
    {
        module = view.addModule("FDN");
        for (std::int32_t capacity : {8, 16, 32, 40, 100}) {
            std::string shortName = "T";
            shortName += std::to_string(capacity);
            textParameters[capacity] = view.addParameter(module, shortName.c_str(), "Text", k_complexText, 0,
                                                         static_cast<float>(capacity), 0, GS_ParamFlags::notifyModule);
        }
        number = view.addParameter(module, "N", "Number", k_float, 0, 100, 5);
        view.menuIndex = view.addParameter(module, "Menu", "Menu", GS_Menu::kParameterMenuKind, 0, 0, 0);
    }
    // The text parameter of `capacity` bytes, holding `value`, bound to the label's "Text" port.
    std::int32_t bindText(GS_View_Label* label, std::int32_t capacity, const char* value = "")
    {
        const std::int32_t index = textParameters.at(capacity);
        view.texts[index] = std::string(value) + std::string(static_cast<std::size_t>(capacity), '\0');
        captureLog([&] { label->connectParameterPort(0, &view.record(index)); });
        return index;
    }
    std::vector<std::string> drawnTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& t : context.drawn) texts.push_back(t.text);
        return texts;
    }

    LabelView view;
    std::int32_t module = 0;
    std::map<std::int32_t, std::int32_t> textParameters;  // by capacity
    std::int32_t number = -1;
    std::unique_ptr<LabelViewMan> viewMan;
    MeasuringContext context;
};

// --- what a single-line label draws ---------------------------------------------------------------

// The working text: a fitting text unchanged; truncation "left" keeps the end after "...";
// a parameter's text too wide for the label ends in "..." (90% of the width is the limit).
TEST_F(LabelTest, SingleLineTextsAreShortenedAsTheirModeSays)
{
    const struct {
        const char* why;
        const char* text;
        float width;
        std::int32_t truncation;
        bool parameter;
        const char* shown;
    } cases[] = {
        {"fits", "Feedback", 100, 0, false, "Feedback"},
        {"too wide, no truncation: drawn whole and clipped", "Frequency kHz", 40, 0, false, "Frequency kHz"},
        {"truncation left keeps the end", "Frequency kHz", 40, 1, false, "... kHz"},
        {"truncation left of a fitting text", "Dry", 40, 1, false, "Dry"},
        {"a parameter text that fits", "AB12", 50, 0, true, "AB12"},
        {"a parameter text too wide ends in dots", "FTN2Y7-ABCDEFGH", 50, 0, true, "FTN2..."},
        {"a parameter text of three characters too wide", "XYZ", 10, 0, true, "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Label* label = makeLabel({0, 0, c.width, 20});
        label->setProperty("text truncation", 0, c.truncation == 1 ? "left" : "none");
        if (c.parameter) {
            bindText(label, 32);
            label->setParameterValue(0, c.text);
        } else {
            label->setText(c.text);
        }
        context.drawn.clear();
        label->draw(&context);
        EXPECT_EQ(drawnTexts(), std::vector<std::string>{c.shown});
    }
}

// Shortened texts and wrapped lines are measured once per text: later drawings measure
// nothing until the text changes (or the label's width does).
TEST_F(LabelTest, MeasurementsAreCachedPerText)
{
    const struct {
        const char* why;
        std::int32_t truncation;
        bool parameter;
        bool multiLine;
    } cases[] = {
        {"truncation left", 1, false, false},
        {"parameter text ending in dots", 0, true, false},
        {"multi-line", 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Label* label = makeLabel({0, 0, 40, 20});
        label->setProperty("text truncation", 0, c.truncation == 1 ? "left" : "none");
        if (c.multiLine) label->setMultiLine(true, 12);
        if (c.parameter) bindText(label, 32);
        auto show = [&](const char* text) {
            if (c.parameter)
                label->setParameterValue(0, text);
            else
                label->setText(text);
        };
        show("a long text, wider than the label");
        context.measurements = 0;
        label->draw(&context);
        const std::int32_t first = context.measurements;
        EXPECT_GT(first, 0);
        label->draw(&context);
        label->draw(&context);
        EXPECT_EQ(context.measurements, first) << "drawing again measured again";

        show("another text, also too wide");
        label->draw(&context);
        EXPECT_GT(context.measurements, first) << "a new text was not measured";
        const std::int32_t second = context.measurements;
        label->draw(&context);
        EXPECT_EQ(context.measurements, second);

        label->placementBounds().width = 60;
        label->draw(&context);
        EXPECT_GT(context.measurements, second) << "a wider label kept the narrow label's result";
    }
}

// The background: the graphic's last frame, then the colour over it; the text in the "Text"
// colour, opaque black when the slot is empty.
TEST_F(LabelTest, BackgroundAndTextPaint)
{
    gs::test::fillAll(context, {0, 0, 0, 255});
    GS_View_Label* label = makeLabel({10, 10, 30, 12});
    label->setText("Wet");
    label->draw(&context);
    EXPECT_PIXEL(context, 20, 15, 0, 0, 0, 255);  // no background colour: nothing filled
    ASSERT_NE(context.getPaint(), nullptr);
    EXPECT_EQ(context.getPaint(), viewMan->findColour("black"));

    label->setColour(viewMan->findColour("red"), 0);
    label->setColour(nullptr, 1);
    label->draw(&context);
    EXPECT_PIXEL(context, 10, 10, 255, 0, 0, 255);
    EXPECT_PIXEL(context, 39, 21, 255, 0, 0, 255);
    EXPECT_PIXEL(context, 40, 22, 0, 0, 0, 255);
    EXPECT_PIXEL(context, 9, 9, 0, 0, 0, 255);
    const GS_Colour* paint = context.getPaint();  // the packed colour, not a slot's
    ASSERT_NE(paint, nullptr);
    EXPECT_NE(paint, viewMan->findColour("black"));
    EXPECT_EQ(std::vector<float>({paint->getRed(), paint->getGreen(), paint->getBlue(), paint->getAlpha()}),
              std::vector<float>({0, 0, 0, 1}));
}

// --- multi-line labels ------------------------------------------------------------------------------

// Paragraphs end at any run of line breaks; a paragraph too wide breaks greedily after
// ",-.:;" (kept) and at blanks (dropped); a piece without a break point stays whole.
TEST_F(LabelTest, MultiLineTextsSplitIntoLines)
{
    const struct {
        const char* why;
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF CR LF between two words", "alpha\r\n\r\nbeta", 200, {"alpha", "beta"}},
        {"a lone line feed", "one\ntwo", 200, {"one", "two"}},
        {"comma then blank", "a, b", 20, {"a,", "b"}},
        {"greedy at blanks", "one two three", 50, {"one two", "three"}},
        {"no break point", "abcdefghij", 20, {"abcdefghij"}},
        {"a hyphen stays on its line", "x-y", 10, {"x-", "y"}},
        {"fits as it is", "short", 200, {"short"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Label* label = makeLabel({0, 0, c.width, 40});
        label->setMultiLine(true, 12);
        label->setText(c.text);
        context.drawn.clear();
        label->draw(&context);
        EXPECT_EQ(label->getLines(), c.lines);
        EXPECT_EQ(drawnTexts(), c.lines);
    }
}

// Each line gets a rectangle of the line height, one below the other from the vertical offset.
TEST_F(LabelTest, MultiLineDrawingStepsByTheLineHeight)
{
    GS_View_Label* label = makeLabel({0, 10, 200, 40});
    label->setMultiLine(true, 14);
    label->setFontVOffset(-2);
    label->setText("one\rtwo\rthree");
    label->draw(&context);
    ASSERT_EQ(context.drawn.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(context.drawn[i].y, 8 + 14 * static_cast<float>(i));
        EXPECT_FLOAT_EQ(context.drawn[i].height, 14);
    }
}

// --- meta display -------------------------------------------------------------------------------------

class LabelMetaTest : public LabelTest {
protected:
    void declareParameters() override
    {
        LabelTest::declareParameters();
        const std::int32_t core = view.addModule("PCore");
        for (const char* name : {"MetaA", "MetaD", "MetaH", "MetaCat", "MetaF", "MetaCha"}) {
            const std::int32_t index = view.addParameter(core, name, name, k_complexText, 0, 512, 0);
            view.texts[index] = "";
            meta[name] = index;
        }
    }
    void setMeta(const char* name, const std::string& value) { view.texts[meta.at(name)] = value + '\0'; }
    std::map<std::string, std::int32_t> meta;
};

// Description, usage, author, categories, features and character, the empty ones left out,
// separated by one empty line; escapes undone (an alternating \r\n run is one break).
TEST_F(LabelMetaTest, TheMetaTextJoinsTheNonEmptyTexts)
{
    const struct {
        const char* why;
        std::map<std::string, std::string> texts;
        std::string shown;
    } cases[] = {
        {"nothing at all", {}, "- no information available -"},
        {"only an author", {{"MetaA", "Ann"}}, "Ann"},
        {"two texts", {{"MetaA", "Ann"}, {"MetaD", "Dark hall"}}, "Dark hall\n\nAnn"},
        {"all six in their order",
         {{"MetaA", "a"}, {"MetaD", "d"}, {"MetaH", "h"}, {"MetaCat", "c"}, {"MetaF", "f"}, {"MetaCha", "x"}},
         "d\n\nh\n\na\n\nc\n\nf\n\nx"},
        {"escapes", {{"MetaD", R"(q\"q\' b\\s\tt)"}}, "q\"q' b\\s\tt"},
        {"alternating breaks are one", {{"MetaD", R"(a\r\nb\n\r\nc)"}}, "a\rb\rc"},
        {"repeated breaks are several", {{"MetaD", R"(a\n\nb\r\rc)"}}, "a\r\rb\r\rc"},
        {"an unknown escape keeps its backslash", {{"MetaD", R"(a\xb)"}}, "a\\xb"},
        {"a trailing backslash stays", {{"MetaD", "a\\"}}, "a\\"},
        {"the author is cut to 126 characters", {{"MetaA", std::string(200, 'w')}}, std::string(126, 'w')},
        {"other texts to 510", {{"MetaF", std::string(600, 'f')}}, std::string(510, 'f')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (const auto& [name, index] : meta) view.texts[index] = std::string(1, '\0');
        for (const auto& [name, text] : c.texts) setMeta(name.c_str(), text);
        GS_View_Label* label = makeLabel({0, 0, 100, 20});
        label->setProperty("metaDisplay", 0, "yes");
        ASSERT_TRUE(label->isMetaDisplay());
        ASSERT_NE(label->getParameterText(), nullptr);
        EXPECT_EQ(std::string(label->getParameterText()), c.shown);
        EXPECT_EQ(label->getParameterTextCapacity(), GS_View_Label::kMetaTextCapacity);
    }
}

// A preset change updates a meta label and no other.
TEST_F(LabelMetaTest, APresetChangeUpdatesTheMetaText)
{
    GS_View_Label* label = makeLabel({0, 0, 100, 20});
    GS_View_Label* plain = makeLabel({0, 30, 100, 20});
    plain->setText("Plain");
    label->setProperty("metaDisplay", 0, "yes");
    setMeta("MetaA", "Bo");
    label->receiveMessage(nullptr, GS_Message::kPresetChanged, 0, nullptr);
    plain->receiveMessage(nullptr, GS_Message::kPresetChanged, 0, nullptr);
    EXPECT_STREQ(label->getParameterText(), "Bo");
    EXPECT_STREQ(plain->getText(), "Plain");
    EXPECT_EQ(plain->getParameterText(), nullptr);
}

// Without the meta parameters the text stays empty.
TEST_F(LabelTest, AMetaLabelWithoutMetaParametersShowsNothing)
{
    GS_View_Label* label = makeLabel({0, 0, 100, 20});
    label->setProperty("metaDisplay", 0, "yes");
    ASSERT_NE(label->getParameterText(), nullptr);
    EXPECT_STREQ(label->getParameterText(), "");
}

// A meta label whose text needs 50 pixels more grows by 16, 16, 16 and 2 on four ticks, its
// parent along, then leaves the timer chain; a drawing that finds the height right stays out.
TEST_F(LabelMetaTest, AMetaLabelGrowsToItsTextInSteps)
{
    GS_Rect paneRect{0, 0, 200, 100};
    GS_ViewControl* pane = viewMan->createControl("Pane", &paneRect);
    viewMan->getSetupRoot()->addChildControl(pane, kAllLayers, true);
    pane->setVisible(true, kAllLayers, false);
    pane->setEditMode(false);
    GS_View_Label* label = makeLabel({0, 0, 200, 20}, false, pane);
    label->setProperty("metaDisplay", 0, "yes");
    context.wrappedHeight = 60;  // + 10 = the bounds' height + 50
    label->draw(&context);
    ASSERT_EQ(context.wrapped.size(), 1u);
    EXPECT_EQ(context.wrapped[0].text, "- no information available -");
    EXPECT_FLOAT_EQ(context.wrapped[0].height, 13);  // the advance: 9 x 1.5 cut to a whole number
    EXPECT_TRUE(label->wantsTimer());

    const float steps[] = {16, 16, 16, 2};
    float height = 20;
    float paneHeight = 100;
    for (float step : steps) {
        label->timer();
        height += step;
        paneHeight += step;
        EXPECT_FLOAT_EQ(label->getBounds()->height, height);
        EXPECT_FLOAT_EQ(pane->getBounds()->height, paneHeight);
    }
    EXPECT_FALSE(label->wantsTimer());
    label->timer();
    EXPECT_FLOAT_EQ(label->getBounds()->height, 70);
    label->draw(&context);
    EXPECT_FALSE(label->wantsTimer());
}

// --- the text parameter ---------------------------------------------------------------------------------

// An engine text that fills its buffer has no terminator: the label stops at the capacity.
TEST_F(LabelTest, ParameterTextsEndAtTheirCapacity)
{
    const struct {
        std::int32_t capacity;
        const char* value;
        const char* own;    // the label's text
        std::size_t heap;   // length of the heap text, none below 33 bytes
    } cases[] = {
        {8, "ABCDEFGHIJKL", "ABCDEFGH", 0},
        {32, "short", "short", 0},
        {40, "0123456789012345678901234567890123456789XYZ", nullptr, 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        GS_View_Label* label = makeLabel({0, 0, 100, 20});
        bindText(label, c.capacity);
        EXPECT_EQ(label->getParameterTextCapacity(), c.capacity);
        const std::string value(c.value);  // no terminator within the first capacity bytes
        label->setParameterValue(0, value.data());
        if (c.own != nullptr) {
            EXPECT_STREQ(label->getText(), c.own);
            EXPECT_EQ(label->getParameterText(), nullptr);
        } else {
            ASSERT_NE(label->getParameterText(), nullptr);
            EXPECT_EQ(std::strlen(label->getParameterText()), c.heap);
        }
    }
}

// Port 1 takes menu parameters only, port 0 text parameters only.
TEST_F(LabelTest, PortsRefuseOtherKinds)
{
    GS_View_Label* label = makeLabel({0, 0, 100, 20});
    const std::string out = gs::test::captureLog([&] {
            label->connectParameterPort(0, &view.record(number));
            label->connectParameterPort(1, &view.record(number));
        });
    EXPECT_NE(out.find("trying to connect wrong parameter type!"), std::string::npos) << out;
    EXPECT_EQ(label->getPortInstance(0)->ParamInfo, nullptr);
    EXPECT_EQ(label->getPortInstance(1)->ParamInfo, nullptr);
    EXPECT_EQ(label->getParameterTextCapacity(), 0);
}

// --- editing -------------------------------------------------------------------------------------------

// Double click: in edit mode the caption (32 bytes on the own text, single line) even with a
// text parameter; otherwise the text parameter when the user may edit it: short ones on the
// own text (never more than the parameter holds), long ones on the heap text, multi-line.
TEST_F(LabelTest, DoubleClickOpensTheRightTextInput)
{
    const struct {
        const char* why;
        bool editMode;
        std::int32_t capacity;  // 0: no parameter
        bool userEdit;
        bool opens;
        std::int32_t size;
        bool onHeap;
        bool multiLine;
    } cases[] = {
        {"edit mode, caption", true, 0, true, true, 32, false, false},
        {"edit mode with a long parameter", true, 100, true, true, 32, false, false},
        {"no parameter", false, 0, true, false, 0, false, false},
        {"model code", false, 32, true, true, 32, false, false},
        {"a shorter parameter", false, 16, true, true, 16, false, false},
        {"a long parameter", false, 100, true, true, 100, true, true},
        {"user edit off", false, 32, false, false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Label* label = makeLabel({0, 0, 100, 20}, c.editMode);
        if (c.capacity > 0) bindText(label, c.capacity);
        if (!c.userEdit) label->setProperty("user edit", 0, "NO");
        ASSERT_EQ(label->isUserEditable(), c.userEdit);
        viewMan->requests.clear();
        vec2 p{5, 5};
        captureLog([&] { label->dispatchDoubleClick(&p, 0); });
        ASSERT_EQ(viewMan->requests.size(), c.opens ? 1u : 0u);
        if (c.opens) {
            const auto& r = viewMan->requests[0];
            EXPECT_EQ(r.target, label);
            EXPECT_EQ(r.size, c.size);
            EXPECT_EQ(r.buffer, c.onHeap ? label->getParameterText() : label->getText());
            EXPECT_EQ(r.userData, nullptr);
            EXPECT_EQ(r.multiLine, c.multiLine);
        }
        captureLog([&] { viewMan->abortTextInput(true); });
    }
}

// The end of the input (message kTextInputEnded): committed outside edit mode, the text goes to the
// parameter as its whole buffer; abandoned, or in edit mode, nothing is sent.
TEST_F(LabelTest, TheEndOfTheInputWritesTheParameter)
{
    const struct {
        const char* why;
        bool editMode;
        bool cancelled;
        bool written;
    } cases[] = {
        {"committed", false, false, true},
        {"abandoned", false, true, false},
        {"edit mode", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Label* label = makeLabel({0, 0, 100, 20}, c.editMode);
        const std::int32_t index = bindText(label, 32, "OLD");
        view.writes.clear();
        vec2 p{5, 5};
        captureLog([&] { label->dispatchDoubleClick(&p, 0); });
        viewMan->fieldText = "FTN2Y7-AB";
        captureLog([&] {
            if (c.cancelled)
                viewMan->onTextInputEscape();
            else
                viewMan->onTextInputReturn();
        });
        if (!c.written) {
            EXPECT_TRUE(view.writes.empty());
            continue;
        }
        ASSERT_EQ(view.writes.size(), 1u);
        EXPECT_EQ(view.writes[0].first, index);
        ASSERT_EQ(view.writes[0].second.size(), 32u);
        EXPECT_STREQ(view.writes[0].second.data(), "FTN2Y7-AB");
        EXPECT_STREQ(label->getText(), "FTN2Y7-AB");
    }
}

// A field that fills the whole buffer still reaches the parameter terminated.
TEST_F(LabelTest, AFullFieldReachesTheParameterTerminated)
{
    GS_View_Label* label = makeLabel({0, 0, 100, 20});
    bindText(label, 8);
    view.writes.clear();
    vec2 p{5, 5};
    captureLog([&] { label->dispatchDoubleClick(&p, 0); });
    ASSERT_EQ(viewMan->requests.size(), 1u);
    std::memset(viewMan->requests[0].buffer, 'Z', 8);  // as a field that writes all it was given
    captureLog([&] { viewMan->abortTextInput(false); });
    ASSERT_EQ(view.writes.size(), 1u);
    EXPECT_EQ(std::string(view.writes[0].second.data(), 8), std::string("ZZZZZZZ\0", 8));
}

// The product's model-code label: a double click edits the engine's code in place of 32
// bytes; Return sends the typed code to the engine as a complex write, which is no host
// automation (the parameter is not automatable).
TEST(LabelProductTest, TheModelCodeLabelEditsTheEngineCode)
{
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<gs::test::InProcessView> view;
    captureLog([&] {
        engine = gs::test::makeProductEngine();
        view = std::make_unique<gs::test::InProcessView>(engine.get());
    });
    auto viewMan = gs::test::makeViewManOf<LabelViewMan>(view.get(), 400, 300);
    captureLog([&] { viewMan->buildRoots(); });
    GS_Rect rect{10, 10, 120, 20};
    auto* label = static_cast<GS_View_Label*>(viewMan->createControl("Label", &rect));
    viewMan->getSetupRoot()->addChildControl(label, kAllLayers, true);
    label->setVisible(true, kAllLayers, false);
    label->setEditMode(false);
    captureLog([&] { label->connectParameter("Text", "FDN", "Params", nullptr); });
    const std::int32_t params = engine->getParameterIndex("FDN", "Params");
    ASSERT_GE(params, 0);
    EXPECT_STREQ(label->getText(), static_cast<const char*>(view->getParameterValuePointer(params)));

    vec2 p{5, 5};
    captureLog([&] { label->dispatchDoubleClick(&p, 0); });
    ASSERT_EQ(viewMan->requests.size(), 1u);
    EXPECT_EQ(viewMan->requests[0].size, 32);
    EXPECT_EQ(viewMan->requests[0].buffer, label->getText());
    EXPECT_FALSE(viewMan->requests[0].multiLine);

    viewMan->fieldText = "FTN2Y7-AB";
    const std::string log = captureLog([&] { viewMan->onTextInputReturn(); });
    EXPECT_NE(log.find("Params: FTN2Y7-AB"), std::string::npos) << log;
    EXPECT_STREQ(static_cast<const char*>(view->getParameterValuePointer(params)), "FTN2Y7-AB");
    EXPECT_STREQ(label->getText(), "FTN2Y7-AB");
    EXPECT_TRUE(view->gestures.empty());

    captureLog([&] {
        viewMan->beforeDelete();
        viewMan.reset();
        view.reset();
        engine.reset();
    });
}

// --- presses ---------------------------------------------------------------------------------------------

// A pending menu is shown once, with "Edit Label..." after a separator when the text may be
// edited; the next press, without a new menu, goes to the parent.
TEST_F(LabelTest, APendingMenuIsShownOnce)
{
    GS_Rect parentRect{0, 0, 200, 100};
    auto* parent = new PressRecorder(viewMan.get(), parentRect);
    viewMan->getSetupRoot()->addChildControl(parent, kAllLayers, true);
    GS_View_Label* label = makeLabel({0, 0, 100, 20}, false, parent);
    captureLog([&] { label->connectParameterPort(1, &view.record(view.menuIndex)); });
    ASSERT_NE(label->getPortInstance(1)->ParamInfo, nullptr);
    bindText(label, 32, "CODE");

    bool copied = false;
    view.menu.menu.addAction("Copy", [&] { copied = true; });
    view.menu.pending = 1;
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Edit Label...");
    vec2 p{5, 5};
    bool answer = false;
    captureLog([&] { answer = label->mouseDown(&p, 0); });
    EXPECT_TRUE(answer);
    EXPECT_EQ(view.menu.pending, 0);
    EXPECT_TRUE(view.menu.menu.items.empty());
    std::vector<std::string> titles;
    for (const auto& e : viewMan->lastMenu) titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Copy", "-", "Edit Label..."}));
    EXPECT_FALSE(copied);
    ASSERT_EQ(viewMan->requests.size(), 1u);  // the chosen entry opened the text input
    EXPECT_EQ(viewMan->requests[0].buffer, label->getText());
    EXPECT_TRUE(parent->events.empty());
    captureLog([&] { viewMan->abortTextInput(true); });

    captureLog([&] { answer = label->mouseDown(&p, 0); });
    EXPECT_TRUE(answer);
    EXPECT_EQ(parent->events, std::vector<std::string>{"down"});
}

// Outside a pending menu the parent answers the press, and only a press it took brings it the
// drags and the release.
TEST_F(LabelTest, PressesPassThroughToTheParent)
{
    for (bool parentTakes : {true, false}) {
        SCOPED_TRACE(parentTakes);
        GS_Rect parentRect{0, 0, 200, 100};
        auto* parent = new PressRecorder(viewMan.get(), parentRect);
        parent->answer = parentTakes;
        viewMan->getSetupRoot()->addChildControl(parent, kAllLayers, true);
        GS_View_Label* label = makeLabel({0, 0, 100, 20}, false, parent);
        vec2 p{5, 5};
        EXPECT_EQ(label->mouseDown(&p, 0), parentTakes);
        label->mouseDrag(&p, 0);
        label->mouseUp(&p, 0);
        label->mouseDrag(&p, 0);  // after the release nothing more goes up
        EXPECT_EQ(parent->events, parentTakes ? (std::vector<std::string>{"down", "drag", "up"})
                                              : (std::vector<std::string>{"down"}));
    }
}

// With "clickThrough" a point on the label finds the control beneath it, except in edit mode.
TEST_F(LabelTest, ClickThroughFindsTheControlBeneath)
{
    const struct {
        bool clickThrough;
        bool editMode;
        bool labelFound;
    } cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clickThrough << " " << c.editMode);
        GS_Rect belowRect{0, 0, 100, 100};
        auto* below = new PressRecorder(viewMan.get(), belowRect);
        viewMan->getSetupRoot()->addChildControl(below, kAllLayers, true);
        below->setVisible(true, kAllLayers, false);
        below->setEditMode(c.editMode);
        GS_View_Label* label = makeLabel({10, 10, 50, 20}, c.editMode, below);
        if (c.clickThrough) label->setProperty("clickThrough", 0, "yes");
        vec2 p{20, 15};
        GS_ViewControl* found = below->getControlInPoint(&p, false, nullptr);
        EXPECT_EQ(found, c.labelFound ? static_cast<GS_ViewControl*>(label) : below);
    }
}

// --- edit mode keys and menu ------------------------------------------------------------------------------

TEST_F(LabelTest, PlusAndMinusResizeTheFontInEditModeOnly)
{
    const struct {
        bool editMode;
        float size;
        std::int32_t key;
        bool answer;
        float after;
    } cases[] = {
        {true, 9, '+', true, 10},  {true, 9, '-', true, 8},  {true, 3, '-', true, 3},
        {true, 2, '-', true, 2},   {true, 9, 'a', false, 9}, {false, 9, '+', false, 9},
        {false, 9, '-', false, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.editMode << " " << c.size << " " << static_cast<char>(c.key));
        GS_View_Label* label = makeLabel({0, 0, 100, 20}, c.editMode);
        label->setFontSize(c.size);
        EXPECT_EQ(label->keyPressed(c.key, 0), c.answer);
        EXPECT_FLOAT_EQ(label->getFontSize(), c.after);
    }
}

// The label's entries follow the font entries; each toggles or sets what it names.
TEST_F(LabelTest, TheEditMenuTogglesTheFlags)
{
    GS_View_Label* label = makeLabel({0, 0, 100, 20}, true);
    vec2 p{5, 5};
    captureLog([&] { label->buildEditMenu(&p, true); });
    std::vector<std::string> titles;
    for (const auto& e : viewMan->lastMenu)
        if (e.menu == 0) titles.push_back(e.title);
    const std::vector<std::string> tail = {"parentClickThrough", "metaDisplay", "-",        "align left",
                                           "align center",       "align right", "hasShadow"};
    ASSERT_GE(titles.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(titles.end() - static_cast<std::ptrdiff_t>(tail.size()), titles.end()), tail);

    const struct {
        const char* entry;
        bool (GS_View_Label::*flag)() const;
    } toggles[] = {{"metaDisplay", &GS_View_Label::isMetaDisplay}, {"hasShadow", &GS_View_Label::hasShadowFlag}};
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.entry);
        viewMan->chooser = gs::test::HeadlessViewMan::choose(t.entry);
        captureLog([&] { label->buildEditMenu(&p, true); });
        EXPECT_TRUE((label->*t.flag)());
        captureLog([&] { label->buildEditMenu(&p, true); });
        EXPECT_FALSE((label->*t.flag)());
    }
    viewMan->chooser = gs::test::HeadlessViewMan::choose("align right");
    captureLog([&] { label->buildEditMenu(&p, true); });
    EXPECT_EQ(label->getFontAlignment(), 2);
}

// --- name labels --------------------------------------------------------------------------------------------

// A control's name label: its name as text, marked as a parent label, placed by the
// alignment code; the control's label text is the label's.
TEST_F(LabelTest, NameLabelsCarryTheControlsName)
{
    GS_Rect knobRect{100, 100, 48, 48};
    GS_ViewControl* knob = viewMan->createControl("Knob", &knobRect);
    viewMan->getSetupRoot()->addChildControl(knob, kAllLayers, false);
    knob->setName("Feedback");
    GS_ViewControl* made = nullptr;
    captureLog([&] { made = knob->createNameLabel((3 * 6 + 5) << 8); });  // centred, below
    auto* label = dynamic_cast<GS_View_Label*>(made);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(knob->firstChildControl(), label);
    EXPECT_TRUE(label->isParentLabel());
    EXPECT_STREQ(label->getText(), "Feedback");
    EXPECT_FLOAT_EQ(label->getBounds()->x, 100 + (48 - 64) / 2.0f);
    EXPECT_FLOAT_EQ(label->getBounds()->y, 148);
    EXPECT_FLOAT_EQ(label->getBounds()->width, 64);
    EXPECT_FLOAT_EQ(label->getBounds()->height, 12);

    knob->setLabelText("Dry");
    EXPECT_STREQ(label->getText(), "Dry");
    EXPECT_STREQ(knob->getLabelText(), "Dry");
    EXPECT_STREQ(label->getLabelText(), "Dry");

    // A copy into a new parent stays a parent label with the same text.
    GS_ViewControl* copy = nullptr;
    captureLog([&] { copy = knob->clone(false, viewMan->getSetupRoot(), 10, 0); });
    ASSERT_NE(copy, nullptr);
    auto* copiedLabel = dynamic_cast<GS_View_Label*>(copy->firstChildControl());
    ASSERT_NE(copiedLabel, nullptr);
    EXPECT_TRUE(copiedLabel->isParentLabel());
    EXPECT_STREQ(copiedLabel->getText(), "Dry");
}

// --- the GUI Script ------------------------------------------------------------------------------------------

using gs::test::written;

class LabelScriptTest : public LabelTest {
protected:
    // An editor of its own over an empty fake engine, torn down with the test.
    LabelViewMan& freshEditor()
    {
        views.push_back(std::make_unique<LabelView>());
        editors.push_back(gs::test::makeViewManOf<LabelViewMan>(views.back().get(), 400, 300));
        captureLog([&] { editors.back()->buildRoots(); });
        return *editors.back();
    }
    void TearDown() override
    {
        captureLog([&] {
            for (auto& editor : editors) editor->beforeDelete();
            editors.clear();
            views.clear();
        });
        LabelTest::TearDown();
    }
    GS_View_Label* load(LabelViewMan& into, const std::string& records)
    {
        const std::string script = "CONTROL type='Label' name='Cap' bounds='10 10 100 20' parent='root'\n" + records;
        captureLog([&] { into.parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true); });
        return dynamic_cast<GS_View_Label*>(findChildByName(into.getRootControl(), "Cap"));
    }
    std::vector<std::unique_ptr<LabelView>> views;
    std::vector<std::unique_ptr<LabelViewMan>> editors;
};

// Each key read, written and read back gives the same label and the same records.
TEST_F(LabelScriptTest, RecordsRoundTrip)
{
    const struct {
        const char* why;
        std::string records;
        std::vector<std::string> expected;  // in this order in the written text
        std::vector<std::string> absent;
    } cases[] = {
        {"a caption", "PROPERTY control='Cap' name='labeltext' id='0' value='Hello world'\n",
         {"name='labeltext' id='0' value='Hello world'"},
         {"parentLabel", "fitTextToRect"}},
        {"flags in their order",
         "PROPERTY control='Cap' name='fitTextToRect' id='0' value='yes'\n"
         "PROPERTY control='Cap' name='clickThrough' id='0' value='yes'\n"
         "PROPERTY control='Cap' name='hasShadow' id='0' value='yes'\n"
         "PROPERTY control='Cap' name='parentLabel' id='0' value='yes'\n",
         {"name='parentLabel' id='0' value='yes'", "name='hasShadow' id='0' value='yes'",
          "name='clickThrough' id='0' value='yes'", "name='fitTextToRect' id='0' value='yes'"},
         {"metaDisplay"}},
        {"a flag with another value stays off", "PROPERTY control='Cap' name='hasShadow' id='0' value='no'\n", {},
         {"hasShadow"}},
        {"properties of the table",
         "PROPERTY control='Cap' name='text truncation' id='0' value='left'\n"
         "PROPERTY control='Cap' name='user edit' id='0' value='NO'\n"
         "PROPERTY control='Cap' name='labelTextAlignment' id='0' value='2'\n"
         "PROPERTY control='Cap' name='displayTextSize' id='0' value='14'\n",
         {"name='FontSize' id='0' value='14.00'", "name='FontAlignment' id='0' value='right'",
          "name='text truncation' id='0' value='left'", "name='user edit' id='0' value='NO'"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Label* first = load(freshEditor(), c.records);
        ASSERT_NE(first, nullptr);
        const std::string text = written(first);
        std::size_t at = 0;
        for (const std::string& part : c.expected) {
            const std::size_t found = text.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << " in\n" << text;
            if (found != std::string::npos) at = found;
        }
        for (const std::string& part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part;

        // Read the written records into a second editor: the same records come out.
        const std::size_t control = text.find("CONTROL");
        const std::size_t firstProperty = text.find("\nPROPERTY");
        ASSERT_NE(control, std::string::npos);
        std::string records = firstProperty == std::string::npos ? "" : text.substr(firstProperty + 1);
        GS_View_Label* second = load(freshEditor(), records + "\n");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(written(second), text);
        EXPECT_STREQ(second->getText(), first->getText());
        EXPECT_EQ(second->isParentLabel(), first->isParentLabel());
        EXPECT_EQ(second->hasShadowFlag(), first->hasShadowFlag());
        EXPECT_EQ(second->isClickThrough(), first->isClickThrough());
        EXPECT_EQ(second->fitsTextToRect(), first->fitsTextToRect());
        EXPECT_EQ(second->getTextTruncation(), first->getTextTruncation());
        EXPECT_EQ(second->isUserEditable(), first->isUserEditable());
        EXPECT_FLOAT_EQ(second->getFontSize(), first->getFontSize());
        EXPECT_EQ(second->getFontAlignment(), first->getFontAlignment());
    }
}

// "labeltext" does not replace a text set by code once it is fixed; a label on a text
// parameter writes no caption; a caption the format cannot carry is written with a warning.
TEST_F(LabelScriptTest, CaptionsFixedBoundOrUnsafe)
{
    GS_View_Label* label = makeLabel({0, 0, 100, 20}, true);
    label->setText("From code");
    label->setTextFixed(true);
    label->setProperty("labeltext", 0, "From script");
    EXPECT_STREQ(label->getText(), "From code");
    label->setTextFixed(false);
    label->setProperty("labeltext", 0, "From script");
    EXPECT_STREQ(label->getText(), "From script");

    bindText(label, 32, "CODE");
    EXPECT_EQ(written(label).find("labeltext"), std::string::npos);

    GS_View_Label* unsafe = makeLabel({0, 30, 100, 20}, true);
    for (const char* caption : {"Don't", "http://x"}) {
        unsafe->setText(caption);
        std::string text;
        const std::string log = captureLog([&] { text = written(unsafe); });
        EXPECT_NE(log.find("will not read back as written"), std::string::npos) << caption;
        EXPECT_NE(text.find(std::string("value='") + caption + "'"), std::string::npos);
    }
    unsafe->setText("Plain");
    EXPECT_EQ(captureLog([&] { written(unsafe); }).find("will not read back"), std::string::npos);
}

// A font the list does not hold leaves the label without a font and says so.
TEST_F(LabelScriptTest, AMissingFontIsLogged)
{
    GS_View_Label* label = nullptr;
    const std::string log = captureLog([&] {
        const std::string script = "CONTROL type='Label' name='Cap' bounds='10 10 100 20' parent='root'\n"
                                   "PROPERTY control='Cap' name='font' id='0' value='NoSuchFont'\n";
        viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true);
        label = dynamic_cast<GS_View_Label*>(findChildByName(viewMan->getRootControl(), "Cap"));
    });
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getFont(), nullptr);
    EXPECT_NE(log.find("Cap - Font unavailable: NoSuchFont"), std::string::npos) << log;
}

// The property table: the font rows, the label's three, the resize rows.
TEST_F(LabelTest, ThePropertyTable)
{
    GS_View_Label* label = makeLabel({0, 0, 100, 20});
    GS_PropertyDescriptor table[16];
    ASSERT_EQ(label->getProperties(table), 11);
    using enum GS_PropertyKind;
    gs::test::expectPropertyRows(table, {
        {"FontSize", kFloat, 7, 100, 9},         {"FontVOffset", kFloat, -20, 20, -2},  {"FontAlignment", kInteger, 0, 2, 1},
        {"FontVAlignment", kInteger, 0, 2, 1},     {"clickThrough", kBool, 0, 1, 0},     {"text truncation", kInteger, 0, 1, 0},
        {"user edit", kBool, 0, 1, 1},          {"Resize Type H", kInteger, 0, 1, 0},    {"Resize Type V", kInteger, 0, 1, 0},
        {"Weight H", kFloat, 1, 1000, 100},      {"Weight V", kFloat, 1, 1000, 100},
    });
    EXPECT_STREQ(table[5].enumerationNames[1].c_str(), "left");
    EXPECT_STREQ(table[5].enumerationNames[2].c_str(), "");
}

}  // namespace
