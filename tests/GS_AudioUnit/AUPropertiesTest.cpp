// The properties the effect answers itself: the private protocol of the editor bridge
// (100000 to 100007, 200000 + i, 300000 + i) and the standard ones (18, 21, 31, 35, 37,
// 1000, 1006), asked the way a host asks them.

#include "tests/GS_AudioUnit/AUTestRig.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "tests/support/LogCapture.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace gs::test {
namespace {

// Same setup as the parameter tests: a fresh host with the test module, plus the spy engine.
class AUPropertiesTest : public AUTest {
protected:
    void SetUp() override
    {
        AUTest::SetUp();
        rigOptions().withModule = true;
        host = open();
        ASSERT_NE(host, nullptr);
        engine = &spyOf(*host);
    }

    UInt32 infoSize(AudioUnitPropertyID id, AudioUnitScope scope = kAudioUnitScope_Global, Boolean* writable = nullptr)
    {
        // Starts at 0xFFFFFFFF so an untouched size shows in the check.
        UInt32 size = 0xFFFFFFFF;
        EXPECT_EQ(host->getPropertyInfo(id, scope, 0, &size, writable), noErr) << id;
        return size;
    }

    // Property 100003 for a parameter index and value: the answer and the text.
    std::pair<OSStatus, std::string> valueName(std::int32_t index, float value)
    {
        // Layout: the index in bytes 0-3, the value in 4-7, and the answer text from byte 8, read
        // up to 32 characters.
        std::uint8_t buffer[40];
        // Filled with 0x5A so that byte 8 still holding 0x5A means no text was written, reported
        // as "<untouched>".
        std::memset(buffer, 0x5A, sizeof buffer);
        std::memcpy(buffer, &index, 4);
        std::memcpy(buffer + 4, &value, 4);
        UInt32 size = sizeof buffer;
        const OSStatus result = host->getProperty(100003, kAudioUnitScope_Global, 0, buffer, &size);
        const char* text = reinterpret_cast<const char*>(buffer + 8);
        return {result, buffer[8] == 0x5A ? std::string("<untouched>") : std::string(text, strnlen(text, 32))};
    }

