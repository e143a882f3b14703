/*
 * Tests how sound-set readers turn a "config.json" manifest into user data and log messages, and
 * how "min_product_version" text packs into a number. Most cases write a manifest into a folder
 * made by makeTempDir, load it with a folder reader while the log is captured, then check the
 * stored values and the log text. mfExpectLines pins both the number and the order of log lines,
 * each matched as a substring with "@" replaced by the folder path. The last test repeats the
 * reading through ZIP sets and through a reduced size limit.
 */
#include "archives/GS_FileArchive.h"
#include "archives/GS_Manifest.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/HostileZip.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// A folder sound set holding only `manifest` as its "config.json", loaded.
struct MfLoaded {
    fs::path folder;
    // Held through a pointer so that MfLoaded can be returned by value from mfLoad, whatever the
    // reader's own copy and move rules are.
    std::unique_ptr<GS_FileArchive::DIR::Reader> reader = std::make_unique<GS_FileArchive::DIR::Reader>();
    std::string log;
};

MfLoaded mfLoad(const std::string& manifest)
{
    MfLoaded loaded;
    loaded.folder = gs::test::makeTempDir("manifest");
    std::ofstream(loaded.folder / "config.json", std::ios::binary) << manifest;
    // Loading is expected to succeed even for broken manifests; every problem in these tests shows
    // only in the log, never as a failed load.
    loaded.log = gs::test::captureLog([&] { EXPECT_TRUE(loaded.reader->load(loaded.folder)); });
    return loaded;
}

// Splits on newlines and drops empty lines, so a trailing newline or blank line is never counted
// against the expected list.
Texts mfLines(const std::string& log)
{
    Texts lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The log holds exactly these lines, in this order ("@" stands for the reader's path).
void mfExpectLines(const MfLoaded& loaded, const Texts& expected, const std::string& why)
{
    const Texts lines = mfLines(loaded.log);
    // ASSERT returns early on a count mismatch, so the loop below never indexes past either
    // vector.
    ASSERT_EQ(lines.size(), expected.size()) << why << ":\n" << loaded.log;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string want = expected[i];
        // Only the first "@" is replaced; the expected text need only occur somewhere in the line,
        // so extra text around it is allowed.
        if (const auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, loaded.folder.string());
        EXPECT_NE(lines[i].find(want), std::string::npos) << why << ": line " << i << " is " << lines[i];
    }
}

// The order in which missing keys are warned about; allMissed is built from it, so a reordering
// here changes the expected log.
const char* const kSoundSetKeyOrder[] = {"manufacturer", "main_product", "sub_product", "min_product_version",
                                         "title", "author", "copyright", "description", "revision",
                                         "factory_content", "install_nks_content"};

// What each manifest leaves in the user data and in the log.
TEST(Manifest, StoresTheKeysItCanReadAndLogsTheRest)
{
    // For "{}" this gives 12 lines: one error for 'type', then one warning per sound-set key.
    Texts allMissed{"Error: config file of '@' hasn't required key 'type'."};
    for (const char* key : kSoundSetKeyOrder) allMissed.push_back(std::string("Warning: @ missed key '") + key + "'");

    {
        const MfLoaded loaded = mfLoad("{}");
        mfExpectLines(loaded, allMissed, "an empty object: the type, then every key in order");
        EXPECT_FALSE(loaded.reader->hasUserData("title"));
    }
    {
        // A top-level value that is not an object logs exactly as an empty object does.
        const MfLoaded loaded = mfLoad("[1, 2]");
        mfExpectLines(loaded, allMissed, "no object: every key counts as missing");
    }
    {
        const MfLoaded loaded = mfLoad(R"({"type": "nolt-locale", "language": "de", "revision": 3})");
        mfExpectLines(loaded, {}, "a complete locale pack");
        EXPECT_EQ(loaded.reader->getUserDataString("language"), "de");
        ASSERT_NE(loaded.reader->getUserData<std::int32_t>("revision"), nullptr);
        EXPECT_EQ(*loaded.reader->getUserData<std::int32_t>("revision"), 3);
        // The type key selects what is read but is not itself stored.
        EXPECT_FALSE(loaded.reader->hasUserData("type"));
    }
    {
        const MfLoaded loaded = mfLoad(R"({"type": "theme", "title": "T"})");
        // A type other than the two handled kinds is skipped whole, so even its missing keys go
        // unreported.
        mfExpectLines(loaded, {}, "another kind is neither read nor logged");
        EXPECT_FALSE(loaded.reader->hasUserData("title"));
    }
    {
        const MfLoaded loaded = mfLoad(R"({"type": "nolt-soundset", "title": "A", "title": "B"})");
        EXPECT_EQ(loaded.reader->getUserDataString("title"), "B") << "a doubled key keeps its last value";
    }
    {
        // Keys are read in table order and reading stops at the first bad list element:
        // manufacturer and main_product are stored, while sub_product and the later title are not,
        // and the malformed error is the last log line.
        const MfLoaded loaded = mfLoad(R"({"type": "nolt-soundset", "manufacturer": "M", "main_product": "P",
            "sub_product": ["Pads", 5], "title": "never read"})");
        const Texts lines = mfLines(loaded.log);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("Error: config file malformed - "), std::string::npos) << loaded.log;
        EXPECT_EQ(loaded.reader->getUserDataString("manufacturer"), "M");
        EXPECT_EQ(loaded.reader->getUserDataString("main_product"), "P");
        EXPECT_FALSE(loaded.reader->hasUserData("sub_product"));
        EXPECT_FALSE(loaded.reader->hasUserData("title")) << "the reading ended at the bad list";
    }
    {
        // Unlike a bad list element, a value of the wrong type is logged per key and reading goes
        // on; factory_content, placed after four wrong keys, is still stored. A non-list
        // sub_product yields a warning rather than an error.
        const MfLoaded loaded = mfLoad(R"({"type": "nolt-soundset", "title": 7, "sub_product": {"a": 1},
            "min_product_version": 1, "revision": 2.0, "factory_content": "yes"})");
        const std::string& log = loaded.log;
        EXPECT_NE(log.find("key 'title' is not of type string."), std::string::npos) << log;
        EXPECT_NE(log.find("Warning: wrong type of key 'sub_product' in config file of archive"), std::string::npos) << log;
        EXPECT_NE(log.find("Error: key 'min_product_version' of config file '" + loaded.folder.string() +
                           "' is not of type string."),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("key 'revision' is not of type integer."), std::string::npos) << log;
        EXPECT_EQ(loaded.reader->getUserDataString("factory_content"), "yes");
    }
    {
        // Truncated JSON yields one malformed line and nothing else, not the missing-key warnings.
        const MfLoaded loaded = mfLoad("{\"type\": \"nolt-soundset\",");
        mfExpectLines(loaded, {"Error: config file malformed - "}, "not JSON");
    }
}

