// Saving presets through a preset list over the product engine: the overwrite answers and the
// backup names, writes that fail and must leave the old file as it was, the name checks, the
// save formats, the folder a save goes into, and a module's own presets.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetSave.h"
#include "GS_View/GS_EditorDialogs.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetInsertion.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_TagsDatabase.h"
#include "tests/GS_Files/PresetListFixture.h"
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
        if (hostStateEmpty) return {};
        std::vector<std::uint8_t> bytes{'F', 'X', 'P', ':'};
        const std::vector<std::uint8_t> state = setModuleSelect("Presets");
        bytes.insert(bytes.end(), state.begin(), state.end());
        return bytes;
    }
    bool hostStateEmpty = false;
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

class SavePreset : public testing::Test {
protected:
    void SetUp() override
    {
        captureLog([&] {
            engine = gs::test::makeProductEngine();
            view = std::make_unique<HostFormatView>(engine.get());
        });
        viewMan = gs::test::makeViewManOf<ScriptedViewMan>(view.get(), nullptr, nullptr);
        const GS_ProcessDescription& description = *engine->getProcessDescription();
        viewMan->setProcessDescription(description);
        names = {field(description.manufacturer), field(description.main), field(description.sub)};
        const SFolderNames folderNames{names[0], names[1], names[2]};
        user = SFindPluginDirectory(SDirectoryType::ProductPresets, 0, &folderNames, SDirectoryMode::AllowMissing)->string();
        local = SFindPluginDirectory(SDirectoryType::ProductPresets, 1, &folderNames, SDirectoryMode::AllowMissing)->string();
        fs::remove_all(user);
        fs::remove_all(local);
        makeList("Presets", 0);
        setPreference("Always Save Into User Folder", "YES");
    }
    void TearDown() override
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

    static std::string field(const char (&text)[32]) { return {text, strnlen(text, sizeof text)}; }

