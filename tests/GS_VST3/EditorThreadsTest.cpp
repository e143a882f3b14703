// The attached editor ticks on the host's main thread while the audio thread processes blocks
// (with parameter changes inside them) and a host thread sets parameters through the
// controller. Built with ThreadSanitizer (GS_SANITIZE=thread, label "threads") this finds any
// value the three threads share without an atomic or an order between them; in every build it
// checks that the output stays finite and that the last values reach the engine and the knob.

#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "tests/GS_VST3/VST3EditorRig.h"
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

namespace {

using namespace gs::vst3;
using gs::test::captureLog;

TEST(Vst3EditorThreads, AudioAndAHostThreadBesideTheTickingEditor)
{
    gs::test::EditorHarness harness;
    ASSERT_TRUE(harness.sandbox().ready());
    // The product's skin as installed: its preferences menu asks the engine for the audio
    // preferences, whose answers wait in the message queue for the editor's tick.
    gs::test::ProductEditorRig editor;
    ASSERT_NO_FATAL_FAILURE(gs::test::openProductEditor(harness, {"Quorivane.txt", "PreferencesMenu.txt"}, editor));
    gs::test::Vst3Rig* rig = editor.rig.get();
    GS_VST3_ViewInterface* view = editor.view;

    const ParamID feedback = editor.idOf("Feedback");
    const ParamID wet = editor.idOf("Wet");
    const ParamID dry = editor.idOf("Dry");
    ASSERT_GE(static_cast<std::int32_t>(feedback), 0);
    ASSERT_GE(static_cast<std::int32_t>(wet), 0);
    ASSERT_GE(static_cast<std::int32_t>(dry), 0);

    // Blocks of changing sizes, as some hosts send them: the first that is no multiple of 16
    // makes the audio thread post a message to the editor, whose tick takes it out while the
    // audio thread goes on reading the queue's count as a meter.
    constexpr int kRounds = 300;
    std::atomic<int> nonFinite{0};
    gs::test::BesideTheEditor steps;
    steps.render = [&](int round) {
        for (std::size_t k = 0; k < rig->inputLeft.size(); ++k)
            rig->inputLeft[k] = rig->inputRight[k] = (round + static_cast<int>(k)) % 97 == 0 ? 0.5f : 0.0f;
        rig->changes->add(dry, 0, (round % 5) / 5.0);
        const int frames = 64 + (round * 37) % 400;
        rig->block(frames);
        for (std::size_t k = 0; k < static_cast<std::size_t>(frames); ++k)
            if (!std::isfinite(rig->outputLeft[k]) || !std::isfinite(rig->outputRight[k])) ++nonFinite;
    };
    steps.automate = [&](int round) {
        rig->controller()->setParamNormalized(feedback, (round % 10) / 10.0);
        rig->controller()->setParamNormalized(wet, (round % 7) / 7.0);
    };
    // Now and then the editor asks for an audio preference, as its preferences pane does: the
    // engine's answer waits in the message queue for the next tick.
    int tick = 0;
    steps.tick = [&] {
        if (tick++ % 3 == 0) view->sendInterComMessage("AudioMan", "COM_REQUEST_AUDIO_PREF", "HQ Default");
        harness.advance(1.0 / 60);
    };
    int ticks = 0;
    captureLog([&] { ticks = gs::test::runBesideTheEditor(steps, kRounds); });
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(nonFinite.load(), 0);

    // The last values hold in the controller and the engine, and the next tick shows them.
    const double last = ((kRounds - 1) % 10) / 10.0;
    EXPECT_NEAR(rig->controller()->getParamNormalized(feedback), last, 1e-6);
    EXPECT_NEAR(rig->value("FDN", "FB"), 100.0 * last, 1e-3);
    captureLog([&] { harness.advance(0.5); });
    EXPECT_FALSE(view->hasPendingParameterChanges());
    EXPECT_TRUE(gs::test::showsPlainValue(harness.control("FB Knob"), rig->value("FDN", "FB")));

    gs::test::closeProductEditor(harness, editor);
}

}  // namespace
