// Saving presets through a preset list over the product engine: the overwrite answers and the
// backup names, writes that fail and must leave the old file as it was (also under a real file
// size limit), the name checks and cuts, the save formats with NKS files and the meta texts of
// host files, the folder a save goes into, and a module's own presets.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetSave.h"
#include "GS_View/GS_EditorDialogs.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_ControllerLayout.h"
#include "GlimmersetFrame/GS_PresetMeta.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "nks/NKS_PresetState.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetInsertion.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_TagsDatabase.h"
#include "tests/GS_Files/PresetListFixture.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;

// An in-process editor interface whose host format is ".fxp": its preset file is the plug-in's
// preset text behind a marker, or nothing at all when `hostStateEmpty` is set.
class HostFormatView : public gs::test::InProcessView {
public:
    explicit HostFormatView(GS_AudioMan* engine) : InProcessView(engine) { std::strcpy(presetExtension, "fxp"); }
    std::vector<std::uint8_t> getStateInfo() override
    {
        if (const GS_parameter* mark = findParameter("PCore", "0Instnc"))
            instanceMarkWhileTaken = getParameterValue(mark->ParamID, false);
        if (const GS_parameter* author = findParameter("PCore", "MetaA"))
            authorWhileTaken = static_cast<const char*>(getParameterValuePointer(author->ParamID));
        if (hostStateEmpty) return {};
        std::vector<std::uint8_t> bytes{'F', 'X', 'P', ':'};
        const std::vector<std::uint8_t> state = setModuleSelect("Presets");
        bytes.insert(bytes.end(), state.begin(), state.end());
        return bytes;
    }
    bool hostStateEmpty = false;
    float instanceMarkWhileTaken = -1.0f;  // "0Instnc" when the state was last taken
    std::string authorWhileTaken;         // "MetaA" then
};

// A view manager that answers the overwrite question as told and keeps its message boxes.
class ScriptedViewMan : public GS_ViewMan {
public:
    using GS_ViewMan::GS_ViewMan;
    std::int32_t confirmOverwrite(const std::filesystem::path& target) override
    {
        asked.push_back(target.string());
        return answer;
    }
    // The headline and text of every box queued so far, one line each; the queue is emptied.
    std::string takeBoxes()
    {
        std::string text;
        for (const auto& box : messageBoxQueue) text += std::string(box->getHeadline()) + " | " + box->getMessage() + "\n";
        messageBoxQueue.clear();
        return text;
    }
    std::int32_t answer = 0;
    std::vector<std::string> asked;
};

using gs::test::readFile;

// A file with `text`, its folder made when missing.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    gs::test::writeFile(path, text);
}

// The names of the entries of `folder`, hidden ones too, sorted.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The product engine with the controller layout a test gives it (none, like the product, until
// then).
class LayoutEngine : public Quorivane_AudioMan {
public:
    LayoutEngine() : Quorivane_AudioMan(kQuorivanePluginID) {}
    void getControllerLayout(std::int32_t, std::int32_t, std::vector<GS_ControllerLayoutPage>& pages) override
    {
        pages.insert(pages.end(), layout.begin(), layout.end());
    }
    std::vector<GS_ControllerLayoutPage> layout;
};

// An engine, an editor interface with the host format ".fxp", a view manager that answers the
// overwrite question as told, a root with a recorder of numbered messages, and a preset list
// whose tree holds the domain folders that exist on disk.
struct SaveRig {
    SaveRig()
    {
        captureLog([&] {
            auto made = std::make_unique<LayoutEngine>();
            made->setHostName("TestHost");
            made->setPluginAPI("VST");
            made->engage();
            engine = std::move(made);
            view = std::make_unique<HostFormatView>(engine.get());
        });
        viewMan = gs::test::makeViewManOf<ScriptedViewMan>(view.get(), nullptr, nullptr);
        const GS_ProcessDescription& description = *engine->getProcessDescription();
        viewMan->setProcessDescription(description);
        captureLog([&] {
            viewMan->addControl(new gs::test::PlainRoot(viewMan.get()), nullptr);
            recorder = new gs::test::MessageRecorder(viewMan.get());
            viewMan->addControl(recorder, nullptr);
        });
        names = {field(description.manufacturer), field(description.main), field(description.sub)};
        const SFolderNames folderNames{names[0], names[1], names[2]};
        user = SFindPluginDirectory(SDirectoryType::ProductPresets, 0, &folderNames, SDirectoryMode::AllowMissing)->string();
        local = SFindPluginDirectory(SDirectoryType::ProductPresets, 1, &folderNames, SDirectoryMode::AllowMissing)->string();
        nks = SFindPluginDirectory(SDirectoryType::NksPresets, 1, &folderNames, SDirectoryMode::AllowMissing)->string();
        fs::remove_all(user);
        fs::remove_all(local);
        makeList("Presets", 0);
        setPreference("Always Save Into User Folder", "YES");
    }
    ~SaveRig()
    {
        list.reset();
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
            view.reset();
            engine.reset();
        });
        MPL_detail::setStateWriterForTesting({});
    }
    SaveRig(const SaveRig&) = delete;
    SaveRig& operator=(const SaveRig&) = delete;

    static std::string field(const char (&text)[32]) { return {text, strnlen(text, sizeof text)}; }

    // A new list of `moduleName` whose tree holds the folders of `domains` ("Local" and "User"
    // over the product's preset folders when none are given) that exist on disk, the user's
    // made first, each with its sub-folders.
    using Domains = std::vector<std::pair<const char*, fs::path>>;
    void makeList(const char* moduleName, std::int32_t kind, Domains domains = {})
    {
        list.reset();
        if (domains.empty()) {
            fs::create_directories(user);
            domains = {{"Local", local}, {"User", user}};
        }
        captureLog([&] {
            list = std::make_unique<ModulePresetList>(viewMan.get(), moduleName, kind);
            attachFolders(*list, domains, false);
        });
    }
    // A new tree for `target` with the folders of `domains` that exist on disk, each with its
    // sub-folders: folders whose rows come from the database, or from the disk.
    static void attachFolders(ModulePresetList& target, const Domains& domains, bool fromDatabase)
    {
        PresetRootFolder* root = target.createRootFolder();
        for (const auto& [name, directory] : domains) {
            if (!fs::is_directory(directory)) continue;
            std::unique_ptr<PresetFileFolder> made;
            if (fromDatabase) made = std::make_unique<PresetDBFolder>(name, directory);
            else made = std::make_unique<PresetFSFolder>(name, directory);
            static_cast<PresetFileFolder*>(root->addChild(std::move(made)))->readChildren();
        }
    }
    void setPreference(const char* key, const char* value)
    {
        captureLog([&] { viewMan->setPreference("PresetBrowser", key, value, 0, 1, false); });
    }
    // The file folder of the list's tree at `dbPath`.
    PresetFileFolder* folderAt(const char* dbPath) { return dynamic_cast<PresetFileFolder*>(list->findFolder(dbPath)); }
    // Saves `name` with the preset flag `flag`; answers the result, the log in `log`.
    bool save(const char* name, std::int32_t flag = 1, bool noQuestion = false, PresetFileFolder* folder = nullptr,
              bool exportOnly = false)
    {
        view->setPresetFlag(flag);
        bool result = false;
        log = captureLog([&] { result = list->savePreset(name, noQuestion ? 1 : 0, exportOnly ? 1 : 0, folder); });
        return result;
    }
    std::string text(const char* parameter) { return gs::test::pcoreText(*view, parameter); }
    void setText(const char* parameter, const char* value) { gs::test::setPcoreText(*view, parameter, value); }
    float value(const char* module, const char* parameter)
    {
        return gs::test::parameterValue(*view, module, parameter);
    }
    // The value `parameter` of `module` takes in a fresh engine that loads `path`.
    float loadedValue(const fs::path& path, const char* module, const char* parameter)
    {
        const std::string bytes = readFile(path);
        float result = -1.0f;
        captureLog([&] {
            auto fresh = gs::test::makeProductEngine();
            fresh->setStateInfo(bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
            if (const GS_parameter* record = fresh->findParameter(module, parameter))
                result = fresh->getParameterValue(record->ParamID, false);
        });
        return result;
    }
    void setValue(const char* module, const char* parameter, float v)
    {
        const GS_parameter* record = view->findParameter(module, parameter);
        ASSERT_NE(record, nullptr) << parameter;
        captureLog([&] { view->view_setParameter(record->ParamID, &v); });
    }

    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<HostFormatView> view;
    std::unique_ptr<ScriptedViewMan> viewMan;
    gs::test::MessageRecorder* recorder = nullptr;  // owned by the view manager's tree
    std::unique_ptr<ModulePresetList> list;
    std::vector<std::string> names;
    fs::path user, local, nks;
    std::string log;
};

