// The wave editor's core as its order strip drives it: moving, copying and morphing waves with
// the wave set sent to its data parameter and the changed outlines reported to the strip, the
// current wave kept in step with the "Select" parameter both ways, the overview of a wave, and
// the refusals: waves out of range, impossible counts, samples that are not numbers and a data
// parameter too small for the set.
#include "GS_View/Controls/GS_View_MultiOrder.h"
#include "GS_View/Controls/GS_View_Multipoint.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using Multipoint = GS_View_Multipoint;
constexpr std::int32_t kWaves = Multipoint::kWaveCount;
constexpr std::int32_t kPoints = Multipoint::kWavePoints;

// A strip that records what its client tells it.
class RecordingStrip : public GS_View_MultiOrder {
public:
    using GS_View_MultiOrder::GS_View_MultiOrder;
    ~RecordingStrip() override
    {
        if (attachedTo != nullptr && attachedTo->getOrderStrip() == this) attachedTo->attachOrderStrip(nullptr);
    }
    void markPreviewDirty(std::int32_t i) override
    {
        marked.push_back(i);
        GS_View_MultiOrder::markPreviewDirty(i);
    }
    void setSelection(std::int32_t i) override
    {
        selections.push_back(i);
        GS_View_MultiOrder::setSelection(i);
    }
    Multipoint* attachedTo = nullptr;
    std::vector<std::int32_t> marked;
    std::vector<std::int32_t> selections;
};

// The level of constant wave i at the start: a shuffled order, so that a blend of two waves
// never equals the waves that were there before.
float shuffledLevel(std::int32_t i) { return (static_cast<float>((i * 7) % 16) - 7.5f) / 8.0f; }

// A context that records the line segments drawn.
class SegmentContext : public gs::test::SoftwareContext {
public:
    SegmentContext() { setSize(400, 300); }
    void drawLine(const vec2& a, const vec2& b, float) override { segments.emplace_back(a, b); }
    std::vector<std::pair<vec2, vec2>> segments;
};

class MultipointTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // The strip goes first: it detaches itself from the editor, which the editor tree owns.
    void TearDown() override
    {
        strip.reset();
        ControlFixture::TearDown();
    }
    void declare(float curveCapacity = static_cast<float>(Multipoint::kWaveSetBytes))
    {
        curve = view->addParameter(module, "Wave", "Waveset", 0x204, 0, curveCapacity, 0);
        select = view->addParameter(module, "Sel", "Selected", k_int, 1, 16, 1);
    }
    // The editor with both ports bound and constant waves at their start levels, and a
    // recording strip attached.
    Multipoint* editor()
    {
        Multipoint* m = place<Multipoint>("MultiPoint", GS_Rect{10, 10, 200, 100});
        if (m == nullptr) return nullptr;
        captureLog([&] {
            m->connectParameterPort(Multipoint::kCurvePort, &view->record(curve));
            m->connectParameterPort(Multipoint::kSelectPort, &view->record(select));
            for (std::int32_t i = 0; i < kWaves; ++i) {
                std::array<float, kPoints> wave;
                wave.fill(shuffledLevel(i));
                m->setWave(i, wave.data());
            }
        });
        strip = std::make_unique<RecordingStrip>(viewMan.get(), GS_Rect{10, 120, 200, 16});
        strip->attachedTo = m;
        m->attachOrderStrip(strip.get());
        view->writes.clear();
        return m;
    }
    // The levels of the waves (each wave's first sample; the test checks they are constant).
    static std::vector<float> levels(Multipoint* m)
    {
        std::vector<float> out;
        for (std::int32_t i = 0; i < kWaves; ++i) {
            const Multipoint::Wave& w = *m->getWave(i);
            for (float s : w) EXPECT_FLOAT_EQ(s, w[0]) << "wave " << i;
            out.push_back(w[0]);
        }
        return out;
    }
    // The wave sets written to the data parameter, each as 16 × 256 floats.
    std::vector<std::vector<float>> sentSets() const
    {
        std::vector<std::vector<float>> sets;
        for (const auto& [index, bytes] : view->writes) {
            if (index != curve) continue;
            std::vector<float> floats(static_cast<std::size_t>(kWaves * kPoints));
            std::memcpy(floats.data(), bytes.data(), std::min(bytes.size(), floats.size() * sizeof(float)));
            sets.push_back(floats);
        }
        return sets;
    }

    std::int32_t curve = -1;
    std::int32_t select = -1;
    std::unique_ptr<RecordingStrip> strip;
};

