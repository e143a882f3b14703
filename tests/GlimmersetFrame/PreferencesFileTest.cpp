/*
 * Exercises the preferences file round trip. storeUIPreferences writes an author line, then one
 * V_PROPERTY line per linked GS_StoredPreference. setPreferencesFromText or loadPreferencesFiles
 * parse such lines back into a GS_IPreferencesStorage; here that is a RecordingStore, which
 * flattens each call to a pipe-joined string so a whole read compares as one vector. The file
 * tests each use their own made-up module, so no two share a file in the sandboxed maker folder.
 * Loading falls back to the older UIprefs name when the current file yields nothing, and
 * preferencesFileName refuses descriptions lacking a maker or product.
 */
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_PreferencesFile.h"
#include "tests/GlimmersetFrame/PreferencesProduct.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::describe;
using gs::test::makerFolder;

// Path of the current-format file for a made-up product, matching the name the tests hand to the
// writer and reader; module "ReaderTest" gives com.nolt.ReaderTest.Preferences.txt in the maker
// folder.
std::filesystem::path currentFile(const char* module)
{
    return makerFolder() / (std::string("com.nolt.") + module + ".Preferences.txt");
}

// Path of the older UIprefs-named file, which loadPreferencesFiles reads only when the current
// file yields nothing.
std::filesystem::path olderFile(const char* module)
{
    return makerFolder() / (std::string("com.nolt.") + module + ".UIprefs.txt");
}

// Records what the reader hands over, one text per call.
struct RecordingStore : GS_IPreferencesStorage {
    // Each call becomes group|key|value|id|scope. The suffix |store is added only when the flag is
    // set.
    void setPreference(const char* group, const char* key, const char* value, std::int32_t id, std::int32_t scope,
                       bool store) override
    {
        calls.push_back(std::string(group) + "|" + key + "|" + value + "|" + std::to_string(id) + "|" +
                        std::to_string(scope) + (store ? "|store" : ""));
        // Stays true only if preferencesLoading() held during every call; a store that is never
        // called keeps the initial true.
        loadingSeen = loadingSeen && preferencesLoading();
    }
    const char* getPreference(const char*, const char*, std::int32_t) override { return nullptr; }
    // Author lines go into the same vector with their own prefix, so their order relative to the
    // preferences is checked too.
    void setAuthor(const char* name) override { calls.push_back(std::string("author|") + name); }

    std::vector<std::string> calls;
    bool loadingSeen = true;
};

// Builds one record for the writer, which emits records in the order of the next chain, so the
// head must point to the rest. The strings are copied into the record's own char arrays.
GS_StoredPreference stored(const char* group, const char* key, const char* value, std::int32_t id,
                           GS_StoredPreference* next)
{
    GS_StoredPreference preference{};
    std::strcpy(preference.group, group);
    std::strcpy(preference.key, key);
    std::strcpy(preference.value, value);
    preference.id = id;
    preference.next = next;
    return preference;
}

using Calls = std::vector<std::string>;

TEST(PreferencesFile, WriterWritesTheAuthorLineThenEveryPreference)
{
    const GS_ProcessDescription description = describe("WriterTest");
    // Built tail first, because the head needs the tail's address.
    GS_StoredPreference second = stored("AudioPrefs", "SmoothMidiCtrls", "OFF", 0, nullptr);
    GS_StoredPreference first = stored("All", "MouseWheel Raster", "YES", 0, &second);
    storeUIPreferences("com.nolt.WriterTest.Preferences.txt", &first, &description, "X");
    EXPECT_EQ(gs::test::readFile(currentFile("WriterTest")),
              "V_PROPERTY name='Author' id='0' value='X'\n"
              "V_PROPERTY name='Preference' id='0' value='All:MouseWheel Raster:YES'\n"
              "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:OFF'\n");

    const std::string log = captureLog([&] {
        // An empty chain is logged but still rewrites the file, leaving only the new author line.
        storeUIPreferences("com.nolt.WriterTest.Preferences.txt", nullptr, &description, "Y");
    });
    EXPECT_NE(log.find("myPrefRec == NULL"), std::string::npos);
    EXPECT_EQ(gs::test::readFile(currentFile("WriterTest")), "V_PROPERTY name='Author' id='0' value='Y'\n");
}

