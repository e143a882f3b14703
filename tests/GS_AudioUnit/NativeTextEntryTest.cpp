// Native text entry over the editor's host view: the field laid over a control, its byte limit
// on the decomposed text, and every way an input ends (keys, focus, clicks, the window).
#include "GS_AudioUnit/GS_CocoaView.h"
#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_Cocoa_TextWidgets.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewControl.h"
#include "platform/appkit/TextField.h"
#include "platform/graphics/Raster.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ui = gs::plat::appkit;
using gs::test::captureLog;

constexpr std::int32_t kTextInputClosed = 67;

// A control that records how its text inputs end and offers colours slot by slot.
class TypingProbe : public GS_ViewControl {
public:
    // The field opened over this control is expected to take this rectangle, converted to device
    // coordinates.
    explicit TypingProbe(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, GS_Rect{20, 30, 120, 18})
    {
        setName("typing");
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "TypingProbe"; }
    GS_Colour* getColour(std::int32_t slot) override
    {
        // Only slots 0 to 7 that were set with setColour give a colour. The other slots give
        // nullptr, and the field then uses its defaults of black text on white.
        return slot >= 0 && slot < 8 && colours[static_cast<std::size_t>(slot)] ? &*colours[static_cast<std::size_t>(slot)]
                                                                                 : nullptr;
    }
    void receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data) override
    {
        if (message == kTextInputClosed) {
            // The buffer is copied when the message arrives, so each End shows what was committed,
            // or what remained after a cancel.
            ended.push_back({argument, data, std::string(buffer)});
            return;
        }
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    void setColour(std::int32_t slot, float r, float g, float b, float a)
    {
        // The slot is not range-checked here and must be 0 to 7.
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
    // 64 bytes with a terminator. Initial texts passed to open must fit.
    char buffer[64] = {};
};

struct TextEntry : testing::Test {
    void SetUp() override
    {
        captureLog([&] {
            view = new GS_Quorivane_Coco2View({0, 0, 400, 300});
            viewMan = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, view);
            view->setViewMan(viewMan.get(), false);
            GS_Rect rect{0, 0, 400, 300};
            // Embedded into the window and made first responder, so typed keys and focus changes
            // reach the view.
            view->embed(window.contentView(), &rect);
            window.makeFirstResponder(view);
            probe = new TypingProbe(viewMan.get());
            viewMan->addControl(probe, nullptr);
        });
    }
    void TearDown() override
    {
        captureLog([&] {
            // The view man is detached from the view before the view is released and the view man
            // is deleted.
            view->setViewMan(nullptr, false);
            view->removeFromSuperview();
            view->release();
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    // Opens the in-place field over the probe with `initial` in a buffer of `size` bytes.
    void open(const char* initial, std::int32_t size)
    {
        std::strcpy(probe->buffer, initial);
        // The address of context is passed through and must come back unchanged in End.context.
        captureLog([&] { viewMan->openTextInputOnce(probe, size, probe->buffer, &context); });
    }
    // Null whenever no text input is open.
    GS_Quorivane_TextField* field() const { return viewMan->getTextField(); }
    template <typename Action>
    void quietly(Action&& action)
    {
        captureLog(std::forward<Action>(action));
    }

    // Declared before the view members, so these are destroyed after them.
    ui::Screen screen{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 1, nullptr};
    ui::Window window{{0, 0, 400, 300}, &screen};
    GS_Quorivane_Coco2View* view = nullptr;
    std::unique_ptr<GS_Cocoa_ViewMan> viewMan;
    TypingProbe* probe = nullptr;
    int context = 0;
};

TEST(DecomposedLimit, CountsTheBytesOfTheDecomposedText)
{
    struct Case {
        const char* text;
        ui::TextRange range;
        const char* replacement;
        std::int64_t maxLength;
        bool fits;
    };
    // A range is a start and a length. For example, "abcdefg" plus "h" at 7 is 8 bytes against a
    // limit of 7, so it is refused. Replacing all 7 bytes with "h" leaves 1 byte, which fits. The
    // range {1, 5} reaches past the 2 bytes of "ab".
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
        EXPECT_EQ(GS_TextFitsDecomposed(c.text, c.range, c.replacement, c.maxLength), c.fits)
            << c.text << " + " << c.replacement << " in " << c.maxLength;
    }
}

TEST_F(TextEntry, TheFieldLiesOverTheControlInItsColours)
{
    probe->setColour(2, 1, 0, 0, 1);
    probe->setColour(0, 0, 0, 1, 1);
    open("start", 8);
    ASSERT_NE(field(), nullptr);
    const gs::plat::graphics::Rect expected =
        static_cast<GS_CG_Context*>(viewMan->getContext())->toDeviceRect(*probe->getBounds());
    EXPECT_EQ(field()->frame().x, expected.x);
    EXPECT_EQ(field()->frame().y, expected.y);
    EXPECT_EQ(field()->frame().width, expected.width);
    EXPECT_EQ(field()->frame().height, expected.height);
    // A buffer of 8 bytes allows 7 bytes of text; one byte is kept for the terminator.
    EXPECT_EQ(field()->maxLength, 7);
    EXPECT_EQ(field()->font().name, "LucidaGrande");
    EXPECT_EQ(field()->textColour(), (ui::Colour{1, 0, 0, 1}));
    EXPECT_EQ(field()->backgroundColour(), (ui::Colour{0, 0, 1, 1}));
    EXPECT_EQ(window.fieldEditor(false, field())->insertionPointColour(), ui::Colour::white());
    EXPECT_FALSE(field()->isBordered());
    EXPECT_EQ(field()->stringValue(), "start");
    EXPECT_EQ(window.firstResponder(), field());
    // The state is 1 while a field is open, and the ending cases expect 0 afterwards.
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
    quietly([&] { ui::typeText(window, "abcdefgh"); });
    EXPECT_EQ(field()->stringValue(), "abcdefg");
    // A second open while one is active is ignored, so the limit stays 7 rather than 3.
    open("", 4);  // ignored while one is open
    EXPECT_EQ(field()->maxLength, 7);
    // Two bytes free: e acute needs three (its decomposed form), an x fits.
    quietly([&] { ui::pressBackspace(window); ui::pressBackspace(window); ui::typeText(window, "\xC3\xA9x"); });
    EXPECT_EQ(field()->stringValue(), "abcdex");
    // "abcd" leaves 3 bytes free, which is exactly enough for the decomposed accented letter.
    quietly([&] { ui::pressBackspace(window); ui::pressBackspace(window); ui::typeText(window, "\xC3\xA9"); });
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
    // Only the two Escape routes report cancelled as 1 and restore "old". Every other ending
    // commits "typed".
    const Case cases[] = {
        {"Return", [](TextEntry& t) { ui::pressReturn(t.window); }, 0, "typed"},
        {"Escape", [](TextEntry& t) { ui::pressEscape(t.window); }, 1, "old"},
        {"Tab", [](TextEntry& t) { ui::pressTab(t.window); }, 0, "typed"},
        {"focus lost", [](TextEntry& t) { t.window.makeFirstResponder(nullptr); }, 0, "typed"},
        {"outside click", [](TextEntry& t) { t.view->mouseDownInWindowOutsideView(ui::Event{}); }, 0, "typed"},
        {"window resigns key",
         [](TextEntry& t) {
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
        // The probe is shared across the loop, so each case starts with an empty record.
        probe->ended.clear();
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
        // The 'z' filler shows which bytes the commit wrote.
        std::memset(probe->buffer, 'z', sizeof probe->buffer);
        probe->buffer[sizeof probe->buffer - 1] = 0;
        open("", 32);
        field()->setStringValue(c.typed);  // longer than typing would allow
        // Commit into a smaller buffer than the field was opened with.
        quietly([&] {
            // The first field is closed so that the reopen with the smaller size is not ignored.
            viewMan->abortTextInput(true);
            viewMan->openTextInputOnce(probe, c.size, probe->buffer, &context);
            field()->setStringValue(c.typed);
            viewMan->commitTextInput();
        });
        EXPECT_STREQ(probe->buffer, c.kept);
        // Even "abc" in 8 bytes must leave byte 7 zero over the filler, so the commit writes a
        // terminator at size - 1.
        EXPECT_EQ(probe->buffer[c.size - 1], 0);
    }
}

TEST_F(TextEntry, ClosingGivesTheFieldEditorItsInsertionColourBack)
{
    // The editor is created and given grey first, so the test can check that closing restores that
    // colour after slot 6 replaced it.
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
        // This point lies away from the probe, so the press lands on the editor view and not on
        // the field.
        press.locationInWindow = {300, 50};
        press.clickCount = 1;
        window.post(press);
        press.type = ui::EventType::leftMouseUp;
        window.post(press);
    });
    ASSERT_EQ(probe->ended.size(), 1u);
    EXPECT_EQ(probe->ended[0].cancelled, 0);
    EXPECT_STREQ(probe->buffer, "typed");
    // After the commit, focus returns to the host view.
    EXPECT_EQ(window.firstResponder(), view);
}

TEST_F(TextEntry, NoEditorIsOffered)
{
    // openTextEditor only logs its own name, and the test looks for it in the captured log.
    EXPECT_NE(captureLog([&] { viewMan->openTextEditor(); }).find("GS_Cocoa_ViewMan::openTextEditor"), std::string::npos);
}

}  // namespace
