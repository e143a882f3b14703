/*
 * Exercises the fixed-length delay line and the matrix groups built over such lines. A fixedDelay
 * has a ring of the given size, and its length is capped at the ring size minus one. read returns
 * the sample written that many writes ago, and readTap(n) returns the sample written n + 1 writes
 * ago. A line can read another line's ring through setSource while it still writes into its own.
 * Groups hold lines or other groups through setLine, pass write, clear and setGain on to every
 * member, and on tick mix the members' outputs and write input plus scaled feedback into each
 * member.
 */
#include "ObjectLibrary/GS_SampleDelay.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// Writes 1, 2, 3, ... count into the line: the sample written k writes ago is count + 1 - k.
void writeRamp(fixedDelay& line, int count)
{
    for (int i = 1; i <= count; ++i) line.write(static_cast<float>(i));
}

TEST(SampleDelay, ReadReturnsTheSampleWrittenLengthWritesAgo)
{
    // Guards the read position: length L answers the sample written L writes ago.
    struct Case {
        std::int32_t ring;
        std::int32_t length;
    };
    // The cases cover the shortest length, the longest allowed length ring - 1, and an odd length
    // in a small ring.
    const Case cases[] = {{8192, 1}, {8192, 2}, {8192, 8191}, {256, 1}, {256, 255}, {64, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ring) + "/" + std::to_string(c.length));
        fixedDelay line(c.ring);
        line.set(c.length);
        // Writing ring + 100 samples wraps the write position; for ring 64 and length 33, 164
        // writes make read return 132.
        const int written = c.ring + 100;  // wraps the ring at least once
        writeRamp(line, written);
        EXPECT_EQ(line.read(), static_cast<float>(written + 1 - c.length));
        EXPECT_EQ(line.readTap(0), static_cast<float>(written));
        // readTap(k) lies k + 1 writes back, so readTap(length - 1) meets read.
        EXPECT_EQ(line.readTap(c.length - 1), line.read());
    }
}

TEST(SampleDelay, LengthsAboveTheMaskAreClippedWithAnAlert)
{
    fixedDelay line(8192);
    const std::string log = captureLog([&] { line.set(9000); });
    EXPECT_EQ(log, "ALERT! sampleDelay::set(): inLen (9000) >= mask (8191)\n");
    // The length is clipped to ring - 1: 8191 here and 255 for the 256 ring below.
    EXPECT_EQ(line.getLength(), 8191.0f);
    // A length equal to the limit is accepted without an alert.
    EXPECT_EQ(captureLog([&] { line.set(8191); }), "");

    fixedDelay input(256);
    captureLog([&] { input.set(300); });
    EXPECT_EQ(input.getLength(), 255.0f);
}

TEST(SampleDelay, TapsFractionsAccumulateAndClear)
{
    fixedDelay line(64);
    for (float x : {0.5f, -1.0f, 3.0f, 7.0f, 2.0f}) line.write(x);
    // Taps newest first: 2, 7, 3, -1, 0.5.
    EXPECT_EQ(line.readTap(0), 2.0f);
    EXPECT_EQ(line.readTap(2), 3.0f);
    // Linear interpolation from tap 2 (3) toward tap 3 (-1): 3 + 0.25 * (-4) = 2.
    EXPECT_FLOAT_EQ(line.readFractional(2.25f), 3.0f + 0.25f * (-1.0f - 3.0f));
    // A whole-number position returns its tap exactly.
    EXPECT_EQ(line.readFractional(1.0f), 7.0f);

    line.accumulate(0.25f);
    // accumulate adds only into the newest sample.
    EXPECT_EQ(line.readTap(0), 2.25f);
    EXPECT_EQ(line.readTap(1), 7.0f);

    line.set(10);
    line.clear();
    // clear zeroes the ring and puts the write index at the current length, 10 here.
    EXPECT_EQ(line.getBuffer()->writeIndex, 10);
    for (int n = 0; n < 64; ++n) EXPECT_EQ(line.readTap(n), 0.0f);
    line.set(100);  // clipped to 63
    line.clear();
    EXPECT_EQ(line.getBuffer()->writeIndex, 63);
}

