// The image loader: its passes (at most ten pictures each, on the editor's thread), its end,
// the start conditions, the reload after colour-space switches, failing pictures, and the
// editor closing while a loader sleeps or waits. The loader's pauses are made instant by an
// injected sleeper, so nothing here waits 500 ms; each wait for the thread is a condition (the
// loops on the run loop bounded by a generous deadline against a hang).
#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "platform/graphics/ImageIO.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;

// Registered after the pictures: sees each pass's counter once every picture has had it.
class PassRecorder : public GS_Object {
public:
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kLoadPictures && data != nullptr) passes.push_back(*static_cast<std::int32_t*>(data));
        else GS_Object::receiveMessage(sender, message, argument, data);
    }
    std::vector<std::int32_t> passes;  // editor thread only
};

class LoaderViewMan : public gs::test::HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;
    void redrawAll() override
    {
        ++redraws;
        HeadlessViewMan::redrawAll();
    }
    int redraws = 0;
};

// Instant pauses; records each pause and the thread that took it.
struct InstantSleeper {
    std::mutex mutex;
    std::vector<long> pauses;
    std::string threadName;
    GS_ImageLoader::Sleeper make()
    {
        return [this](std::stop_token stop, std::chrono::milliseconds duration) {
            std::lock_guard<std::mutex> lock(mutex);
            pauses.push_back(static_cast<long>(duration.count()));
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadName = name;
            return !stop.stop_requested();
        };
    }
    std::vector<long> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pauses;
    }
    std::string name()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threadName;
    }
};

class ImageLoader : public testing::Test {
protected:
    void SetUp() override
    {
        // Each picture arrives in the call that loads it, however busy the machine.
        GS_CG_Graphic::setDecodeSlice(std::chrono::hours(1));
        dir = gs::test::makeTempDir("loader");
        viewMan = gs::test::makeViewManOf<LoaderViewMan>(&view, 200, 100);
        viewMan->setImageLoaderSleeper(sleeper.make());
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
        GS_CG_Graphic::setDecodeSlice(GS_CG_Graphic::kDecodeSlice);
    }

    // `count` pictures in use, named prefix0.png...; `broken` ones are not PNG files.
    std::vector<GS_CG_Graphic*> addPictures(int count, const std::string& prefix, bool broken = false)
    {
        std::vector<GS_CG_Graphic*> made;
        const std::uint8_t pixel[4] = {10, 20, 30, 255};
        for (int i = 0; i < count; ++i) {
            const std::string path = (dir / fmt::format("{}{}.png", prefix, i)).string();
            if (broken) std::ofstream(path) << "not a picture";
            else EXPECT_TRUE(gs::plat::imageio::encodePNG(path, 1, 1, pixel, false));
            auto* graphic = new GS_CG_Graphic(viewMan.get(), i, path);
            viewMan->addGraphic(graphic);
            graphic->addUser();
            made.push_back(graphic);
        }
        return made;
    }
    void listen() { recorder.setHost(viewMan->getObjectHost()); }
    // Ticks until the loader runs (bounded), then runs the editor's loop until it has ended
    // and its end has been served.
    std::string runLoader()
    {
        return captureLog([&] {
            viewMan->timerTick();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            auto loop = gs::plat::RunLoop::current();
            while (viewMan->isImageLoaderRunning() && std::chrono::steady_clock::now() < deadline)
                loop->runUntil(gs::plat::monotonicNanoseconds() + 1'000'000);
            loop->runPending();
            loop->runPending();
        });
    }
    static int loadedCount(const std::vector<GS_CG_Graphic*>& pictures)
    {
        int n = 0;
        for (GS_CG_Graphic* p : pictures) n += p->isLoaded() ? 1 : 0;
        return n;
    }

    std::filesystem::path dir;
    gs::test::FakeView view;
    std::unique_ptr<LoaderViewMan> viewMan;
    InstantSleeper sleeper;
    PassRecorder recorder;
};

