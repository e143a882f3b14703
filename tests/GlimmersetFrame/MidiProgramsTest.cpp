/*
 * Exercises the engine's MIDI program table from end to end. Preset files are written into a
 * freshly emptied MidiPrograms folder, createMidiPrograms scans that folder into banks, and
 * setMidiProgram or raw MIDI bytes then apply a program's stored snapshot. Each preset file holds
 * one number that becomes the Range parameter once the file is loaded, so rangeValue shows which
 * program was applied. SetUp must run before any preset is written, because it removes the folder.
 * A separate test covers parseTuningNotes, which writes semitone offsets from text lines into a
 * 128-entry table.
 */
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "tests/GlimmersetFrame/MidiControlRig.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::MidiControlFixture;

class MidiProgramsTest : public MidiControlFixture {
protected:
    // Finds the MidiPrograms folder, creating it if it is missing, then deletes and recreates it
    // so that every test starts from an empty folder.
    void SetUp() override
    {
        MidiControlFixture::SetUp();
        std::optional<boost::filesystem::path> found;
        captureLog([&] {
            found = SFindDirectory(SDirectoryType::MidiPrograms, 1, "nolt", "MidiTest", "MidiTest",
                                   SDirectoryMode::CreateMissing);
        });
        // A failed ASSERT returns from SetUp here, so nothing below deletes or creates a folder.
        ASSERT_TRUE(found.has_value());
        folder = found->string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }

    // A preset whose loading sets "Range" to `value`.
    void preset(const std::filesystem::path& path, float value)
    {
        // Parent folders are created first so that a preset can go into a subfolder such as
        // sub/d.qvp, and that subfolder becomes a bank of its own.
        std::filesystem::create_directories(path.parent_path());
        gs::test::writeFile(path, std::to_string(value));
    }
    // The pointer is read afresh on each call, because createMidiPrograms replaces the table.
    const std::vector<MidiProgram>* programs() { return engine->getInstanceRec()->programs; }
    float rangeValue() { return value(index(gs::test::kRange)); }
    std::string folderText(const char* name)
    {
        // Looks the parameter up in group "PCore" by name and reads its complex value as C text,
        // which is how the folder paths PFold and DFold are read.
        const GS_parameter* record = engine->findParameter("PCore", name);
        return static_cast<const char*>(engine->getParameterValueComplex(record->ParamID));
    }

    std::filesystem::path folder;
};

