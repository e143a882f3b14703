#include "GlimmersetFrame/GS_MacUtils.h"
#include "platform/cf/FileURL.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using gs::plat::FileURL;
using gs::test::captureLog;

namespace {

TEST(PathFromURL, DecodesEscapesAndKeepsTheFolderSlash)
{
    // Guards escape decoding (also of multi-byte characters) and the kept trailing "/".
    const std::pair<const char*, const char*> cases[] = {
        {"file:///Users/x/a%20b/", "/Users/x/a b/"},
        {"file:///Users/x/a%20b", "/Users/x/a b"},
        {"file:///tmp/%E2%82%AC%25.qvp", "/tmp/\xE2\x82\xAC%.qvp"},
        {"file:///", "/"},
        {"FILE:///upper", "/upper"},
    };
    for (const auto& [url, path] : cases) EXPECT_EQ(GS_MacUtils::pathFromURL(FileURL(url)), path) << url;
}

TEST(PathFromURL, NoFilePathGivesEmptyTextAndALogLine)
{
    // Guards non-file URLs and escapes that decode to no usable path.
    for (const char* url : {"https://example.org/a", "file://host/share", "file:///a%2", "file:///a%00b", "file:///%FF", "", "file:"}) {
        std::string path = "unchanged";
        const std::string log = captureLog([&] { path = GS_MacUtils::pathFromURL(FileURL(url)); });
        EXPECT_EQ(path, "") << url;
        EXPECT_EQ(log, std::string("ERROR: pathFromURL ") + url + " names no file path.\n");
    }
}

TEST(PathFromURL, ManyURLsKeepTheirOrder)
{
    EXPECT_TRUE(GS_MacUtils::pathsFromURLs({}).empty());
    std::vector<FileURL> urls;
    std::vector<std::string> expected;
    for (int i = 40; i > 0; --i) {  // more than one batch of the platform's enumeration
        urls.emplace_back("file:///p/" + std::to_string(i) + "%20x");
        expected.push_back("/p/" + std::to_string(i) + " x");
    }
    EXPECT_EQ(GS_MacUtils::pathsFromURLs(urls), expected);
}

TEST(UnfairLock, SecondTakerWaitsForTheUnlockFunction)
{
    std::mutex eventsMutex;
    std::vector<std::string> events;
    auto record = [&](const char* event) {
        const std::lock_guard lock(eventsMutex);
        events.emplace_back(event);
    };

    std::function<void()> unlock = GS_MacUtils::UnfairLock::lock_guarded();
    std::atomic<bool> started{false};
    std::thread second([&] {
        started = true;
        std::function<void()> unlockSecond = GS_MacUtils::UnfairLock::lock_guarded();
        record("second took it");
        unlockSecond();
    });
    while (!started) std::this_thread::yield();
    // Give the second thread time to get past the lock if it does not wait; the order below
    // holds however long it takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    record("first releases");
    unlock();
    second.join();

    const std::vector<std::string> expected = {"first releases", "second took it"};
    EXPECT_EQ(events, expected);
}

TEST(UnfairLock, GuardsAgainstLostUpdates)
{
    long counter = 0;  // plain on purpose: only the lock keeps the increments whole
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter] {
            for (int i = 0; i < 20000; ++i) {
                const std::function<void()> unlock = GS_MacUtils::UnfairLock::lock_guarded();
                const long seen = counter;
                counter = seen + 1;
                unlock();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, 4 * 20000);
}

}  // namespace
