// A user's work with presets in the product's editor as a host shows it, over the product's
// skin and scripts and the factory bank of the repository installed in the machine's preset
// folder: the bank is what a new editor opens on, every preset of it loads with its tags; a
// changed sound is saved through the skin's "Save" button and the save dialog (a new name, then
// the same name with each answer of the overwrite question), becomes the selected row and the
// information display's name, is found again by text and by a tag, and comes back parameter for
// parameter after a factory preset was loaded in between. With the bank where an install for
// one user puts it, a saved sound goes into the user's own folder, apart from the bank.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetManager.h"
#include "GS_View/Controls/text/GS_View_InfoDisplay.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/presets/GS_View_PresetManager.h"
#include "GS_View/GS_Context.h"
#include "GS_View/Controls/knobs_buttons/GS_StateButton.h"
#include "GS_View/Host/GS_Cocoa_TextWidgets.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "presets/GS_PresetDatabase.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
namespace fs = std::filesystem;
using gs::test::captureLog;

const fs::path kFactoryBank = fs::path(GS_SOURCE_DIR) / "resources" / "Presets" / "Factory";

// The stems of the bank's preset files, sorted.
std::vector<std::string> bankNames()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kFactoryBank))
        if (entry.path().extension() == ".qvp") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The editor interface as a plug-in's bridge makes it: a state the preset list hands it reaches
// the engine, and texts are read and written whole, as the bridges read and write them.
class StateLoadingView : public gs::test::InProcessView {
public:
    using InProcessView::InProcessView;
    void* getParameterValuePointer(std::int32_t index) override
    {
        const GS_parameter* record = getParamInfo(index, false);
        if (record != nullptr && kindOf(*record) == k_complex) return getAudioMan()->getParameterValueComplex(index);
        return InProcessView::getParameterValuePointer(index);
    }
    void view_setParameter(std::int32_t index, const void* value) override
    {
        const GS_parameter* record = getParamInfo(index, false);
        if (record == nullptr || value == nullptr || kindOf(*record) != k_complex) {
            InProcessView::view_setParameter(index, value);
            return;
        }
        getAudioMan()->setParameterValueComplex(index, value, static_cast<std::int32_t>(record->maxValue));
        GS_View_Interface::view_setParameter(index, value);
    }
    void setStateInfo(const void* bytes, std::size_t size, const char* listName) override
    {
        GS_parameter* select = listName != nullptr ? selectModuleForState(listName, false) : nullptr;
        getAudioMan()->setStateInfo(static_cast<const char*>(bytes), static_cast<std::int32_t>(size), false);
        if (select != nullptr) {
            const float none = 0.0f;
            view_setParameter(select->ParamID, &none);
        }
    }
};

// Where an install leaves the factory bank.
enum class Install {
    ForEveryUser,  // in the machine's preset folder
    ForOneUser,    // beside the skin in the user's data folder, with no machine preset folder
};

