// The headless window shown in a host's X11 window: what the window draws is what the display
// shows, presses in the X window reach the views, only drawn or exposed areas are sent, sizes
// follow, and the host's window going away ends the embedding quietly.

#include "platform/x11/X11Embedding.h"

#include "platform/graphics/Raster.h"
#include "tests/platform/x11/X11HandFixture.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::firstDifference;
using gs::test::pumpUntil;
using gs::test::stderrOf;
using gs::test::XvfbDisplay;
using Host = gs::test::X11TestHost;

// How long a test may wait for the server to show what it did before it gives up as hung.
constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(60);

struct Colour {
    double r, g, b;
};

// Fills its bounds with one colour and records the presses that reach it.
class Patch : public ak::View {
public:
    Patch(ak::Rect frame, Colour colour) : View(frame), colour(colour) {}

    void drawRect(ak::Rect) override
    {
        gs::plat::graphics::Context* c = currentContext();
        c->setFillColor(colour.r, colour.g, colour.b, 1);
        c->fillRect({bounds().x, bounds().y, bounds().width, bounds().height});
    }
    void mouseDown(const ak::Event& e) override { presses.push_back(convertPointFromWindow(e.locationInWindow)); }

    Colour colour;
    std::vector<ak::Point> presses;
};

// The window's surface as the display shows it: 0xRRGGBB, rows top to bottom.
std::vector<std::uint32_t> expectedPixels(const ak::Window& window)
{
    const std::vector<std::uint8_t>& s = window.surface();
    std::vector<std::uint32_t> out(s.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (std::uint32_t{s[i * 4]} << 16) | (std::uint32_t{s[i * 4 + 1]} << 8) | s[i * 4 + 2];
    return out;
}



constexpr std::uint32_t kMarker = 0xFF00FF;

// A window of 320 × 200 points: a red field with a green patch (40, 30, 60 × 50 points, from the
// bottom left) on it, at the backing scale of its screen.
class X11EmbeddingTest : public testing::Test {
protected:
    void SetUp() override
    {
        GS_SKIP_WITHOUT_XVFB(display);
        host.emplace(display.name());
        ASSERT_TRUE(host->ok());
        marker = xcb_connect(display.name().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(marker), 0);
    }
    void TearDown() override
    {
        if (marker != nullptr) xcb_disconnect(marker);
    }

    void makeWindow(double scale)
    {
        window.reset();
        screen.emplace(ak::Rect{0, 0, 1000, 800}, ak::Rect{0, 0, 1000, 800}, scale, nullptr);
        window.emplace(ak::Rect{0, 0, 320, 200}, &*screen);
        field = new Patch({0, 0, 320, 200}, {1, 0, 0});
        patch = new Patch({40, 30, 60, 50}, {0, 1, 0});
        window->contentView()->addSubview(field);
        field->addSubview(patch);
        field->release();
        patch->release();
        field->setNeedsDisplay(true);
        patch->setNeedsDisplay(true);
        window->displayIfNeeded();
    }

    // Paints the whole child window in the marker colour from another client, so that what the
    // embedding sends afterwards stands out from what it leaves alone.
    void paintMarker(std::uint32_t child)
    {
        const xcb_gcontext_t gc = xcb_generate_id(marker);
        const std::uint32_t values[] = {kMarker};
        xcb_create_gc(marker, gc, child, XCB_GC_FOREGROUND, values);
        const xcb_rectangle_t all{0, 0, 32767, 32767};
        xcb_poly_fill_rectangle(marker, child, gc, 1, &all);
        xcb_free_gc(marker, gc);
        std::free(xcb_get_input_focus_reply(marker, xcb_get_input_focus(marker), nullptr));
    }

    std::vector<std::uint32_t> shown(ak::X11Embedding& embedding)
    {
        embedding.presenter().waitUntilShown();
        return host->pixels(embedding.presenter().window(), static_cast<std::uint16_t>(window->surfaceWidth()),
                            static_cast<std::uint16_t>(window->surfaceHeight()));
    }


    XvfbDisplay display;
    std::optional<Host> host;
    xcb_connection_t* marker = nullptr;
    std::optional<ak::Screen> screen;
    std::optional<ak::Window> window;
    Patch* field = nullptr;
    Patch* patch = nullptr;
};

// The display shows the window's surface pixel for pixel, on either path and at either scale.
TEST_F(X11EmbeddingTest, DisplayShowsTheWindowsSurface)
{
    for (const double scale : {1.0, 2.0}) {
        for (const bool shared : {true, false}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (shared ? ", shared memory" : ", plain"));
            makeWindow(scale);
            const std::uint32_t parent = host->makeParent(700, 500);
            auto embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window, {shared});
            ASSERT_NE(embedding, nullptr);
            EXPECT_EQ(host->size(embedding->presenter().window()),
                      std::make_pair(static_cast<int>(320 * scale), static_cast<int>(200 * scale)));
            ASSERT_TRUE(embedding->pump());
            const std::vector<std::uint32_t> want = expectedPixels(*window);
            // The patch's top left pixel is green, the field's red: the surface is no blank one.
            const int w = window->surfaceWidth();
            EXPECT_EQ(want[static_cast<std::size_t>(static_cast<int>(120 * scale) * w + static_cast<int>(40 * scale))], 0x00FF00u);
            EXPECT_EQ(want[0], 0xFF0000u);
            EXPECT_EQ(firstDifference(shown(*embedding), w, window->surfaceHeight(),
                                      [&](int x, int y) { return want[static_cast<std::size_t>(y * w + x)]; }),
                      "");
            embedding.reset();
            host->destroy(parent);
        }
    }
}

