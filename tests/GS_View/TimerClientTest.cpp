#include "GS_View/GS_ViewMan.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records its ticks into a shared journal and runs an optional action during the tick.
struct RecordingClient : GS_TimerClient {
    RecordingClient(std::string name, std::vector<std::string>& journal) : name(std::move(name)), journal(journal) {}
    bool timerTick() override
    {
        journal.push_back(name);
        if (action) action();
        return keep;
    }
    std::string name;
    std::vector<std::string>& journal;
    std::function<void()> action;
    bool keep = true;
};

struct TimerClientTest : testing::Test {
    void SetUp() override
    {
        gs::test::captureLog([&] { vm = std::make_unique<GS_ViewMan>(nullptr, nullptr, nullptr); });
    }
    void TearDown() override
    {
        gs::test::captureLog([&] { vm.reset(); });
    }
    std::vector<std::string> round()
    {
        journal.clear();
        vm->tickTimerClients();
        return journal;
    }
    std::unique_ptr<GS_ViewMan> vm;
    std::vector<std::string> journal;
};

using Names = std::vector<std::string>;

TEST_F(TimerClientTest, ClientsAreCalledInOrderOnceEachAndRemovable)
{
    RecordingClient a("a", journal), b("b", journal);
    vm->addTimerClient(&a);
    vm->addTimerClient(&b);
    vm->addTimerClient(&a);  // already there
    EXPECT_EQ(round(), (Names{"a", "b"}));
    vm->removeTimerClient(&a);
    EXPECT_EQ(round(), (Names{"b"}));
    vm->removeTimerClient(&a);  // not there: nothing happens
    EXPECT_EQ(round(), (Names{"b"}));
}

TEST_F(TimerClientTest, ClientAnsweringFalseLeavesAfterItsTick)
{
    RecordingClient a("a", journal), b("b", journal);
    a.keep = false;
    vm->addTimerClient(&a);
    vm->addTimerClient(&b);
    EXPECT_EQ(round(), (Names{"a", "b"}));
    EXPECT_EQ(round(), (Names{"b"}));
}

TEST_F(TimerClientTest, RemovalDuringARoundWaitsForTheRoundToEnd)
{
    RecordingClient a("a", journal), b("b", journal), c("c", journal);
    a.action = [&] {
        vm->removeTimerClient(&a);
        vm->removeTimerClient(&b);
        vm->addTimerClient(&c);
    };
    vm->addTimerClient(&a);
    vm->addTimerClient(&b);
    EXPECT_EQ(round(), (Names{"a", "b"}));
    EXPECT_EQ(round(), (Names{"c"}));
}

}  // namespace
