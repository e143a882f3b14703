// The VST 2 effect's creation, identity, capabilities, pins, speaker arrangements, editor size
// and destruction.

#include "tests/GS_VST/common/VstTestRig.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/machine/ProcessName.h"
#include "tests/GlimmersetFrame/LearnedAssignment.h"

#include <gtest/gtest.h>


#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace gs::vst2;
using namespace gs::test;

namespace {

class VstEffect : public ::testing::Test {
protected:
    void SetUp() override
    {
        rigOptions() = RigOptions{};
        rigDefinitions() = nullptr;
        gs::plat::setProcessNameForTesting("");
    }
    void TearDown() override { gs::plat::setProcessNameForTesting(""); }
};

// ---------------------------------------------------------------------------------------------
// Creation

// The host's version answer decides whether anything is created.
TEST_F(VstEffect, VersionAnswerDecidesCreation)
{
    struct Case {
        const char* what;
        VstIntPtr version;
        bool created;
    };
    const Case cases[] = {{"a host that answers 0", 0, false}, {"a VST 2.4 host", 2400, true}, {"any other", 1, true}};
    for (const Case& c : cases) {
        HostSettings settings;
        settings.version = c.version;
        TestHost host(settings);
        captureLog([&] { host.create(&VSTPluginMain); });
        EXPECT_EQ(host.effect() != nullptr, c.created) << c.what;
    }
    EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
    EXPECT_EQ(VSTPluginMain12001(nullptr), nullptr);
}

TEST_F(VstEffect, RecordDescribesTheProduct)
{
    TestHost host;
    std::string out;
    captureLog([&] { out = captureStdout([&] { ASSERT_TRUE(host.create(&VSTPluginMain12001)); }); });
    const AEffect& record = *host.effect();
    GS_AudioMan* engine = effectOf(host)->getEngine();

    EXPECT_EQ(record.magic, kEffectMagic);
    EXPECT_EQ(record.uniqueID, 0x6E6C5156);  // 'nlQV'
    EXPECT_EQ(record.numInputs, 2);
    EXPECT_EQ(record.numOutputs, 2);
    EXPECT_EQ(record.numPrograms, 1);
    EXPECT_EQ(record.numParams, engine->getNumParametersOfKind(1));
    EXPECT_GT(record.numParams, 0);
    EXPECT_EQ(record.flags, kFlagCanReplacing | kFlagProgramChunks | kFlagHasEditor);
    EXPECT_EQ(record.initialDelay, static_cast<VstInt32>(engine->getProcessDescription()->latencySamples));
    EXPECT_EQ(record.object, static_cast<void*>(static_cast<AudioEffect*>(effectOf(host))));
    EXPECT_STREQ(engine->getPluginAPI(), "VST2");
    EXPECT_EQ(out, "") << "a plug-in leaves its host's standard output alone";
    EXPECT_EQ(effectOf(host)->getCurrentProgramName(), std::string("initialize"));
}

// The host's own name wins; without one, the process name; "noltStandAlone" gets no context.
TEST_F(VstEffect, HostNameComesFromTheHostOrTheProcess)
{
    struct Case {
        const char* what;
        std::optional<std::string> product;
        const char* process;
        const char* expected;
        std::int32_t standAloneCalls;
    };
    const Case cases[] = {
        {"a host that names itself", "TestHost", "someDaw", "TestHost", 0},
        {"a host that does not", std::nullopt, "someDaw", "someDaw", 0},
        {"the stand-alone host by its product", "noltStandAlone", "x", "noltStandAlone", 1},
        {"the stand-alone host by its process", std::nullopt, "noltStandAlone", "noltStandAlone", 1},
    };
    for (const Case& c : cases) {
        gs::plat::setProcessNameForTesting(c.process);
        HostSettings settings;
        settings.productString = c.product;
        TestHost host(settings);
        const std::string log = captureLog([&] { ASSERT_TRUE(host.create(&rigEntry)); });
        EXPECT_STREQ(rigEffectOf(host)->getEngine()->getHostName(), c.expected) << c.what;
        EXPECT_NE(log.find(std::string("Hostname: '") + c.expected + "'"), std::string::npos) << c.what;
        EXPECT_EQ(rigEffectOf(host)->rigEngine()->standAloneCalls, c.standAloneCalls) << c.what;
    }
}

// An engine that cannot be made leaves nothing behind (the sanitizer checks) and no effect.
TEST_F(VstEffect, FailedCreationFreesWhatWasBuilt)
{
    rigOptions().failCreation = true;
    TestHost host;
    EXPECT_THROW(host.create(&rigEntry), std::runtime_error);
    EXPECT_EQ(host.effect(), nullptr);
}

// Identity from the definition table: the first row, unless a row is named
// "QuorivaneANTICOLLIDE".
TEST(VstIdentity, DefinitionTableRows)
{
    const auto row = [](std::int32_t kind, const char* id, const char* name, std::int32_t width, std::int32_t height) {
        const std::uint32_t code = id == nullptr ? 0
                                                 : (static_cast<std::uint32_t>(id[0]) << 24) |
                                                       (static_cast<std::uint32_t>(id[1]) << 16) |
                                                       (static_cast<std::uint32_t>(id[2]) << 8) |
                                                       static_cast<std::uint32_t>(id[3]);
        return GS_PluginDefinition{kind, code, 0, 0, name, 0, "nolt", 1, 2, 1, width, height};
    };
    struct Case {
        const char* what;
        std::vector<GS_PluginDefinition> table;
        const char* id;
        bool instrument;
        std::int32_t width;
    };
    const Case cases[] = {
        {"the first row", {row(3, "nlQV", "Quorivane", 1200, 600), row(0, nullptr, nullptr, 0, 0)}, "nlQV", false, 1200},
        {"an instrument first row", {row(0, "nlQI", "Quorivane", 800, 400), row(0, nullptr, nullptr, 0, 0)}, "nlQI",
         true, 800},
        {"a later anti-collision row",
         {row(3, "nlQV", "Quorivane", 1200, 600), row(0, "nlAC", "QuorivaneANTICOLLIDE", 900, 300),
          row(0, nullptr, nullptr, 0, 0)},
         "nlAC", true, 900},
        {"an anti-collision first row",
         {row(3, "nlAD", "QuorivaneANTICOLLIDE", 1000, 500), row(0, nullptr, nullptr, 0, 0)}, "nlAD", false, 1000},
        {"a row after the end is not looked at",
         {row(3, "nlQV", "Quorivane", 1200, 600), row(0, nullptr, nullptr, 0, 0),
          row(0, "nlAC", "QuorivaneANTICOLLIDE", 900, 300), row(0, nullptr, nullptr, 0, 0)},
         "nlQV", false, 1200},
    };
    for (const Case& c : cases) {
        const GS_VST_Identity identity = findVstIdentity(c.table.data());
        const std::uint32_t expected = (static_cast<std::uint32_t>(c.id[0]) << 24) |
                                       (static_cast<std::uint32_t>(c.id[1]) << 16) |
                                       (static_cast<std::uint32_t>(c.id[2]) << 8) | static_cast<std::uint32_t>(c.id[3]);
        EXPECT_EQ(identity.uniqueID, expected) << c.what;
        EXPECT_EQ(identity.isInstrument, c.instrument) << c.what;
        EXPECT_EQ(identity.editorWidth, c.width) << c.what;
    }
    const std::vector<GS_PluginDefinition> empty = {row(3, nullptr, "QuorivaneANTICOLLIDE", 1, 1)};
    EXPECT_EQ(findVstIdentity(empty.data()).uniqueID, 0u);
    EXPECT_EQ(findVstIdentity(nullptr).uniqueID, 0u);
    const GS_VST_Identity product = findVstIdentity(GS_PluginDefinitions);
    EXPECT_EQ(product.uniqueID, 0x6E6C5156u);
    EXPECT_EQ(product.editorHeight, 600);
}

// The instrument variant: category 2, the synth flag, and no inputs in "Digital Performer".
TEST_F(VstEffect, InstrumentVariant)
{
    static const GS_PluginDefinition table[] = {
        {0, 0x6E6C5156u, 1, 0, "Quorivane", 0, "nolt", 1, 2, 1, 1200, 600},
        {},
    };
    rigDefinitions() = table;
    for (const char* hostName : {"Digital Performer", "Other"}) {
        HostSettings settings;
        settings.productString = hostName;
        TestHost host(settings);
        std::string log;
        log = captureLog([&] { ASSERT_TRUE(host.create(&rigEntry)); });
        const bool dp = std::strcmp(hostName, "Digital Performer") == 0;
        EXPECT_EQ(host.dispatch(kEffGetPlugCategory), kPlugCategSynth);
        EXPECT_NE(host.effect()->flags & kFlagIsSynth, 0);
        EXPECT_EQ(host.effect()->numInputs, dp ? 0 : 2) << hostName;
        EXPECT_EQ(log.find("fix for Digital Performer VST2 (no inputs)") != std::string::npos, dp) << hostName;
    }
}

// ---------------------------------------------------------------------------------------------
// Identity answers

TEST_F(VstEffect, IdentityTextsAreBounded)
{
    TestHost host;
    ASSERT_TRUE(host.create(&VSTPluginMain));
    struct Case {
        VstInt32 opcode;
        const char* expected;
        std::size_t bound;
    };
    const Case cases[] = {{kEffGetEffectName, "Quorivane", 32},
                          {kEffGetProductString, "Quorivane 1.0.1", 64},
                          {kEffGetVendorString, "nolt", 64}};
    for (const Case& c : cases) {
        gs::vst2host::WrittenText written;
        captureLog([&] { written = host.text(c.opcode); });
        EXPECT_EQ(written.text, c.expected) << c.opcode;
        EXPECT_LE(written.bytesTouched, c.bound) << c.opcode;
    }
    EXPECT_EQ(host.dispatch(kEffGetEffectName, 0, 0, nullptr), 0) << "no buffer, no answer";
    EXPECT_EQ(host.dispatch(kEffGetVendorVersion), 65537);
    EXPECT_EQ(host.dispatch(kEffGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(host.dispatch(kEffGetVstVersion), 2400);
    EXPECT_EQ(host.dispatch(kEffShellGetNextPlugin, 0, 0, std::vector<char>(64).data()), 0);
}

// canDo claims exactly six capabilities and never answers -1; "NKSCallbacks" is answered 1 only
// through the dispatcher.
TEST_F(VstEffect, CanDoAnswers)
{
    TestHost host;
    ASSERT_TRUE(host.create(&VSTPluginMain));
    struct Case {
        const char* text;
        VstIntPtr throughDispatcher;
        VstInt32 direct;
    };
    const Case cases[] = {
        {"receiveVstEvents", 1, 1},    {"receiveVstMidiEvent", 1, 1}, {"receiveVstTimeInfo", 1, 1},
        {"2in2out", 1, 1},             {"plugAsChannelInsert", 1, 1}, {"plugAsSend", 1, 1},
        {"NKSCallbacks", 1, 0},        {"sendVstMidiEvent", 0, 0},    {"bypass", 0, 0},
        {"receiveVstEvents ", 0, 0},   {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.canDo(c.text), c.throughDispatcher) << c.text;
        EXPECT_EQ(effectOf(host)->canDo(const_cast<char*>(c.text)), c.direct) << c.text;
    }
    EXPECT_EQ(host.dispatch(kEffCanDo, 0, 0, nullptr), 0);
}

// ---------------------------------------------------------------------------------------------
// Pins

TEST_F(VstEffect, PinProperties)
{
    TestHost host;
    ASSERT_TRUE(host.create(&VSTPluginMain));
    struct Case {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr answer;
        const char* label;
        const char* shortLabel;
    };
    const Case cases[] = {
        {kEffGetInputProperties, 0, 1, "Quorivane-In0", "Quoriv0"},
        {kEffGetInputProperties, 1, 1, "Quorivane-In1", "Quoriv1"},
        {kEffGetInputProperties, 2, 0, nullptr, nullptr},
        {kEffGetInputProperties, -1, 0, nullptr, nullptr},
        {kEffGetOutputProperties, 0, 1, "Quorivane-Out1", "Quoriv1"},
        {kEffGetOutputProperties, 1, 1, "Quorivane-Out2", "Quoriv2"},
        {kEffGetOutputProperties, 2, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        VstPinProperties pin;
        std::memset(&pin, 0x55, sizeof pin);
        EXPECT_EQ(host.dispatch(c.opcode, c.index, 0, &pin), c.answer) << c.opcode << " " << c.index;
        if (c.label == nullptr) continue;
        EXPECT_STREQ(pin.label, c.label);
        EXPECT_STREQ(pin.shortLabel, c.shortLabel);
        EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    }
}

TEST_F(VstEffect, SideChainPinOfTwoInputBusses)
{
    rigOptions().inputBusses = 2;
    TestHost host;
    ASSERT_TRUE(host.create(&rigEntry));
    EXPECT_EQ(host.effect()->numInputs, 4);
    VstPinProperties pin{};
    ASSERT_EQ(host.dispatch(kEffGetInputProperties, 2, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Quorivane External Sidechain");
    EXPECT_STREQ(pin.shortLabel, "Quoriv2");
    ASSERT_EQ(host.dispatch(kEffGetInputProperties, 3, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Quorivane-In3");
    EXPECT_EQ(host.dispatch(kEffGetInputProperties, 4, 0, &pin), 0);
}

TEST_F(VstEffect, MonoPinsAreNotStereo)
{
    rigOptions().channelsPerBus = 1;
    TestHost host;
    ASSERT_TRUE(host.create(&rigEntry));
    VstPinProperties pin{};
    ASSERT_EQ(host.dispatch(kEffGetOutputProperties, 0, 0, &pin), 1);
    EXPECT_EQ(pin.flags, kVstPinIsActive);
    EXPECT_EQ(host.dispatch(kEffGetOutputProperties, 1, 0, &pin), 0);
}

// ---------------------------------------------------------------------------------------------
// Speaker arrangements

// Host layouts the product can take are copied; others are replaced by the product's own and
// refused.
TEST_F(VstEffect, SpeakerArrangements)
{
    struct Case {
        const char* what;
        VstInt32 inputChannels;
        VstInt32 outputChannels;
        VstIntPtr answer;
        VstInt32 keptInput;
        VstInt32 keptInputType;
        VstInt32 keptOutput;
    };
    const Case cases[] = {
        {"stereo in and out", 2, 2, 1, 2, kSpeakerArrStereo, 2},
        {"an 8-channel input", 8, 2, 0, 2, kSpeakerArrStereo, 2},
        {"a mono output", 2, 1, 1, 2, kSpeakerArrStereo, 1},
        {"a 6-channel output", 2, 6, 0, 2, kSpeakerArrStereo, 2},
        {"a negative channel count", -3, 2, 0, 2, kSpeakerArrStereo, 2},
        {"no input channels: it would render silence", 0, 2, 0, 2, kSpeakerArrStereo, 2},
    };
    for (const Case& c : cases) {
        TestHost host;
        ASSERT_TRUE(host.create(&rigEntry));
        VstSpeakerArrangement input{};
        VstSpeakerArrangement output{};
        input.numChannels = c.inputChannels;
        input.type = c.inputChannels == 0 ? kSpeakerArrEmpty : kSpeakerArrStereo;
        output.numChannels = c.outputChannels;
        output.type = c.outputChannels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
        captureLog([&] {
            EXPECT_EQ(host.dispatch(kEffSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output),
                      c.answer)
                << c.what;
        });
        RigEffect* effect = rigEffectOf(host);
        EXPECT_TRUE(effect->surroundAware) << c.what;
        VstSpeakerArrangement* kept[2] = {};
        EXPECT_EQ(host.dispatch(kEffGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&kept[0]), &kept[1]), 1);
        ASSERT_NE(kept[0], nullptr);
        ASSERT_NE(kept[1], nullptr);
        EXPECT_EQ(kept[0]->numChannels, c.keptInput) << c.what;
        EXPECT_EQ(kept[0]->type, c.keptInputType) << c.what;
        EXPECT_EQ(kept[1]->numChannels, c.keptOutput) << c.what;
    }
}

TEST_F(VstEffect, ArrangementsNeedBothSidesAndAskingMakesSurroundAware)
{
    TestHost host;
    ASSERT_TRUE(host.create(&rigEntry));
    VstSpeakerArrangement output{};
    output.numChannels = 2;
    EXPECT_EQ(host.dispatch(kEffSetSpeakerArrangement, 0, 0, &output), 0);
    EXPECT_FALSE(rigEffectOf(host)->surroundAware);
    VstSpeakerArrangement* kept[2] = {};
    EXPECT_EQ(host.dispatch(kEffGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&kept[0]), &kept[1]), 1);
    EXPECT_TRUE(rigEffectOf(host)->surroundAware);
}

// Guards, by opcode, that a call whose pointer is null writes nothing through it. A call that
// would write there answers 0: an answer of 1 would tell the host it got (or gave) what never
// crossed. A call that had nothing to write there answers as it does with a pointer: a pin that
// exists, the events, the chunk's size (its address is stored only when there is a place for
// it), NKS property info (a host may probe that way), an indexed program name (the answer says
// only that the programs have names). Asking for the arrangements with nowhere to put them
// leaves the channel mapping alone.
TEST_F(VstEffect, CallsWithNullPointersWriteNothing)
{
    TestHost host;
    ASSERT_TRUE(host.create(&rigEntry));
    VstSpeakerArrangement arrangement{};
    arrangement.numChannels = 2;
    VstSpeakerArrangement* kept = nullptr;
    const auto address = [](auto* pointer) { return reinterpret_cast<VstIntPtr>(pointer); };
    const auto bankSize = static_cast<VstIntPtr>(host.getChunk(false).size());
    const auto programSize = static_cast<VstIntPtr>(host.getChunk(true).size());
    ASSERT_GT(bankSize, programSize);
    struct Case {
        const char* what;
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        void* ptr;
        VstIntPtr answer;
    };
    const Case cases[] = {
        {"program name", kEffGetProgramName, 0, 0, nullptr, 0},
        {"set program name", kEffSetProgramName, 0, 0, nullptr, 0},
        {"parameter label", kEffGetParamLabel, 0, 0, nullptr, 0},
        {"parameter display", kEffGetParamDisplay, 0, 0, nullptr, 0},
        {"parameter name", kEffGetParamName, 0, 0, nullptr, 0},
        {"editor rectangle", kEffEditGetRect, 0, 0, nullptr, 0},
        {"bank chunk: its size", kEffGetChunk, 0, 0, nullptr, bankSize},
        {"program chunk: its size", kEffGetChunk, 1, 0, nullptr, programSize},
        {"set chunk", kEffSetChunk, 0, 100, nullptr, 0},
        {"events", kEffProcessEvents, 0, 0, nullptr, 1},
        {"indexed program name", kEffGetProgramNameIndexed, 0, 0, nullptr, 1},
        {"input pin", kEffGetInputProperties, 0, 0, nullptr, 1},
        {"output pin", kEffGetOutputProperties, 0, 0, nullptr, 1},
        {"set arrangement, no input", kEffSetSpeakerArrangement, 0, 0, &arrangement, 0},
        {"set arrangement, no output", kEffSetSpeakerArrangement, 0, address(&arrangement), nullptr, 0},
        {"get arrangement", kEffGetSpeakerArrangement, 0, 0, nullptr, 0},
        {"get arrangement, no input place", kEffGetSpeakerArrangement, 0, 0, &kept, 0},
        {"get arrangement, no output place", kEffGetSpeakerArrangement, 0, address(&kept), nullptr, 0},
        {"effect name", kEffGetEffectName, 0, 0, nullptr, 0},
        {"vendor", kEffGetVendorString, 0, 0, nullptr, 0},
        {"product", kEffGetProductString, 0, 0, nullptr, 0},
        {"can do", kEffCanDo, 0, 0, nullptr, 0},
        {"next shell plug-in", kEffShellGetNextPlugin, 0, 0, nullptr, 0},
        {"NKS property get", kEffVendorSpecific, 0x4E49000C, 0, nullptr, 0},
        {"NKS property info", kEffVendorSpecific, 0x4E69000C, 0, nullptr, 1},
        {"NKS property set", kEffVendorSpecific, 0x6E69000D, 4, nullptr, 0},
    };
    for (const Case& c : cases) {
        kept = nullptr;
        VstIntPtr answer = -1;
        captureLog([&] { answer = host.dispatch(c.opcode, c.index, c.value, c.ptr); });
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(kept, nullptr) << c.what;
    }
    EXPECT_FALSE(rigEffectOf(host)->surroundAware);
}

// The type code of each bus width (beyond 18 channels: user-defined).
TEST(VstArrangementType, ByChannelCount)
{
    const std::pair<std::int32_t, VstInt32> cases[] = {
        {0, -1}, {1, 0},   {2, 1},   {3, 7},   {4, 11},  {5, 14},  {6, 15},  {7, 21},
        {8, 23}, {9, 27},  {11, 27}, {12, 28}, {18, 28}, {19, -2}, {64, -2},
    };
    for (const auto& [channels, type] : cases) EXPECT_EQ(vstArrangementType(channels), type) << channels;
}

// ---------------------------------------------------------------------------------------------
// Editor

// "GUI Scale" of "PCore" scales the editor from 0.7 to 2.0.
TEST_F(VstEffect, EditorSizeFollowsGuiScale)
{
    TestHost host;
    ASSERT_TRUE(host.create(&VSTPluginMain));
    GS_VST_Edit* effect = effectOf(host);
    GS_AudioMan* engine = effect->getEngine();
    const std::int32_t scaleIndex = engine->getParameterIndex("PCore", "GScale");
    ASSERT_GE(scaleIndex, 0);

    struct Case {
        float scale;
        std::int32_t width;
        std::int32_t height;
    };
    const Case cases[] = {{-3, 840, 420}, {-1, 1080, 540}, {0, 1200, 600}, {5, 1800, 900}, {10, 2400, 1200}};
    for (const Case& c : cases) {
        engine->setParameterValue(scaleIndex, false, c.scale);
        ASSERT_EQ(engine->getParameterValue(scaleIndex, false), c.scale);
        std::int32_t width = 0;
        captureLog([&] { width = effect->getSizedWidth(); });
        EXPECT_EQ(width, c.width) << c.scale;
        EXPECT_EQ(effect->getSizedHeight(), c.height) << c.scale;
    }
    EXPECT_EQ(effect->getEditorWidth(), 1200);
    EXPECT_EQ(effect->getEditorHeight(), 600);
}

// Hosts are told of the editor. A parent that is neither our view nor a window of a display
// that opens (here: a display that does not exist) is refused and the effect works on. The
// rectangle is the "GUI Scale" size.
TEST_F(VstEffect, EditorIsClaimedAndRefusesParentsItCannotShowIn)
{
    TestHost host;
    ASSERT_TRUE(host.create(&VSTPluginMain));
    EXPECT_NE(host.effect()->flags & kFlagHasEditor, 0);
    ERect* rect = nullptr;
    EXPECT_EQ(host.dispatch(kEffEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 1200);
    EXPECT_EQ(rect->bottom, 600);
    const gs::test::ScopedEnv noDisplay("DISPLAY", ":65000");
    int window = 0;
    struct Case {
        const char* what;
        void* parent;
        const char* logged;
    };
    const Case cases[] = {
        {"a pointer to an integer", &window, "GS_VST_Editor::open: parent is not a supported view"},
        {"a window id without a display", reinterpret_cast<void*>(std::uintptr_t{0x3a00007}),
         "GS_VST_Editor::open: the X11 window 0x3a00007 refused"},
    };
    auto* editor = dynamic_cast<GS_VST_Editor*>(effectOf(host)->getEditor());
    ASSERT_NE(editor, nullptr);
    for (const Case& c : cases) {
        const std::string log = captureLog([&] { EXPECT_EQ(host.dispatch(kEffEditOpen, 0, 0, c.parent), 0) << c.what; });
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(log.find("Before ViewMan->initialize()"), std::string::npos) << c.what;
        EXPECT_FALSE(editor->isOpen()) << c.what;
        EXPECT_EQ(editor->getViewInterface(), nullptr) << c.what;
        EXPECT_EQ(editor->getX11Window(), nullptr) << c.what;
    }
    host.dispatch(kEffEditIdle);
    host.dispatch(kEffEditClose);
}

// Without our editor nothing else runs the engine's timers or writes what MIDI learn changed on
// the audio thread: every main-thread call does.
TEST_F(VstEffect, MainThreadCallsCatchUpOnDeferredWork)
{
    TestHost host;
    ASSERT_TRUE(host.create(&VSTPluginMain));
    GS_AudioMan* engine = effectOf(host)->getEngine();
    gs::test::learnAssignment(*engine, 21);  // something to store
    GS_EngineParts::record(*engine).midiSettingsPending = true;
    std::string log = captureLog([&] { host.dispatch(kEffGetProgram); });
    EXPECT_FALSE(GS_EngineParts::record(*engine).midiSettingsPending.load());
    EXPECT_NE(log.find("WRITING midiAssignFile"), std::string::npos) << log;

    GS_EngineParts::record(*engine).midiSettingsPending = true;
    VstEvents none{};
    log = captureLog([&] { host.dispatch(kEffProcessEvents, 0, 0, &none); });
    EXPECT_TRUE(GS_EngineParts::record(*engine).midiSettingsPending.load()) << "never on the audio thread";
    GS_EngineParts::record(*engine).midiSettingsPending = false;
}

// ---------------------------------------------------------------------------------------------
// Destruction

TEST_F(VstEffect, ClosingFreesEverything)
{
    TestHost host;
    ASSERT_TRUE(host.create(&VSTPluginMain));
    VstSpeakerArrangement input{};
    input.numChannels = 2;
    VstSpeakerArrangement output{};
    output.numChannels = 1;
    host.dispatch(kEffSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output);
    captureLog([&] { host.close(); });
    EXPECT_EQ(host.effect(), nullptr);
}

// Only the product's last instance stores the MIDI settings (a fresh process, so that the
// instance count starts at 0).
GS_CHILD_SCENARIO(vst_last_instance_stores_midi_settings)
{
    const std::filesystem::path file =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "nolt" / "com.nolt.Quorivane.midiassign.txt";
    TestHost first;
    TestHost second;
    if (!first.create(&VSTPluginMain) || !second.create(&VSTPluginMain)) return 10;
    if (std::filesystem::exists(file)) return 11;
    gs::test::learnAssignment(*effectOf(second)->getEngine(), 7);  // something to store
    first.close();
    if (std::filesystem::exists(file)) return 12;
    second.close();
    return std::filesystem::exists(file) ? 0 : 13;
}

TEST(VstEffectProcess, OnlyTheLastInstanceStoresMidiSettings)
{
    const ChildResult result = runChild("vst_last_instance_stores_midi_settings");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
