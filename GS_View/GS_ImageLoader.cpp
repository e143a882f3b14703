// The image loader's thread, and the view manager's start, passes and stop of it.

#include "GS_View/GS_ImageLoader.h"

#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/machine/ThreadName.h"
#include "platform/runloop/RunLoop.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

// State of one started loader, shared by its thread and by the closures posted to the editor's
// loop. Each start makes a new one, so closures left over from an earlier loader cannot touch a
// later one.
struct GS_ImageLoader::Shared {
    // Cleared when the loader ends by itself or is stopped. isRunning reads it.
    std::atomic<bool> running{true};
    // Cleared by stop; passes and ends posted before it then do nothing. [editor thread]
    bool alive = true;
    Work work;  // called on the editor thread only
    std::mutex mutex;
    std::condition_variable_any answered;
    bool passAnswered = false;   // guarded by mutex
    std::int32_t loaded = 0;     // guarded by mutex
};

// By default the loader sleeps by waiting on the stop token.
GS_ImageLoader::GS_ImageLoader() : sleeper(&GS_ImageLoader::sleepUnlessStopped) {}

GS_ImageLoader::~GS_ImageLoader()
{
    if (shared) {
        // alive is cleared first, so passes and ends still queued in the editor's loop do nothing
        // once the jthread has joined.
        shared->alive = false;
        shared->running.store(false);
    }
    // The jthread requests the stop and joins.
}

void GS_ImageLoader::setSleeper(Sleeper replacement)
{
    // An empty sleeper falls back to the default. start copies the sleeper into each new thread,
    // so a change affects only later loaders.
    sleeper = replacement ? std::move(replacement) : Sleeper(&GS_ImageLoader::sleepUnlessStopped);
}

bool GS_ImageLoader::sleepUnlessStopped(std::stop_token stop, std::chrono::milliseconds duration)
{
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock<std::mutex> lock(mutex);
    // Nothing notifies this condition variable and the predicate is always false. The wait
    // therefore ends only at the timeout or, through the stop-token overload, when a stop is
    // requested.
    never.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

bool GS_ImageLoader::isRunning() const { return shared && shared->running.load(); }

bool GS_ImageLoader::start(const std::string& threadName, std::shared_ptr<gs::plat::RunLoop> loop, Work work)
{
    // Fails without a run loop, since every pass is posted to one.
    if (isRunning() || !loop) return false;
    // The last loader has ended: its thread only had its end to post.
    if (thread.joinable()) thread.join();
    auto next = std::make_shared<Shared>();
    next->work = std::move(work);
    // Replaces the shared state of any earlier loader; that loader's queued closures keep their
    // own copy.
    shared = next;
    try {
        thread = std::jthread(&GS_ImageLoader::run, next, std::move(loop), sleeper, threadName);
    } catch (const std::system_error& error) {
        GS_STD::printf("ImageLoader thread not started: %s", error.what());
        // Marks the new loader as ended and as not alive, so isRunning answers false and nothing
        // runs for it.
        next->running.store(false);
        next->alive = false;
        return false;
    }
    return true;
}

void GS_ImageLoader::stop()
{
    if (!shared) return;
    // Clears alive before anything else, so no pass or end already posted will run its work
    // afterwards.
    shared->alive = false;
    // Only the caller that clears a set running flag stops and joins here. After that join,
    // joinable is false and the logged branch below is skipped.
    if (shared->running.exchange(false)) {
        thread.request_stop();
        if (thread.joinable()) thread.join();
    }
    // Reached with a joinable thread only when the loader had already ended by itself and posted
    // its end.
    if (thread.joinable()) {
        GS_STD::printf("killing ImageLoader thread");
        thread.request_stop();
        thread.join();
        GS_STD::printf("ImageLoader thread killed");
    }
}

void GS_ImageLoader::run(std::stop_token stop, std::shared_ptr<Shared> shared, std::shared_ptr<gs::plat::RunLoop> loop,
                         Sleeper sleep, std::string threadName)
{
    gs::plat::setCurrentThreadName(threadName);
    // A stop during the first pause returns at once without posting an end.
    if (!sleep(stop, kFirstPause)) return;
    while (shared->running.load()) {
        if (!sleep(stop, kPassInterval)) return;
        if (!shared->running.load()) break;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // The answer flag is reset before the pass is posted, so an answer from the previous
            // pass is not taken for this one.
            shared->passAnswered = false;
        }
        loop->post([shared] {
            // A stopped or dead loader answers 0 without running the pass, and that answer ends
            // the loop below.
            const std::int32_t loaded = shared->alive && shared->running.load() ? shared->work.pass() : 0;
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->loaded = loaded;
            shared->passAnswered = true;
            shared->answered.notify_all();
        });
        std::int32_t loaded = 0;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            // The wait ends without an answer when a stop is requested. The thread then returns
            // without posting an end, because stop has already cleared alive.
            if (!shared->answered.wait(lock, stop, [&] { return shared->passAnswered; })) return;
            loaded = shared->loaded;
        }
        // A pass that loaded no pictures ends the loader.
        if (loaded == 0) break;
    }
    // Ended by itself (or its running flag was cleared): the editor's thread finishes. The end
    // is posted before the flag clears, so whoever sees the loader stopped finds its end
    // already waiting in the editor's loop.
    loop->post([shared] {
        if (shared->alive && shared->work.ended) shared->work.ended();
    });
    shared->running.store(false);
}

