/*
 * Tests NKS_PresetConverter, which reads values from a preset text's "@Meta" header, undoes their
 * escapes, and fills NKS_Data through fillNKSData. fillNKSData takes the text, an NKS_PresetInfo
 * and an optional NKS_Mapping, and the resulting plug-in state is the text itself. The Converting
 * fixture builds a small effect vocabulary and mapping in SetUp, and its fill helper runs the
 * conversion into the shared data with the log captured. The last test writes that data to an
 * .nksf file and checks that the engine loads it the same way it loads the text preset.
 */
#include "presets/NKS_PresetConverter.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_NksStateReader.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "nks/NKS_Data.h"
#include "nks/NKS_File.h"
#include "nks/NKS_PresetState.h"
#include "presets/GS_Tags.h"
#include "tests/GlimmersetFrame/StateRecorder.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(NKS_PresetConverter, MetaValuesComeFromKeyLinesOfTheHeader)
{
    struct Case {
        const char* what;
        std::string text;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"a plain entry", "/*@Meta\nBank:\n'Factory'\n*/\n", "Bank:", "Factory"},
        {"escapes stay", "/*@Meta\nAuthor:\n'It\\'s me'\n*/\n", "Author:", "It\\'s me"},
        {"a key inside a value does not count", "/*@Meta\nDescription:\n'see Usage: below'\nUsage:\n'real'\n*/\n",
         "Usage:", "real"},
        {"a key after the header does not count", "/*@Meta\n*/\nBank:\n'late'\n", "Bank:", ""},
        {"no quote after the key", "/*@Meta\nBank:\nFactory\n*/\n", "Bank:", ""},
        {"no closing quote", "/*@Meta\nBank:\n'Factory", "Bank:", ""},
        {"no marker", "Bank:\n'Factory'\n", "Bank:", ""},
        {"a later @meta is searched first", "/*@Meta\nBank:\n'one'\n*/\n/*@meta\nBank:\n'two'\n*/\n", "Bank:", "two"},
        {"a zero byte ends the text", std::string("/*@Meta\n\0Bank:\n'x'\n*/\n", 23), "Bank:", ""},
        {"short text", "@Me", "Bank:", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(NKS_PresetConverter::getMetaValue(c.key, c.text), c.value) << c.what;
}

TEST(NKS_PresetConverter, UnescapingMetaValues)
{
    struct Case {
        const char* raw;
        const char* unescaped;
    };
    const Case cases[] = {
        {"a\\rb", "a\nb"}, {"a\\nb", "a\\nb"}, {"it\\'s", "it's"}, {"a\\\\b", "a\\b"}, {"\\t", "\\t"}, {"plain", "plain"},
    };
    for (const Case& c : cases) {
        std::string value = c.raw;
        NKS_PresetConverter::unescapeMetaValue(value);
        EXPECT_EQ(value, c.unescaped) << c.raw;
    }
}

// A vocabulary with Reverb categories whose own tags map to NKS effect types and modes.
class Converting : public testing::Test {
protected:
    GS_Tags::Description tags;
    NKS_DefaultMapping mapping;
    NKS_Data data;
    // Name, vendor, device type and bank chain, in the order the identification cases vary them.
    NKS_PresetInfo info{"Hall", "nolt", "FX", {"Quorivane"}};

    void SetUp() override
    {
        // Categories has no parent, and Space names it as parent through ID 1.
        addGroup(1, "Categories", {}, {});
        addGroup(2, "Space", 1, {{20000, "Space", {}}, {20001, "Hall", {}}, {20002, "Room", {}}});
        addGroup(3, "Features", {}, {{30000, "Mono", {}}});
        addGroup(4, "Character", {}, {{40000, "Wide", {}}});
        // Kind 1 and version 1 are the effect kind and the NKS 1.5 list, as the mapping-file and
        // vocabulary tests store and check them; against these, the Plates rule below is dropped.
        tags.NKSKind = 1;
        tags.NKSVersion = 1;
        // The predefined type comes first in the filled type list, before the types mapped from
        // categories.
        mapping.addPreDefinedType("Reverb", "");
        mapping.addTypeRule(0, "Space", "Hall", "Reverb", "Hall", tags);
        mapping.addTypeRule(0, "Space", "Room", "Reverb", "Room", tags);
        // Room also maps to Reverb:Hall, yet the filled list holds Reverb:Hall only once.
        mapping.addTypeRule(0, "Space", "Room", "Reverb", "Hall", tags);
        mapping.addTypeRule(0, "Space", "Hall", "Reverb", "Plates", tags);  // NKS 1.0 only: dropped
        mapping.addCharacterMode("Wide", "Mixbus", tags.groups[3].get());
        mapping.addCategoryMode("Space", "Hall", "Pads", tags);
        // "Not A Mode" never shows up among the filled modes.
        mapping.addCategoryMode("Space", "Room", "Not A Mode", tags);
    }

    void addGroup(std::int64_t id, const char* name, std::optional<std::int64_t> parent, std::vector<GS_Tags::Tag> groupTags)
    {
        auto group = std::make_unique<GS_Tags::TagGroup>();
        group->tagGroupID = id;
        group->name = group->displayName = name;
        group->parentID = parent;
        group->tags = std::move(groupTags);
        tags.groups.push_back(std::move(group));
    }

    bool fill(const std::string& text, const NKS_Mapping* map)
    {
        bool filled = false;
        gs::test::captureLog([&] { filled = NKS_PresetConverter::fillNKSData(&data, info, map, text, tags); });
        return filled;
    }

    std::string property(const SoundInfoChunkProperty* key)
    {
        const MsgPackKeyValuePair* pair = data.getSoundInfoChunk().findProperty(key);
        return pair != nullptr ? pair->getStringValue() : "<none>";
    }
};

TEST_F(Converting, HeaderTagsBecomeNksTypesAndModes)
{
    // "Space" with no sub-tag adds no type.
    const std::string text = "/*@Meta\n\nBank:\n'Halls'\n\nAuthor:\n'Me'\n\nDescription:\n'Big\\rroom'\n\n"
                             "Categories:\n'Space:Hall, Space:Room, Space'\n\nCharacter:\n'Wide'\n\n*/\n#cm=main\nFB=0.5\n";
    ASSERT_TRUE(fill(text, &mapping));
    const SoundInfoChunk& info = data.getSoundInfoChunk();
    // Traced: the predefined {Reverb} comes first. Space:Hall then gives Reverb:Hall (Plates was
    // dropped), and Space:Room gives Reverb:Room plus a repeat of Reverb:Hall, which is not added
    // again.
    EXPECT_EQ(info.getTypes(), (std::vector<Strings>{{"Reverb"}, {"Reverb", "Hall"}, {"Reverb", "Room"}}));
    // Mixbus, from the character Wide, comes before Pads, from the category Space:Hall.
    EXPECT_EQ(info.getModes(), (Strings{"Mixbus", "Pads"}));
    // The header's Bank is appended after the info's chain.
    EXPECT_EQ(info.getBankChain(), (Strings{"Quorivane", "Halls"}));
    EXPECT_EQ(property(SoundInfoChunkProperty::name()), "Hall");
    EXPECT_EQ(property(SoundInfoChunkProperty::deviceType()), "FX");
    EXPECT_EQ(property(SoundInfoChunkProperty::author()), "Me");
    // "Big\\rroom" unescapes to "Big\nroom", and a description is followed by "\n\n" even when no
    // usage comes after it.
    EXPECT_EQ(property(SoundInfoChunkProperty::comment()), "Big\nroom\n\n");
    // The plug-in state is the whole preset text, header included, byte for byte.
    ASSERT_EQ(data.getPluginStateSize(), text.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getPluginState()), text.size()), text);
}

