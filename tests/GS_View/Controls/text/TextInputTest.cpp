// The text input: the in-place field a press opens on its 256-byte buffer, how an edit ends
// (Return commits, Escape abandons) and what its delegate hears, the replacement shown while
// the text is empty and the colour chain of each state, the shortened texts it keeps per text,
// wrapping, and its records in GUI Scripts; and the platform's own field typed into by keys.
#include "GS_View/Controls/text/GS_View_TextInput.h"
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_View/Host/GS_Cocoa_TextWidgets.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/Controls/text/TextControlRecorder.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::rectText;
using gs::test::TextControlRecorder;

constexpr std::int32_t kReturn = 13;
constexpr std::int32_t kEscape = 27;

// The headless view manager, recording every in-place field it is asked to open.
class FieldViewMan : public gs::test::EditorRootsViewMan {
public:
    using EditorRootsViewMan::EditorRootsViewMan;
    void openTextInputOnce(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData) override
    {
        requests.push_back({target, bufferSize, buffer});
        EditorRootsViewMan::openTextInputOnce(target, bufferSize, buffer, userData);
    }
    struct Request {
        GS_Object* target;
        std::int32_t size;
        char* buffer;
    };
    std::vector<Request> requests;
};

struct RecordingDelegate : GS_TextInputDelegate {
    struct Told {
        GS_View_TextInput* input;
        std::string text;
        bool abandoned;
    };
    void textInputChanged(GS_View_TextInput* input, const char* text, bool abandoned) override
    {
        told.push_back({input, text, abandoned});
    }
    std::vector<Told> told;
};

class TextInputTest : public gs::test::ControlFixture<gs::test::FakeView, FieldViewMan> {
protected:
    GS_View_TextInput* input(GS_Rect rect = {10, 20, 150, 14})
    {
        return place<GS_View_TextInput>("TextInput", rect);
    }
    using ControlFixture::colour;
    GS_Colour* colour(const char* name) { return colour(name, 0x336699FF); }
    // A key as the host view hands it to the view manager.
    void key(std::int32_t k)
    {
        captureLog([&] { viewMan->handleKeyEvent(k, 0); });
    }
    std::vector<TextControlRecorder::Op> texts(GS_ViewControl* c)
    {
        recorder.clear();
        c->draw(&recorder);
        auto found = recorder.of("text");
        for (const auto& w : recorder.of("wrapped")) found.push_back(w);
        return found;
    }

    // A new editor holding the text input "T" read from a script with `records`.
    GS_View_TextInput* loadInput(const std::string& records)
    {
        stop();
        start();
        return gs::test::readScriptControl<GS_View_TextInput>(
            *viewMan, "CONTROL type='TextInput' name='T' bounds='10 10 150 14'", "T", records);
    }

    TextControlRecorder recorder;
};

// --- editing ----------------------------------------------------------------------------------------------

// A press opens the in-place field over the control on its own 256-byte buffer and answers
// false; while that (or any other) input is open, a press opens nothing.
TEST_F(TextInputTest, APressOpensTheFieldOnTheTextBuffer)
{
    GS_View_TextInput* a = input();
    GS_View_TextInput* b = input({10, 60, 150, 14});
    a->setText("reverb");
    vec2 p{20, 25};
    bool answer = true;
    captureLog([&] { answer = a->mouseDown(&p, 0); });
    EXPECT_FALSE(answer);
    ASSERT_EQ(viewMan->requests.size(), 1u);
    EXPECT_EQ(viewMan->requests[0].target, a);
    EXPECT_EQ(viewMan->requests[0].size, GS_View_TextInput::kTextCapacity);
    EXPECT_EQ(viewMan->requests[0].buffer, a->getText());
    EXPECT_EQ(viewMan->getTextInputState(), 1);
    EXPECT_EQ(viewMan->fieldText, "reverb");

    click(20, 65);  // the other input, while the field is open
    EXPECT_EQ(viewMan->getTextInputTarget(), a);
    captureLog([&] { answer = b->mouseDown(&p, 0); });
    EXPECT_FALSE(answer);
    EXPECT_EQ(viewMan->getTextInputTarget(), a);
    key(kEscape);

    // A press routed as the host view routes it opens the field too.
    click(20, 65);
    EXPECT_EQ(viewMan->getTextInputTarget(), b);
    key(kEscape);
}

