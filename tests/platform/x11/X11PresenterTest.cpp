// The X11 presenter against virtual X servers of the tests' own: a host's parent window, frames
// read back from the server, refusals of bad displays, windows and visuals, and what a
// presenter leaves behind.

#include "platform/x11/X11Presenter.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::plat::appkit::PixelRect;
using gs::plat::appkit::X11Presenter;
using gs::test::firstDifference;
using gs::test::stderrOf;
using gs::test::XvfbDisplay;
using Host = gs::test::X11TestHost;

// A frame as the headless window draws one: premultiplied RGBA, rows top to bottom, opaque,
// every pixel different from its neighbours and from the other seeds' frames.
std::vector<std::uint8_t> makeFrame(int width, int height, int seed)
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &frame[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
            p[0] = static_cast<std::uint8_t>(x * 7 + y * 3 + seed * 50);
            p[1] = static_cast<std::uint8_t>((x * 13) ^ (y + seed * 29));
            p[2] = static_cast<std::uint8_t>(y * 5 + x + seed * 91);
            p[3] = 255;
        }
    }
    return frame;
}

std::uint32_t expected(const std::vector<std::uint8_t>& frame, int width, int x, int y)
{
    const std::uint8_t* p = &frame[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}



std::size_t openFileDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Shared-memory segments this process made that still exist.
std::size_t ownSharedSegments()
{
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the column names
    std::size_t count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string key, id, perms, size;
        long creator = 0;
        fields >> key >> id >> perms >> size >> creator;
        if (creator == getpid()) ++count;
    }
    return count;
}

// The ways a frame reaches the window: through shared memory, plain by the presenter's choice,
// plain because the server has no shared memory, plain in many requests because a frame is
// larger than the server's longest request, into a parent with an alpha channel, and plain to a
// display reached over the network, where a segment id would name another machine's memory.
struct PathCase {
    const char* name;
    std::vector<std::string> serverArguments;
    bool useSharedMemory;
    bool expectSharedMemory;
    std::uint8_t parentDepth;
    int width = 600;
    int height = 450;
    std::string screen = "1024x768x24";
    std::string host{};  // reached over the network at this host; empty: through the local socket
};

const PathCase kPaths[] = {
    {"SharedMemory", {}, true, true, 0},
    {"PlainByChoice", {}, false, false, 0},
    {"PlainServerWithoutSharedMemory", {"-extension", "MIT-SHM"}, true, false, 0},
    // 2200 x 2000 pixels are 17.6 MB, beyond the 16 MB a big request may carry.
    {"PlainInPiecesOverTheRequestLimit", {"-extension", "MIT-SHM"}, true, false, 0, 2200, 2000, "2300x2100x24"},
    {"SharedMemoryIntoAlphaParent", {}, true, true, 32},
    {"PlainOverTheNetwork", {"-listen", "tcp"}, true, false, 0, 600, 450, "1024x768x24", "127.0.0.1"},
};

void PrintTo(const PathCase& path, std::ostream* out) { *out << path.name; }

class X11PresenterPaths : public testing::TestWithParam<PathCase> {};

