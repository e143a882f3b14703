// The VST 2 effect's parameters, program, chunks and engine notifications.

#include "tests/GS_VST/common/VstTestRig.h"
#include "tests/support/LogCapture.h"

#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace gs::vst2;
using namespace gs::test;

namespace {

class VstParameters : public ::testing::Test {
protected:
    void SetUp() override { rigOptions() = RigOptions{}; }

    void make(HostSettings settings = {})
    {
        host = std::make_unique<TestHost>(std::move(settings));
        ASSERT_TRUE(host->create(&rigEntry));
        effect = rigEffectOf(*host);
        engine = effect->rigEngine();
    }

    // The host index of a key module parameter: published, or 10000 + internal.
    VstInt32 hostIndex(KeyParameter parameter)
    {
        const GS_parameter* record = engine->getParamInfo(engine->indexOf(parameter), false);
        return isAutomatable(*record) ? record->publishedIndex : 10000 + record->ParamID;
    }
    float value(KeyParameter parameter) { return engine->getParameterValue(engine->indexOf(parameter), false); }

    std::unique_ptr<TestHost> host;
    RigEffect* effect = nullptr;
    RigEngine* engine = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Values

// Normalised host values over each parameter's range; integers round to the nearest step.
TEST_F(VstParameters, SetParameterMapsTheRange)
{
    make();
    struct Case {
        KeyParameter parameter;
        float normalised;
        float expected;
    };
    const Case cases[] = {
        {kGain, 0.75f, 50.0f},  {kGain, 0.0f, -100.0f}, {kSteps, 0.49f, 1.0f}, {kSteps, 0.2f, 0.0f},
        {kSteps, 0.8f, 2.0f},   {kLevel, 0.5f, 5.0f},    {kHidden, 0.3f, 0.3f}, {kPercent, 1.0f, 100.0f},
    };
    for (const Case& c : cases) {
        host->setParameter(hostIndex(c.parameter), c.normalised);
        EXPECT_FLOAT_EQ(value(c.parameter), c.expected) << c.parameter << " at " << c.normalised;
    }
    EXPECT_GE(hostIndex(kHidden), 10000) << "an internal parameter is reached from 10000 on";
}

TEST_F(VstParameters, SetParameterTellsAnOpenEditor)
{
    make();
    RecordingView* view = attachTestEditor(effect, true);
    host->setParameter(hostIndex(kGain), 0.75f);
    ASSERT_EQ(view->parameters.size(), 1u);
    EXPECT_EQ(view->parameters[0].first, engine->indexOf(kGain));
    EXPECT_EQ(view->parameters[0].second, 50.0f);

    static_cast<TestEditor*>(effect->getEditor())->open = false;
    host->setParameter(hostIndex(kGain), 0.5f);
    EXPECT_EQ(view->parameters.size(), 1u) << "a closed editor hears nothing";
}

// Indices that name nothing and values that are not a number change nothing.
TEST_F(VstParameters, SetParameterRefusesWhatNamesNothing)
{
    make();
    host->setParameter(hostIndex(kGain), 0.75f);
    std::string log = captureLog([&] {
        for (VstInt32 index : {9999, -1, 10000 + 100000}) host->setParameter(index, 0.1f);
        host->setParameter(hostIndex(kGain), std::numeric_limits<float>::quiet_NaN());
    });
    EXPECT_FLOAT_EQ(value(kGain), 50.0f);
    EXPECT_NE(log.find("unknown ParamInfo"), std::string::npos);
}

TEST_F(VstParameters, GetParameterNormalises)
{
    make();
    host->setParameter(hostIndex(kLevel), 0.3f);
    EXPECT_FLOAT_EQ(host->getParameter(hostIndex(kLevel)), 0.3f);
    host->setParameter(hostIndex(kSteps), 0.49f);
    EXPECT_FLOAT_EQ(host->getParameter(hostIndex(kSteps)), 0.5f);
    EXPECT_EQ(host->getParameter(hostIndex(kFlat)), 0.0f) << "a range of one value has no place but 0";
    // Values beyond 0..1 from a host are clamped, and every answer lies in 0..1.
    host->setParameter(hostIndex(kLevel), 7.0f);
    EXPECT_FLOAT_EQ(host->getParameter(hostIndex(kLevel)), 1.0f);
    host->setParameter(hostIndex(kLevel), -3.0f);
    EXPECT_FLOAT_EQ(host->getParameter(hostIndex(kLevel)), 0.0f);
    captureLog([&] { EXPECT_EQ(host->getParameter(9999), 0.0f); });
}

// The product's own parameters by their published names.
TEST(VstProductParameters, DryAndFeedback)
{
    TestHost host;
    ASSERT_TRUE(host.create(&VSTPluginMain));
    const std::int32_t dry = hostIndexOf(host, "FDN: Dry");
    ASSERT_GE(dry, 0);
    EXPECT_GE(hostIndexOf(host, "FDN: Feedback"), 0);
    host.setParameter(dry, 0.5f);
    GS_AudioMan* engine = effectOf(host)->getEngine();
    EXPECT_FLOAT_EQ(engine->getParameterValue(engine->getParameterIndex("FDN", "Dry"), false), 50.0f);
    EXPECT_EQ(host.text(kEffGetParamDisplay, dry).text, "50.00");
    EXPECT_EQ(host.text(kEffGetParamLabel, dry).text, "%");
}

// ---------------------------------------------------------------------------------------------
// Texts

TEST_F(VstParameters, Labels)
{
    make();
    struct Case {
        KeyParameter parameter;
        const char* label;
    };
    const Case cases[] = {{kGain, "%"}, {kPercent, "%"}, {kLevel, "dB"}, {kSteps, ""}, {kFlat, ""}};
    for (const Case& c : cases) {
        const auto written = host->text(kEffGetParamLabel, hostIndex(c.parameter));
        EXPECT_EQ(written.text, c.label) << c.parameter;
        EXPECT_LE(written.bytesTouched, 32u);
    }
    std::string log = captureLog([&] { EXPECT_EQ(host->text(kEffGetParamLabel, 9999).text, "unit"); });
    EXPECT_NE(log.find("Warning: GS_VST_base::getParameterLabel paramInfo is null. That's unexpected!"),
              std::string::npos);
}

TEST_F(VstParameters, Displays)
{
    make();
    struct Case {
        KeyParameter parameter;
        float normalised;
        const char* display;
    };
    const Case cases[] = {
        {kSwitch, 1.0f, "On"}, {kSwitch, 0.0f, "Off"}, {kGain, 0.75f, "50.00"},
        {kSteps, 0.5f, "1.00"}, {kLevel, 0.25f, "2.50"},
    };
    for (const Case& c : cases) {
        host->setParameter(hostIndex(c.parameter), c.normalised);
        EXPECT_EQ(host->text(kEffGetParamDisplay, hostIndex(c.parameter)).text, c.display) << c.parameter;
    }
    captureLog([&] { EXPECT_EQ(host->text(kEffGetParamDisplay, 9999).text, "0.00"); });
}

// "module: long name", or the short name when that reaches 24 characters.
TEST_F(VstParameters, Names)
{
    make();
    EXPECT_EQ(host->text(kEffGetParamName, hostIndex(kGain)).text, "MIDI: Gain");
    EXPECT_EQ(host->text(kEffGetParamName, hostIndex(kLong)).text, "MIDI: LngNm");
    EXPECT_EQ(host->text(kEffGetParamName, hostIndex(kHidden)).text, "MIDI: Hidden");
    std::string log = captureLog([&] {
        const auto written = host->text(kEffGetParamName, 9999);
        EXPECT_EQ(written.bytesTouched, 0u) << "nothing written";
    });
    for (VstInt32 i = 0; i < host->effect()->numParams; ++i) EXPECT_LE(host->text(kEffGetParamName, i).bytesTouched, 32u);
}

// ---------------------------------------------------------------------------------------------
// Program

TEST_F(VstParameters, ProgramNameReachesHostAndEditor)
{
    make();
    RecordingView* view = attachTestEditor(effect, true);
    host->clearCalls();
    char name[] = "Big Hall";
    host->dispatch(kEffSetProgramName, 0, 0, name);
    EXPECT_EQ(host->text(kEffGetProgramName).text, "Big Hall");
    EXPECT_EQ(host->count(kHostUpdateDisplay), 1);
    EXPECT_EQ(view->presetNames, std::vector<std::string>{"Big Hall"});

    host->dispatch(kEffSetProgramName, 0, 0, name);
    EXPECT_EQ(host->count(kHostUpdateDisplay), 1) << "the same name again changes nothing";
    EXPECT_EQ(view->presetNames.size(), 1u);

    char indexed[64] = {};
    EXPECT_EQ(host->dispatch(kEffGetProgramNameIndexed, 7, 0, indexed), 1);
    EXPECT_STREQ(indexed, "Big Hall");
    host->dispatch(kEffSetProgram, 0, 0);
    EXPECT_EQ(host->dispatch(kEffGetProgram), 0);

    static_cast<TestEditor*>(effect->getEditor())->open = false;
    char other[] = "Small Room";
    host->dispatch(kEffSetProgramName, 0, 0, other);
    EXPECT_EQ(host->text(kEffGetProgramName).text, "Small Room");
    EXPECT_EQ(host->count(kHostUpdateDisplay), 2);
    EXPECT_EQ(view->presetNames.size(), 1u) << "a closed editor hears nothing";
}

// What the host is shown of a program name.
TEST_F(VstParameters, ProgramNameAsShown)
{
    struct Case {
        const char* what;
        const char* hostName;
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"23 characters", "TestHost", std::string(23, 'a'), std::string(23, 'a')},
        {"24 characters", "TestHost", std::string(24, 'b'), std::string(20, 'b') + "..."},
        {"30 characters", "TestHost", "abcdefghijklmnopqrstuvwxyz1234", "abcdefghijklmnopqrst..."},
        {"0xAB in Tracktion", "Tracktion", "Hall \xAB" "1\xAB", "Hall _1_"},
        {"0xAB elsewhere", "TestHost", "Hall \xAB", "Hall \xAB"},
    };
    for (const Case& c : cases) {
        HostSettings settings;
        settings.productString = c.hostName;
        make(settings);
        std::string name = c.name;
        host->dispatch(kEffSetProgramName, 0, 0, name.data());
        const auto written = host->text(kEffGetProgramName);
        EXPECT_EQ(written.text, c.shown) << c.what;
        EXPECT_LE(written.bytesTouched, 24u) << c.what;
    }
}

TEST_F(VstParameters, LongProgramNamesAreKeptTo63Characters)
{
    make();
    std::string name(100, 'x');
    host->dispatch(kEffSetProgramName, 0, 0, name.data());
    EXPECT_EQ(std::string(effect->getCurrentProgramName()), std::string(63, 'x'));
}

// ---------------------------------------------------------------------------------------------
// Chunks

TEST_F(VstParameters, BankChunkCarriesTheProgramName)
{
    TestHost product;
    ASSERT_TRUE(product.create(&VSTPluginMain));
    const std::string bank = product.getChunk(false);
    EXPECT_EQ(bank.rfind("#pgm=initialize\n#GS=Quorivane\n", 0), 0u) << bank.substr(0, 80);
    const std::string single = product.getChunk(true);
    EXPECT_EQ(single.rfind("#GS=Quorivane\n", 0), 0u) << single.substr(0, 80);

    char name[] = "abcdefghijklmnopqrstuvwxyz1234";
    product.dispatch(kEffSetProgramName, 0, 0, name);
    EXPECT_EQ(product.getChunk(false).rfind("#pgm=abcdefghijklmnopqrst...\n", 0), 0u);
}

// Save, load, save again: the same bytes; the loaded header names the program.
TEST_F(VstParameters, ChunkRoundTrip)
{
    make();
    host->setParameter(hostIndex(kGain), 0.75f);
    char name[] = "Big Hall";
    host->dispatch(kEffSetProgramName, 0, 0, name);
    const std::string saved = host->getChunk(false);

    make();
    EXPECT_EQ(host->setChunk(saved), 1);
    EXPECT_EQ(effect->getCurrentProgramName(), "Big Hall");
    EXPECT_FLOAT_EQ(value(kGain), 50.0f);
    EXPECT_EQ(host->getChunk(false), saved);
}

// Chunks of 8 bytes or fewer hold no state and are refused (answered 0, logged, the program
// name untouched); from 9 bytes on the chunk is applied and answered 1.
TEST_F(VstParameters, ShortChunksAreRefused)
{
    make();
    struct Case {
        std::string bytes;
        bool applied;
    };
    const Case cases[] = {{"", false}, {"#pgm=", false}, {"#pgm=abc", false}, {"#pgm=abcd", true}};
    for (const Case& c : cases) {
        engine->states.clear();
        const std::string log = captureLog([&] { EXPECT_EQ(host->setChunk(c.bytes), c.applied ? 1 : 0) << c.bytes; });
        EXPECT_EQ(engine->states.size(), c.applied ? 1u : 0u) << c.bytes;
        EXPECT_EQ(log.find("setChunk refused") != std::string::npos, !c.applied) << c.bytes << ": " << log;
    }
    EXPECT_EQ(effect->getCurrentProgramName(), "abcd") << "the header ends at the chunk's end";
    captureLog([&] { EXPECT_EQ(host->dispatch(kEffSetChunk, 0, 100, nullptr), 0); });
}

// A chunk beyond the state cap (64 MiB) is refused before a byte of it is read: answered 0,
// the program name and the engine's state untouched.
TEST_F(VstParameters, ChunksBeyondTheCapAreRefused)
{
    make();
    engine->states.clear();
    const std::string name = effect->getCurrentProgramName();
    std::string head = "#pgm=Huge\n";
    struct Case {
        const char* what;
        VstIntPtr size;
    };
    const Case cases[] = {
        {"one byte over the cap", static_cast<VstIntPtr>(GS_FileView::kStateChunkCap) + 1},
        {"beyond 32 bits", VstIntPtr{1} << 40},
    };
    for (const Case& c : cases) {
        const std::string log =
            captureLog([&] { EXPECT_EQ(host->dispatch(kEffSetChunk, 0, c.size, head.data()), 0) << c.what; });
        EXPECT_NE(log.find("setChunk refused"), std::string::npos) << c.what << ": " << log;
    }
    EXPECT_TRUE(engine->states.empty());
    EXPECT_EQ(effect->getCurrentProgramName(), name);
}

// The header's name: up to the line feed, at most 255 bytes, never beyond the chunk.
TEST_F(VstParameters, ChunkHeaders)
{
    struct Case {
        const char* what;
        std::string chunk;
        std::string name;
    };
    const Case cases[] = {
        {"a name and a line feed", "#pgm=Big Hall\n#GS=Quorivane\n", "Big Hall"},
        {"no header", "#GS=Quorivane\nxx\n", "initialize"},
        {"an empty name", "#pgm=\n#GS=Quorivane\n", ""},
        {"no line feed within 255 bytes", "#pgm=" + std::string(300, 'n'), std::string(63, 'n')},
        {"a line feed after 255 bytes", "#pgm=" + std::string(255, 'm') + "\n", std::string(63, 'm')},
    };
    for (const Case& c : cases) {
        make();
        host->clearCalls();
        captureLog([&] { EXPECT_EQ(host->setChunk(c.chunk), 1) << c.what; });
        EXPECT_EQ(std::string(effect->getCurrentProgramName()), c.name) << c.what;
    }
}

// A restore within 1.5 seconds of creation is the loading of a project.
TEST_F(VstParameters, ProjectLoadWindow)
{
    ManualSeconds clock;
    struct Case {
        double after;
        bool projectLoad;
    };
    const Case cases[] = {{0.0, true}, {1.0, true}, {1.49, true}, {1.5, false}, {2.0, false}};
    for (const Case& c : cases) {
        make();
        const std::string chunk = host->getChunk(false);
        clock.advance(c.after);
        engine->getProcessDescription()->stored = false;
        engine->states.clear();
        captureLog([&] { host->setChunk(chunk); });
        ASSERT_EQ(engine->states.size(), 1u);
        EXPECT_EQ(engine->states[0].second, c.projectLoad) << c.after;
        EXPECT_EQ(engine->getProcessDescription()->stored, c.projectLoad) << c.after;
    }
}

// After a restore: an open editor shows the preset and its name, and message kStateRestored goes
// out.
TEST_F(VstParameters, RestoreTellsTheEditorAndTheEngine)
{
    make();
    RecordingView* view = attachTestEditor(effect, true);
    const std::string body = host->getChunk(true);
    engine->messages.clear();
    host->clearCalls();
    host->setChunk("#pgm=Big Hall\n" + body);
    EXPECT_EQ(view->presetChanges, 1);
    EXPECT_EQ(view->presetNames, (std::vector<std::string>{"Big Hall", "Big Hall"}));
    EXPECT_EQ(host->count(kHostUpdateDisplay), 2) << "by the new name and by the header";
    bool sent = false;
    for (const auto& [message, argument] : engine->messages) {
        if (message == GS_Message::kStateRestored) sent = argument == 0;
    }
    EXPECT_TRUE(sent);

    view->presetNames.clear();
    std::string log = captureLog([&] { host->setChunk("#pgm=...\n" + body); });
    EXPECT_NE(log.find("Program Name is ..."), std::string::npos);
    EXPECT_EQ(view->presetNames, std::vector<std::string>{"..."}) << "only the name change itself";

    view->presetNames.clear();
    host->setChunk(body);
    EXPECT_TRUE(view->presetNames.empty()) << "no header, no name";
}

// ---------------------------------------------------------------------------------------------
// Engine notifications

// Kind 1: a parameter's value goes back through the effect's own setParameter; the host is not
// told. Complex data goes only to an open editor.
TEST_F(VstParameters, ParameterNotifications)
{
    make();
    RecordingView* view = attachTestEditor(effect, true);
    engine->setParameterValue(engine->indexOf(kGain), false, 20.0f);
    host->clearCalls();
    effect->handleHostNotification(1, engine->indexOf(kGain));
    ASSERT_EQ(view->parameters.size(), 1u);
    EXPECT_EQ(view->parameters[0].first, engine->indexOf(kGain));
    EXPECT_FLOAT_EQ(view->parameters[0].second, 20.0f);
    EXPECT_FLOAT_EQ(value(kGain), 20.0f);
    EXPECT_TRUE(host->calls().empty()) << "the host is not told";

    engine->setParameterValue(engine->indexOf(kHidden), false, 0.25f);
    effect->handleHostNotification(1, engine->indexOf(kHidden));
    EXPECT_FLOAT_EQ(value(kHidden), 0.25f);

    view->parameters.clear();
    effect->handleHostNotification(1, engine->indexOf(kKeyState));
    ASSERT_EQ(view->data.size(), 3u);
    EXPECT_EQ(view->data[2].first, engine->indexOf(kKeyState));
    EXPECT_EQ(view->data[2].second, engine->keys->block()->keys);

    static_cast<TestEditor*>(effect->getEditor())->open = false;
    effect->handleHostNotification(1, engine->indexOf(kKeyState));
    EXPECT_EQ(view->data.size(), 3u);
    captureLog([&] { effect->handleHostNotification(1, 100000); });
}

TEST_F(VstParameters, PresetAndLatencyNotifications)
{
    make();
    engine->setPresetName("Dark Room");
    host->clearCalls();
    effect->handleHostNotification(2, 0);
    EXPECT_EQ(effect->getCurrentProgramName(), "Dark Room");

    engine->getProcessDescription()->latencySamples = 321;
    const std::string log = captureLog([&] { effect->handleHostNotification(3, 321); });
    EXPECT_NE(log.find("Quorivane VST telling TestHost about 321 samples latency"), std::string::npos) << log;
    EXPECT_EQ(host->effect()->initialDelay, 321);
    EXPECT_EQ(host->count(kHostIOChanged), 1);

    host->clearCalls();
    effect->handleHostNotification(8, 0);
    EXPECT_TRUE(host->calls().empty());
}

}  // namespace