// A press in the X window reaches the view under it, at the view's own point.
TEST_F(X11EmbeddingTest, PressInTheXWindowReachesTheView)
{
    makeWindow(2);
    const std::uint32_t parent = host->makeParent(700, 500);
    auto embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
    ASSERT_NE(embedding, nullptr);
    // Device pixel (100, 300) at scale 2 is window point (50, 50): the patch's (10, 20).
    xcb_button_press_event_t press{};
    press.response_type = XCB_BUTTON_PRESS;
    press.detail = 1;
    press.event = embedding->presenter().window();
    press.event_x = 100;
    press.event_y = 300;
    host->sendEvent(embedding->presenter().window(), XCB_EVENT_MASK_BUTTON_PRESS, reinterpret_cast<const std::uint8_t*>(&press));
    pumpUntil(*embedding, [&] { return !patch->presses.empty(); }, kPatience);
    ASSERT_EQ(patch->presses.size(), 1u);
    EXPECT_DOUBLE_EQ(patch->presses[0].x, 10);
    EXPECT_DOUBLE_EQ(patch->presses[0].y, 20);
    EXPECT_TRUE(field->presses.empty());
}

// A view that redraws part of itself sends that part alone; an exposed area is sent again
// though nothing was drawn; a pump with nothing to do sends nothing.
TEST_F(X11EmbeddingTest, SendsOnlyDrawnAndExposedAreas)
{
    makeWindow(1);
    const std::uint32_t parent = host->makeParent(700, 500);
    auto embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
    ASSERT_NE(embedding, nullptr);
    const std::uint32_t child = embedding->presenter().window();
    const int w = window->surfaceWidth();
    const int h = window->surfaceHeight();
    const auto inside = [](int x, int y, ak::PixelRect r) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; };

    // The server exposes the window as it maps it: that is answered first, and drawn before
    // another client paints (the server orders no requests across connections).
    embedding->presenter().waitUntilShown();
    ASSERT_TRUE(embedding->pump());
    embedding->presenter().waitUntilShown();
    paintMarker(child);
    ASSERT_TRUE(embedding->pump());
    EXPECT_EQ(firstDifference(shown(*embedding), w, h, [](int, int) { return kMarker; }), "")
        << "a pump with nothing drawn sent pixels";

    // The patch turns blue in its lower half (points 40..100 × 30..55): pixels 40..100 × 145..170.
    patch->colour = {0, 0, 1};
    patch->setNeedsDisplayInRect({0, 0, 60, 25});
    ASSERT_TRUE(embedding->pump());
    const ak::PixelRect drawn{40, 145, 60, 25};
    std::vector<std::uint32_t> want = expectedPixels(*window);
    EXPECT_EQ(want[static_cast<std::size_t>(150 * w + 50)], 0x0000FFu);
    EXPECT_EQ(firstDifference(shown(*embedding), w, h,
                              [&](int x, int y) { return inside(x, y, drawn) ? want[static_cast<std::size_t>(y * w + x)] : kMarker; }),
              "");

    paintMarker(child);
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = child;
    expose.x = 200;
    expose.y = 10;
    expose.width = 50;
    expose.height = 40;
    host->sendEvent(child, XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const std::uint8_t*>(&expose));
    const ak::PixelRect exposed{200, 10, 50, 40};
    std::vector<std::uint32_t> now;
    pumpUntil(*embedding, [&] {
        now = shown(*embedding);
        return !now.empty() && now[static_cast<std::size_t>(20 * w + 210)] != kMarker;
    }, kPatience);
    EXPECT_EQ(firstDifference(now, w, h,
                              [&](int x, int y) { return inside(x, y, exposed) ? want[static_cast<std::size_t>(y * w + x)] : kMarker; }),
              "");
}

