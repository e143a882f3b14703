// The count of value changes an editor reads before it polls: every writer of a value counts,
// on whatever thread it writes, and nothing that only reads or finds nothing to do does.

#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "tests/GlimmersetFrame/ParaManTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::ParaManRig;
using gs::test::RigModule;
using gs::test::RigOptions;

// One XY axis with one cell, and a module with a value of each kind a writer treats apart.
struct CountRig {
    enum : std::int32_t { plain, smooth, wide, text, level };

    CountRig() : rig(options())
    {
        module = rig.addModule("Tst: Test");
        module->add("Plain", "Plain", k_float, -10, 10, 0);
        module->add("Smooth", "Smooth", k_float, 0, 1, 0, GS_ParamFlags::smoothed);
        module->add("Wide", "Wide", k_float, -1000, 1000, 0, GS_ParamFlags::meta);
        module->add("Text", "Text", k_complexText, 0, 64, 0);
        module->add("Level", "Level", k_meter, 0, 1, 0);
        captureLog([&] { rig.engage(); });
    }
    static RigOptions options()
    {
        RigOptions o;
        o.rows = 1;
        o.columns = 1;
        return o;
    }
    std::int32_t at(std::int32_t n) const { return rig.index(module, n); }
    // The axis, and the target parameter of its one cell.
    std::int32_t axis() const { return rig.paraMan->ownIndex(0); }
    std::int32_t cellTarget() const { return rig.paraMan->ownIndex(1); }
    std::uint32_t count() const { return rig.paraMan->valueChanges(); }
    // Whether `step` made the count move.
    bool counts(const std::function<void()>& step)
    {
        const std::uint32_t before = count();
        captureLog(step);
        return count() != before;
    }

    ParaManRig rig;
    RigModule* module = nullptr;
};

TEST(ParaManValueChanges, EveryWriterCountsAndReadersDoNot)
{
    CountRig r;
    GS_ParaMan& m = *r.rig.paraMan;
    std::string blob;
    std::vector<std::uint8_t> program;
    struct Step {
        const char* what;
        std::function<void()> step;
        bool counts;
    };
    // In order: each step starts from what the ones before left.
    const Step steps[] = {
        {"a set by the host or the editor", [&] { r.rig.set(r.at(CountRig::plain), 3, true); }, true},
        {"a set from another thread",
         [&] { std::thread([&] { r.rig.set(r.at(CountRig::plain), 4, true); }).join(); }, true},
        {"a set to the value it has", [&] { r.rig.set(r.at(CountRig::plain), 4, true); }, true},
        {"a text", [&] { m.setParameterValueComplex(r.at(CountRig::text), "abc", 4); }, true},
        {"reading values, a state and a program",
         [&] {
             std::int32_t size = 0;
             const char* bytes = m.getStateInfo(&size, 0, nullptr);
             blob.assign(bytes, static_cast<std::size_t>(size));
             const std::uint8_t* snapshot = m.getBinaryState(&size);
             program.assign(snapshot, snapshot + size);
             (void)m.getParameterValue(r.at(CountRig::plain), false);
         },
         false},
        {"a state load", [&] { m.setStateInfo(blob.data(), static_cast<std::int32_t>(blob.size()), 0); }, true},
        {"a program", [&] { m.setBinaryState(program.data(), static_cast<std::int32_t>(program.size())); }, true},
        {"the block after a load, with nothing moving", [&] { r.rig.blocks(2); }, false},
        {"a cell aimed and an axis moved", [&] {
             r.rig.set(r.cellTarget(), static_cast<float>(r.at(CountRig::wide)), true);
             r.rig.set(r.axis(), 100, true);
         }, true},
        {"the block that applies the axis's offset", [&] { r.rig.blocks(1); }, true},
        {"a block that applies the same offset again", [&] { r.rig.blocks(1); }, false},
        {"the meta parameters' base values restored", [&] { m.updateMetaParameters(); }, true},
        {"a restore with nothing to restore", [&] { m.updateMetaParameters(); }, false},
        {"a meter that changed, found by the poll",
         [&] {
             r.module->setFloat(CountRig::level, 0.5f);
             m.pollMeterParameters(1 << 20);
         },
         true},
        {"a poll that finds no meter changed", [&] { m.pollMeterParameters(1 << 20); }, false},
        {"a complex parameter noted for the editor", [&] { m.noteTouchedParameter(r.at(CountRig::text)); }, true},
        {"a state version", [&] { m.setStateVersion(7, true); }, true},
    };
    for (const Step& s : steps) EXPECT_EQ(r.counts(s.step), s.counts) << s.what;
    EXPECT_FLOAT_EQ(r.module->floatValue(CountRig::plain), 4.0f) << "the program put back what it held";
}

// A ramp writes on each of its 50 blocks, each counted; the block after its end writes nothing.
TEST(ParaManValueChanges, EachBlockOfARampCounts)
{
    CountRig r;
    const std::int32_t smooth = r.at(CountRig::smooth);
    r.rig.blocks(1);  // the block that ends the set-up's immediate sets
    EXPECT_TRUE(r.counts([&] { r.rig.set(smooth, 1); }));
    std::vector<float> shown;
    for (std::int32_t block = 0; block < GS_ParaMan::kRampSteps; ++block) {
        EXPECT_TRUE(r.counts([&] { r.rig.blocks(1); })) << "block " << block;
        shown.push_back(r.module->floatValue(CountRig::smooth));
    }
    EXPECT_FLOAT_EQ(shown.back(), 1.0f);
    EXPECT_LT(shown.front(), shown.back());
    EXPECT_FALSE(r.counts([&] { r.rig.blocks(1); })) << "the ramp has ended";
}

// The editor's message queue is a value too ("MSGqd"): a post, a post parked by the audio
// thread and the editor's take each count.
TEST(ParaManValueChanges, TheMessageQueuesCountCounts)
{
    CountRig r;
    GS_InterComObject queue(r.rig.engine.get());
    EXPECT_TRUE(r.counts([&] { queue.postMessage("ViewMan", "Subject", "text"); }));
    EXPECT_TRUE(r.counts([&] {
        // The mutex held elsewhere parks the audio thread's message.
        std::lock_guard<std::mutex> held(GS_InterComObject::mutex());
        std::thread([&] { queue.postMessageNoWait("ViewMan", "Parked", "text"); }).join();
    }));
    EXPECT_TRUE(r.counts([&] {
        std::lock_guard<std::mutex> lock(GS_InterComObject::mutex());
        queue.adoptParkedMessage();
        while (queue.getParameterData(GS_InterComObject::kParamTransmit) != nullptr) {
        }
    }));
    EXPECT_FALSE(r.counts([&] {
        std::lock_guard<std::mutex> lock(GS_InterComObject::mutex());
        EXPECT_EQ(queue.getParameterData(GS_InterComObject::kParamTransmit), nullptr);
    })) << "nothing taken";
}

}  // namespace
