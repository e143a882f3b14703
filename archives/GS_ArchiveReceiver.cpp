/*
 * Stands in as the whole-editor drop receiver for sound sets while refusing every drop.
 * dragEntered clears dragOver, and dragEnded and performDrop set it. The first timer tick after
 * that sets the whole-view receiver back to none. installWithDialog runs a modal open panel and
 * only logs the chosen path.
 */
#include "archives/GS_ArchiveReceiver.h"

#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "platform/appkit/OpenPanel.h"

GS_ArchiveReceiver::GS_ArchiveReceiver(GS_ViewMan* owner) : viewMan(owner) {}

GS_ArchiveReceiver::~GS_ArchiveReceiver()
{
    // Skipped when the receiver was made without a view manager.
    if (viewMan != nullptr) viewMan->removeTimerClient(this);
}

void GS_ArchiveReceiver::dragEntered(GS_DragDrop::Session*) { dragOver = false; }

// Every drag gets the "Not Allowed" info, whatever the session carries.
GS_DragDrop::Info GS_ArchiveReceiver::getDropInfo(GS_DragDrop::Session*) { return {0, "Not Allowed", {}, 0}; }

void GS_ArchiveReceiver::dragEnded(GS_DragDrop::Session*) { dragOver = true; }

bool GS_ArchiveReceiver::performDrop(GS_DragDrop::Session*)
{
    GS_STD::printf("GS_ArchiveReceiver: refusing the drop, sound sets cannot be installed here");
    dragOver = true;
    return false;
}

bool GS_ArchiveReceiver::timerTick()
{
    // While the drag lasts, the tick returns true and changes nothing.
    if (!dragOver) return true;
    // Resetting the whole-view receiver deletes this object: nothing of it is touched after.
    if (viewMan != nullptr && viewMan->getWholeViewReceiver() == this) viewMan->setWholeViewReceiver(nullptr);
    return false;
}

void GS_ArchiveReceiver::installWithDialog(GS_ViewMan*)
{
    gs::plat::appkit::OpenPanel panel;
    panel.title = "Select nolt Soundset";
    panel.allowedFileTypes = {"nolt-soundset"};
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    // The panel opens in Downloads only when that folder already exists; otherwise the panel's own
    // default stands.
    if (const auto downloads = SFindPluginDirectory(SDirectoryType::Downloads, kUserDomain, nullptr,
                                                    SDirectoryMode::ExistingOnly))
        panel.directory = downloads->string();
    const gs::plat::appkit::PanelAnswer answer = gs::plat::appkit::runModal(panel);
    if (answer.response != gs::plat::appkit::PanelResponse::ok || answer.paths.empty()) {
        GS_STD::printf("GS_ArchiveReceiver::installWithDialog: no sound set chosen");
        return;
    }
    GS_STD::printf("GS_ArchiveReceiver::installWithDialog: chose %s; sound sets cannot be installed in this build",
                   answer.paths.front().string().c_str());
}
