#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr SFolderNames kProduct{"nolt", "Quorivane", "Quorivane"};

constexpr SDirectoryMode kCreate = SDirectoryMode::CreateMissing;
constexpr SDirectoryMode kExisting = SDirectoryMode::ExistingOnly;
constexpr SDirectoryMode kAllow = SDirectoryMode::AllowMissing;

using gs::test::ScopedEnv;

bool ownerHasAll(const fs::path& path)
{
    return (fs::status(path).permissions() & fs::perms::owner_all) == fs::perms::owner_all;
}

bool isEmptyFolder(const fs::path& path) { return fs::is_directory(path) && fs::is_empty(path); }

std::string text(const std::optional<boost::filesystem::path>& found) { return found ? found->string() : "-"; }

// A fresh user and machine for every test: home H (Desktop and Downloads below it), the
// user's data folder U = H/.local/share (not created), the machine's data folder M.
class SpecialFolders : public testing::Test {
protected:
    const fs::path home = gs::test::makeTempDir("home");
    const fs::path machine = gs::test::makeTempDir("machine");
    const fs::path userData = home / ".local/share";

    ScopedEnv homeEnv{"HOME", home.string()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", (home / ".config").string()};
    ScopedEnv dataHomeEnv{"XDG_DATA_HOME", userData.string()};
    ScopedEnv dataDirsEnv{"XDG_DATA_DIRS", machine.string() + ":/usr/share"};

    // "U/..", "M/..", "H/.." stand for the folders above; "-" for no value.
    std::string expand(const std::string& pattern) const
    {
        if (pattern == "-") return pattern;
        const fs::path& base = pattern[0] == 'U' ? userData : pattern[0] == 'M' ? machine : home;
        return pattern.size() > 2 ? (base / pattern.substr(2)).string() : base.string();
    }

    static std::optional<boost::filesystem::path> find(int type, int domain, SDirectoryMode mode,
                                                       const SFolderNames& names = kProduct)
    {
        return SFindDirectory(SDirectoryType(type), domain, names.manufacturer, names.main, names.sub, mode);
    }
};

// Every type composes its folder in the right base for each domain; mode AllowMissing
// neither creates nor logs anything, and types without a folder stay silent.
TEST_F(SpecialFolders, ComposedPathsPerTypeAndDomain)
{
    struct Case {
        int type;
        int domain;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "U/nolt/Quorivane"},
        {0, 1, "M/nolt/Quorivane"},
        {0, 2, "-"},
        {0, 7, "M/nolt/Quorivane"},
        {0, -1, "M/nolt/Quorivane"},
        {1, 0, "U/Audio/Presets/nolt/Quorivane"},
        {1, 1, "M/Audio/Presets/nolt/Quorivane"},
        {2, 0, "U/nolt/Quorivane/Modules"},
        {3, 1, "M/nolt/Quorivane/NKS/Quorivane"},
        {4, 0, "U/nolt/Quorivane/MetaAssignment"},
        {5, 1, "M/nolt/Tunefiles"},
        {6, 0, "U/nolt/CCMaps"},
        {7, 0, "U"},
        {7, 1, "M"},
        {7, 2, "-"},
        {8, 0, "U/nolt"},
        {9, 1, "M/Audio/Plug-Ins/VST"},
        {10, 0, "U/Audio/Plug-Ins/Components"},
        {11, 0, "H/Desktop"},
        {11, 1, "H/Desktop"},
        {11, 2, "H/Desktop"},
        {12, 0, "U/doc/nolt/Quorivane"},
        {12, 1, "M/doc/nolt/Quorivane"},
        {13, 2, "H/Downloads"},
        {14, 0, "U/nolt/Quorivane/PresetDatabase"},
        {15, 1, "M/nolt/Quorivane/Wavetables"},
        {16, 0, "U/nolt/Quorivane/NKS/Quorivane/.previews"},
        {17, 1, "U"},
        {17, 2, "U"},
        {18, 1, "-"},
        {19, 1, "M/nolt/Quorivane/Backups"},
        {20, 0, "U/nolt/Quorivane/Receipts"},
        {21, 0, "-"},
        {22, 1, "M/nolt/Themes"},
        {23, 0, "U/nolt/Quorivane/Locale"},
        {24, 0, "M/Audio/Presets/nolt/Quorivane/MIDI Programs"},
        {24, 2, "M/Audio/Presets/nolt/Quorivane/MIDI Programs"},
        {25, 0, "-"},
        {-1, 1, "-"},
    };
    std::string log = gs::test::captureLog([&] {
        for (const Case& c : cases) {
            EXPECT_EQ(text(find(c.type, c.domain, kAllow)), expand(c.expected)) << "type " << c.type << " domain " << c.domain;
        }
    });
    EXPECT_EQ(log, "");
    EXPECT_TRUE(isEmptyFolder(home));
    EXPECT_TRUE(isEmptyFolder(machine));
}