std::vector<float> startLevels()
{
    std::vector<float> out;
    for (std::int32_t i = 0; i < kWaves; ++i) out.push_back(shuffledLevel(i));
    return out;
}

// Each operation's result on the wave set, the waves it reports to the strip, and whether it
// sends the set. Operations between waves out of range are refused and change nothing.
TEST_F(MultipointTest, WaveOperationsChangeTheSetAndReportIt)
{
    auto moved = [](std::int32_t from, std::int32_t to) {
        std::vector<float> v = startLevels();
        const float w = v[static_cast<std::size_t>(from)];
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, w);
        return v;
    };
    auto copied = [](std::int32_t from, std::int32_t to) {
        std::vector<float> v = startLevels();
        v[static_cast<std::size_t>(to)] = v[static_cast<std::size_t>(from)];
        return v;
    };
    auto morphed = [](std::int32_t lo, std::int32_t hi) {
        std::vector<float> v = startLevels();
        for (std::int32_t i = lo + 1; i < hi; ++i) {
            const float t = static_cast<float>(i - lo) / static_cast<float>(hi - lo);
            v[static_cast<std::size_t>(i)] = shuffledLevel(lo) + (shuffledLevel(hi) - shuffledLevel(lo)) * t;
        }
        return v;
    };
    const struct {
        const char* why;
        std::function<void(Multipoint*)> op;
        std::vector<float> result;
        std::vector<std::int32_t> marked;
        bool sent;
        bool refused;
    } cases[] = {
        {"move 3 to 7: 4..7 shift down", [](Multipoint* m) { m->moveWave(3, 7); }, moved(3, 7), {3, 4, 5, 6, 7}, true, false},
        {"move 9 to 2: 2..8 shift up", [](Multipoint* m) { m->moveWave(9, 2); }, moved(9, 2),
         {2, 3, 4, 5, 6, 7, 8, 9}, true, false},
        {"move onto itself", [](Multipoint* m) { m->moveWave(5, 5); }, startLevels(), {5}, true, false},
        {"move the last to the first", [](Multipoint* m) { m->moveWave(15, 0); }, moved(15, 0),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, true, false},
        {"copy 2 into 5", [](Multipoint* m) { m->copyWave(2, 5); }, copied(2, 5), {5}, true, false},
        {"copy 12 into 1", [](Multipoint* m) { m->copyWave(12, 1); }, copied(12, 1), {1}, true, false},
        {"copy onto itself", [](Multipoint* m) { m->copyWave(4, 4); }, startLevels(), {}, false, false},
        {"morph 2 .. 6", [](Multipoint* m) { m->morphWaves(2, 6); }, morphed(2, 6), {3, 4, 5}, true, false},
        {"morph 6 .. 2 is the same", [](Multipoint* m) { m->morphWaves(6, 2); }, morphed(2, 6), {3, 4, 5}, true, false},
        {"morph 0 .. 15", [](Multipoint* m) { m->morphWaves(15, 0); }, morphed(0, 15),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, true, false},
        {"morph of neighbours", [](Multipoint* m) { m->morphWaves(4, 5); }, startLevels(), {}, false, false},
        {"morph of one wave", [](Multipoint* m) { m->morphWaves(7, 7); }, startLevels(), {}, false, false},
        {"move from -1", [](Multipoint* m) { m->moveWave(-1, 3); }, startLevels(), {}, false, true},
        {"move to 16", [](Multipoint* m) { m->moveWave(3, 16); }, startLevels(), {}, false, true},
        {"copy into 16", [](Multipoint* m) { m->copyWave(2, 16); }, startLevels(), {}, false, true},
        {"morph to 99", [](Multipoint* m) { m->morphWaves(0, 99); }, startLevels(), {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        strip.reset();
        fresh();
        declare();
        Multipoint* m = editor();
        ASSERT_NE(m, nullptr);
        strip->marked.clear();
        const std::string log = captureLog([&] { c.op(m); });
        const std::vector<float> after = levels(m);
        ASSERT_EQ(after.size(), c.result.size());
        for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], c.result[i], 1e-6f) << "wave " << i;
        EXPECT_EQ(strip->marked, c.marked);
        const auto sets = sentSets();
        ASSERT_EQ(sets.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            for (std::int32_t i = 0; i < kWaves; ++i) {
                const auto at = static_cast<std::size_t>(i * kPoints);
                EXPECT_EQ(sets[0][at], after[static_cast<std::size_t>(i)]) << "sent wave " << i;
                EXPECT_EQ(sets[0][at + kPoints - 1], after[static_cast<std::size_t>(i)]) << "sent wave " << i;
            }
        }
        EXPECT_EQ(log.find("names no wave") != std::string::npos, c.refused) << log;
    }
}

