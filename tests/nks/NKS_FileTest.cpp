/*
 * Tests writing and reading NKS preset files with NKS_File: a RIFF "NIKS" form holding NISI, NICA,
 * PLID and PCHK chunks, each payload starting with a 32-bit version. The raw builders assemble
 * byte-exact files from the NksTestBytes helpers, and `fill` gives an NKS_Data every kind of
 * content. `describe` turns an NKS_Data into one text, so two datas compare with a single
 * EXPECT_EQ. readDescription reads a file under log capture and returns that text or rethrows.
 * Writing tests check the exact layout, the round trip, replacement of an old preset and refused
 * writes. Reading tests check chunk order, foreign and duplicate chunks, versions, and the
 * exception and message for each kind of damaged file.
 */
#include "nks/NKS_File.h"

#include "tests/support/LogCapture.h"
#include "tests/nks/NksTestBytes.h"
#include "tests/support/GS_TestSupport.h"

#include <boost/filesystem/exception.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using gs::test::bytes;
using gs::test::captureLog;
using gs::test::chunk;
using gs::test::hex;
using gs::test::kControllerMap;
using gs::test::kPluginInfoMap;
using gs::test::kSoundInfoMap;
using gs::test::le32;
using gs::test::makeTempDir;
using gs::test::readFile;
using gs::test::riff;
using gs::test::versioned;
using gs::test::writeFile;

namespace fs = std::filesystem;

// NKS_File takes boost paths while the tests use std::filesystem, so the path is converted through
// its string.
boost::filesystem::path boostPath(const fs::path& path) { return boost::filesystem::path(path.string()); }

// --- raw files ---------------------------------------------------------------------------------

const std::string kState = "#cm=FDN\nMix=0.5\n";

// Each builder prefixes a payload with its version (versioned) and wraps it in a chunk of its id.
// The defaults give the standard content at version 1.
std::string nisi(const std::string& map = kSoundInfoMap, std::uint32_t version = 1) { return chunk("NISI", versioned(map, version)); }
std::string nica(const std::string& map = kControllerMap, std::uint32_t version = 1) { return chunk("NICA", versioned(map, version)); }
std::string plid(const std::string& map = kPluginInfoMap, std::uint32_t version = 1) { return chunk("PLID", versioned(map, version)); }
std::string pchk(const std::string& state = kState, std::uint32_t version = 1) { return chunk("PCHK", versioned(state, version)); }

// The four chunks in the order the writer emits them, as the layout test expects.
std::string standardFile() { return riff("NIKS", {nisi(), nica(), plid(), pchk()}); }

// --- content of an NKS_Data as one comparable text ----------------------------------------------

std::string describe(const MsgPackChunk& chunk)
{
    std::string out = "{";
    // Keys are visited in the enumeration's order rather than the order they were stored in, so
    // two chunks holding the same values describe equal; keys without a value are skipped.
    for (SmartEnum* member : chunk.getEnumeration()->getMembers()) {
        auto* key = static_cast<MsgPackKeyValuePairDefinition*>(member);
        const MsgPackKeyValuePair* pair = chunk.findProperty(key);
        if (pair == nullptr) continue;
        out += key->getName() + "=";
        // Each value is read through the accessor for the key's declared type; every other type is
        // read as a string and quoted.
        switch (key->getType()) {
            case kMsgPackInteger: out += std::to_string(pair->getIntValue()); break;
            case kMsgPackBoolean: out += pair->getBoolValue() ? "true" : "false"; break;
            case kMsgPackFloat: out += std::to_string(pair->getFloatValue()); break;
            default: out += "'" + pair->getStringValue() + "'"; break;
        }
        out += ";";
    }
    return out + "}";
}

std::string describe(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (const std::string& text : texts) out += "'" + text + "',";
    return out + "]";
}