// Library, Desktop, Downloads and the user's Library are handed out as the platform names
// them, in every mode: nothing is created or looked at.
TEST_F(SpecialFolders, PlatformFoldersAreNeverCreated)
{
    for (SDirectoryMode mode : {kCreate, kExisting, kAllow}) {
        for (int domain : {0, 1, 2}) {
            EXPECT_EQ(text(find(7, domain, mode)), domain == 0 ? expand("U") : domain == 1 ? expand("M") : "-");
            EXPECT_EQ(text(find(11, domain, mode)), expand("H/Desktop"));
            EXPECT_EQ(text(find(13, domain, mode)), expand("H/Downloads"));
            EXPECT_EQ(text(find(17, domain, mode)), expand("U"));
        }
    }
    EXPECT_TRUE(isEmptyFolder(home));
    EXPECT_TRUE(isEmptyFolder(machine));
}

// Mode CreateMissing makes every folder with all its parents and owner rights; afterwards
// ExistingOnly finds the same folder.
TEST_F(SpecialFolders, CreatedInModeCreateMissingThenFoundInExistingOnly)
{
    for (int type : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 14, 15, 16, 19, 20, 22, 23, 24}) {
        for (int domain : {0, 1}) {
            std::string composed = text(find(type, domain, kAllow));
            std::optional<boost::filesystem::path> created = find(type, domain, kCreate);
            ASSERT_TRUE(created) << "type " << type << " domain " << domain;
            EXPECT_EQ(created->string(), composed);
            EXPECT_TRUE(fs::is_directory(created->string()));
            EXPECT_TRUE(ownerHasAll(created->string()));
            EXPECT_EQ(text(find(type, domain, kExisting)), composed);
        }
    }
}

// The preset database of a fresh user account: each level is made with owner rights.
TEST_F(SpecialFolders, FreshAccountGetsEveryLevelWithOwnerRights)
{
    std::optional<boost::filesystem::path> found = find(14, 0, kCreate);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->string(), expand("U/nolt/Quorivane/PresetDatabase"));
    for (const char* level : {"U/nolt", "U/nolt/Quorivane", "U/nolt/Quorivane/PresetDatabase"}) {
        EXPECT_TRUE(fs::is_directory(expand(level))) << level;
        EXPECT_TRUE(ownerHasAll(expand(level))) << level;
    }
}

// The mode rule for one level, by what stands at its place.
TEST_F(SpecialFolders, ModeRulePerLevel)
{
    enum class At { Nothing, NothingAndNoParent, Folder0555, LinkToFolder, File, DanglingLink };
    struct Case {
        At at;
        int mode;
        bool givesPath;
        bool folderAfterwards;
    };
    const Case cases[] = {
        {At::Nothing, 0, true, true},
        {At::Nothing, 1, false, false},
        {At::Nothing, 2, true, false},
        {At::Nothing, 9, true, true},  // unknown modes create
        {At::NothingAndNoParent, 0, true, true},
        {At::NothingAndNoParent, 2, true, false},
        {At::Folder0555, 0, true, true},
        {At::Folder0555, 1, true, true},
        {At::Folder0555, 2, true, true},
        {At::LinkToFolder, 0, true, true},
        {At::LinkToFolder, 1, true, true},
        {At::File, 0, false, false},
        {At::File, 1, false, false},
        {At::File, 2, false, false},
        {At::DanglingLink, 0, false, false},
        {At::DanglingLink, 1, false, false},
        {At::DanglingLink, 2, true, false},
    };
    for (const Case& c : cases) {
        const fs::path root = gs::test::makeTempDir("level");
        fs::path level = root / "level";
        const fs::path target = root / "target";
        switch (c.at) {
        case At::Nothing: break;
        case At::NothingAndNoParent: level = root / "a" / "b" / "level"; break;
        case At::Folder0555:
            fs::create_directory(level);
            fs::permissions(level, fs::perms(0555));
            break;
        case At::LinkToFolder:
            fs::create_directory(target);
            fs::permissions(target, fs::perms(0555));
            fs::create_directory_symlink(target, level);
            break;
        case At::File: gs::test::writeFile(level, "not a folder"); break;
        case At::DanglingLink: fs::create_directory_symlink(target, level); break;
        }
        const std::string label = "case " + std::to_string(&c - cases);

        std::optional<boost::filesystem::path> found = resolveFolder(level.string(), SDirectoryMode(c.mode));

        EXPECT_EQ(text(found), c.givesPath ? level.string() : "-") << label;
        EXPECT_EQ(fs::is_directory(level), c.folderAfterwards) << label;
        if (c.folderAfterwards) {
            EXPECT_TRUE(ownerHasAll(level)) << label;
        }
        if (c.at == At::File) {
            EXPECT_EQ(gs::test::readFile(level), "not a folder") << label;
        }
    }
}

