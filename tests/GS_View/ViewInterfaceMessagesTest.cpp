// Text messages between the product engine and a bound editor: the editor's receivers (the view
// manager, objects of a kind through numbered message kTextCommand, controls by name), the sender's limits,
// and engine threads posting while the editor's thread dispatches.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GS_RecordingEngine.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;

// What the receivers heard, with the thread each heard it on.
struct Heard {
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    void add(std::string event)
    {
        events.push_back(std::move(event));
        threads.push_back(std::this_thread::get_id());
    }
};

class RecordingViewMan : public GS_ViewMan {
public:
    using GS_ViewMan::GS_ViewMan;
    void receiveCom(const char* subject, const char* text) override
    {
        if (heard != nullptr) heard->add(std::string("ViewMan:") + subject + "|" + text);
    }
    Heard* heard = nullptr;
};

// A control that records its text messages and the numbered messages kTextCommand it receives, with the
// subject and text the editor interface shows while it handles one.
class Listener : public GS_ViewControl {
public:
    Listener(GS_ViewMan* viewMan, const char* name, Heard& heard) : GS_ViewControl(viewMan, {0, 0, 10, 10}), heard(heard)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        setName(name);
    }
    const char* getTypeName() override { return "Listener"; }
    void receiveCom(const char* subject, const char* text) override
    {
        heard.add(std::string(getName()) + ":" + subject + "|" + text);
    }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kTextCommand) {
            GS_View_Interface* editor = viewMan->getEditorInterface();
            const char* subject = editor->getInterComSubject();
            const char* text = editor->getInterComText();
            heard.add(std::string(getName()) + " kind:" + (subject ? subject : "null") + "|" + (text ? text : "null"));
        }
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    Heard& heard;
};

using ProductEngine = gs::test::RecordingEngine<Quorivane_AudioMan>;

class ViewInterfaceMessages : public testing::Test {
protected:
    void SetUp() override
    {
        captureLog([&] {
            engine = std::make_unique<ProductEngine>(kQuorivanePluginID);
            engine->setHostName("TestHost");
            engine->setPluginAPI("VST");
            engine->engage();
            view = std::make_unique<gs::test::InProcessView>(engine.get());
        });
        viewMan = gs::test::makeViewManOf<RecordingViewMan>(view.get(), nullptr, nullptr);
        viewMan->heard = &heard;
        auto* root = new GS_View_Pane(viewMan.get(), {0, 0, 100, 100});
        viewMan->addControl(root, nullptr);
        root->addChildControl(new Listener(viewMan.get(), "Knob1", heard), 0xFFFFFFFFu, false);
        root->addChildControl(new Listener(viewMan.get(), "Knob2", heard), 0xFFFFFFFFu, false);
        // What the editor's start said to the engine is not part of these tests.
        captureLog([&] { view->processInterComMessages(); });
        heard = {};
        engine->commands.clear();
    }
    void TearDown() override
    {
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
            view.reset();
            engine->shutDown();
            engine.reset();
        });
    }
    GS_InterComObject& queue() { return *static_cast<GS_InterComObject*>(engine->getInterCom()); }

    Heard heard;
    std::unique_ptr<ProductEngine> engine;
    std::unique_ptr<gs::test::InProcessView> view;
    std::unique_ptr<RecordingViewMan> viewMan;
};