class SavePreset : public testing::Test, protected SaveRig {
protected:
    LayoutEngine& layoutEngine() { return static_cast<LayoutEngine&>(*engine); }
};

// --- replacing a file that exists ------------------------------------------------------------------

// What each answer to the overwrite question does to the old file, its backups and the list;
// the new file holds the engine's state (a value set before the save comes back when a fresh
// engine loads it).
TEST_F(SavePreset, TheOverwriteAnswerDecidesWhatHappensToTheOldFile)
{
    struct Case {
        const char* label;
        bool existing;          // "Hall.qvp" holds "old" before the save
        std::vector<const char*> backupsBefore;
        std::int32_t answer;
        bool noQuestion;
        bool saved;
        std::vector<std::string> after;  // the folder's entries afterwards
        const char* backupWithOld;       // the backup that holds "old", or none
    } cases[] = {
        {"new file", false, {}, 0, false, true, {"Hall.qvp"}, nullptr},
        {"overwrite", true, {}, 2, false, true, {"Hall.qvp"}, nullptr},
        {"backup and save", true, {}, 1, false, true, {"Hall.qvp", "Hall.qvp.bak"}, "Hall.qvp.bak"},
        {"backup beside a backup", true, {".bak"}, 1, false, true, {"Hall.qvp", "Hall.qvp.bak", "Hall.qvp.bak1"},
         "Hall.qvp.bak1"},
        {"backups all taken", true, {".bak", ".bak1", ".bak2"}, 1, false, true, {"Hall.qvp", "Hall.qvp.bak"},
         "Hall.qvp.bak"},
        {"cancel", true, {}, 0, false, false, {"Hall.qvp"}, nullptr},
        {"closed without an answer", true, {}, 0, false, false, {"Hall.qvp"}, nullptr},
        {"no question", true, {}, 0, true, true, {"Hall.qvp"}, nullptr},
        {"an answer of its own runs the test write", true, {}, 7, false, true, {"Hall.qvp"}, nullptr},
    };
    for (const Case& c : cases) {
        fs::remove_all(user);
        makeList("Presets", 0);
        viewMan->asked.clear();
        viewMan->answer = c.answer;
        const fs::path target = user / "Hall.qvp";
        if (c.existing) writeFile(target, "old");
        for (const char* suffix : c.backupsBefore) writeFile(target.string() + suffix, "older");
        captureLog([&] { setStringParameter(view.get(), view->findParameter("PCore", "PFile"), "Before.qvp"); });
        const float wet = 25.0f + 5.0f * static_cast<float>(&c - cases);
        setValue("FDN", "Wet", wet);

        EXPECT_EQ(save("Hall", 1, c.noQuestion), c.saved) << c.label << "\n" << log;
        EXPECT_EQ(viewMan->asked.size(), c.existing && !c.noQuestion ? 1u : 0u) << c.label;
        EXPECT_EQ(entries(user), c.after) << c.label;
        if (c.backupWithOld != nullptr) {
            EXPECT_EQ(readFile(user / c.backupWithOld), "old") << c.label;
        }
        if (c.saved) {
            EXPECT_NE(readFile(target), "old") << c.label;
            EXPECT_FLOAT_EQ(loadedValue(target, "FDN", "Wet"), wet) << c.label;
            EXPECT_EQ(list->getCurrentPresetName(), "Hall") << c.label;
            EXPECT_EQ(list->getCurrentPresetExtension(), ".qvp") << c.label;
            EXPECT_EQ(text("PFile"), "Hall.qvp") << c.label;
            EXPECT_EQ(text("PFold"), "/User") << c.label;
        } else {
            EXPECT_EQ(readFile(target), "old") << c.label;
            EXPECT_EQ(list->getCurrentPresetName(), "...") << c.label;
            EXPECT_EQ(text("PFile"), "Before.qvp") << c.label;
        }
        EXPECT_EQ(value("PCore", "0Instnc"), 0.0f) << c.label;
        EXPECT_FALSE(list->isBusy()) << c.label;
        EXPECT_EQ(viewMan->takeBoxes(), "") << c.label;
    }
}

