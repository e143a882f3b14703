// The state reader: round trips through the writer, defaults, the three levels, header keys and
// directives, the lexical rules, old module and source names, complex records, locks, script
// blocks, and texts that are damaged or hostile.

#include "GlimmersetFrame/GS_ParaManState.h"

#include "GlimmersetFrame/GS_PScript.h"
#include "tests/GlimmersetFrame/StateTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RigModule;
using gs::test::StateRig;
using namespace gs::test;

constexpr std::uint32_t kLocked = GS_ParamFlags::locked;

// A rig whose every parameter kind holds something other than its default.
void changeEverything(StateRig& rig)
{
    captureLog([&] {
        rig.set(rig.at(kFB), 33.0f, true);
        rig.set(rig.at(kDry), 80.0f, true);
        rig.set(rig.at(kWet), 12.5f, true);
        rig.set(rig.at(kInt), -3.0f, true);
        rig.set(rig.at(kNamed), 3.0f, true);
        rig.set(rig.at(kInst), 7.0f, true);
        rig.set(rig.at(kSrc), 2.0f, true);
        rig.set(rig.at(kTarget), static_cast<float>(rig.index(rig.vcf, 0)), true);
        rig.set(rig.at(kAlias), 0.75f, true);
        rig.set(rig.index(rig.vcf, 0), 0.5f, true);
        rig.set(rig.core("LED"), 0.25f, true);
        rig.set(rig.core("CtrlA"), 5.0f, true);
        rig.set(rig.core("GScale"), 3.0f, true);
    });
    for (int i = 0; i < 32; ++i) rig.fdn->bytes(kData)[i] = static_cast<std::uint8_t>(200 + i);
    // A shorter text over a longer one: what the longer one left behind must not matter.
    rig.setText(kText, "0123456789abcde");
    rig.setText(kText, "hello 'world'");
    rig.paraMan->handleTextCommand("lock Parameter", std::to_string(rig.at(kWet)).c_str());
    rig.setMeta(0, "Zo\xC3\xAB");
}

std::vector<float> valuesOf(StateRig& rig)
{
    std::vector<float> values;
    for (std::int32_t i = 0; i < rig.paraMan->getParameterCount(); ++i) values.push_back(rig.value(i));
    return values;
}

TEST(StateReader, ASavedStateComesBackExactlyAndSavesTheSameBlob)
{
    StateRig source;
    source.engage();
    changeEverything(source);
    const std::string blob = source.blob("#pgm=Big Hall");

    // A project restore (level 1) takes everything, the locked and instance values too.
    StateRig restored;
    restored.engage();
    restored.read(blob, 1);
    EXPECT_EQ(valuesOf(restored), valuesOf(source));
    EXPECT_EQ(std::memcmp(restored.fdn->bytes(kData), source.fdn->bytes(kData), 32), 0);
    EXPECT_EQ(restored.textOf(kText), "hello 'world'");
    EXPECT_NE(restored.record(restored.at(kWet)).flags & kLocked, 0u);
    EXPECT_EQ(restored.meta(0), "Zo\xC3\xAB");
    EXPECT_EQ(restored.blob("#pgm=Big Hall"), blob);

    // Reading a state again changes nothing.
    restored.read(blob, 1);
    EXPECT_EQ(restored.blob("#pgm=Big Hall"), blob);
}

TEST(StateReader, APresetSetsWhatItNamesAndDefaultsTheRest)
{
    StateRig rig;
    rig.engage();
    captureLog([&] {
        rig.set(rig.at(kDry), 80.0f, true);
        rig.set(rig.at(kInt), 4.0f, true);
        rig.set(rig.index(rig.vcf, 0), 0.75f, true);
    });
    rig.engine->notifications.clear();
    rig.read("#GS=GS_Plugin\n#cm=FDN\nFB=10\n");
    EXPECT_EQ(rig.value(rig.at(kFB)), 10.0f);
    EXPECT_EQ(rig.value(rig.at(kDry)), 100.0f) << "defaults mode turns on at the first #cm";
    EXPECT_EQ(rig.value(rig.at(kInt)), 1.0f);
    EXPECT_EQ(rig.value(rig.index(rig.vcf, 0)), 0.25f);
    const RigEngine::Notification dry{1, rig.at(kDry)};
    EXPECT_NE(std::find(rig.engine->notifications.begin(), rig.engine->notifications.end(), dry),
              rig.engine->notifications.end());

    captureLog([&] { rig.set(rig.at(kDry), 80.0f, true); });
    rig.read("#defaults=no\n#cm=FDN\nFB=20\n");
    EXPECT_EQ(rig.value(rig.at(kFB)), 20.0f);
    EXPECT_EQ(rig.value(rig.at(kDry)), 80.0f) << "#defaults=no keeps what the text does not name";

    rig.read("#cm=FDN\n#defaults=no\nFB=30\n");
    EXPECT_EQ(rig.value(rig.at(kDry)), 80.0f) << "also when it comes after the first #cm";
    rig.read("#defaults=no\n#defaults=yes\n#cm=FDN\nFB=30\n");
    EXPECT_EQ(rig.value(rig.at(kDry)), 100.0f);
}

