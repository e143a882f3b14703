#pragma once
// A sound-set job run on its worker thread as the editor runs it: the test's thread stands in
// for the receiver's timer, answering the worker's questions until it has finished and is
// joined.

#include "archives/GS_ThreadContext.h"

#include <pthread.h>

#include <functional>
#include <string>

namespace gs::test {

// Runs `job` on `context`'s worker; answers the name the worker thread had while it ran.
inline std::string runOnWorker(GS_FileArchive::ThreadContext& context, std::function<void()> job)
{
    std::string threadName;
    context.start([&threadName, job = std::move(job)] {
        job();
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
    });
    for (;;) {
        context.waitForRequestOrFinish();
        if (!context.answerRequest() && context.joinIfFinished()) break;
    }
    return threadName;
}

}  // namespace gs::test