// A write that fails leaves the old file byte for byte, no temporary file behind, and the list
// and the engine's texts (the meta texts a host-format save empties too) as they were; the
// failure is logged and answered false.
TEST_F(SavePreset, AFailedWriteLeavesTheOldFileIntact)
{
    const std::string old("old preset\0with a zero", 22);
    struct Case {
        const char* label;
        std::int32_t flag;
        std::int32_t answer;
        bool failingWriter;  // the writer fills half of the temporary file, then fails
        bool emptyState;     // the host format's state is empty
        const char* logged;
    } cases[] = {
        {"overwrite, the writer fails", 1, 2, true, false, "ERROR: saving state info '"},
        {"backup and save, the writer fails", 1, 1, true, false, "ERROR: saving state info '"},
        {"host format without state", 0, 2, false, true, "ERROR: state of plugin empty on saving '"},
    };
    for (const Case& c : cases) {
        fs::remove_all(user);
        makeList("Presets", 0);
        captureLog([&] { setStringParameter(view.get(), view->findParameter("PCore", "PFile"), "Before.qvp"); });
        captureLog([&] { setStringParameter(view.get(), view->findParameter("PCore", "PFold"), "/Local"); });
        captureLog([&] { setStringParameter(view.get(), view->findParameter("PCore", "MetaA"), "Somebody"); });
        const std::string name = c.flag == 0 ? "Hall.fxp" : "Hall.qvp";
        writeFile(user / name, old);
        viewMan->answer = c.answer;
        view->hostStateEmpty = c.emptyState;
        MPL_detail::setStateWriterForTesting(
            c.failingWriter ? MPL_detail::StateWriter([](const boost::filesystem::path& temporary,
                                                         const std::vector<std::uint8_t>& bytes) {
                std::ofstream(temporary.string(), std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 2));
                throw std::runtime_error("disk full");
            })
                            : MPL_detail::StateWriter());

        EXPECT_FALSE(save("Hall", c.flag)) << c.label;
        EXPECT_EQ(readFile(user / name), old) << c.label;
        std::vector<std::string> expected{name};
        if (c.answer == 1) expected.push_back(name + ".bak");
        EXPECT_EQ(entries(user), expected) << c.label;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.label << "\n" << log;
        EXPECT_EQ(list->getCurrentPresetName(), "...") << c.label;
        EXPECT_EQ(text("PFile"), "Before.qvp") << c.label;
        EXPECT_EQ(text("PFold"), "/Local") << c.label;
        EXPECT_EQ(text("MetaA"), "Somebody") << c.label;
        EXPECT_EQ(value("PCore", "0Instnc"), 0.0f) << c.label;
        view->hostStateEmpty = false;
        MPL_detail::setStateWriterForTesting({});
    }
}

// The real writers under a file size limit, as on a full disk: the state, the backup or the test
// write stops short, so the save fails with the system's reason in its line, and the old file,
// the engine's name and the list's current preset stay as they were, with no temporary file or
// cut backup left beside them.
GS_CHILD_SCENARIO(SaveUnderAFileSizeLimit)
{
    SaveRig rig;
    const std::size_t stateSize = rig.view->setModuleSelect("Presets").size();
    if (stateSize < 64) return 9;
    std::signal(SIGXFSZ, SIG_IGN);
    const struct {
        const char* name;
        std::size_t oldSize;  // the file saved over, 0 for none
        std::size_t limit;
        std::int32_t answer;  // 2 overwrite, 1 backup and save
        const char* line;
    } cases[] = {
        {"Hall", stateSize / 4, stateSize / 2, 2, "ERROR: saving state info '"},
        {"Room", stateSize * 2, stateSize, 1, "save preset: no backup of '"},
        // Below the test write's block, above what the log capture of one save needs (the
        // captured lines go through a file too).
        {"Plate", 0, 2048, 2, "Error occured while test writing file: '"},
    };
    int failure = 20;
    for (const auto& c : cases) {
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0) return 10;
        for (const auto& entry : fs::directory_iterator(rig.user)) fs::remove_all(entry.path());
        const std::string file = std::string(c.name) + ".qvp";
        const std::string old(c.oldSize, 'o');
        if (c.oldSize > 0) writeFile(rig.user / file, old);
        rig.makeList("Presets", 0);
        rig.setText("PFile", "Before.qvp");
        rig.viewMan->answer = c.answer;
        rig.log.clear();
        const rlimit limit{c.limit, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        const bool saved = rig.save(c.name);
        if (saved) return failure + 1;
        if (c.oldSize > 0 && readFile(rig.user / file) != old) return failure + 2;
        if (entries(rig.user) != (c.oldSize > 0 ? std::vector<std::string>{file} : std::vector<std::string>{}))
            return failure + 3;
        if (rig.text("PFile") != "Before.qvp") return failure + 4;
        if (rig.list->getCurrentPresetName() != "...") return failure + 5;
        if (rig.log.find(c.line) == std::string::npos) return failure + 6;
        if (rig.log.find("File too large") == std::string::npos) return failure + 7;
        failure += 10;
    }
    return 0;
}

