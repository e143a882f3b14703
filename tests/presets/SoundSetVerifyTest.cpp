/*
 * Checks the sound set verifier by building sources on disk, either a folder or a zip holding a
 * config.json manifest with preset, wavetable, tuning, documentation and preview files.
 * verifyArchive runs over them with a context that names the running sub-product and one module
 * short name. Each source yields one VerifyResult: its problems decide pass or fail, and its notes
 * record what was recognised, and both are compared text by text. Further cases cover how preset
 * keys are derived, how presets pair with their .nksfx counterparts and previews, damaged zip
 * entries, sources that cannot be read, and the worker thread that verifies every source before
 * packing any.
 */
#include "presets/GS_SoundSetVerify.h"

#include "platform/appkit/Workspace.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HostileZip.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GS_FileArchive::Progress;
using GS_FileArchive::ThreadContext;
using GS_FileArchive::VerifyResult;
using GS_FileArchive::VerifyThreadContext;

// The product the context runs as. Presets under Presets/ and then this folder are supported,
// while other product folders are not.
constexpr const char* kVfProduct = "Quorivane";

// Minimal preset text: a meta comment with Author and Bank, each value quoted on the line after
// its key, then the product and module lines. An empty author or bank gives the "requires ...
// name" problems, and another product gives the wrong-product problem.
std::string vfPreset(const std::string& author = "A", const std::string& bank = "B", const std::string& product = kVfProduct,
                     const std::string& module = "main")
{
    return "/*@Meta\nAuthor:\n'" + author + "'\nBank:\n'" + bank + "'\n*/\n#GS=" + product + "\n#cm=" + module + "\n";
}

std::string vfManifest(const std::string& extra = "")
{
    // Every required and optional key is present, so vfManifest() alone yields no problems.
    nlohmann::json manifest = nlohmann::json::parse(R"({"type": "nolt-soundset", "manufacturer": "Nolt",
        "main_product": "Quorivane", "sub_product": ["Quorivane"], "min_product_version": "1.2", "title": "Pads",
        "author": "a", "copyright": "c", "description": "d", "revision": 3})");
    // update replaces top-level keys, so an extra such as {"sub_product": 5} swaps one value. A
    // JSON object holds each key once, which is why the doubled-keys case is written as raw text.
    if (!extra.empty()) manifest.update(nlohmann::json::parse(extra));
    return manifest.dump();
}

void vfWrite(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Binary mode writes the content bytes unchanged.
    std::ofstream(path, std::ios::binary) << text;
}

// A folder source holding `files` (relative name → content).
fs::path vfFolder(const std::vector<std::pair<std::string, std::string>>& files, const std::string& name = "Pads")
{
    // The folder's name is the set's name. Wavetables must sit in a subfolder of that name, "Pads"
    // by default.
    const fs::path folder = gs::test::makeTempDir("sets") / name;
    fs::create_directories(folder);
    for (const auto& [file, content] : files) vfWrite(folder / file, content);
    return folder;
}

std::shared_ptr<VerifyThreadContext> vfContext()
{
    auto context = std::make_shared<VerifyThreadContext>();
    context->subProduct = kVfProduct;
    // Only "Osc" has a short name, so a module folder such as "Nowhere" cannot be resolved.
    context->moduleShortNames = {{"Osc", "Osc"}};
    return context;
}

// Verifies one source and returns its result, writing the overall pass flag to passed when asked.
// Exactly one result is expected; otherwise an empty one is returned so the caller still runs its
// own checks.
VerifyResult vfVerify(const fs::path& path, bool* passed = nullptr)
{
    auto context = vfContext();
    auto progress = std::make_shared<Progress>();
    const bool ok = GS_FileArchive::verifyArchive({path}, GS_FileArchive::Verbose::Quiet, progress, context);
    if (passed != nullptr) *passed = ok;
    EXPECT_EQ(context->results.size(), 1u);
    return context->results.empty() ? VerifyResult{} : context->results.front();
}

// Problems are compared as sets, so neither order nor repeats matter.
std::set<std::string> vfSet(const std::vector<std::string>& texts) { return {texts.begin(), texts.end()}; }

