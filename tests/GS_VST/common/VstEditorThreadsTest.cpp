// The product's editor, opened through the dispatcher, ticks on the host's GUI thread while
// the audio thread renders and the host's automation thread sets parameters. Built with
// ThreadSanitizer (GS_SANITIZE=thread, label "threads") this finds any value the three threads
// share without an atomic or an order between them; in every build it checks that the output
// stays finite and that the last values reach the host's view of them and the knob.

#include "tests/GS_VST/common/VstTestRig.h"

#include "GS_VST/common/GS_VST_Editor.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GS_View/GS_ViewControl.h"
#include "tests/support/BesideTheEditor.h"
#include "tests/support/BoundControl.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace gs::vst2;
using namespace gs::test;

namespace {

TEST(VstEditorThreads, AudioAndTheAutomationThreadBesideTheTickingEditor)
{
    rigOptions() = RigOptions{};
    rigDefinitions() = nullptr;
    auto harness = std::make_unique<EditorHarness>();
    // The product's skin as installed: its preferences menu asks the engine for the audio
    // preferences, whose answers wait in the message queue for the editor's tick.
    for (const char* script : {"Quorivane.txt", "PreferencesMenu.txt"})
        harness->sandbox().writeScript(script, readFile(std::string(GS_SOURCE_DIR) + "/resources/Scripts/" + script));
    auto host = std::make_unique<TestHost>();
    bool created = false;
    captureLog([&] {
        created = host->create(&VSTPluginMain);
        host->dispatch(kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
        host->dispatch(kEffMainsChanged, 0, 1);
    });
    ASSERT_TRUE(created);
    const VstInt32 feedback = hostIndexOf(*host, "FDN: Feedback");
    const VstInt32 dry = hostIndexOf(*host, "FDN: Dry");
    ASSERT_GE(feedback, 0);
    ASSERT_GE(dry, 0);
    std::int64_t answer = 0;
    const std::string log = harness->openVST2(host->effect(), &answer);
    ASSERT_EQ(answer, 1) << log;

    // Blocks of changing sizes, as some hosts send them: the first that is no multiple of 16
    // makes the audio thread post a message to the editor, whose tick takes it out while the
    // audio thread goes on reading the queue's count as a meter.
    constexpr int kRounds = 300;
    constexpr VstInt32 kFrames = 512;
    std::vector<std::vector<float>> in(2, std::vector<float>(kFrames, 0.0f));
    std::vector<std::vector<float>> out(2, std::vector<float>(kFrames));
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    std::atomic<int> nonFinite{0};
    BesideTheEditor steps;
    steps.render = [&](int round) {
        in[0][0] = in[1][0] = round % 8 == 0 ? 0.5f : 0.0f;
        const VstInt32 frames = 64 + (round * 37) % 400;
        host->processReplacing(inputs, outputs, frames);
        for (VstInt32 k = 0; k < frames; ++k)
            if (!std::isfinite(out[0][k]) || !std::isfinite(out[1][k])) ++nonFinite;
    };
    steps.automate = [&](int round) {
        host->setParameter(feedback, static_cast<float>(round % 10) / 10.0f);
        host->setParameter(dry, static_cast<float>(round % 5) / 5.0f);
    };
    // Now and then the editor asks for an audio preference, as its preferences pane does: the
    // engine's answer waits in the message queue for the next tick.
    GS_View_Interface* view = dynamic_cast<GS_VST_Editor*>(effectOf(*host)->getEditor())->getViewInterface();
    int tick = 0;
    steps.tick = [&] {
        if (tick++ % 3 == 0) view->sendInterComMessage("AudioMan", "COM_REQUEST_AUDIO_PREF", "HQ Default");
        harness->advance(1.0 / 60);
    };
    int ticks = 0;
    captureLog([&] { ticks = runBesideTheEditor(steps, kRounds); });
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(nonFinite.load(), 0);

    // The last values hold for the host, and the next tick shows the feedback on its knob.
    const float last = static_cast<float>((kRounds - 1) % 10) / 10.0f;
    EXPECT_NEAR(host->getParameter(feedback), last, 1e-6);
    captureLog([&] { harness->advance(0.5); });
    GS_AudioMan* engine = effectOf(*host)->getEngine();
    const float plain = engine->getParameterValue(engine->getParameterIndex("FDN", "FB"), false);
    EXPECT_NEAR(plain, 100.0f * last, 1e-3);
    EXPECT_TRUE(showsPlainValue(harness->control("FB Knob"), plain));

    harness->closeVST2();
    captureLog([&] { host.reset(); });
    GS_Cocoa_ViewMan::resetViewUpdateModeForTesting();
    harness.reset();
}

}  // namespace