// Every way an edit ends tells the delegate once: Return commits what was typed, Escape leaves
// the text as it was and says the edit was abandoned. A commit longer than the buffer is cut to
// fit it.
TEST_F(TextInputTest, TheDelegateHearsHowEveryEditEnds)
{
    const std::string longText(300, 'x');
    const struct {
        const char* why;
        std::string typed;
        std::int32_t endKey;
        std::string text;
        bool abandoned;
    } cases[] = {
        {"Return", "hall", kReturn, "hall", false},
        {"Escape", "hall", kEscape, "old", true},
        {"Return with nothing typed", "", kReturn, "", false},
        {"Return with more than the buffer holds", longText, kReturn, std::string(255, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingDelegate delegate;
        GS_View_TextInput* t = input();
        t->setTextInputDelegate(&delegate);
        t->setText("old");
        click(20, 25);
        ASSERT_EQ(viewMan->getTextInputTarget(), t);
        viewMan->fieldText = c.typed;
        key(c.endKey);
        ASSERT_EQ(delegate.told.size(), 1u);
        EXPECT_EQ(delegate.told[0].input, t);
        EXPECT_EQ(delegate.told[0].text, c.text);
        EXPECT_EQ(delegate.told[0].abandoned, c.abandoned);
        EXPECT_EQ(std::string(t->getText()), c.text);
        EXPECT_EQ(viewMan->getTextInputState(), 0);
        t->setTextInputDelegate(nullptr);
        fresh();
    }
}

// An input without a delegate ends its edits all the same; one deleted while its field is open
// is forgotten by the view manager, so the end of the edit writes and tells nothing.
TEST_F(TextInputTest, EditsEndSafelyWithoutDelegateOrControl)
{
    GS_View_TextInput* t = input();
    click(20, 25);
    viewMan->fieldText = "plate";
    key(kReturn);
    EXPECT_STREQ(t->getText(), "plate");

    click(20, 25);
    viewMan->fieldText = "never written";
    captureLog([&] {
        t->detach();
        delete t;
    });
    key(kReturn);
    EXPECT_EQ(viewMan->getTextInputState(), 0);
}

// Renaming the input from its edit menu ends through the same message as an edit of its text,
// but it is the base's rename: the text stays and the delegate hears nothing.
TEST_F(TextInputTest, ARenameIsNoEditOfTheText)
{
    RecordingDelegate delegate;
    GS_View_TextInput* t = input();
    t->setTextInputDelegate(&delegate);
    t->setText("hall");
    t->setEditMode(true);
    captureLog([&] { t->beginRename(); });
    viewMan->fieldText = "Search field";
    captureLog([&] { viewMan->onTextInputReturn(); });  // the field's own Return
    EXPECT_STREQ(t->getText(), "hall");
    EXPECT_TRUE(delegate.told.empty());
    EXPECT_STREQ(t->getName(), "Search field");  // the rename itself took effect
    t->setTextInputDelegate(nullptr);
}

// --- drawing ------------------------------------------------------------------------------------------------

// The text's paint is the first set slot of the chain that fits the state; with none set it is
// opaque black. The replacement is shown (in the "not set" colours) only while the text is
// empty.
TEST_F(TextInputTest, EachStatePaintsFromItsColourChain)
{
    const struct {
        const char* why;
        bool enabled;
        const char* text;
        const char* replacement;
        std::vector<const char*> slotsSet;  // by name
        const char* shown;
        const char* paint;
    } cases[] = {
        {"enabled text", true, "hall", "search", {"Text", "Text not set"}, "hall", "Text"},
        {"enabled, empty, replacement", true, "", "search", {"Text", "Text not set"}, "search", "Text not set"},
        {"enabled, empty, replacement, no not-set colour", true, "", "search", {"Text"}, "search", "Text"},
        {"enabled, empty, no replacement", true, "", "", {"Text", "Text not set"}, "", "Text"},
        {"disabled text", false, "hall", "search", {"Text", "Text disabled"}, "hall", "Text disabled"},
        {"disabled text, no disabled colour", false, "hall", "", {"Text"}, "hall", "Text"},
        {"disabled, replacement, all set", false, "", "search",
         {"Text", "Text disabled", "Text not set", "Text not set & disabled"}, "search", "Text not set & disabled"},
        {"disabled, replacement, no not-set-disabled", false, "", "search",
         {"Text", "Text disabled", "Text not set"}, "search", "Text disabled"},
        {"disabled, replacement, only not set", false, "", "search", {"Text", "Text not set"}, "search", "Text not set"},
        {"nothing set", true, "hall", "", {}, "hall", "packed 000000FF"},
        {"disabled, replacement, nothing set", false, "", "search", {}, "search", "packed 000000FF"},
    };
    const char* const slotNames[] = {"Text", "Text disabled", "Text not set", "Text not set & disabled"};
    const std::int32_t slots[] = {GS_View_TextInput::kTextColour, GS_View_TextInput::kTextDisabledColour,
                                  GS_View_TextInput::kTextNotSetColour, GS_View_TextInput::kTextNotSetDisabledColour};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_TextInput* t = input();
        for (std::size_t s = 0; s < 4; ++s) {
            bool set = false;
            for (const char* name : c.slotsSet) set = set || std::string(name) == slotNames[s];
            t->setColour(set ? colour(slotNames[s]) : nullptr, slots[s]);
        }
        t->setText(c.text);
        t->setEmptyText(c.replacement);
        t->setEnabled(c.enabled);
        const auto drawn = texts(t);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].text, c.shown);
        EXPECT_EQ(drawn[0].colour, c.paint);
        fresh();
    }
}