TEST_F(Converting, CommentsJoinDescriptionAndUsage)
{
    struct Case {
        const char* description;
        const char* usage;
        const char* comment;
    };
    // Traced third case: "crlf\\r\\n" unescapes to "crlf\n\\n", then "\n\n" is added, then the
    // usage "u". With neither entry present, no comment property is written.
    const Case cases[] = {
        {"", "Play it", "Play it"},
        {"a\\r\\rb", "", "a\n\nb\n\n"},
        {"crlf\\r\\n", "u", "crlf\n\\n\n\nu"},
        {"", "", "<none>"},
    };
    for (const Case& c : cases) {
        // Every case fills the shared data, so the chunk is cleared and the bank chain restored
        // first.
        data.getSoundInfoChunk() = SoundInfoChunk();
        info.bankChain = {"Quorivane"};
        std::string text = "/*@Meta\n";
        if (*c.description) text += std::string("Description:\n'") + c.description + "'\n";
        if (*c.usage) text += std::string("Usage:\n'") + c.usage + "'\n";
        text += "*/\n";
        // Without a mapping, the types fall back to the single type "Synth Misc", which is checked
        // below.
        ASSERT_TRUE(fill(text, nullptr)) << c.description;
        EXPECT_EQ(property(SoundInfoChunkProperty::comment()), c.comment) << c.description << "|" << c.usage;
        EXPECT_EQ(data.getSoundInfoChunk().getTypes(), (std::vector<Strings>{{"Synth Misc"}}));
    }
}

