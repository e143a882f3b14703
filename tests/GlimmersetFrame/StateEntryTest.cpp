/*
 * Exercises the engine's state entry points: setStateInfo and its mute, getStateInfo, reloadState,
 * the prepare/fetch cache, the preset name and folder texts, and loadPreset across file formats
 * and unreadable files. Each test gets a freshly engaged TestEngine running on the manual clock.
 * After useRecorder, the engine passes its state reads and requests to a StateRecorder, which
 * records each read and answers each request with its blob; without it, the engine's own parameter
 * manager writes and reads the state. Set-up and teardown output is swallowed, so a test that
 * captures its own calls can compare whole log texts.
 */
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/runloop/ManualClock.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/GlimmersetFrame/StateRecorder.h"
#include "tests/support/GS_TestSupport.h"

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::StateRecorder;
using gs::test::TestEngine;
namespace ManualClock = gs::plat::ManualClock;
namespace fs = std::filesystem;
using Read = StateRecorder::Read;

class StateEntryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The clock is installed before the engine is engaged and uninstalled only after both
        // objects are gone.
        ManualClock::install();
        captureLog([&] {
            engine = std::make_unique<TestEngine>();
            engine->engage();
            recorder = std::make_unique<StateRecorder>(engine.get());
        });
    }
    void TearDown() override
    {
        captureLog([&] {
            // The engine is dropped before the recorder it may still hand state calls to.
            engine.reset();
            recorder.reset();
        });
        ManualClock::uninstall();
    }

    // The engine's state calls then reach the recorder; the preset name texts still live in
    // the engine's own "PCore".
    void useRecorder() { engine->setStateHandler(recorder.get()); }
    // Sets the PCore text parameter "PFile", which getPresetName and setPresetName work on.
    void setPFile(const std::string& text) { setText("PFile", text); }
    void setText(const char* name, const std::string& text)
    {
        const GS_parameter* record = engine->findParameter("PCore", name);
        ASSERT_NE(record, nullptr);
        // The length passed includes the terminator.
        engine->setParameterValueComplex(record->ParamID, text.c_str(), static_cast<std::int32_t>(text.size() + 1));
    }
    // Reads a PCore text back; unlike setText, it does not check the record for null.
    std::string pcoreText(const char* name)
    {
        const GS_parameter* record = engine->findParameter("PCore", name);
        return static_cast<const char*>(engine->getParameterValueComplex(record->ParamID));
    }

    std::unique_ptr<TestEngine> engine;
    std::unique_ptr<StateRecorder> recorder;
};

// ---------------------------------------------------------------------------------------------
// setStateInfo and the load mute

TEST_F(StateEntryTest, SetStateInfoHandsAZeroTerminatedCopyAndMutes)
{
    useRecorder();
    const char blob[] = "#GS=1\nRange=2XXXX";  // no terminator after the 12 bytes given
    GS_EngineParts::fades(*engine).fadeGain = 1.0f;
    GS_EngineParts::fades(*engine).fadePhase = 4;
    float gainInside = -1.0f;
    std::int32_t phaseInside = -1;
    bool loadingInside = false;
    recorder->duringRead = [&] {
        gainInside = GS_EngineParts::fades(*engine).fadeGain;
        phaseInside = GS_EngineParts::fades(*engine).fadePhase;
        loadingInside = GS_EngineParts::fades(*engine).stateLoading;
    };
    // Twelve bytes cover "#GS=1\n" and "Range=" but no terminator. Flag false reaches the reader
    // as level 0; flag true in the next call gives level 1.
    engine->setStateInfo(blob, 12, false);
    engine->setStateInfo(blob, 6, true);

    ASSERT_EQ(recorder->reads.size(), 2u);
    EXPECT_EQ(recorder->reads[0], (Read{"#GS=1\nRange=", 12, 0, true, nullptr}));
    EXPECT_EQ(recorder->reads[1], (Read{"#GS=1\n", 6, 1, true, nullptr}));
    // The reader gets a terminated copy, not the caller's buffer.
    EXPECT_NE(recorder->reads[0].address, blob);
    // While the reader runs, the output is muted: gain and fade phase are 0 and stateLoading is
    // set.
    EXPECT_EQ(gainInside, 0.0f);
    EXPECT_EQ(phaseInside, 0);
    EXPECT_TRUE(loadingInside);
    // After the read, loading is cleared but the gain stays 0 and the phase is 1.
    EXPECT_FALSE(GS_EngineParts::fades(*engine).stateLoading);
    EXPECT_EQ(GS_EngineParts::fades(*engine).fadeGain, 0.0f);
    EXPECT_EQ(GS_EngineParts::fades(*engine).fadePhase, 1) << "the render takes the fade from here";
}