class ProductPresets : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override { installAndOpen(Install::ForEveryUser); }
    void installAndOpen(Install install)
    {
        startProduct();
        captureLog([&] { editorInterface = std::make_unique<StateLoadingView>(engine.get()); });
        const GS_ProcessDescription& description = *engine->getProcessDescription();
        for (const int domain : {kLocalDomain, kUserDomain}) {
            const auto found = SFindDirectory(SDirectoryType::ProductPresets, domain, description.manufacturer,
                                              description.main, description.sub, SDirectoryMode::CreateMissing);
            ASSERT_TRUE(found);
            fs::remove_all(found->string());
            fs::create_directories(found->string());
            (domain == kLocalDomain ? local : user) = fs::path(found->string());
        }
        // As an install leaves them: the bank in the machine's preset folder, or for one user
        // as `cmake --install --prefix ~/.local --component user` puts it, in share/nolt/Quorivane/
        // Presets; the skin's scripts in the product folder.
        if (install == Install::ForEveryUser) {
            bankRoot = local;
        } else {
            fs::remove_all(local);
            bankRoot = fs::path(std::getenv("XDG_DATA_HOME")) / "nolt" / "Quorivane" / "Presets";
            // The databases of earlier editors of this process know the machine's folder as "Local".
            captureLog([] { static_cast<GS_PresetManagerImpl&>(GS_PresetManager::instance()).closeAll(); });
        }
        fs::create_directories(bankRoot / "Factory");
        fs::copy(kFactoryBank, bankRoot / "Factory", fs::copy_options::recursive);
        for (const auto& entry : fs::directory_iterator(gs::test::productScriptPath().parent_path()))
            harness->sandbox().writeScript(entry.path().filename().string(), gs::test::readFile(entry.path()));
        harness->open(editorInterface.get(), description);
        ASSERT_TRUE(harness->settlePresetDatabase());
        frame(1.0);
    }
    void TearDown() override
    {
        stopProduct();
        if (bankRoot != local) captureLog([] { static_cast<GS_PresetManagerImpl&>(GS_PresetManager::instance()).closeAll(); });
        fs::remove_all(local);
        fs::remove_all(user);
        fs::remove_all(bankRoot);
    }

    ModulePresetList& list() { return *editorInterface->findModulePresetList("Presets"); }
    GS_Presets::Database::Impl& database() { return *list().getDatabase()->impl; }
    void frame(double seconds = 1.0 / 30)
    {
        captureLog([&] {
            harness->advance(seconds);
            harness->displayIfNeeded();
        });
    }
    std::vector<std::string> shownNames()
    {
        std::vector<std::string> names;
        for (const PresetListItem& item : list().getShownPresets()) names.push_back(item.getName());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool shows(const std::string& name)
    {
        const std::vector<std::string> names = shownNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // A click on the shown row of that name, as the user clicks it in the list.
    void clickRow(const std::string& name)
    {
        const std::vector<PresetListItem>& rows = list().getShownPresets();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const PresetListItem& item) { return item.getName() == name; });
        ASSERT_NE(row, rows.end()) << name;
        const GS_Rect* view = harness->control("_PresetSelectorView")->getBounds();
        const float y = view->y + 16.0f * static_cast<float>(row - rows.begin()) + 8;
        captureLog([&] { harness->click({view->x + 40, y}); });
        frame();
    }
    // What a preset holds of the sound: every parameter of the reverb and the output module,
    // and the meta texts, as text.
    std::map<std::string, std::string> sound()
    {
        std::map<std::string, std::string> values;
        for (std::int32_t i = 0; i < engine->getNumParameters(); ++i) {
            const GS_parameter* record = engine->getParamInfo(i, false);
            const GS_parameterModuleInfo* module = record != nullptr ? engine->getModuleInfo(record->moduleID) : nullptr;
            if (module == nullptr) continue;
            const std::string moduleName(GS_STD::fieldText(module->shortID));
            const std::string name(GS_STD::fieldText(record->shortName));
            if (moduleName != "FDN" && moduleName != "main" && name.rfind("Meta", 0) != 0) continue;
            values[moduleName + "/" + name] =
                kindOf(*record) == k_complex ? std::string(static_cast<const char*>(engine->getParameterValueComplex(i)))
                                             : std::to_string(engine->getParameterValue(i, false));
        }
        return values;
    }
    // The saver's click, the name typed over the proposed one in the dialog, then `finish`.
    void saveThroughTheSaver(const std::string& name, void (*finish)(ak::Window&) = ak::pressReturn)
    {
        captureLog([&] { harness->click(harness->controlCentre("Preset Saver")); });
        GS_Quorivane_TextField* field = harness->viewMan()->getTextField();
        ASSERT_NE(field, nullptr) << "no save dialog";
        EXPECT_EQ(harness->window()->firstResponder(), field) << "the name field has the focus";
        EXPECT_EQ(harness->viewMan()->getTextInputState(), 4);
        captureLog([&] {
            harness->key("a", 0, ak::kCommandKey);
            ak::typeText(*harness->window(), name);
            finish(*harness->window());
        });
        EXPECT_EQ(harness->viewMan()->getDialogBox(), nullptr) << "the dialog closes";
        frame();
    }
    // The tag button of the tag filter titled `label` in the row of group `group`.
    GS_ViewControl* tagButton(const char* group, const char* label)
    {
        GS_ViewControl* row = harness->control((std::string(group) + "-LineFlow").c_str());
        for (GS_ViewControl* c = row != nullptr ? row->firstChildControl() : nullptr; c != nullptr; c = c->nextSiblingControl())
            if (auto* button = dynamic_cast<GS_StateButton::Control*>(c); button != nullptr && button->getLabel() == label)
                return button;
        return nullptr;
    }

    fs::path local, user;
    fs::path bankRoot;  // the folder that holds "Factory"
};