TEST(SavePresetUnderLimits, AFileSizeLimitLeavesTheOldFileIntact)
{
    const gs::test::ChildResult result = gs::test::runChild("SaveUnderAFileSizeLimit");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// A folder that cannot take the file (here a folder where the file should be) fails the write
// and keeps what is there.
TEST_F(SavePreset, ATargetThatIsAFolderIsNotReplaced)
{
    fs::create_directories(user / "Hall.qvp" / "inside");
    viewMan->answer = 2;
    EXPECT_FALSE(save("Hall"));
    EXPECT_TRUE(fs::is_directory(user / "Hall.qvp" / "inside"));
    EXPECT_EQ(entries(user), std::vector<std::string>{"Hall.qvp"});
}

// A saved file becomes the current preset and the one selected row of the folder shown, in
// place of the row selected before; the preset views hear of the new current preset.
TEST_F(SavePreset, TheSavedPresetBecomesTheSelectedRow)
{
    writeFile(user / "Earlier.qvp", "#GS=Quorivane\n");
    captureLog([&] {
        list->setSelectedFolder(folderAt("/User"), true);
        list->addToSelection(list->getShownPresets().front());
    });
    ASSERT_EQ(list->getSelectedPaths(), std::vector<std::string>{(user / "Earlier.qvp").string()});
    recorder->take();
    ASSERT_TRUE(save("Later")) << log;
    EXPECT_EQ(list->getCurrentPresetName(), "Later");
    EXPECT_EQ(list->getSelectedPaths(), std::vector<std::string>{(user / "Later.qvp").string()});
    ASSERT_NE(list->findCurrentPreset(), nullptr);
    EXPECT_EQ(list->findCurrentPreset()->getFullPath(), (user / "Later.qvp").string());
    const std::vector<std::string> heard = recorder->take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "63 0 Later"), heard.end());
}

// --- names ---------------------------------------------------------------------------------------

// Names with a refused character get the box and write nothing; blanks at both ends go; a name
// of blanks only writes nothing.
TEST_F(SavePreset, NamesAreCheckedAndTrimmed)
{
    struct Case {
        const char* typed;
        bool saved;
        const char* file;  // the file written, or none
        const char* box;   // the box queued, or ""
    } cases[] = {
        {"  Hall  ", true, "Hall.qvp", ""},
        {"\tDeep Room\t", true, "Deep Room.qvp", ""},
        {"Plate 2.1", true, "Plate 2.1.qvp", ""},
        {"a/b", false, nullptr, "Saving preset failed | The name 'a/b' can't be used.\n"},
        {"..\\up", false, nullptr, "Saving preset failed | The name '..\\up' can't be used.\n"},
        {"what?", false, nullptr, "Saving preset failed | The name 'what?' can't be used.\n"},
        {"a\"b", false, nullptr, "Saving preset failed | The name 'a\"b' can't be used.\n"},
        {"100%", false, nullptr, "Saving preset failed | The name '100%' can't be used.\n"},
        {"x=y", false, nullptr, "Saving preset failed | The name 'x=y' can't be used.\n"},
        {"   ", false, nullptr, "Saving preset failed | The name '' can't be used.\n"},
        {"Bad \xFF byte", false, nullptr, "Saving preset failed | The name 'Bad \xC3\xBF byte' can't be used.\n"},
    };
    for (const Case& c : cases) {
        fs::remove_all(user);
        makeList("Presets", 0);
        EXPECT_EQ(save(c.typed), c.saved) << c.typed << "\n" << log;
        std::vector<std::string> expected;
        if (c.file != nullptr) expected.push_back(c.file);
        EXPECT_EQ(entries(user), expected) << c.typed;
        EXPECT_EQ(viewMan->takeBoxes(), c.box) << c.typed;
    }
}

// Names are kept composed and cut to fewer characters than the list's limit, between two
// characters; the cut is trimmed again. The current preset and "PFile" carry the cut name.
TEST_F(SavePreset, LongNamesAreCutBetweenCharactersAndKeptComposed)
{
    const std::string cafe = "Cafe\xCC\x81";  // "e" and a combining accent
    const std::string cafeComposed = "Caf\xC3\xA9";
    const std::string keys = "\xF0\x9F\x8E\xB9";  // one character of four bytes
    struct Case {
        std::uint64_t limit;
        std::string typed;
        std::string saved;  // the preset's name
    } cases[] = {
        {0, "A name without limit that is rather long", "A name without limit that is rather long"},
        {8, "Seven c", "Seven c"},
        {8, "Eight ch", "Eight c"},
        {8, "Hall of Mirrors", "Hall of"},
        {9, "Hall of Mirrors", "Hall of"},  // the blank before the cut goes too
        {5, cafe, cafeComposed},
        {5, cafe + " Noir", cafeComposed},
        {4, keys + keys + keys + keys, keys + keys + keys},
        {64, std::string(70, 'x'), std::string(63, 'x')},
    };
    for (const Case& c : cases) {
        fs::remove_all(user);
        makeList("Presets", 0);
        list->maxNameLength = c.limit;
        EXPECT_TRUE(save(c.typed.c_str())) << c.typed << "\n" << log;
        EXPECT_EQ(entries(user), std::vector<std::string>{c.saved + ".qvp"}) << c.typed;
        EXPECT_EQ(list->getCurrentPresetName(), c.saved) << c.typed;
        // "PFile" cuts what does not fit it, between two characters too.
        const std::string pfile = text("PFile");
        EXPECT_FALSE(pfile.empty()) << c.typed;
        EXPECT_EQ((c.saved + ".qvp").rfind(pfile, 0), 0u) << c.typed << " " << pfile;
    }
}

// --- formats -------------------------------------------------------------------------------------