// 25 pictures in use: passes of 10, 10, 5 and a last one of none, after a first pause of
// 500 ms and 10 ms before each pass; no redraw without a colour-space switch. Pictures
// without users are never loaded by the loader.
TEST_F(ImageLoader, LoadsAtMostTenPerPassUntilAPassLoadsNone)
{
    const auto pictures = addPictures(25, "used");
    GS_CG_Graphic* unused = new GS_CG_Graphic(viewMan.get(), 99, (dir / "used0.png").string());
    viewMan->addGraphic(unused);
    listen();
    viewMan->setPresetDatabaseReady();
    viewMan->applyInitialImageLoadRequest();
    ASSERT_TRUE(viewMan->isImageLoadRequested());

    runLoader();
    EXPECT_EQ(recorder.passes, (std::vector<std::int32_t>{10, 10, 5, 0}));
    EXPECT_EQ(sleeper.taken(), (std::vector<long>{500, 10, 10, 10, 10}));
    EXPECT_EQ(loadedCount(pictures), 25);
    EXPECT_FALSE(unused->isLoaded());
    EXPECT_EQ(viewMan->redraws, 0);
    EXPECT_FALSE(viewMan->isImageLoadRequested());
    EXPECT_TRUE(sleeper.name().starts_with("com.")) << sleeper.name();
    EXPECT_LE(sleeper.name().size(), 15u);

    // Ended by itself: its thread is joined at the editor's end with the two lines.
    const std::string log = captureLog([&] { viewMan->beforeDelete(); });
    EXPECT_TRUE(contains(log, "killing ImageLoader thread\nImageLoader thread killed\n"));
}

// No loader before the preset database is ready, however often a load is asked for; the
// first tick after it is starts one. A request while a loader runs waits for the next start.
TEST_F(ImageLoader, StartsOnlyOnceThePresetDatabaseIsReady)
{
    addPictures(3, "ready");
    listen();
    viewMan->applyInitialImageLoadRequest();
    for (int i = 0; i < 5; ++i) {
        captureLog([&] { viewMan->timerTick(); });
        viewMan->requestImageReload();
    }
    EXPECT_FALSE(viewMan->isImageLoaderRunning());
    EXPECT_TRUE(sleeper.taken().empty());
    viewMan->setPresetDatabaseReady();
    runLoader();
    EXPECT_EQ(recorder.passes, (std::vector<std::int32_t>{3, 0}));
}

// The platform view manager asks for no load at its start; the base does, but only as the
// process's only editor.
TEST_F(ImageLoader, OnlyTheOnlyEditorTakesTheInitialRequest)
{
    auto second = gs::test::makeViewManOf<LoaderViewMan>(&view, 10, 10);
    viewMan->applyInitialImageLoadRequest();
    EXPECT_FALSE(viewMan->isImageLoadRequested());
    captureLog([&] { second.reset(); });
    viewMan->applyInitialImageLoadRequest();
    EXPECT_TRUE(viewMan->isImageLoadRequested());
}

// Two colour-space switches before the first start: the start logs them, reloads every
// loaded picture in the new colour space, the loader loads the rest, and the whole view is
// redrawn once at its end.
TEST_F(ImageLoader, ColourSpaceSwitchesReloadAndRedrawOnce)
{
    const auto pictures = addPictures(5, "space");
    captureLog([&] {
        pictures[0]->loadIfNeeded();
        pictures[1]->loadIfNeeded();
    });
    listen();
    viewMan->setPresetDatabaseReady();
    for (int i = 0; i < 2; ++i) {
        viewMan->countColourSpaceSwitch();
        viewMan->requestImageReload();
    }
    const std::int32_t decodesBefore = GS_CG_Graphic::decodeCount();
    const std::string log = runLoader();
    EXPECT_TRUE(contains(log, "ColorProfileUpdated 2 times: unload graphics"));
    EXPECT_EQ(viewMan->getColourSpaceSwitches(), 0);
    EXPECT_EQ(GS_CG_Graphic::decodeCount() - decodesBefore, 5) << "two reloaded, three loaded";
    EXPECT_EQ(recorder.passes, (std::vector<std::int32_t>{3, 0}));
    EXPECT_EQ(loadedCount(pictures), 5);
    EXPECT_EQ(viewMan->redraws, 1);
    EXPECT_FALSE(viewMan->isRedrawAfterImageLoad());
}

