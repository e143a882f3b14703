// The save-preset dialog in the editor harness over the product engine: its three forms, the
// name checks when it is applied, the meta texts it hands to the engine, the save through the
// preset list, and the overwrite question a list asks through the platform's alert.
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/Host/GS_Cocoa_TextWidgets.h"
#include "GS_View/GS_EditorDialogs.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/DialogWidgets.h"
#include "platform/appkit/TextField.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NativeClick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::AlertResponderGuard;
using gs::test::captureLog;
using gs::test::EditorHarness;

// A preset list that records what it is asked to save. A name whose file exists in `folder`
// asks the view manager whether to overwrite it, as the real list does.
class RecordingList : public ModulePresetList {
public:
    using ModulePresetList::ModulePresetList;
    bool savePreset(const char* name, std::int32_t, std::int32_t, void*) override
    {
        saved.emplace_back(name);
        const std::filesystem::path target = folder / (std::string(name) + ".qvp");
        if (!folder.empty() && std::filesystem::exists(target)) overwriteAnswers.push_back(viewMan->confirmOverwrite(target));
        return true;
    }
    std::vector<std::string> saved;
    std::vector<std::int32_t> overwriteAnswers;
    std::filesystem::path folder;
};

class SavePresetDialog : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        previousFactory = GS_PresetManager::instance().setListFactory(
            [](GS_ViewMan* viewMan, const char* moduleName, const char*, std::int32_t kind, std::uint64_t) {
                return new RecordingList(viewMan, moduleName, kind);
            });
        startProduct();
        harness->open(editorInterface.get(), *engine->getProcessDescription());
        viewMan = harness->viewMan();
        meta = editorInterface->findParameter("PCore", "MetaA");
        ASSERT_NE(meta, nullptr);
        for (std::int32_t i = 0; i < editorInterface->getNumModules(); ++i) {
            const std::string name = editorInterface->getModuleInfo(i)->displayName;
            if (!name.empty() && name != "PCore") moduleName = name;
        }
        ASSERT_FALSE(moduleName.empty());
        captureLog([&] { editorInterface->openPresetManager(moduleName.c_str(), moduleName.c_str(), 2, 0); });
    }
    void TearDown() override
    {
        stopProduct();
        GS_PresetManager::instance().setListFactory(std::move(previousFactory));
    }

    RecordingList& list(const char* name)
    {
        auto* found = dynamic_cast<RecordingList*>(editorInterface->findModulePresetList(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    RecordingList& presets() { return list("Presets"); }
    ak::Window& window() { return *harness->window(); }

    // Opens the dialog for `folder` with the preset flag `flag`; answers the log.
    std::string open(const char* folder, const char* name = "Init", std::int32_t length = 32, std::int32_t flag = 0)
    {
        editorInterface->setPresetFlag(flag);
        return captureLog([&] { viewMan->openSavePresetDialog(folder, name, length); });
    }
    // Types over the name field's text (also past the length the field allows, as a paste
    // the field did not check would) and presses "Apply"; answers the log.
    std::string apply(const std::string& name)
    {
        viewMan->getTextField()->setStringValue(name);
        return captureLog([&] { gs::test::clickMiddleOf(window(), *viewMan->getApplyButton()); });
    }

    void setMeta(std::int32_t offset, const char* text)
    {
        captureLog([&] { setStringParameter(editorInterface.get(), editorInterface->getParamInfo(meta->ParamID + offset, false), text); });
    }
    std::string metaText(std::int32_t offset)
    {
        return static_cast<const char*>(editorInterface->getParameterValuePointer(meta->ParamID + offset));
    }

    GS_PresetManager::ListFactory previousFactory;
    GS_Cocoa_ViewMan* viewMan = nullptr;
    const GS_parameter* meta = nullptr;
    std::string moduleName;
};

// --- the three forms ------------------------------------------------------------------------------

// Which form each folder and preset flag give, with its box centred over the host view, its
// name field and its buttons in place. No folder at all means the plug-in's own presets.
TEST_F(SavePresetDialog, TheFolderAndThePresetFlagChooseTheForm)
{
    struct Case {
        const char* folder;  // "module": the product's module
        std::int32_t flag;
        const char* title;
        double width, height;
        const char* fieldCaption;
        ak::Rect field, apply, cancel;
    } cases[] = {
        {"Presets", 0, "save natvie preset", 294, 100, "preset name", {12, 24, 270, 24}, {186, 68, 96, 24}, {90, 68, 96, 24}},
        {nullptr, 0, "save natvie preset", 294, 100, "preset name", {12, 24, 270, 24}, {186, 68, 96, 24}, {90, 68, 96, 24}},
        {"Presets", 1, "save preset", 588, 230, "preset name", {12, 36, 276, 24}, {480, 198, 96, 24}, {384, 198, 96, 24}},
        {"module", 0, "save module preset", 294, 100, "module preset name", {12, 24, 270, 24}, {186, 68, 96, 24}, {90, 68, 96, 24}},
        {"module", 1, "save module preset", 294, 100, "module preset name", {12, 24, 270, 24}, {186, 68, 96, 24}, {90, 68, 96, 24}},
    };
    for (const Case& c : cases) {
        const std::string folder = c.folder == nullptr ? "" : std::strcmp(c.folder, "module") == 0 ? moduleName + "/x" : c.folder;
        open(c.folder == nullptr ? nullptr : folder.c_str(), "Init", 32, c.flag);
        const std::string label = (c.folder != nullptr ? folder : "(none)") + " flag " + std::to_string(c.flag);
        ak::Box* box = viewMan->getDialogBox();
        ASSERT_NE(box, nullptr) << label;
        EXPECT_EQ(box->title(), c.title) << label;
        const ak::Rect v = harness->hostView()->frame();
        EXPECT_EQ(box->frame(), (ak::Rect{(v.width - c.width) * 0.5 - 9, (v.height - c.height) * 0.5 + 13, c.width + 18,
                                          c.height + 26}))
            << label;
        // Item frames run down from the box's top; the content view's run up.
        auto placed = [&](ak::Rect r) { return ak::Rect{r.x, c.height - r.y - r.height, r.width, r.height}; };
        GS_Quorivane_TextField* field = viewMan->getTextField();
        ASSERT_NE(field, nullptr) << label;
        EXPECT_EQ(field->frame(), placed(c.field)) << label;
        EXPECT_EQ(field->tag(), 4) << label;
        EXPECT_EQ(field->maxLength, 31) << label;
        EXPECT_EQ(field->stringValue(), "Init") << label;
        EXPECT_EQ(window().firstResponder(), field) << label;
        bool captioned = false;
        for (ak::View* sub : box->contentView()->subviews())
            if (auto* caption = dynamic_cast<ak::Label*>(sub); caption != nullptr && caption->stringValue() == c.fieldCaption)
                captioned = caption->frame() == (ak::Rect{c.field.x, c.height - c.field.y + 4, c.field.width, 20});
        EXPECT_TRUE(captioned) << label;
        EXPECT_EQ(viewMan->getApplyButton()->frame(), placed(c.apply)) << label;
        EXPECT_EQ(viewMan->getApplyButton()->title(), "Apply") << label;
        EXPECT_EQ(viewMan->getApplyButton()->tag(), 4) << label;
        EXPECT_EQ(viewMan->getCancelButton()->frame(), placed(c.cancel)) << label;
        EXPECT_EQ(viewMan->getCancelButton()->tag(), 1) << label;
        EXPECT_EQ(viewMan->getTextInputState(), 4) << label;
        EXPECT_EQ(viewMan->getAuthorView() != nullptr, std::strcmp(c.title, "save preset") == 0) << label;
        // The length reaches the editor interface whatever the folder.
        EXPECT_EQ(editorInterface->getSelectedModuleValue(), 32u) << label;
        captureLog([&] { gs::test::clickMiddleOf(window(), *viewMan->getCancelButton()); });
        EXPECT_EQ(viewMan->getDialogBox(), nullptr) << label;
    }
    EXPECT_TRUE(presets().saved.empty());
}

TEST_F(SavePresetDialog, TheMetaFormShowsTheEnginesMetaTextsAndTabsRound)
{
    setMeta(0, "Ann Author");
    setMeta(1, "A wide hall.");
    setMeta(2, "Pads, strings");
    open("Presets", "Hall", 32, 1);
    ASSERT_NE(viewMan->getAuthorView(), nullptr);
    EXPECT_EQ(viewMan->getAuthorView()->string(), "Ann Author");
    EXPECT_EQ(viewMan->getDescriptionView()->string(), "A wide hall.");
    EXPECT_EQ(viewMan->getUsageView()->string(), "Pads, strings");

    const std::vector<ak::View*> chain{viewMan->getTextField(),  viewMan->getAuthorView(),   viewMan->getDescriptionView(),
                                       viewMan->getUsageView(),  viewMan->getApplyButton(),  viewMan->getCancelButton()};
    for (std::size_t i = 0; i < chain.size(); ++i)
        EXPECT_EQ(chain[i]->nextKeyView(), chain[(i + 1) % chain.size()]) << "key view " << i;
    // Tab in the name field moves on to the author.
    captureLog([&] { ak::pressTab(window()); });
    EXPECT_EQ(window().firstResponder(), viewMan->getAuthorView());
}

// --- applying ---------------------------------------------------------------------------------------

// With room for 32 bytes: the name as saved, the log lines of the codes dropped, and the
// message box for a name that had to be cut (by whole characters).
TEST_F(SavePresetDialog, TheNameIsCutAndCleanedBeforeItIsSaved)
{
    const std::string letters40(40, 'q');
    std::string accents20;
    for (int i = 0; i < 20; ++i) accents20 += "\xC3\xA9";  // 20 × "é", 40 bytes
    struct Case {
        std::string typed;
        std::string saved;  // empty: nothing saved
        std::string log;
        bool tooLong;
    } cases[] = {
        {"Hall", "Hall", "", false},
        {letters40, letters40.substr(0, 31), "", true},
        {accents20, accents20.substr(0, 30), "", true},
        {"Line\nbreak\tand\rreturn", "Line\nbreak\tand\rreturn", "", false},
        {"Esc\x1b" "ape\x7f", "Escape",
         "illegal code 27. ignored because it's < 32\nillegal code 127. ignored because it's < 32\n", false},
        {"   ", "", "", false},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        presets().saved.clear();
        open("Presets");
        const std::string log = apply(c.typed);
        EXPECT_EQ(log, c.log) << c.typed;
        if (c.saved.empty()) EXPECT_TRUE(presets().saved.empty()) << c.typed;
        else EXPECT_EQ(presets().saved, std::vector<std::string>{c.saved}) << c.typed;
        EXPECT_EQ(viewMan->getDialogBox(), nullptr) << "the dialog closes in every case: " << c.typed;
        EXPECT_EQ(viewMan->getTextInputState(), 0);
        GS_View_IModalMessageBox* box = viewMan->getFrontModalMessageBox();
        ASSERT_EQ(box != nullptr, c.tooLong) << c.typed;
        if (box != nullptr) {
            EXPECT_STREQ(box->getHeadline(), "Preset name too long");
            EXPECT_EQ(box->getMessage(), "Preset name shortened to '" + c.saved + "'.");
            // Answered: the next ticks (the frame timer's first one comes 0.3 s after the
            // editor opened) show it and let it go.
            captureLog([&] {
                box->hideAndFinish();
                harness->advance(1);
            });
            EXPECT_EQ(viewMan->getFrontModalMessageBox(), nullptr);
        }
    }
}

TEST_F(SavePresetDialog, ReturnInTheNameFieldAppliesAndCancelDoesNot)
{
    open("Presets");
    viewMan->getTextField()->setStringValue("By Return");
    captureLog([&] { ak::pressReturn(window()); });
    EXPECT_EQ(presets().saved, std::vector<std::string>{"By Return"});
    EXPECT_EQ(viewMan->getDialogBox(), nullptr);

    open("Presets");
    viewMan->getTextField()->setStringValue("Not saved");
    captureLog([&] { gs::test::clickMiddleOf(window(), *viewMan->getCancelButton()); });
    EXPECT_EQ(presets().saved, std::vector<std::string>{"By Return"});
    EXPECT_EQ(viewMan->getDialogBox(), nullptr);
    EXPECT_FALSE(viewMan->isNativeOverlayActive());
}

// The author as the meta form stores it: control codes that are left become spaces, the
// placeholder "[no Author]" alone means no author, and spaces around it go.
TEST_F(SavePresetDialog, TheMetaTextsGoToTheEngineAndTheAuthorIsCleaned)
{
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"[no Author]", ""},
        {" [no Author]", "[no Author]"},
        {"  word ", "word"},
        {"Ann\tLee", "Ann Lee"},
        {"Ann\x1b", "Ann"},
    };
    for (const Case& c : cases) {
        open("Presets", "Hall", 32, 1);
        viewMan->getAuthorView()->setString(c.typed);
        viewMan->getDescriptionView()->setString("Big\nroom\x07");
        viewMan->getUsageView()->setString("Drums");
        apply("Hall");
        EXPECT_EQ(metaText(0), c.stored) << c.typed;
        EXPECT_STREQ(viewMan->getAuthorName(), c.stored) << c.typed;
        EXPECT_EQ(metaText(1), "Big\nroom");
        EXPECT_EQ(metaText(2), "Drums");
    }
    EXPECT_EQ(presets().saved.size(), std::size(cases));
}

