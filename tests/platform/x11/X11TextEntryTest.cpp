// A text input open in a window shown in a host's X11 window takes the keys typed while the
// host's window has the keyboard's focus, and only while it is open: the embedding holds the
// keyboard from the pump that sees the input open to the pump that sees it end, and never after
// it closes. Keys are real (XTest), so they go where the server sends a person's. The input
// also takes the display's clipboard: another application's copy is pasted with Control-V, and
// what the input copies is offered to the other applications.

#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/TextField.h"
#include "platform/x11/X11Embedding.h"

#include "tests/platform/x11/X11HandFixture.h"
#include "tests/platform/x11/X11InputDriver.h"
#include "tests/support/XvfbDisplay.h"
#include "tools/vst3host/ClipboardOwner.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::pumpUntil;
using gs::test::X11InputDriver;
using gs::test::XvfbDisplay;
using Host = gs::test::X11TestHost;
using gs::hostkit::ClipboardOwner;

// Takes the first responder's turn when pressed, as a knob of the editor does.
class Pad : public ak::View {
public:
    using View::View;
    bool acceptsFirstResponder() override { return true; }
    void mouseDown(const ak::Event&) override { window()->makeFirstResponder(this); }
};

class X11TextEntryTest : public gs::test::X11HandFixture {
protected:
    void SetUp() override
    {
        X11HandFixture::SetUp();
        if (!ready()) return;
        window.emplace(ak::Rect{0, 0, 320, 200}, nullptr);
        pad = new Pad({0, 0, 320, 100});
        window->contentView()->addSubview(pad);
        pad->release();
        field = new ak::TextField({20, 140, 200, 24});
        field->setStringValue("old");
        // Held here too: one of the tests takes it out of the window.
        window->contentView()->addSubview(field);
        // The host's frame is larger than the editor and has the keyboard's focus; the pointer
        // rests on the frame outside the editor, so keys go to the frame unless held.
        parent = host->makeParent(500, 400);
        embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
        ASSERT_NE(embedding, nullptr);
        driver->focus(parent);
        driver->moveTo(450, 350);
    }
    void TearDown() override
    {
        embedding.reset();
        if (field != nullptr) field->release();
        // The general pasteboard is the process's: the next test finds it empty.
        ak::Pasteboard::general().clear();
    }

    // Taps the key of `letter` with Control held, as a user's edit shortcut.
    void tapWithControl(std::uint32_t letter)
    {
        driver->keyDown(X11InputDriver::kControlLeft);
        driver->tap(letter);
        driver->keyUp(X11InputDriver::kControlLeft);
    }

