// The message queue, the stand-alone parameters and the main loop inside an engaged engine:
// messages round-trip between the editor's interface and the engine through the real
// parameter path, handlers may answer while the editor dispatches, and the main loop's own
// parameters work through the parameter manager.

#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_MainLoopCircuit.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_StandAloneParams.h"
#include "GlimmersetFrame/GS_StopWatch.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/TestViewInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;

// What engine, module and editor received, in order.
std::vector<std::string> gEvents;

// The product's module for these tests, found by the name "FDN". On "ECHO" it answers the
// editor's control "Asker" through the queue.
class Recorder : public GS_AudioObject {
public:
    explicit Recorder(GS_AudioMan* engine) : GS_AudioObject(engine, "FDN: Recorder") {}
    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return 16; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kTextCommand) gEvents.push_back("FDN got message kTextCommand");
        GS_AudioObject::receiveMessage(sender, message, argument, data);
    }
    void handleTextCommand(const char* subject, const char* text) override
    {
        gEvents.push_back(std::string("FDN:") + subject + "|" + text);
        if (std::string(subject) == "ECHO") audioManager->messageToInterCom("Asker", "ECHOED", text);
    }
};

class ComEngine : public GS_AudioMan {
public:
    ComEngine() : GS_AudioMan(nullptr, 10) {}
    void createModules() override { addModule(new Recorder(this)); }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kTextCommand) {
            if (auto* source = dynamic_cast<GS_InterComSource*>(sender)) {
                gEvents.push_back(std::string("engine:") + source->getInterComSubject() + "|" +
                                  source->getInterComText());
            }
        }
        GS_AudioMan::receiveMessage(sender, message, argument, data);
    }
};

// The editor's receivers, recording what reaches them. The control "Asker" sends "ECHO" to
// the module "FDN" when it is asked, while the dispatch is still running.
class TestView : public gs::test::TestViewInterface {
public:
    using gs::test::TestViewInterface::TestViewInterface;

protected:
    void viewManagerReceiveCom(const char* subject, const char* text) override
    {
        gEvents.push_back(std::string("ViewMan:") + subject + "|" + text);
    }
    void sendKindMessage(std::uint32_t kindMask) override
    {
        gEvents.push_back("kinds:" + std::to_string(kindMask) + ":" + getInterComSubject() + "|" + getInterComText());
    }
    void controlReceiveCom(const char* name, const char* subject, const char* text) override
    {
        gEvents.push_back(std::string("control:") + name + ":" + subject + "|" + text);
        if (std::string(name) == "Asker" && std::string(subject) == "ASK") sendInterComMessage("FDN", "ECHO", text);
    }
};

class EngagedModulesTest : public testing::Test {
protected:
    void SetUp() override
    {
        gEvents.clear();
        engage();
    }
    void TearDown() override
    {
        view.reset();
        captureLog([&] {
            if (engine != nullptr) engine->shutDown();
            engine.reset();
        });
    }

    void engage(void* standAloneHost = nullptr)
    {
        TearDown();
        captureLog([&] {
            engine = std::make_unique<ComEngine>();
            engine->setHostName("TestHost");
            engine->setPluginAPI("VST3");
            if (standAloneHost != nullptr) engine->setStandAloneHost(standAloneHost);
            engine->engage();
        });
        view = std::make_unique<TestView>(engine.get());
    }

    GS_InterComObject& queue() { return *static_cast<GS_InterComObject*>(GS_EngineParts::record(*engine).interCom); }

    std::unique_ptr<ComEngine> engine;
    std::unique_ptr<TestView> view;
};

// --- the modules in the tree -----------------------------------------------------------------