// The background graphic and colour fall back from the disabled slots to the enabled ones; the
// clip is the bounds one and a half times as high, the text lower by the vertical offset.
TEST_F(TextInputTest, BackgroundAndPlacement)
{
    GS_View_TextInput* t = input({10, 20, 150, 14});
    t->setColour(colour("field"), GS_View_TextInput::kBackgroundColour);
    t->setColour(nullptr, GS_View_TextInput::kBackgroundDisabledColour);
    auto* face = new gs::test::RecordedGraphic(viewMan.get(), "face", recorder);
    viewMan->addGraphic(face);
    t->setGraphic(face, GS_View_TextInput::kBackgroundGraphic);
    t->setFontVOffset(3);
    t->setText("room");
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        t->setEnabled(enabled);
        const auto drawn = texts(t);
        ASSERT_EQ(recorder.of("graphic").size(), 1u);
        EXPECT_EQ(recorder.of("graphic")[0].text, "face");
        ASSERT_EQ(recorder.of("fill").size(), 1u);
        EXPECT_EQ(recorder.of("fill")[0].colour, "field");
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(rectText(drawn[0].rect), "10 23 150 14");
        EXPECT_EQ(rectText(drawn[0].clip), "10 20 150 21");
    }
}

// With truncation "left" a long text or replacement shows "..." and its end within 90% of the
// width; "none" draws it whole. With "fitTextToRect" the text is wrapped, a line one and a half
// font sizes high (whole pixels), and the control remembers the wrapped height plus 10.
TEST_F(TextInputTest, LongTextsAreShortenedOrWrapped)
{
    const struct {
        const char* why;
        const char* truncation;
        bool wrap;
        const char* text;
        const char* replacement;
        const char* what;
        const char* shown;
    } cases[] = {
        // 150 wide: limit 135, so at 10 per character at most 14 characters with "...".
        {"long replacement", "left", false, "", "Search the preset names", "text", "...reset names"},
        {"long text", "left", false, "Cathedral with long tail", "", "text", "...h long tail"},
        {"fitting text", "left", false, "Room", "", "text", "Room"},
        {"truncation none", "none", false, "Cathedral with long tail", "", "text", "Cathedral with long tail"},
        {"wrapped", "none", true, "Cathedral with long tail", "", "wrapped", "Cathedral with long tail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_TextInput* t = input({10, 20, 150, 14});
        t->setProperty("text truncation", 0, c.truncation);
        if (c.wrap) t->setProperty("fitTextToRect", 0, "yes");
        t->setText(c.text);
        t->setEmptyText(c.replacement);
        t->setFontSize(11);
        const auto drawn = texts(t);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].what, c.what);
        EXPECT_EQ(drawn[0].text, c.shown);
        if (c.wrap) {
            EXPECT_FLOAT_EQ(drawn[0].extra, 16);  // 11 × 1.5 in whole pixels
            EXPECT_FLOAT_EQ(t->getTextHeight(), recorder.wrappedHeight + 10);
        }
        fresh();
    }
}