// Pumps with nothing drawn or exposed send no request at all: no pixels, and no wait for the
// server to finish the frame before (the editor idles at its frame rate for hours).
TEST_F(X11EmbeddingTest, IdlePumpsAskNothingOfTheServer)
{
    makeWindow(1);
    const std::uint32_t parent = host->makeParent(700, 500);
    auto embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
    ASSERT_NE(embedding, nullptr);
    xcb_connection_t* connection = embedding->presenter().connection();
    embedding->presenter().waitUntilShown();
    ASSERT_TRUE(embedding->pump());  // the server's expose of the new window
    // A request of our own numbers the requests sent before and after.
    const auto requestsSoFar = [&] { return xcb_no_operation(connection).sequence; };
    const struct {
        const char* what;
        bool drawFirst;
    } cases[] = {
        {"after a frame that was sent", true},
        {"after idle pumps only", false},
    };
    for (const auto& c : cases) {
        if (c.drawFirst) {
            patch->colour = {0, 1, 0};
            patch->setNeedsDisplayInRect({0, 0, 60, 25});
            ASSERT_TRUE(embedding->pump()) << c.what;
        }
        const unsigned before = requestsSoFar();
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(embedding->pump()) << c.what;
        EXPECT_EQ(requestsSoFar(), before + 1) << c.what;
    }
}