// A whole frame arrives pixel for pixel, and a later frame's dirty rectangles change only
// their own pixels, cut to the surface and the window (the frame here is wider and shorter than
// the window, and two rectangles reach past its edges).
TEST_P(X11PresenterPaths, FramesAndDirtyRegionsArriveExactly)
{
    const PathCase& path = GetParam();
    XvfbDisplay display({path.screen, path.serverArguments});
    GS_SKIP_WITHOUT_XVFB(display);
    const std::string name = path.host + display.name();
    Host host(name);
    ASSERT_TRUE(host.ok());
    const int width = path.width;
    const int height = path.height;
    const std::uint32_t parent =
        host.makeParent(static_cast<std::uint16_t>(width + 100), static_cast<std::uint16_t>(height + 50), path.parentDepth);
    ASSERT_NE(parent, 0u) << "the server offers no visual of depth " << int{path.parentDepth};

    auto presenter = X11Presenter::open(name.c_str(), parent, width, height, {path.useSharedMemory});
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->usesSharedMemory(), path.expectSharedMemory);

    const std::vector<std::uint8_t> first = makeFrame(width, height, 1);
    const PixelRect whole{0, 0, width, height};
    ASSERT_TRUE(presenter->show(first, width, height, {&whole, 1}));
    ASSERT_TRUE(presenter->waitUntilShown());
    const auto w16 = static_cast<std::uint16_t>(width);
    const auto h16 = static_cast<std::uint16_t>(height);
    EXPECT_EQ(firstDifference(host.pixels(presenter->window(), w16, h16), width, height,
                              [&](int x, int y) { return expected(first, width, x, y); }),
              "");

    // The second frame is wider than the window and shorter.
    const int frameWidth = width + 40;
    const int frameHeight = height - 50;
    const std::vector<std::uint8_t> second = makeFrame(frameWidth, frameHeight, 2);
    const PixelRect dirty[] = {
        {10, 20, 30, 40},                          // inside
        {100, 5, 1, 1},                            // one pixel
        {-5, -7, 20, 20},                          // over the top left corner: 15 x 13 remain
        {width - 10, frameHeight - 10, 50, 50},    // over the window's right and the frame's bottom: 10 x 10 remain
        {width + 100, 10, 10, 10},                 // beyond the window: nothing
        {50, 50, 0, 10},                           // empty
    };
    ASSERT_TRUE(presenter->show(second, frameWidth, frameHeight, dirty));
    ASSERT_TRUE(presenter->waitUntilShown());
    const auto inside = [](int x, int y, int left, int top, int right, int bottom) {
        return x >= left && x < right && y >= top && y < bottom;
    };
    EXPECT_EQ(firstDifference(host.pixels(presenter->window(), w16, h16), width, height,
                              [&](int x, int y) {
                                  const bool changed = inside(x, y, 10, 20, 40, 60) || inside(x, y, 100, 5, 101, 6) ||
                                                       inside(x, y, 0, 0, 15, 13) ||
                                                       inside(x, y, width - 10, frameHeight - 10, width, frameHeight);
                                  return changed ? expected(second, frameWidth, x, y) : expected(first, width, x, y);
                              }),
              "");
    presenter->close();
}

INSTANTIATE_TEST_SUITE_P(, X11PresenterPaths, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// A virtual display of the test's own with a host on it; the test is skipped without one.
class X11PresenterTest : public testing::Test {
protected:
    void SetUp() override
    {
        GS_SKIP_WITHOUT_XVFB(display);
        host.emplace(display.name());
    }

    XvfbDisplay display;
    std::optional<Host> host;
};

// A resize reaches the server, and the next frame fills the new size whole on either path
// (the shared image follows the window's size).
TEST_F(X11PresenterTest, ResizedWindowTakesWholeFrames)
{
    const std::uint32_t parent = host->makeParent(900, 700);
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "plain");
        auto presenter = X11Presenter::open(display.name().c_str(), parent, 300, 200, {shared});
        ASSERT_NE(presenter, nullptr);
        ASSERT_TRUE(presenter->resize(800, 600));
        EXPECT_EQ(presenter->usesSharedMemory(), shared);
        const std::vector<std::uint8_t> frame = makeFrame(800, 600, 3);
        const PixelRect whole{0, 0, 800, 600};
        ASSERT_TRUE(presenter->show(frame, 800, 600, {&whole, 1}));
        ASSERT_TRUE(presenter->waitUntilShown());
        EXPECT_EQ(host->size(presenter->window()), std::make_pair(800, 600));
        EXPECT_EQ(firstDifference(host->pixels(presenter->window(), 800, 600), 800, 600,
                                  [&](int x, int y) { return expected(frame, 800, x, y); }),
                  "");
        for (const auto& [width, height] : {std::pair{0, 10}, std::pair{10, 40000}}) {
            EXPECT_FALSE(presenter->resize(width, height));
        }
        EXPECT_EQ(presenter->width(), 800);
    }
}

// Premultiplied pixels that are not opaque show as if composited over black.
TEST_F(X11PresenterTest, TranslucentPixelsShowOverBlack)
{
    auto presenter = X11Presenter::open(display.name().c_str(), host->makeParent(100, 100), 2, 1);
    ASSERT_NE(presenter, nullptr);
    const std::vector<std::uint8_t> frame = {64, 32, 0, 128, 0, 0, 0, 0};
    const PixelRect whole{0, 0, 2, 1};
    ASSERT_TRUE(presenter->show(frame, 2, 1, {&whole, 1}));
    ASSERT_TRUE(presenter->waitUntilShown());
    EXPECT_EQ(host->pixels(presenter->window(), 2, 1), (std::vector<std::uint32_t>{0x402000, 0x000000}));
}