// Arguments the contract does not cover are refused whole: nothing read, nothing muted.
TEST_F(StateEntryTest, UnusableStateArgumentsAreRefusedWithoutMuting)
{
    useRecorder();
    struct Case {
        const char* what;
        const char* blob;
        std::int32_t length;
        bool refused;
    } cases[] = {
        {"negative length from a host stream", "abc", -1, true},
        {"most negative length", "abc", INT32_MIN, true},
        {"bytes promised but no pointer", nullptr, 5, true},
        {"length 0 still mutes and reads an empty text", "abc", 0, false},
        {"no pointer and no bytes is an empty state", nullptr, 0, false},
    };
    // The fades are reset for every case, so a refused call shows up as gain 1 and phase 4 left
    // untouched.
    for (const Case& c : cases) {
        recorder->reads.clear();
        GS_EngineParts::fades(*engine).fadeGain = 1.0f;
        GS_EngineParts::fades(*engine).fadePhase = 4;
        const std::string log = captureLog([&] { engine->setStateInfo(c.blob, c.length, false); });
        if (c.refused) {
            EXPECT_TRUE(recorder->reads.empty()) << c.what;
            EXPECT_EQ(GS_EngineParts::fades(*engine).fadeGain, 1.0f) << c.what;
            EXPECT_EQ(GS_EngineParts::fades(*engine).fadePhase, 4) << c.what;
            EXPECT_NE(log.find("ALERT! GS_AudioMan::setStateInfo refused"), std::string::npos) << c.what;
        } else {
            ASSERT_EQ(recorder->reads.size(), 1u) << c.what;
            // A zero length and a null pointer with no bytes both reach the reader as an empty
            // text.
            EXPECT_EQ(recorder->reads[0], (Read{"", 0, 0, true, nullptr})) << c.what;
            EXPECT_EQ(GS_EngineParts::fades(*engine).fadeGain, 0.0f) << c.what;
            EXPECT_EQ(GS_EngineParts::fades(*engine).fadePhase, 1) << c.what;
            EXPECT_EQ(log, "") << c.what;
        }
    }
}

// Overlaps are only logged: every call is still carried out.
TEST_F(StateEntryTest, OverlappingStateCallsAndRendersAreLogged)
{
    useRecorder();
    // Pretends that a render is in progress.
    GS_EngineParts::fades(*engine).inRender = true;
    std::string log = captureLog([&] { engine->setStateInfo("a", 1, false); });
    EXPECT_EQ(log, "ALERT PRESET INTERRUPTS RENDER\n");
    std::int32_t length = -1;
    // getStateInfo still answers during the render; it only logs.
    log = captureLog([&] { EXPECT_NE(engine->getStateInfo(&length, 1, nullptr), nullptr); });
    EXPECT_EQ(log, "ALERT getStateInfo INTERRUPTS RENDER\n");
    EXPECT_EQ(length, static_cast<std::int32_t>(recorder->blob.size()));
    GS_EngineParts::fades(*engine).inRender = false;

    // A state set from inside the reader (a preset script, another thread).
    bool nested = false;
    // The guard keeps the inner setStateInfo from nesting again, so exactly two reads happen.
    recorder->duringRead = [&] {
        if (nested) return;
        nested = true;
        engine->setStateInfo("b", 1, false);
    };
    recorder->reads.clear();
    log = captureLog([&] { engine->setStateInfo("a", 1, false); });
    EXPECT_EQ(log, "ALERT: setStateInfo interrupts setStateInfo\n");
    ASSERT_EQ(recorder->reads.size(), 2u);
    EXPECT_EQ(recorder->reads[1].text, "b");
    // stateLoading is cleared once both the inner and the outer call have returned.
    EXPECT_FALSE(GS_EngineParts::fades(*engine).stateLoading);
}

