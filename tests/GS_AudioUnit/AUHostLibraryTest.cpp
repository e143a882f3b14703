// The built plug-in library as a host meets it: loaded with dlopen, its two Audio Unit entries
// resolved by name, and the host's call sequences played through both: stream formats and
// channel configurations, initialisation, renders of odd sizes with and without host
// callbacks, MIDI, parameters and listeners, the private properties, and the state under
// "GS_STATE" with the project-load rule.

#include "tools/auhost/AUTestHost.h"

#include "platform/cf/CoreFoundation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gs::test {
namespace {

using namespace gs::auk;
using gs::auhost::HostUnit;
using gs::auhost::PluginLibrary;
using Path = HostUnit::Path;

constexpr std::size_t kStoredOffset = 401;  // `stored` in the 1240-byte description

// Loads one plug-in library per suite and shares it among the tests, while each test opens its own
// units from it; tests check loaded() first so a failed load reports error() instead of failing
// later calls.
class AUHostLibraryTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        library = new PluginLibrary(GS_PLUGIN_LIBRARY, "GlimmersetAUFactory", "GlimmersetAUEntry");
    }
    static void TearDownTestSuite()
    {
        delete library;
        library = nullptr;
    }

    // Opens a unit through the factory or the entry path with the effect description; `result`
    // starts as an error, so a call that never writes it still fails the check, and callers assert
    // the returned unit is non-null.
    std::unique_ptr<HostUnit> open(Path path)
    {
        OSStatus result = kAudio_ParamError;
        auto host = HostUnit::open(library->entries(), path, gs::auhost::effectDescription(), &result);
        EXPECT_EQ(result, noErr);
        return host;
    }

    // The parameter records of property 100001.
    static std::vector<std::uint8_t> records(HostUnit& host)
    {
        // Two-step read: the info call gives the byte size, the buffer is sized to it, and the
        // same size is passed back for the data.
        UInt32 size = 0;
        EXPECT_EQ(host.getPropertyInfo(100001, kAudioUnitScope_Global, 0, &size), noErr);
        std::vector<std::uint8_t> bytes(size);
        EXPECT_EQ(host.getProperty(100001, kAudioUnitScope_Global, 0, bytes.data(), &size), noErr);
        return bytes;
    }

    // The internal index of the record with short name `name`, or -1.
    static std::int32_t internalIndex(const std::vector<std::uint8_t>& bytes, const char* name)
    {
        // Records are 224 bytes each with the short name at byte 4, compared over at most 32
        // characters; a match at offset 448 gives index 2, and a trailing partial record is never
        // read.
        for (std::size_t at = 0; at + 224 <= bytes.size(); at += 224) {
            if (std::strncmp(reinterpret_cast<const char*>(bytes.data() + at + 4), name, 32) == 0) {
                return static_cast<std::int32_t>(at / 224);
            }
        }
        return -1;
    }

    // Set in SetUpTestSuite and deleted in TearDownTestSuite.
    static PluginLibrary* library;
};

PluginLibrary* AUHostLibraryTest::library = nullptr;

TEST_F(AUHostLibraryTest, TheLibraryExportsBothEntries)
{
    ASSERT_TRUE(library->loaded()) << library->error();
    EXPECT_NE(library->entries().factory, nullptr);
    EXPECT_NE(library->entries().entry, nullptr);
}

