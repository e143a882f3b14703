// The modifier keys of a Linux keyboard, pressed for real (XTest) over an editor shown in a host's
// X11 window: Control is the Mac's Command (shortcuts, Command-click, Command-drag), Super its
// Control and Alt its Option, for presses, drags and keys alike.

#include "platform/x11/X11Embedding.h"

#include "tests/platform/x11/X11HandFixture.h"
#include "tests/platform/x11/X11InputDriver.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::X11InputDriver;
using gs::test::XvfbDisplay;
using Host = gs::test::X11TestHost;

// Takes the keyboard's turn and records the modifiers of what reaches it.
class ModifierRecorder : public ak::View {
public:
    using View::View;
    bool acceptsFirstResponder() override { return true; }
    void mouseDown(const ak::Event& e) override { record(e); }
    void mouseDragged(const ak::Event& e) override { record(e); }
    void mouseUp(const ak::Event& e) override { record(e); }
    void keyDown(const ak::Event& e) override { record(e); }

    struct Seen {
        ak::EventType type;
        std::uint32_t modifiers;
    };
    std::vector<Seen> seen;

private:
    void record(const ak::Event& e) { seen.push_back({e.type, e.modifierFlags & kModifierKeys}); }
    static constexpr std::uint32_t kModifierKeys = ak::kShiftKey | ak::kControlKey | ak::kOptionKey | ak::kCommandKey;
};

class X11ModifierKeysTest : public gs::test::X11HandFixture {
protected:
    void SetUp() override
    {
        X11HandFixture::SetUp();
        if (!ready()) return;
        window.emplace(ak::Rect{0, 0, 320, 200}, nullptr);
        recorder = new ModifierRecorder({0, 0, 320, 200});
        window->contentView()->addSubview(recorder);
        recorder->release();
        window->makeFirstResponder(recorder);
        parent = host->makeParent(320, 200);
        embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
        ASSERT_NE(embedding, nullptr);
        driver->focus(embedding->presenter().window());
    }


    std::optional<ak::Window> window;
    ModifierRecorder* recorder = nullptr;
    std::uint32_t parent = 0;
    std::unique_ptr<ak::X11Embedding> embedding;
};

// Each modifier key held over a press, a drag, its release and a typed key reaches the editor as
// the Mac's modifier it stands for.
TEST_F(X11ModifierKeysTest, LinuxKeysAreTheMacsModifiers)
{
    struct Case {
        const char* key;
        std::uint32_t keysym;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"Control is Command", 0xffe3, ak::kCommandKey},
        {"Super is Control", 0xffeb, ak::kControlKey},
        {"Alt is Option", X11InputDriver::kAltLeft, ak::kOptionKey},
        {"Shift is Shift", 0xffe1, ak::kShiftKey},
    };
    const auto [x, y] = driver->onRoot(embedding->presenter().window(), 100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_NE(driver->keycodeOf(c.keysym), 0) << "the virtual keyboard lacks the key";
        recorder->seen.clear();
        driver->moveTo(x, y);
        driver->keyDown(c.keysym);
        driver->press();
        driver->moveTo(x, y + 20);
        driver->release();
        driver->tap('u');
        driver->keyUp(c.keysym);
        gs::test::pumpUntil(*embedding, [&] { return recorder->seen.size() >= 4; });
        const std::vector<ak::EventType> expected = {ak::EventType::leftMouseDown, ak::EventType::leftMouseDragged,
                                                     ak::EventType::leftMouseUp, ak::EventType::keyDown};
        ASSERT_EQ(recorder->seen.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(recorder->seen[i].type, expected[i]) << i;
            EXPECT_EQ(recorder->seen[i].modifiers, c.expected) << i;
        }
    }
}

}  // namespace
