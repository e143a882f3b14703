#pragma once
// A user leaves the preset browser of the product skin with a folder of the user's presets
// selected, the "Character" tag group open and a preset of that folder loaded; the editor is
// closed and opened again, as a host does, over the same instance. The new editor must show
// that folder, that row selected and the group open. Played the same way for every format
// (each test opens and closes the editor its way).

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolder.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gs::test {

// `open` opens the editor of `engine`'s instance in `harness` (false when it failed), `close`
// closes it as the host does.
inline void playBrowserReopen(EditorHarness& harness, GS_AudioMan& engine, const std::function<bool()>& open,
                              const std::function<void()>& close)
{
    namespace fs = std::filesystem;
    // The product's tags, read with the mapping file beside them.
    for (const char* file : {"Quorivane_Presets.tags", "Quorivane.nksmap"})
        fs::copy_file(productScriptPath().parent_path() / file, harness.sandbox().scriptsFolder() / file,
                      fs::copy_options::overwrite_existing);
    const GS_ProcessDescription& description = *engine.getProcessDescription();
    const auto presets = SFindDirectory(SDirectoryType::ProductPresets, kUserDomain, description.manufacturer,
                                        description.main, description.sub, SDirectoryMode::CreateMissing);
    ASSERT_TRUE(presets);
    for (const char* folder : {"Basics", "Factory"}) {
        const fs::path at = fs::path(presets->string()) / folder;
        fs::create_directories(at);
        for (const char* name : {"Dark Hall", "Small Room", "Warm Plate"})
            writeFile(at / (std::string(name) + ".qvp"),
                      std::string("/*@Meta\nCharacter:\n'Warm'\n*/\n#GS=") + description.sub + "\n#cm=main\n");
    }
    const auto frames = [&] {
        captureLog([&] {
            for (int i = 0; i < 10; ++i) {
                harness.advance(0.1);
                harness.displayIfNeeded();
            }
        });
    };
    const auto presetList = [&]() -> ModulePresetList* {
        GS_ViewMan* viewMan = harness.shownViewMan();
        GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
        return editor != nullptr ? editor->findModulePresetList("Presets") : nullptr;
    };
    const auto openSettled = [&] {
        if (!open()) return false;
        GS_ViewMan* viewMan = harness.shownViewMan();
        if (viewMan == nullptr || !harness.settlePresetDatabase(viewMan->getEditorInterface())) return false;
        frames();
        return true;
    };

    ASSERT_TRUE(openSettled());
    ModulePresetList* list = presetList();
    ASSERT_NE(list, nullptr);
    PresetFolder* root = list->getRootFolder();
    ASSERT_NE(root, nullptr);
    PresetFolder* factory = root->find("Factory", false);
    PresetFolder* character = root->find("Character", false);
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(character, nullptr);
    const std::string factoryPath = factory->getDBPath();
    const std::string characterPath = character->getDBPath();
    captureLog([&] {
        list->setSelectedFolder(factory, true);
        character->setExpanded(true);
    });
    frames();
    ASSERT_EQ(list->getShownPresets().size(), 3u);
    const PresetListItem loaded = list->getShownPresets()[1];
    captureLog([&] { list->loadPreset(loaded); });
    frames();
    ASSERT_EQ(list->getSelectedPaths(), std::vector<std::string>{loaded.getFullPath()});

    close();
    ASSERT_TRUE(openSettled());
    list = presetList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getSelectedFolderPath(), factoryPath);
    EXPECT_EQ(list->getSelectedPaths(), std::vector<std::string>{loaded.getFullPath()});
    PresetFolder* group = list->findFolder(characterPath);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExpanded());
}

}  // namespace gs::test
