/*
 * Checks that readNksPresetState takes the product state out of an NKS preset's PCHK chunk and
 * that GS_AudioMan::loadPreset uses it once it is installed as the global NKS reader. Each test
 * builds a RIFF file in memory from the chunk helpers, writes it into a temporary folder and reads
 * it back by path. Broken files must surface as standard exceptions whose what() starts with a
 * known reason, or, through the engine, as a logged error and a false answer. The engine test
 * resets the global reader to null at its end, so tests that run later do not load through it.
 */
#include "nks/NKS_PresetState.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Exception.h"
#include "GlimmersetFrame/GS_NksStateReader.h"
#include "tests/support/LogCapture.h"
#include "tests/GlimmersetFrame/StateRecorder.h"
#include "tests/nks/NksTestBytes.h"
#include "tests/support/GS_TestSupport.h"

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::bytes;
using gs::test::captureLog;
using gs::test::chunk;
using gs::test::kControllerMap;
using gs::test::kPluginInfoMap;
using gs::test::kSoundInfoMap;
using gs::test::le32;
using gs::test::riff;
using gs::test::StateRecorder;
using gs::test::versioned;
namespace fs = std::filesystem;

constexpr std::uint32_t kPluginID = 0x6E6C5156;  // 'nlQV'

// The product's own state, as PCHK carries it.
const std::string kProductState = "#GS=1\nRange=2.5\n";
// Each payload is a version of 1 as four little-endian bytes followed by the content, and chunk
// adds a pad byte only after an odd payload; kPchk carries the 16 bytes of kProductState, so its
// payload is 20 bytes and the whole chunk is 28.
const std::string kNisi = chunk("NISI", versioned(kSoundInfoMap));
const std::string kNica = chunk("NICA", versioned(kControllerMap));
const std::string kPlid = chunk("PLID", versioned(kPluginInfoMap));
const std::string kPchk = chunk("PCHK", versioned(kProductState));

// Returns the path it wrote, so a case can hand it straight to the reader.
fs::path writePreset(const fs::path& folder, const char* name, const std::string& content)
{
    gs::test::writeFile(folder / name, content);
    return folder / name;
}

// The state comes out of PCHK; the plug-in id is set before reading, so a PLID chunk without
// an id is accepted.
TEST(NKS_PresetState, ReadsThePluginStateOfAnNKSFile)
{
    const fs::path folder = gs::test::makeTempDir("nks-state");
    const std::string standard = riff("NIKS", {kNisi, kNica, kPlid, kPchk});
    // bytes("80") is an empty MessagePack map, so this PLID holds no identifier at all.
    const std::string withoutId = riff("NIKS", {kNisi, kNica, chunk("PLID", versioned(bytes("80"))), kPchk});
    // A PCHK that holds only its version yields an empty state rather than an error.
    const std::string emptyState = riff("NIKS", {kNisi, kNica, kPlid, chunk("PCHK", versioned(""))});
    // captureLog runs the block and collects what it logs, so the reader's messages are gathered
    // instead of mixing with the test output.
    captureLog([&] {
        EXPECT_EQ(readNksPresetState(writePreset(folder, "a.nksf", standard).string(), kPluginID), kProductState);
        EXPECT_EQ(readNksPresetState(writePreset(folder, "b.nksf", withoutId).string(), kPluginID), kProductState);
        EXPECT_EQ(readNksPresetState(writePreset(folder, "c.nksf", emptyState).string(), kPluginID), "");
    });
}

