// The wavetable tree: which files and folders a scan keeps, the name order (case, decomposed
// accents, names that are not UTF-8, whatever global locale a host set), link loops and the
// depth limit, paths and neighbours, a missing folder, the large-library flag (in a child
// process: it is never cleared), and the window functions' self-check that the same unit runs
// at load.
#include "GS_View/Controls/text/GS_WavetableTree.h"
#include "GlimmersetFrame/GS_Math.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using gs::test::captureLog;
using gs::test::ScopedEnv;

constexpr SFolderNames kTreeProduct{"nolt", "Quorivane", "Quorivane"};

// The names of `node`'s children, in order; folders end in "/".
std::vector<std::string> treeChildNames(const WaveTableTree* node)
{
    std::vector<std::string> names;
    for (const WaveTableTree* child = node->firstChildNode(); child != nullptr; child = child->nextNode())
        names.push_back(child->getNodeName() + (child->isFolder() ? "/" : ""));
    return names;
}

WaveTableTree* treeChild(const WaveTableTree* node, const std::string& name)
{
    for (WaveTableTree* c = node->firstChildNode(); c != nullptr; c = c->nextNode())
        if (c->getNodeName() == name) return c;
    return nullptr;
}

// A machine data folder of its own, holding the product's wavetable folder.
class WavetableTreeTest : public testing::Test {
protected:
    const fs::path machine = gs::test::makeTempDir("machine");
    ScopedEnv dataDirs{"XDG_DATA_DIRS", machine.string()};
    const fs::path folder = machine / "nolt/Quorivane/Wavetables";

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override
    {
        // Leave no tree pointing into a folder that goes with the test.
        fs::remove_all(folder);
        captureLog([] { WaveTableTree::rebuild(kTreeProduct, true); });
    }
    void file(const fs::path& relative)
    {
        fs::create_directories((folder / relative).parent_path());
        gs::test::writeFile(folder / relative, "");
    }
    std::string rebuild()
    {
        return captureLog([] { WaveTableTree::rebuild(kTreeProduct, true); });
    }
    WaveTableTree* root() { return WaveTableTree::getRoot(); }
};

// Only the four extensions count, files come before folders, and folders without wavetables
// (empty, or holding other files only) are left out.
TEST_F(WavetableTreeTest, KeepsWavetableFilesAndTheFoldersHoldingThem)
{
    for (const char* name : {"b.wav", "A.WAV", "c.Wav", "d.nlm", "e.txt", "f.NLM", ".wav", "noextension", "Pads/pad.wav",
                             "Text/x.txt", "Deep/Deeper/deep.wav", "Deep/Empty/readme.txt"})
        file(name);
    fs::create_directories(folder / "Empty");
    const std::string log = rebuild();

    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(root()->getNodeName(), folder.string());
    EXPECT_STREQ(root()->getName(), "Wavetables");
    EXPECT_TRUE(root()->isFolder());
    EXPECT_EQ(treeChildNames(root()), (std::vector<std::string>{"A.WAV", "b.wav", "d.nlm", "f.NLM", "Deep/", "Pads/"}));
    EXPECT_EQ(treeChildNames(treeChild(root(), "Deep")), (std::vector<std::string>{"Deeper/"}));
    EXPECT_EQ(treeChildNames(treeChild(root(), "Pads")), (std::vector<std::string>{"pad.wav"}));
    EXPECT_NE(log.find("Pads <- " + (folder / "Pads").string()), std::string::npos) << log;
    EXPECT_FALSE(WaveTableTree::isLargeLibrary());
}