TEST(StateReader, TheLevelDecidesAboutLockedInstanceAndHiddenParameters)
{
    struct Case {
        const char* what;
        const char* line;
        StateParameter parameter;
        bool lock;
        float before;
        float level0;
        float level1;
        float level2;
    };
    // Guards the level table: locked and instance values only in projects, hidden ones only in
    // one module's settings.
    const Case cases[] = {
        {"a locked parameter", "FB=77", kFB, true, 40, 40, 77, 40},
        {"an instance parameter", "GScl=3", kInst, false, 0, 0, 3, 0},
        {"a hidden parameter", "Freq=10", kHidden, false, 20, 20, 20, 10},
        {"an ordinary parameter", "Dry=50", kDry, false, 100, 50, 50, 50},
    };
    for (const Case& c : cases) {
        const float expected[3] = {c.level0, c.level1, c.level2};
        for (std::int32_t level = 0; level < 3; ++level) {
            StateRig rig;
            rig.engage();
            captureLog([&] { rig.set(rig.at(c.parameter), c.before, true); });
            if (c.lock) rig.paraMan->handleTextCommand("lock Parameter", std::to_string(rig.at(c.parameter)).c_str());
            const std::string text = std::string("#cm=FDN\n") + c.line + "\n";
            if (level == 2) {
                captureLog([&] {
                    rig.paraMan->receiveMessage(nullptr, GS_Message::kSelectedState, rig.fdn->getModuleID(),
                                                const_cast<char*>(text.c_str()));
                });
            } else {
                rig.read(text, level);
            }
            EXPECT_EQ(rig.value(rig.at(c.parameter)), expected[level]) << c.what << " at level " << level;
        }
    }

    // One module's settings leave the other modules alone, the manager's own too.
    StateRig rig;
    rig.engage();
    const std::string text = "#cm=PCore\nLED=0.5\n#cm=VCF2\nCut=1\n#cm=FDN\nDry=5\n";
    captureLog([&] {
        rig.paraMan->receiveMessage(nullptr, GS_Message::kSelectedState, rig.fdn->getModuleID(),
                                    const_cast<char*>(text.c_str()));
    });
    EXPECT_EQ(rig.value(rig.core("LED")), 0.0f);
    EXPECT_EQ(rig.value(rig.index(rig.vcf, 0)), 0.25f);
    EXPECT_EQ(rig.value(rig.at(kDry)), 5.0f);
    EXPECT_EQ(rig.paraMan->selectedModule, 0) << "the selection lasts for the message only";
}

// An adapter for texts of the product "Other", which names FDN's feedback "Feedback".
class OtherAdapter : public PresetAdapter {
public:
    explicit OtherAdapter(GS_ParaMan* manager) : manager(manager) {}
    const char* getName() const override { return "Other"; }
    bool translatesModule(const char* moduleName) override
    {
        calls.push_back(std::string("module ") + moduleName);
        return std::strcmp(moduleName, "FDN") == 0;
    }
    const char* translateParameterName(const char* key) override
    {
        return std::strcmp(key, "Feedback") == 0 ? "FB" : key;
    }
    void finish() override { calls.push_back(manager->immediateSet ? "finish immediate" : "finish"); }
    bool takesDefaults() override { return false; }
    void begin() override { calls.push_back("begin"); }
    void versionRead(std::uint32_t version) override { calls.push_back("version " + std::to_string(version)); }

    GS_ParaMan* manager;
    std::vector<std::string> calls;
};

