// Nothing an engine or a host object throws reaches the host: each entry answers its
// interface's failure value and logs the fault, a block that throws is answered with silence,
// and the object works on, holding no reference the host's object lent it.

#include "GS_VST3/GS_VST3_Processor.h"
#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace gs::vst3;
using gs::test::captureLog;
using gs::test::Vst3Rig;
using gs::vst3host::Owned;

// The product's engine; while `armed` on the calling thread, the first engine call of each
// entry below throws.
class ThrowingEngine : public Quorivane_AudioMan {
public:
    using Quorivane_AudioMan::Quorivane_AudioMan;
    static inline thread_local bool armed = false;

    void reset() override
    {
        fault();
        Quorivane_AudioMan::reset();
    }
    GS_HostSyncInfo* getHostSyncInfo() override
    {
        fault();
        return Quorivane_AudioMan::getHostSyncInfo();
    }
    GS_ProcessDescription* getProcessDescription() override
    {
        fault();
        return Quorivane_AudioMan::getProcessDescription();
    }
    std::int32_t getNumParametersOfKind(std::int32_t kind) override
    {
        fault();
        return Quorivane_AudioMan::getNumParametersOfKind(kind);
    }
    GS_InstanceRec* getInstanceRec() override
    {
        fault();
        return Quorivane_AudioMan::getInstanceRec();
    }

private:
    static void fault()
    {
        if (armed) throw std::runtime_error("engine fault");
    }
};

GS_AudioMan* makeThrowingEngine(std::uint32_t pluginID)
{
    return new ThrowingEngine(pluginID);
}

const GS_VST3_Construction kThrowing{&makeThrowingEngine};

// Runs `action` with the engine's faults armed on this thread.
template <typename Action>
auto armed(Action&& action)
{
    ThrowingEngine::armed = true;
    struct Disarm {
        ~Disarm() { ThrowingEngine::armed = false; }
    } disarm;
    return action();
}

struct GuardCase {
    const char* entry;
    std::function<std::int64_t(Vst3Rig&)> call;
    std::int64_t failure;
};

// Each entry answers its failure value, logs what was thrown, and answers as before once the
// engine stops throwing.
TEST(Vst3EntryGuard, AnEngineThatThrowsGetsTheInterfacesFailureValue)
{
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    const std::vector<GuardCase> cases = {
        {"setActive", [](Vst3Rig& rig) { return rig.component()->setActive(1); }, kInternalError},
        {"setProcessing", [](Vst3Rig& rig) { return rig.audio()->setProcessing(1); }, kInternalError},
        {"setBusArrangements",
         [&](Vst3Rig& rig) { return rig.audio()->setBusArrangements(&stereo, 1, &stereo, 1); }, kInternalError},
        {"getParameterCount", [](Vst3Rig& rig) { return rig.controller()->getParameterCount(); }, 0},
        {"getParameterInfo",
         [](Vst3Rig& rig) {
             ParameterInfo info{};
             return rig.controller()->getParameterInfo(0, info);
         },
         kInternalError},
        {"getProgramName",
         [](Vst3Rig& rig) {
             String128 name{};
             return static_cast<IUnitInfo&>(rig.processor()).getProgramName(0, 0, name);
         },
         kInternalError},
    };
    Vst3Rig rig(u"Test Host", true, kThrowing);
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::int64_t working = c.call(rig);
        ASSERT_NE(working, c.failure) << "the case must fail only by the fault";
        std::int64_t answer = 0;
        const std::string log = captureLog([&] { answer = armed([&] { return c.call(rig); }); });
        EXPECT_EQ(answer, c.failure);
        EXPECT_NE(log.find(std::string("ALERT! VST 3 ") + c.entry + " failed: engine fault"), std::string::npos)
            << log;
        EXPECT_EQ(c.call(rig), working);
    }
}

// The pieces the log hands on, with the thread that handed each.
std::mutex piecesLock;
std::vector<std::pair<pid_t, std::string>> pieces;

void recordPiece(const char* piece, std::size_t length)
{
    const std::lock_guard guard(piecesLock);
    pieces.emplace_back(::gettid(), std::string(piece, length));
}

// A block that throws on the audio thread is answered with silence and kResultOk; its log line
// waits in the log's queue for the main thread (the audio thread never writes it), and the next
// block renders again.
TEST(Vst3EntryGuard, ABlockThatThrowsIsSilence)
{
    Vst3Rig rig(u"Test Host", true, kThrowing);
    std::fill(rig.outputLeft.begin(), rig.outputLeft.end(), 0.5f);
    std::fill(rig.outputRight.begin(), rig.outputRight.end(), 0.5f);

    pieces.clear();
    GS_STD::setLogSink(&recordPiece);
    pid_t audioThread = 0;
    tresult answer = kInternalError;
    std::thread audio([&] {
        audioThread = ::gettid();
        answer = armed([&] { return rig.block(64); });
    });
    audio.join();
    GS_STD::drainLog();
    GS_STD::setLogSink(gs::test::logcapture::settle() ? &gs::test::logcapture::writePiece : nullptr);

    EXPECT_EQ(answer, kResultOk);
    EXPECT_TRUE(std::all_of(rig.outputLeft.begin(), rig.outputLeft.begin() + 64, [](float s) { return s == 0.0f; }));
    EXPECT_TRUE(std::all_of(rig.outputRight.begin(), rig.outputRight.begin() + 64, [](float s) { return s == 0.0f; }));
    std::string drained;
    for (const auto& [thread, text] : pieces) {
        EXPECT_NE(thread, audioThread) << "the audio thread wrote: " << text;
        if (thread == ::gettid()) drained += text;
    }
    EXPECT_NE(drained.find("ALERT! VST 3 process failed: engine fault"), std::string::npos) << drained;

    // The next block sounds: an impulse comes out dry within the engine's latency.
    rig.inputLeft[0] = 1.0f;
    rig.inputRight[0] = 1.0f;
    EXPECT_EQ(rig.block(64), kResultOk);
    EXPECT_TRUE(std::any_of(rig.outputLeft.begin(), rig.outputLeft.begin() + 64, [](float s) { return s != 0.0f; }));
}