// Texts longer than the engine keeps are cut by whole characters: an author to 126 bytes, a
// description or usage to 510.
TEST_F(SavePresetDialog, LongMetaTextsAreCutByWholeCharacters)
{
    std::string longText;
    for (int i = 0; i < 300; ++i) longText += "\xC3\xA9";  // 600 bytes
    open("Presets", "Hall", 32, 1);
    viewMan->getAuthorView()->setString(longText);
    viewMan->getDescriptionView()->setString(longText);
    viewMan->getUsageView()->setString("x" + longText);
    apply("Hall");
    EXPECT_EQ(metaText(0), longText.substr(0, 126));
    EXPECT_EQ(metaText(1), longText.substr(0, 510));
    EXPECT_EQ(metaText(2), "x" + longText.substr(0, 508));
}

// A module's preset goes to that module's list; the meta texts stay as they are.
TEST_F(SavePresetDialog, AModulePresetIsSavedInTheModulesList)
{
    setMeta(0, "Kept");
    const std::string log = open((moduleName + "/Reverb").c_str(), "Mod", 32, 1);
    EXPECT_NE(log.find("module selected: " + moduleName + "/Reverb as " + moduleName), std::string::npos) << log;
    apply("Room");
    EXPECT_EQ(list(moduleName.c_str()).saved, std::vector<std::string>{"Room"});
    EXPECT_TRUE(presets().saved.empty());
    EXPECT_EQ(metaText(0), "Kept");
}

