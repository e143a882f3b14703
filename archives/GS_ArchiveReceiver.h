#pragma once
// The receiver of the whole editor while a drag brings sound sets (archives or unpacked
// folders of them). Installing sound sets is not available in this build: the receiver
// shows that a drop is not allowed, refuses the drop, and once the drag it was made for has
// ended its timer step hands the view back to the controls (the view manager then deletes it).
// installWithDialog lets the user pick a sound set and reports the choice, installing nothing.
//
// Compiled into the editor's library: the view manager makes it, and it calls the view manager.
//
// THREADS: the editor's thread.

#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_TimerClient.h"

class GS_ViewMan;

class GS_ArchiveReceiver final : public GS_DragDrop::Receiver, public GS_TimerClient {
public:
    explicit GS_ArchiveReceiver(GS_ViewMan* viewMan);
    // Leaves the view manager's timer clients.
    ~GS_ArchiveReceiver() override;
    GS_ArchiveReceiver(const GS_ArchiveReceiver&) = delete;
    GS_ArchiveReceiver& operator=(const GS_ArchiveReceiver&) = delete;

    void dragEntered(GS_DragDrop::Session* session) override;
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    void dragEnded(GS_DragDrop::Session* session) override;
    // Refused, with a log line.
    bool performDrop(GS_DragDrop::Session* session) override;
    // Once its drag is over: the view manager's whole-view receiver becomes none.
    bool timerTick() override;

    // Lets the user pick one sound-set file ("Select nolt Soundset", files of type
    // "nolt-soundset", opening in the user's Downloads folder) and logs the choice; nothing
    // is installed in this build.
    static void installWithDialog(GS_ViewMan* viewMan);

    // Whether an installation worker exists and runs: never in this build.
    bool isWorkerRunning() const { return false; }

private:
    GS_ViewMan* viewMan;
    bool dragOver = false;
};