// Every broken file becomes a FormatException: the RIFF library's own type never leaves.
TEST(NKS_PresetState, BrokenFilesThrowStandardExceptions)
{
    const fs::path folder = gs::test::makeTempDir("nks-state");
    // A directory named like a preset; its case has empty content, so nothing is written over it
    // and the reader is handed a folder.
    fs::create_directories(folder / "folder.nksf");
    // In "cut inside PCHK" the 12 bytes are "RIFF", the size and "NIKS", and 10 more bytes reach 2
    // bytes into the PCHK payload, whose size field still promises 20.
    struct Case {
        const char* what;
        std::string content;  // empty: no file is written
        const char* name;
        const char* message;  // the start of what()
    } cases[] = {
        {"missing file", "", "missing.nksf", "Not a NKS file ("},
        {"a folder", "", "folder.nksf", "Not a NKS file"},
        {"no RIFF file", "hello, world", "text.nksf", "Not a NKS file"},
        {"RIFF header only", "RIFF", "short.nksf", "Not a NKS file"},
        {"another form type", "RIFF" + le32(4) + "WAVE", "wave.nksf", "Not a NKS file"},
        {"missing PCHK", riff("NIKS", {kNisi, kNica, kPlid}), "nopchk.nksf", "Broken NKS file (missing PCHK chunk)"},
        {"missing NISI", riff("NIKS", {kNica, kPlid, kPchk}), "nonisi.nksf", "Broken NKS file (missing NISI chunk)"},
        {"cut inside PCHK",
         riff("NIKS", {kNisi, kNica, kPlid, kPchk}).substr(0, 12 + kNisi.size() + kNica.size() + kPlid.size() + 10),
         "cut.nksf", "Broken NKS file"},
    };
    for (const Case& c : cases) {
        // Empty content writes nothing, so "missing.nksf" stays absent and "folder.nksf" stays a
        // directory.
        if (!c.content.empty()) gs::test::writeFile(folder / c.name, c.content);
        // A case that throws nothing keeps this text and fails the comparison with a readable
        // message.
        std::string message = "(nothing thrown)";
        captureLog([&] {
            try {
                readNksPresetState((folder / c.name).string(), kPluginID);
            } catch (const std::exception& error) {
                message = error.what();
            } catch (...) {
                // Records a non-standard exception as text instead of letting it end the test, so
                // a leaked library type shows up as a mismatch.
                message = "(not a standard exception)";
            }
        });
        // Only the prefix is compared, because some messages continue with details, e.g. "Not a
        // NKS file (" for the missing file.
        EXPECT_EQ(message.substr(0, std::strlen(c.message)), c.message) << c.what << ": " << message;
    }
}

// loadPreset of an engine with the reader installed: ".nksf" and ".nksfx" load PCHK's state;
// a broken file is logged with its reason and answers false.
TEST(NKS_PresetState, EngineLoadsNKSPresetsThroughTheInstalledReader)
{
    // The ASSERT confirms that the global hook now points at readNksPresetState itself.
    installNksPresetReader();
    ASSERT_EQ(GS_getNksStateReader(), &readNksPresetState);
    std::unique_ptr<GS_AudioMan> engine;
    std::unique_ptr<StateRecorder> recorder;
    captureLog([&] {
        // The engine and recorder are built inside captureLog to gather what their construction
        // logs.
        engine = std::make_unique<GS_AudioMan>(nullptr, 2);
        recorder = std::make_unique<StateRecorder>(engine.get());
    });
    // With the recorder as state handler, each successful load adds one entry to reads, holding
    // the text and level it was given.
    engine->setStateHandler(recorder.get());
    const fs::path folder = gs::test::makeTempDir("nks-load");

    for (const char* name : {"p.nksf", "p.nksfx"}) {
        // Cleared for each file, so the size check counts only this load.
        recorder->reads.clear();
        const fs::path path = writePreset(folder, name, riff("NIKS", {kNisi, kNica, kPlid, kPchk}));
        bool answer = false;
        captureLog([&] { answer = engine->loadPreset(path.string()); });
        EXPECT_TRUE(answer) << name;
        ASSERT_EQ(recorder->reads.size(), 1u) << name;
        EXPECT_EQ(recorder->reads[0].text, kProductState) << name;
        EXPECT_EQ(recorder->reads[0].level, 0) << name;
    }

    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    } broken[] = {
        {"text.nksf", "no RIFF here", "Not a NKS file"},
        {"nopchk.nksfx", riff("NIKS", {kNisi, kNica, kPlid}), "Broken NKS file (missing PCHK chunk)"},
        {"junk.nksf", riff("NIKS", {kNisi, kNica, kPlid}) + std::string(40, '\xff'), "Broken NKS file"},
    };
    // In "junk.nksf" the 40 0xff bytes lie after the RIFF body, outside its size, and the log need
    // only contain "Broken NKS file".
    for (const Case& c : broken) {
        recorder->reads.clear();
        const fs::path path = writePreset(folder, c.name, c.content);
        // Starts at true, so a load that never assigns answer fails EXPECT_FALSE.
        bool answer = true;
        const std::string log = captureLog([&] { answer = engine->loadPreset(path.string()); });
        EXPECT_FALSE(answer) << c.name;
        EXPECT_TRUE(recorder->reads.empty()) << c.name;
        // The log is searched for this text, so the reason may be followed by more detail.
        const std::string expected = "ERROR: Could not load preset at '" + path.string() + "' - " + c.reason;
        EXPECT_NE(log.find(expected), std::string::npos) << c.name << ": " << log;
    }

    GS_setNksStateReader(nullptr);
    // The engine is destroyed before the recorder because it holds the recorder's raw pointer as
    // its state handler.
    captureLog([&] {
        engine.reset();
        recorder.reset();
    });
}

}  // namespace