    void makeList(const char* moduleName, std::int32_t kind)
    {
        list.reset();
        list = std::make_unique<ModulePresetList>(viewMan.get(), moduleName, kind);
    }
    void setPreference(const char* key, const char* value)
    {
        captureLog([&] { viewMan->setPreference("PresetBrowser", key, value, 0, 1, false); });
    }
    // Saves `name` with the preset flag `flag`; answers the result, the log in `log`.
    bool save(const char* name, std::int32_t flag = 1, bool noQuestion = false, const PresetSaveFolder* folder = nullptr,
              bool exportOnly = false)
    {
        view->setPresetFlag(flag);
        bool result = false;
        log = captureLog([&] {
            result = list->savePreset(name, noQuestion ? 1 : 0, exportOnly ? 1 : 0, const_cast<PresetSaveFolder*>(folder));
        });
        return result;
    }
    std::string text(const char* parameter)
    {
        const GS_parameter* record = view->findParameter("PCore", parameter);
        return record != nullptr ? static_cast<const char*>(view->getParameterValuePointer(record->ParamID)) : "-";
    }
    float value(const char* module, const char* parameter)
    {
        const GS_parameter* record = view->findParameter(module, parameter);
        return record != nullptr ? view->getParameterValue(record->ParamID, false) : -1.0f;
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
    std::unique_ptr<ModulePresetList> list;
    std::vector<std::string> names;
    fs::path user, local;
    std::string log;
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
        {"   ", false, nullptr, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(user);
        EXPECT_EQ(save(c.typed), c.saved) << c.typed << "\n" << log;
        std::vector<std::string> expected;
        if (c.file != nullptr) expected.push_back(c.file);
        EXPECT_EQ(entries(user), expected) << c.typed;
        EXPECT_EQ(viewMan->takeBoxes(), c.box) << c.typed;
    }
}

// --- formats -------------------------------------------------------------------------------------

// The preset flag chooses the file: the bridge's own format (with the meta texts emptied), the
// native text, the patch export (which leaves the current preset alone); NKS files are refused.
TEST_F(SavePreset, ThePresetFlagChoosesTheFormat)
{
    struct Case {
        std::int32_t flag;
        bool saved;
        const char* file;
        const char* begins;  // what the file begins with
        const char* current;  // the current preset afterwards
        bool metaEmptied;
    } cases[] = {
        {0, true, "Hall.fxp", "FXP:", "Hall", true},
        {1, true, "Hall.qvp", "", "Hall", false},
        {2, true, "Hall.qvp", "", "Hall", false},
        {45, true, "Hall.repatch", "<?xml", "...", false},
        {3, false, nullptr, nullptr, "...", false},
    };
    for (const Case& c : cases) {
        fs::remove_all(user);
        makeList("Presets", 0);
        captureLog([&] { setStringParameter(view.get(), view->findParameter("PCore", "MetaA"), "Somebody"); });
        const std::string label = "flag " + std::to_string(c.flag);
        EXPECT_EQ(save("Hall", c.flag), c.saved) << label << "\n" << log;
        if (c.file != nullptr) {
            EXPECT_EQ(entries(user), std::vector<std::string>{c.file}) << label;
            EXPECT_EQ(readFile(user / c.file).rfind(c.begins, 0), 0u) << label;
        } else {
            EXPECT_TRUE(entries(user).empty()) << label;
            EXPECT_NE(log.find("can't be saved here"), std::string::npos) << label << "\n" << log;
        }
        EXPECT_EQ(list->getCurrentPresetName(), c.current) << label;
        EXPECT_EQ(text("MetaA"), c.metaEmptied ? "" : "Somebody") << label;
    }
}

// --- the folder a save goes into -----------------------------------------------------------------

// With "Always Save Into User Folder" on, a folder outside "User" gives way to "User"; off, or
// while the preset tagger is shown, the selected folder is kept. A folder given to the save is
// used as it is.
TEST_F(SavePreset, TheUserFolderRuleAndTheSelectedFolder)
{
    fs::create_directories(local / "Halls");
    fs::create_directories(user / "Rooms");
    const PresetSaveFolder given{"/Local/Halls", (local / "Halls").string()};
    struct Case {
        const char* label;
        const char* preference;
        const char* selected;
        // The values of the tagger's PresetMessage::kTaggerVisible, in order: while it is shown
        // the rule is suspended.
        std::vector<std::int32_t> tagger;
        const PresetSaveFolder* folder;
        fs::path expected;  // the folder the file lands in
        const char* pfold;
    } cases[] = {
        {"outside User, rule on", "YES", "/Local/Halls", {}, nullptr, user, "/User"},
        {"outside User, rule off", "NO", "/Local/Halls", {}, nullptr, local / "Halls", "/Local/Halls"},
        {"outside User, rule suspended", "YES", "/Local/Halls", {1}, nullptr, local / "Halls", "/Local/Halls"},
        {"outside User, tagger shown and hidden", "YES", "/Local/Halls", {1, 0}, nullptr, user, "/User"},
        {"inside User", "YES", "/User/Rooms", {}, nullptr, user / "Rooms", "/User/Rooms"},
        {"nothing selected", "NO", "", {}, nullptr, user, "/User"},
        {"a folder that is gone", "NO", "/Local/Gone", {}, nullptr, user, "/User"},
        {"a path leading out", "NO", "/Local/../..", {}, nullptr, user, "/User"},
        {"a domain that does not exist", "NO", "/Elsewhere", {}, nullptr, user, "/User"},
        {"a folder given", "YES", "/User/Rooms", {}, &given, local / "Halls", "/Local/Halls"},
    };
    for (const Case& c : cases) {
        for (const fs::path& folder : {user, user / "Rooms", local / "Halls"})
            for (const std::string& name : entries(folder))
                if (name != "Rooms") fs::remove(folder / name);
        makeList("Presets", 0);
        setPreference("Always Save Into User Folder", c.preference);
        list->setSelectedFolderPath(c.selected);
        for (const std::int32_t shown : c.tagger) list->presetTaggerVisible(shown != 0);
        EXPECT_EQ(list->isGenerationalSaveSuppressed(), !c.tagger.empty() && c.tagger.back() != 0) << c.label;
        EXPECT_TRUE(save("Hall", 1, false, c.folder)) << c.label << "\n" << log;
        EXPECT_TRUE(fs::exists(c.expected / "Hall.qvp")) << c.label;
        EXPECT_EQ(text("PFold"), c.pfold) << c.label;
    }
}

// The list switches to the folder it saved into when the folder tree's root shows it, unless it
// only exported.
TEST_F(SavePreset, SavingIntoAFolderUnderTheDisplayRootSelectsIt)
{
    fs::create_directories(user / "Sub");
    fs::create_directories(local);
    const PresetSaveFolder sub{"/User/Sub", (user / "Sub").string()};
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
        // The domain folders, as the list's tree holds them.
        list->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", local));
        list->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("User", user));
        list->setDisplayRootPath(c.root);
        list->setSelectedFolderPath("/Local");
        viewMan->answer = 2;
        EXPECT_TRUE(save("Hall", 1, false, &sub, c.exportOnly)) << c.label << "\n" << log;
        EXPECT_EQ(list->getSelectedFolderPath(), c.selectedAfter) << c.label;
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

// --- a module's own presets ----------------------------------------------------------------------

// A module's list writes the module's state into its selected folder (its own folder while none
// is selected), asks before replacing, and refuses without a folder.
TEST_F(SavePreset, AModuleListSavesTheModuleState)
{
    std::string module;
    for (std::int32_t i = 0; i < view->getNumModules(); ++i) {
        const std::string name = view->getModuleInfo(i)->displayName;
        if (!name.empty() && name != "PCore") module = name;
    }
    ASSERT_FALSE(module.empty());
    makeList(module.c_str(), 2);
    ASSERT_TRUE(list->findSaveFolder("/Local") == std::nullopt);
    EXPECT_FALSE(save("Mine"));
    EXPECT_NE(log.find("Error can't save module preset: no target folder selected."), std::string::npos) << log;

    const SFolderNames folderNames{names[0], names[1], names[2]};
    std::string folderName = module.substr(0, module.find('/'));
    while (!folderName.empty() && (folderName.back() == ' ' || std::isdigit(static_cast<unsigned char>(folderName.back()))))
        folderName.pop_back();
    const fs::path moduleFolder =
        SFindModuleDirectory(1, folderNames.manufacturer, folderNames.main, folderNames.sub, folderName,
                             SDirectoryMode::CreateMissing)
            ->string();
    fs::create_directories(moduleFolder / "Mine");

    EXPECT_TRUE(save(" Dark ")) << log;
    EXPECT_TRUE(fs::exists(moduleFolder / "Dark.qvp"));
    EXPECT_EQ(list->getCurrentPresetName(), "Dark");

    list->setSelectedFolderPath("/Local/Mine");
    writeFile(moduleFolder / "Mine" / "Dark.qvp", "old");
    viewMan->answer = 0;
    EXPECT_FALSE(save("Dark"));
    EXPECT_EQ(readFile(moduleFolder / "Mine" / "Dark.qvp"), "old");
    viewMan->answer = 1;
    EXPECT_TRUE(save("Dark")) << log;
    EXPECT_EQ(readFile(moduleFolder / "Mine" / "Dark.qvp.bak"), "old");
    EXPECT_NE(readFile(moduleFolder / "Mine" / "Dark.qvp"), "old");
    EXPECT_EQ(viewMan->asked.size(), 2u);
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
