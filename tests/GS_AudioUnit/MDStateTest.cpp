// The music device's parameter descriptions (units from the records' unit texts, a name for
// every id) and its state: what a restore with "GS_IMPORT_ID" leaves alone, the preset it
// presents, and the message that tells the engine how old the unit is.

#include "tests/GS_AudioUnit/MDTestRig.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TextContains.h"

#include <algorithm>
#include <cstring>

namespace gs::test {
namespace {

using Path = HostUnit::Path;

// Empty fixture over MDTest grouping the state and parameter-info tests.
class MDStateTest : public MDTest {};

// The two flags say that the info carries a name string and that the receiver releases it; each
// test therefore releases cfNameString.
constexpr AudioUnitParameterOptions kNamed =
    kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
// Expected flag words for indexed, continuous and meter parameters, each including kNamed. They
// are compared whole, so any bit added or dropped fails.
constexpr AudioUnitParameterOptions kIndexedFlags = 0xC0100000u | kNamed;
constexpr AudioUnitParameterOptions kContinuousFlags = 0xC0900000u | kNamed;
constexpr AudioUnitParameterOptions kMeterFlags = 0x40900000u | kNamed;

// withUnits has to be set before openDevice, since the spy builds its parameter records when the
// device opens.
TEST_F(MDStateTest, ParameterInfoTakesItsUnitFromTheUnitText)
{
    mdOptions().withUnits = true;
    auto host = openDevice();
    MDSpyEngine& spy = mdSpyOf(*host);
    struct Case {
        UnitParameter parameter;
        AudioUnitParameterUnit unit;
        AudioUnitParameterOptions flags;
        const char* unitName;  // the custom unit's name, or ""
        const char* name;
    };
    const Case cases[] = {
        {kDecibels, kAudioUnitParameterUnit_Decibels, kContinuousFlags, "", "Gain"},
        {kRatio, kAudioUnitParameterUnit_Ratio, kContinuousFlags, "", "Ratio"},
        {kFurlongs, kAudioUnitParameterUnit_CustomUnit, kContinuousFlags, "furlongs", "Distance"},
        {kPlain, kAudioUnitParameterUnit_Generic, kContinuousFlags, "", "Plain"},
        // Integers and targets are indexed whatever their unit text says.
        {kStepsInDb, kAudioUnitParameterUnit_Indexed, kIndexedFlags, "", "Steps"},
        {kTarget, kAudioUnitParameterUnit_Indexed, kIndexedFlags, "", "Target"},
        {kMeterInMs, kAudioUnitParameterUnit_Milliseconds, kMeterFlags, "", "Time"},
    };
    for (const Case& c : cases) {
        // Every parameter answers under 10000 plus its index, e.g. index 3 as id 10003.
        // Automatable ones also answer under publishedIndex, and both ids must give the same info.
        const std::int32_t index = spy.indexOf(c.parameter);
        const GS_parameter* record = spy.getParamInfo(index, false);
        ASSERT_NE(record, nullptr);
        std::vector<AudioUnitParameterID> ids{static_cast<AudioUnitParameterID>(10000 + index)};
        if (isAutomatable(*record)) ids.push_back(static_cast<AudioUnitParameterID>(record->publishedIndex));
        for (const AudioUnitParameterID id : ids) {
            AudioUnitParameterInfo info{};
            ASSERT_EQ(host->read(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, info), noErr) << id;
            EXPECT_EQ(info.unit, c.unit) << c.name;
            EXPECT_EQ(info.flags, c.flags) << c.name << " " << id;
            EXPECT_STREQ(info.name, c.name);
            EXPECT_EQ(textOf(info.cfNameString), c.name) << id;
            EXPECT_EQ(textOf(info.unitName), c.unitName) << c.name;
            // The clump is the record's module plus one, so module 0 lands in clump 1.
            EXPECT_EQ(info.clumpID, static_cast<UInt32>(record->moduleID + 1));
            EXPECT_EQ(info.minValue, record->minValue);
            EXPECT_EQ(info.maxValue, record->maxValue);
            EXPECT_EQ(info.defaultValue, record->defaultValue);
            // Both strings come back to the caller, who must release them.
            gs::plat::CFRelease(info.cfNameString);
            gs::plat::CFRelease(info.unitName);
        }
    }
}

TEST_F(MDStateTest, EveryUnitTextOfTheTableAndTheRefusals)
{
    mdOptions().withUnits = true;
    auto host = openDevice();
    MDSpyEngine& spy = mdSpyOf(*host);
    GlimmersetMD& unit = deviceOf(*host);
    // The engine's own copy of the record, which the unit reads.
    GS_parameter& record = *spy.getParamInfo(spy.indexOf(kPlain), false);
    const auto id = static_cast<AudioUnitParameterID>(10000 + spy.indexOf(kPlain));
    // Exact matches only: "db" and "Hz " are custom units. "MixerFaderCurve1" fills the
    // 16-byte field without a terminator; "EqualPowerCrossfade" cannot be held by it at all.
    const std::pair<const char*, AudioUnitParameterUnit> units[] = {
        {"Generic", 0}, {"Indexed", 1}, {"Boolean", 2}, {"Percent", 3}, {"Seconds", 4}, {"SampleFrames", 5},
        {"Phase", 6}, {"Rate", 7}, {"Hz", 8}, {"Cents", 9}, {"SemiTones", 10}, {"MIDINoteNumber", 11},
        {"MIDIController", 12}, {"dB", 13}, {"LinearGain", 14}, {"Degrees", 15}, {"EqualPowerCrossf", 26},
        {"MixerFaderCurve1", 17}, {"Pan", 18}, {"Meters", 19}, {"AbsoluteCents", 20}, {"Octaves", 21},
        {"BPM", 22}, {"Beats", 23}, {"ms", 24}, {"Ratio", 25}, {"db", 26}, {"Hz ", 26}};
    for (const auto& [text, expected] : units) {
        // Texts are at most the field's size. Zeroing the field first terminates shorter texts and
        // clears what a longer earlier text left behind.
        ASSERT_LE(std::strlen(text), sizeof record.unitText);
        std::memset(record.unitText, 0, sizeof record.unitText);
        // No terminator is copied, so a text of exactly the field's length, such as
        // "MixerFaderCurve1", leaves the field unterminated.
        std::memcpy(record.unitText, text, std::strlen(text));
        AudioUnitParameterInfo info{};
        ASSERT_EQ(unit.GetParameterInfo(kAudioUnitScope_Global, id, info), noErr);
        EXPECT_EQ(info.unit, expected) << text;
        EXPECT_EQ(textOf(info.unitName), expected == 26 ? text : "") << text;
        gs::plat::CFRelease(info.cfNameString);
        gs::plat::CFRelease(info.unitName);
    }
    // A unit text that fills its field has no terminator of its own.
    std::memset(record.unitText, 'x', sizeof record.unitText);
    AudioUnitParameterInfo full{};
    ASSERT_EQ(unit.GetParameterInfo(kAudioUnitScope_Global, id, full), noErr);
    // The unit reads no further than the field, so the name is exactly sizeof unitText 'x'
    // characters.
    EXPECT_EQ(textOf(full.unitName), std::string(sizeof record.unitText, 'x'));
    gs::plat::CFRelease(full.cfNameString);
    gs::plat::CFRelease(full.unitName);

    AudioUnitParameterInfo info{};
    // Parameter info is given only in the global scope.
    EXPECT_EQ(unit.GetParameterInfo(kAudioUnitScope_Output, id, info), kAudioUnitErr_InvalidParameter);
    const std::string log = captureLog([&] {
        // 15000 lies past every parameter and 9999 below the 10000 base; both are refused and
        // logged.
        EXPECT_EQ(unit.GetParameterInfo(kAudioUnitScope_Global, 10000 + 5000, info), kAudioUnitErr_InvalidParameter);
        EXPECT_EQ(unit.GetParameterInfo(kAudioUnitScope_Global, 9999, info), kAudioUnitErr_InvalidParameter);
    });
    EXPECT_TRUE(contains(log, "unknown ParamInfo")) << log;
}

// Once the engine is destroyed, a parameter change still succeeds and lands in AUBase's store, but
// an alert is logged (spelled as the unit spells it).
TEST_F(MDStateTest, ParameterChangesAfterTheEngineIsGoneAreLogged)
{
    auto host = openDevice();
    GlimmersetMD& unit = deviceOf(*host);
    unit.destroyEngine();
    const std::string log = captureLog([&] { EXPECT_EQ(host->setParameter(0, kAudioUnitScope_Global, 0, 0.5f), noErr); });
    EXPECT_TRUE(contains(log, "ALERT: AU MD revceives parameter change after AU is destroyed")) << log;
    AudioUnitParameterValue stored = 0.0f;
    // Qualified to read AUBase's own store, so no GlimmersetMD override stands between the test
    // and the stored value.
    EXPECT_EQ(unit.AUBase::GetParameter(0, kAudioUnitScope_Global, 0, stored), noErr);
    EXPECT_EQ(stored, 0.5f);
}

// A class-info dictionary of this unit with the given extra entries.
gs::plat::CFMutableDictionaryRef classInfoOf(HostUnit& host)
{
    gs::plat::CFPropertyListRef saved = nullptr;
    EXPECT_EQ(host.read(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, saved), noErr);
    gs::plat::CFMutableDictionaryRef copy = gs::plat::CFDictionaryCreateMutable();
    if (const gs::plat::CFDictionaryRef source = gs::plat::asCFDictionary(saved)) {
        for (const auto& [key, value] : source->entries) gs::plat::CFDictionarySetValue(copy, key, value);
    }
    // The saved list is released once its entries are copied.
    gs::plat::CFRelease(saved);
    return copy;
}

// Stores value as an SInt32 number under key, then releases the test's own reference to the
// number.
void setNumber(gs::plat::CFMutableDictionaryRef dictionary, const char* key, std::int32_t value)
{
    const gs::plat::CFNumberRef number = gs::plat::CFNumberCreate(gs::plat::kCFNumberSInt32Type, &value);
    gs::plat::CFDictionarySetValue(dictionary, gs::plat::CFStringMakeConstant(key), number);
    gs::plat::CFRelease(number);
}

// fromDocument selects ClassInfoFromDocument, which the unit logs as a restore "from Document";
// the plain property is logged "from Preset".
OSStatus restore(HostUnit& host, gs::plat::CFMutableDictionaryRef classInfo, bool fromDocument = false)
{
    const gs::plat::CFPropertyListRef value = classInfo;
    return host.write(fromDocument ? kAudioUnitProperty_ClassInfoFromDocument : kAudioUnitProperty_ClassInfo,
                      kAudioUnitScope_Global, 0, value);
}

// The saved class info holds the engine's state as data under GS_STATE, and its bytes read as text
// begin with the engine's header.
TEST_F(MDStateTest, SaveStatePutsTheEnginesBlobUnderItsKey)
{
    auto host = openDevice(Path::Factory, true);
    gs::plat::CFMutableDictionaryRef classInfo = classInfoOf(*host);
    const gs::plat::CFDataRef state = gs::plat::asCFData(gs::plat::CFDictionaryGetValue(classInfo, CFSTR("GS_STATE")));
    ASSERT_NE(state, nullptr);
    const std::string text(reinterpret_cast<const char*>(gs::plat::CFDataGetBytePtr(state)),
                           static_cast<std::size_t>(gs::plat::CFDataGetLength(state)));
    EXPECT_TRUE(contains(text, "#GS=Quorivane")) << text;
    gs::plat::CFRelease(classInfo);
}

// Wet is saved at 10 and then moved to 80. Restored with an import id, it stays at 80; restored
// without one, it returns to 10.
TEST_F(MDStateTest, ImportIdKeepsTheStateAndLogsTheDeprecation)
{
    // The product: its parameter stays where it was.
    auto host = openDevice(Path::Entry, true);
    GlimmersetMD& unit = deviceOf(*host);
    const std::int32_t wet = unit.engine->getParameterIndex("FDN", "Wet");
    ASSERT_GE(wet, 0);
    const auto wetId = static_cast<AudioUnitParameterID>(10000 + wet);
    ASSERT_EQ(host->setParameter(wetId, kAudioUnitScope_Global, 0, 10.0f), noErr);
    gs::plat::CFMutableDictionaryRef classInfo = classInfoOf(*host);
    ASSERT_EQ(host->setParameter(wetId, kAudioUnitScope_Global, 0, 80.0f), noErr);
    setNumber(classInfo, "GS_IMPORT_ID", 7);
    // Five seconds after opening is past the 1.5 s window, so this restore counts as a preset
    // restore, not a project load.
    fakeAbsoluteTime += 5.0;
    const std::string log = captureLog([&] { EXPECT_EQ(restore(*host, classInfo), noErr); });
    EXPECT_TRUE(contains(log, "GlimmersetMD::RestoreState from Preset")) << log;
    EXPECT_TRUE(contains(log, "Call to deprecated method GS_AudioMan::importStateInfo()")) << log;
    EXPECT_EQ(unit.engine->getParameterValue(wet, false), 80.0f);

    // Without the import id the same state is applied.
    gs::plat::CFDictionaryRemoveValue(classInfo, CFSTR("GS_IMPORT_ID"));
    EXPECT_EQ(restore(*host, classInfo), noErr);
    EXPECT_EQ(unit.engine->getParameterValue(wet, false), 10.0f);
    gs::plat::CFRelease(classInfo);
}

// Only an SInt32 import id takes the import path, with the same state bytes. Any other type, or no
// id at all, falls back to one ordinary state restore.
TEST_F(MDStateTest, WhatReachesTheEngineByImportId)
{
    struct Case {
        const char* what;
        int importKind;  // 0 none, 1 SInt32, 2 a text, 3 a float that is no SInt32
        bool imported;
    };
    const Case cases[] = {
        {"no import id", 0, false},
        {"SInt32 import id", 1, true},
        {"import id of another type", 2, false},
        {"fractional import id", 3, false},
    };
    for (const Case& c : cases) {
        auto host = openDevice();
        MDSpyEngine& spy = mdSpyOf(*host);
        gs::plat::CFMutableDictionaryRef classInfo = classInfoOf(*host);
        const gs::plat::CFDataRef state = gs::plat::asCFData(gs::plat::CFDictionaryGetValue(classInfo, CFSTR("GS_STATE")));
        ASSERT_NE(state, nullptr);
        const std::string bytes(reinterpret_cast<const char*>(gs::plat::CFDataGetBytePtr(state)),
                                static_cast<std::size_t>(gs::plat::CFDataGetLength(state)));
        // Even a negative id is imported; only its type is checked.
        if (c.importKind == 1) setNumber(classInfo, "GS_IMPORT_ID", -3);
        if (c.importKind == 2) gs::plat::CFDictionarySetValue(classInfo, CFSTR("GS_IMPORT_ID"), CFSTR("7"));
        if (c.importKind == 3) {
            // 1.5 is a double that no SInt32 holds, so it is treated like no import id.
            const double fraction = 1.5;
            const gs::plat::CFNumberRef number = gs::plat::CFNumberCreate(gs::plat::kCFNumberDoubleType, &fraction);
            gs::plat::CFDictionarySetValue(classInfo, CFSTR("GS_IMPORT_ID"), number);
            gs::plat::CFRelease(number);
        }
        // Cleared so that only the restore's own state call is counted; imports start empty on the
        // fresh host.
        spy.states.clear();
        EXPECT_EQ(restore(*host, classInfo), noErr) << c.what;
        if (c.imported) {
            EXPECT_EQ(spy.imports, std::vector<std::string>{bytes}) << c.what;
            EXPECT_TRUE(spy.states.empty()) << c.what;
        } else {
            EXPECT_TRUE(spy.imports.empty()) << c.what;
            ASSERT_EQ(spy.states.size(), 1u) << c.what;
            EXPECT_EQ(spy.states[0].first, bytes) << c.what;
        }
        gs::plat::CFRelease(classInfo);
    }
}

TEST_F(MDStateTest, RestoreSendsTheAgeAndPresentsAPreset)
{
    auto host = openDevice();
    MDSpyEngine& spy = mdSpyOf(*host);
    ASSERT_EQ(host->addPropertyListener(kAudioUnitProperty_PresentPreset), noErr);
    ASSERT_EQ(host->addPropertyListener(kAudioUnitProperty_CurrentPreset), noErr);
    gs::plat::CFMutableDictionaryRef classInfo = classInfoOf(*host);

    // Within 1.5 s a restore is a project load; the age is sent in whole seconds.
    fakeAbsoluteTime += 1.0;
    std::string log = captureLog([&] { EXPECT_EQ(restore(*host, classInfo, true), noErr); });
    EXPECT_TRUE(contains(log, "GlimmersetMD::RestoreState from Document")) << log;
    ASSERT_FALSE(spy.states.empty());
    EXPECT_TRUE(spy.states.back().second);
    EXPECT_TRUE(spy.getProcessDescription()->stored);
    ASSERT_FALSE(spy.messages.empty());
    EXPECT_EQ(spy.messages.back(), std::make_pair(GS_Message::kStateRestored, 1));

    // Without "name" the engine's preset name is presented.
    gs::plat::CFDictionaryRemoveValue(classInfo, CFSTR("name"));
    char engineName[255] = {};
    spy.getPresetName(engineName, sizeof engineName);
    // 1.0 + 2.9 = 3.9 seconds since opening, sent as 3, so the age is truncated, not rounded. It
    // is also past the window, so no project load.
    fakeAbsoluteTime += 2.9;
    // Cleared so that only this restore's announcements are checked.
    host->propertyNotices.clear();
    EXPECT_EQ(restore(*host, classInfo), noErr);
    EXPECT_FALSE(spy.states.back().second);
    ASSERT_FALSE(spy.messages.empty());
    EXPECT_EQ(spy.messages.back(), std::make_pair(GS_Message::kStateRestored, 3));
    AUPreset preset{};
    ASSERT_EQ(host->read(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
    // A restored state presents preset number -1.
    EXPECT_EQ(preset.presetNumber, -1);
    EXPECT_EQ(textOf(preset.presetName), engineName);
    gs::plat::CFRelease(preset.presetName);
    std::vector<AudioUnitPropertyID> announced;
    for (const auto& notice : host->propertyNotices) announced.push_back(notice.id);
    EXPECT_NE(std::find(announced.begin(), announced.end(), kAudioUnitProperty_PresentPreset), announced.end());
    EXPECT_NE(std::find(announced.begin(), announced.end(), kAudioUnitProperty_CurrentPreset), announced.end());

    // "name" wins when present.
    const gs::plat::CFStringRef name = gs::plat::CFStringCreateWithCString("Cathedral", gs::plat::kCFStringEncodingUTF8);
    // The test releases its reference after storing the name in the dictionary.
    gs::plat::CFDictionarySetValue(classInfo, CFSTR("name"), name);
    gs::plat::CFRelease(name);
    EXPECT_EQ(restore(*host, classInfo), noErr);
    ASSERT_EQ(host->read(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
    EXPECT_EQ(textOf(preset.presetName), "Cathedral");
    gs::plat::CFRelease(preset.presetName);
    gs::plat::CFRelease(classInfo);
}

// Each change makes the restore fail with InvalidPropertyValue before any import, state or message
// reaches the engine. The import id is set so that an accepted dictionary would show up in
// imports.
TEST_F(MDStateTest, ARefusedDictionaryCallsNothing)
{
    auto host = openDevice();
    MDSpyEngine& spy = mdSpyOf(*host);
    struct Case {
        const char* what;
        void (*change)(gs::plat::CFMutableDictionaryRef);
    };
    const Case cases[] = {
        {"another subtype", [](gs::plat::CFMutableDictionaryRef d) { setNumber(d, "subtype", 0x41424344); }},
        {"the effect's type", [](gs::plat::CFMutableDictionaryRef d) { setNumber(d, "type", 0x61756D66); }},
        {"a part", [](gs::plat::CFMutableDictionaryRef d) { setNumber(d, "part", 1); }},
        {"no manufacturer", [](gs::plat::CFMutableDictionaryRef d) { gs::plat::CFDictionaryRemoveValue(d, CFSTR("manufacturer")); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the changes from piling up, while the same host and spy
        // are reused.
        gs::plat::CFMutableDictionaryRef classInfo = classInfoOf(*host);
        setNumber(classInfo, "GS_IMPORT_ID", 1);
        c.change(classInfo);
        spy.messages.clear();
        spy.states.clear();
        EXPECT_EQ(restore(*host, classInfo), kAudioUnitErr_InvalidPropertyValue) << c.what;
        EXPECT_TRUE(spy.imports.empty()) << c.what;
        EXPECT_TRUE(spy.states.empty()) << c.what;
        EXPECT_TRUE(spy.messages.empty()) << c.what;
        gs::plat::CFRelease(classInfo);
    }
}

}  // namespace
}  // namespace gs::test