// Bank 0 should hold the top folder's presets in name order and bank 1 the subfolder's presets,
// each named "bank:program stem". b.txt and e.QVP get no program.
TEST_F(MidiProgramsTest, FilesMakeBankZeroAndSubfoldersTheNextBanks)
{
    preset(folder / "a.qvp", 1.0f);
    gs::test::writeFile(folder / "b.txt", "7");
    preset(folder / "c.fxp", 2.0f);
    preset(folder / "sub" / "d.qvp", 3.0f);
    preset(folder / "sub" / "e.QVP", 4.0f);  // extensions compare exactly
    engine->restored.clear();
    // restored was cleared above, so the check further down counts only what this rebuild
    // restored.
    const std::string log = captureLog([&] { engine->createMidiPrograms(); });
    EXPECT_NE(log.find("void GS_AudioMan::createMidiPrograms()"), std::string::npos);
    EXPECT_NE(log.find("void GS_AudioMan::createMidiBank()"), std::string::npos);

    ASSERT_NE(programs(), nullptr);
    ASSERT_EQ(programs()->size(), 3u);
    struct Expected {
        const char* name;
        std::int32_t bank, program;
        const char* file;
    } expected[] = {{"0:0 a", 0, 0, "a.qvp"}, {"0:1 c", 0, 1, "c.fxp"}, {"1:0 d", 1, 0, "sub/d.qvp"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const MidiProgram& p = (*programs())[i];
        EXPECT_STREQ(p.name, expected[i].name);
        EXPECT_EQ(p.bank, expected[i].bank);
        EXPECT_EQ(p.program, expected[i].program);
        EXPECT_EQ(p.path, (folder / expected[i].file).string());
        EXPECT_NE(p.snapshot, nullptr);
        EXPECT_GT(p.snapshotSize, 0);
    }
    // Every program's preset file is loaded during the rebuild, in table order, while files
    // without a program are not loaded.
    EXPECT_EQ(engine->loadedPresets, (std::vector<std::string>{"a.qvp", "c.fxp", "d.qvp"}));
    // bankFolders lists every entry of the top folder in name order, files and the subfolder
    // alike, including b.txt, which gave no program.
    EXPECT_EQ(engine->getInstanceRec()->bankFolders,
              (std::vector<std::string>{(folder / "a.qvp").string(), (folder / "b.txt").string(),
                                        (folder / "c.fxp").string(), (folder / "sub").string()}));
    EXPECT_EQ(folderText("PFold"), (folder / "sub").string());
    EXPECT_EQ(folderText("DFold"), (folder / "sub").string());
    // The engine's own state comes back after the presets were loaded.
    EXPECT_EQ(engine->restored, (std::vector<std::string>{"#own state"}));

    // Program changes select by the current bank and apply the snapshot behind a mute.
    char name[64] = {};
    // These values differ from what a program change sets, so phase 1, gain 0 and activity 1
    // afterwards can only come from setMidiProgram.
    GS_EngineParts::fades(*engine).fadePhase = 4;
    GS_EngineParts::fades(*engine).fadeGain = 1.0f;
    GS_EngineParts::meters(*engine).midiActivity = 0.0f;
    bool found = false;
    captureLog([&] { found = engine->setMidiProgram(1, name); });
    EXPECT_TRUE(found);
    // Program 1 of the current bank 0 is c.fxp, named "0:1 c", and its preset sets Range to 2.
    EXPECT_STREQ(name, "0:1 c");
    EXPECT_FLOAT_EQ(rangeValue(), 2.0f);
    EXPECT_EQ(GS_EngineParts::fades(*engine).fadePhase.load(), 1);
    EXPECT_EQ(GS_EngineParts::fades(*engine).fadeGain.load(), 0.0f);
    EXPECT_EQ(GS_EngineParts::meters(*engine).midiActivity, 1.0f);

    // controller(0, 0, 1) moves the current bank to 1, where program 0 is sub/d.qvp with Range 3.
    // A null name buffer is accepted.
    captureLog([&] { controller(0, 0, 1); });
    captureLog([&] { found = engine->setMidiProgram(0, nullptr); });
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(rangeValue(), 3.0f);

    // No such program: state and fades stay.
    GS_EngineParts::fades(*engine).fadePhase = 4;
    std::strcpy(name, "kept");
    // Bank 1 holds only program 0, so program 1 is not found. The name buffer, the fade phase and
    // Range keep their values, and the log carries the function's signature.
    const std::string missing = captureLog([&] { found = engine->setMidiProgram(1, name); });
    EXPECT_FALSE(found);
    EXPECT_NE(missing.find("GS_AudioMan::setMidiProgram( int inProgram, char* outText )"), std::string::npos);
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(GS_EngineParts::fades(*engine).fadePhase.load(), 4);
    EXPECT_FLOAT_EQ(rangeValue(), 3.0f);
}

TEST_F(MidiProgramsTest, FoldersWithoutProgramsGiveAnEmptyTable)
{
    // Guards the cases that leave the new table empty: a single preset file and no
    // subfolder, an empty folder, no folder at all. The state is restored every time.
    struct Case {
        const char* what;
        bool single;
        bool removeFolder;
    } cases[] = {{"a single preset", true, false}, {"an empty folder", false, false}, {"no folder", false, true}};
    // Each case starts from a wiped folder and cleared records, so the checks below belong to that
    // case alone.
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder);
        if (!c.removeFolder) std::filesystem::create_directories(folder);
        if (c.single) preset(folder / "only.qvp", 1.0f);
        engine->restored.clear();
        engine->loadedPresets.clear();
        captureLog([&] { engine->createMidiPrograms(); });
        // The table pointer is expected to be set even when no programs are found.
        ASSERT_NE(programs(), nullptr) << c.what;
        EXPECT_TRUE(programs()->empty()) << c.what;
        EXPECT_TRUE(engine->loadedPresets.empty()) << c.what;
        // Exactly one restore follows each rebuild, even when no preset was loaded.
        EXPECT_EQ(engine->restored.size(), 1u) << c.what;
    }
}

