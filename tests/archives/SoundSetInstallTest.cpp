#include "archives/GS_SoundSetInstall.h"

#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "platform/fsevents/OwnWrites.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HostileZip.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GS_FileArchive::InstallThreadContext;
using GS_FileArchive::Progress;
using GS_FileArchive::ThreadContext;
using gs::test::ZipEntrySpec;

constexpr const char* kMaker = "Nolt";
constexpr const char* kProduct = "Quorivane";
constexpr const char* kModule = "Pads";

std::string ssiRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ssiWrite(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

fs::path ssiFolder(SDirectoryType type, int domain, const char* sub = kModule)
{
    const auto found = SFindDirectory(type, domain, kMaker, kProduct, sub, SDirectoryMode::AllowMissing);
    EXPECT_TRUE(found.has_value());
    return found ? fs::path(found->string()) : fs::path();
}

// Every item below `root` with its content (folders as "/"), hidden temporaries included.
std::map<std::string, std::string> ssiSnapshot(const fs::path& root)
{
    std::map<std::string, std::string> items;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        items[name] = it->is_directory() ? "/" : (it->is_regular_file() ? ssiRead(it->path()) : "?");
    }
    return items;
}

std::string ssiManifest(const std::string& title, int revision = 1, const std::string& extra = "")
{
    nlohmann::json manifest = nlohmann::json::parse(R"({"type": "nolt-soundset", "manufacturer": "Nolt",
        "main_product": "Quorivane", "sub_product": ["Pads"], "min_product_version": "1.2", "author": "a",
        "copyright": "c", "description": "d", "factory_content": "yes"})");
    manifest.update(nlohmann::json{{"title", title}, {"revision", revision}});
    if (!extra.empty()) manifest.update(nlohmann::json::parse(extra));
    return manifest.dump();
}

// A whole sound set: every kind of content, and what must never be installed.
std::vector<ZipEntrySpec> ssiFullSet(const std::string& title, int revision = 1, const std::string& presetA = "A1")
{
    return {
        {"config.json", ssiManifest(title, revision, R"({"install_nks_content": ""})")},
        {"Presets/", "", 0, false, false, true},
        {"Presets/Pads/", "", 0, false, false, true},
        {"Presets/Pads/BankA/", "", 0, false, false, true},
        {"Presets/Pads/BankA/a.qvp", presetA},
        {"Presets/Pads/BankA/b.qvp", "B1"},
        {"Presets/Pads/BankA/empty.qvp", ""},
        {"Presets/Pads/BankA/info.plist", "plist"},
        {"Presets/Pads/BankA/layout.xml", "xml"},
        {"Presets/Pads/BankA/.hidden.qvp", "hidden"},
        {"__MACOSX/Presets/a.qvp", "fork"},
        {"NKS Presets/Pads/BankA/a.nksf", "NKS"},
        {"NKS Previews/Pads/BankA/", "", 0, false, false, true},
        {"NKS Previews/Pads/BankA/a.nksf.ogg", "OGG"},
        {"Documentation/Manual.pdf", "PDF"},
        {"Modules/x/mod.bin", "MOD"},
        {"Wavetables/w.wav", "WAV"},
        {"Tunefiles/t.tun", "TUN"},
        {"readme.txt", "top level: no place"},
    };
}

struct SsiRun {
    bool completed = false;
    std::string lastMessage;
    std::string log;
    std::string threadName;
    std::string messageAtCompletion;
    float percentAtCompletion = -1;
    bool aborted = false;
    std::int32_t current = -1;
    std::int32_t total = -1;
    std::vector<std::int32_t> states;
};

std::shared_ptr<InstallThreadContext> ssiContext(std::int32_t mode = ThreadContext::Replace)
{
    auto context = std::make_shared<InstallThreadContext>();
    context->manufacturer = kMaker;
    context->mainProduct = kProduct;
    context->subProduct = kModule;
    context->overwriteMode = mode;
    context->finalizeAction = [] {};
    return context;
}

// Runs the worker on its own thread with a pump standing in for the receiver's timer.
SsiRun ssiInstall(const std::vector<fs::path>& paths, const std::shared_ptr<InstallThreadContext>& context,
                  GS_FileArchive::Verbose verbose = GS_FileArchive::Verbose::Quiet)
{
    SsiRun run;
    auto progress = std::make_shared<Progress>();
    run.log = gs::test::captureLog([&] {
        bool completionCalled = false;
        GS_FileArchive::InstallCompletion completion = [&](InstallThreadContext*, Progress* reported) {
            completionCalled = true;
            run.messageAtCompletion = reported->getLastMessage();
            run.percentAtCompletion = reported->getProgress();
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            run.threadName = name;
        };
        context->start([paths, verbose, progress, context, completion] {
            GS_FileArchive::installThreadMain(paths, verbose, progress, context, completion);
        });
        const auto recordState = [&] {
            const std::int32_t state = context->state.load();
            if (run.states.empty() || run.states.back() != state) run.states.push_back(state);
        };
        for (;;) {
            context->waitForRequestOrFinish();
            recordState();
            if (!context->answerRequest() && context->joinIfFinished()) break;
        }
        run.completed = completionCalled;
    });
    run.lastMessage = progress->getLastMessage();
    run.aborted = progress->isAborted();
    run.current = progress->getCurrent();
    run.total = progress->getTotal();
    return run;
}

fs::path ssiReceipt(const std::string& title)
{
    return ssiFolder(SDirectoryType::Receipts, kUserDomain, "") / (title + ".json");
}

