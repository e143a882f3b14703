// The state writer: the preset text line by line, the blob around it with its packed section,
// the settings that steer it, and the dump of a blob as C source.

#include "GlimmersetFrame/GS_ParaManState.h"
#include "GlimmersetFrame/GS_EngineParts.h"

#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "tests/GlimmersetFrame/StateTestRig.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RigModule;
using gs::test::StateRig;
using namespace gs::test;

// Splits at each newline with getline; a final newline adds no empty entry, but blank lines in the
// middle stay as empty strings, so callers match exactly the lines the writer produced.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines from `first` on, `count` of them.
std::vector<std::string> linesFrom(const std::string& text, const std::string& first, std::size_t count)
{
    // The start is found by whole-line equality, so "#cm=FDN" never matches a longer module name;
    // when it is absent the result is empty, which makes any expected list compare unequal.
    const std::vector<std::string> lines = linesOf(text);
    const auto at = std::find(lines.begin(), lines.end(), first);
    if (at == lines.end()) return {};
    // The count is clamped to the lines left: asking for 14 from a start with only 5 lines (itself
    // included) yields those 5 instead of reading past the end.
    return {at, at + static_cast<std::ptrdiff_t>(std::min<std::size_t>(count, static_cast<std::size_t>(lines.end() - at)))};
}