TEST_F(MidiProgramsTest, AProgramChangeMessageLoadsFromTheSelectedBankAndTellsTheHost)
{
    // Builds banks s1 to s5 with four presets each, where a preset's value is bank * 2 + program /
    // 4. Bank 5, program 3 gives 10 + 0.75 = 10.75.
    for (int bank = 1; bank <= 5; ++bank) {
        const std::filesystem::path sub = folder / fmt::format("s{}", bank);
        for (int program = 0; program < 4; ++program) {
            preset(sub / fmt::format("w{}.qvp", program), static_cast<float>(bank * 2) + 0.25f * static_cast<float>(program));
        }
    }
    captureLog([&] { engine->createMidiPrograms(); });
    // No file sits in the top folder, so all 20 programs come from the five subfolders.
    ASSERT_EQ(programs()->size(), 20u);

    // By the MIDI standard, 0xB0 is a control change on channel 1 (here controller 0, bank select,
    // set to 5) and 0xC0 is a program change (here to program 3).
    const std::uint8_t bankSelect[] = {0xB0, 0, 5};
    const std::uint8_t programChange[] = {0xC0, 3};
    host.calls.clear();
    captureLog([&] {
        engine->parseMidi(bankSelect, 0);
        engine->parseMidi(programChange, 0);
    });
    EXPECT_EQ(engine->getMidiBank(), 5);
    EXPECT_FLOAT_EQ(rangeValue(), 10.75f);
    EXPECT_EQ(GS_EngineParts::fades(*engine).fadePhase.load(), 1);
    // The recorder must hold a (2, 0) call from the host callback after these messages.
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), std::make_pair(2, 0)), host.calls.end());
}

TEST_F(MidiProgramsTest, ARebuildNeverFreesATableAProgramChangeReads)
{
    // Program changes on another thread while the table is replaced again and again: any
    // read of a freed table shows under AddressSanitizer.
    preset(folder / "a.qvp", 1.0f);
    preset(folder / "b.qvp", 2.0f);
    preset(folder / "sub" / "c.qvp", 3.0f);
    engine->setHostCallback(nullptr, nullptr);  // the recorder is for one thread
    captureLog([&] {
        engine->createMidiPrograms();
        std::atomic<bool> done{false};
        std::atomic<bool> started{false};
        std::atomic<int> loaded{0};
        // The second thread alternates programs 0 and 1 until the rebuilds are done or 3000 tries
        // have run.
        std::thread audio([&] {
            char name[64];
            started = true;
            for (int i = 0; i < 3000 && !done.load(); ++i) {
                if (engine->setMidiProgram(i % 2, name)) loaded.fetch_add(1);
            }
        });
        // The rebuilds begin once program changes run, however late the thread starts.
        while (!started.load()) std::this_thread::yield();
        for (int i = 0; i < 20; ++i) engine->createMidiPrograms();
        done = true;
        audio.join();
        // At least one program change must have succeeded, or no read ever overlapped a rebuild.
        EXPECT_GT(loaded.load(), 0);
    });
    // The last rebuild leaves three programs: a, b and sub/c.
    EXPECT_EQ(programs()->size(), 3u);
}

// Each case first fills the table with 9, so a note that a line must not set still reads 9. Cents
// are divided by 100, so 1200 becomes 12 semitones. After a "[Scale]" line the note line is not
// applied, and "[end]" stops the lines that follow it.
TEST(TuningNotes, NoteLinesSetOffsetsInSemitones)
{
    // Guards the line rules: cents to semitones, skipped lines, comments and the end marker.
    struct Case {
        const char* text;
        std::int32_t note;
        float expected;
    } cases[] = {
        {"note 60 = 50", 60, 0.5f},
        {"  \tnote 61 =   -25", 61, -0.25f},
        {"note 0 = 100\n", 0, 1.0f},
        {"note 127 = 1200", 127, 12.0f},
        {"note 128 = 50", 60, 9.0f},
        {"note -1 = 50", 60, 9.0f},
        {"note 60", 60, 9.0f},
        {";note 60 = 50", 60, 9.0f},
        {"[Scale]\nnote 60 = 50", 60, 9.0f},
        {"note 62 = 10\n[end]\nnote 60 = 50", 62, 0.1f},
        {"note 62 = 10\n[end]\nnote 60 = 50", 60, 9.0f},
    };
    for (const Case& c : cases) {
        float table[128];
        for (float& v : table) v = 9.0f;
        captureLog([&] { parseTuningNotes(table, c.text); });
        EXPECT_FLOAT_EQ(table[c.note], c.expected) << c.text;
    }

    float table[128] = {};
    // A line with no value after "=" is logged with its count of parsed values and leaves note 60
    // at 0.
    const std::string log = captureLog([&] { parseTuningNotes(table, "note 60 = "); });
    EXPECT_NE(log.find("bad line! found vars: 0"), std::string::npos) << log;
    EXPECT_EQ(table[60], 0.0f);
    // A valid line followed by 2000 spaces and a stray character still sets note 5 to 25 cents,
    // which is 0.25 semitones.
    const std::string longLine = "note 5 = 25" + std::string(2000, ' ') + "x";
    captureLog([&] { parseTuningNotes(table, longLine.c_str()); });
    EXPECT_FLOAT_EQ(table[5], 0.25f);
}

}  // namespace