TEST(StateReader, APresetAdapterReadsTheTextsOfItsProduct)
{
    StateRig rig;
    rig.engage();
    auto* adapter = new OtherAdapter(rig.paraMan);
    rig.engine->addListener(adapter);
    captureLog([&] { rig.set(rig.at(kDry), 70.0f, true); });
    const std::string log = rig.read("#GS=Other\n#Vers=5\n#cm=FDN\nFeedback=44\n");
    EXPECT_NE(log.find("FOUND IT"), std::string::npos) << log;
    EXPECT_NE(log.find("no defaults"), std::string::npos) << log;
    EXPECT_EQ(rig.value(rig.at(kFB)), 44.0f);
    EXPECT_EQ(rig.value(rig.at(kDry)), 70.0f) << "the adapter takes no defaults";
    // Begun by the product check and again by the "#GS" line.
    EXPECT_EQ(adapter->calls,
              (std::vector<std::string>{"begin", "begin", "version 5", "module FDN", "finish immediate"}));
    EXPECT_FALSE(rig.paraMan->immediateSet);
}

TEST(StateReader, TheRevisionMarksPresetsOfNewerFrameworks)
{
    struct Case {
        const char* line;
        float outDated;
        const char* message;
    };
    // Guards the revision rule: 12102 and up is outdated, older revisions are raised to 12001.
    const Case cases[] = {
        {"Rev=12102", 1.0f, "value > params_Info[ id ].maxValue"},
        {"Rev=11000", 0.0f, "Preset for rev 11000 loaded into rev 12001, Revision"},
        {"Rev=12001", 0.0f, nullptr},
    };
    for (const Case& c : cases) {
        StateRig rig;
        rig.engage();
        rig.paraMan->outDated = 0.5f;
        const std::string log = rig.read(std::string("#cm=PCore\n") + c.line + "\n");
        EXPECT_EQ(rig.paraMan->outDated, c.outDated) << c.line;
        EXPECT_EQ(rig.value(rig.core("Rev")), 12001.0f) << c.line;
        if (c.message != nullptr) {
            EXPECT_NE(log.find(c.message), std::string::npos) << c.line << "\n" << log;
        }
    }
}

TEST(StateReader, HeaderKeysAndDirectives)
{
    StateRig rig;
    rig.engage();
    rig.fdn->versionMessages.clear();
    rig.read("#Vers=10002\n");
    EXPECT_TRUE(rig.fdn->versionMessages.empty()) << "a version word without #cm (defaults off) is not taken";
    rig.read("#Vers=10002\n#cm=FDN\n");
    EXPECT_EQ(rig.fdn->versionMessages, (std::vector<std::int32_t>{0x10002}));
    EXPECT_NE(rig.text().find("#Vers=10002\n"), std::string::npos);

    const std::string other = rig.read("#GS=Other\n#cm=FDN\nFB=12\n");
    EXPECT_NE(other.find("seeking for a PresetAdapter for 'Other'"), std::string::npos) << other;
    EXPECT_NE(other.find("Preset from 'Other'"), std::string::npos);
    EXPECT_EQ(rig.value(rig.at(kFB)), 12.0f) << "a text of another product is read as it is";

    rig.read("#patchname=no\n");
    EXPECT_EQ(rig.paraMan->patchNamed, 0);
    rig.read("#patchname=yes\n");
    EXPECT_EQ(rig.paraMan->patchNamed, 1);

    struct Case {
        const char* line;
        std::int32_t option;
        std::int32_t value;
    };
    // Guards the directive table: an option is set only by its exact value.
    const Case cases[] = {
        {"!EDITOR=YES", 0, 1},       {"!PRINT_PUBLIC_PARAMS=YES", 2, 1}, {"!PRINT_BINARY_STATE=YES", 3, 1},
        {"!SMOOTH_MIDI_CTRLS=LIGHT", 4, 1}, {"!SMOOTH_MIDI_CTRLS=SMOOTH", 4, 2},
        {"!DEBUG_SOME_MIDI_NOTE_CASES=YES", 5, 1}, {"!EDITOR=yes", 0, 0},
    };
    for (const Case& c : cases) {
        StateRig fresh;
        fresh.engage();
        captureLog([&] { fresh.engine->setEngineOption(c.option, 0); });
        fresh.read(std::string(c.line) + "\n");
        std::int32_t option = -1;
        captureLog([&] { option = fresh.engine->getEngineOption(c.option); });
        EXPECT_EQ(option, 0) << c.line << " while directives are not allowed";
        fresh.paraMan->setDirectivesAllowed(true);
        fresh.read(std::string(c.line) + "\n");
        captureLog([&] { option = fresh.engine->getEngineOption(c.option); });
        EXPECT_EQ(option, c.value) << c.line;
    }
}