// Pictures whose files are no PNG count in every pass and are logged once each; with ten or
// more of them the loader never ends by itself and never reaches the good picture, until the
// editor closes, which stops it without the lines of a loader that had ended.
TEST_F(ImageLoader, FailingPicturesKeepItRunningUntilTheEditorCloses)
{
    const auto broken = addPictures(12, "broken", true);
    const auto good = addPictures(1, "good");
    listen();
    viewMan->setPresetDatabaseReady();
    viewMan->applyInitialImageLoadRequest();
    std::string log = captureLog([&] {
        viewMan->timerTick();
        auto loop = gs::plat::RunLoop::current();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (recorder.passes.size() < 6 && std::chrono::steady_clock::now() < deadline)
            loop->runUntil(gs::plat::monotonicNanoseconds() + 1'000'000);
    });
    ASSERT_GE(recorder.passes.size(), 6u);
    for (std::int32_t loaded : recorder.passes) EXPECT_EQ(loaded, 10);
    EXPECT_TRUE(viewMan->isImageLoaderRunning());
    EXPECT_FALSE(good[0]->isLoaded());
    for (int i = 0; i < 10; ++i) {
        const std::string line = fmt::format("Error! loading broken{}.png failed!\n", i);
        const std::size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << line;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once: " << line;
        EXPECT_TRUE(broken[static_cast<std::size_t>(i)]->hasFailed());
    }

    log = captureLog([&] { viewMan->beforeDelete(); });
    EXPECT_FALSE(viewMan->isImageLoaderRunning());
    EXPECT_EQ(log.find("killing ImageLoader thread"), std::string::npos) << log;
}

// Closing the editor while the loader is in its first pause ends the pause at once: no
// message kLoadPictures is ever sent. The pause here would last an hour if the stop did not end it.
TEST_F(ImageLoader, ClosingDuringTheFirstPauseEndsItAtOnce)
{
    std::atomic<bool> pausing{false};
    viewMan->setImageLoaderSleeper([&](std::stop_token stop, std::chrono::milliseconds) {
        pausing = true;
        pausing.notify_all();
        return GS_ImageLoader::sleepUnlessStopped(stop, std::chrono::hours(1));
    });
    addPictures(2, "pause");
    listen();
    viewMan->setPresetDatabaseReady();
    viewMan->applyInitialImageLoadRequest();
    captureLog([&] { viewMan->timerTick(); });
    pausing.wait(false);

    captureLog([&] { viewMan->beforeDelete(); });
    EXPECT_FALSE(viewMan->isImageLoaderRunning());
    gs::plat::RunLoop::current()->runPending();
    EXPECT_TRUE(recorder.passes.empty());
}

// A pass posted to an editor thread that does not run its loop leaves the loader waiting;
// closing the editor ends that wait, and the pass, run later, touches nothing.
TEST_F(ImageLoader, ClosingWhileAPassWaitsForTheEditorsThread)
{
    addPictures(2, "wait");
    listen();
    viewMan->setPresetDatabaseReady();
    viewMan->applyInitialImageLoadRequest();
    auto loop = gs::plat::RunLoop::current();
    const std::int32_t postedBefore = loop->postedCount();
    captureLog([&] { viewMan->timerTick(); });
    loop->waitUntilPosted(postedBefore + 1);

    captureLog([&] { viewMan->beforeDelete(); });
    EXPECT_FALSE(viewMan->isImageLoaderRunning());
    loop->runPending();
    EXPECT_TRUE(recorder.passes.empty());
}

}  // namespace