std::string describe(const NKS_Data& data)
{
    const SoundInfoChunk& soundInfo = data.getSoundInfoChunk();
    // Covers the sound info map, bank chain, types, modes, every controller page slot by slot, the
    // plug-in info map and the state.
    std::string out = "NISI " + describe(soundInfo) + " bank " + describe(soundInfo.getBankChain()) + " types [";
    for (const auto& type : soundInfo.getTypes()) out += describe(type);
    out += "] modes " + describe(soundInfo.getModes()) + "\nNICA";
    for (const auto& page : data.getControllerAssignmentChunk().getPages()) {
        out += "\n page";
        for (const ParameterAssignmetChunk& slot : page) {
            out += ' ';
            out += describe(slot);
        }
    }
    out += "\nPLID " + describe(data.getPluginInfoChunk()) + "\nPCHK ";
    // "none" for an absent state and '' for a present empty one, so the two do not compare equal.
    if (data.getPluginState() == nullptr) return out + "none";
    return out + "'" + std::string(reinterpret_cast<const char*>(data.getPluginState()), data.getPluginStateSize()) + "'";
}

// --- filled data ---------------------------------------------------------------------------------

const GS_parameter* parameter(int index)
{
    // A deque keeps the addresses of earlier records valid when more are pushed, which matters
    // because layouts hold the returned pointers. It is allocated with new and never deleted, so
    // it outlives every test. parameter(300) creates records 0 to 300.
    static std::deque<GS_parameter>& records = *new std::deque<GS_parameter>;
    while (records.size() <= static_cast<std::size_t>(index)) {
        GS_parameter record;
        // Zeroed first so that fields not set below have a defined value.
        std::memset(&record, 0, sizeof record);
        // ParamID and publishedIndex both equal the record's position.
        record.ParamID = static_cast<std::int32_t>(records.size());
        record.publishedIndex = static_cast<std::int32_t>(records.size());
        records.push_back(record);
    }
    return &records[static_cast<std::size_t>(index)];
}

// Everything a file can carry: all text keys, three lists, two pages with sections and an empty
// slot, the plug-in identifier and a state with bytes of every kind.
void fill(NKS_Data& data)
{
    // Set on the plug-in info chunk directly, because setSoundInfoProperty accepts only text keys
    // of the sound info chunk.
    data.getPluginInfoChunk().setIntProperty(PluginInfoChunkProperty::vstMagic(), 0x51765262);
    data.setSoundInfoProperty(SoundInfoChunkProperty::author(), "Ann");
    data.setSoundInfoProperty(SoundInfoChunkProperty::name(), "Big Hall");
    // Newlines, including an empty line, must survive the round trip.
    data.setSoundInfoProperty(SoundInfoChunkProperty::comment(), "Long\n\ntail");
    data.setSoundInfoProperty(SoundInfoChunkProperty::vendor(), "Vendor");
    data.setSoundInfoProperty(SoundInfoChunkProperty::deviceType(), "FX");
    data.addBankChainEntry("Quorivane");
    data.addBankChainEntry("Factory");
    data.addType("Reverb");
    data.addTypeWithSubType("Space", "Hall");
    data.addMode("Dark");
    using Param = GS_ControllerLayoutParameter;
    using Section = GS_ControllerLayoutPageSection;
    using Page = GS_ControllerLayoutPage;
    // Two pages; "gap" has no parameter and is the empty slot; parameter(300) gives a large index.
    const std::vector<Page> layout = {
        Page("Main", {Section("Mix", {Param("Dry", parameter(0)), Param("Wet", parameter(1))}),
                      Section("Tone", {Param("gap", nullptr), Param("Freq", parameter(7))})}),
        Page("Space", {Section("Size", {Param("Size", parameter(300))})}),
    };
    // Building the assignment chunk from a layout writes log lines, which are captured.
    captureLog([&] { data.getControllerAssignmentChunk() = ControllerAssignmentChunk(layout.begin(), layout.end()); });
    // The explicit length 3 keeps the NUL, 0xff and 0x80 bytes; built from a C string the text
    // would stop at the NUL.
    const std::string state = std::string("#cm=FDN\nMix=0.5\n") + std::string("\0\xff\x80", 3);
    data.setPluginChunk(state.data(), state.size());
}

// Serialises one chunk's map alone; used to build the expected payloads independently of the file
// writer.
std::string mapOf(MsgPackChunk& chunk)
{
    std::stringstream stream;
    chunk.write(stream);
    return stream.str();
}

