// Native text entry over the editor's host view: the field laid over a control, its byte limit
// on the decomposed text, and every way an input ends (keys, focus, clicks, the window).
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_View/GS_CG_Context.h"
#include "GS_View/Host/GS_Cocoa_TextWidgets.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewControl.h"
#include "platform/appkit/DialogWidgets.h"
#include "platform/appkit/TextField.h"
#include "platform/graphics/Raster.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NativeClick.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ui = gs::plat::appkit;
using gs::test::captureLog;


// A control that records how its text inputs end and offers colours slot by slot.
class TypingProbe : public GS_ViewControl {
public:
    // The probe covers the rect {20, 30, 120, 18}, and the fixture's first test compares the
    // field's frame against exactly these bounds once they are converted to device space.
    explicit TypingProbe(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, GS_Rect{20, 30, 120, 18})
    {
        setName("typing");
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "TypingProbe"; }
    GS_Colour* getColour(std::int32_t slot) override
    {
        // A slot yields a pointer only when it lies in 0..7 and has been set; slot 8 or an unset
        // slot 3 gives null. With null for text and background, the field falls back to black on
        // white, as MissingColoursAreBlackOnWhite checks.
        return slot >= 0 && slot < 8 && colours[static_cast<std::size_t>(slot)] ? &*colours[static_cast<std::size_t>(slot)]
                                                                                 : nullptr;
    }
    // Only kTextInputEnded is taken here; every other message goes on to the base control
    // unchanged.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kTextInputEnded) {
            // The argument is stored as the cancel flag and data as the context pointer. The
            // buffer is copied at this moment, so a test sees what the control held when it was
            // told, even if the buffer changes later.
            ended.push_back({argument, data, std::string(buffer)});
            // The end is pushed before the callback runs, so a callback that checks ended.size()
            // already counts this end.
            if (onEnd) onEnd();
            return;
        }
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    using GS_ViewControl::setColour;
    // The slot must be in 0..7 because colours has eight entries. Emplacing first replaces any
    // colour set earlier in that slot.
    void setColour(std::int32_t slot, float r, float g, float b, float a)
    {
        colours[static_cast<std::size_t>(slot)].emplace();
        colours[static_cast<std::size_t>(slot)]->setRGBA(r, g, b, a);
    }
    struct End {
        std::int32_t cancelled;
        void* context;
        std::string buffer;  // as the control saw it when told
    };
    std::vector<End> ended;
    std::array<std::optional<GS_Colour>, 8> colours;
    // The buffer is 64 zeroed bytes. Tests open inputs with sizes of at most 32, so the size
    // passed never exceeds the storage.
    char buffer[64] = {};
    // AControlMayOpenItsNextInputWhenToldTheLastEnded uses this to open a new input from inside
    // the end notification.
    std::function<void()> onEnd;  // run after an end is recorded
};

// Records each region it hands on to the host view.
class RegionRecordingViewMan : public GS_Cocoa_ViewMan {
public:
    using GS_Cocoa_ViewMan::GS_Cocoa_ViewMan;
    // A copy of each non-null rect is kept before the base handles it; a null rect is passed on
    // but not recorded.
    void invalidateViewRegion(const GS_Rect* rect) override
    {
        if (rect != nullptr) regions.push_back(*rect);
        GS_Cocoa_ViewMan::invalidateViewRegion(rect);
    }
    std::vector<GS_Rect> regions;
};

