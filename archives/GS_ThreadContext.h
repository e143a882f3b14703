#pragma once
// The context of one sound-set job: shared between the main thread and the job's worker thread,
// which it owns. The worker asks the main thread to run something (a question to the user) and
// waits for it; the main thread answers on its timer, and once the worker has finished it joins
// it and runs the job's last step (finalize).
//
// THREADS: `state` is atomic. A request and its answer pass under `mutex`: the worker stores the
// request and sets Asking under it and re-checks the state under it before and after each
// wait, so an answer given before the worker starts waiting is never lost. Asking and Finished
// are also set under it and announced on `condition`, for a main side that waits instead of
// polling. The job's own
// fields are written by the creator before start, by the worker alone until Finished, or by a
// request while the worker waits; the main thread reads the worker's results only after
// joinIfFinished.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace GS_FileArchive {

// The question a worker puts to the user about destinations that exist: the message, the
// informative text and the button titles; the answer is the title of the button chosen (empty
// when none was).
using ReplaceQuestion = std::function<std::string(const std::string& message, const std::string& informative,
                                                  const std::vector<std::string>& buttons)>;

class ThreadContext {
public:
    enum State : std::int32_t { Working = 0, Answered = 1, Asking = 2, Finished = 3 };
    // What a worker does with a destination that exists already.
    enum OverwriteMode : std::int32_t { Stop = 0, Skip = 1, Delete = 2, Replace = 3, Ask = 4 };

    ThreadContext() = default;
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    // Joins a worker that is still joinable, unless the last share is dropped on the worker
    // itself: a thread never joins itself, so the worker is then detached and ends on its own.
    virtual ~ThreadContext();
    // The job's last step, on the main thread, once, after the worker was joined.
    virtual void finalize() {}

    // Starts the worker thread running `body`. [main thread, once]
    void start(std::function<void()> body);

    // Worker side: hands `request` to the main thread and waits until it has run it.
    void runOnMainThread(std::function<void()> request);
    // The worker's very last step.
    void markFinished();

    // Main side, called on every tick: runs a waiting request and releases the worker; true
    // when one ran.
    bool answerRequest();
    // Main side: when the worker has finished, joins it and runs finalize; true then. Call it
    // once per job with a true result.
    bool joinIfFinished();
    // Main side, for a caller with nothing else to do meanwhile (a command, a test): waits until
    // the worker asks something or has finished.
    void waitForRequestOrFinish();
    // Main side, when the job must end now (the editor closes): asks the worker to stop, answers
    // every question it still puts with `safeAnswer` as the overwrite mode (without running the
    // request, which would show an alert), and joins it once it has finished. finalize is not
    // called. Never call it on the worker.
    void cancelAndJoin(std::int32_t safeAnswer);
    // Set by cancelAndJoin; the workers look at it between items and end early.
    bool isCancelled() const { return cancelled.load(); }

    std::atomic<std::int32_t> state{Working};
    std::mutex mutex;
    std::condition_variable condition;
    std::function<void()> request;
    std::thread worker;
    // Set by the creator before the worker starts; changed afterwards only by a request while
    // the worker waits.
    std::int32_t overwriteMode = Ask;
    // Asked on the main thread (through runOnMainThread) when the mode is Ask; set by the
    // creator. Without one the answer is empty, which no worker takes for "Replace".
    ReplaceQuestion askReplace;

private:
    std::atomic<bool> cancelled{false};
};

// The context of the pack and unpack workers.
class PackThreadContext : public ThreadContext {};

// The findings of one verified path.
struct VerifyResult {
    std::filesystem::path path;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
};

// The report of one verified path: "verify for path {} passed." or "verify for path {} reported
// {} problem(s):" with the problems, then "manifest:" and the notes. Texts are written as they
// stand, braces included.
std::string verifyReport(const VerifyResult& result);

// The verify log of `path`: one trailing separator dropped, then ".nolt-soundset-log.txt"
// appended directly ("/Sets/Pads/" → "/Sets/Pads.nolt-soundset-log.txt").
std::filesystem::path verifyLogPath(const std::filesystem::path& path);

// The context of the verify-then-pack worker.
class VerifyThreadContext : public PackThreadContext {
public:
    // Writes each result's report into its log beside the verified path (replacing an older
    // log whole), or to standard error when the log cannot be written; then opens the logs of
    // failed paths, or of every path when verifyOnly is 1, in the desktop's default application.
    void finalize() override;

    std::string subProduct;                // the running product's module, the expected one
    // Module preset folder name → module short name, copied on the main thread when the job is
    // made (the registry itself belongs to the main thread).
    std::map<std::string, std::string> moduleShortNames;
    std::vector<VerifyResult> results;     // one per verified path, written by the worker
    std::int32_t verifyOnly = 1;           // 0 before a verify-then-pack job
};

}  // namespace GS_FileArchive