TEST(SampleDelay, AliasedLineFollowsItsSource)
{
    fixedDelay source(8192);
    fixedDelay reader(8192);
    source.set(3);
    reader.set(1);
    writeRamp(source, 10);
    reader.write(-5.0f);

    // From here the reader's read and taps come from the source ring, while its writes still go to
    // its own.
    reader.setSource(&source);
    EXPECT_EQ(reader.getSource(), &source);
    EXPECT_EQ(reader.read(), source.read());
    // The source has length 3 after writes 1..10, so read returns 8.
    EXPECT_EQ(reader.read(), 8.0f);
    // Its own length does not matter while it reads another ring.
    reader.set(500);
    EXPECT_EQ(reader.read(), 8.0f);
    EXPECT_EQ(reader.readTap(0), 10.0f);
    // Writing still goes to the own ring.
    reader.write(42.0f);
    EXPECT_EQ(source.readTap(0), 10.0f);

    reader.setSource(nullptr);
    reader.set(1);
    // Once detached, the reader's own newest sample (42) is what length 1 reads.
    EXPECT_EQ(reader.read(), 42.0f);
}

TEST(SampleDelay, LineTickFeedsBackItsOwnOutput)
{
    fixedDelay line(64);
    line.set(2);
    line.write(1.0f);
    line.write(2.0f);
    line.setGain(0.5f);
    // y = the sample two writes ago; writes input + feedback * y * gain.
    EXPECT_EQ(line.tick(0.25f, 0.8f), 1.0f);
    EXPECT_FLOAT_EQ(line.readTap(0), 0.25f + 0.8f * 1.0f * 0.5f);
}

// A group over lines of length 1, so that each member's read is the sample written last.
template <typename Group>
struct GroupFixture {
    std::vector<std::unique_ptr<fixedDelay>> lines;
    Group group;

    GroupFixture(const std::vector<float>& outputs, const std::vector<float>& gains)
    {
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            lines.push_back(std::make_unique<fixedDelay>(64));
            lines[k]->set(1);
            lines[k]->write(outputs[k]);
            lines[k]->setGain(gains[k]);
            group.setLine(lines[k].get(), static_cast<std::int32_t>(k));
        }
    }
    // The newest sample of line k, that is, what the group's tick or write put there.
    float written(std::size_t k) const { return lines[k]->readTap(0); }
};

// Entry of the Sylvester-ordered Hadamard matrix: -1 when r & c has an odd number of set bits; r =
// 3, c = 1 gives -1, while r = 3, c = 3 gives +1.
int sylvester(int r, int c)
{
    int bits = r & c;
    int parity = 0;
    for (; bits != 0; bits >>= 1) parity ^= bits & 1;
    return parity != 0 ? -1 : 1;
}