// The identification must be complete; nothing is written otherwise.
TEST_F(Converting, IncompleteIdentificationWritesNothing)
{
    struct Case {
        const char* what;
        NKS_PresetInfo info;
        bool filled;
    };
    // Per the cases, name and vendor must be non-empty and "fx" in lower case is refused. The
    // chain needs a non-empty first entry, and together with the header's Bank it may hold at most
    // three entries.
    const Case cases[] = {
        {"complete", {"Hall", "nolt", "INST", {"Q"}}, true},
        {"no name", {"", "nolt", "FX", {"Q"}}, false},
        {"no vendor", {"Hall", "", "FX", {"Q"}}, false},
        {"device type in lower case", {"Hall", "nolt", "fx", {"Q"}}, false},
        {"no bank chain", {"Hall", "nolt", "FX", {}}, false},
        {"an empty first bank", {"Hall", "nolt", "FX", {""}}, false},
        {"four banks with the header's", {"Hall", "nolt", "FX", {"A", "B", "C"}}, false},
        {"an empty second bank", {"Hall", "nolt", "FX", {"A", "", "C"}}, true},
    };
    for (const Case& c : cases) {
        NKS_Data fresh;
        NKS_PresetInfo presetInfo = c.info;
        // Only the four-banks case gets a Bank line, which makes its chain A, B, C, D.
        const std::string text = std::string("/*@Meta\n") + (std::string(c.what) == "four banks with the header's" ? "Bank:\n'D'\n" : "") + "*/\n";
        bool filled = false;
        gs::test::captureLog([&] { filled = NKS_PresetConverter::fillNKSData(&fresh, presetInfo, &mapping, text, tags); });
        EXPECT_EQ(filled, c.filled) << c.what;
        // A refused identification leaves the fresh data without any plug-in state.
        EXPECT_EQ(fresh.getPluginState() != nullptr, c.filled) << c.what;
    }
    NKS_Data fresh;
    NKS_PresetInfo twoBanks{"Hall", "nolt", "FX", {"A", "", "C"}};
    // The text has no header, so only the info's chain counts, and it is cut at its first empty
    // entry.
    gs::test::captureLog([&] { NKS_PresetConverter::fillNKSData(&fresh, twoBanks, &mapping, "x", tags); });
    EXPECT_EQ(fresh.getSoundInfoChunk().getBankChain(), Strings{"A"}) << "stops before the first empty entry";

    // A null data pointer produces exactly this log line, and the call returns false.
    const std::string log = gs::test::captureLog([&] { EXPECT_FALSE(NKS_PresetConverter::fillNKSData(nullptr, info, &mapping, "x", tags)); });
    EXPECT_EQ(log, "NKS_PresetConverter error, NKS_DATA pointer is NULL)\n");
}

// A text preset saved as NKS loads into the engine exactly as the text preset does: the NKS
// file's plug-in state is the preset text itself.
TEST_F(Converting, AConvertedPresetLoadsLikeItsTextPreset)
{
    const std::string text = "/*@Meta\n\nBank:\n'Halls'\n\nCategories:\n'Space:Hall'\n\n*/\n#GS=Quorivane\n#cm=main\n"
                             "Feedback=0.75\nWet=0.4\n";
    const auto folder = gs::test::makeTempDir("nks-roundtrip");
    // The text preset on disk is the reference that the engine's load of the .nksf is compared
    // against.
    gs::test::writeFile(folder / "Hall.qvp", text);

    ASSERT_TRUE(fill(text, &mapping));
    GS_parameter record;
    // The record is zeroed so that the layout's Wet entry refers to a defined object.
    std::memset(&record, 0, sizeof record);
    using Param = GS_ControllerLayoutParameter;
    using Section = GS_ControllerLayoutPageSection;
    const std::vector<GS_ControllerLayoutPage> layout = {{"Main", {Section("Mix", {Param("Wet", &record)})}}};
    data.getControllerAssignmentChunk() = ControllerAssignmentChunk(layout.begin(), layout.end());
    data.getPluginInfoChunk().setIntProperty(PluginInfoChunkProperty::vstMagic(), 0x6E6C5156);
    NKS_File::writeFile((folder / "Hall.nksf").string(), &data);

    // The NKS reader is installed before any load and cleared at the end, so later tests do not
    // see it.
    installNksPresetReader();
    std::unique_ptr<GS_AudioMan> engine;
    std::unique_ptr<gs::test::StateRecorder> recorder;
    gs::test::captureLog([&] {
        engine = std::make_unique<GS_AudioMan>(nullptr, 2);
        recorder = std::make_unique<gs::test::StateRecorder>(engine.get());
    });
    // From here on, each state the engine reads is recorded: the text preset's first and the
    // .nksf's second.
    engine->setStateHandler(recorder.get());
    gs::test::captureLog([&] {
        EXPECT_TRUE(engine->loadPreset((folder / "Hall.qvp").string()));
        EXPECT_TRUE(engine->loadPreset((folder / "Hall.nksf").string()));
    });
    ASSERT_EQ(recorder->reads.size(), 2u);
    EXPECT_EQ(recorder->reads[1].text, recorder->reads[0].text);
    EXPECT_EQ(recorder->reads[1].level, recorder->reads[0].level);

    GS_setNksStateReader(nullptr);
    gs::test::captureLog([&] {
        // The engine is destroyed before the recorder it holds as its state handler.
        engine.reset();
        recorder.reset();
    });
}

}  // namespace