TEST_F(ViewInterfaceMessages, EachMessageReachesItsReceiversOnTheTick)
{
    struct Case {
        const char* addressees;
        const char* subject;
        const char* text;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        // The view manager first, then the controls by name.
        {"ViewMan,Knob1", "refresh", "", {"ViewMan:refresh|", "Knob1:refresh|"}},
        // Kinds without the view manager: one numbered message kTextCommand to every object of those kinds.
        {"ViewControl,ViewGraphic", "x", "y", {"Knob1 kind:x|y", "Knob2 kind:x|y"}},
        // With the view manager among them, the other kinds are left out.
        {"ViewMan,ViewControl", "s", "t", {"ViewMan:s|t"}},
        // Names that match no control are dropped.
        {"A,B", "s", "t", {}},
        // Commas belong to the addressee list only.
        {"Knob2", "a,b", "c,d", {"Knob2:a,b|c,d"}},
        {"Knob2,Knob1", "both", "", {"Knob2:both|", "Knob1:both|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addressees);
        heard = {};
        engine->messageToInterCom(c.addressees, c.subject, c.text);
        EXPECT_TRUE(heard.events.empty());  // nothing before the tick
        const std::string log = captureLog([&] { view->processInterComMessages(); });
        EXPECT_EQ(heard.events, c.heard);
        EXPECT_EQ(log, "");
        EXPECT_EQ(view->getInterComSubject(), nullptr);
        EXPECT_EQ(view->getInterComText(), nullptr);
    }
}

// The engine keeps names and subjects of 31 characters: the sender refuses longer ones with
// its lines, and what it accepts reaches the engine whole.
TEST_F(ViewInterfaceMessages, TheSenderTakes31CharactersAndRefuses32)
{
    const std::string subjectLine = "this subject string will explode in your face (32 chars max). will return "
                                    "instead.. it's for your own good. trust me.\n";
    const std::string addresseeLine = "this addressee string will explode in your face (32 chars max). will return "
                                      "instead.. it's for your own good. trust me.\n";
    struct Case {
        std::string addressees;
        std::string subject;
        std::string log;
    };
    const Case cases[] = {
        {"AudioMan", std::string(31, 's'), ""},
        {"AudioMan", std::string(32, 's'), subjectLine},
        // 31 characters, sent: the engine reaches "AudioMan" and says it knows no "nnn...".
        {"AudioMan," + std::string(22, 'n'), "S",
         "GS_InterComObject::setParameterComplex addressee not found for name: \"" + std::string(22, 'n') + "\"\n"},
        {"AudioMan," + std::string(23, 'n'), "S", addresseeLine},
        {"AudioMan," + std::string(23, 'n'), std::string(40, 's'), subjectLine},  // the subject is checked first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addressees + " " + c.subject);
        engine->commands.clear();
        const std::string log =
            captureLog([&] { view->sendInterComMessage(c.addressees.c_str(), c.subject.c_str(), "T"); });
        EXPECT_EQ(log, c.log);
        if (c.log.rfind("this ", 0) != 0) {
            EXPECT_EQ(engine->commands, std::vector<std::string>{c.subject + "|T"});
        } else {
            EXPECT_TRUE(engine->commands.empty());
        }
    }
}

// Engine threads post while the editor's thread ticks: every message is handed out on the
// editor's thread, each poster's messages in the order posted, and each poster's last message
// always arrives.
TEST_F(ViewInterfaceMessages, PostersOnOtherThreadsAreHeardOnTheEditorThreadOnly)
{
    constexpr int kMessages = 400;
    std::atomic<int> finished{0};
    std::atomic<bool> audioAllButLast{false};
    std::atomic<bool> waitingDone{false};
    std::atomic<int> ticks{0};
    // A starved editor thread lets the ring fill, and the full ring drops its oldest message:
    // a last message survives when fewer than a ringful are posted after it. The waiting
    // poster's last one follows every audio message but the last; the audio poster's last one
    // follows everything, and a tick in between has taken in the message it may have parked,
    // so that the slot for a message that finds the queue busy is free for it.
    const auto post = [&](const char* subject, bool audio) {
        for (int i = 0; i < kMessages; ++i) {
            const std::string text = std::to_string(i);
            if (i == kMessages - 1) {
                if (audio) {
                    audioAllButLast.store(true);
                    while (!waitingDone.load()) std::this_thread::yield();
                    const int seen = ticks.load();
                    while (ticks.load() < seen + 2) std::this_thread::yield();
                } else {
                    while (!audioAllButLast.load()) std::this_thread::yield();
                }
            }
            if (audio)
                queue().postMessageNoWait("ViewMan", subject, text.c_str());
            else
                queue().postMessage("ViewMan", subject, text.c_str());
            if (i % 16 == 0) std::this_thread::yield();
        }
        if (!audio) waitingDone.store(true);
        finished.fetch_add(1);
    };
    captureLog([&] {
        std::thread waiting(post, "wait", false);
        std::thread audio(post, "audio", true);
        while (finished.load() < 2) {
            view->processInterComMessages();
            ticks.fetch_add(1);
        }
        waiting.join();
        audio.join();
        view->processInterComMessages();
        view->processInterComMessages();
    });

    const std::thread::id editor = std::this_thread::get_id();
    int lastWait = -1;
    int lastAudio = -1;
    for (std::size_t e = 0; e < heard.events.size(); ++e) {
        EXPECT_EQ(heard.threads[e], editor);
        const std::string& event = heard.events[e];
        const std::size_t bar = event.find('|');
        ASSERT_NE(bar, std::string::npos) << event;
        const int number = std::stoi(event.substr(bar + 1));
        int& last = event.rfind("ViewMan:wait", 0) == 0 ? lastWait : lastAudio;
        EXPECT_GT(number, last) << event;
        last = number;
    }
    EXPECT_EQ(lastWait, kMessages - 1);
    EXPECT_EQ(lastAudio, kMessages - 1);
}

// The audio thread polls the meters, the queue's count "MSGqd" among them, without the mutex,
// while the editor's thread posts (as the engine answers the editor) and takes the messages
// out. Built with ThreadSanitizer (label "threads") this is the race check of that count; in
// every build each message is heard once and the count ends at 0.
TEST_F(ViewInterfaceMessages, TheAudioThreadPollsTheCountWhileTheEditorTakesMessagesOut)
{
    constexpr int kMessages = 300;
    GS_ParaMan* paraMan = engine->getParaMan();
    ASSERT_NE(paraMan, nullptr);
    const std::int32_t queued = engine->getParameterIndex("iCom", "MSGqd");
    ASSERT_GE(queued, 0);
    std::atomic<bool> done{false};
    captureLog([&] {
        std::thread audio([&] {
            while (!done.load(std::memory_order_relaxed)) paraMan->pollMeterParameters(4096);
        });
        for (int i = 0; i < kMessages; ++i) {
            queue().postMessage("ViewMan", "S", std::to_string(i).c_str());
            view->processInterComMessages();
        }
        done.store(true, std::memory_order_relaxed);
        audio.join();
    });
    EXPECT_EQ(heard.events.size(), static_cast<std::size_t>(kMessages));
    EXPECT_EQ(engine->getParameterValue(queued, false), 0.0f);
}

// The audio thread's post neither allocates nor waits, whether the mutex is free or taken.
TEST_F(ViewInterfaceMessages, TheAudioThreadsPostAllocatesNothing)
{
    long allocations = -1;
    captureLog([&] {
        std::unique_lock<std::mutex> busy(GS_InterComObject::mutex(), std::defer_lock);
        for (const bool taken : {false, true}) {
            if (taken) busy.lock();
            std::thread audio([&] {
                gs::test::allocationCount.store(0);
                gs::test::countingAllocations.store(true);
                queue().postMessageNoWait("ViewMan", taken ? "parked" : "free", "x");
                gs::test::countingAllocations.store(false);
                allocations = gs::test::allocationCount.load();
            });
            audio.join();
            EXPECT_EQ(allocations, 0) << taken;
        }
        busy.unlock();
        view->processInterComMessages();
    });
    EXPECT_EQ(heard.events, (std::vector<std::string>{"ViewMan:free|x", "ViewMan:parked|x"}));
}

}  // namespace