// Each shortened text is measured once per text: drawing again measures nothing, and each
// change of the text shown (by code, by the end of an edit, by the script, by the replacement's
// property) measures it once more.
TEST_F(TextInputTest, TheShortenedTextsAreMeasuredOncePerText)
{
    GS_View_TextInput* t = input();
    t->setEmptyText("Search the preset names");
    const struct {
        const char* why;
        std::function<void()> change;
        std::int32_t measured;  // shortenings over two drawings
    } steps[] = {
        {"first drawing of the replacement", [] {}, 1},
        {"nothing changed", [] {}, 0},
        {"the replacement by its property", [t] { t->setProperty("empty string replace", 0, "Find a preset by name"); }, 1},
        {"another setting", [t] { t->setProperty("Weight H", 0, "50"); }, 0},
        {"setText shows the text", [t] { t->setText("Cathedral with long tail"); }, 1},
        {"the replacement changes unseen", [t] { t->setEmptyText("Other prompt"); }, 0},
        {"an edit committed",
         [this] {
             click(20, 25);
             viewMan->fieldText = "Small bright room here";
             key(kReturn);
         },
         1},
        {"an edit abandoned",
         [this] {
             click(20, 25);
             key(kEscape);
         },
         1},
        {"labeltext", [t] { t->setProperty("labeltext", 0, "Plate, very long"); }, 1},
        {"clearText shows the replacement", [t] { t->clearText(); }, 1},
        {"clearEmptyText", [t] { t->clearEmptyText(); }, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        s.change();
        const std::int32_t before = recorder.truncations;
        texts(t);
        texts(t);
        EXPECT_EQ(recorder.truncations - before, s.measured);
    }
}

// --- construction and the GUI Script ------------------------------------------------------------------------

// A new text input: its name, slots and the ten rows of its table.
TEST_F(TextInputTest, ANewInputHasItsSlotsAndTable)
{
    GS_View_TextInput* t = input();
    EXPECT_STREQ(t->getTypeName(), "TextInput");
    EXPECT_EQ(std::string(t->getName()).rfind("TextInput ", 0), 0u);
    EXPECT_EQ(t->getFactory(), &GS_View_TextInput::create);
    EXPECT_STREQ(t->getText(), "");
    EXPECT_STREQ(t->getEmptyText(), "");
    EXPECT_EQ(t->getTextTruncation(), 1);
    EXPECT_FALSE(t->fitsTextToRect());
    const std::vector<std::string> colourSlots = {"Background",   "Background disabled",     "Text",        "Text disabled",
                                                  "Text not set", "Text not set & disabled", "Cursor Color"};
    ASSERT_EQ(t->getNumColours(), 7);
    for (std::int32_t s = 0; s < 7; ++s) EXPECT_EQ(t->getColourSlotName(s), colourSlots[static_cast<std::size_t>(s)]);
    ASSERT_EQ(t->getNumGraphics(), 2);
    EXPECT_STREQ(t->getGraphicSlotName(1), "Background disabled");

    GS_PropertyDescriptor table[iView_PropertyInterface::kMaxProperties];
    const std::int32_t n = t->getProperties(table);
    const struct {
        const char* name;
        std::int32_t kind;
        float maximum;
        float defaultValue;
    } rows[] = {
        {"FontSize", 0, 100, 9},         {"FontVOffset", 0, 20, -2},    {"FontAlignment", 1, 2, 1},
        {"FontVAlignment", 1, 2, 1},     {"text truncation", 1, 1, 0}, {"empty string replace", 2, 64, 0},
        {"Resize Type H", 1, 1, 0},      {"Resize Type V", 1, 1, 0},   {"Weight H", 0, 1000, 100},
        {"Weight V", 0, 1000, 100},
    };
    ASSERT_EQ(n, 10);
    for (std::int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(table[i].name, rows[i].name);
        EXPECT_EQ(table[i].kind, rows[i].kind);
        EXPECT_FLOAT_EQ(table[i].maximum, rows[i].maximum);
        EXPECT_FLOAT_EQ(table[i].defaultValue, rows[i].defaultValue);
    }
    EXPECT_EQ(table[5].capacity, GS_View_TextInput::kEmptyTextCapacity);
}

// An input read by the editor's script reader, written, and its records read again into a new
// editor gives the same records. A new input writes "text truncation" 'left' and an empty
// "empty string replace"; "none" is written too, so that it survives; "fitTextToRect" is
// written once set. The text itself is never written.
TEST_F(TextInputTest, GuiScriptRoundTrip)
{
    const struct {
        const char* why;
        std::string records;
        std::vector<std::string> expected;  // in this order in the written text
        std::vector<std::string> absent;
    } cases[] = {
        {"a new input", "",
         {"name='text truncation' id='0' value='left'", "name='empty string replace' id='0' value=''"},
         {"fitTextToRect"}},
        {"its own settings",
         "PROPERTY control='T' name='empty string replace' id='0' value='Search'\n"
         "PROPERTY control='T' name='fitTextToRect' id='0' value='yes'\n"
         "PROPERTY control='T' name='FontAlignment' id='0' value='right'\n",
         {"name='fitTextToRect' id='0' value='yes'", "name='FontAlignment' id='0' value='right'",
          "name='empty string replace' id='0' value='Search'"},
         {}},
        {"truncation none", "PROPERTY control='T' name='text truncation' id='0' value='none'\n",
         {"name='text truncation' id='0' value='none'"},
         {"value='left'"}},
        {"the text is not written", "PROPERTY control='T' name='labeltext' id='0' value='Cathedral'\n", {},
         {"Cathedral"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_TextInput* first = loadInput(c.records);
        ASSERT_NE(first, nullptr);
        const std::string text = gs::test::written(first);
        gs::test::expectRecords(text, c.expected, c.absent);
        const std::int32_t truncation = first->getTextTruncation();
        const bool wraps = first->fitsTextToRect();
        const std::string replacement = first->getEmptyText();

        GS_View_TextInput* second = loadInput(gs::test::recordsAfterControl(text));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(gs::test::written(second), text);
        EXPECT_EQ(second->getTextTruncation(), truncation);
        EXPECT_EQ(second->fitsTextToRect(), wraps);
        EXPECT_EQ(second->getEmptyText(), replacement);
    }
}

// "labeltext" sets exactly its text; texts beyond the buffers are cut by whole characters so
// that the field the next press opens still holds them with their terminator.
TEST_F(TextInputTest, ScriptTextsKeepToTheBuffers)
{
    GS_View_TextInput* t = input();
    const std::string exact = " Hall 'B' / 2 ";
    t->setProperty("labeltext", 0, exact.c_str());
    EXPECT_EQ(std::string(t->getText()), exact);

    const std::string e = "\xC3\xA9";  // two bytes
    const struct {
        const char* why;
        const char* key;
        std::string value;
        std::string kept;
    } cases[] = {
        {"text of 255 bytes", "labeltext", std::string(255, 'a'), std::string(255, 'a')},
        {"text of 300 bytes", "labeltext", std::string(300, 'a'), std::string(255, 'a')},
        {"text cut before a split character", "labeltext", std::string(254, 'a') + e, std::string(254, 'a')},
        {"replacement of 63 bytes", "empty string replace", std::string(63, 'b'), std::string(63, 'b')},
        {"replacement of 80 bytes", "empty string replace", std::string(80, 'b'), std::string(63, 'b')},
        {"replacement cut before a split character", "empty string replace", std::string(62, 'b') + e,
         std::string(62, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        t->setProperty(c.key, 0, c.value.c_str());
        const bool isText = std::string(c.key) == "labeltext";
        EXPECT_EQ(std::string(isText ? t->getText() : t->getEmptyText()), c.kept);
    }
    t->setText((std::string(400, 'z')).c_str());
    EXPECT_EQ(std::string(t->getText()), std::string(255, 'z'));
    click(20, 25);
    EXPECT_EQ(viewMan->fieldText, std::string(255, 'z'));
    key(kEscape);
}

// --- the platform's field --------------------------------------------------------------------------------

namespace ui = gs::plat::appkit;

// The text input under the platform's view manager in a headless window: the real in-place
// field, typed into with keys.
class NativeTextInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        captureLog([&] {
            view = new GS_Quorivane_Coco2View({0, 0, 400, 300});
            viewMan = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, view);
            view->setViewMan(viewMan.get(), false);
            GS_Rect rect{0, 0, 400, 300};
            view->embed(window.contentView(), &rect);
            window.makeFirstResponder(view);
            GS_Rect at{20, 30, 120, 18};
            input = static_cast<GS_View_TextInput*>(GS_View_TextInput::create(viewMan.get(), &at));
            viewMan->addControl(input, nullptr);
        });
    }
    void TearDown() override
    {
        captureLog([&] {
            view->setViewMan(nullptr, false);
            view->removeFromSuperview();
            view->release();
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    GS_Colour* colour(const char* name, std::uint32_t rgba) { return gs::test::addNamedColour(*viewMan, name, rgba); }
    void press()
    {
        vec2 p{30, 35};
        captureLog([&] { EXPECT_FALSE(input->mouseDown(&p, 0)); });
    }
    GS_Quorivane_TextField* field() const { return viewMan->getTextField(); }

    ui::Screen screen{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 1, nullptr};
    ui::Window window{{0, 0, 400, 300}, &screen};
    GS_Quorivane_Coco2View* view = nullptr;
    std::unique_ptr<GS_Cocoa_ViewMan> viewMan;
    GS_View_TextInput* input = nullptr;
};

// The field lies over the input in its "Text", "Cursor Color" and "Background" colours, holds
// at most 255 bytes, and writes into the input's own buffer: Return commits what was typed,
// Escape leaves the text; the delegate hears each end once.
TEST_F(NativeTextInputTest, TheFieldEditsTheTextInPlace)
{
    input->setColour(colour("ink", 0xFF0000FF), GS_View_TextInput::kTextColour);
    input->setColour(colour("caret", 0x00FF00FF), GS_View_TextInput::kCursorColour);
    input->setColour(colour("paper", 0x0000FFFF), GS_View_TextInput::kBackgroundColour);
    RecordingDelegate delegate;
    input->setTextInputDelegate(&delegate);

    const struct {
        const char* why;
        void (*end)(ui::Window&);
        const char* text;
        bool abandoned;
    } cases[] = {
        {"Return", [](ui::Window& w) { ui::pressReturn(w); }, "hall", false},
        {"Escape", [](ui::Window& w) { ui::pressEscape(w); }, "old", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        delegate.told.clear();
        input->setText("old");
        press();
        ASSERT_NE(field(), nullptr);
        EXPECT_EQ(field()->maxLength, GS_View_TextInput::kTextCapacity - 1);
        EXPECT_EQ(field()->stringValue(), "old");
        EXPECT_EQ(field()->textColour(), (ui::Colour{1, 0, 0, 1}));
        EXPECT_EQ(field()->backgroundColour(), (ui::Colour{0, 0, 1, 1}));
        EXPECT_EQ(window.fieldEditor(false, field())->insertionPointColour(), (ui::Colour{0, 1, 0, 1}));
        press();  // a second press while the field is open opens nothing more
        captureLog([&] {
            ui::typeText(window, "hall");
            c.end(window);
        });
        EXPECT_EQ(field(), nullptr);
        ASSERT_EQ(delegate.told.size(), 1u);
        EXPECT_EQ(delegate.told[0].text, c.text);
        EXPECT_EQ(delegate.told[0].abandoned, c.abandoned);
        EXPECT_STREQ(input->getText(), c.text);
    }
    input->setTextInputDelegate(nullptr);
}

}  // namespace
