// The editor's tick reads engine values only when the engine counted a change since the tick
// before: an idle tick reads none, and each kind of writer (the host, the editor, state and
// program loads, ramps, XY offsets, meta updates, meters) is seen by the next tick, whatever
// thread it wrote on. Built with ThreadSanitizer (label "threads") the last case is the race
// check of the count beside the audio and host threads.

#include "GS_View/Controls/text/GS_View_ValueDisplay.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_SharedValue.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/GlimmersetFrame/ParaManTestRig.h"
#include "tests/support/BesideTheEditor.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::kAllLayers;

// An interface over the rig's engine that reads each value where the module reads it, as a
// word shared with the audio thread, and counts its reads.
class CountingView : public gs::test::InProcessView {
public:
    using InProcessView::InProcessView;
    void* getParameterValuePointer(std::int32_t index) override
    {
        reads.fetch_add(1, std::memory_order_relaxed);
        GS_ParaMan* paraMan = getAudioMan()->getParaMan();
        const void* field = paraMan->getValuePointer(index);
        if (field == nullptr) return nullptr;
        const std::uint32_t word = gs::readShared(*static_cast<const std::uint32_t*>(field));
        cell = isIntegerKind(paraMan->getParameterRecords()[index].type)
                   ? static_cast<float>(std::bit_cast<std::int32_t>(word))
                   : std::bit_cast<float>(word);
        return &cell;
    }
    std::atomic<int> reads{0};

private:
    float cell = 0;
};

// An editor of four value displays over a hand-built engine with one XY axis aimed by one
// cell, and values of each kind its writers treat apart.
class EditorValuePoll : public testing::Test {
protected:
    enum : std::int32_t { plain, smooth, wide, level, kDisplays };
    static constexpr int kSettlingTicks = 20;

    void SetUp() override
    {
        gs::test::RigOptions options;
        options.rows = 1;
        options.columns = 1;
        rig = std::make_unique<gs::test::ParaManRig>(options);
        module = rig->addModule("Tst: Test");
        module->add("Plain", "Plain", k_float, -10, 10, 0);
        module->add("Smooth", "Smooth", k_float, 0, 1, 0, GS_ParamFlags::smoothed);
        module->add("Wide", "Wide", k_float, -1000, 1000, 0, GS_ParamFlags::meta);
        module->add("Level", "Level", k_meter, 0, 1, 0);
        installEditor();
        captureLog([&] {
            rig->engage();
            rig->blocks(1);  // ends the set-up's immediate sets
            view = std::make_unique<CountingView>(rig->engine.get());
            viewMan = std::make_unique<gs::test::EditorRootsViewMan>(view.get());
            viewMan->registerControlTypes();
            viewMan->buildRoots();
            for (std::int32_t d = 0; d < kDisplays; ++d) {
                GS_Rect rect{10, 10 + 20.0f * static_cast<float>(d), 80, 16};
                auto* display = dynamic_cast<GS_View_ValueDisplay*>(viewMan->createControl("ValueDisplay", &rect));
                ASSERT_NE(display, nullptr);
                viewMan->setupRoot->addChildControl(display, kAllLayers, false);
                display->setVisible(true, kAllLayers, false);
                display->setEditMode(false);
                display->connectParameterPort(0, view->getParamInfo(at(d), false));
                displays.push_back(display);
            }
        });
        // The editor's own first redraws (they read values to draw them) are over.
        for (int i = 0; i < kSettlingTicks; ++i) tick();
    }
    void TearDown() override
    {
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
            view.reset();
            rig.reset();
        });
    }

    std::int32_t at(std::int32_t n) const { return rig->index(module, n); }
    std::int32_t axis() const { return rig->paraMan->ownIndex(0); }
    std::int32_t cellTarget() const { return rig->paraMan->ownIndex(1); }
    // The value the module reads for display d's parameter.
    float field(std::int32_t d) const { return module->floatValue(d); }
    // One editor tick; answers the values it read.
    int tick()
    {
        view->reads = 0;
        captureLog([&] { viewMan->timerTick(); });
        return view->reads.load();
    }
    static void onAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

    std::unique_ptr<gs::test::ParaManRig> rig;
    gs::test::RigModule* module = nullptr;
    std::unique_ptr<CountingView> view;
    std::unique_ptr<gs::test::EditorRootsViewMan> viewMan;
    std::vector<GS_View_ValueDisplay*> displays;
};