TEST(Manifest, RevisionMustBeAnInt32)
{
    const struct {
        const char* value;
        std::optional<std::int32_t> stored;
    } cases[] = {
        {"3", 3},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},  // beyond 32 signed bits: not wrapped
        {"-2147483649", std::nullopt},
        {"2.0", std::nullopt},
        {"\"3\"", std::nullopt},
    };
    // Each case stores revision only when it is a JSON integer within the signed 32-bit range, so
    // 2147483648 (2^31) is refused rather than wrapped. 2.0 is refused despite being whole, and
    // "3" is refused as a string; every refusal logs "is not of type integer.".
    for (const auto& c : cases) {
        const MfLoaded loaded = mfLoad(std::string(R"({"type": "nolt-locale", "language": "x", "revision": )") +
                                       c.value + "}");
        const auto* stored = loaded.reader->getUserData<std::int32_t>("revision");
        ASSERT_EQ(stored != nullptr, c.stored.has_value()) << c.value << ": " << loaded.log;
        if (stored != nullptr) {
            EXPECT_EQ(*stored, *c.stored) << c.value;
        } else {
            EXPECT_NE(loaded.log.find("is not of type integer."), std::string::npos) << c.value << ": " << loaded.log;
        }
    }
}

TEST(Manifest, SubProductsAreAListWhetherGivenAsTextOrArray)
{
    // A single string and a one-element array both end up stored as the same vector of names.
    for (const char* given : {R"("Pads")", R"(["Pads"])"}) {
        const MfLoaded loaded = mfLoad(std::string(R"({"type": "nolt-soundset", "sub_product": )") + given + "}");
        const auto* names = loaded.reader->getUserData<std::vector<std::string>>("sub_product");
        ASSERT_NE(names, nullptr) << given;
        EXPECT_EQ(*names, Texts{"Pads"}) << given;
    }
}