TEST_F(StateEntryTest, GetStateInfoPassesFlagAndHeaderThrough)
{
    useRecorder();
    std::int32_t length = 0;
    // The flag and the header reach the handler unchanged, as the request "1 #pgm=Warm".
    const char* blob = engine->getStateInfo(&length, 1, "#pgm=Warm");
    EXPECT_EQ(std::string(blob, static_cast<std::size_t>(length)), recorder->blob);
    EXPECT_EQ(recorder->requests, (std::vector<std::string>{"1 #pgm=Warm"}));
}

// reloadState reads the handler's own blob (flag 0, no header) back in project mode.
TEST_F(StateEntryTest, ReloadStateReappliesTheOwnState)
{
    useRecorder();
    engine->reloadState();
    // The recorder writes "no header" for a null header, so reloadState asks with flag 0 and no
    // header.
    EXPECT_EQ(recorder->requests, (std::vector<std::string>{"0 no header"}));
    ASSERT_EQ(recorder->reads.size(), 1u);
    EXPECT_EQ(recorder->reads[0], (Read{recorder->blob, static_cast<std::int32_t>(recorder->blob.size()), 1, true, nullptr}));
    EXPECT_NE(recorder->reads[0].address, recorder->blob.data()) << "the reader never reads its own buffer";
}

// ---------------------------------------------------------------------------------------------
// The two-phase cache

TEST_F(StateEntryTest, PreparedStateIsFetchedAndKeptUntilTheNextPrepare)
{
    useRecorder();
    // Prepare asks the handler right away with flag 1 and answers the length of the blob it
    // cached.
    EXPECT_EQ(engine->prepareStateInfo("#pgm=A"), static_cast<std::int32_t>(recorder->blob.size()));
    EXPECT_EQ(recorder->requests, (std::vector<std::string>{"1 #pgm=A"}));
    const std::string first = recorder->blob;
    // Changing the blob after the prepare shows that fetch hands back the cached copy.
    recorder->blob = "changed afterwards";

    std::int32_t length = 0;
    std::string log;
    const char* fetched = nullptr;
    log = captureLog([&] { fetched = engine->fetchStateInfo(&length); });
    EXPECT_EQ(log, "");
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(std::string(fetched, static_cast<std::size_t>(length)), first);
    // The cached copy is zero-terminated just past its length.
    EXPECT_EQ(fetched[length], '\0');

    const char* again = nullptr;
    log = captureLog([&] { again = engine->fetchStateInfo(&length); });
    // A second fetch logs the wrong phase but still answers the same pointer and text.
    EXPECT_EQ(log, "stateInfoCachePhase not 1 during fetch\n");
    EXPECT_EQ(again, fetched);
    EXPECT_EQ(std::string(again, static_cast<std::size_t>(length)), first);

    // Two prepares in a row: logged, the second replaces the first.
    engine->prepareStateInfo(nullptr);
    log = captureLog([&] { engine->prepareStateInfo(nullptr); });
    EXPECT_EQ(log, "stateInfoCachePhase not 0 during prepare\n");
    EXPECT_EQ(std::string(engine->fetchStateInfo(&length)), "changed afterwards");
}

TEST_F(StateEntryTest, AnEmptyCacheAnswersNull)
{
    useRecorder();
    std::int32_t length = 7;
    // Fetching with nothing prepared logs both the phase and the empty cache, answers null and
    // sets the length from 7 to 0.
    std::string log = captureLog([&] { EXPECT_EQ(engine->fetchStateInfo(&length), nullptr); });
    EXPECT_EQ(log, "stateInfoCachePhase not 1 during fetch\nstateInfoCache was empty during fetchStateInfo\n");
    EXPECT_EQ(length, 0);

    recorder->blob.clear();
    // An empty blob is prepared with length 0; since the phase is then 1, only the empty-cache
    // line is logged.
    EXPECT_EQ(engine->prepareStateInfo(nullptr), 0);
    length = 7;
    log = captureLog([&] { EXPECT_EQ(engine->fetchStateInfo(&length), nullptr); });
    EXPECT_EQ(log, "stateInfoCache was empty during fetchStateInfo\n");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(GS_EngineParts::record(*engine).stateCachePhase, 1) << "a failed fetch leaves the phase";
}