TEST_F(EditorValuePoll, AnIdleTickReadsNothingAndTheNextTickSeesEveryWriter)
{
    GS_ParaMan& m = *rig->paraMan;
    std::string blob;
    std::vector<std::uint8_t> program;
    struct Writer {
        const char* what;
        std::int32_t display;
        float shown;  // what the display shows after the next tick
        std::function<void()> write;
    };
    const Writer writers[] = {
        {"host automation, on the host's thread", plain, 7,
         [&] { onAnotherThread([&] { rig->engine->setParameterValue(at(plain), false, 7); }); }},
        {"the editor", plain, -3,
         [&] {
             const float v = -3;
             view->view_setParameter(at(plain), &v);
         }},
        {"a state load", plain, 5,
         [&] {
             std::int32_t size = 0;
             rig->set(at(plain), 5, true);
             const char* bytes = m.getStateInfo(&size, 0, nullptr);
             blob.assign(bytes, static_cast<std::size_t>(size));
             const std::uint8_t* snapshot = m.getBinaryState(&size);
             program.assign(snapshot, snapshot + size);
             rig->set(at(plain), 1, true);
             tick();
             m.setStateInfo(blob.data(), static_cast<std::int32_t>(blob.size()), 0);
         }},
        {"a program, on the audio thread", plain, 5,
         [&] {
             rig->set(at(plain), 2, true);
             tick();
             onAnotherThread([&] { m.setBinaryState(program.data(), static_cast<std::int32_t>(program.size())); });
         }},
        {"a ramp's first blocks, on the audio thread", smooth, 10.0f / GS_ParaMan::kRampSteps,
         [&] {
             onAnotherThread([&] { rig->blocks(1); });  // ends the program's immediate sets
             rig->set(at(smooth), 1);
             tick();
             onAnotherThread([&] { rig->blocks(10); });
         }},
        {"the ramp's last blocks", smooth, 1, [&] { onAnotherThread([&] { rig->blocks(45); }); }},
        {"an XY offset, applied on the audio thread", wide, 50,
         [&] {
             rig->set(cellTarget(), static_cast<float>(at(wide)), true);
             rig->set(axis(), 100, true);
             tick();
             onAnotherThread([&] { rig->blocks(1); });
         }},
        {"a meta update", wide, 0, [&] { m.updateMetaParameters(); }},
        {"a meter the audio thread's poll found", level, 0.25f,
         [&] {
             onAnotherThread([&] {
                 gs::writeShared(*reinterpret_cast<float*>(module->bytes(level)), 0.25f);
                 m.pollMeterParameters(1 << 20);
             });
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(tick(), 0) << "an idle tick";
        w.write();
        EXPECT_GT(tick(), 0);
        EXPECT_NEAR(field(w.display), w.shown, 1e-5);
        EXPECT_FLOAT_EQ(displays[w.display]->getShownValue(), field(w.display));
    }
}

// A display that was hidden while its value changed, and a display bound anew, read their
// values at the next tick although the engine counted nothing since.
TEST_F(EditorValuePoll, ADisplayShownAgainOrBoundAnewReadsAtTheNextTick)
{
    captureLog([&] { displays[plain]->setVisible(false, kAllLayers, false); });
    rig->set(at(plain), 6, true);
    tick();
    EXPECT_FLOAT_EQ(displays[plain]->getShownValue(), 0.0f) << "hidden: not read";
    EXPECT_EQ(tick(), 0);
    captureLog([&] { displays[plain]->setVisible(true, kAllLayers, false); });
    EXPECT_GT(tick(), 0);
    EXPECT_FLOAT_EQ(displays[plain]->getShownValue(), 6.0f);
    EXPECT_EQ(tick(), 0);
    captureLog([&] { displays[level]->connectParameterPort(0, view->getParamInfo(at(plain), false)); });
    tick();
    EXPECT_FLOAT_EQ(displays[level]->getShownValue(), 6.0f);
}

// The race check: the editor ticks while the audio thread renders blocks (a ramp under way,
// meters polled) and the host's thread sets values; every tick reads only shared words, and
// the tick after both threads ended shows their last writes.
TEST_F(EditorValuePoll, TheTickBesideTheAudioAndHostThreadsShowsTheLastWrites)
{
    constexpr int kRounds = 400;
    GS_ParaMan& m = *rig->paraMan;
    // Each round waits for a share of the ticks, so that the three threads interleave however
    // the machine schedules them.
    std::atomic<int> ticked{0};
    const auto keepPace = [&](int round) {
        while (ticked.load() < round / 8) std::this_thread::yield();
    };
    gs::test::BesideTheEditor steps;
    steps.render = [&](int round) {
        keepPace(round);
        gs::writeShared(*reinterpret_cast<float*>(module->bytes(level)), static_cast<float>(round % 4) / 4.0f);
        m.processBlock(nullptr, nullptr, nullptr, nullptr);
        m.pollMeterParameters(1 << 20);
    };
    steps.automate = [&](int round) {
        keepPace(round);
        rig->engine->setParameterValue(at(plain), false, static_cast<float>(round % 20) - 9.5f);
        rig->engine->setParameterValue(at(smooth), false, static_cast<float>(round % 2));
    };
    steps.tick = [&] {
        captureLog([&] { viewMan->timerTick(); });
        ++ticked;
    };
    EXPECT_GE(gs::test::runBesideTheEditor(steps, kRounds), kRounds / 8);
    // The last ramp ends in blocks of this thread now, each seen by a tick.
    for (int block = 0; block < GS_ParaMan::kRampSteps; ++block) {
        m.processBlock(nullptr, nullptr, nullptr, nullptr);
        tick();
    }
    EXPECT_FLOAT_EQ(displays[plain]->getShownValue(), field(plain));
    EXPECT_FLOAT_EQ(displays[plain]->getShownValue(), static_cast<float>((kRounds - 1) % 20) - 9.5f);
    EXPECT_FLOAT_EQ(displays[smooth]->getShownValue(), field(smooth));
    EXPECT_FLOAT_EQ(displays[smooth]->getShownValue(), static_cast<float>((kRounds - 1) % 2));
    EXPECT_FLOAT_EQ(displays[level]->getShownValue(), field(level));
    EXPECT_EQ(tick(), 0);
}

}  // namespace
