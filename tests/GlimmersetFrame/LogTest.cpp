// The log settles its destination and its message cap once per process, so each case runs
// in a fresh child process with a home folder of its own.

#include "GlimmersetFrame/GS_STD.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <filesystem>
#include <limits>
#include <string>

namespace fs = std::filesystem;

namespace {

// Scenarios end with _exit: the allocator's exit report is a message of its own, tested
// with the allocator, and would only blur what each case here shows.
[[noreturn]] void endScenario()
{
    std::fflush(stdout);
    _exit(0);
}

GS_CHILD_SCENARIO(log_two_messages)
{
    GS_STD::printf("one %d", 1);
    GS_STD::printf("two\n");
    endScenario();
}

GS_CHILD_SCENARIO(log_formatting)
{
    const float lanes[4] = {1.0f, 2.5f, -3.0f, 0.001f};
    GS_STD::printf("abc");
    GS_STD::printf("abc\n");
    GS_STD::printf("abc\r");
    GS_STD::printf("%d%%", 50);
    GS_STD::printf("%i apples");
    GS_STD::printf("%f", 123456.0);
    GS_STD::printf("%f", std::numeric_limits<double>::quiet_NaN());
    GS_STD::printf("%f", 1e300);
    GS_STD::printf("%v", lanes);
    GS_STD::printf("%s!", static_cast<const char*>(nullptr));
    GS_STD::printf("%R %R", static_cast<const void*>(nullptr), static_cast<const void*>(lanes));
    GS_STD::printf("[%s]", "a\nb");
    GS_STD::printf("%");
    endScenario();
}

GS_CHILD_SCENARIO(log_long_lines)
{
    // Exactly 251 characters make one piece and get no line feed: the next message
    // continues on the same line.
    std::string exact(251, 'x');
    GS_STD::printf(exact.c_str());
    GS_STD::printf("next");
    // Conversions that overflow the line buffer are written whole.
    std::string longText(600, 'y');
    GS_STD::printf("%s|%s", longText.c_str(), "z");
    std::string numbers;
    for (int i = 0; i < 60; ++i) numbers += "%d";
    GS_STD::printf(numbers.c_str(), 1000000, 1000001, 1000002, 1000003, 1000004, 1000005, 1000006, 1000007, 1000008,
                   1000009, 1000010, 1000011, 1000012, 1000013, 1000014, 1000015, 1000016, 1000017, 1000018, 1000019,
                   1000020, 1000021, 1000022, 1000023, 1000024, 1000025, 1000026, 1000027, 1000028, 1000029, 1000030,
                   1000031, 1000032, 1000033, 1000034, 1000035, 1000036, 1000037, 1000038, 1000039, 1000040, 1000041,
                   1000042, 1000043, 1000044, 1000045, 1000046, 1000047, 1000048, 1000049, 1000050, 1000051, 1000052,
                   1000053, 1000054, 1000055, 1000056, 1000057, 1000058, 1000059);
    endScenario();
}

GS_CHILD_SCENARIO(log_cap)
{
    for (int i = 1; i <= 100005; ++i) GS_STD::printf("m%d", i);
    endScenario();
}

struct Home {
    fs::path home;
    fs::path desktop;
    fs::path logFile;
};

Home makeHome()
{
    Home h;
    h.home = gs::test::makeTempDir("home");
    h.desktop = h.home / "Desktop";
    fs::create_directories(h.desktop);
    h.logFile = h.desktop / "Quorivane.log";
    return h;
}

std::string startupLines(const Home& h)
{
    return "log path:'" + h.logFile.string() + "'\nchecking deskTopFile at: " + h.logFile.string() + "\n";
}

TEST(Log, WithoutLogFileOrMarkerEverythingGoesToStandardError)
{
    Home h = makeHome();
    gs::test::ChildResult child = gs::test::runChild("log_two_messages", {{"HOME", h.home.string()}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.err, startupLines(h) + "one 1\ntwo\n");
    EXPECT_FALSE(fs::exists(h.logFile));
}

TEST(Log, AnExistingLogFileReceivesEveryMessageAppended)
{
    Home h = makeHome();
    gs::test::writeFile(h.logFile, "old session\n");
    gs::test::ChildResult child = gs::test::runChild("log_two_messages", {{"HOME", h.home.string()}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(gs::test::readFile(h.logFile), "old session\none 1\ntwo\n");
    EXPECT_EQ(child.err, startupLines(h) + "deskTopFile found at: " + h.logFile.string() + "\n");
}

TEST(Log, TheMarkerCreatesALogFile)
{
    for (bool markerIsFolder : {true, false}) {
        Home h = makeHome();
        if (markerIsFolder) fs::create_directory(h.desktop / "nolt-log");
        else gs::test::writeFile(h.desktop / "nolt-log", "");
        gs::test::ChildResult child = gs::test::runChild("log_two_messages", {{"HOME", h.home.string()}});
        ASSERT_EQ(child.exitCode, 0) << child.err;
        EXPECT_EQ(gs::test::readFile(h.logFile), "one 1\ntwo\n");
        EXPECT_EQ(child.err, startupLines(h) + "log path:'" + h.logFile.string() + "'\nno deskTopFile found\n");
    }
}

TEST(Log, AnUnwritableLogFileFallsBackToStandardError)
{
    Home h = makeHome();
    fs::create_directory(h.logFile);  // a folder cannot be opened for writing, even by root
    gs::test::ChildResult child = gs::test::runChild("log_two_messages", {{"HOME", h.home.string()}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.err, startupLines(h) + "deskTopFile write protected\none 1\ntwo\n");
}

TEST(Log, MessagesAreFormattedAndCheckedLineByLine)
{
    Home h = makeHome();
    gs::test::ChildResult child = gs::test::runChild("log_formatting", {{"HOME", h.home.string()}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.err, startupLines(h) +
                             "abc\n"
                             "abc\n"
                             "abc\r"
                             "50%\n"
                             "apples\n"
                             "test_Float BIGZAHL at 123456.000000 - printfdouble\n"
                             "123456.00\n"
                             "test_Float NaN at check printfdouble\n"
                             "NaN\n"
                             "test_Float infinity at check printfdouble\n"
                             "inf\n"
                             "1.00 2.50 -3.00 0.00\n"
                             "NULL!\n"
                             "[NULL] [, , , ]\n"
                             "[a\nb]\n");
}

TEST(Log, LongMessagesComeOutWhole)
{
    Home h = makeHome();
    gs::test::ChildResult child = gs::test::runChild("log_long_lines", {{"HOME", h.home.string()}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    std::string numbers;
    for (int i = 0; i < 60; ++i) numbers += std::to_string(1000000 + i);
    EXPECT_EQ(child.err, startupLines(h) + std::string(251, 'x') + "next\n" + std::string(600, 'y') + "|z\n" + numbers + "\n");
}

TEST(Log, AtMost100001MessagesArePrintedPerProcess)
{
    Home h = makeHome();
    gs::test::ChildResult child = gs::test::runChild("log_cap", {{"HOME", h.home.string()}});
    ASSERT_EQ(child.exitCode, 0);
    std::string expectedEnd = "m100000\nm100001\n";
    ASSERT_GE(child.err.size(), expectedEnd.size());
    EXPECT_EQ(child.err.substr(child.err.size() - expectedEnd.size()), expectedEnd);
    EXPECT_EQ(std::count(child.err.begin(), child.err.end(), '\n'), 100001 + 2);
}

TEST(Log, FailedAssertionLogsAndTraps)
{
    EXPECT_DEATH(GS_ASSERT(1 + 1 == 3, "GlimmersetFrame/GS_STD", 277, "Out of Memory?"),
                 "Assert failed at GlimmersetFrame/GS_STD line 277: \"Out of Memory\\?\"");
}

// Pieces the log handed to the sink, and from which thread.
struct SinkRecord {
    std::mutex lock;
    std::string text;
    std::map<std::thread::id, int> calls;
};
SinkRecord sinkRecord;

void recordPiece(const char* piece, std::size_t length)
{
    std::lock_guard<std::mutex> guard(sinkRecord.lock);
    sinkRecord.text.append(piece, length);
    ++sinkRecord.calls[std::this_thread::get_id()];
}

// A real-time thread logs more than the queue holds, twice; it never reaches the sink itself.
GS_CHILD_SCENARIO(log_real_time_queue)
{
    GS_STD::setLogSink(&recordPiece);
    std::thread::id audioThread;
    const auto burst = [&](int first) {
        std::thread audio([&] {
            const GS_STD::RealTimeLogScope realTime;
            for (int i = first; i < first + 1500; ++i) GS_STD::printf("rt %d", i);
            GS_STD::printOut("out\n");
            GS_STD::drainLog();  // refused inside the scope: nothing moves
        });
        audioThread = audio.get_id();
        audio.join();
        GS_STD::drainLog();
    };
    burst(0);
    const int fromAudio = sinkRecord.calls.count(audioThread) != 0 ? sinkRecord.calls[audioThread] : 0;
    burst(10000);
    std::printf("audio-thread pieces %d\n", fromAudio);
    std::fputs(sinkRecord.text.c_str(), stdout);
    endScenario();
}

TEST(Log, RealTimeThreadsQueueTheirLinesAndTheMainThreadWritesThem)
{
    Home h = makeHome();
    gs::test::ChildResult child = gs::test::runChild("log_real_time_queue", {{"HOME", h.home.string()}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    std::string expected = "audio-thread pieces 0\n";
    // The queue keeps the first 1024 lines in order and drops the rest; the loss is reported
    // once per process, not again at the second burst.
    for (int i = 0; i < 1024; ++i) expected += "rt " + std::to_string(i) + "\n";
    expected += "log: 477 messages from real-time threads dropped, the log queue was full\n";
    for (int i = 10000; i < 10000 + 1024; ++i) expected += "rt " + std::to_string(i) + "\n";
    EXPECT_EQ(child.out, expected);
}

GS_CHILD_SCENARIO(log_silenced)
{
    GS_STD::setLogSink(&GS_STD::discardLog);
    GS_STD::printf("not shown %d", 1);
    GS_STD::printOut("not shown either\n");
    endScenario();
}

TEST(Log, TheDiscardSinkSilencesLogAndStandardOutput)
{
    Home h = makeHome();
    gs::test::writeFile(h.logFile, "");
    gs::test::ChildResult child = gs::test::runChild("log_silenced", {{"HOME", h.home.string()}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "");
    EXPECT_EQ(gs::test::readFile(h.logFile), "");
}

// A test's log capture keeps the lines of its own thread and of a thread started during it,
// not those of a worker that was running before it (a scan an earlier step began), which still
// reach standard error; a capture of every thread keeps those too.
GS_CHILD_SCENARIO(log_capture_threads)
{
    const auto workerWaitingFor = [](std::shared_future<void> go, const char* line) {
        return std::thread([go, line] {
            go.wait();
            GS_STD::printf("%s", line);
        });
    };
    std::promise<void> firstGo;
    std::thread earlier = workerWaitingFor(firstGo.get_future().share(), "earlier worker");
    const std::string kept = gs::test::captureLog([&] {
        GS_STD::printf("own thread");
        std::thread([] { GS_STD::printf("started worker"); }).join();
        firstGo.set_value();
        earlier.join();
    });
    std::promise<void> secondGo;
    std::thread again = workerWaitingFor(secondGo.get_future().share(), "earlier worker again");
    const std::string all = gs::test::captureLogOfAllThreads([&] {
        secondGo.set_value();
        again.join();
    });
    std::printf("kept: %s| all: %s", kept.c_str(), all.c_str());
    endScenario();
}

TEST(Log, ACaptureLeavesOutTheLinesOfWorkersRunningBeforeIt)
{
    Home h = makeHome();
    gs::test::ChildResult child = gs::test::runChild("log_capture_threads", {{"HOME", h.home.string()}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "kept: own thread\nstarted worker\n| all: earlier worker again\n");
    EXPECT_NE(child.err.find("earlier worker\n"), std::string::npos) << child.err;
}

TEST(Log, ALogFileThatIsALinkIsNeverWrittenThrough)
{
    Home h = makeHome();
    const fs::path target = gs::test::makeTempDir("elsewhere") / "precious.txt";
    gs::test::writeFile(target, "keep me\n");
    fs::create_symlink(target, h.logFile);
    gs::test::ChildResult child = gs::test::runChild("log_two_messages", {{"HOME", h.home.string()}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(gs::test::readFile(target), "keep me\n");
    EXPECT_EQ(child.err, startupLines(h) + "deskTopFile write protected\none 1\ntwo\n");
}

}  // namespace