TEST(SampleDelay, MatrixStepsWriteTheirMixes)
{
    // Guards each matrix step against its formula, computed here in double precision.
    const std::vector<float> y8 = {0.3f, -0.7f, 0.2f, 0.9f, -0.1f, 0.4f, -0.6f, 0.05f};
    const std::vector<float> gains8 = {0.9f, 0.8f, 1.0f, 0.7f, 0.95f, 0.85f, 0.75f, 0.65f};
    const float x = 0.125f;
    const float fb = 0.8f;

    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "running");
        // When muted, the feedback term is zero, so each line receives only x, while tick's return
        // value is unchanged.
        const double g = muted ? 0.0 : fb;
        {
            GroupFixture<fdnMatrixHouseHolder<6>> f({y8.begin(), y8.begin() + 6}, {gains8.begin(), gains8.begin() + 6});
            f.group.setMuted(muted);
            double mean = 0.0;
            for (int k = 0; k < 6; ++k) mean += y8[k];
            mean /= 6.0;
            // Householder returns the mean of its member outputs; for the first six values the sum
            // is 1.0, so the mean is about 0.1667.
            EXPECT_NEAR(f.group.tick(x, fb), mean, 1e-6);
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(f.written(k), x + g * gains8[k] * (y8[k] - 2.0 * mean), 1e-6) << k;
        }
        {
            GroupFixture<fdnMatrixHadamardWalsh8> f(y8, gains8);
            f.group.setMuted(muted);
            double sum = 0.0;
            for (float y : y8) sum += y;
            EXPECT_NEAR(f.group.tick(x, fb), sum, 1e-6);
            for (int r = 0; r < 8; ++r) {
                double row = 0.0;
                for (int c = 0; c < 8; ++c) row += sylvester(r, c) * double(y8[c]);
                // The eight-line Hadamard mix is scaled by 0.35 and the four-line mix below by
                // 0.5.
                EXPECT_NEAR(f.written(r), x + gains8[r] * 0.35 * g * row, 1e-6) << r;
            }
        }
        {
            GroupFixture<fdnMatrixHadamardWalsh4> f({y8.begin(), y8.begin() + 4}, {gains8.begin(), gains8.begin() + 4});
            f.group.setMuted(muted);
            f.group.tick(x, fb);
            for (int r = 0; r < 4; ++r) {
                double row = 0.0;
                for (int c = 0; c < 4; ++c) row += sylvester(r, c) * double(y8[c]);
                EXPECT_NEAR(f.written(r), x + gains8[r] * 0.5 * g * row, 1e-6) << r;
            }
        }
        {
            GroupFixture<fdnMatrixGerzon4> f({y8.begin(), y8.begin() + 4}, {gains8.begin(), gains8.begin() + 4});
            f.group.setMuted(muted);
            // Gerzon returns the plain sum and writes fixed pairwise mixes scaled by g / sqrt(2).
            EXPECT_NEAR(f.group.tick(x, fb), y8[0] + y8[1] + y8[2] + y8[3], 1e-6);
            const double u = g / std::sqrt(2.0);
            const double mixes[4] = {y8[1] + y8[2], -y8[0] - y8[3], y8[0] - y8[3], y8[1] - y8[2]};
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.written(k), x + gains8[k] * u * mixes[k], 1e-6) << k;
        }
    }
}

TEST(SampleDelay, GroupsAnswerForTheirMembers)
{
    GroupFixture<fdnMatrixHouseHolder<4>> leaf({1.0f, 2.0f, 3.0f, 6.0f}, {0.5f, 1.0f, 1.0f, 0.5f});
    // A group reads the mean of its members: (1 + 2 + 3 + 6) / 4 = 3; its gain is likewise (0.5 +
    // 1 + 1 + 0.5) / 4 = 0.75.
    EXPECT_EQ(leaf.group.read(), 3.0f);
    EXPECT_EQ(leaf.group.getGain(), 0.75f);
    EXPECT_EQ(leaf.group.getLength(), 4.0f);
    EXPECT_EQ(leaf.group.getLineCount(), 4);
    EXPECT_EQ(leaf.group.getCount(), 4);

    // Nested groups reach every line below.
    GroupFixture<fdnMatrixHouseHolder<4>> other({0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
    fdnMatrixHouseHolder<4> root;
    GroupFixture<fdnMatrixHouseHolder<4>> third({1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
    GroupFixture<fdnMatrixHouseHolder<4>> fourth({1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
    root.setLine(&leaf.group, 0);
    root.setLine(&other.group, 1);
    root.setLine(&third.group, 2);
    root.setLine(&fourth.group, 3);
    // Nested line counts add up through the levels: four groups of four lines give 16.
    EXPECT_EQ(root.getLineCount(), 16);
    root.setGain(0.25f);
    // setGain on the root reaches every line below it.
    EXPECT_EQ(leaf.lines[3]->getGain(), 0.25f);
    root.write(9.0f);
    EXPECT_EQ(leaf.written(0), 9.0f);
    EXPECT_EQ(fourth.written(3), 9.0f);
    // clear also reaches every nested line, so the root then reads 0.
    root.clear();
    EXPECT_EQ(leaf.written(0), 0.0f);
    EXPECT_EQ(root.read(), 0.0f);
}

}  // namespace