// With the engine's own parameter manager the state carries the parameter values.
TEST_F(StateEntryTest, StateRoundTripsParameterValues)
{
    const std::int32_t range = engine->indexOf(gs::test::kRange);
    const std::int32_t integer = engine->indexOf(gs::test::kInt);
    std::string state;
    captureLog([&] {
        engine->setParameterValue(range, false, 7.5f);
        engine->setParameterValue(integer, false, 4.0f);
        std::int32_t length = 0;
        const char* blob = engine->getStateInfo(&length, 1, nullptr);
        if (blob != nullptr) state.assign(blob, static_cast<std::size_t>(length));
    });
    // Skips when the parameter manager produced no state, because there would be nothing to
    // compare.
    if (state.empty()) GTEST_SKIP() << "the parameter manager writes no state in this build";

    // The values are moved away first, so only the state read can bring 7.5 and 4 back.
    captureLog([&] {
        engine->setParameterValue(range, false, -3.0f);
        engine->setParameterValue(integer, false, 9.0f);
        engine->setStateInfo(state.data(), static_cast<std::int32_t>(state.size()), true);
    });
    EXPECT_FLOAT_EQ(engine->getParameterValue(range, false), 7.5f);
    EXPECT_EQ(engine->getParameterValue(integer, false), 4.0f);
}

// ---------------------------------------------------------------------------------------------
// Preset name and folder

