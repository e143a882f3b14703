// The unit's state in the class-info dictionary: the engine's blob under "GS_STATE", the
// project-load rule, refused dictionaries and the entries restored besides the blob.

#include "tests/GS_AudioUnit/AUTestRig.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "tests/support/LogCapture.h"

namespace gs::test {
namespace {

// Saves a unit's state through the ClassInfo property and restores it into fresh units, checking
// what a spy engine receives. The saved helper reads the dictionary and hands it over as mutable,
// setNumber and setString edit its entries, and restore writes it back through either ClassInfo or
// ClassInfoFromDocument. A fake absolute clock, set before open, decides how long after creation a
// restore happens, which picks whether the engine is told of a project load. Dictionaries with a
// wrong identity or a wrong type are refused before the engine sees them.
class AUStateTest : public AUTest {
protected:
    // A class-info dictionary saved by `host`; owned by the caller.
    static gs::plat::CFMutableDictionaryRef saved(HostUnit& host)
    {
        gs::plat::CFPropertyListRef state = nullptr;
        EXPECT_EQ(host.read(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state), noErr);
        // The const_cast lets tests change the saved entries before restoring them.
        return const_cast<gs::plat::CFDictionary*>(gs::plat::asCFDictionary(state));
    }

    static void setNumber(gs::plat::CFMutableDictionaryRef dictionary, const char* key, std::int32_t value)
    {
        const gs::plat::CFNumberRef number = gs::plat::CFNumberCreate(gs::plat::kCFNumberSInt32Type, &value);
        gs::plat::CFDictionarySetValue(dictionary, gs::plat::CFStringMakeConstant(key), number);
        gs::plat::CFRelease(number);
    }

    static void setString(gs::plat::CFMutableDictionaryRef dictionary, const char* key, const char* text)
    {
        const gs::plat::CFStringRef string = gs::plat::CFStringCreateWithCString(text, gs::plat::kCFStringEncodingUTF8);
        gs::plat::CFDictionarySetValue(dictionary, gs::plat::CFStringMakeConstant(key), string);
        gs::plat::CFRelease(string);
    }

    static OSStatus restore(HostUnit& host, gs::plat::CFTypeRef state, bool fromDocument = false)
    {
        // fromDocument only chooses the property; the log line checked in the load test names
        // which one was used.
        return host.write(fromDocument ? kAudioUnitProperty_ClassInfoFromDocument : kAudioUnitProperty_ClassInfo,
                          kAudioUnitScope_Global, 0, state);
    }
};

std::int32_t numberOf(gs::plat::CFDictionaryRef dictionary, const char* key)
{
    // -1 remains if CFNumberGetValue writes nothing, so a missing key cannot pass a check against
    // 0.
    std::int32_t value = -1;
    gs::plat::CFNumberGetValue(
        gs::plat::asCFNumber(gs::plat::CFDictionaryGetValue(dictionary, gs::plat::CFStringMakeConstant(key))),
        gs::plat::kCFNumberSInt32Type, &value);
    return value;
}

TEST_F(AUStateTest, SavedStateHoldsTheEnginesBlobByteForByte)
{
    auto host = open();
    SpyEngine& engine = spyOf(*host);
    engine.setParameterValue(indexOf(*host, "FDN", "FB"), false, 80.0f);
    gs::plat::CFMutableDictionaryRef state = saved(*host);
    ASSERT_NE(state, nullptr);
    // Saving asks the engine for its state with flag 1, the last value the spy recorded.
    EXPECT_EQ(engine.stateFlags.back(), 1);

    EXPECT_EQ(numberOf(state, "version"), 0);
    EXPECT_EQ(static_cast<OSType>(numberOf(state, "type")), fourCharCode("aumf"));
    EXPECT_EQ(static_cast<OSType>(numberOf(state, "subtype")), fourCharCode("nlQV"));
    EXPECT_EQ(static_cast<OSType>(numberOf(state, "manufacturer")), fourCharCode("NOfX"));
    EXPECT_EQ(textOf(gs::plat::CFDictionaryGetValue(state, CFSTR("name"))), "initialize");
    EXPECT_NE(gs::plat::asCFData(gs::plat::CFDictionaryGetValue(state, CFSTR("data"))), nullptr);

    const gs::plat::CFDataRef blob = gs::plat::asCFData(gs::plat::CFDictionaryGetValue(state, CFSTR("GS_STATE")));
    ASSERT_NE(blob, nullptr);
    std::int32_t length = 0;
    // The blob must match the engine's flag-1 state exactly and carry the FB value set above as
    // FB=80.00.
    const char* bytes = engine.getStateInfo(&length, 1, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gs::plat::CFDataGetBytePtr(blob)),
                          static_cast<std::size_t>(gs::plat::CFDataGetLength(blob))),
              std::string(bytes, static_cast<std::size_t>(length)));
    EXPECT_NE(std::string(bytes, static_cast<std::size_t>(length)).find("FB=80.00"), std::string::npos);
    gs::plat::CFRelease(state);