class UserInstalledProduct : public ProductPresets {
protected:
    void SetUp() override { installAndOpen(Install::ForOneUser); }
};

// A new editor opens on the factory folder and lists the whole bank: at least 16 presets of names
// the browser shows whole, by "nolt", each with a description, a usage text and its tags of the
// categories, the applications and the characters. Every one loads (its model code reaches the
// engine), no two hold the same sound, and the skin's buttons step from one to the next.
TEST_F(ProductPresets, TheFactoryBankOpensFirstAndEveryPresetLoadsWithItsTags)
{
    const std::vector<std::string> bank = bankNames();
    ASSERT_GE(bank.size(), 16u);
    EXPECT_EQ(list().getSelectedFolderPath(), "/Local/Factory");
    EXPECT_EQ(shownNames(), bank);

    const GS_Tags::Description& tags = database().tagDescription;
    std::set<std::int64_t> categoryGroups;
    std::int64_t features = -1, character = -1;
    for (const auto& group : tags.groups) {
        if (group->name == "Features") features = group->tagGroupID;
        if (group->name == "Character") character = group->tagGroupID;
        if (group->name == "Categories")
            for (const GS_Tags::TagGroup* child : tags.getChildGroups(*group)) categoryGroups.insert(child->tagGroupID);
    }
    ASSERT_FALSE(categoryGroups.empty());
    std::set<std::tuple<std::string, std::string, std::string, std::string, std::string>> sounds;
    for (const std::string& name : bank) {
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 24u);
        const auto row = std::find_if(list().getShownPresets().begin(), list().getShownPresets().end(),
                                      [&](const PresetListItem& item) { return item.getName() == name; });
        ASSERT_NE(row, list().getShownPresets().end());
        const std::unique_ptr<GS_Presets::MetaData> meta = database().loadMetaData(row->getPresetID());
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(meta->author, "nolt");
        EXPECT_FALSE(meta->description.empty());
        EXPECT_FALSE(meta->usage.empty());
        EXPECT_TRUE(std::any_of(meta->tagsByGroup.begin(), meta->tagsByGroup.end(),
                                [&](const auto& group) { return categoryGroups.count(group.first) != 0 && !group.second.empty(); }))
            << "a category";
        EXPECT_FALSE(meta->tagsByGroup[features].empty()) << "an application";
        EXPECT_FALSE(meta->tagsByGroup[character].empty()) << "a character";

        clickRow(name);
        EXPECT_EQ(list().getCurrentPresetName(), name);
        const std::string text = gs::test::readFile(kFactoryBank / (name + ".qvp"));
        const std::map<std::string, std::string> loaded = sound();
        EXPECT_NE(text.find("FB=" + loaded.at("FDN/FB").substr(0, loaded.at("FDN/FB").find('.'))), std::string::npos);
        EXPECT_NE(loaded.at("FDN/Params"), "press button");
        sounds.insert({loaded.at("FDN/FB"), loaded.at("FDN/Dry"), loaded.at("FDN/Wet"), loaded.at("FDN/Params"), loaded.at("main/CcOp")});
    }
    EXPECT_EQ(sounds.size(), bank.size()) << "every preset holds a sound of its own";

    // The skin's "Prev" and "Next" step through the list from the current preset.
    const std::vector<PresetListItem>& rows = list().getShownPresets();
    clickRow(rows[1].getName());
    captureLog([&] { harness->click(harness->controlCentre("Next Preset")); });
    EXPECT_EQ(list().getCurrentPresetName(), rows[2].getName());
    captureLog([&] {
        harness->click(harness->controlCentre("Prev Preset"));
        harness->click(harness->controlCentre("Prev Preset"));
    });
    EXPECT_EQ(list().getCurrentPresetName(), rows[0].getName());
}

