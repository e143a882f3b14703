// Dialog widgets in the headless window system: a button fires only for a press that ends on
// it, the key-view chain hands the focus on past views that refuse it, Escape in a field goes
// up to what the field lies over, and box, button and label paint where they should.
#include "platform/appkit/DialogWidgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ak = gs::plat::appkit;

namespace {

ak::Event mouseAt(ak::EventType type, ak::Point at)
{
    ak::Event e;
    e.type = type;
    e.locationInWindow = at;
    e.clickCount = 1;
    return e;
}

// Records the keys that reach it.
class KeySink : public ak::View {
public:
    explicit KeySink(ak::Rect frame) : View(frame) {}
    void keyDown(const ak::Event& e) override { keys.push_back(e.characters); }
    std::vector<std::string> keys;
};

struct Widgets : testing::Test {
    void TearDown() override { window.close(); }
    // `view` goes into the content view, which holds it from then on.
    template <typename V>
    V* add(V* view)
    {
        window.contentView()->addSubview(view);
        view->release();
        return view;
    }
    // The pixel under the window point (x, y): R, G, B, A.
    std::array<int, 4> pixel(double x, double y) const
    {
        const auto px = static_cast<std::size_t>(x);
        const auto row = static_cast<std::size_t>(window.surfaceHeight() - 1 - static_cast<int>(y));
        const std::uint8_t* p = window.surface().data() + (row * static_cast<std::size_t>(window.surfaceWidth()) + px) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    ak::Screen screen{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 1, nullptr};
    ak::Window window{{0, 0, 300, 200}, &screen};
};

TEST_F(Widgets, AButtonFiresForAPressThatEndsOnIt)
{
    struct Case {
        const char* what;
        std::vector<ak::Event> events;
        bool enabled;
        int fired;
    };
    const ak::Point in{50, 30}, out{150, 150};
    const Case cases[] = {
        {"press and release on it", {mouseAt(ak::EventType::leftMouseDown, in), mouseAt(ak::EventType::leftMouseUp, in)}, true, 1},
        {"released beside it", {mouseAt(ak::EventType::leftMouseDown, in), mouseAt(ak::EventType::leftMouseUp, out)}, true, 0},
        {"dragged out and back",
         {mouseAt(ak::EventType::leftMouseDown, in), mouseAt(ak::EventType::leftMouseDragged, out),
          mouseAt(ak::EventType::leftMouseDragged, in), mouseAt(ak::EventType::leftMouseUp, in)},
         true, 1},
        {"disabled", {mouseAt(ak::EventType::leftMouseDown, in), mouseAt(ak::EventType::leftMouseUp, in)}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* button = add(new ak::Button({20, 20, 96, 24}));
        button->setTag(7);
        button->setEnabled(c.enabled);
        std::vector<std::int64_t> tags;
        button->setAction([&](ak::Control& sender) { tags.push_back(sender.tag()); });
        for (const ak::Event& e : c.events) window.post(e);
        EXPECT_EQ(static_cast<int>(tags.size()), c.fired);
        if (!tags.empty()) {
            EXPECT_EQ(tags[0], 7);
        }
        EXPECT_FALSE(button->isHighlighted());
        button->removeFromSuperview();
    }
}

TEST_F(Widgets, AButtonWhoseActionClosesItsDialogSurvivesTheRelease)
{
    auto* box = new ak::Box({0, 0, 200, 100});
    window.contentView()->addSubview(box);
    auto* button = new ak::Button({20, 20, 96, 24});
    box->contentView()->addSubview(button);
    button->release();
    bool fired = false;
    button->setAction([&](ak::Control&) {
        fired = true;
        box->removeFromSuperview();
        box->release();  // the box and the button with it go while the button still handles the press
    });
    const ak::Point centre = button->convertPointToWindow({48, 12});
    window.post(mouseAt(ak::EventType::leftMouseDown, centre));
    window.post(mouseAt(ak::EventType::leftMouseUp, centre));
    EXPECT_TRUE(fired);
    EXPECT_TRUE(window.contentView()->subviews().empty());
}

TEST_F(Widgets, TabFollowsTheKeyViewChainPastViewsThatRefuse)
{
    auto* first = add(new ak::TextField({10, 150, 100, 24}));
    auto* label = add(new ak::Label({10, 120, 100, 20}));
    auto* disabled = add(new ak::Button({10, 90, 100, 24}));
    auto* button = add(new ak::Button({10, 60, 100, 24}));
    disabled->setEnabled(false);
    first->setNextKeyView(label);
    label->setNextKeyView(disabled);
    disabled->setNextKeyView(button);
    button->setNextKeyView(first);
    window.makeFirstResponder(first);
    ak::typeText(window, "ab");
    ak::pressTab(window);
    EXPECT_EQ(window.firstResponder(), button);
    EXPECT_FALSE(first->isEditing());
    ak::pressTab(window);
    EXPECT_EQ(window.firstResponder(), first);
    EXPECT_TRUE(first->isEditing());
    EXPECT_EQ(first->stringValue(), "ab");
    // A chain that offers nobody leaves the focus where it is.
    button->setNextKeyView(label);
    label->setNextKeyView(disabled);
    disabled->setNextKeyView(label);
    window.makeFirstResponder(button);
    EXPECT_FALSE(ak::selectNextKeyView(*button));
    EXPECT_EQ(window.firstResponder(), button);
}

TEST_F(Widgets, EscapeInAFieldGoesUpToWhatItLiesOver)
{
    auto* sink = add(new KeySink({0, 0, 300, 200}));
    auto* field = new ak::TextField({10, 10, 100, 24});
    sink->addSubview(field);
    field->release();
    window.makeFirstResponder(field);
    ak::pressEscape(window);
    ak::typeText(window, "x");
    EXPECT_EQ(sink->keys, (std::vector<std::string>{"\x1b"}));
    EXPECT_EQ(field->stringValue(), "x");
    EXPECT_TRUE(field->isEditing());
}

TEST_F(Widgets, ALabelCannotBeEditedAndDrawsNoBackground)
{
    auto* label = add(new ak::Label({10, 10, 100, 20}));
    EXPECT_FALSE(label->isEditable());
    EXPECT_FALSE(label->isBordered());
    EXPECT_FALSE(label->drawsBackground());
    EXPECT_FALSE(label->acceptsFirstResponder());
}

TEST_F(Widgets, ABoxLaysItsContentInsideItsMargins)
{
    auto* box = add(new ak::Box({10, 20, 318, 130}));
    EXPECT_EQ(box->contentView()->frame(), (ak::Rect{9, 13, 300, 104}));
    box->setFrame({0, 0, 118, 66});
    EXPECT_EQ(box->contentView()->frame(), (ak::Rect{9, 13, 100, 40}));
    box->setContentViewMargins({0, 0});
    EXPECT_EQ(box->contentView()->frame(), (ak::Rect{0, 0, 118, 66}));
}

TEST_F(Widgets, BoxButtonAndLabelPaintWhereTheyStand)
{
    auto* box = add(new ak::Box({20, 20, 200, 150}));
    box->setFillColour({1, 0, 0, 1});
    box->setBorderColour({0, 0, 1, 1});
    box->setBorderWidth(4);
    box->setCornerRadius(12);
    box->setTitle("title");
    auto* button = new ak::Button({20, 60, 120, 30});
    button->setTitle("Apply");
    button->setBezelStyle(ak::BezelStyle::thickSquare);
    box->contentView()->addSubview(button);
    button->release();
    auto* label = add(new ak::Label({230, 20, 60, 24}));
    label->setStringValue("WWW");
    window.contentView()->setNeedsDisplay(true);
    box->setNeedsDisplay(true);
    button->setNeedsDisplay(true);
    label->setNeedsDisplay(true);
    window.displayIfNeeded();

    EXPECT_EQ(pixel(120, 40), (std::array<int, 4>{255, 0, 0, 255})) << "fill inside the box";
    EXPECT_EQ(pixel(22, 95), (std::array<int, 4>{0, 0, 255, 255})) << "border on the left edge";
    EXPECT_EQ(pixel(20, 20)[3], 255);
    EXPECT_EQ(pixel(20, 20)[0], 255) << "the rounded corner leaves the window's white";
    EXPECT_EQ(pixel(20, 20)[2], 255);
    // The button (content origin 29, 33): its face is light, its frame dark, its title darker
    // than its face somewhere along the middle.
    const ak::Point origin = button->convertPointToWindow({0, 0});
    EXPECT_GE(pixel(origin.x + 6, origin.y + 6)[0], 240) << "face";
    EXPECT_LE(pixel(origin.x + 2, origin.y + 15)[0], 140) << "frame";
    int darkest = 255;
    for (int x = 30; x < 90; ++x) darkest = std::min(darkest, pixel(origin.x + x, origin.y + 15)[0]);
    EXPECT_LT(darkest, 128) << "title";
    // The label writes its text and nothing else: dark pixels in its text, white beside it.
    darkest = 255;
    for (int x = 232; x < 262; ++x) darkest = std::min(darkest, pixel(x, 32)[0]);
    EXPECT_LT(darkest, 128);
    EXPECT_EQ(pixel(288, 22), (std::array<int, 4>{255, 255, 255, 255}));
}

}  // namespace

namespace {

// While a field edits it shows what is selected behind the text and, without a selection, the
// insertion point; a press in it puts the insertion point at the nearest character.
TEST_F(Widgets, AnEditingFieldShowsItsSelectionAndInsertionPoint)
{
    auto* field = add(new ak::TextField({20, 20, 160, 24}));
    field->setStringValue("ab");
    const double middle = 32;
    // The right-most dark pixel along the field's middle row, or -1.
    const auto rightmostDark = [&] {
        window.contentView()->setNeedsDisplay(true);
        field->setNeedsDisplay(true);
        window.displayIfNeeded();
        for (int x = 179; x >= 20; --x)
            if (pixel(x, middle)[0] < 100) return x;
        return -1;
    };
    const auto bluish = [&] {
        for (int x = 21; x < 179; ++x) {
            const auto p = pixel(x, middle);
            if (p[2] > p[0] + 40) return true;
        }
        return false;
    };
    const int textOnly = rightmostDark();
    ASSERT_GT(textOnly, 20);
    EXPECT_FALSE(bluish());

    ASSERT_TRUE(window.makeFirstResponder(field));
    EXPECT_EQ(rightmostDark(), textOnly) << "the whole text is selected: no insertion point";
    EXPECT_TRUE(bluish());

    ak::Event end;
    end.type = ak::EventType::keyDown;
    end.keyCode = ak::kEndKeyCode;
    window.post(end);
    EXPECT_GT(rightmostDark(), textOnly) << "the insertion point stands after the text";
    EXPECT_FALSE(bluish());

    window.post(mouseAt(ak::EventType::leftMouseDown, {21, middle}));
    window.post(mouseAt(ak::EventType::leftMouseUp, {21, middle}));
    EXPECT_EQ(field->selectedRange(), (ak::TextRange{0, 0}));
    window.post(mouseAt(ak::EventType::leftMouseDown, {170, middle}));
    window.post(mouseAt(ak::EventType::leftMouseUp, {170, middle}));
    EXPECT_EQ(field->selectedRange(), (ak::TextRange{2, 0}));
}

}  // namespace