TEST(StateReader, LexicalRules)
{
    struct Case {
        const char* what;
        std::string text;
        StateParameter parameter;
        float expected;
    };
    const std::string longKey(300, 'k');
    // Guards the character rules: blanks, quotes, comments, line ends and the token limit.
    const Case cases[] = {
        {"blanks around =", "#cm=FDN\nFB = 0.50\n", kFB, 0.5f},
        {"no blanks", "#cm=FDN\nFB=0.50\n", kFB, 0.5f},
        {"a tab", "#cm=FDN\n\tFB\t=\t7\n", kFB, 7.0f},
        {"a quoted name with a blank", "#cm=FDN\nNamed = 'Hall Large'\n", kNamed, 0.0f},
        {"a quoted name", "#cm=FDN\nNamed='Plate'\n", kNamed, 2.0f},
        {"an unknown name", "#cm=FDN\nNamed='Cathedral'\n", kNamed, 0.0f},
        {"a line comment", "#cm=FDN\nFB=3 // FB=4\n", kFB, 3.0f},
        {"a block comment", "#cm=FDN\n/* FB=4\nFB=5 */FB=6\n", kFB, 6.0f},
        {"a comment inside quotes", "#cm=FDN\nFB='//'\nFB=8\n", kFB, 8.0f},
        {"a carriage return ends a line", "#cm=FDN\rFB=9\rDry=1", kFB, 9.0f},
        {"a line without a value", "#cm=FDN\nFB=\nFB=2\n", kFB, 2.0f},
        {"a second =", "#cm=FDN\nFB=1=2\n", kFB, 1.0f},
        {"dollars end the text", "#cm=FDN\nFB=4\n$$ab\nFB=5\n", kFB, 4.0f},
        {"lone dollars are dropped", "#cm=FDN\nF$B=4$\n", kFB, 4.0f},
        {"a 300-character token ends its line", "#cm=FDN\n" + longKey + "=1\nFB=11\n", kFB, 11.0f},
        {"an alias name", "#cm=FDN\nAlsB=0.5\n", kAlias, 0.5f},
        {"an unknown key", "#cm=FDN\nNope=1\nFB=13\n", kFB, 13.0f},
        {"parameters before any #cm", "FB=14\n#cm=FDN\n", kFB, 50.0f},
    };
    for (const Case& c : cases) {
        StateRig rig;
        rig.engage();
        rig.read(c.text);
        EXPECT_EQ(rig.value(rig.at(c.parameter)), c.expected) << c.what;
    }

    // Comments count their lines: a script block names the line it starts in.
    StateRig rig;
    rig.engage();
    const std::string log = rig.read("#cm=FDN\n/* one\ntwo */\n// three\n<? float x = 1; ?>\n");
    EXPECT_NE(log.find("start Compile in line 5"), std::string::npos) << log;
}