// Existing levels on the way are repaired in every mode, also when a later level fails.
TEST_F(SpecialFolders, ExistingLevelsAreRepairedInEveryMode)
{
    struct Case {
        SDirectoryMode mode;
        const char* expected;
    };
    const Case cases[] = {
        {kCreate, "U/nolt/Quorivane/PresetDatabase"},
        {kExisting, "-"},
        {kAllow, "U/nolt/Quorivane/PresetDatabase"},
    };
    for (const Case& c : cases) {
        fs::remove_all(userData);
        fs::create_directories(expand("U/nolt/Quorivane"));
        fs::permissions(expand("U/nolt/Quorivane"), fs::perms(0500));
        fs::permissions(expand("U/nolt"), fs::perms(0555));

        EXPECT_EQ(text(find(14, 0, c.mode)), expand(c.expected));
        EXPECT_EQ(fs::status(expand("U/nolt")).permissions(), fs::perms(0755));
        EXPECT_EQ(fs::status(expand("U/nolt/Quorivane")).permissions(), fs::perms(0700));
        EXPECT_EQ(fs::exists(expand("U/nolt/Quorivane/PresetDatabase")), c.mode == kCreate);
    }
}

// A type built on the product folder fails with it; the maker's own folders do not depend on it.
TEST_F(SpecialFolders, InnerLevelFailuresEndTheLookup)
{
    const std::vector<int> productTypes = {0, 2, 3, 4, 14, 15, 16, 19, 20, 23};

    fs::create_directories(expand("U/nolt"));
    for (int type : productTypes) {
        EXPECT_EQ(text(find(type, 0, kExisting)), "-") << "missing product folder, type " << type;
    }
    EXPECT_TRUE(isEmptyFolder(expand("U/nolt")));

    gs::test::writeFile(expand("U/nolt/Quorivane"), "");
    for (SDirectoryMode mode : {kCreate, kExisting, kAllow}) {
        for (int type : productTypes) {
            EXPECT_EQ(text(find(type, 0, mode)), "-") << "file at the product folder, type " << type;
        }
        EXPECT_EQ(text(find(22, 0, mode)), expand("U/nolt/Themes"));
        EXPECT_EQ(text(find(8, 0, mode)), expand("U/nolt"));
    }
    EXPECT_TRUE(fs::is_regular_file(expand("U/nolt/Quorivane")));
}

// A level that is a link to a folder elsewhere: the lookup goes on below it, keeping the
// link's path, and creates the further levels inside the linked folder.
TEST_F(SpecialFolders, LevelsContinueBelowALinkedFolder)
{
    const fs::path elsewhere = gs::test::makeTempDir("elsewhere");
    fs::create_directories(userData);
    fs::create_directory_symlink(elsewhere, expand("U/nolt"));

    EXPECT_EQ(text(find(14, 0, kCreate)), expand("U/nolt/Quorivane/PresetDatabase"));
    EXPECT_TRUE(fs::is_directory(elsewhere / "Quorivane/PresetDatabase"));
    EXPECT_TRUE(fs::is_symlink(expand("U/nolt")));
}

