// The NKS extension of the VST 2 effect: property requests and the notifications to the host.

#include "tests/GS_VST/common/VstTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace gs::vst2;
using namespace gs::test;

namespace {

constexpr VstInt32 code(std::uint32_t request, std::uint32_t property)
{
    return static_cast<VstInt32>((request << 16) | property);
}
constexpr std::uint32_t kGet = 0x4E49;
constexpr std::uint32_t kInfo = 0x4E69;
constexpr std::uint32_t kSet = 0x6E69;
constexpr const char* kHostCapability = "NIMKPIVendorSpecificCallbacks";

class VstNks : public ::testing::Test {
protected:
    void SetUp() override { rigOptions() = RigOptions{}; }

    void make(bool hostTakesNks = true, gs::vst2host::EntryFunction entry = &rigEntry)
    {
        HostSettings settings;
        if (hostTakesNks) settings.canDo = {kHostCapability};
        host = std::make_unique<TestHost>(settings);
        ASSERT_TRUE(host->create(entry));
        host->clearCalls();
    }

    // The notifications sent: (index, data).
    std::vector<std::pair<VstInt32, std::vector<std::uint8_t>>> notifications() const
    {
        std::vector<std::pair<VstInt32, std::vector<std::uint8_t>>> sent;
        for (const auto& call : host->callsOf(kHostVendorSpecific)) sent.emplace_back(call.index, call.data);
        return sent;
    }