// The order key: ASCII upper-casing, then the canonical decomposition; names that are not
// UTF-8 come last, by their bytes. Scanned twice, and under another global locale, the order
// stays the same.
TEST_F(WavetableTreeTest, NamesSortByTheirUpperCasedDecomposedForm)
{
    const std::vector<std::string> expected = {
        "A.wav",          // ties in the key are broken by the raw bytes
        "a.wav",
        "B.wav",
        "Eclat.wav",
        "\xC3\x89" "clat.wav",  // É decomposes to E + U+0301, which follows every ASCII byte
        "Zed.wav",
        "\xC3\xA9t\xC3\xA9.wav",  // a lower-case é is not upper-cased: its "e" comes after "Z"
        "\xE9" "a.wav",            // not UTF-8: after the valid names, by bytes
        "\xFF.wav",
    };
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) file(*it);
    rebuild();
    EXPECT_EQ(treeChildNames(root()), expected);

    const std::locale previous = std::locale::global(std::locale("de_DE.utf8"));
    rebuild();
    std::locale::global(previous);
    EXPECT_EQ(treeChildNames(root()), expected);
}

// Links are followed, but a link back to a folder on the scanned path is skipped with a line,
// a dangling link is skipped with a line, and nothing deeper than 16 folders is entered.
TEST_F(WavetableTreeTest, LinkLoopsDanglingLinksAndDepthEndTheScan)
{
    file("A/a.wav");
    fs::create_directory_symlink(folder, folder / "A/up");
    fs::create_directory_symlink(folder / "A", folder / "Alias");
    fs::create_symlink(folder / "missing", folder / "gone.wav");
    fs::path deep = "Z";
    for (int level = 1; level <= 18; ++level) {
        file(deep / "w.wav");
        deep /= "Z";
    }
    const std::string log = rebuild();

    EXPECT_EQ(treeChildNames(root()), (std::vector<std::string>{"A/", "Alias/", "Z/"}));
    EXPECT_EQ(treeChildNames(treeChild(root(), "Alias")), (std::vector<std::string>{"a.wav"}));
    EXPECT_NE(log.find("skipped: it leads back to a folder above it"), std::string::npos) << log;
    EXPECT_NE(log.find((folder / "gone.wav").string() + " skipped: its status cannot be read"), std::string::npos)
        << log;
    EXPECT_NE(log.find("skipped: deeper than 16 folders"), std::string::npos) << log;
    int levels = 0;
    for (const WaveTableTree* z = treeChild(root(), "Z"); z != nullptr; z = treeChild(z, "Z")) ++levels;
    EXPECT_EQ(levels, 16);
}

// Without the machine's wavetable folder the tree is a bare root, and one line says so; the
// folder is never created.
TEST_F(WavetableTreeTest, AMissingFolderGivesABareRoot)
{
    fs::remove_all(machine / "nolt");
    const std::string log = rebuild();
    ASSERT_NE(root(), nullptr);
    EXPECT_FALSE(root()->isFolder());
    EXPECT_EQ(root()->firstChild, nullptr);
    EXPECT_EQ(log, "No wavetable folder found: the wavetable list stays empty\n");
    EXPECT_FALSE(fs::exists(machine / "nolt"));
}