// A key drops the top folder and the product folder, collapses empty segments and strips up to two
// extensions. "Lead 2.0.nksfx" loses ".nksfx" and ".0", giving "Lead 2". "Lead 2.0.nksfx.ogg"
// loses ".ogg" and ".nksfx", giving "Lead 2.0".
TEST(SoundSetVerify, PresetKeysDropTheTopFoldersAndTwoExtensions)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Presets/P/BankA/Pad.qvp", "BankA/Pad"},
        {"NKS Previews/P/BankA/Pad.nksf.ogg", "BankA/Pad"},
        {"NKS Presets/P/Bank/Lead 2.0.nksfx", "Bank/Lead 2"},
        {"NKS Previews/P/Bank/Lead 2.0.nksfx.ogg", "Bank/Lead 2.0"},
        {"Presets/P/Pad.qvp", "Pad"},
        {"Presets//P/BankA//Pad.qvp", "BankA/Pad"},
        {"Presets/P/.hidden", ".hidden"},
        {"Presets/P", ""},
    };
    for (const auto& [entry, key] : cases) EXPECT_EQ(GS_FileArchive::presetKeyOfEntry(entry), fs::path(key)) << entry;
}

// A complete set passes, with its notes; the manifest's keys are checked one by one.
TEST(SoundSetVerify, ManifestKeysAreCheckedOneByOne)
{
    struct Case {
        const char* name;
        std::string manifest;
        std::vector<std::string> problems;   // exactly these (compared as sets)
        std::vector<std::string> notesHave;  // among the notes
    };
    // One correctly placed preset, so a broken sub_product also shows up as that preset's product
    // not being supported.
    const std::string preset = "Presets/Quorivane/Bank/a.qvp";
    const Case cases[] = {
        {"complete", vfManifest(), {}, {"'config.json' found.", "config: key 'type' has value 'nolt-soundset'.",
                                         "config: key 'sub_product' has values: ['Quorivane'].",
                                         "config: key 'min_product_version' has value '1.2'.", "config: key 'revision' has value '3'.",
                                         "preset 'Presets/Quorivane/Bank/a.qvp' (verified)"}},
        {"sub_product as a number", vfManifest(R"({"sub_product": 5})"),
         {"config: wrong type of key 'sub_product'.", "soundset has no key 'sub_product'.",
          "in path 'Presets/Quorivane/Bank/a.qvp' product 'Quorivane' not supported."},
         {}},
        {"two sub-products", vfManifest(R"({"sub_product": ["Quorivane", "Other"]})"), {},
         {"config: key 'sub_product' has values: ['Quorivane', 'Other']."}},
        {"optional keys missing", R"({"type": "nolt-soundset", "manufacturer": "m", "main_product": "Quorivane", "sub_product": "Quorivane",
            "min_product_version": "2", "title": "x", "revision": 1})",
         {}, {"config: key 'author' not set.", "config: key 'copyright' not set.", "config: key 'description' not set.",
              "config: key 'sub_product' has value 'Quorivane'."}},
        {"title missing, revision a text", R"({"type": "nolt-soundset", "manufacturer": "m", "main_product": "Quorivane",
            "sub_product": "Quorivane", "min_product_version": "2", "revision": "1", "author": 5})",
         {"config: missing key 'title'.", "config: key 'revision' is not of type integer.",
          "config: key 'author' is not of type string."},
         {}},
        {"doubled keys", R"({"type": "nolt-soundset", "type": "nolt-soundset", "manufacturer": "m", "main_product": "Quorivane", "sub_product": "Quorivane",
            "min_product_version": "2", "title": "x", "revision": 1, "revision": 2, "author": "a", "author": "b"})",
         {"config: key 'type' has 2 occurrences, but expected only once.",
          "config: key 'revision' has 2 occurrences, but expected only once.",
          "config: key 'author' has 2 occurrences, but none or once."},
         {}},
        {"not JSON", "{\"type\": ", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool passed = false;
        const VerifyResult result = vfVerify(vfFolder({{"config.json", c.manifest}, {preset, vfPreset()}}), &passed);
        // For malformed JSON only the fixed prefix of the first problem is compared, and the other
        // checks are skipped for that case.
        if (std::string(c.name) == "not JSON") {
            ASSERT_FALSE(result.problems.empty());
            EXPECT_EQ(result.problems.front().rfind("config: file malformed: '", 0), 0u) << result.problems.front();
            continue;
        }
        EXPECT_EQ(vfSet(result.problems), vfSet(c.problems));
        // A source passes exactly when it has no problems.
        EXPECT_EQ(passed, c.problems.empty());
        for (const auto& note : c.notesHave)
            EXPECT_NE(std::find(result.notes.begin(), result.notes.end(), note), result.notes.end()) << note;
    }
}