// selectWave writes wave + the "Select" parameter's minimum; a value arriving on "Select" that
// names another wave makes it current and tells the strip; the same wave, a wave out of range
// or a value that is not a number tell nothing.
TEST_F(MultipointTest, TheCurrentWaveFollowsTheSelectParameterBothWays)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(strip->selections, std::vector<std::int32_t>{0}) << "attaching reports the current wave";
    strip->selections.clear();

    captureLog([&] { m->selectWave(4); });
    EXPECT_EQ(m->getCurrentWave(), 4);
    ASSERT_FALSE(view->writes.empty());
    EXPECT_EQ(view->writes.back().first, select);
    EXPECT_FLOAT_EQ(value(select), 5);
    EXPECT_TRUE(strip->selections.empty()) << "the strip asked for it itself";
    const std::string refused = captureLog([&] { m->selectWave(16); });
    EXPECT_NE(refused.find("names no wave"), std::string::npos);
    EXPECT_EQ(m->getCurrentWave(), 4);

    const struct {
        float value;
        std::int32_t current;
        std::vector<std::int32_t> told;
    } cases[] = {
        {8, 7, {7}},
        {8, 7, {}},
        {1.4f, 0, {0}},
        {17, 0, {}},
        {0, 0, {}},
        {std::numeric_limits<float>::quiet_NaN(), 0, {}},
        {16, 15, {15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        strip->selections.clear();
        captureLog([&] { m->setParameterValue(Multipoint::kSelectPort, &c.value); });
        EXPECT_EQ(m->getCurrentWave(), c.current);
        EXPECT_EQ(strip->selections, c.told);
    }
}

// The overview cuts the 256 samples into `count` consecutive shares and keeps each share's
// sample of largest magnitude with its sign; impossible counts and waves give none.
TEST_F(MultipointTest, TheOverviewKeepsEachSharesPeak)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    std::array<float, kPoints> wave{};
    wave[13] = -0.9f;   // share 1 of 20 (samples 12 .. 24)
    wave[20] = 0.5f;    // smaller, in the same share
    wave[0] = 0.25f;
    wave[255] = -0.75f;
    wave[128] = 0.8f;
    captureLog([&] { m->setWave(3, wave.data()); });

    const float* twenty = m->getWaveOverview(3, 20);
    ASSERT_NE(twenty, nullptr);
    std::vector<float> expected(20, 0.0f);
    expected[0] = 0.25f;
    expected[1] = -0.9f;
    expected[10] = 0.8f;  // samples 128 .. 140
    expected[19] = -0.75f;
    EXPECT_EQ(std::vector<float>(twenty, twenty + 20), expected);

    const float* one = m->getWaveOverview(3, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_FLOAT_EQ(one[0], -0.9f);
    const float* all = m->getWaveOverview(3, kPoints);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::vector<float>(all, all + kPoints), std::vector<float>(wave.begin(), wave.end()));
    const float* three = m->getWaveOverview(3, 3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(std::vector<float>(three, three + 3), (std::vector<float>{-0.9f, 0.8f, -0.75f}));

    for (const auto& [w, count] : std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 0}, {3, -1}, {3, 257}, {16, 20}, {-1, 20}}) {
        SCOPED_TRACE(testing::Message() << w << ", " << count);
        const float* none = nullptr;
        const std::string log = captureLog([&, w = w, count = count] { none = m->getWaveOverview(w, count); });
        EXPECT_EQ(none, nullptr);
        EXPECT_FALSE(log.empty());
    }
}