// The whole way of a sound: a factory preset loaded and changed, saved through the skin's "Save"
// button under a new name (Escape first leaves the dialog without saving), then under the same
// name with each answer of the overwrite question; found by text and by a tag; recalled whole
// after another factory preset.
TEST_F(ProductPresets, ASavedSoundIsSelectedFoundAndRecalled)
{
    clickRow("Cathedral");
    // A new model and a new wet level, as the user makes them.
    captureLog([&] {
        harness->click(harness->controlCentre("Random Model"));
        harness->advance(0.2);
        const vec2 wet = harness->controlCentre("Wet Knob");
        harness->dragPath(wet, {wet.x, wet.y - 30}, 6, 0.2);
    });
    frame();
    const std::map<std::string, std::string> changed = sound();
    EXPECT_NE(changed.at("FDN/Params"), "AGM17-brick");

    saveThroughTheSaver("Evening Cathedral", ak::pressEscape);
    EXPECT_FALSE(fs::exists(user / "Evening Cathedral.qvp"));

    saveThroughTheSaver("Evening Cathedral");
    const fs::path saved = user / "Evening Cathedral.qvp";
    ASSERT_TRUE(fs::exists(saved));
    // The dialog offered the loaded preset's meta texts, and the file keeps them.
    const std::string text = gs::test::readFile(saved);
    EXPECT_NE(text.find("Author:\n'nolt'"), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("Character:\n'Wide, Still'"), std::string::npos) << text.substr(0, 600);
    EXPECT_EQ(list().getCurrentPresetName(), "Evening Cathedral");
    EXPECT_EQ(list().getSelectedPaths(), std::vector<std::string>{saved.string()});
    ASSERT_TRUE(shows("Evening Cathedral"));
    auto* info = dynamic_cast<GS_View_InfoDisplay*>(harness->control("Info"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getPresetName(), "Evening Cathedral");

    // The same name again, answered each way.
    const std::string first = gs::test::readFile(saved);
    captureLog([&] {
        const vec2 feedback = harness->controlCentre("FB Knob");
        harness->dragPath(feedback, {feedback.x, feedback.y + 20}, 4, 0.2);
    });
    frame();
    {
        gs::test::AlertResponderGuard cancel(gs::test::pressButtonTitled("Cancel"));
        saveThroughTheSaver("Evening Cathedral");
        ASSERT_EQ(cancel.seen.size(), 1u);
        EXPECT_EQ(cancel.seen[0].message, "File already exists");
    }
    EXPECT_EQ(gs::test::readFile(saved), first);
    {
        gs::test::AlertResponderGuard overwrite(gs::test::pressButtonTitled("Overwrite"));
        saveThroughTheSaver("Evening Cathedral");
        EXPECT_EQ(overwrite.seen.size(), 1u);
    }
    const std::string second = gs::test::readFile(saved);
    EXPECT_NE(second, first);
    EXPECT_FALSE(fs::exists(user / "Evening Cathedral.qvp.bak"));
    {
        gs::test::AlertResponderGuard backup(gs::test::pressButtonTitled("Backup and Save"));
        saveThroughTheSaver("Evening Cathedral");
        EXPECT_EQ(backup.seen.size(), 1u);
    }
    EXPECT_EQ(gs::test::readFile(user / "Evening Cathedral.qvp.bak"), second);
    EXPECT_EQ(list().getSelectedPaths(), std::vector<std::string>{saved.string()});
    const std::map<std::string, std::string> kept = sound();

    // Found by a tag: the search pane's tag filter, "Still" of the characters (the cathedral's).
    captureLog([&] { harness->click(harness->controlCentre("_SearchButton")); });
    frame();
    GS_ViewControl* still = tagButton("Character", "Still");
    ASSERT_NE(still, nullptr);
    const GS_Rect* at = still->getBounds();
    captureLog([&] { harness->click({at->x + at->width / 2, at->y + at->height / 2}); });
    frame();
    EXPECT_TRUE(shows("Evening Cathedral"));
    EXPECT_TRUE(shows("Vocal Booth"));
    EXPECT_FALSE(shows("Concert Hall"));
    // Found by text typed into the search field.
    captureLog([&] {
        harness->click(harness->controlCentre("_SearchTextInput"));
        ak::typeText(*harness->window(), "evening");
        ak::pressReturn(*harness->window());
    });
    frame();
    EXPECT_EQ(shownNames(), std::vector<std::string>{"Evening Cathedral"});

    // Another preset, then the saved one: every parameter as it was saved.
    captureLog([&] { harness->click(harness->controlCentre("_DirectoryButton")); });
    frame();
    captureLog([&] { list().setSelectedFolder(list().findFolder("/Local/Factory"), true); });
    frame();
    clickRow("Vocal Booth");
    EXPECT_NE(sound(), kept);
    captureLog([&] { list().setSelectedFolder(list().findFolder("/User"), true); });
    frame();
    clickRow("Evening Cathedral");
    EXPECT_EQ(sound(), kept);
}

// Installed for one user: the browser shows the bank under "Local", apart from the user's own
// "User". A sound saved from a factory preset goes into the user's own preset folder, never
// beside the factory presets, and the bank still lists whole, without it.
TEST_F(UserInstalledProduct, ASavedSoundLandsInTheUsersFolderApartFromTheBank)
{
    const std::vector<std::string> bank = bankNames();
    auto* localFolder = dynamic_cast<PresetFileFolder*>(list().findFolder("/Local"));
    ASSERT_NE(localFolder, nullptr);
    EXPECT_EQ(localFolder->getDirectory().lexically_normal(), bankRoot.lexically_normal());
    EXPECT_EQ(list().getSelectedFolderPath(), "/Local/Factory");
    EXPECT_EQ(shownNames(), bank);
    EXPECT_EQ(list().findFolder("/User/Factory"), nullptr);

    clickRow("Cathedral");
    saveThroughTheSaver("Evening Cathedral");
    const fs::path saved = user / "Evening Cathedral.qvp";
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_EQ(list().getSelectedPaths(), std::vector<std::string>{saved.string()});
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(bankRoot / "Factory")) files.push_back(entry.path().stem().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, bank) << "nothing beside the factory presets";

    captureLog([&] { list().setSelectedFolder(list().findFolder("/Local/Factory"), true); });
    frame();
    EXPECT_EQ(shownNames(), bank);
}