    // An engine without a blob leaves the key out.
    rigOptions().emptyState = true;
    auto empty = open();
    state = saved(*empty);
    EXPECT_FALSE(gs::plat::CFDictionaryContainsKey(state, CFSTR("GS_STATE")));
    gs::plat::CFRelease(state);
}

TEST_F(AUStateTest, ARestoreSoonAfterCreationIsAProjectLoad)
{
    auto source = open();
    gs::plat::CFMutableDictionaryRef state = saved(*source);
    // Each row: seconds after creation, from a document -> project load.
    const std::tuple<double, bool, bool> cases[] = {
        {1.0, false, true}, {1.0, true, true}, {1.49, false, true}, {1.5, false, false}, {2.0, true, false}};
    for (const auto& [seconds, fromDocument, projectLoad] : cases) {
        // Creation is stamped at 1000, then the clock moves on by `seconds` before the restore.
        fakeAbsoluteTime = 1000.0;
        auto host = open();
        SpyEngine& engine = spyOf(*host);
        fakeAbsoluteTime += seconds;
        const bool document = fromDocument;  // clang 14 lets no lambda capture a structured binding
        std::string log = captureLog([&] { EXPECT_EQ(restore(*host, state, document), noErr); });
        EXPECT_NE(log.find(fromDocument ? "Glimmerset::RestoreState from Document" : "Glimmerset::RestoreState from Preset"),
                  std::string::npos);
        ASSERT_EQ(engine.states.size(), 1u) << seconds;
        EXPECT_EQ(engine.states[0].second, projectLoad) << seconds;
        // The verdict reaches the engine with the blob and is also kept in the process
        // description's stored flag.
        EXPECT_EQ(engine.getProcessDescription()->stored, projectLoad) << seconds;
        const gs::plat::CFDataRef blob = gs::plat::asCFData(gs::plat::CFDictionaryGetValue(state, CFSTR("GS_STATE")));
        // The engine gets the whole blob: its size equals the saved data's length.
        EXPECT_EQ(engine.states[0].first.size(), static_cast<std::size_t>(gs::plat::CFDataGetLength(blob)));
    }
    gs::plat::CFRelease(state);
}

TEST_F(AUStateTest, ForeignDictionariesAreRefusedWithoutEffect)
{
    auto source = open();
    gs::plat::CFMutableDictionaryRef good = saved(*source);
    // Each row: how the dictionary is spoilt.
    struct Case {
        const char* what;
        void (*spoil)(gs::plat::CFMutableDictionaryRef);
    };
    const Case cases[] = {
        {"another subtype", [](gs::plat::CFMutableDictionaryRef d) { setNumber(d, "subtype", static_cast<std::int32_t>(fourCharCode("nlQX"))); }},
        {"another manufacturer", [](gs::plat::CFMutableDictionaryRef d) { setNumber(d, "manufacturer", 1); }},
        {"a part", [](gs::plat::CFMutableDictionaryRef d) { setNumber(d, "part", 0); }},
        {"no type", [](gs::plat::CFMutableDictionaryRef d) { gs::plat::CFDictionaryRemoveValue(d, CFSTR("type")); }},
        {"a type that is no number", [](gs::plat::CFMutableDictionaryRef d) { setString(d, "type", "aumf"); }},
    };
    for (const Case& c : cases) {
        gs::plat::CFMutableDictionaryRef spoilt = saved(*source);
        c.spoil(spoilt);
        auto host = open();
        SpyEngine& engine = spyOf(*host);
        // Every spoilt dictionary is refused with InvalidPropertyValue and leaves the engine as it
        // was: no state taken, stored still false.
        EXPECT_EQ(restore(*host, spoilt), kAudioUnitErr_InvalidPropertyValue) << c.what;
        EXPECT_TRUE(engine.states.empty()) << c.what;
        EXPECT_FALSE(engine.getProcessDescription()->stored) << c.what;
        gs::plat::CFRelease(spoilt);
    }
    auto host = open();
    const gs::plat::CFStringRef notADictionary =
        gs::plat::CFStringCreateWithCString("state", gs::plat::kCFStringEncodingUTF8);
    EXPECT_EQ(restore(*host, notADictionary), kAudioUnitErr_InvalidPropertyValue);
    gs::plat::CFRelease(notADictionary);
    // A null value and a raw write of 4 bytes are refused the same way.
    EXPECT_EQ(restore(*host, nullptr), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &good, 4),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_TRUE(spyOf(*host).states.empty());
    gs::plat::CFRelease(good);
}