// Samples are kept within -1 .. 1; one that is not a number becomes 0.
TEST_F(MultipointTest, SamplesAreLimited)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in, kept;
    } cases[] = {{0.25f, 0.25f}, {-1, -1}, {1.5f, 1}, {-5, -1}, {inf, 1}, {-inf, -1},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    std::array<float, kPoints> wave{};
    for (std::size_t k = 0; k < std::size(cases); ++k) wave[k] = cases[k].in;
    captureLog([&] { m->setWave(9, wave.data()); });
    for (std::size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ((*m->getWave(9))[k], cases[k].kept) << k;
    EXPECT_EQ(strip->marked.back(), 9);
}

// A data parameter too small for the wave set gets nothing, with a log line; the waves change
// all the same.
TEST_F(MultipointTest, AParameterTooSmallForTheSetGetsNothing)
{
    declare(static_cast<float>(Multipoint::kWaveSetBytes - 1));
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    const std::string log = captureLog([&] { m->copyWave(0, 1); });
    EXPECT_NE(log.find("does not fit"), std::string::npos) << log;
    EXPECT_TRUE(sentSets().empty());
    EXPECT_EQ((*m->getWave(1))[0], shuffledLevel(0));
}

// The editor draws its current wave as 255 segments across its bounds, samples of -1 .. 1 from
// the bottom to the top; without a line colour it draws no wave.
TEST_F(MultipointTest, TheCurrentWaveIsDrawn)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    captureLog([&] { m->selectWave(2); });
    auto* line = new GS_Colour(viewMan.get(), "line", 0xFF0000FFu);
    viewMan->addColour(line);
    const struct {
        GS_Colour* colour;
        std::size_t segments;
    } cases[] = {{line, kPoints - 1}, {nullptr, 0}};
    for (const auto& c : cases) {
        m->setColour(c.colour, 1);
        SegmentContext context;
        m->draw(&context);
        ASSERT_EQ(context.segments.size(), c.segments);
        if (c.segments == 0) continue;
        // Wave 2 stands at shuffledLevel(2): 100 high bounds at y 10 put it at 60 - level * 49.
        const float y = 60 - shuffledLevel(2) * 49;
        EXPECT_FLOAT_EQ(context.segments.front().first.x, 10);
        EXPECT_FLOAT_EQ(context.segments.back().second.x, 210);
        for (const auto& [a, b] : context.segments) {
            EXPECT_FLOAT_EQ(a.y, y);
            EXPECT_FLOAT_EQ(b.y, y);
        }
    }
}

// The registry row makes the wave editor with its two ports.
TEST_F(MultipointTest, TheRegistryMakesTheWaveEditor)
{
    declare();
    Multipoint* m = place<Multipoint>("MultiPoint", GS_Rect{10, 10, 200, 100});
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->getTypeName(), "MultiPoint");
    ASSERT_EQ(m->getNumPorts(), 2);
    EXPECT_STREQ(m->getPortDescriptor(0)->name, "Curve");
    EXPECT_STREQ(m->getPortDescriptor(1)->name, "Select");
    EXPECT_EQ(std::string(m->getName()).rfind("MultiPoint ", 0), 0u);
    auto* order = place<GS_View_MultiOrder>("MultiOrder", GS_Rect{10, 120, 200, 16});
    ASSERT_NE(order, nullptr);
    EXPECT_STREQ(order->getTypeName(), "MultiOrder");
    EXPECT_EQ(order->getNumPorts(), 4);
    EXPECT_EQ(order->getNumColours(), 7);
    EXPECT_STREQ(order->getColourSlotName(6), "TweenBorder");
    EXPECT_TRUE(order->wantsTimer()) << "the strip glides and fetches outlines on the editor's ticks";
    EXPECT_FALSE(m->wantsTimer());
    EXPECT_EQ(std::string(order->getName()).rfind("MultiOrder ", 0), 0u);
}

}  // namespace