// Version texts and their packed values; a conversion error is logged, a wrong number of parts
// is not.
TEST(Manifest, MinProductVersionPacks)
{
    // Parts are shifted to bits 16, 8 and 0 and combined with OR: "1.2.3" gives 0x10000 | 0x200 |
    // 0x3 = 0x10203. A large minor spills upward: "1.300" gives 0x10000 | 0x12C00 = 0x12C00,
    // because 300 << 8 already sets bit 16. Leading blanks, a plus sign and trailing letters in a
    // part are accepted, as in "3beta.1".
    const struct {
        const char* text;
        std::optional<std::uint32_t> packed;
        bool logged;
    } cases[] = {
        {"1.2.3", 0x10203u, false},  {"2", 0x20000u, false},       {"1.10", 0x10A00u, false},
        {"1.", 0x10000u, false},     {"1.300", 0x12C00u, false},  {" +1.2", 0x10200u, false},
        {"3beta.1", 0x30100u, false}, {"1.2.3.4", std::nullopt, false}, {"", std::nullopt, false},
        {"1..2", std::nullopt, true}, {"1.x", std::nullopt, true}, {"99999999999", std::nullopt, true},
        {"-1", 0xFFFF0000u, false},  // computed in unsigned 32 bits, never an overflow
    };
    for (const auto& c : cases) {
        std::string error;
        // The packer is called directly and through a loaded manifest, and both must agree on
        // every case.
        EXPECT_EQ(GS_FileArchive::packVersion(c.text, &error), c.packed) << '"' << c.text << '"';
        const MfLoaded loaded =
            mfLoad(std::string(R"({"type": "nolt-soundset", "min_product_version": ")") + c.text + "\"}");
        const auto* stored = loaded.reader->getUserData<std::uint32_t>("min_product_version");
        EXPECT_EQ(stored != nullptr, c.packed.has_value()) << c.text;
        if (stored != nullptr && c.packed) {
            EXPECT_EQ(*stored, *c.packed) << c.text;
        }
        // "creates exception" marks a logged conversion error; four parts or empty text give no
        // value but stay silent.
        const bool logged = loaded.log.find("creates exception") != std::string::npos;
        EXPECT_EQ(logged, c.logged) << c.text << ": " << loaded.log;
        if (c.logged) {
            EXPECT_NE(loaded.log.find(std::string("value '") + c.text + "' creates exception: '"), std::string::npos)
                << loaded.log;
        }
    }
}

// The manifest comes from outside: none is quiet, an oversized one is refused unread, and a ZIP
// set is read the same way as a folder.
TEST(Manifest, ZipSetsAndMissingOrOversizedManifests)
{
    const fs::path folder = gs::test::makeTempDir("manifest-zip");
    {
        // The ZIP holds only a directory entry and no manifest, so nothing is logged and the set
        // name falls back to the archive's file name.
        gs::test::writeZip(folder / "a.nolt-soundset", {{"Presets/", "", 0, false, false, true}});
        GS_FileArchive::ZIP::Reader reader;
        const std::string log = gs::test::captureLog([&] { EXPECT_TRUE(reader.load(folder / "a.nolt-soundset")); });
        EXPECT_EQ(log, "") << "no manifest: nothing logged";
        EXPECT_EQ(GS_FileArchive::soundSetName(reader), "a.nolt-soundset");
    }
    {
        gs::test::writeZip(folder / "b.nolt-soundset",
                           {{"config.json", R"({"type": "nolt-soundset", "title": "Bells", "sub_product": "Pads",
                              "manufacturer": "M", "main_product": "P", "min_product_version": "1.2",
                              "author": "a", "copyright": "c", "description": "d", "revision": 4,
                              "factory_content": "", "install_nks_content": ""})"}});
        GS_FileArchive::ZIP::Reader reader;
        const std::string log = gs::test::captureLog([&] { EXPECT_TRUE(reader.load(folder / "b.nolt-soundset")); });
        EXPECT_EQ(log, "") << "a complete manifest";
        // With a manifest, the set name comes from its title instead of the file name.
        EXPECT_EQ(GS_FileArchive::soundSetName(reader), "Bells");
        // "1.2" packs as 1 << 16 | 2 << 8 = 0x10200.
        EXPECT_EQ(*reader.getUserData<std::uint32_t>("min_product_version"), 0x10200u);
    }
    {
        GS_FileArchive::Limits small;
        // The 16-byte limit is smaller than the manifest written below, so it is refused with a
        // size message and no key is stored, while the load itself still succeeds.
        small.configBytes = 16;
        const fs::path set = gs::test::makeTempDir("manifest-big");
        std::ofstream(set / "config.json") << R"({"type": "nolt-soundset", "title": "Big"})";
        GS_FileArchive::DIR::Reader reader(small);
        const std::string log = gs::test::captureLog([&] { EXPECT_TRUE(reader.load(set)); });
        EXPECT_NE(log.find("is larger than 16 bytes"), std::string::npos) << log;
        EXPECT_FALSE(reader.hasUserData("title"));
    }
}

}  // namespace