// The host objects below throw where a host's own code might.
class ThrowingHostApplication : public gs::vst3host::HostApplication {
public:
    ThrowingHostApplication() : HostApplication(u"Thrower") {}
    tresult getName(String128) override { throw std::runtime_error("host fault"); }
};

class ThrowingAttributesStream : public gs::vst3host::StateStream {
public:
    using StateStream::StateStream;
    IAttributeList* getAttributes() override { throw std::runtime_error("host fault"); }
};

class RefusingHandler : public gs::vst3host::ComponentHandler {
public:
    tresult restartComponent(int32) override { throw std::runtime_error("restart refused"); }
};

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct LentObjectCase {
    const char* name;
    bool initialise;  // whether the rig initialises the instance before the call
    std::function<FObject*(Vst3Rig&)> make;
    std::function<tresult(Vst3Rig&, FObject&)> call;
};

// Whatever the wrapper asks a host's object for, it lets go of again, also when the object
// throws in between: the object ends with only its owner's reference.
TEST(Vst3EntryGuard, AHostObjectThatThrowsGetsEveryReferenceBack)
{
    const std::vector<LentObjectCase> cases = {
        {"the host's name during initialize", false,
         [](Vst3Rig&) -> FObject* { return new ThrowingHostApplication(); },
         [](Vst3Rig& rig, FObject& host) {
             const tresult answer = rig.component()->initialize(host.unknown());
             rig.component()->terminate();
             return answer;
         }},
        {"a state stream's attributes during setState", true,
         [](Vst3Rig& rig) -> FObject* {
             const Owned<MemoryStream> saved(new MemoryStream());
             rig.component()->getState(saved.get());
             auto* stream = new ThrowingAttributesStream(saved->bytes().data(),
                                                         static_cast<int32>(saved->bytes().size()), 4096);
             stream->attach({{"StateType", u"Project"}});
             return stream;
         },
         [](Vst3Rig& rig, FObject& stream) {
             return rig.component()->setState(static_cast<ThrowingAttributesStream*>(&stream));
         }},
    };
    for (const LentObjectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vst3Rig rig(u"Test Host", c.initialise);
        const Owned<FObject> object(c.make(rig));
        tresult answer = kResultOk;
        const std::string log = captureLog([&] { answer = c.call(rig, *object); });
        EXPECT_EQ(answer, kInternalError);
        EXPECT_NE(log.find("failed: host fault"), std::string::npos) << log;
        EXPECT_EQ(object->getRefCount(), 1);
    }
}

// A handler whose restartComponent throws costs the block that asked for the restart, not
// every block after it; a failure repeated block after block is logged once, and its count
// when it stops.
TEST(Vst3EntryGuard, ARestartThatThrowsCostsOneBlock)
{
    constexpr int kBlocks = 20;
    struct Case {
        const char* name;
        int asking;             // the first blocks each ask for a restart (a bank select)
        const char* countLine;  // null: no count line
    };
    const Case cases[] = {
        {"one restart asked for", 1, nullptr},
        {"a restart asked for in each of five blocks", 5,
         "ALERT! VST 3 process failed: restart refused repeated 4 times"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vst3Rig rig;
        const Owned<RefusingHandler> refusing(new RefusingHandler());
        rig.controller()->setComponentHandler(refusing.get());
        std::fill(rig.inputLeft.begin(), rig.inputLeft.end(), 0.25f);
        std::fill(rig.inputRight.begin(), rig.inputRight.end(), 0.25f);
        std::vector<int> silent;
        const std::string log = captureLog([&] {
            for (int b = 0; b < kBlocks; ++b) {
                if (b < c.asking) rig.changes->add(GS_VST3_Processor::kControllerIdBase, 0, 0.0);
                EXPECT_EQ(rig.block(64), kResultOk);
                if (std::all_of(rig.outputLeft.begin(), rig.outputLeft.begin() + 64, [](float s) { return s == 0.0f; })) {
                    silent.push_back(b);
                }
            }
        });
        std::vector<int> asked(static_cast<std::size_t>(c.asking));
        std::iota(asked.begin(), asked.end(), 0);
        EXPECT_EQ(silent, asked);
        EXPECT_EQ(occurrences(log, "ALERT! VST 3 process failed"), c.countLine != nullptr ? 2u : 1u) << log;
        EXPECT_EQ(occurrences(log, "ALERT! VST 3 process failed: restart refused\n"), 1u) << log;
        if (c.countLine != nullptr) {
            EXPECT_NE(log.find(c.countLine), std::string::npos) << log;
        }
    }
}

}  // namespace