    std::unique_ptr<TestHost> host;
};

// ---------------------------------------------------------------------------------------------
// Property requests

// Get, info and set of every property: the answer and what is written.
TEST_F(VstNks, PropertyRequests)
{
    make();
    struct Case {
        const char* what;
        VstInt32 code;
        VstIntPtr value;
        bool pointer;
        std::vector<std::uint8_t> input;     // what the pointer holds before the call
        VstIntPtr answer;
        std::vector<std::uint8_t> written;   // the first bytes after the call
        const char* logLine;
    };
    const std::vector<std::uint8_t> none;
    const Case cases[] = {
        {"get 12", code(kGet, 12), 0, true, none, 1, {3, 0, 0, 0}, "nks::vse::PROPERTY_GET"},
        {"get 13", code(kGet, 13), 0, true, none, 1, {0, 0, 0, 0}, nullptr},
        {"get 28", code(kGet, 28), 0, true, none, 1, {1, 0xEE}, nullptr},
        {"get 32", code(kGet, 32), 0, true, none, 1, {1, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"get without a pointer", code(kGet, 12), 0, false, none, 0, {}, nullptr},
        {"get 34", code(kGet, 34), 0, true, none, 0, {0xEE}, nullptr},
        {"info 12", code(kInfo, 12), 0, true, none, 1, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE}, "nks::vse::PROPERTY_INFO"},
        {"info 13", code(kInfo, 13), 0, true, none, 1, {4, 0, 0, 0, 0, 0, 0, 0, 1, 0xEE}, nullptr},
        {"info 28", code(kInfo, 28), 0, true, none, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE}, nullptr},
        {"info 32", code(kInfo, 32), 0, true, none, 1, {8, 0, 0, 0, 0, 0, 0, 0, 1, 0xEE}, nullptr},
        {"info 12 without a pointer", code(kInfo, 12), 0, false, none, 1, {}, nullptr},
        {"info 34", code(kInfo, 34), 0, true, none, 0, {0xEE}, nullptr},
        {"set 13, compact", code(kSet, 13), 4, true, {2, 0, 0, 0}, 1, {}, "Set the plugin to compact view"},
        {"set 13, big", code(kSet, 13), 4, true, {1, 0, 0, 0}, 1, {}, "Set the plugin to big view"},
        {"set 13, other", code(kSet, 13), 4, true, {7, 0, 0, 0}, 1, {}, "Set the plugin to not embedded view"},
        {"set 13 with value 3", code(kSet, 13), 3, true, {2, 0, 0, 0}, 0, {}, "nks::vse::PROPERTY_SET"},
        {"set 13 without a pointer", code(kSet, 13), 4, false, none, 0, {}, nullptr},
        {"set 32", code(kSet, 32), 8, true, {2, 0, 0, 0, 0, 0, 0, 0}, 1, {}, "Current nks version of the host is: 2"},
        {"set 32 with value 4", code(kSet, 32), 4, true, {2, 0, 0, 0, 0, 0, 0, 0}, 0, {}, nullptr},
        {"set 34", code(kSet, 34), 0, false, none, 1, {}, nullptr},
        {"set 34 with a value", code(kSet, 34), 5, false, none, 1, {}, "nks::vse::CONTROLLER_ASSIGNMENTS_CHANGED 5"},
        {"set 12", code(kSet, 12), 4, true, {1, 0, 0, 0}, 0, {}, nullptr},
        {"get of an unknown property", code(kGet, 99), 0, true, none, 0, {0xEE}, nullptr},
        {"an unknown request", code(0x4B49, 12), 0, true, none, 0, {0xEE}, nullptr},
        {"no request at all", 12, 0, true, none, 0, {0xEE}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> buffer(16, 0xEE);
        std::copy(c.input.begin(), c.input.end(), buffer.begin());
        VstIntPtr answer = -1;
        const std::string log = captureLog([&] {
            answer = host->dispatch(kEffVendorSpecific, c.code, c.value, c.pointer ? buffer.data() : nullptr);
        });
        EXPECT_EQ(answer, c.answer) << c.what;
        for (std::size_t i = 0; i < c.written.size(); ++i) EXPECT_EQ(buffer[i], c.written[i]) << c.what << " byte " << i;
        if (c.logLine != nullptr) {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << c.what << "\n" << log;
        }
    }
}

TEST_F(VstNks, CanDoThroughTheDispatcherLogs)
{
    make();
    const std::string log = captureLog([&] { EXPECT_EQ(host->canDo("NKSCallbacks"), 1); });
    EXPECT_NE(log.find("nks::vse::effect_can_nks_string()"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Notifications

// Kind 4: one value per key, 0 to 15; each only when the host says it takes them.
TEST_F(VstNks, KeyValues)
{
    struct Case {
        std::int32_t value;
        std::uint8_t level;
    };
    const Case cases[] = {{100, 15}, {50, 7}, {0, 0}, {7, 1}, {300, 15}, {-20, 0}};
    make();
    for (const Case& c : cases) {
        host->clearCalls();
        effectOf(*host)->handleHostNotification(4, c.value);
        const auto sent = notifications();
        ASSERT_EQ(sent.size(), 128u) << c.value;
        for (std::size_t k = 0; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k].first, static_cast<VstInt32>(0x4B490014));
            ASSERT_EQ(sent[k].second.size(), 2u);
            EXPECT_EQ(sent[k].second[0], k);
            EXPECT_EQ(sent[k].second[1], c.level) << c.value;
        }
        EXPECT_EQ(host->count(kHostCanDo), 128) << "asked before each notification";
    }
}

TEST_F(VstNks, NothingGoesToAHostThatDoesNotAsk)
{
    make(false);
    RigEffect* effect = rigEffectOf(*host);
    effect->rigEngine()->keys->block()->keys[0] = 0x01;
    for (std::int32_t kind : {4, 5, 7}) effect->handleHostNotification(kind, 100);
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(effect->keyState[0], 0) << "the key state waits for a host that asks";
}

// Kind 7: each changed key bit, released before pressed, in key order.
TEST_F(VstNks, KeyStateChanges)
{
    make();
    RigEffect* effect = rigEffectOf(*host);
    ASSERT_GT(effect->keyParamIndex, 0);
    std::uint8_t* keys = effect->rigEngine()->keys->block()->keys;
    struct Step {
        std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
        std::vector<std::vector<std::uint8_t>> sent;
    };
    const Step steps[] = {
        {{{0, 0x01}}, {{0, 127}}},
        {{{0, 0x02}}, {{0, 0}, {1, 127}}},
        {{}, {}},
        {{{15, 0x80}, {1, 0x01}}, {{8, 127}, {127, 127}}},
        {{{0, 0x00}, {15, 0x00}}, {{1, 0}, {127, 0}}},
    };
    for (const Step& step : steps) {
        for (const auto& [byte, value] : step.bytes) keys[byte] = value;
        host->clearCalls();
        effect->handleHostNotification(7, 0);
        std::vector<std::vector<std::uint8_t>> sent;
        for (const auto& [index, data] : notifications()) {
            EXPECT_EQ(index, static_cast<VstInt32>(0x4B490013));
            sent.push_back(data);
        }
        EXPECT_EQ(sent, step.sent);
        EXPECT_EQ(std::memcmp(effect->keyState, keys, 16), 0);
    }
}

// A key parameter of fewer than 16 bytes holds no key state: logged, nothing read.
TEST_F(VstNks, ShortKeyParameterIsRefused)
{
    rigOptions().keyBytes = 8.0f;
    make();
    RigEffect* effect = rigEffectOf(*host);
    effect->rigEngine()->keys->block()->keys[0] = 0x01;
    const std::string log = captureLog([&] { effect->handleHostNotification(7, 0); });
    EXPECT_TRUE(notifications().empty());
    EXPECT_NE(log.find("holds 8 bytes, not 16"), std::string::npos);
}

// The product has no key parameter: kind 7 sends nothing.
TEST_F(VstNks, ProductHasNoKeyState)
{
    std::string log = captureLog([&] { make(true, &VSTPluginMain); });
    EXPECT_EQ(log.find("can't find param"), std::string::npos) << log;
    effectOf(*host)->handleHostNotification(7, 0);
    EXPECT_TRUE(notifications().empty());
}

// Kind 5: the encoded controller assignments, kept until the next ones or the end.
TEST_F(VstNks, ControllerAssignments)
{
    std::vector<GS_ControllerLayoutParameter> knobs;
    knobs.emplace_back("Size", nullptr);
    rigOptions().layout = {GS_ControllerLayoutPage("Main", {GS_ControllerLayoutPageSection("Tone", knobs)})};
    make();
    GS_VST_Edit* effect = effectOf(*host);
    captureLog([&] { effect->handleHostNotification(5, 0); });
    auto sent = host->callsOf(kHostVendorSpecific);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, static_cast<VstInt32>(0x4B490022));
    ASSERT_GT(sent[0].value, 6);
    const std::vector<std::uint8_t> opening = {0x81, 0xA3, 'n', 'i', '8', 0x91};
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), sent[0].data.begin()));
    const void* first = effect->lastControllerChunk();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first, sent[0].data.data(), sent[0].data.size()), 0) << "the effect keeps the bytes sent";

    captureLog([&] { effect->handleHostNotification(5, 0); });
    EXPECT_EQ(host->callsOf(kHostVendorSpecific).size(), 2u);
    EXPECT_NE(effect->lastControllerChunk(), nullptr);
}

// The product's layout is empty, which the chunk code refuses: logged, nothing sent, and
// nothing reaches the engine's notifier.
TEST_F(VstNks, EmptyLayoutSendsNothing)
{
    make(true, &VSTPluginMain);
    GS_VST_Edit* effect = effectOf(*host);
    const std::string log = captureLog([&] { effect->handleHostNotification(5, 0); });
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(effect->lastControllerChunk(), nullptr);
    EXPECT_NE(log.find("ALERT! GS_VST_Edit: controller assignments not sent: no pages!"), std::string::npos) << log;
}

TEST_F(VstNks, ControllerAssignmentsNeedAnEditor)
{
    std::vector<GS_ControllerLayoutParameter> knobs;
    knobs.emplace_back("Size", nullptr);
    rigOptions().layout = {GS_ControllerLayoutPage("Main", {GS_ControllerLayoutPageSection("Tone", knobs)})};
    make();
    GS_VST_Edit* effect = effectOf(*host);
    delete effect->getEditor();
    effect->setEditor(nullptr);
    effect->handleHostNotification(5, 0);
    EXPECT_TRUE(notifications().empty());
}

}  // namespace