void ssiSetTime(const fs::path& path, std::time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class SoundSetInstall : public testing::Test {
protected:
    fs::path sets = gs::test::makeTempDir("sets");
    fs::path presets = ssiFolder(SDirectoryType::ProductPresets, kUserDomain);
    fs::path nks = ssiFolder(SDirectoryType::NksPresets, kLocalDomain);

    fs::path zipSet(const std::string& name, const std::vector<ZipEntrySpec>& entries)
    {
        const fs::path path = sets / (name + ".nolt-soundset");
        fs::remove(path);
        gs::test::writeZip(path, entries);
        return path;
    }
};

// A complete set lands in the folder map's places, and nothing else is installed.
TEST_F(SoundSetInstall, AZipSetLandsInTheFolderMap)
{
    const fs::path set = zipSet("Bells", ssiFullSet("Bells"));
    const auto context = ssiContext();
    const std::int64_t before = std::time(nullptr);
    const SsiRun run = ssiInstall({set}, context);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.aborted);
    EXPECT_EQ(run.lastMessage, "soundsets installed") << run.log;
    EXPECT_EQ(run.messageAtCompletion, "'Bells' installed");
    EXPECT_EQ(run.percentAtCompletion, 100.0f);
    EXPECT_EQ(run.current, 0);
    EXPECT_EQ(run.total, 0);
    EXPECT_EQ(run.states.back(), ThreadContext::Finished);
    EXPECT_EQ(run.threadName, "install-soundar");
    EXPECT_EQ(context->errorCount, 0) << context->firstError;

    const fs::path doc = ssiFolder(SDirectoryType::Documentation, kLocalDomain);
    const std::map<fs::path, std::string> placed{
        {presets / "BankA/a.qvp", "A1"},
        {presets / "BankA/b.qvp", "B1"},
        {presets / "BankA/empty.qvp", ""},
        {nks / "BankA/a.nksf", "NKS"},
        {nks / "BankA/.previews/a.nksf.ogg", "OGG"},
        {doc / "Manual.pdf", "PDF"},
        {ssiFolder(SDirectoryType::Modules, kLocalDomain) / "x/mod.bin", "MOD"},
        {ssiFolder(SDirectoryType::Wavetables, kLocalDomain) / "w.wav", "WAV"},
        {ssiFolder(SDirectoryType::Tunefiles, kLocalDomain) / "t.tun", "TUN"},
    };
    for (const auto& [path, content] : placed) {
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(ssiRead(path), content) << path;
    }
    EXPECT_TRUE(fs::is_regular_file(presets / "BankA/empty.qvp")) << "an empty file stays a file";
    EXPECT_TRUE(fs::is_directory(nks / "BankA/.previews"));
    EXPECT_TRUE(fs::path(presets).string().rfind(std::getenv("HOME"), 0) == 0) << "presets are the user's";
    EXPECT_TRUE(doc.string().rfind((gs::test::sandboxRoot() / "machine").string(), 0) == 0) << doc;

    // Nothing else: the sandbox holds exactly these files besides the receipt.
    std::set<std::string> files;
    for (const auto& [name, content] : ssiSnapshot(gs::test::sandboxRoot()))
        if (content != "/" && name.rfind("sets", 0) != 0 && name.find("/sets") == std::string::npos) files.insert(name);
    std::set<std::string> expected;
    for (const auto& [path, content] : placed) expected.insert(path.lexically_relative(gs::test::sandboxRoot()).generic_string());
    expected.insert(ssiReceipt("Bells").lexically_relative(gs::test::sandboxRoot()).generic_string());
    for (auto it = files.begin(); it != files.end();)
        it = expected.count(*it) != 0 || it->find(".nolt-soundset") != std::string::npos ? files.erase(it) : std::next(it);
    EXPECT_TRUE(files.empty()) << "unexpected: " << *files.begin();

    // Placed files are the process's own writes, so a watching database stays quiet.
    EXPECT_TRUE(gs::plat::fsevents::isOwnWrite((presets / "BankA/a.qvp").string()));
    EXPECT_EQ(context->newPresets.size(), 3u);
    EXPECT_TRUE(context->replacedPresets.empty());
    EXPECT_EQ(context->moduleFolders, (std::unordered_set<std::string>{"x"}));
    EXPECT_EQ(context->installedTitles, (std::vector<std::string>{"Bells"}));

    const auto receipt = nlohmann::json::parse(ssiRead(ssiReceipt("Bells")));
    EXPECT_EQ(receipt.size(), 8u);
    EXPECT_EQ(receipt["title"], "Bells");
    EXPECT_EQ(receipt["sub_product"], kModule);
    EXPECT_EQ(receipt["manufacturer"], kMaker);
    EXPECT_EQ(receipt["main_product"], kProduct);
    EXPECT_EQ(receipt["revision"], 1);
    EXPECT_EQ(receipt["min_product_version"], 0x10200);
    EXPECT_LE(before, receipt["LastInstallDateStarted"].get<std::int64_t>());
    EXPECT_LE(receipt["LastInstallDateStarted"].get<std::int64_t>(), receipt["LastInstallDateFinished"].get<std::int64_t>());
    EXPECT_EQ(ssiRead(ssiReceipt("Bells")).substr(0, 6), "{\n    ") << "four blanks of indentation";
}

// A second run trusts the files untouched since the receipt; a new revision of the set is
// compared, so its changed files install.
TEST_F(SoundSetInstall, ASecondRunFindsEverythingInstalledUnlessTheRevisionChanged)
{
    const fs::path set = zipSet("Bells", ssiFullSet("Bells"));
    ssiInstall({set}, ssiContext());
    struct stat first {};
    ASSERT_EQ(::stat((presets / "BankA/a.qvp").c_str(), &first), 0);

    const auto again = ssiContext();
    const SsiRun second = ssiInstall({set}, again, GS_FileArchive::Verbose::Notes);
    EXPECT_EQ(second.lastMessage, "soundset already installed") << second.log;
    EXPECT_NE(second.log.find("skipping identical file Presets/Pads/BankA/a.qvp."), std::string::npos) << second.log;
    EXPECT_FALSE(again->modifiedFilesFound);
    struct stat after {};
    ASSERT_EQ(::stat((presets / "BankA/a.qvp").c_str(), &after), 0);
    EXPECT_EQ(first.st_ino, after.st_ino) << "an identical file is left alone";

    // Same names, same times, new content under a new revision.
    const fs::path revised = zipSet("Bells", ssiFullSet("Bells", 2, "A2"));
    const auto third = ssiContext();
    const SsiRun run = ssiInstall({revised}, third);
    EXPECT_EQ(ssiRead(presets / "BankA/a.qvp"), "A2") << run.log;
    EXPECT_EQ(ssiRead(presets / "BankA/b.qvp"), "B1");
    EXPECT_EQ(nlohmann::json::parse(ssiRead(ssiReceipt("Bells")))["revision"], 2);
}