// --- the view manager's side ---------------------------------------------------------------------

void GS_ViewMan::setPresetDatabaseReady() { presetDatabaseReady = true; }

void GS_ViewMan::applyInitialImageLoadRequest()
{
    // The initial request is taken only when exactly one instance exists.
    if (getNumInstances() == 1) imageLoadRequested = initialImageLoadRequest;
}

void GS_ViewMan::setImageLoaderSleeper(GS_ImageLoader::Sleeper sleeper) { imageLoader->setSleeper(std::move(sleeper)); }

bool GS_ViewMan::isImageLoaderRunning() const { return imageLoader->isRunning(); }

void GS_ViewMan::startImageLoader()
{
    // Starts only when the preset database is ready, a load was requested and no loader is
    // running.
    if (!presetDatabaseReady || !imageLoadRequested || imageLoader->isRunning()) return;
    if (colourSpaceSwitches > 0) {
        if (firstGraphic != nullptr) {
            GS_STD::printf("ColorProfileUpdated %d times: unload graphics", colourSpaceSwitches);
            // After colour-space switches, the loaded graphics are unloaded so that the loader's
            // passes load them again. The count is reset either way.
            firstGraphic->unloadImages(true);
        }
        colourSpaceSwitches = 0;
    }
    // The request is used up here, so a later start needs a new request.
    imageLoadRequested = false;
    // Reads each 32-byte field only up to its first zero or its end, so a field that fills its
    // array needs no terminator.
    const auto field = [](const char (&text)[32]) { return std::string(text, strnlen(text, sizeof text)); };
    const std::string name =
        "com." + field(processDescription.manufacturer) + "." + field(processDescription.main) + ".image-loader";
    // The closures capture this view manager and run on the editor's loop, taken from the current
    // thread.
    imageLoader->start(name, gs::plat::RunLoop::current(),
                       {[this] { return sendImageLoadPass(); }, [this] { imageLoaderEnded(); }});
}

std::int32_t GS_ViewMan::sendImageLoadPass()
{
    std::int32_t loaded = 0;
    // The host's handler for kLoadPictures writes the number of pictures it loaded into `loaded`;
    // if it writes nothing, the pass counts as 0 and the loader ends.
    sendToHost(0, GS_Message::kLoadPictures, 0, &loaded);
    return loaded;
}

void GS_ViewMan::imageLoaderEnded()
{
    // Redraws only when a redraw was asked for during loading, and clears the request so it
    // happens once.
    if (!redrawAfterImageLoad) return;
    redrawAfterImageLoad = false;
    redrawAll();
}

void GS_ViewMan::stopImageLoader() { imageLoader->stop(); }