// Each test gets a fresh view, view manager, window and probe. The probe is added to the manager
// last, once the view is embedded and focused.
struct TextEntry : testing::Test {
    void SetUp() override
    {
        captureLog([&] {
            view = new GS_Quorivane_Coco2View({0, 0, 400, 300});
            // The manager is made as the recording subclass. recorder keeps a plain pointer for
            // reading regions, while viewMan owns the object through its base type.
            auto made = std::make_unique<RegionRecordingViewMan>(nullptr, nullptr, nullptr, view);
            recorder = made.get();
            viewMan = std::move(made);
            view->setViewMan(viewMan.get(), false);
            GS_Rect rect{0, 0, 400, 300};
            view->embed(window.contentView(), &rect);
            // The view starts as first responder, so keys reach it first. A commit by click hands
            // focus back to it.
            window.makeFirstResponder(view);
            probe = new TypingProbe(viewMan.get());
            viewMan->addControl(probe, nullptr);
        });
    }
    void TearDown() override
    {
        captureLog([&] {
            // The view drops its manager before the view is released and the manager is reset, so
            // the view no longer refers to a manager that is about to go.
            view->setViewMan(nullptr, false);
            view->removeFromSuperview();
            view->release();
            // beforeDelete runs before reset, so the manager's own shutdown happens while the
            // object still exists.
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    // Opens the in-place field over the probe with `initial` in a buffer of `size` bytes.
    void open(const char* initial, std::int32_t size)
    {
        // initial must be shorter than the 64-byte buffer, because strcpy does no bounds check.
        std::strcpy(probe->buffer, initial);
        // size is the buffer size in bytes; the field's limit is one less to leave room for the
        // terminator, so 8 gives maxLength 7.
        captureLog([&] { viewMan->openTextInputOnce(probe, size, probe->buffer, &context); });
    }
    GS_Quorivane_TextField* field() const { return viewMan->getTextField(); }
    template <typename Action>
    void quietly(Action&& action)
    {
        // Log output is captured and thrown away, keeping the test output free of the manager's
        // lines.
        captureLog(std::forward<Action>(action));
    }

    // screen is declared before window, which takes its address. It is therefore built first and
    // destroyed after the window.
    ui::Screen screen{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 1, nullptr};
    ui::Window window{{0, 0, 400, 300}, &screen};
    GS_Quorivane_Coco2View* view = nullptr;
    std::unique_ptr<GS_Cocoa_ViewMan> viewMan;
    RegionRecordingViewMan* recorder = nullptr;
    TypingProbe* probe = nullptr;
    // Only the address of context matters: it is passed as the context pointer, and each end is
    // checked to carry it back.
    int context = 0;
};

// A case fits when the text, with range replaced by replacement, takes at most maxLength bytes
// once decomposed. Appending "h" to "abcdefg" at {7, 0} gives 8 bytes, more than 7. Replacing {0,
// 7} with "h" leaves 1 byte.
TEST(DecomposedLimit, CountsTheBytesOfTheDecomposedText)
{
    struct Case {
        const char* text;
        ui::TextRange range;
        const char* replacement;
        std::int64_t maxLength;
        bool fits;
    };
    // {1, 5} on the two-byte "ab" reaches past the text's end, so the case is refused whatever the
    // byte limit.
    const Case cases[] = {
        {"", {0, 0}, "abcdefg", 7, true},
        {"abcdefg", {7, 0}, "h", 7, false},
        {"abcdefg", {0, 7}, "h", 7, true},       // a replacement that shortens
        {"", {0, 0}, "\xC3\xA9", 2, false},      // precomposed e acute: e + combining accent, 3 bytes
        {"", {0, 0}, "\xC3\xA9", 3, true},
        {"ab", {0, 0}, "\xFF", 100, false},      // not UTF-8: no normal form, refused
        {"ab", {1, 5}, "x", 100, false},         // a range past the text
    };
    for (const Case& c : cases) {
        // When a case fails, the stream adds the text, replacement and limit to the message,
        // telling apart cases that share an expectation.
        EXPECT_EQ(GS_TextFitsDecomposed(c.text, c.range, c.replacement, c.maxLength), c.fits)
            << c.text << " + " << c.replacement << " in " << c.maxLength;
    }
}

TEST_F(TextEntry, TheFieldLiesOverTheControlInItsColours)
{
    // Slot 2 becomes the text colour (red) and slot 0 the background (blue), as the checks below
    // show.
    probe->setColour(2, 1, 0, 0, 1);
    probe->setColour(0, 0, 0, 1, 1);
    open("start", 8);
    ASSERT_NE(field(), nullptr);
    // The expected frame is the probe's bounds converted by the manager's context into device
    // coordinates, so the field lies exactly over the control.
    const gs::plat::graphics::Rect expected =
        static_cast<GS_CG_Context*>(viewMan->getContext())->toDeviceRect(*probe->getBounds());
    EXPECT_EQ(field()->frame().x, expected.x);
    EXPECT_EQ(field()->frame().y, expected.y);
    EXPECT_EQ(field()->frame().width, expected.width);
    EXPECT_EQ(field()->frame().height, expected.height);
    EXPECT_EQ(field()->maxLength, 7);
    EXPECT_EQ(field()->font().name, "LucidaGrande");
    EXPECT_EQ(field()->textColour(), (ui::Colour{1, 0, 0, 1}));
    EXPECT_EQ(field()->backgroundColour(), (ui::Colour{0, 0, 1, 1}));
    // No slot 6 is set here, so the insertion point is white.
    // ClosingGivesTheFieldEditorItsInsertionColourBack sets slot 6 and gets its colour instead.
    EXPECT_EQ(window.fieldEditor(false, field())->insertionPointColour(), ui::Colour::white());
    EXPECT_FALSE(field()->isBordered());
    EXPECT_EQ(field()->stringValue(), "start");
    EXPECT_EQ(window.firstResponder(), field());
    // State 1 marks the in-place field; the single-line dialog reports 2.
    EXPECT_EQ(viewMan->getTextInputState(), 1);
    EXPECT_TRUE(viewMan->isNativeOverlayActive());
}

TEST_F(TextEntry, MissingColoursAreBlackOnWhite)
{
    open("", 8);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->textColour(), ui::Colour::black());
    EXPECT_EQ(field()->backgroundColour(), ui::Colour::white());
}

TEST_F(TextEntry, TypingStopsAtTheBufferSize)
{
    open("", 8);
    // Eight characters are typed against a limit of 7, so the last one is dropped.
    quietly([&] { ui::typeText(window, "abcdefgh"); });
    EXPECT_EQ(field()->stringValue(), "abcdefg");
    // A second open while the field is up changes nothing: the limit stays 7 rather than becoming
    // 3.
    open("", 4);  // ignored while one is open
    EXPECT_EQ(field()->maxLength, 7);
    // Two bytes free: e acute needs three (its decomposed form), an x fits.
    quietly([&] { ui::pressBackspace(window); ui::pressBackspace(window); ui::typeText(window, "\xC3\xA9x"); });
    // After two backspaces "abcde" holds 5 of 7 bytes. The three-byte decomposed character is
    // refused, but x takes one of the two free bytes.
    EXPECT_EQ(field()->stringValue(), "abcdex");
    quietly([&] { ui::pressBackspace(window); ui::pressBackspace(window); ui::typeText(window, "\xC3\xA9"); });
    // "abcd" leaves three bytes free, enough for the decomposed form. The field keeps the bytes as
    // typed.
    EXPECT_EQ(field()->stringValue(), "abcd\xC3\xA9");
}

TEST_F(TextEntry, EveryWayAnInputEnds)
{
    struct Case {
        const char* what;
        void (*end)(TextEntry&);
        std::int32_t cancelled;
        const char* buffer;
    };
    // Only the Escape routes report cancelled 1 and leave "old" in the buffer. Every other route
    // commits "typed".
    const Case cases[] = {
        {"Return", [](TextEntry& t) { ui::pressReturn(t.window); }, 0, "typed"},
        {"Escape", [](TextEntry& t) { ui::pressEscape(t.window); }, 1, "old"},
        {"Tab", [](TextEntry& t) { ui::pressTab(t.window); }, 0, "typed"},
        {"focus lost", [](TextEntry& t) { t.window.makeFirstResponder(nullptr); }, 0, "typed"},
        {"outside click", [](TextEntry& t) { t.view->mouseDownInWindowOutsideView(ui::Event{}); }, 0, "typed"},
        {"window resigns key",
         [](TextEntry& t) {
             // The notification is built by hand and handed straight to the view's handler instead
             // of being posted.
             ui::Notification n;
             n.name = "NSWindowDidResignKeyNotification";
             n.object = &t.window;
             t.view->windowDidResignKey(n);
         },
         0, "typed"},
        {"Return to the view manager", [](TextEntry& t) { t.viewMan->onTextInputReturn(); }, 0, "typed"},
        {"Escape to the view manager", [](TextEntry& t) { t.viewMan->onTextInputEscape(); }, 1, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The probe is shared across cases, so its record is cleared to leave only this case's
        // end.
        probe->ended.clear();
        // The previous case's end closed its field, so this open is not ignored as a second open
        // would be.
        open("old", 32);
        ASSERT_NE(field(), nullptr);
        quietly([&] {
            ui::typeText(window, "typed");
            c.end(*this);
        });
        ASSERT_EQ(probe->ended.size(), 1u);
        EXPECT_EQ(probe->ended[0].cancelled, c.cancelled);
        EXPECT_EQ(probe->ended[0].context, &context);
        EXPECT_STREQ(probe->buffer, c.buffer);
        // After any end, the field, state, target and overlay flag are all back to their idle
        // values.
        EXPECT_EQ(field(), nullptr);
        EXPECT_EQ(viewMan->getTextInputState(), 0);
        EXPECT_EQ(viewMan->getTextInputTarget(), nullptr);
        EXPECT_FALSE(viewMan->isNativeOverlayActive());
    }
}

TEST_F(TextEntry, ACommitCutsWholeCharactersToTheBuffer)
{
    struct Case {
        std::int32_t size;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {4, "abcdefghij", "abc"},
        {5, "a\xC3\xA9\xC3\xA9", "a\xC3\xA9"},  // no half character
        {8, "abc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Filling with 'z' and terminating the last byte makes any byte the commit leaves
        // untouched visible in the checks.
        std::memset(probe->buffer, 'z', sizeof probe->buffer);
        probe->buffer[sizeof probe->buffer - 1] = 0;
        open("", 32);
        // Setting the value directly skips the per-keystroke limit, so the field holds more than
        // the buffer can take.
        field()->setStringValue(c.typed);  // longer than typing would allow
        // Commit into a smaller buffer than the field was opened with.
        quietly([&] {
            // The field opened with 32 is closed here, so the following open with c.size is not
            // ignored.
            viewMan->abortTextInput(true);
            viewMan->openTextInputOnce(probe, c.size, probe->buffer, &context);
            field()->setStringValue(c.typed);
            // With size 5 there is room for 4 bytes. "a" plus one two-byte character is 3 bytes,
            // and the next would make 5, so the cut falls before it instead of splitting it.
            viewMan->commitTextInput();
        });
        EXPECT_STREQ(probe->buffer, c.kept);
        // The byte at size-1 is zero even when the kept text ends earlier. Size 8 keeps "abc", yet
        // byte 7, filled with 'z' above, reads zero.
        EXPECT_EQ(probe->buffer[c.size - 1], 0);
    }
}

TEST_F(TextEntry, ClosingGivesTheFieldEditorItsInsertionColourBack)
{
    // The window's shared field editor is set to grey before the input opens. It shows slot 6's
    // green while open and grey again after Escape.
    ui::TextView* editor = window.fieldEditor(true, nullptr);
    editor->setInsertionPointColour(ui::Colour{0.5, 0.5, 0.5, 1});
    probe->setColour(6, 0, 1, 0, 1);
    open("", 8);
    EXPECT_EQ(editor->insertionPointColour(), (ui::Colour{0, 1, 0, 1}));
    quietly([&] { ui::pressEscape(window); });
    EXPECT_EQ(editor->insertionPointColour(), (ui::Colour{0.5, 0.5, 0.5, 1}));
}

TEST_F(TextEntry, AClickInTheEditorCommitsBeforeThePressIsHandled)
{
    open("old", 32);
    quietly([&] {
        ui::typeText(window, "typed");
        ui::Event press;
        press.type = ui::EventType::leftMouseDown;
        // The press goes through the window's event posting rather than the view's handler.
        // Afterwards the input has ended uncancelled and focus is back on the view.
        press.locationInWindow = {300, 50};
        press.clickCount = 1;
        window.post(press);
        press.type = ui::EventType::leftMouseUp;
        window.post(press);
    });
    ASSERT_EQ(probe->ended.size(), 1u);
    EXPECT_EQ(probe->ended[0].cancelled, 0);
    EXPECT_STREQ(probe->buffer, "typed");
    EXPECT_EQ(window.firstResponder(), view);
}

// --- the text input dialog ----------------------------------------------------------------------

struct TextDialog : TextEntry {
    void openDialog(const char* initial, std::int32_t size, bool multiLine)
    {
        // As with open, initial must fit the 64-byte buffer.
        std::strcpy(probe->buffer, initial);
        // multiLine selects a text view in place of the single-line field.
        captureLog([&] { viewMan->openTextInput(probe, size, probe->buffer, &context, multiLine); });
    }
    ui::Box* box() const { return viewMan->getDialogBox(); }
    // The content-view frame an item at (x, y, w, h) of a dialog `height` high gets.
    static ui::Rect placed(double x, double y, double w, double h, double height) { return {x, height - y - h, w, h}; }
    // The label just above `item` in the dialog's content view, or null.
    ui::Label* captionOf(const ui::View& item) const
    {
        // A caption is a label exactly 4 above the item's top edge, with the same x and width and
        // a height of 20. A field at y 44, height 24 has its caption at y 72.
        for (ui::View* v : box()->contentView()->subviews()) {
            auto* label = dynamic_cast<ui::Label*>(v);
            const ui::Rect f = item.frame();
            if (label != nullptr && label->frame() == (ui::Rect{f.x, f.maxY() + 4, f.width, 20})) return label;
        }
        return nullptr;
    }
};

TEST_F(TextDialog, TheSingleLineDialogIsCentredOverTheView)
{
    openDialog("start", 32, false);
    ASSERT_NE(box(), nullptr);
    const ui::Rect v = view->frame();
    // For the 400x300 view the box sits at x = (400 - 300) * 0.5 - 9 = 41 and y = (300 - 104) *
    // 0.5 + 13 = 111. It is 318x130, 18 wider and 26 taller than the 300x104 layout inside it.
    EXPECT_EQ(box()->frame(), (ui::Rect{(v.width - 300) * 0.5 - 9, (v.height - 104) * 0.5 + 13, 318, 130}));
    EXPECT_EQ(box()->superview(), view);
    // The caption above the field says what is edited; the box repeats it nowhere.
    EXPECT_EQ(box()->title(), "");
    EXPECT_EQ(box()->boxType(), ui::BoxType::custom);
    EXPECT_EQ(box()->cornerRadius(), 12);
    EXPECT_EQ(box()->borderWidth(), 4);
    EXPECT_EQ(box()->fillColour(), ui::Box::windowBackgroundColour());

    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->superview(), box()->contentView());
    // placed turns the top-down layout into bottom-up content coordinates: y = 104 - 36 - 24 = 44.
    EXPECT_EQ(field()->frame(), placed(12, 36, 276, 24, 104));
    EXPECT_EQ(field()->tag(), 2);
    // A 32-byte buffer gives a limit of 31, as for the in-place field.
    EXPECT_EQ(field()->maxLength, 31);
    EXPECT_EQ(field()->stringValue(), "start");
    EXPECT_EQ(window.firstResponder(), field());
    ui::Label* caption = captionOf(*field());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->stringValue(), "text input");

    struct Button {
        ui::Button* button;
        const char* title;
        std::int64_t tag;
        ui::Rect frame;
    };
    // Both buttons share the row at 72, which becomes y = 104 - 72 - 24 = 8. Cancel sits left of
    // Apply.
    const Button buttons[] = {
        {viewMan->getApplyButton(), "Apply", 2, placed(192, 72, 96, 24, 104)},
        {viewMan->getCancelButton(), "Cancel", 1, placed(96, 72, 96, 24, 104)},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.title);
        ASSERT_NE(b.button, nullptr);
        EXPECT_EQ(b.button->title(), b.title);
        EXPECT_EQ(b.button->tag(), b.tag);
        EXPECT_EQ(b.button->frame(), b.frame);
        EXPECT_EQ(b.button->bezelStyle(), ui::BezelStyle::thickSquare);
        EXPECT_EQ(b.button->buttonType(), ui::ButtonType::momentaryLight);
    }
    EXPECT_EQ(viewMan->getTextInputState(), 2);
    EXPECT_TRUE(viewMan->isNativeOverlayActive());
    // The dialog counts as an open input (count 1) but not as the in-place field.
    EXPECT_FALSE(viewMan->isInPlaceTextInputOpen());
    EXPECT_EQ(viewMan->getTextInputOpenCount(), 1);
}

TEST_F(TextDialog, EveryWayTheDialogEnds)
{
    struct Case {
        const char* what;
        void (*end)(TextDialog&);
        std::int32_t cancelled;
        const char* buffer;
    };
    const Case cases[] = {
        {"Return in the field", [](TextDialog& t) { ui::pressReturn(t.window); }, 0, "typed"},
        {"Apply", [](TextDialog& t) { gs::test::clickMiddleOf(t.window, *t.viewMan->getApplyButton()); }, 0, "typed"},
        {"Cancel", [](TextDialog& t) { gs::test::clickMiddleOf(t.window, *t.viewMan->getCancelButton()); }, 1, "old"},
        {"Escape in the field", [](TextDialog& t) { ui::pressEscape(t.window); }, 1, "old"},
        {"Escape with the focus on a button",
         [](TextDialog& t) {
             // One Tab moves focus from the field to Apply, as TabRunsRoundTheKeyViewChain shows.
             // Escape still cancels from there.
             ui::pressTab(t.window);
             ui::pressEscape(t.window);
         },
         1, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe->ended.clear();
        openDialog("old", 32, false);
        ASSERT_NE(field(), nullptr);
        quietly([&] {
            ui::typeText(window, "typed");
            c.end(*this);
        });
        ASSERT_EQ(probe->ended.size(), 1u);
        EXPECT_EQ(probe->ended[0].cancelled, c.cancelled);
        EXPECT_EQ(probe->ended[0].context, &context);
        EXPECT_STREQ(probe->buffer, c.buffer);
        EXPECT_EQ(box(), nullptr);
        EXPECT_EQ(field(), nullptr);
        EXPECT_EQ(viewMan->getApplyButton(), nullptr);
        // Closing removes the box itself, leaving the host view with no subviews at all.
        EXPECT_TRUE(view->subviews().empty());
        EXPECT_EQ(viewMan->getTextInputState(), 0);
        EXPECT_EQ(viewMan->getTextInputOpenCount(), 0);
        EXPECT_FALSE(viewMan->isNativeOverlayActive());
    }
}

TEST_F(TextDialog, ACommitFromTheDialogCutsWholeCharacters)
{
    struct Case {
        std::int32_t size;
        const char* text;
        const char* kept;
    };
    const Case cases[] = {
        {4, "abcdefghij", "abc"},
        {5, "a\xC3\xA9\xC3\xA9", "a\xC3\xA9"},
        {32, "short", "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        openDialog("", c.size, false);
        ASSERT_NE(field(), nullptr);
        // The value is set past the typing limit, so the cut happens at the commit triggered by
        // Apply.
        field()->setStringValue(c.text);  // past what typing would allow
        quietly([&] { gs::test::clickMiddleOf(window, *viewMan->getApplyButton()); });
        EXPECT_STREQ(probe->buffer, c.kept);
    }
    // Typing itself stops at the buffer's size.
    openDialog("", 4, false);
    // Size 4 gives a limit of 3, so "abcdef" stops at "abc".
    quietly([&] { ui::typeText(window, "abcdef"); });
    EXPECT_EQ(field()->stringValue(), "abc");
}

TEST_F(TextDialog, TheMultiLineDialogTakesLineBreaksAndCommitsOnlyOnApply)
{
    openDialog("first", 32, true);
    ASSERT_NE(box(), nullptr);
    ui::TextView* area = viewMan->getTextView();
    ASSERT_NE(area, nullptr);
    // A multi-line dialog has a text view and no single-line field.
    EXPECT_EQ(field(), nullptr);
    // The layout is 200 high, and the box adds the same 26 as for the single-line dialog's 104.
    // The area's y is 200 - 36 - 112 = 52.
    EXPECT_EQ(box()->frame().height, 226);
    EXPECT_EQ(area->frame(), placed(12, 36, 276, 112, 200));
    EXPECT_EQ(area->string(), "first");
    ASSERT_NE(captionOf(*area), nullptr);
    EXPECT_EQ(viewMan->getApplyButton()->frame(), placed(192, 168, 96, 24, 200));
    EXPECT_EQ(viewMan->getCancelButton()->frame(), placed(96, 168, 96, 24, 200));
    // Unlike the single-line dialog, the multi-line one leaves the state at 0.
    EXPECT_EQ(viewMan->getTextInputState(), 0);  // as it was
    quietly([&] {
        // The click gives the area focus, so Return inserts a line break instead of committing.
        gs::test::clickMiddleOf(window, *area);
        ui::pressReturn(window);
        ui::typeText(window, "second");
        viewMan->handleKeyEvent(13, 0);  // Return that reaches the view manager ends nothing
    });
    EXPECT_EQ(area->string(), "first\nsecond");
    EXPECT_TRUE(probe->ended.empty());
    // Only Apply commits here, and the break is copied into the buffer with the rest.
    quietly([&] { gs::test::clickMiddleOf(window, *viewMan->getApplyButton()); });
    ASSERT_EQ(probe->ended.size(), 1u);
    EXPECT_EQ(probe->ended[0].cancelled, 0);
    EXPECT_STREQ(probe->buffer, "first\nsecond");
    EXPECT_EQ(box(), nullptr);
    EXPECT_EQ(viewMan->getTextView(), nullptr);
}

TEST_F(TextDialog, TabRunsRoundTheKeyViewChain)
{
    openDialog("", 32, false);
    ui::View* apply = viewMan->getApplyButton();
    ui::View* cancel = viewMan->getCancelButton();
    // The chain starts at the field, ends at Cancel, and Cancel leads back to the field.
    EXPECT_EQ(viewMan->getFirstKeyView(), field());
    EXPECT_EQ(viewMan->getLastKeyView(), cancel);
    EXPECT_EQ(field()->nextKeyView(), apply);
    EXPECT_EQ(apply->nextKeyView(), cancel);
    EXPECT_EQ(cancel->nextKeyView(), field());
    const std::vector<ui::View*> expected{apply, cancel, field()};
    std::vector<ui::View*> visited;
    quietly([&] {
        // Three Tabs visit Apply, Cancel and the field again, recording the first responder after
        // each.
        for (int i = 0; i < 3; ++i) {
            ui::pressTab(window);
            visited.push_back(window.firstResponder());
        }
    });
    EXPECT_EQ(visited, expected);
    // Going round the whole chain brings the field back into editing without ending the input.
    EXPECT_TRUE(field()->isEditing());
    EXPECT_TRUE(probe->ended.empty());
}

TEST_F(TextDialog, TheBuilderFollowsItsItemList)
{
    ui::Box* dialogBox = nullptr;
    GS_Quorivane_TextField* name = nullptr;
    ui::TextView* author = nullptr;
    ui::TextView* description = nullptr;
    ui::TextView* usage = nullptr;
    ui::Button* apply = nullptr;
    ui::Button* cancel = nullptr;
    ui::Label* note = nullptr;
    ui::Button* early = nullptr;
    // Each item is a kind, a top-down rect, a text, a tag and a place to store the made view. Kind
    // 1 makes the box; 4 makes a field; 8–10 make text views with captions; 11 makes a bare label;
    // 2 and 3 make buttons. Kinds 12 and -3 make nothing, and kind 0 ends the list.
    const GS_NativeDialogItem items[] = {
        {2, {0, 0, 10, 10}, "early", 9, &early},  // before the box: skipped
        {1, {0, 0, 588, 230}, "save preset", 0, &dialogBox},
        {4, {12, 36, 276, 24}, "preset name", 4, &name},
        {12, {0, 0, 50, 50}, "unknown", 0, {}},
        {-3, {0, 0, 50, 50}, "unknown", 0, {}},
        {8, {300, 36, 276, 24}, "author name", 0, &author},
        {9, {12, 92, 276, 78}, "preset description", 0, &description},
        {10, {300, 92, 276, 78}, "preset usage", 0, &usage},
        {11, {12, 180, 200, 16}, "a note", 0, &note},
        {2, {480, 198, 96, 24}, "Apply", 4, &apply},
        {3, {384, 198, 96, 24}, "Cancel", 1, &cancel},
        {0, {}, {}, 0, {}},
        {2, {0, 0, 10, 10}, "after the end", 5, {}},
    };
    // The item before the box is logged as skipped and its out-pointer stays null.
    const std::string log = captureLog([&] { viewMan->runNativeDialog(items); });
    EXPECT_NE(log.find("before the box is skipped"), std::string::npos);
    ASSERT_NE(dialogBox, nullptr);
    EXPECT_EQ(dialogBox, box());
    EXPECT_EQ(early, nullptr);
    ASSERT_TRUE(name && author && description && usage && apply && cancel && note);
    // The box item's height of 230 is the height used to flip each child's rect.
    EXPECT_EQ(name->frame(), placed(12, 36, 276, 24, 230));
    EXPECT_EQ(usage->frame(), placed(300, 92, 276, 78, 230));
    EXPECT_EQ(note->frame(), placed(12, 180, 200, 16, 230));
    EXPECT_EQ(note->stringValue(), "a note");
    // Tags come from the items, so a field and a button may share 4.
    EXPECT_EQ(name->tag(), 4);
    EXPECT_EQ(apply->tag(), 4);
    for (ui::View* v : std::vector<ui::View*>{name, author, description, usage}) {
        ui::Label* caption = captionOf(*v);
        ASSERT_NE(caption, nullptr);
    }
    EXPECT_EQ(captionOf(*usage)->stringValue(), "preset usage");
    // Four captions, a label, four inputs and two buttons; nothing for the skipped kinds.
    EXPECT_EQ(box()->contentView()->subviews().size(), 11u);
    // The chain follows list order over inputs and buttons, then wraps from Cancel to the first
    // field. The label stays out of it.
    const std::vector<ui::View*> chain{name, author, description, usage, apply, cancel, name};
    ui::View* at = viewMan->getFirstKeyView();
    for (ui::View* expected : chain) {
        EXPECT_EQ(at, expected);
        at = at->nextKeyView();
    }
    EXPECT_EQ(viewMan->getLastKeyView(), cancel);
    EXPECT_EQ(note->nextKeyView(), nullptr);
    // closeTextField also takes down a dialog built from a list.
    quietly([&] { viewMan->closeTextField(); });
    EXPECT_EQ(box(), nullptr);
    EXPECT_FALSE(viewMan->isNativeOverlayActive());
}

TEST_F(TextDialog, AListWithoutABoxShowsNothing)
{
    const GS_NativeDialogItem items[] = {
        {2, {0, 0, 96, 24}, "Apply", 2, {}},
        {0, {}, {}, 0, {}},
    };
    const std::string log = captureLog([&] { viewMan->runNativeDialog(items); });
    // Without a kind-1 item nothing is built, and the log says so.
    EXPECT_NE(log.find("no box"), std::string::npos);
    EXPECT_EQ(box(), nullptr);
    EXPECT_TRUE(view->subviews().empty());
    EXPECT_FALSE(viewMan->isNativeOverlayActive());
    // An empty list, and one that does not end with kind 0, stop at their own end.
    quietly([&] { viewMan->runNativeDialog({}); });
    const GS_NativeDialogItem unterminated[] = {{1, {0, 0, 100, 50}, "box", 0, {}}};
    // The one-item list has no kind 0, yet the builder stops at its end and still shows the box.
    quietly([&] { viewMan->runNativeDialog(unterminated); });
    EXPECT_NE(box(), nullptr);
    quietly([&] { viewMan->closeTextField(); });
}

TEST_F(TextDialog, NothingUnderTheDialogIsRepainted)
{
    openDialog("", 32, false);
    const ui::Rect v = view->frame();
    const GS_Rect inside{50, 50, 20, 20};
    // A rect wholly under the overlay produces no region at all.
    quietly([&] { viewMan->drawRect(&inside); });
    EXPECT_TRUE(recorder->regions.empty());
    // Around the overlay (the view's whole frame) only the pieces outside it are left.
    const GS_Rect around{-10, -20, static_cast<float>(v.width) + 30, static_cast<float>(v.height) + 40};
    quietly([&] { viewMan->drawRect(&around); });
    EXPECT_EQ(recorder->regions.size(), 4u);
    double area = 0;
    for (const GS_Rect& r : recorder->regions) {
        area += static_cast<double>(r.width) * r.height;
        const bool outside = r.x + r.width <= v.x || r.x >= v.x + v.width || r.y + r.height <= v.y || r.y >= v.y + v.height;
        EXPECT_TRUE(outside) << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
    EXPECT_DOUBLE_EQ(area, static_cast<double>(around.width) * around.height - v.width * v.height);
    // Cancel removes the overlay, after which the same inside rect passes through as a single
    // region.
    quietly([&] { gs::test::clickMiddleOf(window, *viewMan->getCancelButton()); });
    recorder->regions.clear();
    quietly([&] { viewMan->drawRect(&inside); });
    ASSERT_EQ(recorder->regions.size(), 1u);
    EXPECT_EQ(recorder->regions[0].width, inside.width);
}

TEST_F(TextDialog, AnInputStillOpenEndsBeforeTheDialogOpens)
{
    // An in-place field keeps what was typed.
    open("old", 32);
    quietly([&] { ui::typeText(window, "typed"); });
    auto* second = new TypingProbe(viewMan.get());
    quietly([&] { viewMan->addControl(second, nullptr); });
    // Opening a dialog for another control first commits the in-place field, so the first probe
    // keeps "typed".
    quietly([&] { viewMan->openTextInput(second, 32, second->buffer, nullptr, false); });
    ASSERT_EQ(probe->ended.size(), 1u);
    EXPECT_EQ(probe->ended[0].cancelled, 0);
    EXPECT_STREQ(probe->buffer, "typed");
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(viewMan->getTextInputTarget(), second);
    EXPECT_EQ(viewMan->getTextInputOpenCount(), 1);
    // An earlier dialog is cancelled.
    quietly([&] { viewMan->openTextInput(probe, 32, probe->buffer, &context, true); });
    ASSERT_EQ(second->ended.size(), 1u);
    EXPECT_EQ(second->ended[0].cancelled, 1);
    EXPECT_EQ(viewMan->getTextInputTarget(), probe);
    EXPECT_EQ(viewMan->getTextInputOpenCount(), 1);
    // No in-place field opens over an open dialog.
    quietly([&] { viewMan->openTextInputOnce(second, 32, second->buffer, nullptr); });
    EXPECT_EQ(viewMan->getTextInputTarget(), probe);
    quietly([&] { gs::test::clickMiddleOf(window, *viewMan->getCancelButton()); });
    EXPECT_EQ(viewMan->getTextInputOpenCount(), 0);
}

TEST_F(TextDialog, AControlMayOpenItsNextInputWhenToldTheLastEnded)
{
    probe->onEnd = [this] {
        // Reopening only on the first end keeps the Escape below from opening a third input.
        if (probe->ended.size() == 1) viewMan->openTextInput(probe, 32, probe->buffer, &context, false);
    };
    openDialog("one", 32, false);
    quietly([&] { ui::pressReturn(window); });
    ASSERT_EQ(probe->ended.size(), 1u);
    ASSERT_NE(box(), nullptr);
    ASSERT_NE(field(), nullptr);
    // Nothing was typed, so the first commit left "one" in the buffer. The reopened dialog starts
    // from it.
    EXPECT_EQ(field()->stringValue(), "one");
    EXPECT_EQ(viewMan->getTextInputState(), 2);
    EXPECT_TRUE(viewMan->isNativeOverlayActive());
    quietly([&] { ui::pressEscape(window); });
    EXPECT_EQ(probe->ended.size(), 2u);
    EXPECT_EQ(box(), nullptr);
}

TEST_F(TextDialog, ABadBufferIsRefused)
{
    struct Case {
        std::int32_t size;
        bool buffer;
    };
    // A size of zero, a negative size and a null buffer are each refused alike.
    for (const Case& c : {Case{0, true}, Case{-5, true}, Case{32, false}}) {
        const std::string log = captureLog(
            [&] { viewMan->openTextInput(probe, c.size, c.buffer ? probe->buffer : nullptr, &context, false); });
        EXPECT_NE(log.find("no buffer"), std::string::npos);
        EXPECT_EQ(box(), nullptr);
        EXPECT_EQ(viewMan->getTextInputTarget(), nullptr);
    }
}

TEST_F(TextEntry, NoEditorIsOffered)
{
    // The manager only logs its own method name here; no editor is opened.
    EXPECT_NE(captureLog([&] { viewMan->openTextEditor(); }).find("GS_Cocoa_ViewMan::openTextEditor"), std::string::npos);
}

}  // namespace