// A rebuild without force keeps the tree; with force it is a new one.
TEST_F(WavetableTreeTest, TheTreeIsScannedOnceUnlessForced)
{
    file("a.wav");
    rebuild();
    const std::uint32_t generation = WaveTableTree::getGeneration();
    file("b.wav");
    captureLog([] { WaveTableTree::rebuild(kTreeProduct, false); });
    EXPECT_EQ(treeChildNames(root()), (std::vector<std::string>{"a.wav"}));
    EXPECT_EQ(WaveTableTree::getGeneration(), generation);
    rebuild();
    EXPECT_EQ(treeChildNames(root()), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_NE(WaveTableTree::getGeneration(), generation);
}

// Full and relative paths, and finding a node by its full path.
TEST_F(WavetableTreeTest, PathsOfNodesAndNodesOfPaths)
{
    file("top.wav");
    file("Pads/Soft/s.wav");
    rebuild();
    WaveTableTree* soft = treeChild(treeChild(root(), "Pads"), "Soft");
    WaveTableTree* s = treeChild(soft, "s.wav");
    ASSERT_NE(s, nullptr);
    const struct {
        const WaveTableTree* node;
        fs::path full;
        fs::path relative;
    } cases[] = {
        {root(), folder, ""},
        {treeChild(root(), "top.wav"), folder / "top.wav", "top.wav"},
        {soft, folder / "Pads/Soft", "Pads/Soft"},
        {s, folder / "Pads/Soft/s.wav", "Pads/Soft/s.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WaveTableTree::getFullPath(c.node), c.full);
        EXPECT_EQ(WaveTableTree::getRelativePath(c.node), c.relative);
        EXPECT_EQ(WaveTableTree::findByPath(root(), c.full), c.node) << c.full;
    }
    EXPECT_EQ(WaveTableTree::findByPath(root(), folder / "Pads//Soft/s.wav"), s);
    EXPECT_EQ(WaveTableTree::findByPath(root(), folder / "Pads/none.wav"), nullptr);
    EXPECT_EQ(WaveTableTree::findByPath(soft, folder / "top.wav"), nullptr);
}

// The neighbours of a file in the depth-first walk, and of no file (the root).
TEST_F(WavetableTreeTest, NeighboursFollowTheDepthFirstWalk)
{
    for (const char* name : {"a.wav", "b.wav", "F/c.wav", "F/d.wav", "G/e.wav"}) file(name);
    rebuild();
    auto at = [&](const char* relative) { return WaveTableTree::findByPath(root(), folder / relative); };
    auto name = [](const WaveTableTree* node) { return node != nullptr ? node->getNodeName() : std::string("-"); };
    const struct {
        const char* current;  // null: no current file
        const char* previous;
        const char* lastOfEarlierFolder;
        const char* next;
        const char* firstOfLaterFolder;
    } cases[] = {
        {nullptr, "-", "-", "a.wav", "a.wav"},
        {"a.wav", "-", "-", "b.wav", "c.wav"},
        {"F/c.wav", "b.wav", "b.wav", "d.wav", "e.wav"},
        {"F/d.wav", "c.wav", "b.wav", "e.wav", "e.wav"},
        {"G/e.wav", "d.wav", "d.wav", "-", "-"},
    };
    for (const auto& c : cases) {
        const WaveTableTree::Neighbours n =
            WaveTableTree::collectNeighbours(root(), c.current != nullptr ? at(c.current) : root());
        const char* label = c.current != nullptr ? c.current : "root";
        EXPECT_EQ(name(n.first), "a.wav") << label;
        EXPECT_EQ(name(n.last), "e.wav") << label;
        EXPECT_EQ(name(n.previous), c.previous) << label;
        EXPECT_EQ(name(n.lastOfEarlierFolder), c.lastOfEarlierFolder) << label;
        EXPECT_EQ(name(n.next), c.next) << label;
        EXPECT_EQ(name(n.firstOfLaterFolder), c.firstOfLaterFolder) << label;
    }
}

// The flag is process-wide and never cleared: set by 121 folders, it stays after the folders
// go and the tree is scanned again; 8,001 files in one folder set it too (each its own child).
GS_CHILD_SCENARIO(wavetable_many_folders)
{
    const fs::path folder = fs::path(std::getenv("XDG_DATA_DIRS")) / "nolt/Quorivane/Wavetables";
    for (int i = 0; i < 121; ++i) {
        fs::create_directories(folder / ("F" + std::to_string(i)));
        gs::test::writeFile(folder / ("F" + std::to_string(i)) / "w.wav", "");
    }
    WaveTableTree::rebuild(kTreeProduct, true);
    std::printf("after 121 folders: %d\n", WaveTableTree::isLargeLibrary() ? 1 : 0);
    for (int i = 1; i < 121; ++i) fs::remove_all(folder / ("F" + std::to_string(i)));
    WaveTableTree::rebuild(kTreeProduct, true);
    std::printf("after removing: %d\n", WaveTableTree::isLargeLibrary() ? 1 : 0);
    return 0;
}

GS_CHILD_SCENARIO(wavetable_many_files)
{
    const fs::path folder = fs::path(std::getenv("XDG_DATA_DIRS")) / "nolt/Quorivane/Wavetables";
    fs::create_directories(folder);
    for (int i = 0; i < 8000; ++i) gs::test::writeFile(folder / ("w" + std::to_string(i) + ".wav"), "");
    WaveTableTree::rebuild(kTreeProduct, true);
    std::printf("8000 files: %d\n", WaveTableTree::isLargeLibrary() ? 1 : 0);
    gs::test::writeFile(folder / "last.wav", "");
    WaveTableTree::rebuild(kTreeProduct, true);
    std::printf("8001 files: %d\n", WaveTableTree::isLargeLibrary() ? 1 : 0);
    return 0;
}

TEST(WavetableLibrarySize, PastTheLimitsTheLargeLibraryFlagStaysSet)
{
    const struct {
        const char* scenario;
        const char* expected;
    } cases[] = {
        {"wavetable_many_folders", "after 121 folders: 1\nafter removing: 1\n"},
        {"wavetable_many_files", "8000 files: 0\n8001 files: 1\n"},
    };
    for (const auto& c : cases) {
        const gs::test::ChildResult result = gs::test::runChild(c.scenario);
        EXPECT_EQ(result.exitCode, 0) << c.scenario << result.err.substr(0, 2000);
        EXPECT_EQ(result.out, c.expected) << c.scenario;
    }
}

// --- the window functions' self-check ------------------------------------------------------------

std::vector<float> windowValues(std::size_t window)
{
    std::vector<float> w(201);
    for (std::size_t k = 0; k < w.size(); ++k)
        w[k] = static_cast<float>(GS_math::kWindows[window].function(static_cast<double>(k) / 200.0));
    return w;
}

// Every window peaks at exactly 1 and is symmetric, so the check logs nothing; broken tables
// log the first fault and the window's ALERT line.
TEST(WindowSelfCheck, BrokenTablesAreReportedAndGoodOnesPassQuietly)
{
    for (std::size_t window = 0; window < GS_math::kWindowCount; ++window) {
        const std::vector<float> w = windowValues(window);
        bool passed = false;
        EXPECT_EQ(captureLog([&] { passed = checkWindowTable(window, w.data()); }), "") << window;
        EXPECT_TRUE(passed) << window;
        EXPECT_FLOAT_EQ(w[100], 1.0f) << window;
    }
    bool all = false;
    EXPECT_EQ(captureLog([&] { all = checkWindowFunctions(); }), "");
    EXPECT_TRUE(all);

    const struct {
        std::size_t window;
        std::size_t at;
        float value;
        const char* log;
    } cases[] = {
        {0, 100, 0.9999f, "Window center not 1, but 0.9998999834 instead\nALERT: GS_math::window_hann window broken\n"},
        {6, 100, NAN, "ALERT: GS_math::window_flatTop window broken\n"},
        // The first asymmetric pair is reported, by its lower position.
        {2, 199, 0.5f, " vs 0.5000000\nALERT: GS_math::window_blackman window broken\n"},
        // Differences below 1e-7 are symmetric enough.
        {1, 30, 0.0f, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<float> w = windowValues(c.window);
        if (c.log == nullptr) {
            w[c.at] = std::nextafter(w[200 - c.at], 2.0f);
            EXPECT_EQ(captureLog([&] { EXPECT_TRUE(checkWindowTable(c.window, w.data())); }), "");
            continue;
        }
        w[c.at] = c.value;
        bool passed = true;
        const std::string log = captureLog([&] { passed = checkWindowTable(c.window, w.data()); });
        EXPECT_FALSE(passed) << c.window;
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
}

// Loading the program runs the check before anything else: a fresh process logs no ALERT line.
GS_CHILD_SCENARIO(window_check_at_load) { return 0; }

TEST(WindowSelfCheck, ANormalLoadLogsNoAlert)
{
    const gs::test::ChildResult result = gs::test::runChild("window_check_at_load");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err.find("ALERT: GS_math"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Window "), std::string::npos) << result.err;
}

}  // namespace