TEST_F(AUStateTest, NameElementNamesAndAMissingVersion)
{
    auto source = open();
    gs::plat::CFMutableDictionaryRef state = saved(*source);
    // A dictionary without a version entry is still taken, and a name given for element 7 does not
    // fail the restore.
    gs::plat::CFDictionaryRemoveValue(state, CFSTR("version"));
    setString(state, "name", "Cathedral");
    setNumber(state, "render-quality", 127);
    gs::plat::CFMutableDictionaryRef names = gs::plat::CFDictionaryCreateMutable();
    gs::plat::CFMutableDictionaryRef inputs = gs::plat::CFDictionaryCreateMutable();
    setString(inputs, "0", "Main In");
    setString(inputs, "7", "No Such Element");
    gs::plat::CFDictionarySetValue(names, CFSTR("1"), inputs);
    gs::plat::CFDictionarySetValue(state, CFSTR("element-name"), names);
    gs::plat::CFRelease(inputs);
    gs::plat::CFRelease(names);

    auto host = open();
    // The listener counts PresentPreset notices: restoring a name must raise exactly one.
    ASSERT_EQ(host->addPropertyListener(kAudioUnitProperty_PresentPreset), noErr);
    ASSERT_EQ(restore(*host, state), noErr);
    EXPECT_EQ(spyOf(*host).states.size(), 1u);
    AUPreset preset{};
    ASSERT_EQ(host->read(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
    // The preset name comes from the dictionary's name entry.
    EXPECT_EQ(textOf(preset.presetName), "Cathedral");
    gs::plat::CFRelease(preset.presetName);
    EXPECT_EQ(host->propertyNotices.size(), 1u);
    gs::plat::CFStringRef name = nullptr;
    // Names are keyed by scope number, then element number, so scope 1, element 0 reaches the
    // input scope's element 0.
    ASSERT_EQ(host->read(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 0, name), noErr);
    EXPECT_EQ(textOf(name), "Main In");
    gs::plat::CFRelease(name);

    // A blob that is no data is not a state.
    setString(state, "GS_STATE", "#GS=Quorivane");
    auto other = open();
    EXPECT_EQ(restore(*other, state), noErr);
    EXPECT_TRUE(spyOf(*other).states.empty());
    gs::plat::CFRelease(state);
}

TEST_F(AUStateTest, ARoundTripRestoresTheParameters)
{
    auto host = open(HostUnit::Path::Factory, true);
    GlimmersetAU& unit = unitOf(*host);
    const std::int32_t feedback = indexOf(*host, "FDN", "FB");
    unit.engine->setParameterValue(feedback, false, 80.0f);
    gs::plat::CFMutableDictionaryRef state = saved(*host);
    unit.engine->setParameterValue(feedback, false, 20.0f);
    // Ten seconds later the restore lies outside the project-load window, yet the parameter still
    // returns from 20 to the saved 80.
    fakeAbsoluteTime += 10.0;
    ASSERT_EQ(restore(*host, state), noErr);
    EXPECT_EQ(unit.engine->getParameterValue(feedback, false), 80.0f);
    gs::plat::CFRelease(state);
}

}  // namespace
}  // namespace gs::test
