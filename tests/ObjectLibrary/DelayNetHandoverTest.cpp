/*
 * Tests the hand-over of delay-network models from code parsing to a reader. A three-slot index
 * lets a writer publish while a reader holds a slot. A builder turns a model code into a model and
 * publishes it through that index, either on the calling thread with apply or on a worker with
 * applyLater. takeNewModel returns each publication once and null otherwise. Models are compared
 * field by field in raw bytes, and every builder call runs inside captureLog so its diagnostics
 * can be searched.
 */
#include "ObjectLibrary/GS_DelayNetHandover.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;

// Byte equality over every array field the tests check, so float gains that differ in any bit
// count as different models.
bool sameModel(const DelayNetModel& a, const DelayNetModel& b)
{
    return a.set == b.set && a.feedbackMode == b.feedbackMode && a.runCount == b.runCount &&
           a.outputCount == b.outputCount && std::memcmp(a.length, b.length, sizeof a.length) == 0 &&
           std::memcmp(a.source, b.source, sizeof a.source) == 0 &&
           std::memcmp(a.runGroup, b.runGroup, sizeof a.runGroup) == 0 &&
           std::memcmp(a.inputElement, b.inputElement, sizeof a.inputElement) == 0 &&
           std::memcmp(a.outputElement, b.outputElement, sizeof a.outputElement) == 0 &&
           std::memcmp(a.gainL, b.gainL, sizeof a.gainL) == 0 && std::memcmp(a.muted, b.muted, sizeof a.muted) == 0;
}

void apply(DelayNetModelBuilder& builder, const char* code)
{
    // The length passed counts the terminating zero, so "AG" gives 3.
    captureLog([&] { builder.apply(code, std::strlen(code) + 1); });
}

bool waitUntilIdle(const DelayNetModelBuilder& builder)
{
    // Blocks until the worker goes idle, then returns the idle flag so callers can assert it
    // rather than assume it.
    builder.waitUntilWorkerIdle();
    return builder.workerIdle();
}

TEST(DelayNetHandover, TripleBufferHandsOverTheNewestValue)
{
    TripleBufferIndex index;
    int slots[3] = {};
    // Nothing has been published yet, so there is nothing to take.
    EXPECT_FALSE(index.takeNew());
    for (int value : {1, 2, 3}) {
        slots[index.writeSlot()] = value;
        index.publish();
    }
    // Three publishes come before one take, so only the last value, 3, is visible.
    ASSERT_TRUE(index.takeNew());
    EXPECT_EQ(slots[index.readSlot()], 3);
    // A second take with no new publish returns false and leaves the reader on the same slot.
    EXPECT_FALSE(index.takeNew());
    EXPECT_EQ(slots[index.readSlot()], 3);
    // The writer never writes into the slot the reader holds.
    for (int value = 4; value < 20; ++value) {
        EXPECT_NE(index.writeSlot(), index.readSlot());
        slots[index.writeSlot()] = value;
        index.publish();
        // Takes happen at 6, 9, 12, 15 and 18, each after several publishes, and each must see the
        // value just published.
        if (value % 3 == 0) {
            ASSERT_TRUE(index.takeNew());
            EXPECT_EQ(slots[index.readSlot()], value);
        }
    }
}

TEST(DelayNetHandover, ApplyPublishesTheWholeModel)
{
    DelayNetModelBuilder builder;
    EXPECT_EQ(builder.takeNewModel(), nullptr);

    DelayNetModelCode parsed;
    const std::string log = captureLog([&] { parsed = builder.apply("FTN2Y7-AB", 32); });
    EXPECT_EQ(parsed.feedbackMode, 2);
    // The parse logs the derived structure and the aliasing of 16 onto 32 and 24 onto 40; the
    // source check below confirms the first alias.
    EXPECT_NE(log.find("Structure 3 - 5\nHW8\nSeed 2081\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Alias 16 -> 32 | 24 -> 40\n"), std::string::npos) << log;
    const DelayNetModel* model = builder.takeNewModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->set, 5);
    EXPECT_EQ(model->feedbackMode, 2);
    EXPECT_EQ(model->outputCount, 4);
    EXPECT_EQ(model->source[32], 16);
    // A published model is taken once, and a second take with no new apply is null.
    EXPECT_EQ(builder.takeNewModel(), nullptr);

    // Only the newest of several codes reaches the reader.
    apply(builder, "AG");
    apply(builder, "DG");
    model = builder.takeNewModel();
    ASSERT_NE(model, nullptr);
    // D gives set 3, so the DG model replaced the unread AG one.
    EXPECT_EQ(model->set, 3);
}