// Reads `path` into a new NKS_Data, returning its description; throws what reading throws.
std::string readDescription(const fs::path& path, NKS_File::ChunkIndex versionOf = NKS_File::kSoundInfo,
                            std::uint32_t* version = nullptr)
{
    NKS_Data data;
    // The exception is stored and rethrown after captureLog returns, so no exception leaves while
    // the capture is active.
    std::exception_ptr failure;
    // The log capture must end before an exception leaves.
    captureLog([&] {
        try {
            NKS_File file(boostPath(path), &data);
            file.read();
            // The version is reported only when reading succeeded.
            if (version != nullptr) *version = file.getVersion(versionOf);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    return describe(data);
}

std::vector<std::string> folderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------------------------
// Writing

// The written file, byte for byte: header, the four chunks in order with version 1, a pad byte
// after each odd payload, and a RIFF size that counts the pads.
TEST(NKS_FileWriting, WrittenFileHasTheExactLayout)
{
    NKS_Data data;
    fill(data);
    const fs::path path = makeTempDir("nks") / "Big Hall.nksf";
    NKS_File::writeFile(boostPath(path), &data);

    const std::string soundInfo = mapOf(data.getSoundInfoChunk());
    // An odd map length makes the NISI payload (4 version bytes plus the map) odd, so the pad byte
    // checked below exists.
    ASSERT_EQ(soundInfo.size() % 2, 1u) << "the fixture should give the NISI payload an odd length";
    const std::string expected =
        riff("NIKS", {nisi(soundInfo), nica(mapOf(data.getControllerAssignmentChunk())),
                      plid(mapOf(data.getPluginInfoChunk())),
                      pchk(std::string(reinterpret_cast<const char*>(data.getPluginState()), data.getPluginStateSize()))});
    const std::string written = readFile(path);
    EXPECT_EQ(hex(written), hex(expected));

    // RIFF header (id, size, form type: 12) plus NISI header (8) plus version (4) plus the map.
    // With a 101-byte map, byte 125 must be the zero pad and "NICA" must start at 126.
    const std::size_t afterNisi = 12 + 8 + 4 + soundInfo.size();
    ASSERT_GT(written.size(), afterNisi + 4);
    EXPECT_EQ(written[afterNisi], '\0');
    EXPECT_EQ(written.substr(afterNisi + 1, 4), "NICA");
}

// What was written reads back into an equal NKS_Data with versions 1, and writing that again
// gives the same bytes.
TEST(NKS_FileWriting, WrittenFileReadsBackEqual)
{
    NKS_Data original;
    fill(original);
    const fs::path folder = makeTempDir("nks");
    NKS_File::writeFile(boostPath(folder / "a.nksf"), &original);

    NKS_Data reread;
    // Starts from a different vstMagic, so an equal description shows the read value replaced it.
    reread.getPluginInfoChunk().setIntProperty(PluginInfoChunkProperty::vstMagic(), 1);
    captureLog([&] {
        NKS_File file(boostPath(folder / "a.nksf"), &reread);
        file.read();
        for (auto chunkIndex : {NKS_File::kSoundInfo, NKS_File::kControllerAssignments, NKS_File::kPluginInfo,
                                NKS_File::kPluginState}) {
            EXPECT_EQ(file.getVersion(chunkIndex), 1u) << chunkIndex;
        }
    });
    EXPECT_EQ(describe(reread), describe(original));

    NKS_File::writeFile(boostPath(folder / "b.nksf"), &reread);
    // Writing the re-read data gives the same bytes as the first write.
    EXPECT_EQ(hex(readFile(folder / "b.nksf")), hex(readFile(folder / "a.nksf")));
}

// Saving over an existing preset replaces it whole and leaves nothing else in the folder.
TEST(NKS_FileWriting, SavingOverAPresetReplacesIt)
{
    const fs::path folder = makeTempDir("nks");
    const fs::path path = folder / "p.nksfx";
    // The old file is much larger than the new one and is not an NKS file.
    writeFile(path, std::string(5000, 'x'));
    NKS_Data data;
    fill(data);
    NKS_File::writeFile(boostPath(path), &data);
    EXPECT_EQ(readDescription(path), describe(data));
    // Only the target remains, so no temporary or backup file is left in the folder.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"p.nksfx"});
}

// A refused write throws and never touches the preset that was there, nor leaves a file behind.
TEST(NKS_FileWriting, RefusedWritesLeaveTheOldFile)
{
    enum Kind { NotSet, FileSystem, Format };
    struct Case {
        const char* what;
        std::function<void(NKS_Data&)> change;  // applied to filled data
        const char* targetName;                   // inside the test folder
        Kind kind;
        const char* message;  // for NotSet
    };
    // The first two cases are refused by validation (no pages, no name). An existing folder as the
    // target gives boost's filesystem_error. A missing parent folder gives a FormatException whose
    // message starts with "Could not write NKS file (".
    const Case cases[] = {
        {"no controller pages (the engine supplies no layout)",
         [](NKS_Data& d) { d.getControllerAssignmentChunk() = ControllerAssignmentChunk(); }, "p.nksf", NotSet,
         "no pages!"},
        {"sound info without a name", [](NKS_Data& d) { d.getSoundInfoChunk() = SoundInfoChunk(); }, "p.nksf", NotSet,
         "Error! doValidateState missing required property \"name\"\n\n"},
        {"target is a folder", [](NKS_Data&) {}, "folder.nksf", FileSystem, nullptr},
        {"target folder missing", [](NKS_Data&) {}, "missing/p.nksf", Format, nullptr},
    };
    for (const Case& c : cases) {
        const fs::path folder = makeTempDir("nks");
        // Every case starts with a fresh folder holding an old preset and an empty folder named
        // like a preset; both must be untouched afterwards.
        writeFile(folder / "p.nksf", "old preset");
        fs::create_directory(folder / "folder.nksf");
        NKS_Data data;
        fill(data);
        c.change(data);
        try {
            NKS_File::writeFile(boostPath(folder / c.targetName), &data);
            ADD_FAILURE() << c.what << ": written";
        } catch (const ValueNotSetException& error) {
            // The exception's type must match the case's kind; the exact message is checked only
            // for NotSet cases.
            EXPECT_EQ(c.kind, NotSet) << c.what;
            if (c.kind == NotSet) {
                EXPECT_STREQ(error.what(), c.message) << c.what;
            }
        } catch (const boost::filesystem::filesystem_error& error) {
            EXPECT_EQ(c.kind, FileSystem) << c.what << ": " << error.what();
        } catch (const FormatException& error) {
            EXPECT_EQ(c.kind, Format) << c.what << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("Could not write NKS file (", 0), 0u) << error.what();
        }
        EXPECT_EQ(readFile(folder / "p.nksf"), "old preset") << c.what;
        EXPECT_TRUE(fs::is_empty(folder / "folder.nksf")) << c.what;
        // No other entry appears, so a failed write leaves nothing behind.
        EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"folder.nksf", "p.nksf"})) << c.what;
    }
}