TEST_F(AUHostLibraryTest, FormatsConfigurationsAndRendering)
{
    ASSERT_TRUE(library->loaded()) << library->error();
    // Each path runs the whole sequence below on its own unit.
    for (const Path path : {Path::Factory, Path::Entry}) {
        auto host = open(path);
        ASSERT_NE(host, nullptr);
        AUChannelInfo offered[4] = {};
        UInt32 size = sizeof offered;
        ASSERT_EQ(host->getProperty(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, offered, &size),
                  noErr);
        // The buffer has room for four configurations but the unit fills three; the second offers
        // 1 input and 2 outputs.
        ASSERT_EQ(size, 3 * sizeof(AUChannelInfo));
        EXPECT_EQ(offered[1].inChannels, 1);
        EXPECT_EQ(offered[1].outChannels, 2);

        ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 0, 48000.0, 1), noErr);
        ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Input, 0, 48000.0, 2), noErr);
        // Mono output against stereo input is refused at initialisation, not when the format is
        // set; stereo output then makes a valid pair.
        EXPECT_EQ(host->initialize(), kAudioUnitErr_FailedInitialization);
        ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 0, 48000.0, 2), noErr);
        // Three output channels are refused as soon as they are set.
        EXPECT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 0, 48000.0, 3), kAudioUnitErr_InvalidParameter);
        const UInt8 sysEx[] = {0xF0, 0xF7};
        EXPECT_EQ(host->sysEx(sysEx, sizeof sysEx), kAudioUnitErr_Uninitialized);
        ASSERT_EQ(host->initialize(), noErr);
        // Once initialised, stream formats can no longer change.
        EXPECT_EQ(host->setStreamFormat(kAudioUnitScope_Input, 0, 48000.0, 2), kAudioUnitErr_Initialized);

        std::vector<std::vector<float>> out;
        // Nothing has been fed yet, so rendering reports no connection.
        EXPECT_EQ(host->renderBlock(64, out), kAudioUnitErr_NoConnection);
        // 30000 frames cover both passes: each pass renders 1+17+511+1156+333+64+1023 = 3105
        // frames, 6210 in all.
        std::vector<float> impulse(30000, 0.0f);
        impulse[0] = 1.0f;
        ASSERT_EQ(host->feedInput(0, {impulse, impulse}), noErr);
        double energy = 0.0;
        // The first pass renders with no host callbacks, the second with a playing 6/8 transport.
        for (const bool callbacks : {false, true}) {
            if (callbacks) {
                gs::auhost::HostTransport transport;
                transport.playing = true;
                transport.numerator = 6.0f;
                transport.denominator = 8;
                ASSERT_EQ(host->setTransport(transport), noErr);
            }
            for (const UInt32 frames : {1u, 17u, 511u, 1156u, 333u, 64u, 1023u}) {
                ASSERT_EQ(host->renderBlock(frames, out, frames % 2 == 0), noErr) << frames;
                for (const auto& channel : out) {
                    for (const float sample : channel) {
                        ASSERT_TRUE(std::isfinite(sample));
                        energy += static_cast<double>(sample) * sample;
                    }
                }
            }
        }
        // Summed over every channel and block, a non-zero energy shows the impulse reached the
        // output.
        EXPECT_GT(energy, 0.0);
        // Note-on, sustain controller 64 and note-off in standard MIDI status bytes, then a render
        // after them.
        EXPECT_EQ(host->midiEvent(0x90, 60, 100, 5), noErr);
        EXPECT_EQ(host->midiEvent(0xB0, 64, 127, 5), noErr);
        EXPECT_EQ(host->midiEvent(0x80, 60, 0, 9), noErr);
        EXPECT_EQ(host->sysEx(sysEx, sizeof sysEx), noErr);
        EXPECT_EQ(host->renderBlock(128, out), noErr);
    }
}

TEST_F(AUHostLibraryTest, ParametersPropertiesAndListeners)
{
    ASSERT_TRUE(library->loaded()) << library->error();
    auto host = open(Path::Factory);
    ASSERT_NE(host, nullptr);

    std::int64_t pid = 0;
    // Private properties: 100007 reports this process's id and 100000 a non-zero engine value.
    ASSERT_EQ(host->read(100007, kAudioUnitScope_Global, 0, pid), noErr);
    EXPECT_EQ(pid, getpid());
    std::uint64_t engine = 0;
    ASSERT_EQ(host->read(100000, kAudioUnitScope_Global, 0, engine), noErr);
    EXPECT_NE(engine, 0u);
    std::uint8_t description[1240] = {};
    UInt32 size = sizeof description;
    ASSERT_EQ(host->getProperty(100004, kAudioUnitScope_Global, 0, description, &size), noErr);
    // Bytes from offset 96 of the 1240-byte description hold the product name.
    EXPECT_STREQ(reinterpret_cast<const char*>(description + 96), "Quorivane");

    const std::vector<std::uint8_t> all = records(*host);
    const std::int32_t format = internalIndex(all, "PForm");
    const std::int32_t feedback = internalIndex(all, "FB");
    ASSERT_GE(format, 0);
    ASSERT_GE(feedback, 0);
    // The request holds the internal index at byte 0 and a float value at byte 4; the unit writes
    // the value's text from byte 8.
    std::uint8_t name[40] = {};
    const float one = 1.0f;
    std::memcpy(name, &format, 4);
    std::memcpy(name + 4, &one, 4);
    size = sizeof name;
    ASSERT_EQ(host->getProperty(100003, kAudioUnitScope_Global, 0, name, &size), noErr);
    EXPECT_STREQ(reinterpret_cast<const char*>(name + 8), "qvp");

    // The published Feedback: set, clamped, read back; its private property is heard.
    UInt32 listSize = 0;
    ASSERT_EQ(host->getPropertyInfo(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &listSize), noErr);
    // The list's byte size divided by 4 gives the number of parameter ids.
    std::vector<AudioUnitParameterID> ids(listSize / 4);
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &listSize),
              noErr);
    long feedbackId = -1;
    for (const AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        ASSERT_EQ(host->read(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, info), noErr);
        if (std::strcmp(info.name, "Feedback") == 0) feedbackId = id;
        // Released once per parameter, after its name has been matched.
        gs::plat::CFRelease(info.cfNameString);
    }
    ASSERT_GE(feedbackId, 0);
    ASSERT_EQ(host->setParameter(static_cast<AudioUnitParameterID>(feedbackId), kAudioUnitScope_Global, 0, 150.0f),
              noErr);
    float value = 0.0f;
    ASSERT_EQ(host->getParameter(static_cast<AudioUnitParameterID>(feedbackId), kAudioUnitScope_Global, 0, &value),
              noErr);
    // 150 is above the range, so the read-back value is clamped to the upper limit 100.
    EXPECT_EQ(value, 100.0f);

    // Each parameter's private property is 200000 plus its internal index, so index 7 would be
    // property 200007.
    const auto feedbackProperty = static_cast<AudioUnitPropertyID>(200000 + feedback);
    ASSERT_EQ(host->addPropertyListener(feedbackProperty), noErr);
    ASSERT_EQ(host->write(feedbackProperty, kAudioUnitScope_Global, 0, 25.0f), noErr);
    ASSERT_EQ(host->read(feedbackProperty, kAudioUnitScope_Global, 0, value), noErr);
    EXPECT_EQ(value, 25.0f);
    // Exactly one notice, the one for the write just made.
    ASSERT_EQ(host->propertyNotices.size(), 1u);
    EXPECT_EQ(host->propertyNotices[0].id, feedbackProperty);
}