TEST(DelayNetHandover, PressButtonNamesTheSetUpNetwork)
{
    // A fresh instance's code restores exactly the network a fresh instance runs; the empty
    // code is an ordinary code (HHD, Wide, DoublettesInRange, seed 0).
    DelayNetModelBuilder builder;
    DelayNetModel setUp;
    captureLog([&] { setUp = DelayNetModel::setUp(); });
    apply(builder, "press button");
    EXPECT_TRUE(sameModel(*builder.takeNewModel(), setUp));

    apply(builder, "");
    const DelayNetModel* empty = builder.takeNewModel();
    // The empty code still builds a full model, with set 0, 16 outputs and feedback mode 0.
    EXPECT_EQ(empty->set, 0);
    EXPECT_EQ(empty->outputCount, 16);
    EXPECT_EQ(empty->feedbackMode, 0);
    EXPECT_EQ(empty->length[0], 619);
    EXPECT_EQ(empty->length[3], 180);
}

TEST(DelayNetHandover, CodesFromTheAudioThreadAreBuiltByTheWorker)
{
    DelayNetModelBuilder builder;
    DelayNetModelBuilder direct;
    apply(direct, "CIL1Y8-worker");
    // A builder used only on this thread supplies the reference model for the worker's result.
    const DelayNetModel expected = *direct.takeNewModel();

    const std::string log = captureLog([&] {
        builder.applyLater("CIL1Y8-worker", 32);
        ASSERT_TRUE(waitUntilIdle(builder));
        builder.applyLater("AG", 32);
        // AG is queued before the final code. Once the worker settles, a single take returns the
        // last code's model and the next take is null.
        builder.applyLater("CIL1Y8-worker", 32);
        ASSERT_TRUE(waitUntilIdle(builder));
    });
    const DelayNetModel* model = builder.takeNewModel();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(sameModel(*model, expected));
    EXPECT_EQ(builder.takeNewModel(), nullptr);
    // The deferral is logged once per process at most.
    const std::string note = "model codes set on the audio thread are built on a worker";
    const std::size_t first = log.find(note);
    // The note may be absent if an earlier test in this process already logged it, so only a
    // second occurrence fails.
    if (first != std::string::npos) {
        EXPECT_EQ(log.find(note, first + 1), std::string::npos);
    }
}

TEST(DelayNetHandover, AReaderNeverSeesAHalfBuiltModel)
{
    // Guards the hand-over under contention: every model the reader takes is exactly one of
    // the models the codes name.
    const char* const codes[] = {"AGU6-1", "DHL16-2", "FIN26-3", "CTM6-4", "EGN6-5", "BIU6-6"};
    std::vector<DelayNetModel> expected;
    for (const char* code : codes) {
        DelayNetModelBuilder one;
        apply(one, code);
        expected.push_back(*one.takeNewModel());
    }

    DelayNetModelBuilder builder;
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The reader spins without sleeping so that its takes interleave with publishes as
            // closely as possible.
            if (const DelayNetModel* model = builder.takeNewModel()) {
                bool known = false;
                for (const DelayNetModel& e : expected) known = known || sameModel(*model, e);
                // A model that matches none of the six would be one read while it was still being
                // written.
                if (!known) ++torn;
                ++taken;
            }
        }
    });
    captureLog([&] {
        // 300 applies cycle through the six codes on this thread while the reader takes
        // concurrently.
        for (int i = 0; i < 300; ++i) builder.apply(codes[i % 6], 32);
    });
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // At least one take is required, otherwise a torn count of zero proves nothing.
    EXPECT_GT(taken.load(), 0);
}

}  // namespace