TEST(StateReader, ModuleAndSourceNamesOfOtherVersions)
{
    // One module's settings find a module by its name without the trailing number.
    for (const char* name : {"VCF", "VCF1", "VCF2"}) {
        StateRig rig;
        rig.engage();
        const std::string text = std::string("#cm=") + name + "\nCut=0.75\n";
        captureLog([&] {
            rig.paraMan->receiveMessage(nullptr, GS_Message::kSelectedState, rig.vcf->getModuleID(),
                                        const_cast<char*>(text.c_str()));
        });
        EXPECT_EQ(rig.vcf->floatValue(0), 0.75f) << name;
    }

    struct Case {
        const char* what;
        const char* sources;  // the text's source lines
        const char* value;
        float expected;
        const char* message;  // logged, or null
    };
    const char* threeSources = "#nm=3\n#ms=none\n#ms=ATouch\n#ms=Breath\n";
    // Guards the source map: old names, positions, values behind the map and bad values.
    const Case cases[] = {
        {"an old name", threeSources, "1", 1, nullptr},
        {"a renamed controller", threeSources, "2", 2, nullptr},
        {"swapped positions", "#nm=3\n#ms=none\n#ms=CtrlA\n#ms=Pressure\n", "1", 2, nullptr},
        {"an unknown name", "#nm=2\n#ms=none\n#ms=Wobble\n", "1", 0, "Can't find 'Wobble'"},
        {"the text's count maps to itself", threeSources, "3", 3, nullptr},
        {"behind the count, too far", threeSources, "5", 0, nullptr},
        {"a negative value", threeSources, "-2", 0, nullptr},
        {"#ms lines beyond #nm", "#nm=1\n#ms=none\n#ms=CtrlA\n", "1", 1, nullptr},
        {"no map", "", "2", 2, nullptr},
        {"a refused count", "#nm=2000000000\n#ms=none\n", "2", 2, "#nm=2000000000 refused"},
    };
    for (const Case& c : cases) {
        StateRig rig;
        rig.engage();
        const std::string log = rig.read(std::string(c.sources) + "#cm=FDN\nSrc=" + c.value + "\n");
        EXPECT_EQ(rig.value(rig.at(kSrc)), c.expected) << c.what << "\n" << log;
        if (c.message != nullptr) {
            EXPECT_NE(log.find(c.message), std::string::npos) << c.what << "\n" << log;
        }
    }

    // The second list: entries by name, the old names, anything else 0.
    StateRig rig;
    rig.engage();
    rig.read("#nv=2\n#mv=Foo\n#mv=Env3\n#cm=FDN\nSec=1\n");
    EXPECT_EQ(rig.value(rig.at(kSecond)), 0.0f);
    EXPECT_EQ(rig.text().find("Can't find"), std::string::npos);
}

