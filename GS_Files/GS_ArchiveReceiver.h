#pragma once
// The receiver of the whole editor while a drag brings sound sets (archives or unpacked folders
// of them, or NKS preview archives, which have no manifest). It reads each set's manifest (only the ZIP directory and "config.json" on this
// thread), checks it against the running product and tells the drag what a drop would do; on a
// drop it starts a worker: install (plain drop), unpack (Shift over archives) or verify then
// pack (Shift over folders). While the job runs, the editor's timer lets it answer the worker's
// questions; when the worker has finished it joins it, finishes the job on this thread and
// leaves (the view manager deletes it). A receiver with a job that is not finished stays the
// view manager's receiver across later drags, which it refuses ("operation in progress").
//
// The install moves the preset database to "scanning" while it writes; its completion
// callback inserts the new and replaced presets from the worker, under the database's mutex in
// one transaction; the finish (alerts, database ready again, the lists told) runs here. When
// the editor closes with a job, the destructor stops the worker, answers an open question
// safely (install: Stop; unpack and pack: Skip), joins, and brings the database back to ready
// without alerts.
//
// The view manager makes it through GS_SoundSetDrops (installed by installEditorFiles), which
// keeps the editor's library from calling up into this one; it calls the view manager and the
// preset lists.
//
// THREADS: the editor's thread; the completion callback runs on the install worker.

#include "GS_View/GS_DragDrop.h"
#include "GlimmersetFrame/GS_TimerClient.h"
#include "archives/GS_FileArchive.h"
#include "archives/GS_SoundSetInstall.h"
#include "archives/GS_ThreadContext.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class GS_ViewMan;
namespace GS_Presets {
class Database;
}

class GS_ArchiveReceiver final : public GS_DragDrop::Receiver, public GS_TimerClient {
public:
    explicit GS_ArchiveReceiver(GS_ViewMan* viewMan);
    // Ends a job still running (see above) and leaves the view manager's timer clients.
    ~GS_ArchiveReceiver() override;
    GS_ArchiveReceiver(const GS_ArchiveReceiver&) = delete;
    GS_ArchiveReceiver& operator=(const GS_ArchiveReceiver&) = delete;

    // Evaluates the sound sets of the drag: the archives when there are any, else the first item
    // of folders (each must hold "config.json").
    void dragEntered(GS_DragDrop::Session* session) override;
    // "install '%1'", "pack '%1'", "unpack '%1'", "'%1' not compatible", "operation in progress"
    // or "blocked during preset scan", with the operation the modifiers and the source allow.
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    void dragEnded(GS_DragDrop::Session* session) override;
    // Starts the job; false (logged) when the drop is blocked or refused.
    bool performDrop(GS_DragDrop::Session* session) override;
    // Answers a waiting question; once the worker has finished, joins it, finishes the job and
    // removes this receiver from the view manager (which deletes it). Always true.
    bool timerTick() override;

    // Starts the install worker for these sets (the database must be ready).
    void install(const std::vector<std::filesystem::path>& paths, GS_FileArchive::Verbose verbose);
    // Opens and checks every path; false (logged) at the first that has no reader, does not load
    // or is not for this product. The readers load only the manifest's worth.
    bool loadReaders(const std::vector<std::filesystem::path>& paths);
    void setDisplayName(const GS_FileArchive::Reader& reader);
    // Whether a loaded set may be installed into the running product; false with a log line. A
    // set without a product may still be the module's NKS preview archive.
    static bool checkCompatibility(GS_ViewMan* viewMan, const GS_FileArchive::Reader& reader);
    // The archives a drag brings for installing: the first item of sound-set files, else the
    // first item of ZIP files that are all NKS preview archives by their names; null when none.
    static const std::vector<std::filesystem::path>* draggedArchives(const GS_Clipboard::Items& items);

    // Lets the user pick one sound-set file and installs it. Refused with an alert while a job
    // runs or the preset database is not ready.
    static void installWithDialog(GS_ViewMan* viewMan);

    // Whether a job was started and has not been finished yet.
    bool isWorkerRunning() const { return mContext != nullptr; }
    // For a caller with nothing else to do meanwhile (a test): waits until the job's worker asks
    // something or has finished; nothing without a job. [main thread]
    void waitForWorker() const
    {
        if (mContext != nullptr) mContext->waitForRequestOrFinish();
    }

private:
    // Announces a new progress to the controls (message kArchiveProgress).
    std::shared_ptr<GS_FileArchive::Progress> announceProgress();
    // The last step of an install on this thread; without `withUi` (the editor closes) no alert,
    // message or selection, only the database made ready again.
    void finishInstall(const std::shared_ptr<GS_FileArchive::InstallThreadContext>& context, bool withUi);
    // The end of an install for the database it marked (once; nothing without one): the mark and
    // the state Ready again, the folder cache rebuilt and the lists told. Runs on every way out of
    // the finish, and when the finish could not run at all. Nothing throws.
    void giveInstallDatabaseBack() noexcept;

    bool mRejected = false;
    bool mEvaluated = false;
    GS_ViewMan* mViewMan;
    std::string mDisplayName;
    bool mHoldsFolders = false;
    std::shared_ptr<GS_FileArchive::ThreadContext> mContext;
    // The paths evaluated for the drop: exactly these are installed.
    std::vector<std::filesystem::path> mEvaluatedPaths;
    // The safe answer to an open question when the job must end early.
    std::int32_t mSafeAnswer = GS_FileArchive::ThreadContext::Skip;
    // The database the running install marked as scanning; given back when the job ends.
    std::shared_ptr<GS_Presets::Database> mInstallDatabase;
};
