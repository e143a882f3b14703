// A text input open in a window shown in a host's X11 window takes the keys typed while the
// host's window has the keyboard's focus, and only while it is open: the embedding holds the
// keyboard from the pump that sees the input open to the pump that sees it end, and never after
// it closes. Keys are real (XTest), so they go where the server sends a person's.

#include "platform/appkit/TextField.h"
#include "platform/appkit/X11Embedding.h"

#include "tests/platform/X11HandFixture.h"
#include "tests/platform/X11InputDriver.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::pumpUntil;
using gs::test::X11InputDriver;
using gs::test::XvfbDisplay;
using Host = gs::test::X11TestHost;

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
    }

    void pumpAWhile()
    {
        for (int i = 0; i < 20; ++i) {
            embedding->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

// Closing the editor while an input is open lets go of the keyboard.
TEST_F(X11TextEntryTest, ClosingWhileTypingLetsGo)
{
    openAndType();
    embedding->close();
    EXPECT_FALSE(embedding->holdsKeyboard());
    EXPECT_TRUE(driver->inputIsFree());
}

}  // namespace