// A preset edited after the install differs: it is a conflict, and the answer decides.
TEST_F(SoundSetInstall, AnEditedPresetIsBackedUpReplacedSkippedOrKeptByTheAnswer)
{
    const fs::path set = zipSet("Bells", ssiFullSet("Bells"));
    const struct {
        std::int32_t mode;
        const char* answer;     // for Ask
        const char* afterwards; // the preset's content
        bool backedUp;
        bool completed;
        const char* logged;
    } cases[] = {
        {ThreadContext::Replace, "", "A1", true, true, ""},
        {ThreadContext::Ask, "Replace", "A1", true, true, "installing soundset overwriting 1 of "},
        {ThreadContext::Ask, "Skip", "edited", false, true, "installing soundset skipping 1 of "},
        {ThreadContext::Ask, "Stop", "edited", false, false, "installing soundset aborted by user. 1 of "},
        {ThreadContext::Ask, "", "edited", false, false, "aborted by user"},  // no answer stops
        {ThreadContext::Delete, "", "A1", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.answer);
        fs::remove_all(presets);
        fs::remove_all(ssiFolder(SDirectoryType::Backups, kUserDomain));
        ssiInstall({set}, ssiContext());
        const auto receiptBefore = ssiRead(ssiReceipt("Bells"));
        const std::int64_t finished = nlohmann::json::parse(receiptBefore)["LastInstallDateFinished"];
        ssiWrite(presets / "BankA/a.qvp", "edited");
        ssiSetTime(presets / "BankA/a.qvp", finished + 100);

        const auto context = ssiContext(c.mode);
        const auto mainThread = std::this_thread::get_id();
        bool askedOnMain = false;
        if (c.mode == ThreadContext::Ask && *c.answer != '\0')
            context->askReplace = [&](const std::string& message, const std::string& informative,
                                      const std::vector<std::string>& buttons) {
                askedOnMain = std::this_thread::get_id() == mainThread;
                EXPECT_EQ(message, "Items already exist in the location. Do you want to replace them?");
                EXPECT_EQ(informative, "Replaced files will loose all user defined edits and tags.");
                EXPECT_EQ(buttons, (std::vector<std::string>{"Replace", "Skip", "Stop"}));
                return std::string(c.answer);
            };
        const SsiRun run = ssiInstall({set}, context);
        EXPECT_EQ(ssiRead(presets / "BankA/a.qvp"), c.afterwards) << run.log;
        EXPECT_TRUE(context->modifiedFilesFound);
        EXPECT_EQ(run.completed, c.completed);
        EXPECT_TRUE(run.aborted);
        EXPECT_EQ(run.states.back(), ThreadContext::Finished);
        if (*c.answer != '\0') {
            EXPECT_TRUE(askedOnMain);
        }
        if (*c.logged != '\0') {
            EXPECT_NE(run.log.find(c.logged), std::string::npos) << run.log;
        }
        EXPECT_EQ(context->backedUpFiles, c.backedUp ? 1 : 0);
        const fs::path backups = ssiFolder(SDirectoryType::Backups, kUserDomain);
        std::vector<fs::path> folders;
        if (fs::is_directory(backups))
            for (const auto& item : fs::directory_iterator(backups)) folders.push_back(item.path());
        if (c.backedUp) {
            ASSERT_EQ(folders.size(), 1u);
            const std::string name = folders[0].filename().string();
            EXPECT_EQ(name.front(), 'Y');
            EXPECT_NE(name.find("-install-Bells"), std::string::npos) << name;
            EXPECT_EQ(ssiRead(folders[0] / "Presets/Pads/BankA/a.qvp"), "edited");
            EXPECT_EQ(context->replacedPresets, (std::vector<std::string>{(presets / "BankA/a.qvp").string()}));
        } else {
            EXPECT_TRUE(folders.empty());
        }
        if (!c.completed) {
            EXPECT_EQ(ssiRead(ssiReceipt("Bells")), receiptBefore) << "a stopped run records nothing";
            EXPECT_NE(run.lastMessage, "soundsets installed");
        }
        // Nothing hidden is left behind in the destination roots.
        for (const auto& [name, content] : ssiSnapshot(presets)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// The free-byte figure a test hands the installer (below zero: none to be had), and the paths
// the installer asked it for, which the worker writes while the test waits.
std::atomic<std::int64_t> ssiFreeBytes{-1};
std::mutex ssiAskedMutex;
std::set<std::string> ssiAsked;

std::optional<GS_FileArchive::VolumeSpace> ssiFakeSpace(const fs::path& path)
{
    {
        std::lock_guard<std::mutex> lock(ssiAskedMutex);
        ssiAsked.insert(path.string());
    }
    const std::int64_t bytes = ssiFreeBytes.load();
    if (bytes < 0) return std::nullopt;
    return GS_FileArchive::VolumeSpace{static_cast<std::uint64_t>(bytes), 4096, {}};
}

// A destination volume without room for the set and its reserve refuses the whole set before
// anything is staged: one line, the run's first error, and the sandbox (presets, machine
// folders, backups, receipt) as it was. A figure that cannot be had refuses nothing. The revised
// set writes one small preset, staged in a folder of its own: a block each and the least
// reserve, 1 MiB. A run whose other set fits (one preset, no folder) ends saying how many sets
// went in and which one did not, and why.
TEST_F(SoundSetInstall, AVolumeWithoutRoomRefusesTheSetBeforeAnythingIsStaged)
{
    struct Restore {
        ~Restore() { GS_FileArchive::setVolumeSpaceSource(nullptr); }
    } restore;
    constexpr std::int64_t kMiB = std::int64_t{1} << 20;
    const fs::path first = zipSet("Bells", ssiFullSet("Bells"));
    const fs::path revised = zipSet("Bells 2", ssiFullSet("Bells", 2, "A2"));
    const fs::path fits = zipSet("Keys", {{"config.json", ssiManifest("Keys")}, {"Presets/Pads/k.qvp", "K"}});
    const struct {
        const char* label;
        bool fake;
        std::int64_t freeBytes;
        bool keysFirst;       // the run installs "Keys" before the revised set
        const char* refusal;  // empty: the set installs
        const char* end;      // the run's last progress line
    } cases[] = {
        {"the volume's own figure", false, 0, false, "", "soundsets installed"},
        {"no figure to be had", true, -1, false, "", "soundsets installed"},
        {"room to spare", true, std::int64_t{1} << 40, false, "", "soundsets installed"},
        {"room for the set and its reserve", true, kMiB + 2 * 4096, false, "", "soundsets installed"},
        {"a byte short of that", true, kMiB + 2 * 4096 - 1, false,
         "Not enough disk space to install 'Bells': 2 MB needed, 1 MB free", "could not install soundset"},
        {"nothing free", true, 0, false, "Not enough disk space to install 'Bells': 2 MB needed, 0 MB free",
         "could not install soundset"},
        {"a byte short, after a set that fits", true, kMiB + 2 * 4096 - 1, true,
         "Not enough disk space to install 'Bells': 2 MB needed, 1 MB free",
         "1 of 2 soundsets installed; 'Bells' was not: not enough disk space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(presets);
        fs::remove_all(gs::test::sandboxRoot() / "machine");
        fs::remove_all(ssiFolder(SDirectoryType::Backups, kUserDomain));
        fs::remove(ssiReceipt("Bells"));
        fs::remove(ssiReceipt("Keys"));
        GS_FileArchive::setVolumeSpaceSource(nullptr);
        ASSERT_EQ(ssiInstall({first}, ssiContext()).lastMessage, "soundsets installed");
        // An edited preset, so that a run that went ahead would back it up and replace it.
        ssiWrite(presets / "BankA/a.qvp", "edited");
        const std::string receipt = ssiRead(ssiReceipt("Bells"));
        const auto before = ssiSnapshot(gs::test::sandboxRoot());

        ssiFreeBytes = c.freeBytes;
        {
            std::lock_guard<std::mutex> lock(ssiAskedMutex);
            ssiAsked.clear();
        }
        if (c.fake) GS_FileArchive::setVolumeSpaceSource(&ssiFakeSpace);
        const auto context = ssiContext();
        const auto paths = c.keysFirst ? std::vector<fs::path>{fits, revised} : std::vector<fs::path>{revised};
        const SsiRun run = ssiInstall(paths, context);
        GS_FileArchive::setVolumeSpaceSource(nullptr);
        {
            std::lock_guard<std::mutex> lock(ssiAskedMutex);
            if (c.fake) {
                EXPECT_EQ(ssiAsked.count(presets.string()), 1u) << "the presets' root is asked";
            }
        }
        EXPECT_EQ(run.lastMessage, c.end) << run.log;
        if (*c.refusal == '\0') {
            EXPECT_EQ(context->errorCount, 0) << context->firstError;
            EXPECT_EQ(ssiRead(presets / "BankA/a.qvp"), "A2") << run.log;
            EXPECT_EQ(nlohmann::json::parse(ssiRead(ssiReceipt("Bells")))["revision"], 2);
            continue;
        }
        EXPECT_EQ(context->errorCount, 1);
        EXPECT_EQ(context->firstError, c.refusal);
        const std::string line = std::string(c.refusal) + "\n";
        EXPECT_NE(run.log.find(line), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find(line), run.log.rfind(line)) << "one line: " << run.log;
        EXPECT_EQ(context->backedUpFiles, 0);
        EXPECT_EQ(ssiRead(ssiReceipt("Bells")), receipt);
        auto after = ssiSnapshot(gs::test::sandboxRoot());
        if (c.keysFirst) {
            for (const fs::path& keys : {presets / "k.qvp", ssiReceipt("Keys")})
                EXPECT_EQ(after.erase(keys.lexically_relative(gs::test::sandboxRoot()).generic_string()), 1u) << keys;
        }
        EXPECT_EQ(after, before) << "nothing staged, moved or recorded";
    }
}

// What a set asks of a volume: its files in whole blocks, a block per folder and a reserve that
// grows with them from 1 MiB to 64 MiB; and, where the volume counts them, a file or folder each
// with a reserve from 64 to 65,536.
TEST(SpaceShortfall, ASetNeedsItsBlocksAndAReserveThatGrowsWithIt)
{
    using GS_FileArchive::SpaceDemand;
    using GS_FileArchive::VolumeSpace;
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    const auto files = [](std::size_t count, std::uint64_t size) { return std::vector<std::uint64_t>(count, size); };
    const struct {
        const char* label;
        VolumeSpace space;
        SpaceDemand demand;
        const char* shortfall;  // empty: it fits
    } cases[] = {
        {"a set of 2 kB on 6 MB free", {6 * kMiB, 4096, 1000}, {{1500, 500, 2}, 2}, ""},
        {"... with the least reserve to spare", {kMiB + 5 * 4096, 4096, {}}, {{1500, 500, 2}, 2}, ""},
        {"... a byte short of it", {kMiB + 5 * 4096 - 1, 4096, {}}, {{1500, 500, 2}, 2}, "2 MB needed, 1 MB free"},
        {"empty files take no block", {kMiB + 4096, 4096, {}}, {files(100, 0), 1}, ""},
        {"small files in large blocks", {7 * kMiB, 65536, {}}, {files(100, 1), 0}, "8 MB needed, 7 MB free"},
        {"... and in small ones", {7 * kMiB, 512, {}}, {files(100, 1), 0}, ""},
        {"a sixteenth of a large set", {271 * kMiB, 4096, {}}, {{256 * kMiB}, 0}, "272 MB needed, 271 MB free"},
        {"... and no more than 64 MiB", {4160 * kMiB - 1, 4096, {}}, {files(16, 256 * kMiB), 0},
         "4160 MB needed, 4159 MB free"},
        {"too few files and folders left", {kMiB << 10, 4096, 1063}, {files(999, 0), 1},
         "1064 files and folders needed, 1063 free"},
        {"enough of them", {kMiB << 10, 4096, 1064}, {files(999, 0), 1}, ""},
        {"a sixteenth of many of them", {kMiB << 10, 4096, 106249}, {files(100000, 0), 0},
         "106250 files and folders needed, 106249 free"},
        {"a volume that counts none", {kMiB << 10, 4096, {}}, {files(100000, 0), 0}, ""},
    };
    for (const auto& c : cases) {
        const auto shortfall = GS_FileArchive::spaceShortfall(c.space, c.demand);
        EXPECT_EQ(shortfall.value_or(""), c.shortfall) << c.label;
    }
}

// The folders a set makes: every one its names imply, once, whether the archive stores an entry
// for it or not.
TEST(SpaceShortfall, EveryFolderTheNamesImplyCountsOnce)
{
    const struct {
        const char* label;
        std::vector<std::pair<std::string, bool>> names;  // name, is a folder
        std::size_t folders;
    } cases[] = {
        {"a file at the root", {{"a.qvp", false}}, 0},
        {"a file three folders down", {{"a/b/c/p.qvp", false}}, 3},
        {"... with its folders stored as entries", {{"a/", true}, {"a/b/", true}, {"a/b/c", true}, {"a/b/c/p.qvp", false}},
         3},
        {"siblings share their parents", {{"a/b/1.qvp", false}, {"a/b/2.qvp", false}, {"a/c/3.qvp", false}}, 3},
        {"a folder entry alone", {{"a/b/", true}}, 2},
    };
    for (const auto& c : cases) {
        std::unordered_set<std::string> folders;
        for (const auto& [name, isFolder] : c.names) GS_FileArchive::addImpliedFolders(folders, name, isFolder);
        EXPECT_EQ(folders.size(), c.folders) << c.label;
    }
}

// The machine's folders take NKS content, documentation, modules, wavetables and tune files
// only when they can; presets install either way and the others are counted and named.
TEST_F(SoundSetInstall, MachineFoldersThatCannotTakeFilesAreSkippedAndCounted)
{
    const fs::path set = zipSet("Bells", ssiFullSet("Bells"));
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable" : "a file where the machine folder would be");
        const fs::path machine = gs::test::sandboxRoot() / "machine";
        fs::remove_all(machine);
        fs::remove_all(presets);
        fs::remove(ssiReceipt("Bells"));
        if (!writable) ssiWrite(machine, "not a folder");
        const auto context = ssiContext();
        const SsiRun run = ssiInstall({set}, context);
        EXPECT_EQ(ssiRead(presets / "BankA/a.qvp"), "A1") << run.log;
        const struct {
            const char* name;
            SDirectoryType kind;
            const char* file;
        } kinds[] = {
            {"NKS", SDirectoryType::NksPresets, "BankA/a.nksf"},
            {"Documentation", SDirectoryType::Documentation, "Manual.pdf"},
            {"Modules", SDirectoryType::Modules, "x/mod.bin"},
            {"Wavetables", SDirectoryType::Wavetables, "w.wav"},
            {"Tunefiles", SDirectoryType::Tunefiles, "t.tun"},
        };
        for (const auto& k : kinds) {
            std::error_code error;
            EXPECT_EQ(fs::is_regular_file(ssiFolder(k.kind, kLocalDomain) / k.file, error), writable) << k.name;
        }
        EXPECT_EQ(context->unwritableFiles, writable ? 0 : 6);
        if (!writable) {
            EXPECT_NE(run.log.find("6 files not installed: '"), std::string::npos) << run.log;
            EXPECT_NE(run.log.find("' is not writable"), std::string::npos) << run.log;
            EXPECT_EQ(ssiRead(machine), "not a folder");
        }
        EXPECT_TRUE(fs::is_regular_file(ssiReceipt("Bells"))) << "receipts are the user's";
    }
}

// Sets that bring nothing installable, paths that give no reader, sets without sub-products.
TEST_F(SoundSetInstall, RunsThatInstallNothingStillEndFinished)
{
    const fs::path noSub = zipSet("NoSub", {{"config.json", R"({"type": "nolt-soundset", "title": "NoSub"})"},
                                            {"Presets/Pads/a.qvp", "A"}});
    const fs::path otherModule = zipSet("Other", {{"config.json", ssiManifest("Other", 1, R"({"sub_product": "Keys"})")},
                                                  {"Presets/Keys/a.qvp", "A"}});
    const fs::path caseDiffers = zipSet("Case", {{"config.json", ssiManifest("Case")}, {"Presets/pads/a.qvp", "A"}});
    ssiWrite(sets / "broken.nolt-soundset", "not a zip");
    const struct {
        std::vector<fs::path> paths;
        bool completed;
        const char* message;
        const char* logged;
    } cases[] = {
        {{noSub}, true, "could not install soundset", "ERROR: soundset 'NoSub' hasn't required key 'sub_product'."},
        {{}, true, "could not install soundset", ""},
        {{caseDiffers}, true, "could not install soundset", ""},  // "pads" is not "Pads": no place
        {{sets / "missing.txt"}, false, "", "ERROR: install failed, archive path '"},
        {{sets / "broken.nolt-soundset"}, false, "", "ERROR: install failed to load archive at path '"},
        {{sets / "nowhere"}, false, "", "has no reader."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths.empty() ? std::string("no sets") : c.paths.front().filename().string());
        fs::remove_all(ssiFolder(SDirectoryType::Backups, kUserDomain));
        const auto context = ssiContext();
        const SsiRun run = ssiInstall(c.paths, context);
        EXPECT_EQ(run.completed, c.completed);
        EXPECT_EQ(run.lastMessage, c.message) << run.log;
        EXPECT_TRUE(run.aborted);
        EXPECT_EQ(run.states.back(), ThreadContext::Finished);
        if (*c.logged != '\0') {
            EXPECT_NE(run.log.find(c.logged), std::string::npos) << run.log;
        }
        if (c.completed) {
            EXPECT_TRUE(fs::is_directory(ssiFolder(SDirectoryType::Backups, kUserDomain)));
        }
    }
    EXPECT_FALSE(fs::exists(presets / "a.qvp"));
    EXPECT_FALSE(fs::exists(ssiReceipt("NoSub")));
}

// A folder set installs like a ZIP set, through the folder reader, also beside a ZIP set in
// one run.
TEST_F(SoundSetInstall, AFolderSetInstallsTheSameWay)
{
    const fs::path folder = sets / "Strings";
    ssiWrite(folder / "config.json", ssiManifest("Strings"));
    ssiWrite(folder / "Presets/Pads/BankB/s.qvp", "S");
    ssiWrite(folder / "Presets/Pads/BankB/notes.xml", "x");
    const fs::path zip = zipSet("Keys", {{"config.json", ssiManifest("Keys")}, {"Presets/Pads/BankK/k.qvp", "K"}});
    const auto context = ssiContext();
    const SsiRun run = ssiInstall({folder, zip}, context);
    EXPECT_EQ(run.lastMessage, "soundsets installed") << run.log;
    EXPECT_EQ(ssiRead(presets / "BankB/s.qvp"), "S");
    EXPECT_EQ(ssiRead(presets / "BankK/k.qvp"), "K");
    EXPECT_FALSE(fs::exists(presets / "BankB/notes.xml"));
    EXPECT_TRUE(fs::is_regular_file(ssiReceipt("Strings")));
    EXPECT_TRUE(fs::is_regular_file(ssiReceipt("Keys")));
    EXPECT_EQ(context->installedTitles, (std::vector<std::string>{"Strings", "Keys"}));
}

// A folder's listing holds no CRC: a file already at its destination, with no receipt to vouch
// for it, is compared by the content of both. An identical one (also one read through a link
// inside the set) is left alone; a changed one is a conflict that the answer decides.
TEST_F(SoundSetInstall, AFolderSetComparesFilesAlreadyInPlaceByContent)
{
    fs::remove_all(presets);
    fs::remove(ssiReceipt("Violins"));
    const fs::path folder = sets / "Violins";
    ssiWrite(folder / "config.json", ssiManifest("Violins"));
    ssiWrite(folder / "Presets/Pads/BankV/same.qvp", "same");
    fs::create_symlink("same.qvp", folder / "Presets/Pads/BankV/alias.qvp");
    ssiWrite(folder / "Presets/Pads/BankV/changed.qvp", "new");
    ssiWrite(folder / "Presets/Pads/BankV/empty.qvp", "");
    for (const char* name : {"same.qvp", "alias.qvp"}) ssiWrite(presets / "BankV" / name, "same");
    ssiWrite(presets / "BankV/changed.qvp", "old");
    ssiWrite(presets / "BankV/empty.qvp", "");
    struct stat before {};
    ASSERT_EQ(::stat((presets / "BankV/same.qvp").c_str(), &before), 0);

    const auto context = ssiContext(ThreadContext::Ask);
    int asked = 0;
    context->askReplace = [&asked](const std::string&, const std::string&, const std::vector<std::string>&) {
        ++asked;
        return std::string("Skip");
    };
    const SsiRun run = ssiInstall({folder}, context, GS_FileArchive::Verbose::Notes);
    for (const char* name : {"same.qvp", "alias.qvp", "empty.qvp"})
        EXPECT_NE(run.log.find(fmt::format("skipping identical file Presets/Pads/BankV/{}.", name)), std::string::npos)
            << name << "\n" << run.log;
    EXPECT_EQ(run.log.find("skipping identical file Presets/Pads/BankV/changed.qvp."), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("installing soundset skipping 1 of "), std::string::npos) << run.log;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ssiRead(presets / "BankV/changed.qvp"), "old");
    struct stat after {};
    ASSERT_EQ(::stat((presets / "BankV/same.qvp").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "an identical file is left alone";
}

// Hostile sets: titles become safe receipt and backup names, unsafe entries are refused by the
// reader, and nothing appears outside the destinations.
TEST_F(SoundSetInstall, HostileSetsStayInsideTheDestinations)
{
    const fs::path outside = gs::test::sandboxRoot() / "outside";
    fs::create_directories(outside);
    const fs::path receipts = ssiFolder(SDirectoryType::Receipts, kUserDomain, "");
    const fs::path backups = ssiFolder(SDirectoryType::Backups, kUserDomain);
    // Whatever changes in the whole sandbox lies in the presets, the receipts, the backups or
    // the sets.
    auto allowed = [&](const std::string& name) {
        const fs::path path = gs::test::sandboxRoot() / name;
        for (const fs::path& place : {presets, receipts, backups, sets})
            if (path == place || path.string().rfind(place.string() + "/", 0) == 0 ||
                place.string().rfind(path.string() + "/", 0) == 0)
                return true;
        return false;
    };
    for (const char* title : {"../x", "a/b", ".hidden", ""}) {
        SCOPED_TRACE(title);
        const auto before = ssiSnapshot(outside);
        const auto sandboxBefore = ssiSnapshot(gs::test::sandboxRoot());
        const fs::path set = zipSet("Hostile", {{"config.json", ssiManifest(title)},
                                                {"Presets/Pads/../../../../outside/evil.qvp", "E"},
                                                {"Presets/Pads/BankH/h.qvp", "H"}});
        const auto context = ssiContext();
        const SsiRun run = ssiInstall({set}, context);
        EXPECT_EQ(ssiRead(presets / "BankH/h.qvp"), "H") << run.log;
        EXPECT_EQ(ssiSnapshot(outside), before);
        const auto sandboxAfter = ssiSnapshot(gs::test::sandboxRoot());
        for (const auto& [name, content] : sandboxAfter) {
            const auto found = sandboxBefore.find(name);
            if (found == sandboxBefore.end() || found->second != content) {
                EXPECT_TRUE(allowed(name)) << name;
            }
        }
        for (const auto& [name, content] : sandboxBefore) {
            if (sandboxAfter.count(name) == 0) {
                EXPECT_TRUE(allowed(name)) << name;
            }
        }
        for (const auto& item : fs::recursive_directory_iterator(receipts)) {
            EXPECT_EQ(item.path().parent_path(), receipts) << item.path();
            EXPECT_EQ(item.path().extension(), ".json");
        }
        EXPECT_FALSE(fs::exists(receipts.parent_path() / "x.json"));
        fs::remove_all(presets);
    }
    // A link planted below a destination refuses the entries that would pass through it.
    fs::create_directories(presets);
    fs::create_directory_symlink(outside, presets / "BankL");
    const fs::path linked = zipSet("Linked", {{"config.json", ssiManifest("Linked")},
                                              {"Presets/Pads/BankL/l.qvp", "L"},
                                              {"Presets/Pads/BankM/m.qvp", "M"}});
    const auto context = ssiContext();
    const SsiRun run = ssiInstall({linked}, context);
    EXPECT_TRUE(fs::is_empty(outside)) << run.log;
    EXPECT_EQ(ssiRead(presets / "BankM/m.qvp"), "M");
    EXPECT_EQ(context->errorCount, 1);
    EXPECT_NE(run.log.find("ERROR: install refused Presets/Pads/BankL/l.qvp"), std::string::npos) << run.log;

    const auto backup = GS_FileArchive::makeBackupFolder(ssiFolder(SDirectoryType::Backups, kUserDomain), "../../x", 0);
    ASSERT_TRUE(backup.has_value());
    EXPECT_EQ(backup->parent_path(), ssiFolder(SDirectoryType::Backups, kUserDomain));
}

// A damaged entry counts as an error and leaves no file; the rest installs.
TEST_F(SoundSetInstall, DamagedEntriesCountAsErrors)
{
    const fs::path set = zipSet("Damaged", {{"config.json", ssiManifest("Damaged")},
                                            {"Presets/Pads/BankD/bad.qvp", "0123456789abcdef", 0, false, true},
                                            {"Presets/Pads/BankD/good.qvp", "G"}});
    gs::test::ZipPatcher patcher(set);
    patcher.flipDataByte("Presets/Pads/BankD/bad.qvp", 3);
    patcher.save();
    const auto context = ssiContext();
    const SsiRun run = ssiInstall({set}, context);
    EXPECT_EQ(context->errorCount, 1) << run.log;
    EXPECT_FALSE(context->firstError.empty());
    EXPECT_FALSE(fs::exists(presets / "BankD/bad.qvp"));
    EXPECT_EQ(ssiRead(presets / "BankD/good.qvp"), "G");
    for (const auto& [name, content] : ssiSnapshot(presets)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// A write that fails while staging (the file-size limit here, a full disk alike) costs that
// file only: the old file stays byte for byte, nothing is moved to a backup and no temporary
// is left.
GS_CHILD_SCENARIO(installBeyondTheFileSizeLimit)
{
    const fs::path sets = gs::test::makeTempDir("limited-sets");
    const fs::path set = sets / "Big.nolt-soundset";
    gs::test::writeZip(set, {{"config.json", ssiManifest("Big")},
                             {"Presets/Pads/BankA/a.qvp", std::string(64 * 1024, 'n')},
                             {"Presets/Pads/BankA/small.qvp", "S"}});
    const fs::path presets = ssiFolder(SDirectoryType::ProductPresets, kUserDomain);
    ssiWrite(presets / "BankA/a.qvp", "old");
    std::vector<std::unique_ptr<GS_FileArchive::Reader>> readers;
    readers.push_back(std::make_unique<GS_FileArchive::ZIP::Reader>());
    if (!readers.back()->load(set)) return 10;
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of ending us
    const rlimit limit{16 * 1024, 16 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    const auto context = ssiContext();
    if (!GS_FileArchive::install(readers, GS_FileArchive::Verbose::Quiet, std::make_shared<Progress>(), context, {}))
        return 12;
    if (context->errorCount != 1 || context->firstError != "File too large") return 13;
    if (ssiRead(presets / "BankA/a.qvp") != "old") return 14;
    if (ssiRead(presets / "BankA/small.qvp") != "S") return 15;
    if (context->backedUpFiles != 0) return 16;
    for (const auto& [name, content] : ssiSnapshot(presets))
        if (name.find(".tmp") != std::string::npos) return 17;
    const fs::path backups = ssiFolder(SDirectoryType::Backups, kUserDomain);
    if (fs::exists(backups) && !fs::is_empty(backups)) return 18;
    return 0;
}

TEST(SoundSetInstallLimits, AFailedStagingWriteKeepsTheOldFile)
{
    const auto result = gs::test::runChild("installBeyondTheFileSizeLimit");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// Where entries go, row by row.
TEST(SoundSetPlacement, EntriesFindTheirPlaceByFolderAndSubProduct)
{
    const std::vector<std::string> subs{"Pads"};
    const auto rows = GS_FileArchive::resolveFolderMap(subs, {kMaker, kProduct, kModule});
    ASSERT_EQ(rows.size(), 7u);
    const struct {
        const char* entry;
        bool withNks;
        const char* row;       // "" for no place
        const char* relative;
        const char* logged;
    } cases[] = {
        {"Presets/Pads/BankA/a.qvp", false, "Presets", "BankA/a.qvp", ""},
        {"Presets/Pads", false, "Presets", "", ""},
        {"Presets", false, "", "", ""},
        {"Presets/pads/a.qvp", false, "", "", ""},  // the folder's letter case differs
        {"Presets/Pads/PADS/a.qvp", false, "Presets", "PADS/a.qvp", ""},
        {"readme.txt", false, "", "", ""},
        {"Extras/a.qvp", false, "", "", ""},
        {"NKS Presets/Pads/a.nksf", false, "", "", ""},
        {"NKS Presets/Pads/a.nksf", true, "NKS Presets", "a.nksf", ""},
        {"NKS Previews/Pads/B/P.nksf.ogg", true, "NKS Previews", "B/.previews/P.nksf.ogg", ""},
        {"NKS Previews/Pads/B", true, "NKS Previews", "B/.previews", ""},
        {"Modules/x/m.bin", false, "Modules", "x/m.bin", ""},
        {"Tunefiles/t.tun", false, "Tunefiles", "t.tun", ""},
        {"Documentation/Guides/g.pdf", false, "Documentation", "Guides/g.pdf", ""},
    };
    for (const auto& c : cases) {
        std::optional<GS_FileArchive::Placement> placed;
        const std::string log =
            gs::test::captureLog([&] { placed = GS_FileArchive::placeEntry(c.entry, rows, subs, c.withNks); });
        EXPECT_EQ(placed.has_value(), *c.row != '\0') << c.entry;
        if (placed) {
            EXPECT_EQ(placed->row->subFolder, c.row) << c.entry;
            EXPECT_EQ(placed->relativePath.generic_string(), c.relative) << c.entry;
        }
        EXPECT_EQ(log.empty(), *c.logged == '\0') << c.entry << ": " << log;
    }
    EXPECT_TRUE(GS_FileArchive::resolveFolderMap({}, {kMaker, kProduct, kModule}).empty());
    EXPECT_EQ(GS_FileArchive::findFolderMapEntry(rows, "Presets", "Keys"), nullptr);
    EXPECT_NE(GS_FileArchive::findFolderMapEntry(rows, "Tunefiles", "anything"), nullptr);
}

// The receipt window: what a receipt says, when it applies, and receipts that cannot be used.
TEST(SoundSetReceipts, TheWindowComesFromAReceiptOfTheSameRevision)
{
    const fs::path folder = gs::test::makeTempDir("receipts");
    GS_FileArchive::Receipt receipt;
    receipt.started = 1000;
    receipt.finished = 1005;
    receipt.revision = 3;
    receipt.minProductVersion = 0xFFFF0000u;
    receipt.title = "Bells";
    ASSERT_TRUE(GS_FileArchive::writeReceipt(folder / "Bells.json", receipt));
    EXPECT_EQ(nlohmann::json::parse(ssiRead(folder / "Bells.json"))["min_product_version"], -65536);
    ssiWrite(folder / "broken.json", "{\"LastInstallDateStarted\": ");
    ssiWrite(folder / "list.json", "[1, 2]");
    const struct {
        const char* file;
        std::int32_t revision;
        std::int64_t started;
        std::int64_t finished;
        bool logged;
    } cases[] = {
        {"Bells.json", 3, 1000, 1005, false},
        {"Bells.json", 4, 0, 0, false},
        {"missing.json", 3, 0, 0, false},
        {"broken.json", 0, 0, 0, true},
        {"list.json", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        GS_FileArchive::ReceiptWindow window;
        const std::string log =
            gs::test::captureLog([&] { window = GS_FileArchive::readReceiptWindow(folder / c.file, c.revision); });
        EXPECT_EQ(window.started, c.started) << c.file;
        EXPECT_EQ(window.finished, c.finished) << c.file;
        EXPECT_EQ(!log.empty(), c.logged) << c.file << ": " << log;
    }
    const GS_FileArchive::ReceiptWindow window{1000, 1005};
    EXPECT_TRUE(window.contains(1000));
    EXPECT_TRUE(window.contains(1005));
    EXPECT_FALSE(window.contains(999));
    EXPECT_FALSE(window.contains(1006));
    EXPECT_FALSE(GS_FileArchive::writeReceipt(folder / "no-such-folder/x.json", receipt));
}

// Two backups of one title in the same second get distinct folders.
TEST(SoundSetReceipts, BackupFoldersInOneSecondAreNumbered)
{
    const fs::path backups = gs::test::makeTempDir("backups");
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 1;
    when.tm_isdst = -1;
    const std::time_t now = std::mktime(&when);
    const auto first = GS_FileArchive::makeBackupFolder(backups, "Bells", now);
    const auto second = GS_FileArchive::makeBackupFolder(backups, "Bells", now);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "Y2026M3D7h9m5s1-install-Bells");
    EXPECT_EQ(second->filename(), "Y2026M3D7h9m5s1-install-Bells 2");
    EXPECT_TRUE(fs::is_directory(*second));
}

}  // namespace