// The preset flag chooses the file: the bridge's own format (written with the meta texts
// empty, which the engine keeps), the native text, the patch export (a copy for another
// program, which leaves the current preset and the engine's "PFile" alone, with a database as
// without one). The product has no controller layout, so an NKS file cannot be made.
TEST_F(SavePreset, ThePresetFlagChoosesTheFormat)
{
    struct Case {
        std::int32_t flag;
        bool withDatabase;    // the list's tree and rows come from a preset database
        bool saved;
        const char* file;
        const char* begins;  // what the file begins with
        const char* current;  // the current preset afterwards
        const char* pfile;    // the engine's "PFile" afterwards
        int carriesMeta;      // whether the file holds the meta texts (-1: not looked at)
    } cases[] = {
        {0, false, true, "Hall.fxp", "FXP:", "Hall", "Hall.fxp", 0},
        {1, false, true, "Hall.qvp", "", "Hall", "Hall.qvp", 1},
        {2, false, true, "Hall.qvp", "", "Hall", "Hall.qvp", 1},
        {1, true, true, "Hall.qvp", "", "Hall", "Hall.qvp", 1},
        {45, false, true, "Hall.repatch", "<?xml", "...", "Before.qvp", -1},
        {45, true, true, "Hall.repatch", "<?xml", "...", "Before.qvp", -1},
        {3, false, false, nullptr, nullptr, "...", "Before.qvp", -1},
    };
    for (const Case& c : cases) {
        fs::remove_all(user);
        makeList("Presets", 0);
        std::shared_ptr<GS_Presets::Database> database;
        if (c.withDatabase) {
            database = gs::test::makePresetDatabase({{"/User", user}});
            captureLog([&] {
                attachFolders(*list, {{"User", user}}, true);
                list->setDatabase(database);
            });
        }
        for (const GS_PresetMeta::Key& key : GS_PresetMeta::kKeys) setText(key.parameter, (std::string("My ") + key.parameter).c_str());
        setText("PFile", "Before.qvp");
        const std::string extensionBefore = list->getCurrentPresetExtension();
        const std::string label = "flag " + std::to_string(c.flag) + (c.withDatabase ? " with a database" : "");
        EXPECT_EQ(save("Hall", c.flag), c.saved) << label << "\n" << log;
        if (c.file != nullptr) {
            EXPECT_EQ(entries(user), std::vector<std::string>{c.file}) << label;
            const std::string written = readFile(user / c.file);
            EXPECT_EQ(written.rfind(c.begins, 0), 0u) << label;
            if (c.carriesMeta >= 0) {
                for (const GS_PresetMeta::Key& key : GS_PresetMeta::kKeys) {
                    EXPECT_EQ(written.find(std::string("My ") + key.parameter) != std::string::npos, c.carriesMeta == 1)
                        << label << " " << key.parameter;
                }
            }
        } else {
            EXPECT_TRUE(entries(user).empty()) << label;
            EXPECT_NE(log.find("no pages!"), std::string::npos) << label << "\n" << log;
            EXPECT_EQ(viewMan->takeBoxes(), "Saving file failed | Sorry, this didn't work. \nPlease check your permissions or "
                                            "contact nolt support.\n")
                << label;
        }
        EXPECT_EQ(list->getCurrentPresetName(), c.current) << label;
        EXPECT_EQ(text("PFile"), c.pfile) << label;
        const bool current = std::string(c.current) == "Hall";
        EXPECT_EQ(list->getCurrentPresetExtension(), current ? fs::path(c.file).extension().string() : extensionBefore)
            << label;
        if (c.withDatabase) {
            // The current preset is the saved file under its row's presetID; the database keeps
            // no row of a patch export.
            const std::string extension = fs::path(c.file).extension().string();
            const auto [id, found] = database->impl->findPresetId("Hall", extension, "/User");
            EXPECT_EQ(found, c.flag != 45) << label;
            EXPECT_EQ(list->hasCurrentPresetID(), found) << label;
            if (found) {
                EXPECT_EQ(list->getCurrentPresetID(), id) << label;
            }
        }
        for (const GS_PresetMeta::Key& key : GS_PresetMeta::kKeys)
            EXPECT_EQ(text(key.parameter), std::string("My ") + key.parameter) << label;
        if (c.flag == 0) {
            // The host's state is taken with the mark set and the meta texts empty.
            EXPECT_EQ(view->instanceMarkWhileTaken, 1.0f) << label;
            EXPECT_EQ(view->authorWhileTaken, "") << label;
        }
        EXPECT_EQ(value("PCore", "0Instnc"), 0.0f) << label;
        captureLog([&] { list.reset(); });
    }
}

// The raw chunks of a RIFF file: id and payload, in file order.
std::vector<std::pair<std::string, std::string>> riffChunks(const std::string& file)
{
    std::vector<std::pair<std::string, std::string>> chunks;
    auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
        return v;
    };
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "NIKS") != 0) return chunks;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = word(at + 4);
        if (at + 8 + size > file.size()) break;
        chunks.emplace_back(file.substr(at, 4), file.substr(at + 8, size));
        at += 8 + size + (size & 1u);
    }
    return chunks;
}