// min_product_version must be one to three dot-separated groups of digits. An empty group or a
// fourth group is a format problem, while a group holding other characters is reported as an
// invalid value.
TEST(SoundSetVerify, VersionTextsNeedOneToThreeNumberGroups)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2", nullptr},
        {"2.1", nullptr},
        {"2.1.0", nullptr},
        {"", "format"},
        {"2.", "format"},
        {".1", "format"},
        {"2..1", "format"},
        {"2.1.0.1", "format"},
        {"2.x", "invalid"},
    };
    for (const auto& [value, problem] : cases) {
        SCOPED_TRACE(value);
        // Each source holds only a manifest with min_product_version overwritten, so the version
        // is the only thing that can fail.
        const VerifyResult result = vfVerify(vfFolder({{"config.json", vfManifest(nlohmann::json{{"min_product_version", value}}.dump())}}));
        if (problem == nullptr) {
            EXPECT_TRUE(result.problems.empty()) << result.problems.front();
        } else if (std::string(problem) == "format") {
            EXPECT_EQ(result.problems, (std::vector<std::string>{"config: key 'min_product_version' value '" + std::string(value) +
                                                                 "' has not the correct format of 'x', 'x.x' or 'x.x.x'"}));
        } else {
            EXPECT_EQ(result.problems, (std::vector<std::string>{"config: key 'min_product_version' has invalid string value '" +
                                                                 std::string(value) + "'."}));
        }
    }
}

