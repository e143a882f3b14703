#pragma once
// The image loader of an editor: a background thread that only keeps time. After a first
// pause of 500 ms it asks the editor's thread, once every 10 ms, to run one load pass (the
// view manager sends numbered message kLoadPictures, and each picture in use that is not loaded yet
// loads, at most ten per pass); the pass answers how many pictures it loaded, and the
// loader ends after a pass that loaded none. Everything that touches pictures, the object
// host or the view runs on the editor's thread, posted to its run loop; the thread itself
// touches only the loader's own state.
//
// Its sleeps and its wait for a pass's answer end at once when the loader is stopped, so
// stopping (the editor closing) never waits for a sleep or for a pass the editor's thread
// will never run.
//
// THREADS: every operation on the editor's thread (the run loop's owner); the loader thread
// reads the running flag and the answer of a pass, both guarded.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

namespace gs::plat {
class RunLoop;
}

class GS_ImageLoader {
public:
    // Waits `duration` unless `stop` is requested first; false when it was. [loader thread]
    using Sleeper = std::function<bool(std::stop_token stop, std::chrono::milliseconds duration)>;
    // What the editor's thread runs for the loader: one pass (the number of pictures it
    // loaded), and the end of a loader that ended by itself.
    struct Work {
        std::function<std::int32_t()> pass;
        std::function<void()> ended;
    };

    static constexpr std::chrono::milliseconds kFirstPause{500};
    static constexpr std::chrono::milliseconds kPassInterval{10};

    GS_ImageLoader();
    // Stops a loader still running, without the log lines of stop.
    ~GS_ImageLoader();
    GS_ImageLoader(const GS_ImageLoader&) = delete;
    GS_ImageLoader& operator=(const GS_ImageLoader&) = delete;

    // The sleeper of the next loaders (tests make the pauses instant); the default waits on
    // the stop token.
    void setSleeper(Sleeper sleeper);
    static bool sleepUnlessStopped(std::stop_token stop, std::chrono::milliseconds duration);

    // True from a start until the loader ends or is stopped.
    bool isRunning() const;
    // Starts a loader named `threadName` (cut to 15 bytes) whose passes run on `loop`, unless
    // one is running (false). The thread of a loader that has ended is joined first. A thread
    // that cannot be made is logged and leaves the loader not running (false).
    bool start(const std::string& threadName, std::shared_ptr<gs::plat::RunLoop> loop, Work work);
    // Ends the loader: a running one is stopped and joined (its passes not run yet are
    // dropped); the thread of one that ended by itself is joined with "killing ImageLoader
    // thread" and "ImageLoader thread killed". Afterwards no pass or end runs any more.
    void stop();

private:
    struct Shared;
    static void run(std::stop_token stop, std::shared_ptr<Shared> shared, std::shared_ptr<gs::plat::RunLoop> loop,
                    Sleeper sleeper, std::string threadName);

    std::shared_ptr<Shared> shared;  // of the last loader started
    std::jthread thread;
    Sleeper sleeper;
};