// An NKS save with a controller layout: the file goes into the NKS preset folder whatever folder
// was given, with its four chunks in order, the plug-in's id and the preset text behind its
// name; "PFold" names the given folder, "DFold" is as it was, no row is added to the list.
TEST_F(SavePreset, AnNksFileGoesIntoTheNksFolder)
{
    fs::create_directories(user / "Rooms");
    makeList("Presets", 0);
    const GS_parameter* wet = view->findParameter("FDN", "Wet");
    ASSERT_NE(wet, nullptr);
    using Section = GS_ControllerLayoutPageSection;
    layoutEngine().layout = {{"Main", {Section("Mix", {GS_ControllerLayoutParameter("Wet", wet)})}}};
    setText("DFold", "/User");
    setText("PFold", "/Local");
    setValue("FDN", "Wet", 35.0f);

    ASSERT_TRUE(save("Hall", 3, false, folderAt("/User/Rooms"))) << log;
    const fs::path file = nks / "Hall.nksfx";
    ASSERT_TRUE(fs::exists(file)) << log;
    EXPECT_EQ(entries(nks), std::vector<std::string>{"Hall.nksfx"});
    EXPECT_TRUE(entries(user / "Rooms").empty());
    const std::vector<std::pair<std::string, std::string>> chunks = riffChunks(readFile(file));
    std::vector<std::string> ids;
    for (const auto& chunk : chunks) ids.push_back(chunk.first);
    EXPECT_EQ(ids, (std::vector<std::string>{"NISI", "NICA", "PLID", "PCHK"}));
    ASSERT_EQ(chunks.size(), 4u);
    const std::string pluginChunk = chunks[3].second;
    EXPECT_EQ(pluginChunk.substr(0, 14), std::string("\x01\x00\x00\x00#pgm=Hall\n", 14));

    NksPresetContents contents;
    captureLog([&] { contents = readNksPreset(file.string(), kQuorivanePluginID); });
    EXPECT_EQ(contents.pluginID, kQuorivanePluginID);
    EXPECT_EQ(contents.state, pluginChunk.substr(4));
    const std::string state = pluginChunk.substr(14);
    float loaded = -1.0f;
    captureLog([&] {
        auto fresh = gs::test::makeProductEngine();
        fresh->setStateInfo(state.data(), static_cast<std::int32_t>(state.size()), false);
        loaded = fresh->getParameterValue(fresh->findParameter("FDN", "Wet")->ParamID, false);
    });
    EXPECT_FLOAT_EQ(loaded, 35.0f);

    EXPECT_EQ(text("PFold"), "/User/Rooms");
    EXPECT_EQ(text("DFold"), "/User");
    EXPECT_EQ(text("PFile"), "Hall.nksfx");
    EXPECT_EQ(list->getCurrentPresetName(), "Hall");
    EXPECT_FALSE(list->hasCurrentPresetID());
    EXPECT_EQ(value("PCore", "0Instnc"), 0.0f);
    EXPECT_EQ(viewMan->takeBoxes(), "");
}

// NKS saves that cannot be made: without a controller layout (the product) the save fails with
// the box and leaves no file; an NKS folder that cannot be had gives the alert. Either way the
// engine's texts, the current preset and the marks are as before.
TEST_F(SavePreset, AFailedNksSavePutsEverythingBack)
{
    struct Case {
        const char* label;
        bool blockFolder;  // a file where the NKS folder's parent should be
        const char* logged;
        const char* box;
        std::size_t alerts;
    } cases[] = {
        {"no layout", false, "no pages!",
         "Saving file failed | Sorry, this didn't work. \nPlease check your permissions or contact nolt support.\n", 0},
        {"no NKS folder", true, "GS_FileErr occurred while trying to get the NKS preset folder", "", 1},
    };
    for (const Case& c : cases) {
        fs::remove_all(nks.parent_path());
        if (c.blockFolder) writeFile(nks.parent_path(), "not a folder");
        makeList("Presets", 0);
        setText("PFile", "Before.qvp");
        setText("PFold", "/Local");
        setText("DFold", "/User");
        gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("OK"));
        EXPECT_FALSE(save("Hall", 3)) << c.label;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.label << "\n" << log;
        EXPECT_EQ(viewMan->takeBoxes(), c.box) << c.label;
        ASSERT_EQ(alerts.seen.size(), c.alerts) << c.label;
        if (c.alerts != 0) {
            EXPECT_EQ(alerts.seen[0].message, "Error") << c.label;
            EXPECT_EQ(alerts.seen[0].informative, "Can't access NKS directory") << c.label;
        }
        if (!c.blockFolder) {
            EXPECT_TRUE(entries(nks).empty()) << c.label;
        }
        EXPECT_TRUE(entries(user).empty()) << c.label;
        EXPECT_EQ(text("PFile"), "Before.qvp") << c.label;
        EXPECT_EQ(text("PFold"), "/Local") << c.label;
        EXPECT_EQ(text("DFold"), "/User") << c.label;
        EXPECT_EQ(list->getCurrentPresetName(), "...") << c.label;
        EXPECT_EQ(value("PCore", "0Instnc"), 0.0f) << c.label;
        EXPECT_FALSE(list->isBusy()) << c.label;
        fs::remove_all(nks.parent_path());
    }
}

// --- the folder a save goes into -----------------------------------------------------------------

// The folder a save without one goes into: the selected folder, else the current preset's, else
// the display root, else "User". "User" takes the place of a folder outside it while "Always
// Save Into User Folder" is on (not while the preset tagger is shown), and always of a folder of
// the machine's "Local", which a user cannot write. A folder given to the save is used as it is.
TEST_F(SavePreset, TheUserFolderRuleAndTheSelectedFolder)
{
    fs::create_directories(local / "Halls");
    fs::create_directories(user / "Rooms");
    struct Case {
        const char* label;
        const char* preference;
        const char* selected;
        const char* displayRoot;
        // The values of the tagger's GS_Message::kTaggerVisible, in order: while it is shown
        // the rule is suspended.
        std::vector<std::int32_t> tagger;
        const char* given;  // the folder passed to the save, or none
        fs::path expected;  // the folder the file lands in
        const char* pfold;
    } cases[] = {
        {"outside User, rule on", "YES", "/Local/Halls", "", {}, nullptr, user, "/User"},
        {"the machine's folder, rule off", "NO", "/Local/Halls", "", {}, nullptr, user, "/User"},
        {"the machine's folder, rule suspended", "YES", "/Local/Halls", "", {1}, nullptr, user, "/User"},
        {"the machine's root, rule off", "NO", "/Local", "", {}, nullptr, user, "/User"},
        {"inside User, rule on", "YES", "/User/Rooms", "", {}, nullptr, user / "Rooms", "/User/Rooms"},
        {"inside User, rule off", "NO", "/User/Rooms", "", {}, nullptr, user / "Rooms", "/User/Rooms"},
        {"inside User, tagger shown and hidden", "YES", "/User/Rooms", "", {1, 0}, nullptr, user / "Rooms", "/User/Rooms"},
        {"nothing selected, display root", "NO", "", "/User/Rooms", {}, nullptr, user / "Rooms", "/User/Rooms"},
        {"nothing selected", "NO", "", "", {}, nullptr, user, "/User"},
        {"a folder that is gone", "NO", "/User/Gone", "", {}, nullptr, user, "/User"},
        {"a path leading out", "NO", "/User/../..", "", {}, nullptr, user, "/User"},
        {"a domain that does not exist", "NO", "/Elsewhere", "", {}, nullptr, user, "/User"},
        {"a folder given", "YES", "/User/Rooms", "", {}, "/Local/Halls", local / "Halls", "/Local/Halls"},
    };
    for (const Case& c : cases) {
        for (const fs::path& folder : {user, user / "Rooms", local / "Halls"})
            for (const std::string& name : entries(folder))
                if (name != "Rooms") fs::remove(folder / name);
        makeList("Presets", 0);
        setPreference("Always Save Into User Folder", c.preference);
        list->setSelectedFolderPath(c.selected);
        list->setDisplayRootPath(c.displayRoot);
        for (const std::int32_t shown : c.tagger) list->presetTaggerVisible(shown != 0);
        EXPECT_EQ(list->isGenerationalSaveSuppressed(), !c.tagger.empty() && c.tagger.back() != 0) << c.label;
        PresetFileFolder* given = c.given != nullptr ? folderAt(c.given) : nullptr;
        ASSERT_EQ(given != nullptr, c.given != nullptr) << c.label;
        EXPECT_TRUE(save("Hall", 1, false, given)) << c.label << "\n" << log;
        EXPECT_TRUE(fs::exists(c.expected / "Hall.qvp")) << c.label;
        EXPECT_EQ(text("PFold"), c.pfold) << c.label;
    }
}