// Whole-line match, so "FB=50.00" does not match "FB=50.00\t\t\t// Feedback", which keeps the
// plain and extended formats apart.
bool hasLine(const std::string& text, const std::string& line)
{
    const std::vector<std::string> lines = linesOf(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Setting the core "SelMod" parameter to a module's ID makes the following saves cover that module
// and what it encloses, as the single-module tests below expect; the log of the set is discarded.
std::int32_t selectModule(StateRig& rig, GS_AudioObject* module)
{
    const std::int32_t id = module->getModuleID();
    captureLog([&] { rig.set(rig.core("SelMod"), static_cast<float>(id), true); });
    return id;
}

TEST(StateWriter, TheTextNamesProductVersionSourcesAndEveryModuleInTableOrder)
{
    StateRig rig;
    rig.engage();
    const std::string text = rig.text();
    const std::vector<std::string> lines = linesOf(text);
    // With every meta text empty there is no meta header, so the product line is the first of
    // these ten.
    const std::vector<std::string> head(lines.begin(), lines.begin() + 10);
    // "#nm=4" matches the four "#ms" lines, "none" included; "#nv=1" matches the single "#mv" line
    // for ADSR3, the source the rig puts in the second list.
    EXPECT_EQ(head, (std::vector<std::string>{"#GS=GS_Plugin", "#Vers=10001", "#Endian=little", "#nm=4", "#ms=none",
                                              "#ms=Pressure", "#ms=CtrlA", "#ms=ADSR3", "#nv=1", "#mv=ADSR3"}));
    // Hidden ("Freq") and meter parameters are never written; data parameters name their records.
    const std::vector<std::string> fdn = linesFrom(text, "#cm=FDN", 14);
    // Fourteen lines from FDN's header up to VCF2's: "Freq" and "Meter" are absent, "Named" shows
    // the name of value 0, and "Alias" is written under the first of its two short names.
    EXPECT_EQ(fdn, (std::vector<std::string>{"#cm=FDN", "FB=50.00", "Dry=100.00", "Wet=30.00", "Int=1",
                                             "Named='Hall Large'", "GScl=0", "Src=0", "Sec=0", "Tgt=none:assigned",
                                             "Data=8", "Text=9", "Alias=0.00", "#cm=VCF2"}));
    EXPECT_LT(text.find("#cm=PCore"), text.find("#cm=FDN"));
    EXPECT_FALSE(hasLine(text, "MetaA=0")) << "meta texts go to the meta header";
    EXPECT_EQ(text.find("/*@Meta"), std::string::npos) << "no meta header while every meta text is empty";
}

TEST(StateWriter, ValuesAreFormattedByTheirKind)
{
    StateRig rig;
    RigModule* raw = rig.addModule("Raw: Raw");
    raw->add("Whole", "Whole", k_int, -10, 10, 0, 0, false);
    rig.engage();
    // The added integer's internal index picks its cases below and is where its value is written
    // straight into the store.
    const std::int32_t whole = rig.index(raw, 0);

    struct Case {
        const char* what;
        std::int32_t index;
        float value;
        const char* line;
    };
    // Guards the line of each kind: two decimals, halves away from zero, names inside their
    // list only, targets as module and short name.
    const Case cases[] = {
        {"a continuous half", rig.at(kFB), 0.5f, "FB=0.50"},
        {"a continuous hundred", rig.at(kFB), 100.0f, "FB=100.00"},
        {"a negative integer", rig.at(kInt), -4.0f, "Int=-4"},
        {"an integer half", whole, 2.5f, "Whole=3"},
        {"a negative integer half", whole, -2.5f, "Whole=-3"},
        {"a named value", rig.at(kNamed), 2.0f, "Named='Plate'"},
        {"a value behind the names", rig.at(kNamed), 4.0f, "Named=4"},
        {"a target", rig.at(kTarget), static_cast<float>(rig.at(kFB)), "Tgt=FDN:FB"},
        {"no target", rig.at(kTarget), -1.0f, "Tgt=none:assigned"},
        {"a source", rig.at(kSrc), 2.0f, "Src=2"},
    };
    // The cases share one rig without reset; each checks only the line of the parameter it just
    // set, so earlier cases do not disturb later ones.
    for (const Case& c : cases) {
        // Whole was added without a value place, so the store is written directly; 2.5 must come
        // out as 3 and -2.5 as -3, with halves rounding away from zero.
        if (c.index == whole) {
            // A value place-less integer keeps whatever the store holds.
            rig.paraMan->getState()->values[whole] = c.value;
        } else {
            // The other cases go through the normal set path; the target case's value is FB's
            // internal index, which the writer renders as "FDN:FB".
            captureLog([&] { rig.set(c.index, c.value, true); });
        }
        EXPECT_TRUE(hasLine(rig.text(), c.line)) << c.what << "\n" << rig.text();
    }
}

TEST(StateWriter, ALockedParameterIsFollowedByItsLockLine)
{
    StateRig rig;
    rig.engage();
    // The lock command takes the internal index as decimal text; the lock line must directly
    // follow the locked parameter's own line, before "Dry".
    rig.paraMan->handleTextCommand("lock Parameter", std::to_string(rig.at(kFB)).c_str());
    EXPECT_EQ(linesFrom(rig.text(), "#cm=FDN", 3), (std::vector<std::string>{"#cm=FDN", "FB=50.00", "#lock=FDN:FB"}));
}

TEST(StateWriter, InstanceParametersAreLeftOutWhenInstancesAreNotSaved)
{
    StateRig rig;
    rig.engage();
    const std::string all = rig.text();
    // By default both instance lines and the "CoreN" line are written.
    for (const char* line : {"GScl=0", "GScale=0"}) EXPECT_TRUE(hasLine(all, line)) << line;
    EXPECT_NE(all.find("\nCoreN="), std::string::npos);

    // Setting "0Instnc" to 1 drops every instance line; the keys start with a newline so that only
    // line starts match.
    captureLog([&] { rig.set(rig.core("0Instnc"), 1.0f, true); });
    const std::string some = rig.text();
    for (const char* key : {"\nGScl=", "\nGScale=", "\nCoreN=", "\nSlice=", "\nChLay="}) {
        EXPECT_EQ(some.find(key), std::string::npos) << key;
    }
    EXPECT_TRUE(hasLine(some, "FB=50.00"));
}

TEST(StateWriter, TheExtendedFormatCommentsEveryLine)
{
    StateRig rig;
    rig.engage();
    // PForm 2 selects the extended format: a block comment with the module's long name (the text
    // after the colon) opens each section, and each value gets a trailing comment.
    captureLog([&] { rig.set(rig.core("PForm"), 2.0f, true); });
    const std::string text = rig.text();
    EXPECT_NE(text.find("#Endian=little\n\n/*\n\n\tModulator Reference Table\n\n*/\n\n#nm="), std::string::npos);
    EXPECT_NE(text.find("\n/*\n\n\tReverb\n\n*/\n\n#cm=FDN\n"), std::string::npos);
    // The tab counts differ with line length (three after "FB=50.00", one after
    // "Tgt=none:assigned") and are pinned exactly; a source value of 0 is explained as "none".
    for (const char* line : {"FB=50.00\t\t\t// Feedback", "Int=1\t\t\t\t// Integer",
                             "Named='Hall Large'\t\t\t\t// Named=Hall Large", "Src=0\t\t\t\t// Source=none",
                             "Data=8\t\t\t\t// binary data for Data", "Tgt=none:assigned\t// Target"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
}

TEST(StateWriter, TheMetaHeaderComesFirstWithEveryTextEscaped)
{
    StateRig rig;
    rig.engage();
    rig.setMeta(0, "Me");
    rig.setMeta(1, "a\nb");
    // rfind at position 0 tests for a prefix: the meta header must open the text, with Author
    // before Description and the newline in "a\nb" written as a backslash and n.
    EXPECT_EQ(rig.text().rfind("/*@Meta\n\nAuthor:\n'Me'\n\nDescription:\n'a\\nb'\n\n*/\n\n#GS=GS_Plugin\n", 0), 0u)
        << rig.text();

    // Quotes and backslashes of categories, features and character are escaped too, so that
    // they read back as they were.
    rig.setMeta(3, "it's \\ here");
    // Bank is buffer 6, yet its entry leads the header, so the header does not follow buffer
    // order.
    rig.setMeta(6, "Bank");
    const std::string text = rig.text();
    EXPECT_EQ(text.rfind("/*@Meta\n\nBank:\n'Bank'\n\nAuthor:\n'Me'\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("Categories:\n'it\\'s \\\\ here'\n\n*/"), std::string::npos) << text;
}

TEST(StateWriter, ABlobWithComplexDataEndsInItsPackedSection)
{
    StateRig rig;
    rig.engage();
    // A text value gives the state complex data, which brings in the packed section.
    rig.setText(kText, "hello");
    const std::string blob = rig.blob("#pgm=Big Hall");

    EXPECT_EQ(blob.rfind("#pgm=Big Hall\n#GS=GS_Plugin\n", 0), 0u);
    ASSERT_GE(blob.size(), 2u);
    // The size is the string length plus two, so the packed section holds no zero byte and exactly
    // two zero bytes close the blob, after a newline.
    EXPECT_EQ(blob.size(), std::strlen(blob.c_str()) + 2) << "no zero byte before the end";
    EXPECT_EQ(blob.substr(blob.size() - 3), std::string("\n\0\0", 3));

    const std::size_t section = blob.find("\n\n// Section for ugly compressed binary Data\n// DON'T TOUCH THIS\n\n$$$$");
    ASSERT_NE(section, std::string::npos);
    const std::size_t textEnd = blob.find("Cut=0.25\n") + std::strlen("Cut=0.25\n");
    // Only newlines, at most three, separate VCF2's last line from the section marker.
    EXPECT_LE(section - textEnd, 3u);
    EXPECT_EQ(blob.substr(textEnd, section - textEnd), std::string(section - textEnd, '\n'));

    // B is the sum of S + 16 over the complex parameters written.
    std::int32_t expected = 0;
    // Each complex record that is neither hidden nor kept out of snapshots takes its maximum size
    // plus 16 header bytes; FDN's 32-byte Data alone gives 48.
    const GS_parameter* records = rig.paraMan->getParameterRecords();
    for (std::int32_t i = 0; i < rig.paraMan->getParameterCount(); ++i) {
        const bool snapshot = (records[i].flags & (GS_ParamFlags::hidden | GS_ParamFlags::noSnapshot)) == 0;
        if (kindOf(records[i]) == k_complex && snapshot) {
            expected += static_cast<std::int32_t>(records[i].maxValue) + 16;
        }
        EXPECT_EQ(records[i].flags & GS_ParamFlags::stateMark, 0u) << "no mark is left behind";
    }
    const std::size_t count = blob.find("$$$$", section) + 4;
    EXPECT_EQ(std::stoi(blob.substr(count)), expected);
}

TEST(StateWriter, RecordsCarryTagSizeRangeAndDataInTheOrderOfTheirLines)
{
    StateRig rig;
    RigModule* cpx = rig.addModule("CPX: Complex");
    cpx->add("A", "A", k_complex, 0, 32, 0);
    cpx->add("B", "B", k_complex, 2, 7, 3);
    rig.engage();
    // A's bytes are 1 to 32, so the row's first data byte (16) and last (47) can be checked by
    // value.
    for (int i = 0; i < 32; ++i) cpx->bytes(0)[i] = static_cast<std::uint8_t>(i + 1);
    std::memcpy(cpx->bytes(1), "seven!!", 7);
    // Selecting CPX keeps FDN's records out of the row, leaving exactly A and B.
    selectModule(rig, cpx);

    const std::string blob = rig.blob();
    // c_str cuts the blob at its first zero byte; each line gives its record's index in the row, A
    // at 0 and B at 1.
    EXPECT_EQ(linesFrom(blob.c_str(), "#cm=CPX", 3), (std::vector<std::string>{"#cm=CPX", "A=0", "B=1"}));
    // (32 + 16) + (7 + 16).
    ASSERT_NE(blob.find("$$$$71\n"), std::string::npos) << blob;

    GS_StateRecordBuffer buffer;
    const GS_PackedSection::Unpacked row =
        GS_PackedSection::unpack(blob.data(), static_cast<std::int32_t>(blob.size()), 0, buffer);
    // 71 is A's 16 + 32 bytes plus B's 16 + 7, with no padding between the records.
    ASSERT_EQ(row.rowLength, 71);
    EXPECT_EQ(std::memcmp(row.row, "cbSG", 4), 0);
    EXPECT_EQ(std::memcmp(row.row + 48, "cbSG", 4), 0) << "the second record starts at byte 48";
    std::int32_t size = 0;
    float minimum = 0;
    float defaultValue = 0;
    // Each record opens with 16 bytes: the tag, then size, minimum and default as 4-byte values;
    // for B, starting at 48, they sit at 52, 56 and 60, and its data starts at 64.
    std::memcpy(&size, row.row + 52, 4);
    std::memcpy(&minimum, row.row + 56, 4);
    std::memcpy(&defaultValue, row.row + 60, 4);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(minimum, 2.0f);
    EXPECT_EQ(defaultValue, 3.0f);
    EXPECT_EQ(std::memcmp(row.row + 64, "seven!!", 7), 0);
    EXPECT_EQ(row.row[16], 1);
    EXPECT_EQ(row.row[47], 32);
    // The bytes that unpack placed in the buffer are handed back to GS_MemoryRecord.
    GS_MemoryRecord::release(buffer.bytes, "tests/StateWriter", 1);
}

TEST(StateWriter, ABlobWithoutComplexDataIsTheTextPaddedToFourBytes)
{
    StateRig rig;
    rig.engage();
    selectModule(rig, rig.vcf);
    // Headers of zero, six, seven, eight and nine characters move the total length through every
    // remainder modulo 4; VCF2 has no complex data, so no packed section follows.
    for (const char* header : {static_cast<const char*>(nullptr), "#pgm=x", "#pgm=xy", "#pgm=xyz", "#pgm=wxyz"}) {
        const std::string blob = rig.blob(header);
        const std::size_t text = std::strlen(blob.c_str());
        EXPECT_EQ(blob.size() % 4, 0u);
        // Text plus terminator rounded up to four: a 101-byte text needs 102 bytes and gets 104,
        // the extra bytes also zero.
        EXPECT_EQ(blob.size(), (text + 1 + 3) & ~std::size_t{3}) << "header and text with their terminator";
        EXPECT_EQ(blob.find("$$$$"), std::string::npos);
        EXPECT_EQ(blob.substr(text), std::string(blob.size() - text, '\0'));
    }
}

TEST(StateWriter, OneModuleIsSavedWithTheModulesItEnclosesAndAShortenedName)
{
    StateRig rig;
    // A circuit enclosing Inner, whose two complex parameters give a row of (8 + 16) + (4 + 16) =
    // 44 bytes.
    auto* box = new GS_CircuitObject(rig.engine.get(), "Box12: Box", 2);
    rig.root->add(box);
    auto* inner = new RigModule(rig.engine.get(), "In: Inner");
    box->add(inner);
    inner->add("D", "Data", k_complex, 0, 8, 0);
    inner->add("E", "More", k_complex, 0, 4, 0);
    rig.engage();
    std::memcpy(inner->bytes(1), "abcd", 4);
    rig.setMeta(0, "Me");
    selectModule(rig, box);

    std::string log;
    std::int32_t size = 0;
    std::string blob;
    // getStateInfo is called directly so that its log can be searched: the selection is logged,
    // and so is each module outside it, such as FDN.
    log = captureLog([&] {
        const char* bytes = rig.paraMan->getStateInfo(&size, 0, nullptr);
        blob.assign(bytes, static_cast<std::size_t>(size));
    });
    EXPECT_NE(log.find("ParaMan selectedModule: "), std::string::npos);
    EXPECT_NE(log.find("FDN: Reverb not part of save"), std::string::npos) << log;

    const std::string text = blob.c_str();
    // Single-module saves leave the meta header out even though Author is set.
    EXPECT_EQ(text.find("/*@Meta"), std::string::npos) << "no meta header for one module";
    EXPECT_EQ(text.find("#cm=FDN"), std::string::npos);
    EXPECT_EQ(text.find("#cm=PCore"), std::string::npos);
    EXPECT_NE(text.find("#cm=In\nD=0\nE=1\n"), std::string::npos) << text;
    // The enclosed module's records are in the row, at the indices its lines name.
    ASSERT_NE(blob.find("$$$$44\n"), std::string::npos) << blob;

    // Read back into the module, through the message that reads one module's settings.
    std::memcpy(inner->bytes(1), "wxyz", 4);
    // kSelectedState carries the box's ID and the blob; reading it restores "abcd" over "wxyz", so
    // E's record lands at the index its line names.
    captureLog([&] { rig.paraMan->receiveMessage(nullptr, GS_Message::kSelectedState, box->getModuleID(), blob.data()); });
    EXPECT_EQ(std::memcmp(inner->bytes(1), "abcd", 4), 0);
}

TEST(StateWriter, ShortenedModuleLinesLoseAtMostTwoTrailingDigits)
{
    struct Case {
        const char* name;
        const char* line;
    };
    // Guards the trimming of "#cm=" lines of single-module saves.
    const Case cases[] = {{"LFO12: Lfo", "#cm=LFO"}, {"LFO123: Lfo", "#cm=LFO1"}, {"VCF: Filter", "#cm=VCF"},
                          {"Env 2: Envelope", "#cm=Env"}};
    // At most two trailing digits go: "LFO12" becomes "LFO", "LFO123" keeps "LFO1", a name without
    // digits is unchanged, and in "Env 2" the space goes with the digit.
    for (const Case& c : cases) {
        StateRig rig;
        RigModule* module = rig.addModule(c.name);
        module->add("X", "X", k_float, 0, 1, 0);
        rig.engage();
        selectModule(rig, module);
        const std::string text = rig.text();
        EXPECT_TRUE(hasLine(text, c.line)) << c.name << "\n" << text;
    }
}

TEST(StateWriter, InactiveModulesAreLeftOutOnlyWhenCompressing)
{
    StateRig rig;
    // A bypassable module gains an "Active #Slp" parameter, found below by its long name; setting
    // it to 0 makes the module inactive.
    RigModule* sleeper = rig.addModule("Slp: Sleeper", GS_AudioObject::kTypeBypassable);
    sleeper->add("Z", "Z", k_float, 0, 1, 0);
    rig.engage();
    std::int32_t active = -1;
    for (std::int32_t i = 0; i < rig.paraMan->getParameterCount(); ++i) {
        if (std::strcmp(rig.record(i).longName, "Active #Slp") == 0) active = i;
    }
    ASSERT_GE(active, 0);
    captureLog([&] { rig.set(active, 0.0f, true); });
    ASSERT_FALSE(sleeper->isActive(sleeper->getModuleID()));

    EXPECT_NE(rig.text().find("#cm=Slp\nZ=0.00\n"), std::string::npos);
    // PComp 1 turns compression on: the inactive module's section is dropped while the active ones
    // stay.
    captureLog([&] { rig.set(rig.core("PComp"), 1.0f, true); });
    const std::string compressed = rig.text();
    EXPECT_EQ(compressed.find("#cm=Slp"), std::string::npos);
    EXPECT_NE(compressed.find("#cm=FDN"), std::string::npos);
}

TEST(StateWriter, AComplexParameterWithoutDataKeepsItsPlaceInTheRow)
{
    StateRig rig;
    RigModule* holes = rig.addModule("Hol: Holes");
    // Gone is added without data storage, so the writer logs "dataPtr == NULL".
    holes->add("Gone", "Gone", k_complex, 0, 12, 0, 0, false);
    holes->add("Kept", "Kept", k_complex, 0, 4, 0);
    rig.engage();
    std::memcpy(holes->bytes(1), "keep", 4);
    const std::string blob = rig.blob();
    EXPECT_NE(rig.lastLog.find("dataPtr == NULL"), std::string::npos);

    StateRig copy;
    RigModule* target = copy.addModule("Hol: Holes");
    target->add("Gone", "Gone", k_complex, 0, 12, 0, 0, false);
    target->add("Kept", "Kept", k_complex, 0, 4, 0);
    copy.engage();
    // The copy has the same layout; read hands over every byte, packed section and zero bytes
    // included.
    copy.read(blob);
    // Kept's record, coming after the empty one, still reaches Kept, so Gone kept its place in the
    // row.
    EXPECT_EQ(std::memcmp(target->bytes(1), "keep", 4), 0) << "the record behind the empty one is its own";
}

TEST(StateWriter, OptionThreeDumpsTheBlobAsCSource)
{
    StateRig rig;
    rig.engage();
    const GS_ProcessDescription& description = GS_EngineParts::record(*rig.engine).description;
    const SFolderNames names{description.manufacturer, description.main, description.sub};
    // The dump goes to the maker-support folder named by the engine's process description, which
    // is created when missing.
    const auto folder = SFindPluginDirectory(SDirectoryType::MakerSupport, 0, &names, SDirectoryMode::CreateMissing);
    ASSERT_TRUE(folder.has_value());
    const std::filesystem::path file = std::filesystem::path(folder->string()) / "GS_Plugin.10001.state.h";

    // Engine option 3 set to 1 turns on the dump for each following save.
    captureLog([&] { rig.engine->setEngineOption(3, 1); });
    const std::string blob = rig.blob();
    EXPECT_NE(rig.lastLog.find("kGS_Override_PrintBinaryState"), std::string::npos);
    const std::string dump = gs::test::readFile(file);
    // The dump opens with the blob's size and an array header, followed by one comma-terminated
    // value per byte.
    const std::string head = "int initStateSize = " + std::to_string(blob.size()) + ";\n\nchar init_state[] = {\n\n";
    EXPECT_EQ(dump.rfind(head, 0), 0u) << dump.substr(0, 80);
    EXPECT_EQ(dump.substr(dump.size() - 5), "\n};\n\n");
    EXPECT_EQ(static_cast<std::size_t>(std::count(dump.begin(), dump.end(), ',')), blob.size());
    EXPECT_NE(dump.find(head + std::to_string(static_cast<int>(blob[0])) + ","), std::string::npos);

    // A folder where the file should be: the dump fails, the blob is the same.
    std::filesystem::remove(file);
    // A directory in the file's place makes the dump fail; the log reports it and the blob stays
    // byte for byte the same.
    std::filesystem::create_directory(file);
    const std::string again = rig.blob();
    EXPECT_NE(rig.lastLog.find("can't do that file thing"), std::string::npos) << rig.lastLog;
    EXPECT_EQ(again, blob);
}

TEST(StateWriter, AnotherStateOfNoGreaterSizeReusesTheBuffer)
{
    StateRig rig;
    rig.engage();
    std::int32_t size = 0;
    char* first = nullptr;
    char* second = nullptr;
    // The first call, with the longer header, fixes the buffer's capacity.
    captureLog([&] { first = rig.paraMan->getStateInfo(&size, 0, "#pgm=long name"); });
    const std::int32_t capacity = rig.paraMan->stateTextCapacity;
    captureLog([&] { second = rig.paraMan->getStateInfo(&size, 1, "#pgm=x"); });
    // A second, shorter state with another flag gets the same buffer back, with the capacity
    // unchanged.
    EXPECT_EQ(first, second);
    EXPECT_EQ(rig.paraMan->stateTextCapacity, capacity);
}

TEST(StateWriter, ANullReportProcedureWritesNothing)
{
    StateRig rig;
    rig.engage();
    // A null report procedure is refused with exactly this one log line.
    EXPECT_EQ(captureLog([&] { rig.paraMan->createSetting(nullptr, nullptr); }),
              "GS_ParaMan::createSetting: inParamReportProc is NULL!\n");
}


// Every record's flags word, in table order.
std::vector<std::uint32_t> flagsOf(const StateRig& rig)
{
    const GS_parameter* records = rig.paraMan->getParameterRecords();
    std::vector<std::uint32_t> words;
    for (std::int32_t i = 0; i < rig.paraMan->getParameterCount(); ++i) words.push_back(records[i].flags);
    return words;
}

// The audio and host threads read the flags while a state is saved, and a state being read
// keeps its own marks in them: saving writes none of them, and marks found there neither add
// records nor lose them.
TEST(StateWriter, SavingAStateLeavesEveryFlagsWordBitForBit)
{
    struct Case {
        const char* name;
        bool oneModule;
        bool marked;  // every record carries the mark a state read or a name pass sets
    };
    for (const Case& c : {Case{"whole", false, false}, Case{"whole, marked", false, true},
                          Case{"one module", true, false}, Case{"one module, marked", true, true}}) {
        SCOPED_TRACE(c.name);
        StateRig rig;
        rig.engage();
        rig.setText(kText, "hello");
        if (c.oneModule) selectModule(rig, rig.fdn);
        const std::string plain = rig.blob("#pgm=Marks");
        if (c.marked) {
            GS_parameter* records = rig.paraMan->getParameterRecords();
            // Marks every record, as a state read or a name pass would leave them.
            for (std::int32_t i = 0; i < rig.paraMan->getParameterCount(); ++i) records[i].flags |= GS_ParamFlags::stateMark;
        }
        const std::vector<std::uint32_t> before = flagsOf(rig);
        const std::string blob = rig.blob("#pgm=Marks");
        // Neither the flags nor the blob may change: marks found there must not add or drop
        // records, and the save leaves every flags word as it was.
        EXPECT_EQ(flagsOf(rig), before);
        EXPECT_EQ(blob, plain);
        ASSERT_NE(blob.find("$$$$"), std::string::npos) << "the state holds complex records";
    }
}

// The records written are those of the last text, whatever texts were made before it, and
// each text's records are written once.
TEST(StateWriter, TheRecordsWrittenAreThoseOfTheLastText)
{
    StateRig rig;
    RigModule* cpx = rig.addModule("CPX: Complex");
    cpx->add("A", "A", k_complex, 0, 32, 0);
    cpx->add("B", "B", k_complex, 2, 7, 3);
    rig.engage();
    // The report procedure ignores its arguments and returns 0; only the records each text sets up
    // for writing matter here.
    const auto ignore = [](GS_ParaMan*, const char*, void*) -> std::int32_t { return 0; };
    std::vector<std::uint8_t> row(4096);
    const auto write = [&] {
        std::int32_t bytes = 0;
        captureLog([&] { bytes = rig.paraMan->writeComplexParameters(row.data(), static_cast<std::int32_t>(row.size())); });
        return bytes;
    };

    // First a text of the whole engine, then one of CPX alone; the second text's records replace
    // the first's.
    captureLog([&] { rig.paraMan->createSetting(ignore, nullptr); });
    selectModule(rig, cpx);
    captureLog([&] { rig.paraMan->createSetting(ignore, nullptr); });
    EXPECT_EQ(write(), (32 + 16) + (7 + 16)) << "only CPX's two records, not FDN's of the whole text";
    EXPECT_EQ(std::memcmp(row.data() + 48, "cbSG", 4), 0);
    // The first write uses up the text's records, so the second writes nothing.
    EXPECT_EQ(write(), 0) << "written once";

    // A record hidden after its text was made is left out.
    captureLog([&] { rig.paraMan->createSetting(ignore, nullptr); });
    // Hiding A after the text was made leaves only B's 7 + 16 bytes.
    rig.paraMan->getParameterRecords()[rig.index(cpx, 0)].flags |= GS_ParamFlags::hidden;
    EXPECT_EQ(write(), 7 + 16);
}

// A host thread reads each record's curve and flags as one plain 8-byte word, as the block
// process does, while the editor's thread saves states: the race checks see no write to them,
// and the reader never sees a flags word change.
TEST(StateWriterThreads, StatesAreSavedBesideThreadsReadingTheFlags)
{
    StateRig rig;
    rig.engage();
    rig.setText(kText, "hello");
    const GS_parameter* records = rig.paraMan->getParameterRecords();
    const std::int32_t count = rig.paraMan->getParameterCount();
    const std::vector<std::uint32_t> before = flagsOf(rig);
    // The flags sit four bytes after the curve, so one 8-byte copy takes both; on a little-endian
    // target the flags are the upper half.
    static_assert(offsetof(GS_parameter, flags) == offsetof(GS_parameter, curve) + 4);

    std::atomic<bool> stop{false};
    std::atomic<std::int32_t> changed{0};
    std::atomic<std::int32_t> passes{0};
    // The host thread rereads every record until stopped and counts each flags word that differs
    // from its value before.
    std::thread host([&] {
        while (!stop.load(std::memory_order_acquire)) {
            for (std::int32_t i = 0; i < count; ++i) {
                std::uint64_t word = 0;
                std::memcpy(&word, &records[i].curve, sizeof word);
                if (static_cast<std::uint32_t>(word >> 32) != before[static_cast<std::size_t>(i)]) ++changed;
            }
            ++passes;
        }
    });
    while (passes.load() < 1) std::this_thread::yield();
    std::string first;
    // Fifty saves made beside the reader must all give the same blob as the first.
    for (int save = 0; save < 50; ++save) {
        const std::string blob = rig.blob("#pgm=Beside");
        if (save == 0) first = blob;
        EXPECT_EQ(blob, first);
    }
    stop = true;
    host.join();
    // No read ever saw a flags word change, and after the join every word is still as it was at
    // the start.
    EXPECT_EQ(changed.load(), 0);
    EXPECT_EQ(flagsOf(rig), before);
}

}  // namespace
