// The editor harness on its own: its event verbs reach a view as the window system delivers
// real events (flipped points, the pointer moved before a drag, buttons, click counts and the
// manual clock's timestamps), and its frames read the pixels the view drew.
#include "tests/support/EditorHarness.h"

#include "platform/graphics/ImageIO.h"
#include "platform/graphics/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::EditorHarness;

// A view that records the events it gets (in its own points) and fills its lower left
// quarter with red, the rest with blue.
class RecordingView : public ak::View {
public:
    using View::View;

    struct Seen {
        ak::EventType type;
        ak::Point at;
        ak::Point pointer;  // the global mouse location while the event was delivered
        std::uint32_t modifiers;
        std::int32_t clicks;
        double timestamp;
        double deltaY;
        std::string characters;
    };
    std::vector<Seen> seen;

    void mouseDown(const ak::Event& e) override { note(e); }
    void mouseUp(const ak::Event& e) override { note(e); }
    void mouseDragged(const ak::Event& e) override { note(e); }
    void rightMouseDown(const ak::Event& e) override { note(e); }
    void rightMouseUp(const ak::Event& e) override { note(e); }
    void rightMouseDragged(const ak::Event& e) override { note(e); }
    void scrollWheel(const ak::Event& e) override { note(e); }
    void keyDown(const ak::Event& e) override { note(e); }
    bool acceptsFirstResponder() override { return true; }

    void drawRect(ak::Rect) override
    {
        gs::plat::graphics::Context* c = currentContext();
        c->setFillColor(0, 0, 1, 1);
        c->fillRect({0, 0, frame().width, frame().height});
        c->setFillColor(1, 0, 0, 1);
        c->fillRect({0, 0, frame().width / 2, frame().height / 2});
    }

private:
    void note(const ak::Event& e)
    {
        seen.push_back({e.type, convertPointFromWindow(e.locationInWindow), ak::mouseLocation(), e.modifierFlags,
                        e.clickCount, e.timestamp, e.deltaY, e.characters});
    }
};

struct HarnessFixture : testing::Test {
    void open(double scale)
    {
        harness = std::make_unique<EditorHarness>(scale);
        harness->openWindow(200, 100);
        view = new RecordingView({0, 0, 200, 100});
        harness->window()->contentView()->addSubview(view);
        view->release();  // the content view holds it
        view->setNeedsDisplay(true);
    }
    std::unique_ptr<EditorHarness> harness;
    RecordingView* view = nullptr;
};

TEST_F(HarnessFixture, VerbsPostWindowEvents)
{
    open(1);
    harness->window()->setContentOrigin({300, 200});
    const double start = harness->now();
    harness->press({10, 20}, ak::kShiftKey);
    harness->advance(0.25);
    harness->drag({30, 25});
    harness->release({30, 25});
    harness->rightPress({5, 5});
    harness->drag({6, 6});
    harness->release({6, 6});
    harness->wheel({50, 50}, -0.5);
    harness->key("a", 0);

    struct Expected {
        ak::EventType type;
        double x, y;  // view points, y up
        std::uint32_t modifiers;
        double after;  // seconds after the start
    };
    const Expected expected[] = {
        {ak::EventType::leftMouseDown, 10, 80, ak::kShiftKey, 0},
        {ak::EventType::leftMouseDragged, 30, 75, 0, 0.25},
        {ak::EventType::leftMouseUp, 30, 75, 0, 0.25},
        {ak::EventType::rightMouseDown, 5, 95, 0, 0.25},
        {ak::EventType::rightMouseDragged, 6, 94, 0, 0.25},
        {ak::EventType::rightMouseUp, 6, 94, 0, 0.25},
        {ak::EventType::scrollWheel, 50, 50, 0, 0.25},
        {ak::EventType::keyDown, 0, 0, 0, 0.25},
    };
    ASSERT_EQ(view->seen.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const RecordingView::Seen& s = view->seen[i];
        EXPECT_EQ(s.type, expected[i].type);
        if (s.type != ak::EventType::keyDown) {
            EXPECT_DOUBLE_EQ(s.at.x, expected[i].x);
            EXPECT_DOUBLE_EQ(s.at.y, expected[i].y);
            // The pointer is where the event is, on the screen, when the view hears it.
            EXPECT_DOUBLE_EQ(s.pointer.x, 300 + expected[i].x);
            EXPECT_DOUBLE_EQ(s.pointer.y, 200 + expected[i].y);
        }
        EXPECT_EQ(s.modifiers, expected[i].modifiers);
        EXPECT_NEAR(s.timestamp - start, expected[i].after, 1e-6);
    }
    EXPECT_DOUBLE_EQ(view->seen[6].deltaY, -0.5);
    EXPECT_EQ(view->seen[7].characters, "a");
}

TEST_F(HarnessFixture, DoubleClickAndDragPath)
{
    open(1);
    harness->doubleClick({10, 10});
    std::vector<std::int32_t> clicks;
    for (const auto& s : view->seen) clicks.push_back(s.clicks);
    EXPECT_EQ(clicks, (std::vector<std::int32_t>{1, 1, 2, 2}));

    view->seen.clear();
    const double start = harness->now();
    harness->dragPath({0, 50}, {40, 10}, 4, 1.0);
    ASSERT_EQ(view->seen.size(), 6u);
    EXPECT_EQ(view->seen[0].type, ak::EventType::leftMouseDown);
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->seen[i].type, ak::EventType::leftMouseDragged);
        EXPECT_DOUBLE_EQ(view->seen[i].at.x, 10.0 * i);
        EXPECT_DOUBLE_EQ(view->seen[i].at.y, 100 - (50 - 10.0 * i));
        EXPECT_NEAR(view->seen[i].timestamp - start, 0.25 * i, 1e-6);
    }
    EXPECT_EQ(view->seen[5].type, ak::EventType::leftMouseUp);
}

// Probes and the PNG read the surface at the editor point's device pixel, at either scale.
TEST_F(HarnessFixture, FramesReadTheSurface)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        open(scale);
        EXPECT_EQ(harness->probe(10, 90), 0xFFFFFFu);  // nothing drawn yet
        EXPECT_EQ(harness->displayIfNeeded(), 1);
        EXPECT_EQ(harness->probe(10, 90), 0xFF0000u);   // lower left quarter
        EXPECT_EQ(harness->probe(99, 50), 0xFF0000u);
        EXPECT_EQ(harness->probe(100, 50), 0x0000FFu);
        EXPECT_EQ(harness->probe(10, 49), 0x0000FFu);
        EXPECT_EQ(harness->probe(250, 10), 0u);         // outside the window
        const auto path = harness->sandbox().scratch() / "frame.png";
        ASSERT_TRUE(harness->savePNG(path));
        const auto image = gs::plat::imageio::decodePNG(path.string());
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, static_cast<int>(200 * scale));
        EXPECT_EQ(image->height, static_cast<int>(100 * scale));
        harness.reset();
    }
}

}  // namespace
