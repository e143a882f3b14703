// The state stream, the project-load rule, the host's stream attributes, and the engine's
// notifications.

#include "GS_VST3/GS_VST3_Processor.h"
#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/machine/ProcessName.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/HostMainThread.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gs::vst3;
using gs::test::captureLog;
using gs::test::onHostMainThread;
using gs::test::Vst3Rig;
using gs::vst3host::Owned;
using gs::vst3host::StateStream;

std::vector<char> saveState(Vst3Rig& rig)
{
    const Owned<MemoryStream> stream(new MemoryStream());
    std::vector<char> bytes;
    captureLog([&] {
        EXPECT_EQ(rig.component()->getState(stream.get()), kResultOk);
        bytes = stream->bytes();
    });
    return bytes;
}

std::int32_t lengthField(const std::vector<char>& bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

std::vector<char> withLength(std::int32_t length, std::size_t blobBytes)
{
    std::vector<char> bytes(4 + blobBytes, 'x');
    const auto value = static_cast<std::uint32_t>(length);
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// setState over a stream of `bytes`, handed out `piece` bytes a read.
std::string restore(Vst3Rig& rig, const std::vector<char>& bytes, tresult expected, std::int32_t piece = 3,
                    const std::map<std::string, std::u16string>& attributes = {}, bool seekable = true)
{
    const Owned<StateStream> stream(new StateStream(bytes.data(), static_cast<int32>(bytes.size()), piece));
    if (!attributes.empty()) stream->attach(attributes);
    stream->setSeekable(seekable);
    return captureLog([&] { EXPECT_EQ(rig.component()->setState(stream.get()), expected); });
}

class RefusingStream : public MemoryStream {
public:
    tresult write(void*, int32, int32* written) override
    {
        if (written != nullptr) *written = 0;
        return kResultFalse;
    }
};

TEST(Vst3State, SavesTheLengthThenTheBlobWithItsProgramLine)
{
    Vst3Rig rig;
    const std::vector<char> bytes = saveState(rig);
    ASSERT_GT(bytes.size(), 9u);
    EXPECT_EQ(static_cast<std::size_t>(lengthField(bytes)), bytes.size() - 4);
    const std::string blob(bytes.begin() + 4, bytes.end());
    ASSERT_EQ(blob.substr(0, 5), "#pgm=");
    const GS_parameter* presetFile = rig.engine().findParameter("PCore", "PFile");
    const auto* text = static_cast<const char*>(rig.engine().getParameterValueComplex(presetFile->ParamID));
    EXPECT_EQ(blob.substr(5, blob.find('\n') - 5), std::string(text));

    EXPECT_EQ(rig.component()->getState(nullptr), kInvalidArgument);
    const Owned<RefusingStream> refusing(new RefusingStream());
    const std::string log = captureLog([&] { EXPECT_EQ(rig.component()->getState(refusing.get()), kResultFalse); });
    EXPECT_NE(log.find("Failed to write plugin state"), std::string::npos);
}

TEST(Vst3State, RestoresThroughAStreamReadInSmallPieces)
{
    Vst3Rig source;
    source.controller()->setParamNormalized(static_cast<ParamID>(source.publishedIndexOf("Feedback")), 0.33);
    const std::vector<char> bytes = saveState(source);

    Vst3Rig target;
    gs::test::setWallClock(gs::test::wallClock() + 5);
    const Owned<StateStream> stream(new StateStream(bytes.data(), static_cast<int32>(bytes.size()), 3));
    const std::string log = captureLog([&] { EXPECT_EQ(target.component()->setState(stream.get()), kResultOk); });
    EXPECT_FLOAT_EQ(target.value("FDN", "FB"), 33.0f);
    EXPECT_GT(stream->readCalls, static_cast<int32>(bytes.size() / 3));
    EXPECT_NE(log.find("setState called on processor"), std::string::npos);
    EXPECT_NE(log.find("hasProgramName initialize"), std::string::npos) << log;
    EXPECT_NE(log.find("No streamAttributes pointer"), std::string::npos);
    EXPECT_NE(log.find("done with setState on processor"), std::string::npos);

    // The controller's setState is the same operation: applying it again is harmless.
    restore(target, bytes, kResultOk);
    EXPECT_FLOAT_EQ(target.value("FDN", "FB"), 33.0f);
}

// Guards the refusals of the length field and of short streams: the engine is never touched,
// and no buffer is made for a length the stream cannot hold.
TEST(Vst3State, RefusesBadLengthsAndShortStreams)
{
    struct Case {
        const char* name;
        std::vector<char> bytes;
        bool seekable;
        tresult expected;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"length 8", withLength(8, 8), true, kInvalidArgument, "Incorrect plugin state, byteSize: 8"},
        {"negative length", withLength(-1, 16), true, kInvalidArgument, "Incorrect plugin state, byteSize: -1"},
        {"huge length", withLength(0x7FFFFFF0, 16), false, kInvalidArgument,
         "Incorrect plugin state, byteSize: 2147483632"},
        {"above the cap", withLength(64 * 1024 * 1024 + 1, 16), false, kInvalidArgument,
         "Incorrect plugin state, byteSize: 67108865"},
        {"longer than the stream", withLength(1000, 20), true, kInvalidArgument,
         "Incorrect plugin state, byteSize: 1000"},
        {"longer than a stream that cannot tell", withLength(1000, 20), false, kResultFalse,
         "Failed to read plugin state"},
        {"no length", std::vector<char>{'\x10', '\0'}, true, kResultFalse, "Failed to read plugin state"},
        {"empty", std::vector<char>{}, true, kResultFalse, "Failed to read plugin state"},
    };
    Vst3Rig rig;
    const auto feedback = static_cast<ParamID>(rig.publishedIndexOf("Feedback"));
    rig.controller()->setParamNormalized(feedback, 0.12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = restore(rig, c.bytes, c.expected, 7, {}, c.seekable);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_EQ(log.find("setStateInfo"), std::string::npos) << log;
        EXPECT_EQ(log.find("IN SONG"), std::string::npos) << log;
        EXPECT_FLOAT_EQ(rig.value("FDN", "FB"), 12.0f);
    }
    const std::string log = captureLog([&] { EXPECT_EQ(rig.component()->setState(nullptr), kInvalidArgument); });
    EXPECT_EQ(log.find("setStateInfo"), std::string::npos);
}

TEST(Vst3State, ABlobWithoutAProgramLineStillLoads)
{
    Vst3Rig source;
    source.controller()->setParamNormalized(static_cast<ParamID>(source.publishedIndexOf("Feedback")), 0.7);
    const std::vector<char> saved = saveState(source);
    const std::string blob(saved.begin() + 4, saved.end());
    const std::string rest = blob.substr(blob.find('\n') + 1);
    std::vector<char> bytes = withLength(static_cast<std::int32_t>(rest.size()), rest.size());
    std::copy(rest.begin(), rest.end(), bytes.begin() + 4);

    Vst3Rig target;
    const std::string log = restore(target, bytes, kResultOk);
    EXPECT_NE(log.find("hasProgramName false"), std::string::npos);
    EXPECT_FLOAT_EQ(target.value("FDN", "FB"), 70.0f);
}

// Guards when a restore counts as a project load: the same wall-clock second as initialize,
// a host process named "Cakewalk" in any case, or the host's own state type "Project". Only
// a project load restores instance parameters such as "GScale".
TEST(Vst3State, ProjectLoadRule)
{
    Vst3Rig source;
    const std::int32_t scale = source.internalIndexOf("PCore", "GScale");
    source.engine().setParameterValue(scale, false, 3.0f);
    const std::vector<char> bytes = saveState(source);

    struct Case {
        const char* name;
        std::string processName;
        std::int64_t secondsLater;
        std::map<std::string, std::u16string> attributes;
        bool project;
    };
    const Case cases[] = {
        {"same second", "", 0, {}, true},
        {"one second later", "", 1, {}, false},
        {"a Cakewalk process", "CaKeWaLk", 1, {}, true},
        {"a Cakewalk-like process", "Cakewalker", 1, {}, false},
        {"the host says project", "", 9, {{"StateType", u"Project"}}, true},
        {"the host says preset", "", 9, {{"StateType", u"Preset"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gs::plat::setProcessNameForTesting(c.processName);
        Vst3Rig rig;
        gs::test::setWallClock(gs::test::wallClock() + c.secondsLater);
        const std::string log = restore(rig, bytes, kResultOk, 64, c.attributes);
        EXPECT_EQ(log.find("IN SONG!") != std::string::npos, c.project) << log;
        EXPECT_EQ(rig.engine().getProcessDescription()->stored, c.project);
        EXPECT_FLOAT_EQ(rig.value("PCore", "GScale"), c.project ? 3.0f : 0.0f);
        gs::plat::setProcessNameForTesting("");
    }
}

// Guards the preset name a host's "FilePathString" gives: extension and folders removed,
// other extensions kept, non-ASCII names kept as UTF-8.
TEST(Vst3State, PresetNameFromTheHostsFilePath)
{
    Vst3Rig source;
    const std::vector<char> bytes = saveState(source);
    struct Case {
        std::u16string path;
        const char* name;
    };
    const Case cases[] = {
        {u"/home/me/Presets/Hall.vstpreset", "Hall"},
        {u"C:\\Users\\me\\Presets\\Hall.qvp", "Hall"},
        {u"/home/me/Presets/Hall.wav", "Hall.wav"},
        {u"/home/me/Presets/S\u00e4len \u2728.fxp", "S\xc3\xa4len \xe2\x9c\xa8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vst3Rig rig;
        const std::string log =
            restore(rig, bytes, kResultOk, 64, {{"FilePathString", c.path}, {"StateType", u"Preset"}});
        EXPECT_NE(log.find(std::string("Preset name: '") + c.name + "'"), std::string::npos) << log;
        EXPECT_NE(log.find("Not StateType::kProject"), std::string::npos);
        const GS_parameter* presetFile = rig.engine().findParameter("PCore", "PFile");
        EXPECT_STREQ(static_cast<const char*>(rig.engine().getParameterValueComplex(presetFile->ParamID)), c.name);
    }

    Vst3Rig rig;
    std::string log = restore(rig, bytes, kResultOk, 64, {{"Other", u"x"}});
    EXPECT_NE(log.find("No PresetAttributes::kStateType"), std::string::npos) << log;
    EXPECT_NE(log.find("No PresetAttributes::kFilePathStringType"), std::string::npos) << log;
}

// A restore while the view exists but shows no editor reaches no editor and builds none.
TEST(Vst3State, ARestoreWithoutEditorLeavesTheViewAlone)
{
    Vst3Rig source;
    const std::vector<char> bytes = saveState(source);
    Vst3Rig rig;
    IPlugView* view = nullptr;
    captureLog([&] { view = rig.controller()->createView("editor"); });
    restore(rig, bytes, kResultOk, 64, {{"FilePathString", u"/p/Cathedral.vstpreset"}});
    EXPECT_FALSE(rig.processor().getView()->isAttached());
    EXPECT_EQ(rig.processor().getView()->getCocoaView(), nullptr);
    EXPECT_FALSE(rig.processor().getView()->hasPendingParameterChanges());
    view->release();
}

// The view's own state operations: no host object without an editor, the program-file image
// of the engine's state out, a state handed to the engine, and a preset made current by name.
TEST(Vst3State, TheViewHandsStateToAndFromTheEngine)
{
    Vst3Rig rig;
    IPlugView* plugView = nullptr;
    captureLog([&] { plugView = rig.controller()->createView("editor"); });
    GS_VST3_ViewInterface* view = rig.processor().getView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getNativeHandle(), nullptr);
    EXPECT_STREQ(view->getPresetFileExtension(), "fxp");

    GS_AudioMan* engine = rig.processor().getEngine();
    const std::int32_t feedback = engine->mapParameterIndex(rig.publishedIndexOf("Feedback"));
    ASSERT_GE(feedback, 0);
    const float before = engine->getParameterValue(feedback, false);
    std::vector<char> state;
    std::vector<std::uint8_t> image;
    captureLog([&] {
        std::int32_t length = 0;
        const char* blob = engine->getStateInfo(&length, 0, nullptr);
        ASSERT_NE(blob, nullptr);
        state.assign(blob, blob + length);
        image = view->getStateInfo();
    });
    ASSERT_FALSE(state.empty());
    // The image: "CcnK", size, "FPCh", ..., the name "init" (no list), the state as its chunk.
    ASSERT_EQ(image.size(), state.size() + 60);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "CcnK");
    EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 12), "FPCh");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 28), "init");
    EXPECT_TRUE(std::equal(state.begin(), state.end(), image.begin() + 60));

    captureLog([&] {
        engine->setParameterValue(feedback, false, before > 50 ? before - 10 : before + 10);
        EXPECT_NE(engine->getParameterValue(feedback, false), before);
        onHostMainThread([&] { view->setStateInfo(state.data(), state.size(), "Presets"); });
    });
    EXPECT_FLOAT_EQ(engine->getParameterValue(feedback, false), before);
    EXPECT_EQ(captureLog([&] { view->setStateInfo(nullptr, 0, "Presets"); }),
              "GS_VST3_ViewInterface::setStateInfo: no state handed on\n");

    EXPECT_EQ(captureLog([&] { view->nativePresetChanged("Hall"); }), "");
    EXPECT_EQ(captureLog([&] { view->externSetPresetName("Hall"); }), "externSetPresetName\n");
    plugView->release();
}

