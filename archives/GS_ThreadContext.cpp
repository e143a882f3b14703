#include "archives/GS_ThreadContext.h"

#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/appkit/Workspace.h"

#include <fmt/format.h>

#include <cstdio>

namespace GS_FileArchive {

ThreadContext::~ThreadContext()
{
    if (!worker.joinable()) return;
    if (worker.get_id() == std::this_thread::get_id()) worker.detach();
    else worker.join();
}

void ThreadContext::start(std::function<void()> body)
{
    // The worker waits until its thread object is stored: a worker that drops the last share
    // reads it in the destructor.
    const std::lock_guard lock(mutex);
    worker = std::thread([this, body = std::move(body)] {
        { const std::lock_guard started(mutex); }
        body();
    });
}

void ThreadContext::runOnMainThread(std::function<void()> asked)
{
    std::unique_lock lock(mutex);
    request = std::move(asked);
    state.store(Asking);
    condition.notify_all();
    condition.wait(lock, [this] { return state.load() != Asking; });
}

void ThreadContext::markFinished()
{
    const std::lock_guard lock(mutex);
    state.store(Finished);
    condition.notify_all();
}

void ThreadContext::waitForRequestOrFinish()
{
    std::unique_lock lock(mutex);
    condition.wait(lock, [this] {
        const std::int32_t now = state.load();
        return now == Asking || now == Finished;
    });
}

bool ThreadContext::answerRequest()
{
    if (state.load() != Asking) return false;
    const std::lock_guard lock(mutex);
    if (state.load() != Asking) return false;
    if (request) request();
    request = nullptr;
    state.store(Answered);
    condition.notify_all();
    return true;
}

bool ThreadContext::joinIfFinished()
{
    if (state.load() != Finished) return false;
    if (worker.joinable()) worker.join();
    finalize();
    return true;
}

void ThreadContext::cancelAndJoin(std::int32_t safeAnswer)
{
    cancelled.store(true);
    {
        std::unique_lock lock(mutex);
        for (;;) {
            condition.wait(lock, [this] { return state.load() == Asking || state.load() == Finished; });
            if (state.load() == Finished) break;
            request = nullptr;
            overwriteMode = safeAnswer;
            state.store(Answered);
            condition.notify_all();
        }
    }
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

std::string verifyReport(const VerifyResult& result)
{
    std::string text;
    const std::string path = result.path.string();
    if (result.problems.empty()) {
        text = fmt::format("verify for path {} passed.", path) + "\n\n";
    } else {
        text = fmt::format("verify for path {} reported {} problem(s):{}{}", path, result.problems.size(), "\n", "\n");
        for (const auto& problem : result.problems) text += problem + "\n";
        text += "\n\n";
    }
    text += "manifest:\n\n";
    for (const auto& note : result.notes) text += note + "\n";
    return text;
}

std::filesystem::path verifyLogPath(const std::filesystem::path& path)
{
    std::string text = path.string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text + ".nolt-soundset-log.txt";
}

void VerifyThreadContext::finalize()
{
    for (const auto& result : results) {
        const std::filesystem::path log = verifyLogPath(result.path);
        const std::string report = verifyReport(result);
        try {
            GS_FileReplace::replaceWithText(boost::filesystem::path(log.string()), report);
        } catch (const std::exception&) {
            std::fputs(report.c_str(), stderr);
            std::fflush(stderr);
            continue;
        }
        if (!result.problems.empty() || verifyOnly == 1) {
            if (const std::error_code error = gs::plat::openDocument(log.string(), log.parent_path().string()))
                GS_STD::printf("%s\n", fmt::format("Could not open the verify log '{}': {}", log.string(),
                                                   error.message())
                                           .c_str());
        }
    }
}

}  // namespace GS_FileArchive