TEST_F(EngagedModulesTest, QueueAndStandAloneParametersLiveBelowTheParameterManager)
{
    GS_AudioObject* manager = GS_EngineParts::record(*engine).mainLoop->firstChildModule();
    ASSERT_NE(manager, nullptr);
    EXPECT_STREQ(manager->getName(), "PCore: Core");
    EXPECT_EQ(manager->firstChildModule(), GS_EngineParts::record(*engine).interCom);
    EXPECT_EQ(GS_EngineParts::record(*engine).interCom->nextSibling, nullptr);
    for (const char* name : {"iMSG", "iMSGt", "MSGqd"}) EXPECT_GE(engine->getParameterIndex("iCom", name), 0) << name;
    EXPECT_EQ(engine->findModule("StdAlne"), nullptr);

    auto* watch = static_cast<GS_StopWatch*>(GS_EngineParts::record(*engine).stopWatch);
    ASSERT_NE(watch, nullptr);
    EXPECT_STREQ(watch->getName(), "watch: watch");
    EXPECT_EQ(watch->parent, nullptr);
    EXPECT_FALSE(watch->running);

    int context = 0;
    engage(&context);
    manager = GS_EngineParts::record(*engine).mainLoop->firstChildModule();
    auto* standAlone = dynamic_cast<GS_StandAloneParams*>(GS_EngineParts::record(*engine).interCom->nextSiblingModule());
    ASSERT_NE(standAlone, nullptr);
    EXPECT_EQ(standAlone->parentModule(), manager);
    EXPECT_EQ(standAlone->hostContext, &context);
    const std::int32_t list = engine->getParameterIndex("StdAlne", "IFList");
    ASSERT_GE(list, 0);
    EXPECT_EQ(engine->getParameterValueComplex(list), standAlone->getParameterValuePointer(1));
}

TEST_F(EngagedModulesTest, MainLoopOutputStartsAtItsDefault)
{
    auto* loop = static_cast<GS_MainLoopCircuit*>(GS_EngineParts::record(*engine).mainLoop);
    EXPECT_EQ(loop->getOutputLevel(), 100.0f);
    EXPECT_EQ(engine->getParameterValue(engine->getParameterIndex("main", "RnDm"), false), 10.0f);
    ASSERT_NE(loop->extra(), nullptr);
    EXPECT_EQ(loop->extra()->firstSection, loop->firstModulationSection);
}

TEST_F(EngagedModulesTest, RandomizeMovesOutputButNotTheRandomParameters)
{
    const std::int32_t output = engine->getParameterIndex("main", "CcOp");
    const std::int32_t random = engine->getParameterIndex("main", "RnDm");
    const std::int32_t randomize = engine->getParameterIndex("main", "RnDmB");
    ASSERT_GE(output, 0);
    captureLog([&] { engine->setParameterValue(randomize, false, 1.0f); });
    EXPECT_NE(engine->getParameterValue(output, false), 100.0f);
    EXPECT_EQ(engine->getParameterValue(random, false), 10.0f);
    EXPECT_EQ(engine->getParameterValue(randomize, false), 1.0f);

    // Back to 0 does nothing.
    const float moved = engine->getParameterValue(output, false);
    captureLog([&] { engine->setParameterValue(randomize, false, 0.0f); });
    EXPECT_EQ(engine->getParameterValue(output, false), moved);
}

// --- editor to engine ------------------------------------------------------------------------

TEST_F(EngagedModulesTest, EditorMessageReachesTheEngineThenTheModule)
{
    view->sendInterComMessage("AudioMan,FDN", "S", "T");
    EXPECT_EQ(gEvents, (std::vector<std::string>{"engine:S|T", "FDN:S|T"}));
    EXPECT_EQ(queue().getInterComSubject(), nullptr);
}

TEST_F(EngagedModulesTest, TheEditorsWriterRefusesWhatTheEngineCannotHold)
{
    // Which (addressees, subject, text) the writer sends, and the line it logs otherwise.
    struct Case {
        std::string addressees;
        std::string subject;
        std::string text;
        bool delivered;
        std::string logStart;
    };
    const Case cases[] = {
        {"FDN", std::string(31, 's'), "T", true, ""},
        {"FDN", std::string(32, 's'), "T", false,
         "this subject string will explode in your face (32 chars max). will return instead.. it's for your own "
         "good. trust me.\n"},
        // 31 characters: sent; the engine knows no such module and says so.
        {"FDN," + std::string(27, 'n'), "S", "T", true,
         "GS_InterComObject::setParameterComplex addressee not found for name: \"" + std::string(27, 'n') + "\"\n"},
        {"FDN," + std::string(28, 'n'), "S", "T", false,
         "this addressee string will explode in your face (32 chars max). will return instead.. it's for your own "
         "good. trust me.\n"},
        {"FDN", "S", std::string(500, 't'), true, ""},  // 510 characters in all
        // One more than the engine's parameter holds: cut to what it holds and delivered.
        {"FDN", "S", std::string(501, 't'), true,
         "GS_View_Interface::sendInterComMessage: message \"S\" cut to 510 characters\n"},
    };
    for (const Case& c : cases) {
        gEvents.clear();
        const std::string log =
            captureLog([&] { view->sendInterComMessage(c.addressees.c_str(), c.subject.c_str(), c.text.c_str()); });
        EXPECT_EQ(gEvents.size(), c.delivered ? 1u : 0u) << c.subject.size() << " " << c.text.size();
        if (c.logStart.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(log.rfind(c.logStart, 0), 0u) << log;
        }
    }
}