// A new size reaches the child window and the window, which is drawn and shown whole at it.
TEST_F(X11EmbeddingTest, ResizeTakesTheWindowAlong)
{
    makeWindow(1);
    const std::uint32_t parent = host->makeParent(700, 500);
    auto embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
    ASSERT_NE(embedding, nullptr);
    ASSERT_TRUE(embedding->resize(400, 260));
    field->setFrame({0, 0, 400, 260});
    field->setNeedsDisplay(true);
    ASSERT_TRUE(embedding->pump());
    EXPECT_EQ(window->surfaceWidth(), 400);
    EXPECT_EQ(window->surfaceHeight(), 260);
    EXPECT_DOUBLE_EQ(window->contentView()->frame().width, 400);
    EXPECT_EQ(host->size(embedding->presenter().window()), std::make_pair(400, 260));
    const std::vector<std::uint32_t> want = expectedPixels(*window);
    EXPECT_EQ(want[static_cast<std::size_t>(259 * 400 + 399)], 0xFF0000u);
    EXPECT_EQ(firstDifference(shown(*embedding), 400, 260, [&](int x, int y) { return want[static_cast<std::size_t>(y * 400 + x)]; }), "");

    EXPECT_FALSE(embedding->resize(0, 260));
    EXPECT_EQ(window->surfaceWidth(), 400);

    // The host sizes the child window itself: the window follows and is shown whole.
    const std::uint32_t values[] = {500, 300};
    xcb_configure_window(marker, embedding->presenter().window(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    std::free(xcb_get_input_focus_reply(marker, xcb_get_input_focus(marker), nullptr));
    pumpUntil(*embedding, [&] { return window->surfaceWidth() == 500; }, kPatience);
    ASSERT_EQ(window->surfaceWidth(), 500);
    EXPECT_EQ(window->surfaceHeight(), 300);
    EXPECT_EQ(embedding->presenter().width(), 500);
    const std::vector<std::uint32_t> wide = expectedPixels(*window);
    EXPECT_EQ(firstDifference(shown(*embedding), 500, 300, [&](int x, int y) { return wide[static_cast<std::size_t>(y * 500 + x)]; }), "");
}

// The host destroying its window ends the embedding with one line; later pumps and resizes
// are refused and the window lives on.
TEST_F(X11EmbeddingTest, EndsWhenTheHostWindowGoes)
{
    makeWindow(1);
    const std::uint32_t parent = host->makeParent(700, 500);
    auto embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
    ASSERT_NE(embedding, nullptr);
    host->destroy(parent);
    host->sync();
    std::string log = stderrOf([&] {
        pumpUntil(*embedding, [&] { return !embedding->isOpen(); }, kPatience);
    });
    EXPECT_FALSE(embedding->isOpen());
    EXPECT_NE(log.find("has gone"), std::string::npos) << log;
    log = stderrOf([&] { EXPECT_FALSE(embedding->pump()); });
    EXPECT_EQ(log, "");
    EXPECT_FALSE(embedding->resize(100, 100));
    patch->setNeedsDisplay(true);
    EXPECT_EQ(window->displayIfNeeded(), 1);
}

// Windows the embedding cannot show in are refused with the presenter's reason.
TEST_F(X11EmbeddingTest, RefusesWindowsItCannotShowIn)
{
    makeWindow(1);
    struct Case {
        const char* what;
        std::uint32_t parent;
    };
    const Case cases[] = {
        {"no window of the display", 0x7FFFFF0u},
        {"an input-only window", host->makeInputOnly()},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ak::X11Embedding> embedding;
        const std::string log = stderrOf([&] { embedding = ak::X11Embedding::open(display.name().c_str(), c.parent, *window); });
        EXPECT_EQ(embedding, nullptr) << c.what;
        EXPECT_NE(log.find("refused the parent window"), std::string::npos) << c.what << ": " << log;
    }
}

// The areas a window records as drawn: view points through the view's place and the backing
// scale into device pixels from the top left, widened to whole pixels and cut to the surface.
TEST(WindowDrawnAreas, RecordedInDevicePixels)
{
    struct Case {
        const char* what;
        double scale;
        ak::Rect frame;  // the patch's, in a window of 320 × 200 points
        ak::Rect dirty;  // in the patch's points
        ak::Rect expected;
    };
    const Case cases[] = {
        {"whole patch at scale 1", 1, {40, 30, 60, 50}, {0, 0, 60, 50}, {40, 120, 60, 50}},
        {"whole patch at scale 2", 2, {40, 30, 60, 50}, {0, 0, 60, 50}, {80, 240, 120, 100}},
        {"fractions widen outward", 1, {40, 30, 60, 50}, {0.5, 0.25, 10, 10}, {40, 159, 11, 11}},
        {"a patch reaching past the window is cut", 1, {280, -20, 60, 50}, {0, 0, 60, 50}, {280, 170, 40, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ak::Screen screen({0, 0, 1000, 800}, {0, 0, 1000, 800}, c.scale, nullptr);
        ak::Window window({0, 0, 320, 200}, &screen);
        auto* patch = new Patch(c.frame, {0, 0, 1});
        window.contentView()->addSubview(patch);
        patch->release();
        window.displayIfNeeded();
        window.takeDrawnDeviceRects();
        patch->setNeedsDisplayInRect(c.dirty);
        window.displayIfNeeded();
        const std::vector<ak::Rect> drawn = window.takeDrawnDeviceRects();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0], c.expected);
        EXPECT_TRUE(window.takeDrawnDeviceRects().empty());
    }
}

// A window nobody shows keeps a bounded record: many small draws end up as the area around
// them all.
TEST(WindowDrawnAreas, ManyDrawsMergeIntoTheirUnion)
{
    ak::Window window({0, 0, 320, 200}, nullptr);
    auto* patch = new Patch({0, 0, 320, 200}, {0, 0, 1});
    window.contentView()->addSubview(patch);
    patch->release();
    for (int i = 0; i < 1000; ++i) {
        patch->setNeedsDisplayInRect({static_cast<double>(i % 300), 10, 2, 2});
        window.displayIfNeeded();
    }
    const std::vector<ak::Rect> drawn = window.takeDrawnDeviceRects();
    ASSERT_FALSE(drawn.empty());
    EXPECT_LE(drawn.size(), 64u);
    ak::Rect all;
    for (const ak::Rect& r : drawn) all = all.unionWith(r);
    EXPECT_EQ(all, (ak::Rect{0, 188, 301, 2}));
}

}  // namespace