// The module's folder name decides between Modules/<name> and the maker's tuning files.
TEST_F(SpecialFolders, ModuleDirectories)
{
    struct Case {
        const char* module;
        const char* expected;
    };
    const Case cases[] = {
        {"Tuning", "U/nolt/Tunefiles"},
        {"tuning", "U/nolt/Quorivane/Modules/tuning"},
        {"Tuning2", "U/nolt/Quorivane/Modules/Tuning2"},
        {"FDN", "U/nolt/Quorivane/Modules/FDN"},
    };
    for (const Case& c : cases) {
        auto lookup = [&](SDirectoryMode mode) {
            return text(SFindModuleDirectory(0, "nolt", "Quorivane", "Quorivane", c.module, mode));
        };
        EXPECT_EQ(lookup(kExisting), "-") << c.module;
        EXPECT_EQ(lookup(kCreate), expand(c.expected)) << c.module;
        EXPECT_TRUE(fs::is_directory(expand(c.expected))) << c.module;
        EXPECT_EQ(lookup(kExisting), expand(c.expected)) << c.module;
    }
    gs::test::writeFile(expand("U/nolt/Quorivane/Modules/Plate"), "");
    EXPECT_EQ(text(SFindModuleDirectory(0, "nolt", "Quorivane", "Quorivane", "Plate", kCreate)), "-");
}

// Which name ends the preset and NKS folders, and a plug-in without a description.
TEST_F(SpecialFolders, FolderNamesFromTheDescription)
{
    struct Case {
        int type;
        const SFolderNames* description;
        const char* expected;
    };
    const SFolderNames noModule{"nolt", "Quorivane", ""};
    const SFolderNames tape{"nolt", "Quorivane", "Tape"};
    const Case cases[] = {
        {1, &noModule, "U/Audio/Presets/nolt/Quorivane"},
        {1, &tape, "U/Audio/Presets/nolt/Tape"},
        {3, &noModule, "U/nolt/Quorivane/NKS"},
        {3, &tape, "U/nolt/Quorivane/NKS/Tape"},
        {16, &noModule, "U/nolt/Quorivane/NKS/.previews"},
        {16, &tape, "U/nolt/Quorivane/NKS/Tape/.previews"},
        {8, &kProduct, "U/nolt"},
        {8, nullptr, "U"},
        {0, nullptr, "U"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(SFindPluginDirectory(SDirectoryType(c.type), 0, c.description, kAllow)), expand(c.expected))
            << "type " << c.type << " -> " << c.expected;
    }
}

// The service folder counts only when both of its levels exist, in the machine's folder
// whatever domain is asked; nothing is ever created for it.
TEST_F(SpecialFolders, ServiceCenterNeedsBothLevels)
{
    const fs::path vendor = machine / "Native Instruments";
    const std::string serviceCenter = (vendor / "Service Center").string();

    for (int domain : {0, 1, 2}) EXPECT_EQ(text(find(18, domain, kCreate)), "-");
    EXPECT_TRUE(isEmptyFolder(machine));

    fs::create_directory(vendor);
    EXPECT_EQ(text(find(18, 1, kCreate)), "-");
    EXPECT_TRUE(isEmptyFolder(vendor));

    gs::test::writeFile(serviceCenter, "");  // an entry of any kind will do
    EXPECT_EQ(text(find(18, 0, kExisting)), serviceCenter);
    fs::remove(serviceCenter);
    fs::create_directory(serviceCenter);
    EXPECT_EQ(text(find(18, 2, kAllow)), serviceCenter);
}

// The user's and the machine's data folders from the environment; relative entries are
// ignored as the conventions say.
TEST_F(SpecialFolders, BaseFoldersFromTheEnvironment)
{
    const std::string data = gs::test::makeTempDir("data").string();
    struct Case {
        std::optional<std::string> dataHome;
        std::optional<std::string> dataDirs;
        std::string userLibrary;
        std::string machineLibrary;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, expand("U"), "/usr/local/share"},
        {"", "", expand("U"), "/usr/local/share"},
        {"relative/data", "relative:/opt/a/:/opt/b", expand("U"), "/opt/a"},
        {data + "/", "/opt/b", data, "/opt/b"},
        {data, "/", data, "/"},
    };
    for (const Case& c : cases) {
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv dataDirs("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(text(find(7, 0, kCreate)), c.userLibrary);
        EXPECT_EQ(text(find(7, 1, kCreate)), c.machineLibrary);
    }
}