// Without a "User" folder a save goes where the list points; into the machine's folder, which
// is not writable on a real system, that fails with the box. With no file folder at all the save
// fails without one.
TEST_F(SavePreset, WithoutAUserFolder)
{
    fs::create_directories(local / "Halls");
    makeList("Presets", 0, {{"Local", local}});
    list->setSelectedFolderPath("/Local/Halls");
    EXPECT_TRUE(save("Hall")) << log;
    EXPECT_TRUE(fs::exists(local / "Halls" / "Hall.qvp"));

    fs::permissions(local / "Halls", fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not stop root.
    if (::geteuid() != 0) {
        EXPECT_FALSE(save("Room"));
        EXPECT_EQ(viewMan->takeBoxes(),
                  "Saving file failed | Sorry, this didn't work. \nPlease check your permissions or contact nolt support.\n");
    }
    fs::permissions(local / "Halls", fs::perms::owner_all);

    // A folder whose directory went away fails the test write in the same way, for root too.
    fs::create_directories(local / "Gone");
    makeList("Presets", 0, {{"Local", local}});
    PresetFileFolder* gone = folderAt("/Local/Gone");
    ASSERT_NE(gone, nullptr);
    fs::remove_all(local / "Gone");
    EXPECT_FALSE(save("Room", 1, false, gone));
    EXPECT_NE(log.find("Error occured while test writing file: '"), std::string::npos) << log;
    EXPECT_EQ(viewMan->takeBoxes(),
              "Saving file failed | Sorry, this didn't work. \nPlease check your permissions or contact nolt support.\n");
    EXPECT_FALSE(fs::exists(local / "Gone"));

    makeList("Presets", 0, {{"Elsewhere", local / "missing"}});
    EXPECT_FALSE(save("Hall"));
    EXPECT_NE(log.find("save preset: no folder to save 'Hall' into"), std::string::npos) << log;
}

// The list switches to the folder it saved into when the folder tree's root shows it (and tells
// the views with 'u'), unless it only exported or the root lies elsewhere.
TEST_F(SavePreset, SavingIntoAFolderUnderTheDisplayRootSelectsIt)
{
    fs::create_directories(user / "Sub");
    fs::create_directories(local);
    struct Case {
        const char* label;
        const char* root;
        bool exportOnly;
        const char* selectedAfter;
    } cases[] = {
        {"root User", "/User", false, "/User/Sub"},
        {"root of all", "/", false, "/User/Sub"},
        {"export only", "/User", true, "/Local"},
        {"root elsewhere", "/Local", false, "/Local"},
        {"no root", "", false, "/Local"},
    };
    for (const Case& c : cases) {
        makeList("Presets", 0);
        list->setDisplayRootPath(c.root);
        list->setSelectedFolderPath("/Local");
        viewMan->answer = 2;
        recorder->take();
        EXPECT_TRUE(save("Hall", 1, false, folderAt("/User/Sub"), c.exportOnly)) << c.label << "\n" << log;
        EXPECT_EQ(list->getSelectedFolderPath(), c.selectedAfter) << c.label;
        const std::vector<std::string> heard = recorder->take();
        const bool switched = std::count(heard.begin(), heard.end(), "117 0 list") == 1;
        EXPECT_EQ(switched, std::string(c.selectedAfter) == "/User/Sub") << c.label;
        // Every list hears that its folders changed.
        EXPECT_NE(std::find(heard.begin(), heard.end(), "72 0 Presets"), heard.end()) << c.label;
    }
}

// --- the preset database -------------------------------------------------------------------------

// A saved file gets its row; saving over it again keeps the row's presetID and its favourite
// mark; a failed save leaves the row alone.
TEST_F(SavePreset, TheDatabaseRowFollowsTheFile)
{
    fs::create_directories(user);
    // Never scanned: the database stays closed.
    auto database = gs::test::makePresetDatabase({{"/User", user}}, "Favourites: 4\nCategories:\n'Pads:Soft'\n",
                                                 GS_Presets::Closed);
    GS_Presets::Database::Impl& impl = *database->impl;
    list->setDatabase(database);
    auto rows = [&] { return impl.connection.queryInt("SELECT COUNT(*) FROM presets WHERE name='Hall';"); };

    ASSERT_TRUE(save("Hall")) << log;
    const auto [id, found] = impl.findPresetId("Hall", ".qvp", "/User");
    ASSERT_TRUE(found);
    impl.setFavourite(id, 2);

    struct Case {
        const char* label;
        std::int32_t answer;
        bool noQuestion;
        bool failingWriter;
    } cases[] = {
        {"overwrite", 2, false, false},
        {"backup and save", 1, false, false},
        {"no question", 0, true, false},
        {"the write fails", 2, false, true},
    };
    for (const Case& c : cases) {
        viewMan->answer = c.answer;
        if (c.failingWriter)
            MPL_detail::setStateWriterForTesting(
                [](const boost::filesystem::path&, const std::vector<std::uint8_t>&) { throw std::runtime_error("no"); });
        EXPECT_EQ(save("Hall", 1, c.noQuestion), !c.failingWriter) << c.label << "\n" << log;
        MPL_detail::setStateWriterForTesting({});
        EXPECT_EQ(impl.findPresetId("Hall", ".qvp", "/User"), (std::pair<std::int64_t, bool>{id, true})) << c.label;
        EXPECT_EQ(impl.getFavourite(id), std::optional<std::int32_t>{2}) << c.label;
        EXPECT_EQ(rows(), 1) << c.label;
    }
    EXPECT_TRUE(save("Room")) << log;
    EXPECT_TRUE(impl.findPresetId("Room", ".qvp", "/User").second);
    list.reset();
}

// With a database that is ready, the saved file's row becomes the current preset's, and every
// list of the database shows it and hears that folders changed.
TEST_F(SavePreset, EveryListOfTheDatabaseHearsOfTheSave)
{
    fs::create_directories(user / "Rooms");
    auto database = gs::test::makePresetDatabase({{"/User", user}});
    GS_Presets::Database::Impl& impl = *database->impl;
    std::unique_ptr<ModulePresetList> other;
    captureLog([&] {
        attachFolders(*list, {{"User", user}}, true);
        list->setDatabase(database);
        other = std::make_unique<ModulePresetList>(viewMan.get(), "Presets", 0);
        attachFolders(*other, {{"User", user}}, true);
        other->setDatabase(database);
        list->setSelectedFolder(list->findFolder("/User/Rooms"), false);
        other->setSelectedFolder(other->findFolder("/User/Rooms"), false);
    });
    recorder->take();

    ASSERT_TRUE(save("Hall")) << log;
    const auto [id, found] = impl.findPresetId("Hall", ".qvp", "/User/Rooms");
    ASSERT_TRUE(found);
    EXPECT_TRUE(list->hasCurrentPresetID());
    EXPECT_EQ(list->getCurrentPresetID(), id);
    for (ModulePresetList* each : {list.get(), other.get()}) {
        const std::vector<PresetListItem>& rows = each->getShownPresets();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const PresetListItem& row) { return row.getPresetID() == id; }))
            << (each == list.get() ? "the saving list" : "the other list");
    }
    const std::vector<std::string> heard = recorder->take();
    EXPECT_GE(std::count(heard.begin(), heard.end(), "72 0 Presets"), 2);
    captureLog([&] {
        other.reset();
        list.reset();
    });
}