// Guards what each engine notification becomes: restart flags through the held handler, the
// latency log of the next query, and nothing for the codes without a meaning here.
TEST(Vst3Notifications, CodesBecomeRestarts)
{
    struct Case {
        std::int32_t code;
        std::vector<int32> restarts;
    };
    const Case cases[] = {
        {2, {4}}, {3, {8}}, {8, {32}}, {0, {}}, {4, {}}, {5, {}}, {6, {}}, {7, {}}, {9, {}}, {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Vst3Rig rig;
        const std::string log = captureLog([&] { GS_VST3_Processor::hostCallback(c.code, 16, &rig.processor()); });
        EXPECT_EQ(rig.handler->restarts, c.restarts);
        EXPECT_EQ(rig.processor().latencyLogPending, c.code == 3);
        if (c.code == 3) {
            EXPECT_NE(log.find("VST3 telling"), std::string::npos) << log;
            EXPECT_NE(log.find("host should request number of latency samples next"), std::string::npos);
        }
    }

    Vst3Rig rig;
    rig.controller()->setComponentHandler(nullptr);
    captureLog([&] { GS_VST3_Processor::hostCallback(3, 16, &rig.processor()); });
    EXPECT_TRUE(rig.processor().latencyLogPending);
    std::uint32_t latency = 0;
    std::string log = captureLog([&] { latency = rig.audio()->getLatencySamples(); });
    EXPECT_NE(log.find("GS_VST3_Processor::getLatencySamples (" + std::to_string(latency) + ")"), std::string::npos)
        << log;
    log = captureLog([&] { rig.audio()->getLatencySamples(); });
    EXPECT_EQ(log.find("getLatencySamples"), std::string::npos);

    Vst3Rig bare(u"Host", false);
    GS_VST3_Processor::hostCallback(2, 0, &bare.processor());
    EXPECT_TRUE(bare.handler->restarts.empty());
}

TEST(Vst3Notifications, ParameterChangesInsideTheEngine)
{
    Vst3Rig rig;
    IPlugView* plugView = nullptr;
    captureLog([&] { plugView = rig.controller()->createView("editor"); });
    GS_VST3_ViewInterface* view = rig.processor().getView();

    // A published parameter goes the host's way: set again, not announced as an edit. Without
    // an editor nothing else follows, and a place without a record is nothing.
    const std::int32_t feedback = rig.internalIndexOf("FDN", "FB");
    rig.engine().setParameterValue(feedback, false, 60.0f);
    GS_VST3_Processor::hostCallback(1, feedback, &rig.processor());
    EXPECT_FLOAT_EQ(rig.value("FDN", "FB"), 60.0f);
    EXPECT_TRUE(rig.handler->edits.empty());
    for (const std::int32_t place :
         {rig.internalIndexOf("FDN", "Params"), rig.internalIndexOf("FDN", "Freq"), std::int32_t{100000}, std::int32_t{-1}})
        GS_VST3_Processor::hostCallback(1, place, &rig.processor());
    EXPECT_FALSE(view->hasPendingParameterChanges());
    EXPECT_TRUE(rig.handler->edits.empty());
    plugView->release();
}

// Guards "reset means clean" through a VST 3 host: switching off and on (setActive,
// setProcessing), a new set-up rate and a loaded state each clear the reverb's loud tail;
// without them it rings on.
TEST(Vst3Lifecycle, HostResetsClearTheReverbTail)
{
    struct Case {
        const char* what;
        std::function<void(Vst3Rig&)> action;
        bool clears;
    };
    const Case cases[] = {
        {"nothing", [](Vst3Rig&) {}, false},
        {"setActive",
         [](Vst3Rig& rig) {
             rig.component()->setActive(0);
             rig.component()->setActive(1);
         },
         true},
        {"setProcessing",
         [](Vst3Rig& rig) {
             rig.audio()->setProcessing(0);
             rig.audio()->setProcessing(1);
         },
         true},
        {"setupProcessing",
         [](Vst3Rig& rig) {
             ProcessSetup setup{kRealtime, kSample32, Vst3Rig::kBlock, 44100.0};
             rig.audio()->setupProcessing(setup);
         },
         true},
        {"setState",
         [](Vst3Rig& rig) {
             const Owned<MemoryStream> saved(new MemoryStream());
             rig.component()->getState(saved.get());
             const std::vector<char> bytes = saved->bytes();
             const Owned<StateStream> stream(new StateStream(bytes.data(), static_cast<int32>(bytes.size()), 4096));
             rig.component()->setState(stream.get());
         },
         true},
    };
    constexpr std::int32_t kFrames = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rig = std::make_unique<Vst3Rig>();
        const auto blocks = [&](float input, int count) {
            double energy = 0.0;
            std::fill(rig->inputLeft.begin(), rig->inputLeft.end(), input);
            std::fill(rig->inputRight.begin(), rig->inputRight.end(), input);
            for (int b = 0; b < count; ++b) {
                rig->block(kFrames);
                for (std::int32_t i = 0; i < kFrames; ++i) {
                    energy += double(rig->outputLeft[i]) * rig->outputLeft[i] +
                              double(rig->outputRight[i]) * rig->outputRight[i];
                }
            }
            return energy;
        };
        double tail = 0.0;
        captureLog([&] {
            blocks(1e6f, 8);
            blocks(0.0f, 300);
            c.action(*rig);
            blocks(0.0f, 200);  // the engine's de-click after a state load
            tail = blocks(0.0f, 100);
        });
        if (c.clears) {
            EXPECT_EQ(tail, 0.0);
        } else {
            EXPECT_GT(tail, 1.0);
        }
    }
}

}  // namespace