// getPresetName: "PFile" without a known extension, cut to the buffer, "initialize" when unnamed.
TEST_F(StateEntryTest, PresetNameFromPFile)
{
    // The size includes the terminator: "Warm Hall" with size 5 keeps 4 characters, "Warm". Names
    // made only of one or two dots, or one dot and one other character, or starting with "..",
    // count as unnamed; ".ab" does not. In the last two cases "Gr" is followed by two-byte
    // characters. Size 5 leaves room for 4 bytes, which end on a character boundary. Size 4 leaves
    // 3 bytes, which would split a character, so only "Gr" is kept.
    struct Case {
        const char* value;
        std::int32_t size;
        const char* expected;
    } cases[] = {
        {"Warm Hall.qvp", 64, "Warm Hall"},
        {"Warm Hall.nksfx", 64, "Warm Hall"},
        {"Warm Hall.QVP", 64, "Warm Hall.QVP"},  // extensions compare exactly
        {"Warm Hall.txt", 64, "Warm Hall.txt"},
        {"Warm Hall", 5, "Warm"},
        {"Warm Hall", 10, "Warm Hall"},
        {"", 64, "initialize"},
        {".", 64, "initialize"},
        {"..", 64, "initialize"},
        {".a", 64, "initialize"},
        {"..anything", 64, "initialize"},
        {".ab", 64, ".ab"},
        {"", 5, "init"},                          // a short buffer is never overrun
        {"Gr\xC3\xB6\xC3\x9F" "e", 5, "Gr\xC3\xB6"},  // cut before a split character
        {"Gr\xC3\xB6\xC3\x9F" "e", 4, "Gr"},
    };
    for (const auto& c : cases) {
        setPFile(c.value);
        char buffer[80];
        // Filling the buffer with '#' lets the check at buffer[size] catch any write past the
        // given size.
        std::memset(buffer, '#', sizeof buffer);
        engine->getPresetName(buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << "'" << c.value << "' size " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "'" << c.value << "' wrote past its buffer";
    }
}

// setPresetName: known extension cut; a name longer than "PFile" holds is cut to fit (at a
// character boundary) instead of being refused, which would keep the previous name.
TEST_F(StateEntryTest, SetPresetNameStoresWhatFits)
{
    const GS_parameter* record = engine->findParameter("PCore", "PFile");
    ASSERT_NE(record, nullptr);
    // The text capacity of "PFile" is taken from its maxValue.
    const auto capacity = static_cast<std::size_t>(record->maxValue);
    const std::string longName(200, 'n');
    // Cutting at capacity - 1 bytes would keep the first byte of the two-byte character, so the
    // expected text drops that character whole and keeps only the 'a's.
    const std::string splitName = std::string(capacity - 2, 'a') + "\xC3\xB6" + "tail";
    struct Case {
        std::string name;
        std::string stored;
    } cases[] = {
        {"Big Room.fxp", "Big Room"},
        {"Big Room.nksfx", "Big Room"},
        {"Big Room.wav", "Big Room.wav"},
        {"", ""},
        {longName, longName.substr(0, capacity - 1)},
        {splitName, std::string(capacity - 2, 'a')},
    };
    for (const auto& c : cases) {
        // "Previous" is set before every case, so a refused name would show up as "Previous" left
        // in place.
        setPFile("Previous");
        captureLog([&] { engine->setPresetName(c.name.c_str()); });
        EXPECT_EQ(pcoreText("PFile"), c.stored) << c.name;
    }
}

TEST_F(StateEntryTest, PresetFolderIsCutToTheBuffer)
{
    setText("PFold", "/presets/Halls");
    struct Case {
        std::int32_t size;
        const char* expected;
    } cases[] = {{64, "/presets/Halls"}, {15, "/presets/Halls"}, {4, "/pr"}, {1, ""}};
    for (const auto& c : cases) {
        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        engine->getPresetFolder(buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.size;
        EXPECT_EQ(buffer[c.size], '#') << c.size;
    }
}

// ---------------------------------------------------------------------------------------------
// Preset files

std::string binaryPlist(const std::string& key, const std::string& data)
{
    // bplist00: a one-entry dictionary, its ASCII key, its data value; one-byte offsets and
    // references; the 32-byte trailer.
    std::string out = "bplist00";
    // The start of each object is recorded for the offset table that follows the objects.
    const std::size_t dictAt = out.size();
    out += "\xD1\x01\x02";
    const std::size_t keyAt = out.size();
    out += static_cast<char>(0x50 | key.size()) + key;
    const std::size_t dataAt = out.size();
    out += "\x4F\x10";
    // The data length and every offset are stored in one byte each, so the data and the whole file
    // must stay under 256 bytes.
    out += static_cast<char>(data.size());
    out += data;
    const std::size_t tableAt = out.size();
    out += static_cast<char>(dictAt);
    out += static_cast<char>(keyAt);
    out += static_cast<char>(dataAt);
    std::string trailer(32, '\0');
    trailer[6] = 1;   // offset size
    trailer[7] = 1;   // reference size
    trailer[15] = 3;  // objects
    trailer[23] = 0;  // top object
    // The last trailer byte is the start of the offset table, which fits one byte for the same
    // reason.
    trailer[31] = static_cast<char>(tableAt);
    return out + trailer;
}

std::string xmlPlist(const std::string& body)
{
    // Wraps a body in the XML property list prolog and root element.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// By extension: what reaches the state reader and the answer. Every file that loads nothing
// answers false, so that callers skip it.
TEST_F(StateEntryTest, LoadPresetReadsEachFormat)
{
    useRecorder();
    const std::string state = "#GS=1\nRange=2.5\n";
    const std::string fxpHeader(60, 'H');
    const fs::path folder = gs::test::makeTempDir("presets");
    // Program files carry their chunk after a 60-byte header: a file of exactly 60 bytes loads an
    // empty text, while 59 bytes is refused. Property lists must be a dictionary whose GS_STATE
    // entry is data, in XML or binary form. Other extensions, and extensions that differ only in
    // case, load nothing.
    struct Case {
        const char* what;
        const char* file;
        std::string content;
        bool loaded;
        std::string expected;
    } cases[] = {
        {"preset text", "a.qvp", state, true, state},
        {"program file: chunk after 60 bytes", "b.fxp", fxpHeader + state, true, state},
        {"program file of only its header", "c.fxp", fxpHeader, true, ""},
        {"program file shorter than its header", "d.fxp", std::string(59, 'H'), false, ""},
        {"XML property list", "e.aupreset",
         xmlPlist("<dict>\n<key>name</key><string>x</string>\n<key>GS_STATE</key>\n<data>\nI0dTPTEKUmFuZ2U9Mi41Cg==\n</data>\n</dict>"),
         true, state},
        {"binary property list", "f.aupreset", binaryPlist("GS_STATE", state), true, state},
        {"property list without GS_STATE", "g.aupreset", xmlPlist("<dict><key>data</key><data>AAAA</data></dict>"),
         false, ""},
        {"GS_STATE that is no data", "h.aupreset", xmlPlist("<dict><key>GS_STATE</key><string>x</string></dict>"),
         false, ""},
        {"property list that is no dictionary", "i.aupreset", xmlPlist("<array><data>AAAA</data></array>"), false, ""},
        {"no property list", "j.aupreset", "GS_STATE", false, ""},
        {"truncated binary property list", "k.aupreset", binaryPlist("GS_STATE", state).substr(0, 30), false, ""},
        {"host preset format the engine does not read", "l.vstpreset", state, false, ""},
        {"unknown extension", "m.txt", state, false, ""},
        {"extensions compare exactly", "n.QVP", state, false, ""},
    };
    for (const Case& c : cases) {
        recorder->reads.clear();
        const fs::path path = folder / c.file;
        gs::test::writeFile(path, c.content);
        // Starts as the opposite of the expected answer, so a call that never assigns it still
        // fails the check.
        bool answer = !c.loaded;
        const std::string log = captureLog([&] { answer = engine->loadPreset(boost::filesystem::path(path.string())); });
        EXPECT_EQ(answer, c.loaded) << c.what;
        // A readable file logs only the call line, never an error.
        EXPECT_EQ(log, "void GS_AudioMan::loadPreset(" + path.string() + ")\n") << c.what;
        if (c.loaded) {
            ASSERT_EQ(recorder->reads.size(), 1u) << c.what;
            EXPECT_EQ(recorder->reads[0].text, c.expected) << c.what;
            // Presets are read at level 0, the level setStateInfo passes for flag false.
            EXPECT_EQ(recorder->reads[0].level, 0) << c.what;
        } else {
            EXPECT_TRUE(recorder->reads.empty()) << c.what;
        }
    }
}

// Files that cannot be read are logged with their reason and answer false.
TEST_F(StateEntryTest, UnreadablePresetFilesAreLoggedAndRefused)
{
    useRecorder();
    const fs::path folder = gs::test::makeTempDir("presets");
    gs::test::writeFile(folder / "empty.qvp", "");
    fs::create_directories(folder / "folder.qvp");
    gs::test::writeFile(folder / "p.nksf", "RIFF");
    // A named pipe: the "not a regular file" reason for it shows it is refused without opening and
    // waiting for a writer.
    ASSERT_EQ(::mkfifo((folder / "pipe.qvp").c_str(), 0644), 0);
    // A link named .qvp that points at the .nksf file, refused as a link whatever its target.
    fs::create_symlink(folder / "p.nksf", folder / "link.qvp");
    gs::test::writeFile(folder / "huge.qvp", "");
    // Sparse, so a 4 GiB file (1 << 32 bytes) costs no disk space while being larger than the
    // 16777216-byte limit.
    fs::resize_file(folder / "huge.qvp", std::uintmax_t{1} << 32);
    struct Case {
        const char* file;
        const char* reason;  // the start of the reason text
    } cases[] = {
        {"missing.qvp", "not found"},
        {"missing.vstpreset", "not found"},
        {"empty.qvp", "the file is empty"},
        {"folder.qvp", "not a regular file"},
        {"pipe.qvp", "not a regular file"},   // opened without waiting for a writer
        {"link.qvp", "a symbolic link"},
        {"huge.qvp", "larger than 16777216 bytes"},  // refused before a byte is read
        {"p.nksf", "NKS files cannot be read: no NKS reader installed"},
    };
    for (const Case& c : cases) {
        const std::string path = (folder / c.file).string();
        bool answer = true;
        const std::string log = captureLog([&] { answer = engine->loadPreset(boost::filesystem::path(path)); });
        EXPECT_FALSE(answer) << c.file;
        const std::string expected =
            "void GS_AudioMan::loadPreset(" + path + ")\nERROR: Could not load preset at '" + path + "' - " + c.reason;
        // Only the start is compared, because a reason text may go on past the part given in the
        // case.
        EXPECT_EQ(log.substr(0, expected.size()), expected) << c.file;
        EXPECT_TRUE(recorder->reads.empty()) << c.file;
    }
}

}  // namespace