TEST(NKS_FileWriting, MissingObjectsAreNamed)
{
    try {
        NKS_File::writeFile(boostPath(makeTempDir("nks") / "p.nksf"), nullptr);
        ADD_FAILURE() << "written";
    } catch (const NullPointerException& error) {
        EXPECT_STREQ(error.what(), "NULL pointer reference to NKS_Data object");
    }
    NKS_Data data;
    struct Case {
        RIFF::File* riffFile;
        NKS_Data* data;
        const char* message;
    };
    // With both pointers null, the message names NKS_Data, so the data pointer is checked before
    // the RIFF file pointer.
    const Case cases[] = {
        {nullptr, nullptr, "NULL pointer reference to NKS_Data object"},
        {nullptr, &data, "NULL pointer reference to RIFF::File object"},
    };
    for (const Case& c : cases) {
        try {
            NKS_File file(c.riffFile, c.data);
            ADD_FAILURE() << c.message << ": constructed";
        } catch (const NullPointerException& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    try {
        // Null data is refused even for a file that does not exist, rather than with the
        // FormatException an unreadable path gives.
        NKS_File file(boostPath(makeTempDir("nks") / "absent.nksf"), nullptr);
        ADD_FAILURE() << "constructed without data";
    } catch (const NullPointerException& error) {
        EXPECT_STREQ(error.what(), "NULL pointer reference to NKS_Data object");
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

// The chunks may come in any order, with other chunks (also lists) between them; what counts is
// the chunk of each id.
TEST(NKS_FileReading, ChunkOrderAndForeignChunksDoNotMatter)
{
    const fs::path folder = makeTempDir("nks");
    writeFile(folder / "standard.nksf", standardFile());
    // Reading the standard file is the baseline; each case below must describe equal to it.
    const std::string expected = readDescription(folder / "standard.nksf");
    EXPECT_NE(expected.find("'Init'"), std::string::npos) << expected;
    EXPECT_NE(expected.find("PCHK '" + kState + "'"), std::string::npos) << expected;

    struct Case {
        const char* what;
        std::string file;
    };
    // "PCHk" differs from "PCHK" only in case and must be ignored; the LIST chunk checks that
    // lists between the chunks are skipped too.
    const Case cases[] = {
        {"reversed order", riff("NIKS", {pchk(), plid(), nica(), nisi()})},
        {"foreign chunks between",
         riff("NIKS", {chunk("JUNK", "abc"), nisi(), chunk("LIST", "INFOxyz"), nica(), plid(), chunk("PCHk", "x"), pchk()})},
        {"bytes after the RIFF body", standardFile() + "trailing garbage"},
    };
    for (const Case& c : cases) {
        writeFile(folder / "case.nksf", c.file);
        EXPECT_EQ(readDescription(folder / "case.nksf"), expected) << c.what;
    }
}

// Of two chunks with one id the later one counts, for maps and for the state alike.
TEST(NKS_FileReading, LaterOfTwoChunksWithOneIdCounts)
{
    const std::string oldName = bytes("84 a4 \"name\" a3 \"Old\" a6 \"vendor\" a1 \"V\" aa \"deviceType\" a2 \"FX\" a9 \"bankchain\" 91 a1 \"A\"");
    const fs::path path = makeTempDir("nks") / "twice.nksf";
    // NISI and PCHK each appear twice; the earlier NISI names "Old" and has bank A.
    writeFile(path, riff("NIKS", {nisi(oldName), pchk("first"), nica(), nisi(), plid(), pchk()}));
    const std::string description = readDescription(path);
    EXPECT_NE(description.find("name='Init'"), std::string::npos) << description;
    EXPECT_EQ(description.find("Old"), std::string::npos) << description;
    // Only B in the bank, with no trace of "Old", shows the later chunk replaces the earlier one
    // rather than adding to it.
    EXPECT_NE(description.find("bank ['B',]"), std::string::npos) << description;
    EXPECT_NE(description.find("PCHK '" + kState + "'"), std::string::npos) << description;
}

// Versions are kept as found and change nothing else; a PCHK of only its version gives a
// present, empty state.
TEST(NKS_FileReading, VersionsAreKeptAndAnEmptyStateIsPresent)
{
    const fs::path folder = makeTempDir("nks");
    writeFile(folder / "standard.nksf", standardFile());
    const std::string expected = readDescription(folder / "standard.nksf");

    // Versions other than 1, up to 0xfffffffe, must be kept as read and not refused.
    writeFile(folder / "versions.nksf", riff("NIKS", {nisi(kSoundInfoMap, 2), nica(kControllerMap, 3),
                                                      plid(kPluginInfoMap, 0xfffffffe), pchk(kState, 5)}));
    NKS_Data data;
    NKS_File file(boostPath(folder / "versions.nksf"), &data);
    captureLog([&] { file.read(); });
    EXPECT_EQ(file.getVersion(NKS_File::kSoundInfo), 2u);
    EXPECT_EQ(file.getVersion(NKS_File::kControllerAssignments), 3u);
    EXPECT_EQ(file.getVersion(NKS_File::kPluginInfo), 0xfffffffeu);
    EXPECT_EQ(file.getVersion(NKS_File::kPluginState), 5u);
    EXPECT_EQ(describe(data), expected);

    // pchk("") gives a PCHK payload of only its 4 version bytes.
    writeFile(folder / "empty-state.nksf", riff("NIKS", {nisi(), nica(), plid(), pchk("")}));
    NKS_Data empty;
    captureLog([&] {
        NKS_File emptyFile(boostPath(folder / "empty-state.nksf"), &empty);
        emptyFile.read();
    });
    EXPECT_NE(empty.getPluginState(), nullptr);
    EXPECT_EQ(empty.getPluginStateSize(), 0u);
}

// Files that are not NKS files, damaged ones and hostile ones are refused with the reader's
// exceptions (never the RIFF library's own, never a crash or a large allocation).
TEST(NKS_FileReading, DamagedFilesAreRefusedWithTheirReason)
{
    enum Kind { Format, FormatPrefix, TypeError, ParseError, NotSet, NotConform };
    struct Case {
        const char* what;
        std::string file;
        Kind kind;
        std::string message;  // exact, or the start for FormatPrefix; unused for TypeError
    };
    const std::string standard = standardFile();
    // RIFF header (12) plus the whole NISI chunk (header, payload, pad) plus NICA's 8-byte header
    // gives the offset of NICA's first payload byte.
    const std::size_t nicaPayload = 12 + nisi().size() + 8;  // first payload byte of NICA
    std::string oversizedRiff = standard;
    // The RIFF size field occupies bytes 4 to 7; the file length minus 8 is the true size, and 2
    // is added.
    oversizedRiff.replace(4, 4, le32(static_cast<std::uint32_t>(standard.size() - 8 + 2)));
    std::string cutInNica = standard.substr(0, nicaPayload + 3);
    std::string cutInNicaResized = cutInNica;
    // With the RIFF size matching the shortened file, only NICA's own size is left pointing past
    // the end.
    cutInNicaResized.replace(4, 4, le32(static_cast<std::uint32_t>(cutInNica.size() - 8)));
    const std::string noName = bytes("83 a6 \"vendor\" a1 \"V\" aa \"deviceType\" a2 \"FX\" a9 \"bankchain\" 91 a1 \"B\"");
    const std::string sameSections = bytes(
        "81 a3 \"ni8\" 91 92 82 a4 \"name\" a1 \"a\" a7 \"section\" a1 \"S\" 82 a4 \"name\" a1 \"b\" a7 \"section\" a1 \"S\"");

    // A payload under 4 bytes cannot hold its version and is "too short", while exactly 4 bytes
    // passes that check and leaves an empty map, which fails as a type error. Headers claiming 4G
    // entries must also end as type errors rather than large allocations. Without a name and
    // without NICA, the missing name is reported rather than the missing chunk.
    const std::vector<Case> cases = {
        {"empty file", "", FormatPrefix, "Not a NKS file ("},
        {"text", "#cm=FDN\nthis is a text preset\n", FormatPrefix, "Not a NKS file ("},
        {"only the RIFF id", "RIFF", Format, "Not a NKS file (file too short)"},
        {"header without form type", "RIFF" + le32(4), Format, "Not a NKS file (file too short)"},
        {"a WAVE file", riff("WAVE", {chunk("fmt ", std::string(16, '\1')), chunk("data", "abcd")}), Format,
         "Not a NKS file"},
        {"RIFF size two bytes beyond the end", oversizedRiff, Format, "Broken NKS file (RIFF size beyond end of file)"},
        {"RIFF size of 4 GB", "RIFF" + le32(0xffffffff) + "NIKS" + nisi(), Format,
         "Broken NKS file (RIFF size beyond end of file)"},
        {"cut inside NICA", cutInNica, Format, "Broken NKS file (RIFF size beyond end of file)"},
        {"cut inside NICA, RIFF size fixed", cutInNicaResized, Format, "Broken NKS file (NICA chunk beyond end of file)"},
        {"chunk size of 2 GB", riff("NIKS", {"NISI" + le32(0x7ffffff0) + versioned(kSoundInfoMap)}), Format,
         "Broken NKS file (NISI chunk beyond end of file)"},
        {"missing NISI", riff("NIKS", {nica(), plid(), pchk()}), Format, "Broken NKS file (missing NISI chunk)"},
        {"missing NICA", riff("NIKS", {nisi(), plid(), pchk()}), Format, "Broken NKS file (missing NICA chunk)"},
        {"missing PLID", riff("NIKS", {nisi(), nica(), pchk()}), Format, "Broken NKS file (missing PLID chunk)"},
        {"missing PCHK", riff("NIKS", {nisi(), nica(), plid()}), Format, "Broken NKS file (missing PCHK chunk)"},
        {"empty NISI payload", riff("NIKS", {chunk("NISI", ""), nica(), plid(), pchk()}), Format,
         "Broken NKS file (NISI chunk too short)"},
        {"NICA payload of 3 bytes", riff("NIKS", {nisi(), chunk("NICA", "\1\0\0"), plid(), pchk()}), Format,
         "Broken NKS file (NICA chunk too short)"},
        {"PCHK payload of 2 bytes", riff("NIKS", {nisi(), nica(), plid(), chunk("PCHK", "\1\0")}), Format,
         "Broken NKS file (PCHK chunk too short)"},
        {"NISI of only its version", riff("NIKS", {nisi(""), nica(), plid(), pchk()}), TypeError, ""},
        {"PLID array claiming 4G elements", riff("NIKS", {nisi(), nica(), plid(bytes("dd ff ff ff ff")), pchk()}),
         TypeError, ""},
        {"NISI map claiming 4G entries", riff("NIKS", {nisi(bytes("df ff ff ff ff")), nica(), plid(), pchk()}),
         TypeError, ""},
        {"str8 in NISI",
         riff("NIKS", {nisi(bytes("81 a4 \"name\" d9 04 \"Init\"")), nica(), plid(), pchk()}), ParseError,
         "parse error"},
        {"NISI without name and no NICA", riff("NIKS", {nisi(noName), plid(), pchk()}), NotSet,
         "Error! doValidateState missing required property \"name\"\n\n"},
        {"NICA without pages", riff("NIKS", {nisi(), nica(bytes("81 a3 \"ni8\" 90")), plid(), pchk()}), NotSet,
         "no pages!"},
        {"NICA with equal neighbouring sections", riff("NIKS", {nisi(), nica(sameSections), plid(), pchk()}),
         NotConform,
         "Two controllers with same section name \"S\" next to each other, on the same page. NI really doesn't like "
         "that.. Death by snu snu!!"},
    };
    const fs::path folder = makeTempDir("nks");
    for (const Case& c : cases) {
        writeFile(folder / "case.nksf", c.file);
        try {
            // Any case that reads without an exception is a failure.
            readDescription(folder / "case.nksf");
            ADD_FAILURE() << c.what << ": read";
        } catch (const FormatException& error) {
            if (c.kind == FormatPrefix) {
                // Only the start is compared, because the rest of these messages depends on how
                // opening the file failed.
                EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.what << ": " << error.what();
            } else {
                EXPECT_EQ(c.kind, Format) << c.what << ": " << error.what();
                EXPECT_EQ(error.what(), c.message) << c.what;
            }
        } catch (const ValueNotSetException& error) {
            EXPECT_EQ(c.kind, NotSet) << c.what;
            EXPECT_EQ(error.what(), c.message) << c.what;
        } catch (const NotStandardConformException& error) {
            EXPECT_EQ(c.kind, NotConform) << c.what;
            EXPECT_EQ(error.what(), c.message) << c.what;
        } catch (const std::bad_cast&) {
            EXPECT_EQ(c.kind, TypeError) << c.what;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(c.kind, ParseError) << c.what << ": " << error.what();
            EXPECT_EQ(error.what(), c.message) << c.what;
        }
    }
}

// Paths that lead to no readable file are refused when the file is opened.
TEST(NKS_FileReading, UnreadablePathsAreNotNKSFiles)
{
    const fs::path folder = makeTempDir("nks");
    fs::create_directory(folder / "folder.nksf");
    // A missing file and a folder are both refused by the constructor, before read is called.
    for (const fs::path& path : {folder / "absent.nksf", folder / "folder.nksf"}) {
        NKS_Data data;
        try {
            NKS_File file(boostPath(path), &data);
            ADD_FAILURE() << path << ": opened";
        } catch (const FormatException& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Not a NKS file (", 0), 0u) << error.what();
        }
    }
}

}  // namespace