// Every file is checked against the layout of a sound set and the running product.
TEST(SoundSetVerify, FilesAreCheckedByFolderAndKind)
{
    struct Case {
        const char* file;
        std::string content;
        const char* finding;  // the one problem, or the note when it starts with "+"
    };
    // A valid preset that names another product.
    const std::string other = vfPreset("A", "B", "Elsewhere");
    // Presets need a product folder with a bank folder below it, and a bank folder named like the
    // product still counts as missing. Wavetables need the set's own subfolder. Extensions are
    // checked per folder, and an ogg preview must end in ".nksf.ogg" or ".nksfx.ogg".
    const Case cases[] = {
        {"Tunefiles/a.tun", "t", "+tunefile: 'Tunefiles/a.tun'"},
        {"Tunefiles/a.txt", "t", "'Tunefiles/a.txt' unknown file in directory"},
        {"Documentation/m.pdf", "p", "+documentation file: 'Documentation/m.pdf'"},
        {"Documentation/m.doc", "p", "'Documentation/m.doc' unknown or misplaced file"},
        {"Wavetables/Pads/w.wav", "w", "+wavetable file: 'Wavetables/Pads/w.wav'"},
        {"Wavetables/w.wav", "w", "'Wavetables/w.wav' requires a subfolder."},
        {"Wavetables/Keys/w.wav", "w", "'Wavetables/Keys/w.wav' requires subfolder of same name as soundset: 'Pads'."},
        {"Wavetables/Pads/w.mp3", "w", "'Wavetables/Pads/w.mp3' unknown or misplaced file"},
        {"readme.txt", "r", "'readme.txt' file not recognized"},
        {"Presets/Quorivane/a.qvp", vfPreset(), "'Presets/Quorivane/a.qvp' requires a subfolder."},
        {"Presets/Quorivane/Quorivane/a.qvp", vfPreset(), "'Presets/Quorivane/Quorivane/a.qvp' requires a subfolder."},
        {"Presets/Other/Bank/a.qvp", vfPreset(), "in path 'Presets/Other/Bank/a.qvp' product 'Other' not supported."},
        {"Presets/Quorivane/Bank/a.qvp", other,
         "'Presets/Quorivane/Bank/a.qvp' wrong product name, found: 'Elsewhere' expected: 'Quorivane'"},
        {"Presets/Quorivane/Bank/a.qvp", vfPreset("", "B"), "preset 'Presets/Quorivane/Bank/a.qvp' requires Author name."},
        {"Presets/Quorivane/Bank/a.qvp", vfPreset("A", ""), "preset 'Presets/Quorivane/Bank/a.qvp' requires Bank name."},
        {"Presets/Quorivane/Bank/a.txt", "text", "'Presets/Quorivane/Bank/a.txt' unknown or misplaced file"},
        {"Modules/Nowhere/a.qvp", vfPreset(), "'Modules/Nowhere/a.qvp' could not determine module shortname for 'Nowhere'."},
        {"NKS Presets/Quorivane/Bank/a.nksf", vfPreset(), "'NKS Presets/Quorivane/Bank/a.nksf' extension should be '.nksfx' but is '.nksf'"},
        {"NKS Presets/Quorivane/Bank/a.nksfx", vfPreset(), "+nks preset 'NKS Presets/Quorivane/Bank/a.nksfx' (verified)"},
        {"NKS Presets/Quorivane/Bank/a.ogg", "x", "'NKS Presets/Quorivane/Bank/a.ogg' unknown or misplaced file"},
        {"NKS Previews/Quorivane/Bank/a.wav", "x", "'NKS Previews/Quorivane/Bank/a.wav' unknown file in directory"},
        {"NKS Previews/Quorivane/Bank/a.ogg", "x",
         "'NKS Previews/Quorivane/Bank/a.ogg' ogg file requires extension '.nksf.ogg' or '.nksfx.ogg'"},
        {"Presets/Quorivane/Bank/.DS_Store", "finder", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const VerifyResult result =
            vfVerify(vfFolder({{"config.json", vfManifest()}, {c.file, c.content}, {"Presets/Quorivane/Bank/Empty.qvp", ""}}));
        // No finding means nothing is reported at all, as for a ".DS_Store" in a folder source.
        if (c.finding == nullptr) {
            EXPECT_TRUE(result.problems.empty()) << result.problems.front();
        } else if (c.finding[0] == '+') {
            EXPECT_TRUE(result.problems.empty()) << result.problems.front();
            EXPECT_NE(std::find(result.notes.begin(), result.notes.end(), std::string(c.finding + 1)), result.notes.end());
        } else {
            // Otherwise the finding must be the only problem.
            EXPECT_EQ(result.problems, (std::vector<std::string>{c.finding}));
        }
    }
    // In an archive a ".DS_Store" is a file like any other.
    const fs::path archive = gs::test::makeTempDir("sets") / "Pads.nolt-soundset";
    // In a zip the same file sits at the top level and is not recognised.
    gs::test::writeZip(archive, {{"config.json", vfManifest()}, {".DS_Store", "finder"}});
    EXPECT_EQ(vfVerify(archive).problems, (std::vector<std::string>{"'.DS_Store' file not recognized"}));
}

// Presets, NKS presets and previews must correspond per product.
TEST(SoundSetVerify, NksContentCorrespondsToThePresets)
{
    const std::string p = vfPreset();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> problems;
    };
    // Presets pair with their .nksfx counterparts by name alone, across banks, while counterparts
    // and previews pair by their whole key. A name used twice is a problem. A dot in a name can
    // split keys apart, as "Lead 2" does against "Lead 2.0". Previews beside presets that have no
    // counterparts at all give one problem for the product.
    const Case cases[] = {
        {"names pair across banks, keys pair whole",
         {{"Presets/Quorivane/BankA/Pad.qvp", p}, {"NKS Presets/Quorivane/BankB/Pad.nksfx", p},
          {"NKS Previews/Quorivane/BankB/Pad.nksfx.ogg", "o"}},
         {}},
        {"a name used twice", {{"Presets/Quorivane/BankA/Pad.qvp", p}, {"Presets/Quorivane/BankB/Pad.qvp", p}},
         {"preset name 'Pad' is not unique, appears 2 times."}},
        {"dots in names",
         {{"Presets/Quorivane/Bank/Lead 2.qvp", p}, {"NKS Presets/Quorivane/Bank/Lead 2.0.nksfx", p},
          {"NKS Previews/Quorivane/Bank/Lead 2.0.nksfx.ogg", "o"}},
         {"NKS preset 'Bank/Lead 2' has no NKS preview", "NKS preview 'Bank/Lead 2.0' has no NKS preset counterpart"}},
        {"unpaired presets",
         {{"Presets/Quorivane/Bank/A.qvp", p}, {"NKS Presets/Quorivane/Bank/B.nksfx", p}},
         {"preset 'Bank/A' has no NKS preset counterpart", "NKS preset 'Bank/B' has no preset counterpart"}},
        {"previews without NKS presets",
         {{"Presets/Quorivane/Bank/A.qvp", p}, {"NKS Previews/Quorivane/Bank/A.nksfx.ogg", "o"}},
         {"Archive contains nolt presets and NKS previews for product Quorivane, but no NKS presets"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = c.files;
        // Each source gets a complete manifest.
        files.emplace_back("config.json", vfManifest());
        EXPECT_EQ(vfSet(vfVerify(vfFolder(files)).problems), vfSet(c.problems));
    }
    // Products compared across the maps.
    GS_FileArchive::VerifyResult result;
    // Called directly with maps from product to names. Products in the third argument that are
    // missing from the fourth are listed in one problem, joined with ", ".
    GS_FileArchive::checkNKSContent(result, {}, {{"A", {"x"}}, {"B", {"y"}}, {"C", {"z"}}}, {{"A", {"x"}}}, {});
    EXPECT_EQ(result.problems, (std::vector<std::string>{"products B, C have no NKS previews"}));
    result = {};
    GS_FileArchive::checkNKSContent(result, {}, {{"A", {"x"}}, {"B", {"y"}}}, {{"A", {"x"}}}, {});
    // A single missing product is phrased in the singular.
    EXPECT_EQ(result.problems, (std::vector<std::string>{"product B has no NKS previews"}));
    result = {};
    // An empty fourth map reports nothing.
    GS_FileArchive::checkNKSContent(result, {}, {{"A", {"x"}}, {"B", {"y"}}}, {}, {});
    EXPECT_TRUE(result.problems.empty());
}

// Every file of an archive is read, so that its CRC is checked, whatever its kind: damaged
// entries are problems, while the layout checks of each still run.
TEST(SoundSetVerify, DamagedEntriesOfEveryKindAreProblems)
{
    const fs::path archive = gs::test::makeTempDir("sets") / "Pads.nolt-soundset";
    // One damaged entry per kind (documentation, wavetable, preset and tuning file), each placed
    // where it would otherwise be valid.
    const std::vector<std::string> damaged{"Documentation/m.txt", "Wavetables/Pads/w.wav",
                                           "Presets/Quorivane/Bank/Pad.qvp", "Tunefiles/a.tun"};
    std::vector<gs::test::ZipEntrySpec> entries{{"config.json", vfManifest()},
                                                {"Presets/Quorivane/Bank/Fine.qvp", vfPreset()}};
    for (const std::string& name : damaged) {
        // The damaged preset holds real preset text, so the read failure is the only thing wrong
        // with it.
        gs::test::ZipEntrySpec entry{name, name == damaged[2] ? vfPreset() : "some bytes"};
        // Stored without compression, so changing a data byte leaves the zip readable while the
        // entry's CRC no longer matches.
        entry.stored = true;
        entries.push_back(entry);
    }
    gs::test::writeZip(archive, entries);
    gs::test::ZipPatcher patcher(archive);
    for (const std::string& name : damaged) patcher.flipDataByte(name, 2);
    patcher.save();

    VerifyResult result;
    gs::test::captureLog([&] { result = vfVerify(archive); });
    std::vector<std::string> expected;
    // Each damaged entry gives exactly one "could not be loaded" problem.
    for (const std::string& name : damaged) expected.push_back("'" + name + "' could not be loaded.");
    EXPECT_EQ(vfSet(result.problems), vfSet(expected));
    // The damaged entries are still noted by kind, so the layout checks ran on them, and the
    // intact preset is verified.
    for (const char* note : {"documentation file: 'Documentation/m.txt'", "tunefile: 'Tunefiles/a.tun'",
                             "wavetable file: 'Wavetables/Pads/w.wav'", "preset 'Presets/Quorivane/Bank/Fine.qvp' (verified)"})
        EXPECT_NE(std::find(result.notes.begin(), result.notes.end(), note), result.notes.end()) << note;
}

TEST(SoundSetVerify, SourcesThatCannotBeReadAreProblemsOfTheirOwn)
{
    const fs::path sets = gs::test::makeTempDir("sets");
    // A missing path without an archive extension and a missing .zip each give one problem, worded
    // differently.
    EXPECT_EQ(vfVerify(sets / "nothing").problems,
              (std::vector<std::string>{"'" + (sets / "nothing").string() + "' has not archive format or doesn't exists."}));
    EXPECT_EQ(vfVerify(sets / "missing.zip").problems,
              (std::vector<std::string>{"'" + (sets / "missing.zip").string() + "' failed to load."}));
    const VerifyResult bare = vfVerify(vfFolder({{"Documentation/m.pdf", "p"}}));
    // A folder without a manifest lacks config.json and therefore sub_product as well, yet its
    // documentation is still noted.
    EXPECT_EQ(vfSet(bare.problems), vfSet({"config: file 'config.json' not found", "soundset has no key 'sub_product'."}));
    EXPECT_EQ(bare.notes, (std::vector<std::string>{"documentation file: 'Documentation/m.pdf'"}));
    // No paths: nothing fails.
    auto context = vfContext();
    // An empty source list passes, since nothing can fail.
    EXPECT_TRUE(GS_FileArchive::verifyArchive({}, GS_FileArchive::Verbose::Quiet, std::make_shared<Progress>(), context));
}

// The worker packs only when every source passed; the logs go beside the sources and only the
// failing one is opened.
TEST(SoundSetVerify, TheWorkerPacksOnlyWhenEverySourcePasses)
{
    std::vector<std::string> opened;
    // Records the paths that would be opened instead of opening them; the previous handler is
    // restored at the end.
    const auto previous = gs::plat::setDocumentHandler([&opened](const std::string& path) {
        opened.push_back(path);
        return std::error_code();
    });
    // Two runs over two fresh sets. In the first, a stray file makes "Keys" fail while "Pads"
    // passes.
    for (const bool oneFails : {true, false}) {
        SCOPED_TRACE(oneFails);
        const fs::path sets = gs::test::makeTempDir("sets");
        for (const char* name : {"Pads", "Keys"}) {
            vfWrite(sets / name / "config.json", vfManifest(nlohmann::json{{"title", name}}.dump()));
            vfWrite(sets / name / "Presets/Quorivane/Bank/a.qvp", vfPreset());
        }
        // A top-level text file is not recognised, which is enough to fail the set.
        if (oneFails) vfWrite(sets / "Keys" / "stray.txt", "x");
        opened.clear();
        auto context = vfContext();
        context->verifyOnly = 0;
        auto progress = std::make_shared<Progress>();
        std::string threadName;
        gs::test::captureLog([&] {
            // The thread's name is read after verifyThreadMain returns, so it tells whether the
            // run ended in verifying or went on to packing.
            context->start([sets, progress, context, &threadName] {
                GS_FileArchive::verifyThreadMain(GS_FileArchive::Type::SoundSet, {sets / "Pads", sets / "Keys"},
                                                 GS_FileArchive::Verbose::Quiet, progress, context);
                char name[32] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                threadName = name;
            });
            // Waits until the worker finishes or asks for something; the join must succeed, which
            // shows that it finished.
            context->waitForRequestOrFinish();
            EXPECT_TRUE(context->joinIfFinished());
        });
        // Progress ends aborted in both runs.
        EXPECT_TRUE(progress->isAborted());
        ASSERT_EQ(context->results.size(), 2u);
        // Each source gets a log file beside it, whether it passed or not.
        EXPECT_TRUE(fs::is_regular_file(sets / "Pads.nolt-soundset-log.txt"));
        EXPECT_TRUE(fs::is_regular_file(sets / "Keys.nolt-soundset-log.txt"));
        if (oneFails) {
            EXPECT_EQ(threadName, "verify-soundarc");
            // Nothing is packed when any source fails, not even "Pads".
            EXPECT_FALSE(fs::exists(sets / "Pads.nolt-soundset")) << "nothing is packed, not even what passed";
            EXPECT_FALSE(fs::exists(sets / "Keys.nolt-soundset"));
            // Only the failing set's log is handed to the document handler.
            EXPECT_EQ(opened, (std::vector<std::string>{(sets / "Keys.nolt-soundset-log.txt").string()}));
        } else {
            EXPECT_EQ(threadName, "pack-archive");
            EXPECT_TRUE(fs::is_regular_file(sets / "Pads.nolt-soundset"));
            EXPECT_TRUE(fs::is_regular_file(sets / "Keys.nolt-soundset"));
            EXPECT_TRUE(opened.empty());
            // The last progress message names the last set packed.
            EXPECT_EQ(progress->getLastMessage(), "soundset 'Keys' packed");
        }
    }
    gs::plat::setDocumentHandler(previous);
}

}  // namespace
