#pragma once
// What the view manager asks of the receiver of sound sets dragged onto the editor. That
// receiver (GS_ArchiveReceiver) installs into the preset database and tells the preset lists,
// so it lives in gs_files, above this library; gs_files installs its answers here with
// installEditorFiles(), which installEditor() calls in every program that shows an editor
// with presets. Without them a drag of sound sets gets no receiver, as in a plug-in without
// presets.
//
// THREADS: the editor's thread.

#include "GS_View/GS_DragDrop.h"

#include <memory>

class GS_ViewMan;

class GS_SoundSetDrops {
public:
    virtual ~GS_SoundSetDrops() = default;
    // Whether the items bring sound-set archives to install.
    virtual bool bringsArchives(const GS_Clipboard::Items& items) const = 0;
    // A new receiver of the whole editor of `viewMan` for a drag of sound sets.
    virtual std::unique_ptr<GS_DragDrop::Receiver> makeReceiver(GS_ViewMan* viewMan) const = 0;
    // Whether `receiver` is one of these with a job that has not finished.
    virtual bool hasRunningJob(const GS_DragDrop::Receiver* receiver) const = 0;

protected:
    GS_SoundSetDrops() = default;
    GS_SoundSetDrops(const GS_SoundSetDrops&) = default;
    GS_SoundSetDrops& operator=(const GS_SoundSetDrops&) = default;
};

// Installs `drops` (none: no receiver of sound sets; not owned, it lives as long as the
// process) for every editor. [editor's thread, before the first editor opens]
void installSoundSetDrops(const GS_SoundSetDrops* drops);