    std::unique_ptr<HostUnit> host;
    SpyEngine* engine = nullptr;
};

TEST_F(AUPropertiesTest, RecordTablesDescriptionProcessAndEngine)
{
    const std::int32_t parameters = engine->getNumParametersOfKind(0);
    const std::int32_t modules = engine->getNumModules();
    // 224 bytes per parameter record and 68 per module record; for example 10 parameters give
    // 2240.
    ASSERT_EQ(infoSize(100001), static_cast<UInt32>(parameters) * 224);
    ASSERT_EQ(infoSize(100002), static_cast<UInt32>(modules) * 68);
    ASSERT_EQ(infoSize(100004), 1240u);
    // 100000 and 100007 are both 8 bytes, an address and a pid.
    ASSERT_EQ(infoSize(100000), 8u);
    ASSERT_EQ(infoSize(100007), 8u);

    std::vector<GS_parameter> records(static_cast<std::size_t>(parameters));
    UInt32 size = static_cast<UInt32>(records.size() * sizeof(GS_parameter));
    ASSERT_EQ(host->getProperty(100001, kAudioUnitScope_Global, 0, records.data(), &size), noErr);
    for (std::int32_t i = 0; i < parameters; ++i) {
        // Each record matches the engine's own record byte for byte.
        EXPECT_EQ(std::memcmp(&records[static_cast<std::size_t>(i)], engine->getParamInfo(i, false), 224), 0) << i;
    }
    std::vector<GS_parameterModuleInfo> infos(static_cast<std::size_t>(modules));
    size = static_cast<UInt32>(infos.size() * sizeof(GS_parameterModuleInfo));
    ASSERT_EQ(host->getProperty(100002, kAudioUnitScope_Global, 0, infos.data(), &size), noErr);
    // The module table is compared in one block from module 0, so the engine keeps its module
    // records contiguous.
    EXPECT_EQ(std::memcmp(infos.data(), engine->getModuleInfo(0), size), 0);

    GS_ProcessDescription description{};
    ASSERT_EQ(host->read(100004, kAudioUnitScope_Global, 0, description), noErr);
    EXPECT_STREQ(description.sub, "Quorivane");
    EXPECT_EQ(description.Version, 65537u);

    std::int64_t pid = 0;
    ASSERT_EQ(host->read(100007, kAudioUnitScope_Global, 0, pid), noErr);
    EXPECT_EQ(pid, getpid());
    std::uint64_t address = 0;
    ASSERT_EQ(host->read(100000, kAudioUnitScope_Global, 0, address), noErr);
    // 100000 answers the engine's address as an integer.
    EXPECT_EQ(address, reinterpret_cast<std::uintptr_t>(static_cast<GS_AudioMan*>(engine)));

    // 100005 is only listened to.
    UInt32 unused = 0;
    // Both info and get refuse 100005.
    EXPECT_EQ(host->getPropertyInfo(100005, kAudioUnitScope_Global, 0, &unused), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(host->getProperty(100005, kAudioUnitScope_Global, 0, &unused, &unused), kAudioUnitErr_InvalidProperty);
}

TEST_F(AUPropertiesTest, ValueNamesOfIndexedParameters)
{
    const std::int32_t format = indexOf(*host, "PCore", "PForm");
    const std::int32_t steps = engine->indexOf(kSteps);
    const std::int32_t feedback = indexOf(*host, "FDN", "FB");
    // Each row: parameter, value -> answer and text.
    struct Case {
        std::int32_t index;
        float value;
        OSStatus result;
        const char* text;
    };
    const Case cases[] = {
        {format, 1.0f, noErr, "qvp"},
        {format, 0.0f, noErr, "native"},
        {format, 2.9f, noErr, "qvp extended"},
        {format, 7.0f, noErr, "7"},                      // outside the list: the number
        {format, -1.5f, noErr, "-1"},
        {steps, 2.0f, noErr, "2"},                       // no list: the number
        {feedback, 50.0f, noErr, "<untouched>"},         // not indexed
        {99999, 1.0f, kAudioUnitErr_InvalidParameter, "<untouched>"},
        {-1, 1.0f, kAudioUnitErr_InvalidParameter, "<untouched>"},
    };
    for (const Case& c : cases) {
        const auto [result, text] = valueName(c.index, c.value);
        EXPECT_EQ(result, c.result) << c.index << " " << c.value;
        EXPECT_EQ(text, c.text) << c.index << " " << c.value;
    }
    // A null buffer answers noErr.
    EXPECT_EQ(unitOf(*host).GetProperty(100003, kAudioUnitScope_Global, 0, nullptr), noErr);
}

TEST_F(AUPropertiesTest, ParameterValuesAndRecordsByInternalIndex)
{
    const std::int32_t feedback = indexOf(*host, "FDN", "FB");
    const std::int32_t params = indexOf(*host, "FDN", "Params");
    const std::int32_t blob = engine->indexOf(kBlob);
    // 200000 + index reads or writes a parameter's value, and 300000 + index reads its record.
    const auto valueId = [](std::int32_t index) { return static_cast<AudioUnitPropertyID>(200000 + index); };
    const auto recordId = [](std::int32_t index) { return static_cast<AudioUnitPropertyID>(300000 + index); };

    Boolean writable = 0;
    // A float value is 4 bytes and writable.
    EXPECT_EQ(infoSize(valueId(feedback), kAudioUnitScope_Global, &writable), 4u);
    EXPECT_EQ(writable, 1);
    EXPECT_EQ(infoSize(valueId(params)), 32u);  // a text: its capacity
    EXPECT_EQ(infoSize(valueId(blob)), 8u);
    // The record is 224 bytes and read-only.
    EXPECT_EQ(infoSize(recordId(feedback), kAudioUnitScope_Global, &writable), 224u);
    EXPECT_EQ(writable, 0);

    // Floats are clamped to the range.
    EXPECT_EQ(host->write(valueId(feedback), kAudioUnitScope_Global, 0, 150.0f), noErr);
    EXPECT_EQ(engine->getParameterValue(feedback, false), 100.0f);
    float value = 0.0f;
    ASSERT_EQ(host->read(valueId(feedback), kAudioUnitScope_Global, 0, value), noErr);
    EXPECT_EQ(value, 100.0f);
    EXPECT_EQ(host->write(valueId(feedback), kAudioUnitScope_Global, 0, -3.0f), noErr);
    EXPECT_EQ(engine->getParameterValue(feedback, false), 0.0f);
    // Set answers in every scope; get only in the global one.
    EXPECT_EQ(host->write(valueId(feedback), kAudioUnitScope_Input, 0, 20.0f), noErr);
    EXPECT_EQ(engine->getParameterValue(feedback, false), 20.0f);
    UInt32 size = sizeof value;
    EXPECT_EQ(host->getProperty(valueId(feedback), kAudioUnitScope_Input, 0, &value, &size), kAudioUnitErr_InvalidProperty);
    // A value that is no number, or fewer than 4 bytes, is refused.
    EXPECT_EQ(host->write(valueId(feedback), kAudioUnitScope_Global, 0, std::nanf("")),
              kAudioUnitErr_InvalidPropertyValue);
    // Two bytes are too few for a float.
    EXPECT_EQ(host->setProperty(valueId(feedback), kAudioUnitScope_Global, 0, &value, 2),
              kAudioUnitErr_InvalidPropertyValue);
    // Both refused writes left the value from the input-scope write.
    EXPECT_EQ(engine->getParameterValue(feedback, false), 20.0f);

    // A complex value: the caller's bytes, never more; its get copies the whole block.
    const char shortText[] = "abcd";
    // Five bytes with the terminator; the get then reports the full 32-byte capacity.
    EXPECT_EQ(host->setProperty(valueId(params), kAudioUnitScope_Global, 0, shortText, sizeof shortText), noErr);
    char text[32] = {};
    size = sizeof text;
    ASSERT_EQ(host->getProperty(valueId(params), kAudioUnitScope_Global, 0, text, &size), noErr);
    EXPECT_EQ(size, 32u);
    EXPECT_STREQ(text, "abcd");
    const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(host->setProperty(valueId(blob), kAudioUnitScope_Global, 0, bytes, sizeof bytes), noErr);
    std::uint8_t back[8] = {};
    size = sizeof back;
    ASSERT_EQ(host->getProperty(valueId(blob), kAudioUnitScope_Global, 0, back, &size), noErr);
    EXPECT_EQ(std::memcmp(back, bytes, 8), 0);

    GS_parameter record{};
    ASSERT_EQ(host->read(recordId(feedback), kAudioUnitScope_Global, 0, record), noErr);
    EXPECT_STREQ(record.longName, "Feedback");

    // An index that names no parameter is no property, in all three calls.
    for (const AudioUnitPropertyID id : {valueId(99999), recordId(99999)}) {
        EXPECT_EQ(host->getPropertyInfo(id, kAudioUnitScope_Global, 0, &size), kAudioUnitErr_InvalidProperty) << id;
        EXPECT_EQ(host->getProperty(id, kAudioUnitScope_Global, 0, &record, &size), kAudioUnitErr_InvalidProperty)
            << id;
        EXPECT_EQ(host->write(id, kAudioUnitScope_Global, 0, 1.0f), kAudioUnitErr_InvalidProperty) << id;
    }
}

TEST_F(AUPropertiesTest, StateTransferIsSerialisedOncePerFetch)
{
    // stateFlags grows by one entry for each serialisation, holding the flag it was called with.
    const std::size_t before = engine->stateFlags.size();
    const UInt32 first = infoSize(100006);
    const UInt32 second = infoSize(100006);
    // The second query reuses the blob the first made: one serialisation, flag 0.
    EXPECT_EQ(first, second);
    ASSERT_EQ(engine->stateFlags.size(), before + 1);
    EXPECT_EQ(engine->stateFlags.back(), 0);
    ASSERT_GT(first, 0u);

    // A host saving its project in between cannot move the blob under the fetch.
    std::int32_t length = 0;
    const char* blob = engine->getStateInfo(&length, 0, nullptr);
    const std::string expected(blob, static_cast<std::size_t>(length));
    gs::plat::CFPropertyListRef classInfo = nullptr;
    // Stands for a host saving its project between the query and the fetch.
    ASSERT_EQ(host->read(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, classInfo), noErr);
    gs::plat::CFRelease(classInfo);

    std::string fetched(first, '\0');
    UInt32 size = first;
    ASSERT_EQ(host->getProperty(100006, kAudioUnitScope_Global, 0, fetched.data(), &size), noErr);
    EXPECT_EQ(size, first);
    // The fetch returns the blob serialised at query time.
    EXPECT_EQ(fetched, expected);
    // The fetch consumed the pending blob.
    EXPECT_EQ(unitOf(*host).stateTransferPending, 0);

    // After the fetch the next query serialises afresh; a fetch without a query serialises on
    // demand; a short buffer receives what fits.
    const std::size_t queries = engine->stateFlags.size();
    infoSize(100006);
    EXPECT_EQ(engine->stateFlags.size(), queries + 1);
    size = first;
    // This fetch consumes the query just made.
    ASSERT_EQ(host->getProperty(100006, kAudioUnitScope_Global, 0, fetched.data(), &size), noErr);
    char head[10] = {};
    size = sizeof head;
    // No query is pending, so this fetch serialises on demand, and the 10-byte buffer gets the
    // first 10 bytes.
    ASSERT_EQ(host->getProperty(100006, kAudioUnitScope_Global, 0, head, &size), noErr);
    EXPECT_EQ(size, sizeof head);
    EXPECT_EQ(std::string(head, sizeof head), expected.substr(0, sizeof head));

    // Set hands the bytes to the engine as no project load.
    EXPECT_EQ(host->setProperty(100006, kAudioUnitScope_Output, 0, expected.data(), static_cast<UInt32>(expected.size())),
              noErr);
    ASSERT_FALSE(engine->states.empty());
    EXPECT_EQ(engine->states.back().first, expected);
    // The second member false means the bytes do not come from a project load.
    EXPECT_FALSE(engine->states.back().second);
    // Null data is refused whatever size is claimed.
    EXPECT_EQ(host->setProperty(100006, kAudioUnitScope_Global, 0, nullptr, 12), kAudioUnitErr_InvalidPropertyValue);
}

TEST_F(AUPropertiesTest, EditorAndCocoaViewDescriptions)
{
    // 20 bytes, one AudioComponentDescription of five 32-bit fields.
    EXPECT_EQ(infoSize(kAudioUnitProperty_GetUIComponentList), 20u);
    AudioComponentDescription view{};
    ASSERT_EQ(host->read(kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, view), noErr);
    EXPECT_EQ(view.componentType, fourCharCode("auvw"));
    EXPECT_EQ(view.componentSubType, fourCharCode("nlQV"));
    EXPECT_EQ(view.componentManufacturer, fourCharCode("NOfX"));
    EXPECT_EQ(view.componentFlags, 0u);
    EXPECT_EQ(view.componentFlagsMask, 0u);

    // 16 bytes, two pointers: the bundle URL and one class name.
    EXPECT_EQ(infoSize(kAudioUnitProperty_CocoaUI), 16u);
    AudioUnitCocoaViewInfo cocoa{};
    ASSERT_EQ(host->read(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, cocoa), noErr);
    const std::string program = std::filesystem::canonical("/proc/self/exe").string();
    // Here the bundle location resolves to the running executable.
    EXPECT_EQ(cocoa.mCocoaAUViewBundleLocation->text(), "file://" + program);
    EXPECT_EQ(textOf(cocoa.mCocoaAUViewClass[0]), "GS_Quorivane_Coco2ViewFactory");
    // Both objects the read returned are the caller's to release.
    gs::plat::CFRelease(cocoa.mCocoaAUViewBundleLocation);
    gs::plat::CFRelease(cocoa.mCocoaAUViewClass[0]);

    gs::plat::CFBundleForgetAllForTesting();
    // Once the bundles are forgotten, the same read fails with fnfErr.
    EXPECT_EQ(host->read(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, cocoa), fnfErr);
}

TEST_F(AUPropertiesTest, ClumpNamesAreModuleNames)
{
    const std::int32_t modules = engine->getNumModules();
    const GS_parameterModuleInfo& first = *engine->getModuleInfo(0);
    const std::string longName(first.displayName, strnlen(first.displayName, sizeof first.displayName));
    const std::string shortName(first.shortID, strnlen(first.shortID, sizeof first.shortID));
    ASSERT_GT(longName.size(), 1u);
    // Each row: clump id and desired length -> the answer and the name.
    struct Case {
        SInt32 clump;
        SInt32 desired;
        OSStatus result;
        std::string name;
    };
    // A desired length of 0, or one at least the long name's length, gets the display name;
    // anything shorter gets the short id.
    const Case cases[] = {
        {1, 0, noErr, longName},
        {1, static_cast<SInt32>(longName.size()), noErr, longName},
        {1, static_cast<SInt32>(longName.size()) - 1, noErr, shortName},
        {0, 0, kAudioUnitErr_InvalidProperty, ""},
        {-4, 0, kAudioUnitErr_InvalidProperty, ""},
        {modules + 1, 0, kAudioUnitErr_InvalidProperty, ""},  // past the module table
    };
    for (const Case& c : cases) {
        AudioUnitParameterNameInfo info{c.clump, c.desired, nullptr};
        EXPECT_EQ(host->read(kAudioUnitProperty_ParameterClumpName, kAudioUnitScope_Global, 0, info), c.result)
            << c.clump;
        EXPECT_EQ(textOf(info.outName), c.name) << c.clump << " " << c.desired;
        gs::plat::CFRelease(info.outName);
    }
    // The last valid clump is the module count itself.
    AudioUnitParameterNameInfo last{modules, 0, nullptr};
    EXPECT_EQ(host->read(kAudioUnitProperty_ParameterClumpName, kAudioUnitScope_Global, 0, last), noErr);
    gs::plat::CFRelease(last.outName);
}

TEST_F(AUPropertiesTest, OfflineRenderInstrumentCountBypassAndNames)
{
    std::string log = captureLog([&] {
        // Null data is logged as "is NULL" and sets render mode -1.
        EXPECT_EQ(host->setProperty(kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, nullptr, 0), noErr);
    });
    EXPECT_NE(log.find("AU OFFLINE"), std::string::npos);
    EXPECT_NE(log.find("is NULL"), std::string::npos);
    EXPECT_EQ(engine->getRenderMode(), -1);
    // Any nonzero value, here 5 in input scope, sets mode 1.
    log = captureLog([&] { EXPECT_EQ(host->write(kAudioUnitProperty_OfflineRender, kAudioUnitScope_Input, 0, UInt32{5}), noErr); });
    EXPECT_NE(log.find("is 5"), std::string::npos);
    EXPECT_EQ(engine->getRenderMode(), 1);
    // Zero sets render mode 0.
    EXPECT_EQ(host->write(kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, UInt32{0}), noErr);
    EXPECT_EQ(engine->getRenderMode(), 0);

    UInt32 count = 7;
    EXPECT_EQ(host->read(kMusicDeviceProperty_InstrumentCount, kAudioUnitScope_Global, 0, count), noErr);
    EXPECT_EQ(count, 0u);
    // Only element 0 answers the instrument count.
    EXPECT_EQ(host->read(kMusicDeviceProperty_InstrumentCount, kAudioUnitScope_Global, 1, count),
              kAudioUnitErr_InvalidProperty);

    // Bypass: 4 bytes; turning it off again starts the effect afresh.
    const std::uint16_t twoBytes = 1;
    // Bypass needs 4 bytes; a 2-byte value is refused.
    EXPECT_EQ(host->write(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, twoBytes),
              kAudioUnitErr_InvalidPropertyValue);
    // Prepared first, so bypass acts on an initialized unit.
    ASSERT_EQ(prepare(*host), noErr);
    EXPECT_EQ(host->write(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
    UInt32 bypass = 0;
    EXPECT_EQ(host->read(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass), noErr);
    EXPECT_EQ(bypass, 1u);
    const std::int32_t resets = engine->resets;
    EXPECT_EQ(host->write(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{0}), noErr);
    // Turning bypass off resets the engine exactly once.
    EXPECT_EQ(engine->resets, resets + 1);

    // No MIDI name document.
    UInt32 size = 0;
    EXPECT_EQ(host->getPropertyInfo(kMusicDeviceProperty_MIDIXMLNames, kAudioUnitScope_Global, 0, &size),
              kAudioUnitErr_InvalidProperty);
    // The MIDI name query fails by property in global scope and by scope in input.
    EXPECT_EQ(host->getPropertyInfo(kMusicDeviceProperty_MIDIXMLNames, kAudioUnitScope_Input, 0, &size),
              kAudioUnitErr_InvalidScope);
    // Render quality and CPU load are not the effect's.
    EXPECT_EQ(host->write(kAudioUnitProperty_RenderQuality, kAudioUnitScope_Global, 0, UInt32{64}),
              kAudioUnitErr_InvalidProperty);
}

}  // namespace
}  // namespace gs::test