// Each way a host or the machine can hand the presenter something it cannot use: one line that
// says which, no presenter, nothing left open.
TEST_F(X11PresenterTest, RefusesWhatItCannotShowIn)
{
    XvfbDisplay shallow({"640x480x16", {}});
    const std::uint32_t stale = host->makeParent(50, 50);
    host->destroy(stale);

    struct Case {
        const char* why;
        std::string displayName;
        std::uint32_t parent;
        int width;
        int height;
        const char* line;
    };
    std::vector<Case> cases = {
        {"no server on that display", ":4095", 1, 100, 100, "cannot open the display ':4095'"},
        {"a display name that is no name", "no display here", 1, 100, 100, "cannot open the display 'no display here'"},
        {"a destroyed window", display.name(), stale, 100, 100, "no such window"},
        {"window id 0", display.name(), 0, 100, 100, "no such window"},
        {"an input-only window", display.name(), host->makeInputOnly(), 100, 100, "an input-only window"},
        {"no width", display.name(), host->makeParent(50, 50), 0, 100, "refused the window size 0 x 100"},
        {"taller than X allows", display.name(), host->makeParent(50, 50), 100, 40000, "refused the window size 100 x 40000"},
    };
    std::unique_ptr<Host> shallowHost;
    if (shallow.running()) {
        shallowHost = std::make_unique<Host>(shallow.name());
        cases.push_back({"a 16-bit visual", shallow.name(), shallowHost->makeParent(50, 50), 100, 100,
                         "only 24- and 32-bit TrueColor"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::size_t descriptors = openFileDescriptors();
        std::unique_ptr<X11Presenter> presenter;
        const std::string log = stderrOf([&] { presenter = X11Presenter::open(c.displayName.c_str(), c.parent, c.width, c.height); });
        EXPECT_EQ(presenter, nullptr);
        EXPECT_NE(log.find("X11 presenter: "), std::string::npos) << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(openFileDescriptors(), descriptors);
    }
}

// The host may destroy its window, or the server may go, while the editor is shown: the
// presenter says so once, refuses frames, and still closes cleanly.
TEST_F(X11PresenterTest, SurvivesItsWindowOrServerGoing)
{
    const std::vector<std::uint8_t> frame = makeFrame(200, 100, 4);
    const PixelRect whole{0, 0, 200, 100};
    {
        const std::uint32_t parent = host->makeParent(300, 300);
        auto presenter = X11Presenter::open(display.name().c_str(), parent, 200, 100);
        ASSERT_NE(presenter, nullptr);
        host->destroy(parent);
        std::string log = stderrOf([&] { EXPECT_FALSE(presenter->show(frame, 200, 100, {&whole, 1})); });
        // The end of the window may reach us only after the server has answered a request.
        if (log.find("went with its host window") == std::string::npos) {
            log += stderrOf([&] {
                presenter->waitUntilShown();
                EXPECT_FALSE(presenter->show(frame, 200, 100, {&whole, 1}));
            });
        }
        EXPECT_NE(log.find("went with its host window"), std::string::npos) << log;
        EXPECT_NE(log.find("refused a frame: the editor's window is gone"), std::string::npos) << log;
        log = stderrOf([&] {
            EXPECT_FALSE(presenter->resize(100, 100));
            presenter->close();
            EXPECT_FALSE(presenter->show(frame, 200, 100, {&whole, 1}));
        });
        EXPECT_NE(log.find("cannot resize: the editor's window is gone"), std::string::npos) << log;
        EXPECT_NE(log.find("refused a frame: the presenter is closed"), std::string::npos) << log;
        EXPECT_EQ(presenter->fileDescriptor(), -1);
    }
    {
        auto presenter = X11Presenter::open(display.name().c_str(), host->makeParent(300, 300), 200, 100);
        ASSERT_NE(presenter, nullptr);
        display.stop();
        const std::string log = stderrOf([&] {
            // The loss shows once the connection next talks to the server.
            for (int attempt = 0; attempt < 3 && presenter->show(frame, 200, 100, {&whole, 1}); ++attempt) {
                presenter->waitUntilShown();
            }
            EXPECT_FALSE(presenter->show(frame, 200, 100, {&whole, 1}));
            EXPECT_FALSE(presenter->waitUntilShown());
        });
        const std::size_t first = log.find("the connection to the display was lost");
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find("the connection to the display was lost", first + 1), std::string::npos) << "said twice: " << log;
        presenter->close();
    }
}

// Another client may send the editor's window anything: a made-up notice of its end or an
// event dressed as an error is neither, and the editor goes on showing frames.
TEST_F(X11PresenterTest, SentEventsAreNoNoticesOrErrors)
{
    auto presenter = X11Presenter::open(display.name().c_str(), host->makeParent(200, 200), 100, 80);
    ASSERT_NE(presenter, nullptr);
    std::uint8_t destroyed[32] = {17};  // DestroyNotify
    const std::uint32_t window = presenter->window();
    std::memcpy(destroyed + 4, &window, 4);  // the event window
    std::memcpy(destroyed + 8, &window, 4);  // the window that ended
    host->sendEvent(window, 1u << 17, destroyed);  // to clients that watch its structure
    std::uint8_t posingAsError[32] = {0, 3};
    host->sendEvent(window, 1u << 17, posingAsError);

    const std::vector<std::uint8_t> frame = makeFrame(100, 80, 6);
    const PixelRect whole{0, 0, 100, 80};
    const std::string log = stderrOf([&] {
        ASSERT_TRUE(presenter->pumpEvents());
        ASSERT_TRUE(presenter->show(frame, 100, 80, {&whole, 1}));
        ASSERT_TRUE(presenter->waitUntilShown());
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(firstDifference(host->pixels(window, 100, 80), 100, 80, [&](int x, int y) { return expected(frame, 100, x, y); }),
              "");
}

// A frame whose bytes fall short of its size is refused before a pixel is read.
TEST_F(X11PresenterTest, RefusesFramesShorterThanTheirSize)
{
    auto presenter = X11Presenter::open(display.name().c_str(), host->makeParent(100, 100), 50, 50);
    ASSERT_NE(presenter, nullptr);
    const std::vector<std::uint8_t> frame(50 * 50 * 4 - 1);
    const PixelRect whole{0, 0, 50, 50};
    for (const auto& [width, height] : {std::pair{50, 50}, std::pair{-1, 50}, std::pair{50, -1}}) {
        const std::string log = stderrOf([&, width = width, height = height] { EXPECT_FALSE(presenter->show(frame, width, height, {&whole, 1})); });
        EXPECT_NE(log.find("refused a frame of"), std::string::npos) << log;
    }
}

// Opening and closing again and again leaves no descriptor, shared-memory segment or window.
TEST_F(X11PresenterTest, OpenAndCloseLeaveNothingBehind)
{
    const std::uint32_t parent = host->makeParent(400, 300);
    const std::vector<std::uint8_t> frame = makeFrame(320, 240, 5);
    const PixelRect whole{0, 0, 320, 240};
    const std::size_t descriptors = openFileDescriptors();
    const std::size_t segments = ownSharedSegments();
    std::vector<std::uint32_t> windows;
    for (int round = 0; round < 50; ++round) {
        auto presenter = X11Presenter::open(display.name().c_str(), parent, 320, 240);
        ASSERT_NE(presenter, nullptr);
        ASSERT_TRUE(presenter->usesSharedMemory());
        ASSERT_TRUE(presenter->show(frame, 320, 240, {&whole, 1}));
        windows.push_back(presenter->window());
        if (round % 2 == 0) presenter->close();  // the other half closes in the destructor
    }
    EXPECT_EQ(openFileDescriptors(), descriptors);
    // The server lets go of a closed connection's window and segment when it next reads from it.
    const auto allGone = [&] {
        if (ownSharedSegments() != segments) return false;
        for (const std::uint32_t window : windows) {
            if (host->size(window) != std::make_pair(0, 0)) return false;
        }
        return true;
    };
    // Another process's work, looked at until done; the deadline only guards against a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!allGone() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ownSharedSegments(), segments);
    for (const std::uint32_t window : windows) EXPECT_EQ(host->size(window), std::make_pair(0, 0)) << window;
}

}  // namespace