// --- long names at every size ----------------------------------------------------------------------

// A name of 24 characters, of letters wider than most.
constexpr const char* kLongName = "Wide Warm Chamber Medium";

// The product's editor opened at the GUI scale given (the host's window of its size), over a
// preset whose name, bank and author are a long name.
class ProductSkinText : public testing::TestWithParam<float>, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        startProduct();
        captureLog([&] { editorInterface = std::make_unique<StateLoadingView>(engine.get()); });
        const GS_ProcessDescription& description = *engine->getProcessDescription();
        const auto found = SFindDirectory(SDirectoryType::ProductPresets, kUserDomain, description.manufacturer,
                                          description.main, description.sub, SDirectoryMode::CreateMissing);
        ASSERT_TRUE(found);
        user = fs::path(found->string());
        fs::remove_all(user);
        fs::create_directories(user);
        // A factory preset under the long name, by an author and in a bank of that name.
        std::string text = gs::test::readFile(kFactoryBank / "Vocal Booth.qvp");
        for (const char* key : {"Bank:\n'Factory'", "Author:\n'nolt'"}) {
            const std::string from(key);
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << key;
            text.replace(at, from.size(), from.substr(0, from.find('\'') + 1) + kLongName + "'");
        }
        gs::test::writeFile(user / (std::string(kLongName) + ".qvp"), text);
        for (const auto& entry : fs::directory_iterator(gs::test::productScriptPath().parent_path()))
            harness->sandbox().writeScript(entry.path().filename().string(), gs::test::readFile(entry.path()));
        // The size the user chose is kept in "GScale" (entry e - 4 of the fourteen sizes).
        const float scaleValue = std::round((GetParam() - 1.0f) * 10.0f);
        engine->setParameterValue(engine->getParameterIndex("PCore", "GScale"), false, scaleValue);
        harness->open(editorInterface.get(), description);
        ASSERT_TRUE(harness->settlePresetDatabase());
        frame();
    }
    void TearDown() override
    {
        stopProduct();
        fs::remove_all(user);
    }
    void frame()
    {
        captureLog([&] {
            harness->advance(1.0);
            harness->displayIfNeeded();
        });
    }
    float scale() { return harness->viewMan()->getGUIScale(); }
    // The room left right of the text drawn in `r` (GUI units) over `background`: the device
    // pixels from the last pixel that is not background to the rectangle's right edge.
    float roomRightOfText(const GS_Rect& r, std::uint32_t background)
    {
        const std::vector<std::uint8_t>& pixels = harness->window()->surface();
        const int width = harness->window()->surfaceWidth();
        const int x0 = static_cast<int>(std::ceil(r.x * scale()));
        const int x1 = static_cast<int>(std::floor((r.x + r.width) * scale()));
        const int y0 = static_cast<int>(std::ceil(r.y * scale()));
        const int y1 = static_cast<int>(std::floor((r.y + r.height) * scale()));
        int last = x0 - 1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                const std::uint32_t bg[3] = {(background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF};
                bool differs = false;
                for (int c = 0; c < 3; ++c) differs = differs || std::abs(int{p[c]} - static_cast<int>(bg[c])) > 24;
                if (differs) last = std::max(last, x);
            }
        EXPECT_GE(last, x0) << "no text in the rectangle";
        return static_cast<float>(x1 - 1 - last);
    }
    // The width of `text` at `size`, in device pixels of the editor's scale.
    float textWidth(const std::string& text, float size)
    {
        GS_Context* context = harness->viewMan()->getContext();
        context->setFontSize(size);
        return context->getTextWidthUnscaled(text) * scale();
    }

    fs::path user;
};

