#pragma once
// The receiver of the whole editor while a drag brings sound sets (archives or unpacked
// folders of them). Installing sound sets is not available in this build: the receiver
// shows that a drop is not allowed, refuses the drop, and once the drag it was made for has
// ended its timer step hands the view back to the controls (the view manager then deletes it).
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

    // Whether an installation worker exists and runs: never in this build.
    bool isWorkerRunning() const { return false; }

private:
    GS_ViewMan* viewMan;
    bool dragOver = false;
};