TEST_F(AUHostLibraryTest, StateUnderItsKeyAndTheProjectLoadRule)
{
    ASSERT_TRUE(library->loaded()) << library->error();
    auto source = open(Path::Factory);
    ASSERT_NE(source, nullptr);
    UInt32 first = 0;
    UInt32 second = 0;
    ASSERT_EQ(source->getPropertyInfo(100006, kAudioUnitScope_Global, 0, &first), noErr);
    ASSERT_EQ(source->getPropertyInfo(100006, kAudioUnitScope_Global, 0, &second), noErr);
    // Two size queries agree, so the buffer sized from the first one fits the text.
    EXPECT_EQ(first, second);
    std::string transfer(first, '\0');
    ASSERT_EQ(source->getProperty(100006, kAudioUnitScope_Global, 0, transfer.data(), &first), noErr);
    // rfind at position 0 checks that the text starts with the prefix.
    EXPECT_EQ(transfer.rfind("#GS=Quorivane", 0), 0u);

    gs::plat::CFPropertyListRef state = nullptr;
    ASSERT_EQ(source->read(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state), noErr);
    // The class-info dictionary carries the state as data under its key.
    const auto* blob = gs::plat::asCFData(gs::plat::CFDictionaryGetValue(gs::plat::asCFDictionary(state), CFSTR("GS_STATE")));
    ASSERT_NE(blob, nullptr);
    EXPECT_GT(gs::plat::CFDataGetLength(blob), 0);

    // A unit restored right after its creation takes it as a project load.
    auto restored = open(Path::Entry);
    ASSERT_NE(restored, nullptr);
    // The listener is added before the restore, so the preset-name notice it sends is counted.
    ASSERT_EQ(restored->addPropertyListener(kAudioUnitProperty_CurrentPreset), noErr);
    ASSERT_EQ(restored->write(kAudioUnitProperty_ClassInfoFromDocument, kAudioUnitScope_Global, 0, state), noErr);
    std::uint8_t description[1240] = {};
    UInt32 size = sizeof description;
    ASSERT_EQ(restored->getProperty(100004, kAudioUnitScope_Global, 0, description, &size), noErr);
    // The stored flag reads 1 only because the restore counted as a project load.
    EXPECT_EQ(description[kStoredOffset], 1);
    EXPECT_EQ(restored->propertyNotices.size(), 1u);  // the saved preset name

    // The second unit also accepts the first unit's transfer text through the same property.
    ASSERT_EQ(
        restored->setProperty(100006, kAudioUnitScope_Global, 0, transfer.data(), static_cast<UInt32>(transfer.size())),
        noErr);
    // The state is released only after its last use by the restored unit.
    gs::plat::CFRelease(state);
}

}  // namespace
}  // namespace gs::test