TEST(StateReader, ComplexRecordsAreFoundInsideTheRowOnly)
{
    StateRig source;
    source.engage();
    source.setText(kText, "abc");
    const std::string blob = source.blob();

    struct Case {
        const char* what;
        std::string text;
        std::vector<const char*> messages;
    };
    std::string behind = blob;
    behind.replace(behind.find("Text=9"), 6, "Text=40");
    std::string undefined = blob;
    undefined.replace(undefined.find("Text=9"), 6, "Text=x");
    // Guards the record walk: indices behind the row, texts without records and no index.
    const Case cases[] = {
        {"an index behind the last record", behind, {"FOUND INVALID BINARY CHUNK #40\n", "CHUNK IS NULL - FDN: Reverb Text\n"}},
        {"no index", undefined, {"CHUNK INDEX UNDEFINED - 'x'", "CHUNK IS NULL - FDN: Reverb Text\n"}},
        {"a plain text", "#cm=FDN\nText=0\n", {"Binary Chunks are NULL!\n"}},
    };
    for (const Case& c : cases) {
        StateRig rig;
        rig.engage();
        rig.setText(kText, "old");
        const std::string log = rig.read(c.text);
        for (const char* message : c.messages) EXPECT_NE(log.find(message), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(rig.textOf(kText), "old") << c.what;
    }
}

// A row of records stored unpacked behind the text, as older blobs carry them.
std::string withRecords(const std::string& text, const std::vector<std::uint8_t>& row)
{
    std::string blob = text;
    blob.resize((text.size() + 1 + 3) & ~std::size_t{3}, '\0');
    blob.append(reinterpret_cast<const char*>(row.data()), row.size());
    return blob;
}

std::vector<std::uint8_t> record(const char* tag, std::uint32_t size, const std::vector<std::uint8_t>& data,
                                 bool bigEndian = false)
{
    std::vector<std::uint8_t> out(16 + data.size());
    std::memcpy(out.data(), tag, 4);
    const std::uint32_t stored = bigEndian ? __builtin_bswap32(size) : size;
    std::memcpy(out.data() + 4, &stored, 4);
    std::copy(data.begin(), data.end(), out.begin() + 16);
    return out;
}

TEST(StateReader, RecordsBehindTheTextAreReadWithTheirOwnSizes)
{
    const std::string text = "#cm=FDN\nData=1\nText=0\n";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> row;
        const char* textValue;       // expected "Text"
        std::vector<std::uint8_t> data;  // expected first bytes of "Data"
    };
    const std::vector<std::uint8_t> hi = {'h', 'i', 0};
    std::vector<std::uint8_t> both = record("cbSG", 3, hi);
    const std::vector<std::uint8_t> second = record("cbSG", 4, {1, 2, 3, 4});
    both.insert(both.end(), second.begin(), second.end());
    std::vector<std::uint8_t> big = record("GSbc", 3, hi, true);
    const std::vector<std::uint8_t> bigSecond = record("GSbc", 4, {1, 2, 3, 4}, true);
    big.insert(big.end(), bigSecond.begin(), bigSecond.end());
    std::vector<std::uint8_t> cut = record("cbSG", 3, hi);
    const std::vector<std::uint8_t> lying = record("cbSG", 400, {1, 2, 3, 4});
    cut.insert(cut.end(), lying.begin(), lying.end());
    std::vector<std::uint8_t> unterminated = record("cbSG", 2, {'h', 'i'});
    unterminated.insert(unterminated.end(), second.begin(), second.end());
    // Guards the walk by real sizes: short records copy what they hold, swapped records are
    // turned round, sizes beyond the row are refused, texts must end inside their record.
    const Case cases[] = {
        {"two records", both, "hi", {1, 2, 3, 4}},
        {"big-endian records", big, "hi", {4, 3, 2, 1}},
        {"a size beyond the row", cut, "hi", {0, 0, 0, 0}},
        {"a text without its end", unterminated, "old", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        StateRig rig;
        rig.engage();
        rig.setText(kText, "old");
        rig.read(withRecords(text, c.row));
        EXPECT_EQ(rig.textOf(kText), c.textValue) << c.what;
        EXPECT_EQ(std::vector<std::uint8_t>(rig.fdn->bytes(kData), rig.fdn->bytes(kData) + 4), c.data) << c.what;
    }
}

TEST(StateReader, LockLinesAtProjectLevel)
{
    StateRig rig;
    rig.engage();
    rig.read("#cm=FDN\nWet=10\n#lock=FDN:Wet\n", 0);
    EXPECT_EQ(rig.record(rig.at(kWet)).flags & kLocked, 0u) << "presets set no locks";
    rig.read("#cm=FDN\nWet=10\n#lock=FDN:Wet\n", 1);
    EXPECT_NE(rig.record(rig.at(kWet)).flags & kLocked, 0u);

    // An unknown target is reported and the settings behind it are still read.
    const std::string out = rig.read("#cm=FDN\n#lock=FDN:Nope\nFB=21\n#lock=NOMODULE_LONG:X\nDry=22\n", 1);
    EXPECT_NE(out.find("#lock, no Param found : 'FDN:Nope'\n"), std::string::npos) << out;
    EXPECT_EQ(rig.value(rig.at(kFB)), 21.0f);
    EXPECT_EQ(rig.value(rig.at(kDry)), 22.0f);
}

TEST(StateReader, ScriptBlocksRunInOneMachinePerText)
{
    StateRig rig;
    rig.engage();
    const std::string log = rig.read("<? float x = 2; x *= 3; ?>\n#cm=FDN\n<? float y = x + 1; ?>\nDry=7\n");
    EXPECT_NE(log.find("start Compile in line 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("start Compile in line 3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("x = 6.00\n"), std::string::npos) << log;
    EXPECT_NE(log.find("y = 7.00\n"), std::string::npos) << "a later block sees the earlier variables\n" << log;
    EXPECT_EQ(rig.value(rig.at(kDry)), 7.0f) << "the lines behind a block are read";

    // The next text starts with a fresh machine.
    const std::string next = rig.read("<? float z = x; ?>\n");
    EXPECT_EQ(next.find("x = 6.00"), std::string::npos) << next;

    // Scripts set parameters by their module's and their own long names.
    rig.read("#cm=FDN\nFB=10\n<? Reverb.Feedback = 75; ?>\n");
    EXPECT_EQ(rig.value(rig.at(kFB)), 75.0f);
    // A value a script sets counts as named by the text: the defaults leave it alone.
    rig.read("#cm=FDN\n<? Reverb.Wet = Reverb.Dry * 0.5; ?>\n");
    EXPECT_EQ(rig.value(rig.at(kWet)), 50.0f);
}

// A resolver with one more name, "Jump.to", whose value becomes the reader's parse position.
class JumpKeyWords : public ParamKeyWords {
public:
    explicit JumpKeyWords(GS_ParaMan* manager) : ParamKeyWords(manager) {}

    class Jump : public GSM_ObjectProperty {
    public:
        explicit Jump(GS_ParaMan* manager) : manager(manager) {}
        std::int32_t getInt() override { return manager->getParsePosition(); }
        float getFloat() override { return static_cast<float>(getInt()); }
        void setInt(std::int32_t value) override { manager->setParsePosition(value); }
        void setFloat(float value) override { setInt(static_cast<std::int32_t>(value)); }
        GS_ParaMan* manager;
    };

    GSM_ObjectProperty* findObject(const char* name) override
    {
        if (std::strcmp(name, "Jump.to") != 0) return ParamKeyWords::findObject(name);
        auto* jump = new Jump(paraMan);
        addAccessor(jump);
        return jump;
    }
};

TEST(StateReader, AScriptThatMovesTheParsePositionStaysInsideTheText)
{
    struct Case {
        const char* what;
        const char* jump;
        float fb;
        float dry;
    };
    // The block is followed by "\nFB=5\nDry=6\n"; guards forward jumps and the clamps.
    const Case cases[] = {
        {"no jump", "", 5, 6},
        {"a jump over the FB line", "Jump.to = Jump.to + 5;", 50, 6},
        {"far behind the end", "Jump.to = 100000;", 50, 100},
        {"far before the start", "Jump.to = -100000;", 5, 6},
    };
    for (const Case& c : cases) {
        StateRig rig;
        rig.engage();
        rig.paraMan->keyWords = new JumpKeyWords(rig.paraMan);
        rig.read(std::string("#cm=FDN\n<? ") + c.jump + " ?>\nFB=5\nDry=6\n");
        EXPECT_EQ(rig.value(rig.at(kFB)), c.fb) << c.what;
        EXPECT_EQ(rig.value(rig.at(kDry)), c.dry) << c.what;
    }
}

TEST(StateReader, DamagedAndHostileTextsAreReadAsFarAsTheyGo)
{
    StateRig source;
    source.engage();
    changeEverything(source);
    source.setMeta(1, "desc");
    const std::string blob = source.blob("#pgm=x");

    StateRig rig;
    rig.engage();
    // Every prefix: each is copied into a buffer of its own size, so that ASan sees any read
    // past its end.
    for (std::size_t n = 1; n < blob.size(); ++n) {
        std::vector<char> prefix(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(n));
        prefix.push_back('\0');
        captureLog([&] { rig.paraMan->setStateInfo(prefix.data(), static_cast<std::int32_t>(n), 1); });
    }

    std::mt19937 random(99);
    for (int i = 0; i < 200; ++i) {
        std::vector<char> noise(static_cast<std::size_t>(random() % 600 + 1));
        for (char& c : noise) c = static_cast<char>(i % 2 == 0 ? random() : "#=:$'\n<?/*abcFDN019"[random() % 19]);
        noise.push_back('\0');
        captureLog([&] { rig.paraMan->setStateInfo(noise.data(), static_cast<std::int32_t>(noise.size() - 1), i % 3); });
    }

    const std::string hostile[] = {
        "#nm=2000000000\n#nv=2000000000\n#ms=none\n",
        "#GS=GS_Plugin\n#cm=FDN\nData=0\n// padding to be long enough for a section\n$$$$999999\n?" +
            std::string(500, 'z') + "=12",
        "/*@Meta\nAuthor:\n'abc\\",
        "#cm=FDN\nFB=1\n" + std::string(300, 'q'),
        "#cm=FDN\nText='" + std::string(400, 'w'),
        "#cm=FDN\n/* never closed",
        "#cm=FDN\nFB=1\n<? float x = 1;",
        "#cm=FDN\nTgt=FDN:",
        "#lock=::::::::::::",
    };
    for (const std::string& text : hostile) {
        for (std::int32_t level = 0; level < 3; ++level) {
            std::vector<char> copy(text.begin(), text.end());
            copy.push_back('\0');
            captureLog([&] { rig.paraMan->setStateInfo(copy.data(), static_cast<std::int32_t>(text.size()), level); });
        }
    }

    // Afterwards the instance still saves and reads a state.
    const std::string after = rig.blob();
    StateRig copy;
    copy.engage();
    copy.read(after, 1);
    EXPECT_EQ(copy.blob(), after);
}

}  // namespace
