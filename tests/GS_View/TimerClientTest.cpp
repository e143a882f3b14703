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

// Layout clients: called on each layout pass in registration order (twice when added twice),
// with the pass flag set meanwhile; one removed during a pass is not called again, one added
// during a pass waits for the next.
struct LayoutRecorder : GS_LayoutClient {
    LayoutRecorder(std::string name, std::vector<std::string>& journal, GS_ViewMan*& vm)
        : name(std::move(name)), journal(journal), vm(vm)
    {
    }
    void updateLayout() override
    {
        journal.push_back(name + (vm->isLayoutPass() ? "" : " outside the pass"));
        if (action) action();
    }
    std::string name;
    std::vector<std::string>& journal;
    GS_ViewMan*& vm;
    std::function<void()> action;
};

TEST_F(TimerClientTest, LayoutPassesCallTheClientsInOrder)
{
    GS_ViewMan* owner = vm.get();
    LayoutRecorder a("a", journal, owner), b("b", journal, owner), c("c", journal, owner);
    const auto pass = [&] {
        journal.clear();
        vm->runLayoutPass();
        EXPECT_FALSE(vm->isLayoutPass());
        return journal;
    };
    EXPECT_EQ(pass(), Names{});
    vm->addLayoutClient(&a);
    vm->addLayoutClient(&b);
    vm->addLayoutClient(&a);
    EXPECT_EQ(pass(), (Names{"a", "b", "a"}));
    vm->removeLayoutClient(&a);
    EXPECT_EQ(pass(), (Names{"b"}));

    b.action = [&] {
        vm->removeLayoutClient(&b);
        vm->removeLayoutClient(&c);
        vm->addLayoutClient(&a);
        vm->runLayoutPass();  // nested: nothing
    };
    vm->addLayoutClient(&c);
    EXPECT_EQ(pass(), (Names{"b"}));
    EXPECT_EQ(pass(), (Names{"a"}));
}

}  // namespace