// Guards where the product's resources are looked for: a user install (the user's data folder)
// first, then every folder of a system install, in order, each once; no bundle for a program.
TEST_F(SpecialFolders, ResourceFoldersSearchTheUserThenEveryMachineFolder)
{
    const auto product = [](const std::string& data) { return data + "/nolt/Quorivane"; };
    struct Case {
        const char* why;
        std::optional<std::string> dataHome;
        std::optional<std::string> dataDirs;
        std::vector<std::string> places;
    };
    const Case cases[] = {
        {"nothing set: the conventions' defaults", std::nullopt, std::nullopt,
         {product(expand("U")), product("/usr/local/share"), product("/usr/share")}},
        {"empty is unset", "", "", {product(expand("U")), product("/usr/local/share"), product("/usr/share")}},
        {"every absolute entry in order, relative ones ignored", "/opt/home/", "relative:/opt/a/:/opt/b",
         {product("/opt/home"), product("/opt/a"), product("/opt/b")}},
        {"a folder comes once", "/opt/a", "/opt/a:/opt/b:/opt/b", {product("/opt/a"), product("/opt/b")}},
    };
    const SFolderNames names{"nolt", "Quorivane", "Quorivane"};
    for (const Case& c : cases) {
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv dataDirs("XDG_DATA_DIRS", c.dataDirs);
        std::vector<std::string> places;
        for (const boost::filesystem::path& place : SProductResourceFolders(names)) places.push_back(place.string());
        EXPECT_EQ(places, c.places) << c.why;
    }
}

// The presets that came with the product: the machine's preset folder when a system install
// made it, else the first "Presets" beside the skin, searched as the skin is (the user's data
// folder first); nothing when there is none, and nothing is created.
TEST_F(SpecialFolders, FactoryPresetsAreTheMachinesFolderElseBesideTheSkin)
{
    const SFolderNames names{"nolt", "Quorivane", "Quorivane"};
    struct Case {
        const char* why;
        std::vector<const char*> folders;  // made before the lookup
        const char* expected;
    } cases[] = {
        {"a system install", {"M/Audio/Presets/nolt/Quorivane"}, "M/Audio/Presets/nolt/Quorivane"},
        {"both installs: the machine's", {"U/nolt/Quorivane/Presets", "M/Audio/Presets/nolt/Quorivane"},
         "M/Audio/Presets/nolt/Quorivane"},
        {"an install for one user", {"U/nolt/Quorivane/Presets"}, "U/nolt/Quorivane/Presets"},
        {"the user's before the machine's product folder", {"M/nolt/Quorivane/Presets", "U/nolt/Quorivane/Presets"},
         "U/nolt/Quorivane/Presets"},
        {"beside a machine's skin", {"M/nolt/Quorivane/Presets"}, "M/nolt/Quorivane/Presets"},
        {"the user's own preset folder is none of them", {"U/Audio/Presets/nolt/Quorivane", "U/nolt/Quorivane"}, "-"},
    };
    for (const Case& c : cases) {
        fs::remove_all(userData);
        fs::remove_all(machine);
        fs::create_directories(machine);
        for (const char* folder : c.folders) fs::create_directories(expand(folder));
        EXPECT_EQ(text(SFindFactoryPresetsDirectory(names)), expand(c.expected)) << c.why;
        if (std::string(c.expected) == "-") {
            EXPECT_FALSE(fs::exists(expand("M/Audio"))) << c.why;
            EXPECT_FALSE(fs::exists(expand("U/nolt/Quorivane/Presets"))) << c.why;
        }
    }
}

// Lookups racing to create the same folder all get it.
TEST_F(SpecialFolders, ConcurrentCreationSucceedsEverywhere)
{
    for (int round = 0; round < 20; ++round) {
        ScopedEnv dataHome("XDG_DATA_HOME", (gs::test::makeTempDir("race") / "share").string());
        std::vector<std::optional<boost::filesystem::path>> results(8);
        std::vector<std::thread> threads;
        for (auto& result : results) threads.emplace_back([&result] { result = find(16, 0, kCreate); });
        for (std::thread& thread : threads) thread.join();
        for (const auto& result : results) EXPECT_TRUE(result) << "round " << round;
    }
}

}  // namespace