    // The CLIPBOARD selection's UTF-8 text as another application reads it, while the editor
    // pumps; nothing when no text came within two seconds.
    std::optional<std::string> clipboardAsAnotherApplication()
    {
        xcb_connection_t* c = driver->connection();
        const auto atom = [&](const char* name) {
            xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
            const xcb_atom_t a = r != nullptr ? r->atom : XCB_NONE;
            std::free(r);
            return a;
        };
        const xcb_window_t requestor = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, requestor, driver->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t property = atom("TEST_PASTED");
        xcb_convert_selection(c, requestor, atom("CLIPBOARD"), atom("UTF8_STRING"), property, XCB_CURRENT_TIME);
        xcb_flush(c);
        std::optional<std::string> text;
        bool answered = false;
        pumpUntil(*embedding, [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                answered = answered || (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
                std::free(event);
            }
            return answered;
        });
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 1, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        if (answered && r != nullptr && r->format == 8)
            text.emplace(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        xcb_destroy_window(c, requestor);
        driver->sync();
        return text;
    }

    // Lets whatever the input sent so far causes arrive, and what that causes in turn: the
    // server has handled the hand's input once a round trip on its connection returns, and every
    // event that input made has come in once one on the editor's returns; then a pump.
    void pumpAWhile()
    {
        for (int round = 0; round < 3; ++round) {
            driver->sync();
            embedding->presenter().waitUntilShown();
            embedding->pump();
        }
    }

    // Opens the input, types "ab" and checks that it arrived.
    void openAndType()
    {
        window->makeFirstResponder(field);
        ASSERT_TRUE(field->isEditing());
        embedding->pump();
        EXPECT_TRUE(embedding->holdsKeyboard());
        driver->tap('a');
        driver->tap('b');
        EXPECT_TRUE(pumpUntil(*embedding, [&] { return field->stringValue() == "ab"; })) << field->stringValue();
    }

    std::optional<ak::Window> window;
    Pad* pad = nullptr;
    ak::TextField* field = nullptr;
    std::uint32_t parent = 0;
    std::unique_ptr<ak::X11Embedding> embedding;
};

// Without an open input the keys stay with the host; with one they reach it; however the input
// ends, the keyboard and the pointer go back and later keys change nothing.
TEST_F(X11TextEntryTest, KeysReachAnOpenInputOnly)
{
    driver->tap('z');
    pumpAWhile();
    EXPECT_FALSE(embedding->holdsKeyboard());
    EXPECT_TRUE(window->keysPassedToHost().empty());

    struct Ending {
        const char* why;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"the responder is taken away", [&] { window->makeFirstResponder(nullptr); }},
        {"a press elsewhere in the editor",
         [&] {
             const auto [x, y] = driver->onRoot(embedding->presenter().window(), 100, 150);
             driver->click(x, y);
             pumpUntil(*embedding, [&] { return window->firstResponder() == pad; });
             driver->moveTo(450, 350);
         }},
        {"a press on the host's window outside the editor",
         [&] {
             driver->click(450, 350);
             EXPECT_TRUE(pumpUntil(*embedding, [&] { return !field->isEditing(); }));
         }},
        {"the field goes away", [&] { field->removeFromSuperview(); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.why);
        openAndType();
        ending.end();
        embedding->pump();
        EXPECT_FALSE(embedding->holdsKeyboard());
        EXPECT_TRUE(driver->inputIsFree());
        driver->tap('c');
        pumpAWhile();
        EXPECT_EQ(field->stringValue(), "ab");
    }
}

// Control-V pastes what another application holds on the clipboard at the insertion point;
// a selection the input cannot take pastes nothing and says why in one line.
TEST_F(X11TextEntryTest, ControlVPastesAnotherApplicationsClipboard)
{
    struct Case {
        const char* why;
        std::string held;
        ClipboardOwner::Answer answer;
        const char* pasted;
        const char* line;  // on standard error; empty: none
    };
    const Case cases[] = {
        {"a model code", "FTN2Y7-AB", ClipboardOwner::Answer::text, "FTN2Y7-AB", ""},
        {"a copied line without its line break", "DTNZ4Q-1\n", ClipboardOwner::Answer::text, "DTNZ4Q-1", ""},
        {"text beyond Latin-1", "\xC3\x84rger \xE2\x9C\x93", ClipboardOwner::Answer::text, "\xC3\x84rger \xE2\x9C\x93", ""},
        {"an owner without UTF-8 text", "x", ClipboardOwner::Answer::none, "", "its owner has no UTF-8 text"},
        {"an owner that never answers", "x", ClipboardOwner::Answer::silence, "", "its owner did not answer in time"},
        {"a text sent in pieces", std::string(100000, 'a'), ClipboardOwner::Answer::inPieces, "", "it is sent in pieces"},
        {"a text of another type", "abc", ClipboardOwner::Answer::latin1, "",
         "its owner answered with something other than UTF-8 text"},
        {"a text over the limit", std::string(ak::X11Clipboard::kMaxTextBytes + 1, 'a'), ClipboardOwner::Answer::text, "",
         "it is longer than 65536 bytes"},
        {"bytes that are not UTF-8", "ab\xFF\xFE", ClipboardOwner::Answer::text, "", "it is not valid UTF-8 text"},
        {"a NUL byte", std::string("ab\0cd", 5), ClipboardOwner::Answer::text, "", "it is not valid UTF-8 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ClipboardOwner owner(c.held, c.answer, display.name().c_str());
        ASSERT_TRUE(owner.ok());
        // Something the editor copied before the other application did must not come back.
        ak::Pasteboard::general().setText("stale");
        openAndType();
        const std::string log = gs::test::stderrOf([&] {
            tapWithControl('v');
            // The paste is settled within the pump that asked.
            pumpUntil(*embedding, [&] { return owner.requests() > 0; });
            pumpAWhile();
        });
        EXPECT_EQ(field->stringValue(), std::string("ab") + c.pasted);
        EXPECT_EQ(owner.requests(), 1);
        const std::string refusal = std::string("X11 clipboard: refused the clipboard's text: ") + c.line;
        if (*c.line == '\0') EXPECT_EQ(log, "");
        else EXPECT_NE(log.find(refusal), std::string::npos) << log;
        window->makeFirstResponder(nullptr);
        embedding->pump();
        field->setStringValue("old");
    }
}

// With nobody owning the clipboard a paste takes what the editor copied itself; a copy or cut in
// the input makes its text the display's clipboard for other applications, until another
// application copies something, which the next paste then takes.
TEST_F(X11TextEntryTest, CopyAndCutOfferTheTextToOtherApplications)
{
    ak::Pasteboard::general().setText("own");
    openAndType();
    tapWithControl('v');
    EXPECT_TRUE(pumpUntil(*embedding, [&] { return field->stringValue() == "abown"; })) << field->stringValue();

    tapWithControl('a');
    tapWithControl('c');
    EXPECT_TRUE(pumpUntil(*embedding, [&] { return ak::Pasteboard::general().text() == std::string("abown"); }));
    EXPECT_EQ(clipboardAsAnotherApplication(), std::string("abown"));
    EXPECT_EQ(field->stringValue(), "abown");

    tapWithControl('x');
    EXPECT_TRUE(pumpUntil(*embedding, [&] { return field->stringValue().empty(); })) << field->stringValue();
    EXPECT_EQ(clipboardAsAnotherApplication(), std::string("abown"));
    // Our own selection is pasted from the pasteboard, without asking ourselves.
    tapWithControl('v');
    EXPECT_TRUE(pumpUntil(*embedding, [&] { return field->stringValue() == "abown"; })) << field->stringValue();

    ClipboardOwner other("FTN2Y7-AB", ClipboardOwner::Answer::text, display.name().c_str());
    ASSERT_TRUE(other.ok());
    tapWithControl('a');
    tapWithControl('v');
    EXPECT_TRUE(pumpUntil(*embedding, [&] { return field->stringValue() == "FTN2Y7-AB"; })) << field->stringValue();
    EXPECT_EQ(ak::Pasteboard::general().text(), std::string("FTN2Y7-AB"));
}

// Closing the editor while an input is open lets go of the keyboard.
TEST_F(X11TextEntryTest, ClosingWhileTypingLetsGo)
{
    openAndType();
    embedding->close();
    EXPECT_FALSE(embedding->holdsKeyboard());
    EXPECT_TRUE(driver->inputIsFree());
}

}  // namespace