// A length that leaves no room for a name is refused when applied; the dialog still closes.
TEST_F(SavePresetDialog, NoRoomForANameSavesNothing)
{
    open("Presets", "Init", 1);
    EXPECT_EQ(apply("Hall"), "GS_Cocoa_ViewMan::endTextInput: no room for a preset name (1 bytes), nothing saved\n");
    EXPECT_TRUE(presets().saved.empty());
    EXPECT_EQ(viewMan->getDialogBox(), nullptr);
}

// A name whose file exists: the list asks the overwrite question through the platform's
// alert, and the button pressed decides.
TEST_F(SavePresetDialog, AnExistingFileAsksWhetherToOverwrite)
{
    presets().folder = harness->sandbox().scratch();
    std::ofstream(presets().folder / "Hall.qvp") << "old";
    const std::pair<const char*, std::int32_t> cases[] = {{"Overwrite", 2}, {"Backup and Save", 1}, {"Cancel", 0}};
    for (const auto& [button, expected] : cases) {
        AlertResponderGuard responder(gs::test::pressButtonTitled(button));
        presets().overwriteAnswers.clear();
        open("Presets");
        apply("Hall");
        ASSERT_EQ(responder.seen.size(), 1u) << button;
        EXPECT_EQ(responder.seen[0].message, "File already exists");
        EXPECT_EQ(presets().overwriteAnswers, std::vector<std::int32_t>{expected}) << button;
    }
    // A new name asks nothing.
    AlertResponderGuard responder(gs::test::pressButtonTitled("Overwrite"));
    open("Presets");
    apply("Fresh");
    EXPECT_TRUE(responder.seen.empty());
}

}  // namespace