// --- engine to editor ------------------------------------------------------------------------

TEST_F(EngagedModulesTest, EngineMessagesAreDispatchedOnTheEditorTick)
{
    engine->messageToInterCom("ViewMan", "COM_WARNING_DIALOG", "Look");
    engine->messageToInterCom("ViewControl,Knob", "S", "T");
    engine->messageToInterCom("ViewMan,ViewControl,Knob", "S2", "T2");
    EXPECT_TRUE(gEvents.empty());
    view->processInterComMessages();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"ViewMan:COM_WARNING_DIALOG|Look", "kinds:1024:S|T",
                                                 "control:Knob:S|T", "ViewMan:S2|T2", "control:Knob:S2|T2"}));
    EXPECT_EQ(view->getInterComSubject(), nullptr);
    EXPECT_EQ(view->getInterComText(), nullptr);
    EXPECT_EQ(queue().queuedCount, 0.0f);

    gEvents.clear();
    view->processInterComMessages();
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(EngagedModulesTest, TheEditorGetsTheNewest63)
{
    captureLog([&] {
        for (int i = 0; i < 70; ++i) engine->messageToInterCom("ViewMan", "N", std::to_string(i).c_str());
    });
    view->processInterComMessages();
    ASSERT_EQ(gEvents.size(), 63u);
    EXPECT_EQ(gEvents.front(), "ViewMan:N|7");
    EXPECT_EQ(gEvents.back(), "ViewMan:N|69");
}

TEST_F(EngagedModulesTest, HandlersMayAnswerWhileTheEditorDispatches)
{
    // The control's request makes the engine's module post while the editor's tick is still
    // handing messages out; the answer waits for the next tick.
    engine->messageToInterCom("Asker", "ASK", "42");
    view->processInterComMessages();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"control:Asker:ASK|42", "FDN:ECHO|42"}));
    EXPECT_EQ(queue().queuedCount, 1.0f);

    gEvents.clear();
    view->processInterComMessages();
    EXPECT_EQ(gEvents, std::vector<std::string>{"control:Asker:ECHOED|42"});
}

TEST_F(EngagedModulesTest, TheEditorTakesAMessageParkedByTheAudioThread)
{
    // A message parked while the mutex was busy reaches the editor at its next tick.
    std::int32_t parked = 0;
    std::thread holder([&] {
        std::lock_guard<std::mutex> lock(GS_InterComObject::mutex());
        std::thread audio([&] { queue().postMessageNoWait("ViewMan", "COM_LATENCY_EMERGENCY", "reset"); });
        audio.join();
        parked = static_cast<std::int32_t>(queue().queuedCount);
    });
    holder.join();
    EXPECT_EQ(parked, 0);
    view->processInterComMessages();
    EXPECT_EQ(gEvents, std::vector<std::string>{"ViewMan:COM_LATENCY_EMERGENCY|reset"});
}

// A file named "nolt" where the maker's folder belongs: the editor's start-up message makes
// the engine warn the editor, which gets the warning at its next tick.
GS_CHILD_SCENARIO(EditorWarnedOfMissingFolders)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data == nullptr) return 3;
    std::filesystem::create_directories(data);
    gs::test::writeFile(std::filesystem::path(data) / "nolt", "not a folder");
    gEvents.clear();
    std::unique_ptr<ComEngine> engine;
    captureLog([&] {
        engine = std::make_unique<ComEngine>();
        engine->engage();
    });
    TestView view(engine.get());
    captureLog([&] { view.sendInterComMessage("AudioMan", "COM_VIEW_INITIALIZED", ""); });
    view.processInterComMessages();
    const bool warned =
        gEvents == std::vector<std::string>{"engine:COM_VIEW_INITIALIZED|",
                                            "ViewMan:COM_WARNING_DIALOG|Plugin data could not be found. Did the "
                                            "Installation go wrong?"};
    captureLog([&] {
        engine->shutDown();
        engine.reset();
    });
    return warned ? 0 : 1;
}

TEST(EngagedEditorStart, MissingFoldersReachTheEditorAsAWarning)
{
    const std::filesystem::path data = gs::test::makeTempDir("data");
    const gs::test::ChildResult result =
        gs::test::runChild("EditorWarnedOfMissingFolders", {{"XDG_DATA_HOME", data.string()}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