TEST(PreferencesFile, AFailedWriteLeavesNoFileBehind)
{
    const GS_ProcessDescription description = describe("BlockedTest");
    // A folder where the file should be makes the write fail.
    std::filesystem::create_directories(currentFile("BlockedTest"));
    GS_StoredPreference only = stored("All", "Zoom", "2", 0, nullptr);
    const std::string log = captureLog([&] {
        storeUIPreferences("com.nolt.BlockedTest.Preferences.txt", &only, &description, "X");
    });
    EXPECT_NE(log.find("Can't store UI Preferences"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(currentFile("BlockedTest")));
    // No file whose name starts with the target name plus a dot may remain, so a failed write
    // leaves nothing partial behind.
    for (const auto& entry : std::filesystem::directory_iterator(makerFolder())) {
        EXPECT_EQ(entry.path().filename().string().find("BlockedTest.Preferences.txt."), std::string::npos)
            << entry.path();
    }
}

// Guards the reader's handling of each kind of line: what reaches the store, what is logged.
TEST(PreferencesFile, ReaderHandsEachLineToTheStore)
{
    const GS_ProcessDescription description = describe("ReaderTest");
    // Each row holds one file line, the exact calls it must produce and a substring the log must
    // contain. An empty substring always matches, since find("") returns 0.
    const struct {
        std::string line;
        Calls calls;
        const char* log;
    } cases[] = {
        {"V_PROPERTY name='Preference' id='0' value='All:MouseWheel Raster:YES'", {"All|MouseWheel Raster|YES|0|0"}, ""},
        {"V_PROPERTY name='Preference' id='4' value='AudioPrefs:SmoothMidiCtrls:OFF'",
         {"AudioPrefs|SmoothMidiCtrls|OFF|4|3"}, ""},
        {"V_PROPERTY value='audioprefs:k:v' name='Preference'", {"audioprefs|k|v|0|0"}, ""},  // no id; exact group
        {"V_PROPERTY name='Author' id='0' value='Me Myself'", {"author|Me Myself"}, ""},
        {"V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls'", {},
         "Detected strange number of strings for prefs property 'AudioPrefs:SmoothMidiCtrls'"},
        {"V_PROPERTY name='Preference' id='0' value='a:b:c:d'", {},
         "Detected strange number of strings for prefs property 'a:b:c:d'"},
        {"V_PROPERTY name='Preference' id='0' value='G\\:H:k:v'", {"G\\:H|k|v|0|0"}, ""},
        {"V_PROPERTY name='Preference' id='0' value='All:Gap:a\tb=c'", {"All|Gap|a b c|0|0"}, ""},
        {"PROPERTY name='Preference' id='0' value='All:k:v'", {},
         "setPreferencesFromText error: expecting \"V_PROPERTY\" got \"PROPERTY\""},
        {"V_PROPERTY name='Preference' id='0'", {}, ""},       // no value
        {"V_PROPERTY name='Other' id='0' value='All:k:v'", {}, ""},
        {"V_PROPERTY name='Preference' id='0' value='All:Long:" + std::string(300, 'v') + "'",
         {"All|Long|" + std::string(255 - 52, 'v') + "|0|0"}, ""},  // the line is cut at 255 characters
    };
    // The long case traces as follows. The prefix up to value='All:Long: is 52 characters, so a
    // cut at 255 keeps 203 v's and drops the closing quote, yet the value is still taken.
    for (const auto& c : cases) {
        // The leading empty line must produce no call, so each row's calls come from its one line
        // alone.
        gs::test::writeFile(currentFile("ReaderTest"), "\n" + c.line + "\n");
        RecordingStore store;
        bool read = false;
        const std::string log = captureLog([&] {
            read = setPreferencesFromText("com.nolt.ReaderTest.Preferences.txt", &description, &store);
        });
        // The reader reports success even when it refuses a line; refusals show only in the calls
        // and the log.
        EXPECT_TRUE(read) << c.line;
        // Scope 3 appears only for the group spelled exactly AudioPrefs, and other groups get 0.
        // The id comes from id='…', or is 0 when absent. Tabs and '=' in a value become spaces,
        // and an escaped colon stays unsplit, with its backslash kept.
        EXPECT_EQ(store.calls, c.calls) << c.line;
        EXPECT_NE(log.find(c.log), std::string::npos) << c.line << "\n" << log;
    }
}

TEST(PreferencesFile, WrittenValuesReadBack)
{
    const GS_ProcessDescription description = describe("RoundTrip");
    GS_StoredPreference second = stored("View", "Skin", "Dark Blue", 7, nullptr);
    GS_StoredPreference first = stored("AudioPrefs", "BaseLatencyBuffer16", "NO", 0, &second);
    // An author with a space and a non-zero id both have to survive the write and the read.
    storeUIPreferences("com.nolt.RoundTrip.Preferences.txt", &first, &description, "A B");
    RecordingStore store;
    // Loading reads the file just written, and every store call must see preferencesLoading() set;
    // the flag must be clear again afterward.
    loadPreferencesFiles(&description, &store);
    EXPECT_EQ(store.calls, (Calls{"author|A B", "AudioPrefs|BaseLatencyBuffer16|NO|0|3", "View|Skin|Dark Blue|7|0"}));
    EXPECT_TRUE(store.loadingSeen);
    EXPECT_FALSE(preferencesLoading());
}

// Guards the choice between the current and the older file name.
TEST(PreferencesFile, TheOlderFileIsReadOnlyWhenTheCurrentOneYieldsNothing)
{
    const char* const older = "V_PROPERTY name='Preference' id='0' value='Old:k:v'\n";
    const char* const current = "V_PROPERTY name='Preference' id='0' value='New:k:v'\n";
    // Every case writes the older file; what is placed under the current name decides which of the
    // two is read.
    const struct {
        const char* module;
        const char* currentContent;  // null: missing; "/": a folder in its place
        Calls calls;
        const char* log;
    } cases[] = {
        {"FallbackMissing", nullptr, {"Old|k|v|0|0"}, ""},
        {"FallbackEmpty", "", {"Old|k|v|0|0"}, "Preferences.txt failed - the file is empty."},
        {"FallbackFolder", "/", {"Old|k|v|0|0"}, "Preferences.txt failed - not a regular file."},
        {"FallbackPresent", current, {"New|k|v|0|0"}, ""},
    };
    for (const auto& c : cases) {
        const GS_ProcessDescription description = describe(c.module);
        gs::test::writeFile(olderFile(c.module), older);
        // The "/" marker makes a folder in place of the current file, which the reader rejects as
        // not a regular file.
        if (c.currentContent != nullptr && std::strcmp(c.currentContent, "/") == 0) {
            std::filesystem::create_directories(currentFile(c.module));
        } else if (c.currentContent != nullptr) {
            gs::test::writeFile(currentFile(c.module), c.currentContent);
        }
        RecordingStore store;
        const std::string log = captureLog([&] { loadPreferencesFiles(&description, &store); });
        EXPECT_EQ(store.calls, c.calls) << c.module;
        EXPECT_NE(log.find(c.log), std::string::npos) << c.module << "\n" << log;
    }
}

TEST(PreferencesFile, AnOversizedFileIsNotRead)
{
    const GS_ProcessDescription description = describe("HugeTest");
    std::string big;
    while (big.size() <= (1u << 20)) big += "V_PROPERTY name='Preference' id='0' value='All:k:v'\n";
    gs::test::writeFile(currentFile("HugeTest"), big);
    RecordingStore store;
    bool read = true;
    const std::string log = captureLog([&] {
        read = setPreferencesFromText("com.nolt.HugeTest.Preferences.txt", &description, &store);
    });
    // An oversized file is refused as a whole: the reader returns false and makes no calls, with
    // no partial read.
    EXPECT_FALSE(read);
    EXPECT_TRUE(store.calls.empty());
    EXPECT_NE(log.find("failed - larger than 1048576 bytes."), std::string::npos) << log;
}

// Guards the split of one stored preference at unescaped colons.
TEST(PreferencesFile, SplittingAStoredPreference)
{
    const struct {
        const char* text;
        Calls calls;
    } cases[] = {
        {"AudioPrefs:HQ Default:YES", {"AudioPrefs|HQ Default|YES|9|3"}},
        {":a:b", {}},                  // a ':' in the first place does not separate
        {"::a:b", {":|a|b|9|0"}},
        {"a::b", {"a||b|9|0"}},
        {"a\\:b:c\\:d:e", {"a\\:b|c\\:d|e|9|0"}},
        {"a:b:", {"a|b||9|0"}},
        {"x", {}},
        {"", {}},
        {"a:b", {}},
    };
    for (const auto& c : cases) {
        RecordingStore store;
        // The id 9 passes through unchanged, and scope follows the group as in the file reader.
        // Exactly three parts are needed, so "a:b", "x" and "" give nothing. A colon in first
        // place belongs to the group: "::a:b" splits into ":", "a" and "b", while ":a:b" yields
        // only ":a" and "b" and is refused.
        captureLog([&] { setPreferenceFromProperty(9, c.text, &store); });
        EXPECT_EQ(store.calls, c.calls) << c.text;
    }
}

// Guards the name of the preferences file: a description without a maker or a product would
// name one file that every nameless product shares, in the user's data folder itself.
TEST(PreferencesFile, NoFileIsNamedWithoutAMakerAndAProduct)
{
    GS_ProcessDescription noMaker = describe("NoMaker");
    // Clearing the first character empties the maker name; the same is done to the sub product
    // name below.
    noMaker.manufacturer[0] = '\0';
    GS_ProcessDescription noProduct = describe("NoProduct");
    noProduct.sub[0] = '\0';
    const GS_ProcessDescription named = describe("Named");
    const struct {
        const char* why;
        const GS_ProcessDescription* description;
        const char* name;  // null: refused
    } cases[] = {
        {"no description", nullptr, nullptr},
        {"an empty maker", &noMaker, nullptr},
        {"an empty product", &noProduct, nullptr},
        {"maker and product", &named, "com.nolt.Named.Preferences.txt"},
    };
    const std::string refusal = "ERROR: no preferences file without a maker and a product name\n";
    for (const auto& c : cases) {
        // Prefilled, so the test sees that a refusal clears the buffer to an empty string.
        char name[512] = "left over";
        bool given = true;
        std::string log = captureLog([&] { given = preferencesFileName(name, "com.%s.%s.Preferences.txt", c.description); });
        EXPECT_EQ(given, c.name != nullptr) << c.why;
        EXPECT_EQ(std::string(name), c.name != nullptr ? c.name : "") << c.why;
        // The refusal is the whole log output, and a named product logs nothing.
        EXPECT_EQ(log, c.name != nullptr ? "" : refusal) << c.why;

        // Loading asks for the same name: refused the same way, nothing read.
        RecordingStore store;
        log = captureLog([&] { loadPreferencesFiles(c.description, &store); });
        if (c.name == nullptr) {
            // Loading with a refused description logs the refusal exactly once and nothing else.
            EXPECT_EQ(log, refusal) << c.why;
        }
        EXPECT_TRUE(store.calls.empty()) << c.why;
    }
}

}  // namespace
