// Saving a preset from the editor, end to end: the save dialog in the editor harness over the
// product engine and the real preset list; the file lands in the user's preset folder and holds
// the state the engine had, and saving the name again asks before replacing the file.
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/Host/GS_Cocoa_TextWidgets.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/DialogWidgets.h"
#include "platform/appkit/TextField.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NativeClick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace ak = gs::plat::appkit;
namespace fs = std::filesystem;
using gs::test::captureLog;

using gs::test::readFile;

class SavePresetFlow : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        startProduct();
        const GS_ProcessDescription& d = *engine->getProcessDescription();
        const std::string names[] = {{d.manufacturer, strnlen(d.manufacturer, 32)},
                                     {d.main, strnlen(d.main, 32)},
                                     {d.sub, strnlen(d.sub, 32)}};
        const SFolderNames folderNames{names[0], names[1], names[2]};
        userFolder = SFindPluginDirectory(SDirectoryType::ProductPresets, 0, &folderNames, SDirectoryMode::AllowMissing)
                         ->string();
        fs::remove_all(userFolder);
        fs::create_directories(userFolder);
        // The lists get the user's folder without a database.
        previousFactory = GS_PresetManager::instance().setListFactory(
            [user = userFolder](GS_ViewMan* viewMan, const char* moduleName, const char*, std::int32_t kind, std::uint64_t) {
                auto* list = new ModulePresetList(viewMan, moduleName, kind);
                list->createRootFolder()->addChild(std::make_unique<PresetFSFolder>("User", user));
                return list;
            });
        harness->open(editorInterface.get(), *engine->getProcessDescription());
        viewMan = harness->viewMan();
    }
    void TearDown() override
    {
        stopProduct();
        GS_PresetManager::instance().setListFactory(std::move(previousFactory));
        fs::remove_all(userFolder);
    }

    // Opens the dialog with the meta texts, types `name` and `author`, presses "Apply".
    std::string saveAs(const char* name, const char* author)
    {
        editorInterface->setPresetFlag(1);
        return captureLog([&] {
            viewMan->openSavePresetDialog("Presets", "Init", 32);
            viewMan->getTextField()->setStringValue(name);
            viewMan->getAuthorView()->setString(author);
            gs::test::clickMiddleOf(*harness->window(), *viewMan->getApplyButton());
        });
    }
    void setValue(const char* module, const char* parameter, float value)
    {
        const GS_parameter* record = editorInterface->findParameter(module, parameter);
        ASSERT_NE(record, nullptr);
        captureLog([&] { editorInterface->view_setParameter(record->ParamID, &value); });
    }
    // What a fresh engine holds after it loaded `path`: the float `parameter` of `module`, or
    // the text of "PCore" parameter `text`.
    float loadedValue(const fs::path& path, const char* module, const char* parameter)
    {
        float result = -1.0f;
        load(path, [&](GS_AudioMan& fresh) {
            if (const GS_parameter* record = fresh.findParameter(module, parameter))
                result = fresh.getParameterValue(record->ParamID, false);
        });
        return result;
    }
    std::string loadedText(const fs::path& path, const char* text)
    {
        std::string result = "-";
        load(path, [&](GS_AudioMan& fresh) {
            if (const GS_parameter* record = fresh.findParameter("PCore", text))
                result = static_cast<const char*>(fresh.getParameterValueComplex(record->ParamID));
        });
        return result;
    }
    template <class Look>
    void load(const fs::path& path, Look look)
    {
        const std::string bytes = readFile(path);
        captureLog([&] {
            auto fresh = gs::test::makeProductEngine();
            fresh->setStateInfo(bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
            look(*fresh);
        });
    }

    GS_PresetManager::ListFactory previousFactory;
    GS_Cocoa_ViewMan* viewMan = nullptr;
    fs::path userFolder;
};

TEST_F(SavePresetFlow, TypedNameIsSavedWithTheEnginesStateAndAskedAboutWhenSavedAgain)
{
    ModulePresetList* presets = editorInterface->findModulePresetList("Presets");
    ASSERT_NE(presets, nullptr);
    setValue("FDN", "Wet", 42.0f);
    const std::string log = saveAs("  Cathedral ", "Someone");
    const fs::path file = userFolder / "Cathedral.qvp";
    ASSERT_TRUE(fs::exists(file)) << log;
    EXPECT_FLOAT_EQ(loadedValue(file, "FDN", "Wet"), 42.0f);
    EXPECT_EQ(loadedText(file, "MetaA"), "Someone");
    EXPECT_EQ(loadedText(file, "PFile"), "Cathedral.qvp");
    EXPECT_EQ(presets->getCurrentPresetName(), "Cathedral");
    EXPECT_EQ(viewMan->getDialogBox(), nullptr);

    // The same name again: the alert asks; "Backup and Save" keeps the first file as ".bak".
    const std::string first = readFile(file);
    setValue("FDN", "Wet", 12.0f);
    gs::test::AlertResponderGuard responder(gs::test::pressButtonTitled("Backup and Save"));
    saveAs("Cathedral", "Someone");
    ASSERT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].message, "File already exists");
    EXPECT_EQ(readFile(userFolder / "Cathedral.qvp.bak"), first);
    EXPECT_FLOAT_EQ(loadedValue(file, "FDN", "Wet"), 12.0f);

    // "Cancel" keeps the file as it is.
    const std::string second = readFile(file);
    setValue("FDN", "Wet", 90.0f);
    gs::test::AlertResponderGuard cancel(gs::test::pressButtonTitled("Cancel"));
    saveAs("Cathedral", "Someone");
    EXPECT_EQ(readFile(file), second);
}

}  // namespace
