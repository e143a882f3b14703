/*
 * Plugs this library's preset lists and archive drag-and-drop into the editor through two install
 * hooks. makePresetList passes each request straight to the preset manager singleton. ArchiveDrops
 * answers three questions for the editor: whether the dragged items carry archives, which receiver
 * should take them, and whether that receiver's worker is still running.
 */
#include "GS_Files/GS_EditorFiles.h"

#include "GS_Files/GS_ArchiveReceiver.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetManager.h"
#include "GS_View/GS_EditorPresetList.h"
#include "GS_View/GS_SoundSetDrops.h"

#include <memory>

namespace {

GS_EditorPresetList* makePresetList(GS_ViewMan* viewMan, const char* moduleName, const char* moduleShortName,
                                    std::int32_t kind, std::uint64_t extra)
{
    return GS_PresetManager::instance().createModulePresetList(viewMan, moduleName, moduleShortName, kind, extra);
}

class ArchiveDrops final : public GS_SoundSetDrops {
public:
    bool bringsArchives(const GS_Clipboard::Items& items) const override
    {
        return GS_ArchiveReceiver::draggedArchives(items) != nullptr;
    }
    std::unique_ptr<GS_DragDrop::Receiver> makeReceiver(GS_ViewMan* viewMan) const override
    {
        return std::make_unique<GS_ArchiveReceiver>(viewMan);
    }
    bool hasRunningJob(const GS_DragDrop::Receiver* receiver) const override
    {
        // A receiver of any other type fails the cast and counts as having no running job.
        const auto* archive = dynamic_cast<const GS_ArchiveReceiver*>(receiver);
        return archive != nullptr && archive->isWorkerRunning();
    }
};

// Has static storage, so the pointer handed to installSoundSetDrops stays valid for the rest of
// the program.
const ArchiveDrops archiveDrops;

}  // namespace

void installEditorFiles()
{
    installPresetListMaker(makePresetList);
    installSoundSetDrops(&archiveDrops);
}