// The long name is not cut in the preset list (room left for a scroll bar), in the folder tree
// under "Bank" and "Author" (room left for a count of 99,999 and a scroll bar), in the preset
// inspector and beside "RESTORE".
TEST_P(ProductSkinText, ALongNameIsShownWhole)
{
    ModulePresetList& list = *editorInterface->findModulePresetList("Presets");
    ASSERT_EQ(list.getShownPresets().size(), 1u);
    const GS_Rect* listView = harness->control("_PresetSelectorView")->getBounds();
    captureLog([&] { harness->click({(listView->x + 40) * scale(), (listView->y + 8) * scale()}); });
    frame();
    ASSERT_EQ(list.getCurrentPresetName(), kLongName);
    constexpr std::uint32_t kPanel = 0x2A3038;  // "qvPanel"
    constexpr std::uint32_t kAccent = 0xE09A3C;  // "qvAccent", a selected row
    constexpr float kBar = 16;                   // a scroll bar's strip
    // The row's highlight leaves out the scroll bar's strip, which the list always keeps.
    EXPECT_GE(roomRightOfText({listView->x, listView->y + 4, listView->width - kBar, 10}, kAccent), 1.0f) << "list";

    auto* tree = dynamic_cast<GS_View_PresetManager*>(harness->control("_PresetManagerView"));
    ASSERT_NE(tree, nullptr);
    const float count = textWidth(" (99999)", tree->getLabelTextSize()) - textWidth(" (1)", tree->getLabelTextSize());
    const std::vector<ModulePresetList::FolderRow> rows = list.collectVisibleFolders(false);
    int checked = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].folder->getName() != kLongName) continue;
        const GS_Rect* b = tree->getBounds();
        const GS_Rect row{b->x, b->y + 16.0f * static_cast<float>(i) + 2, b->width, 14};
        EXPECT_GE(roomRightOfText(row, kPanel), count + kBar * scale() + 1) << rows[i].folder->getDBPath();
        ++checked;
    }
    EXPECT_EQ(checked, 2) << "the bank and the author";

    // Every label of the inspector that shows the name: inside the column, less its scroll strip.
    const GS_Rect* inspector = harness->control("_PresetInspectorView")->getBounds();
    std::vector<GS_ViewControl*> open{harness->control("_PresetInspectorView")};
    int labels = 0;
    while (!open.empty()) {
        GS_ViewControl* c = open.back();
        open.pop_back();
        for (GS_ViewControl* child = c->firstChildControl(); child != nullptr; child = child->nextSiblingControl())
            open.push_back(child);
        auto* label = dynamic_cast<GS_View_Label*>(c);
        if (label == nullptr || !label->isVisible(true) || std::string(label->getText()).find(kLongName) == std::string::npos)
            continue;
        const GS_Rect* r = label->getBounds();
        EXPECT_LE(r->x + r->width, inspector->x + inspector->width - kBar) << label->getText();
        EXPECT_GE(roomRightOfText(*r, kPanel), 1.0f) << label->getText();
        ++labels;
    }
    EXPECT_GE(labels, 3) << "name, bank and author";
    EXPECT_GE(roomRightOfText(*harness->control("_RestoreLabel")->getBounds(), 0x1E2228), 1.0f) << "restore label";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProductSkinText, testing::Values(1.0f, 1.5f, 2.0f), [](const testing::TestParamInfo<float>& info) {
    return info.param == 1.0f ? std::string("100") : info.param == 1.5f ? std::string("150") : std::string("200");
});

}  // namespace