// --- a module's own presets ----------------------------------------------------------------------

// A module's list writes the module's state into its selected folder (its own folder while none
// is selected), asks before replacing, refuses without a folder, and selects the saved row.
TEST_F(SavePreset, AModuleListSavesTheModuleState)
{
    std::string module;
    for (std::int32_t i = 0; i < view->getNumModules(); ++i) {
        const std::string name = view->getModuleInfo(i)->displayName;
        if (!name.empty() && name != "PCore") module = name;
    }
    ASSERT_FALSE(module.empty());
    const SFolderNames folderNames{names[0], names[1], names[2]};
    std::string folderName = module.substr(0, module.find('/'));
    while (!folderName.empty() && (folderName.back() == ' ' || std::isdigit(static_cast<unsigned char>(folderName.back()))))
        folderName.pop_back();
    const fs::path moduleFolder =
        SFindModuleDirectory(1, folderNames.manufacturer, folderNames.main, folderNames.sub, folderName,
                             SDirectoryMode::AllowMissing)
            ->string();
    fs::remove_all(moduleFolder);

    makeList(module.c_str(), 2, {{"Local", moduleFolder}});
    EXPECT_FALSE(save("Mine"));
    EXPECT_NE(log.find("Error can't save module preset: no target folder selected."), std::string::npos) << log;

    fs::create_directories(moduleFolder / "Mine");
    makeList(module.c_str(), 2, {{"Local", moduleFolder}});
    EXPECT_FALSE(save("Dark")) << "no folder selected";
    EXPECT_NE(log.find("Error can't save module preset: no target folder selected."), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(moduleFolder / "Dark.qvp"));
    list->setSelectedFolderPath("/Local");
    EXPECT_TRUE(save(" Dark ")) << log;
    EXPECT_TRUE(fs::exists(moduleFolder / "Dark.qvp"));
    EXPECT_EQ(list->getCurrentPresetName(), "Dark");

    list->setSelectedFolderPath("/Local/../Local/Mine");
    EXPECT_FALSE(save("Dark"));
    EXPECT_NE(log.find("Error can't save module preset: no target folder selected."), std::string::npos) << log;

    list->setSelectedFolderPath("/Local/Mine");
    writeFile(moduleFolder / "Mine" / "Dark.qvp", "old");
    viewMan->answer = 0;
    EXPECT_FALSE(save("Dark"));
    EXPECT_EQ(readFile(moduleFolder / "Mine" / "Dark.qvp"), "old");
    viewMan->answer = 1;
    recorder->take();
    EXPECT_TRUE(save("Dark")) << log;
    EXPECT_EQ(readFile(moduleFolder / "Mine" / "Dark.qvp.bak"), "old");
    EXPECT_NE(readFile(moduleFolder / "Mine" / "Dark.qvp"), "old");
    EXPECT_EQ(viewMan->asked.size(), 2u);
    EXPECT_EQ(list->getSelectedPaths(), std::vector<std::string>{(moduleFolder / "Mine" / "Dark.qvp").string()});
    const std::vector<std::string> heard = recorder->take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "70 1 " + module), heard.end());
    fs::remove_all(moduleFolder);
}

// A tuning list saves nothing.
TEST_F(SavePreset, ATuningListSavesNothing)
{
    makeList("Tuning", 4);
    EXPECT_FALSE(save("Scale"));
    EXPECT_TRUE(entries(user).empty());
}

}  // namespace
