/*
 * Handles sound-set drops on the editor. When a drag enters, the receiver reads the dragged
 * archives or folders and checks them against the running product. getDropInfo turns that verdict
 * and the held modifiers into a message and a drag operation, and performDrop starts an install,
 * unpack or verify-and-pack worker, which mContext holds. The timer answers the worker's questions
 * and, once it has finished, joins it and leaves the view manager. An install marks the preset
 * database as scanning before its worker starts; finishInstall and giveInstallDatabaseBack make it
 * ready again on the editor thread.
 */
#include "GS_Files/GS_ArchiveReceiver.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolder.h"
#include "GS_Files/GS_PresetManager.h"
#include "GS_View/GS_Cocoa_Alerts.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "archives/GS_SoundSetUnpack.h"
#include "presets/GS_SoundSetVerify.h"
#include "platform/appkit/OpenPanel.h"
#include "presets/GS_PresetDatabase.h"

#include <boost/algorithm/string/join.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using GS_FileArchive::ThreadContext;

// Formats with fmt against a compile-checked format string and prints one line. The formatted text
// goes in as a %s argument, so percent signs in paths or messages print as they are instead of
// being read as printf directives.
template <typename... Args>
void receiverLine(fmt::format_string<Args...> format, Args&&... args)
{
    GS_STD::printf("%s\n", fmt::format(format, std::forward<Args>(args)...).c_str());
}

// These are bit masks. kShift and kOption are tested against the session's modifier keys.
// kGeneric, kMove and kCopy are tested against the clipboard's allowed operations and returned as
// the chosen drag operation, where 0 means none.
constexpr std::uint32_t kShift = 1;
constexpr std::uint32_t kOption = 4;
constexpr std::int32_t kGeneric = 1;
constexpr std::int32_t kMove = 2;
constexpr std::int32_t kCopy = 4;

// The paths of the first item of `type` that holds paths; null when there is none.
const std::vector<fs::path>* firstPaths(const GS_Clipboard::Items& items, std::int32_t type)
{
    // Only the first matching item counts: a later item of the same type is ignored, and null
    // items or items of another kind are skipped.
    for (const auto& item : items)
        if (item != nullptr && item->kind == GS_Clipboard::kFilePaths && item->type == type) return item->paths();
    return nullptr;
}

// The "Presets" list of the editor, or none.
ModulePresetList* presetsList(GS_ViewMan* viewMan)
{
    // A missing link (no view manager or no editor interface) yields null instead of failing, so
    // callers treat a closed editor like a missing list.
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    return editor != nullptr ? editor->findModulePresetList("Presets") : nullptr;
}

// Whether the "Presets" list reports its database ready, as the view manager asks it.
bool databaseReady(GS_ViewMan* viewMan)
{
    const ModulePresetList* list = presetsList(viewMan);
    return list != nullptr && list->getDatabaseState() == GS_Presets::Ready;
}

// The database of the "Presets" list when it is ready, else none.
std::shared_ptr<GS_Presets::Database> readyDatabase(GS_ViewMan* viewMan)
{
    ModulePresetList* list = presetsList(viewMan);
    // Checks twice: first the list's reported state, then the implementation's own atomic state. A
    // list that still reports Ready while the database has moved on yields null, and install then
    // refuses to start.
    if (!databaseReady(viewMan) || list->getDatabase() == nullptr || list->getDatabase()->impl == nullptr) return nullptr;
    return list->getDatabase()->impl->state.load() == GS_Presets::Ready ? list->getDatabase() : nullptr;
}

// The question about existing files, on the editor thread.
GS_FileArchive::ReplaceQuestion alertQuestion()
{
    // The returned callback shows a modal alert with the worker's message, informative text and
    // button titles, and returns the title the user chose; each job stores it as its context's
    // askReplace.
    return [](const std::string& message, const std::string& informative, const std::vector<std::string>& buttons) {
        return runAlertWithButtons(message, informative, buttons, 1);
    };
}

// Inserts the rows of the installed presets from the worker: under the database's mutex, in one
// transaction that rolls back unless it completes. Tells nobody: the finish does that on the
// editor thread.
void insertInstalledPresets(const std::shared_ptr<GS_Presets::Database>& database,
                            GS_FileArchive::InstallThreadContext& context, GS_FileArchive::Progress& progress)
{
    // Nothing is written without a database or when the worker neither replaced nor added a
    // preset; progress stays untouched then.
    if (database == nullptr || database->impl == nullptr) return;
    if (context.replacedPresets.empty() && context.newPresets.empty()) return;
    GS_Presets::Database::Impl& impl = *database->impl;
    progress.setLastMessage("scanning");
    // Progress runs from 0 to 100 over all rows: with total 5, the calls report 0, 25, 50, 75 and
    // 100 in turn.
    const std::size_t total = context.replacedPresets.size() + context.newPresets.size();
    std::size_t index = 0;
    auto counted = [&] {
        // A single file is done at once: no division by zero.
        progress.setProgress(total > 1 ? static_cast<float>(index) / static_cast<float>(total - 1) * 100.0f : 100.0f);
        ++index;
    };
    try {
        // The lock is declared before the transaction, so the transaction ends (commit or
        // rollback) while the mutex is still held.
        const std::lock_guard lock(impl.mutex);
        GS_Sqlite::Transaction transaction(impl.connection);
        for (const std::string& path : context.replacedPresets) {
            const auto [presetID, found] = impl.findPresetIdForFile(boost::filesystem::path(path));
            // A replaced file with no row is skipped without being counted, so the reported
            // progress then stops short of 100.
            if (!found) continue;
            // A replaced file keeps its preset ID: its old rows are deleted and the file is read
            // again under the same ID.
            impl.deletePresetRows(presetID, true);
            impl.insertPresetFromPath(boost::filesystem::path(path), presetID, true);
            counted();
        }
        for (const std::string& path : context.newPresets) {
            const fs::path file(path);
            // A new file is inserted by folder, name and extension: for '/x/Lead.preset' that is
            // folder '/x', name 'Lead' and extension '.preset'.
            impl.insertPresetInFolder(boost::filesystem::path(file.parent_path().string()), file.stem().string(),
                                      file.extension().string());
            counted();
        }
        transaction.commit();
    } catch (const std::exception& failure) {
        // Failures are only logged here. The finish on the editor thread still gives the database
        // back.
        GS_STD::printf("could not rescan presets, error: %s\n", failure.what());
    }
}

}  // namespace

// Holds the view manager without owning it; the receiver starts idle, with no job and nothing
// evaluated.
GS_ArchiveReceiver::GS_ArchiveReceiver(GS_ViewMan* owner) : mViewMan(owner) {}

GS_ArchiveReceiver::~GS_ArchiveReceiver()
{
    if (mContext != nullptr) {
        // The editor closes with a job: it ends now, nothing is asked or shown any more.
        GS_STD::printf("%s\n", "GS_ArchiveReceiver: the editor closes, ending the running job");
        // The context gets the answer for a question still open: Stop for an install, Skip for
        // unpack and pack, as set when the job started.
        mContext->cancelAndJoin(mSafeAnswer);
        // Only an install needs a finish here, because it marked the database. finishInstall
        // without UI only gives the database back. Pack and unpack contexts are just dropped.
        if (auto install = std::dynamic_pointer_cast<GS_FileArchive::InstallThreadContext>(mContext)) {
            try {
                finishInstall(install, false);
            } catch (const std::exception& failure) {
                receiverLine("ERROR: install finish failed - {}", failure.what());
            }
        }
        mContext.reset();
    }
    // Leaves the view manager's timer clients only after the job has ended.
    if (mViewMan != nullptr) mViewMan->removeTimerClient(this);
}

void GS_ArchiveReceiver::dragEntered(GS_DragDrop::Session* session)
{
    // Reset on every entry; only a folder drag sets it again.
    mHoldsFolders = false;
    if (session == nullptr) return;
    try {
        const GS_Clipboard::Items& items = session->getCore().mClipboard.mItems;
        // Archives win over folders: when the drag brings sound-set files or preview ZIPs, folders
        // in the same drag are not looked at.
        if (const auto* sets = draggedArchives(items)) {
            mEvaluated = true;
            mEvaluatedPaths = *sets;
            // The paths are kept whether or not loading succeeds; performDrop refuses a rejected
            // drag.
            mRejected = !loadReaders(*sets);
            return;
        }
        const auto* folders = firstPaths(items, GS_Clipboard::Folder);
        if (folders == nullptr) return;
        bool failed = false;
        // Folders are checked in order and the loop stops at the first failure, so later folders
        // are not read. The display name stays that of the last folder whose manifest loaded.
        for (const fs::path& path : *folders) {
            if (!GS_FileArchive::hasConfigFile(path)) {
                receiverLine("ERROR: path '{}' is not an archive.", path.string());
                failed = true;
                break;
            }
            std::unique_ptr<GS_FileArchive::Reader> reader = GS_FileArchive::makeReader(path);
            if (!reader) {
                receiverLine("ERROR: could not create reader for archive '{}'.", path.string());
                failed = true;
                break;
            }
            // Only the manifest is read, which is all the compatibility check needs.
            reader->setManifestOnly(true);
            if (!reader->load(path, GS_FileArchive::Reader::RootPathType::ContentOnly)) {
                receiverLine("ERROR: could not load archive '{}'.", path.string());
                failed = true;
                break;
            }
            setDisplayName(*reader);
            if (!checkCompatibility(mViewMan, *reader)) {
                receiverLine("ERROR: archive '{}' does not conform to plugin.", path.string());
                failed = true;
                break;
            }
        }
        mEvaluated = true;
        mEvaluatedPaths = *folders;
        mRejected = failed;
        // Remembering a folder drag lets Shift mean pack instead of unpack.
        mHoldsFolders = true;
    } catch (const std::exception& failure) {
        // Any exception marks the drag as evaluated and rejected: it shows as not compatible and
        // performDrop refuses it.
        receiverLine("ERROR: sound-set evaluation failed - {}", failure.what());
        mEvaluated = true;
        mRejected = true;
    }
}

GS_DragDrop::Info GS_ArchiveReceiver::getDropInfo(GS_DragDrop::Session* session)
{
    // Starts as no operation with "Not Allowed". Each refusal below returns this, with at most its
    // message changed.
    GS_DragDrop::Info info{0, "Not Allowed", {}, 0};
    // Another receiver's job blocks this one's drops (this receiver's own job: below).
    if (auto* other = dynamic_cast<GS_ArchiveReceiver*>(mViewMan != nullptr ? mViewMan->getWholeViewReceiver() : nullptr);
        other != nullptr && other != this && other->isWorkerRunning())
        return info;
    // A database that is not ready blocks new drops only while this receiver has no job. Its own
    // install puts the database into scanning, and then "operation in progress" is shown instead.
    if (!databaseReady(mViewMan) && mContext == nullptr) {
        info.mMessage = "blocked during preset scan";
        return info;
    }
    GS_DragDrop::SessionCore* core = session != nullptr ? &session->getCore() : nullptr;
    // choose writes the operation both into the returned info and into the session core, so the
    // session uses the operation that matches the message.
    auto choose = [&](std::int32_t operation) {
        info.mOperation = operation;
        if (core != nullptr) core->mInfo.mOperation = operation;
    };
    if (mContext != nullptr) {
        info.mMessage = "operation in progress";
        choose(0);
        return info;
    }
    // Without an evaluation (no session, or no archives or folders in the drag), the default "Not
    // Allowed" stands.
    if (!mEvaluated) return info;
    // mMessageArg carries the display name for the %1 in each message below: the set's title, or
    // else its file stem.
    info.mMessageArg = mDisplayName;
    if (mRejected) {
        info.mMessage = "'%1' not compatible";
        choose(0);
        return info;
    }
    const std::uint32_t modifiers = core != nullptr ? core->mModifierKeys : 0;
    // Without Shift the drop installs, whatever was dragged. With Shift, folders are packed and
    // archives unpacked.
    if ((modifiers & kShift) == 0) info.mMessage = "install '%1'";
    else info.mMessage = mHoldsFolders ? "pack '%1'" : "unpack '%1'";
    const std::int32_t allowed = core != nullptr ? static_cast<std::int32_t>(core->mClipboard.mAllowedOperations) : 0;
    std::int32_t operation = 0;
    // Option prefers copy, then move; without Option, move comes first. Example: allowed 6
    // (kMove|kCopy) gives kCopy with Option and kMove without; allowed 1 gives kGeneric either
    // way.
    if ((modifiers & kOption) != 0) operation = (allowed & kCopy) != 0 ? kCopy : (allowed & kMove) != 0 ? kMove : 0;
    else operation = (allowed & kMove) != 0 ? kMove : (allowed & kCopy) != 0 ? kCopy : 0;
    if (operation == 0 && (allowed & kGeneric) != 0) operation = kGeneric;
    choose(operation);
    return info;
}

void GS_ArchiveReceiver::dragEnded(GS_DragDrop::Session*) {}

bool GS_ArchiveReceiver::performDrop(GS_DragDrop::Session* session)
{
    try {
        // A background operation refuses the drop even when getDropInfo allowed it.
        if (mViewMan == nullptr || mViewMan->getBackgroundOperationState()) {
            receiverLine("{}", "ERROR: on drop blocked.");
            return false;
        }
        if (!mEvaluated || mRejected) {
            receiverLine("{}", "ERROR: on drop archive rejected.");
            return false;
        }
        const std::uint32_t modifiers = session != nullptr ? session->getCore().mModifierKeys : 0;
        if ((modifiers & kShift) == 0) {
            if (mEvaluatedPaths.empty()) return false;
            // Installs exactly the evaluated paths. If the database is not ready, install logs and
            // returns without a job, and the drop still reports true.
            install(mEvaluatedPaths, GS_FileArchive::Verbose::Quiet);
            return true;
        }
        if (!mHoldsFolders) {
            // The worker lambda gets its own copy of the paths, apart from the receiver's vector,
            // which the next drag overwrites.
            const std::vector<fs::path> sources = mEvaluatedPaths;
            if (sources.empty()) {
                receiverLine("{}", "ERROR[unpack]: no archive in clipboard.");
                return false;
            }
            auto context = std::make_shared<GS_FileArchive::PackThreadContext>();
            // Ask makes the worker put each existing file to the user through alertQuestion,
            // answered via timerTick.
            context->overwriteMode = ThreadContext::Ask;
            context->askReplace = alertQuestion();
            auto progress = announceProgress();
            // The lambda holds the context by shared pointer, so the context outlives the
            // receiver's own reference for as long as the worker runs.
            context->start([sources, progress, context] {
                GS_FileArchive::unpackThreadMain(sources, std::nullopt, GS_FileArchive::Verbose::Quiet, progress, context);
            });
            // Only a started worker makes the receiver busy: a thread that could not start throws.
            mSafeAnswer = ThreadContext::Skip;
            mContext = context;
            return true;
        }
        const std::vector<fs::path> sources = mEvaluatedPaths;
        if (sources.empty()) {
            receiverLine("{}", "ERROR[pack]: folder list empty.");
            return false;
        }
        auto context = std::make_shared<GS_FileArchive::VerifyThreadContext>();
        context->overwriteMode = ThreadContext::Ask;
        context->askReplace = alertQuestion();
        // The verify step gets the running sub-product and the preset folders' module short names;
        // verifyOnly 0 lets the job go on to packing after the check.
        context->subProduct = mViewMan->getProcessDescription().sub;
        context->moduleShortNames = presetFolderShortNames();
        context->verifyOnly = 0;
        auto progress = announceProgress();
        context->start([sources, progress, context] {
            GS_FileArchive::verifyThreadMain(GS_FileArchive::Type::SoundSet, sources, GS_FileArchive::Verbose::Quiet,
                                             progress, context);
        });
        mSafeAnswer = ThreadContext::Skip;
        mContext = context;
        return true;
    } catch (const std::exception& failure) {
        receiverLine("ERROR: on drop failed - {}", failure.what());
    }
    return false;
}

bool GS_ArchiveReceiver::timerTick()
{
    // Without a job, the tick does nothing.
    if (mContext == nullptr) return true;
    try {
        // A worker waiting on a question is answered first; the check for a finished worker waits
        // for a later tick.
        if (mContext->state.load() == ThreadContext::Asking) {
            mContext->answerRequest();
            return true;
        }
        if (mContext->state.load() != ThreadContext::Finished) return true;
        // The job's finish may show alerts, whose loops tick again: the context is ours no more.
        const std::shared_ptr<ThreadContext> context = std::move(mContext);
        // The local shared pointer keeps the context alive through the join even though mContext
        // is already empty.
        context->joinIfFinished();
    } catch (const std::exception& failure) {
        receiverLine("ERROR: sound-set job finish failed - {}", failure.what());
        // On failure the context is dropped and any install mark is removed here, because the
        // finish may not have run to give the database back.
        mContext.reset();
        giveInstallDatabaseBack();
    }
    // Leaving deletes this receiver: nothing of it is touched afterwards.
    if (mViewMan != nullptr && mViewMan->getWholeViewReceiver() == this) mViewMan->setWholeViewReceiver(nullptr);
    return true;
}

std::shared_ptr<GS_FileArchive::Progress> GS_ArchiveReceiver::announceProgress()
{
    // Each job gets a fresh Progress; the worker lambda captures the returned pointer and reports
    // into it.
    auto progress = std::make_shared<GS_FileArchive::Progress>();
    if (GS_ViewControl* root = mViewMan != nullptr ? mViewMan->getRootControl() : nullptr)
        root->sendToHost(0, GS_Message::kArchiveProgress, 0, &progress);
    return progress;
}

void GS_ArchiveReceiver::install(const std::vector<fs::path>& paths, GS_FileArchive::Verbose verbose)
{
    // Starts only from a database that is ready in both the list and its implementation. Otherwise
    // it logs and returns with no worker and mContext left empty.
    const std::shared_ptr<GS_Presets::Database> database = readyDatabase(mViewMan);
    if (database == nullptr) {
        receiverLine("{}", "ERROR: install refused, the preset database is not ready.");
        return;
    }
    auto context = std::make_shared<GS_FileArchive::InstallThreadContext>();
    context->overwriteMode = ThreadContext::Replace;
    context->askReplace = alertQuestion();
    const GS_ProcessDescription& description = mViewMan->getProcessDescription();
    context->manufacturer = description.manufacturer;
    context->mainProduct = description.main;
    context->subProduct = description.sub;

    // The database is marked as written until the finish; a failure on the way gives it back.
    GS_Presets::Database::Impl& impl = *database->impl;
    impl.connection.execute("UPDATE main.globals SET scan=2;");
    // While this process's job marks it, the database's timer must not take the mark for
    // another process's scan.
    impl.scanRunning = true;
    impl.state = GS_Presets::Scanning;
    impl.notifyStateChange();
    // GiveBack undoes the mark, the flag and the state if anything below throws before the worker
    // has started. Clearing its pointer at the end disarms it once the job owns the database.
    struct GiveBack {
        GS_Presets::Database::Impl* impl;
        ~GiveBack()
        {
            if (impl == nullptr) return;
            impl->setScanMark(impl->connection, 0);
            impl->scanRunning = false;
            impl->state = GS_Presets::Ready;
            impl->notifyStateChange();
        }
    } giveBack{&impl};

    // The finish holds only a weak pointer, since a strong one stored in the context's own
    // finalizeAction would keep the context alive through itself. Once the context is gone, the
    // finish does nothing.
    context->finalizeAction = [this, weak = std::weak_ptr<GS_FileArchive::InstallThreadContext>(context)] {
        if (const auto held = weak.lock()) finishInstall(held, true);
    };
    auto progress = announceProgress();
    // The completion captures the database by shared pointer and runs on the worker, writing the
    // rows under the database's mutex.
    GS_FileArchive::InstallCompletion completion = [database](GS_FileArchive::InstallThreadContext* done,
                                                              GS_FileArchive::Progress* reported) {
        insertInstalledPresets(database, *done, *reported);
    };
    context->start([paths, verbose, progress, context, completion] {
        GS_FileArchive::installThreadMain(paths, verbose, progress, context, completion);
    });
    // The worker runs: from here on its finish gives the database back.
    mInstallDatabase = database;
    // Stop is the safe answer for an install cut short. GiveBack is disarmed last, after the
    // receiver holds the database, so every way out leaves someone to remove the mark.
    mSafeAnswer = ThreadContext::Stop;
    mContext = context;
    giveBack.impl = nullptr;
}

void GS_ArchiveReceiver::finishInstall(const std::shared_ptr<GS_FileArchive::InstallThreadContext>& context, bool withUi)
{
    // Whatever the alerts below do, the database does not stay marked as written.
    struct GiveBack {
        GS_ArchiveReceiver& receiver;
        ~GiveBack() { receiver.giveInstallDatabaseBack(); }
    } giveBack{*this};
    // The process description supplies the manufacturer and product names used to find the backups
    // folder.
    const GS_ProcessDescription& description = mViewMan->getProcessDescription();
    std::optional<boost::filesystem::path> backups;
    if (withUi) {
        // Errors and unwritable files share one alert with one line each: 2 errors and 3
        // unwritable files give two lines.
        if (context->errorCount > 0 || context->unwritableFiles > 0) {
            std::string text;
            if (context->errorCount > 0)
                text = fmt::format("{} errors during install, first error: {}", context->errorCount, context->firstError);
            if (context->unwritableFiles > 0) {
                if (!text.empty()) text += '\n';
                text += fmt::format("{} files not installed: '{}' is not writable", context->unwritableFiles,
                                    context->unwritableFolder);
            }
            runAlert("ERROR During Installation", text);
        }
        // Only files that were really moved aside are reported as backed up.
        if (context->backedUpFiles > 0) {
            // The backups folder is looked up only if it already exists; without it, "Show
            // Backups..." shows nothing.
            backups = SFindDirectory(SDirectoryType::Backups, kUserDomain, description.manufacturer, description.main,
                                     description.sub, SDirectoryMode::ExistingOnly);
            const std::string answer = runAlertWithButtons(
                "Some modified files were found and have been backed up.",
                fmt::format("{} files were moved to the backups folder.", context->backedUpFiles), {"OK", "Show Backups..."}, 1);
            if (answer == "Show Backups..." && backups) GS_FilesystemSupport::revealInFinder(*backups, false);
        }
    }
    // Given back before the lists are refreshed, so they work on a Ready database; the GiveBack's
    // later call then finds nothing to do.
    giveInstallDatabaseBack();
    if (!withUi) return;
    ModulePresetList* list = presetsList(mViewMan);
    if (list != nullptr) list->updateFolderList();
    // Each module folder the install touched is sent to the host in its own message, as a C
    // string.
    if (GS_ViewControl* root = mViewMan->getRootControl())
        for (const std::string& folder : context->moduleFolders)
            root->sendToHost(0x800, GS_Message::kModuleFoldersChanged, 0, const_cast<char*>(folder.c_str()));
    // Selects the last installed title, only when the root's User folder is a file folder that
    // holds that title.
    if (list != nullptr && !context->installedTitles.empty() && !context->installedTitles.back().empty()) {
        PresetFolder* root = list->getRootFolder();
        PresetFolder* user = root != nullptr ? root->find("User", true) : nullptr;
        if (auto* files = dynamic_cast<PresetFileFolder*>(user))
            if (PresetFolder* title = files->find(context->installedTitles.back().c_str(), true))
                list->setSelectedFolder(title, true);
    }
}

void GS_ArchiveReceiver::giveInstallDatabaseBack() noexcept
{
    // Moving out empties mInstallDatabase, so a second call, such as the finish's GiveBack after
    // its explicit call, returns at once.
    const std::shared_ptr<GS_Presets::Database> database = std::move(mInstallDatabase);
    mInstallDatabase.reset();
    if (database == nullptr || database->impl == nullptr) return;
    GS_Presets::Database::Impl& impl = *database->impl;
    // The mark, flag and state are reset outside the try; only the notifications sit inside it,
    // and their failure is just logged.
    impl.setScanMark(impl.connection, 0);
    impl.scanRunning = false;
    impl.state = GS_Presets::Ready;
    try {
        impl.notifyStateChange();
        // When the folder cache cannot be rebuilt now, folderCacheRebuildOwed records that a
        // rebuild is still due.
        if (!impl.recreateFolderCache()) impl.folderCacheRebuildOwed = true;
        impl.tellPresetsInstalled();
    } catch (const std::exception& failure) {
        receiverLine("ERROR: after the install, the preset lists could not be told - {}", failure.what());
    }
}

bool GS_ArchiveReceiver::loadReaders(const std::vector<fs::path>& paths)
{
    // Stops at the first failing path. mDisplayName is set from each set that loads, so after
    // success it names the last one.
    for (const fs::path& path : paths) {
        std::unique_ptr<GS_FileArchive::Reader> reader = GS_FileArchive::makeReader(path);
        if (!reader) {
            receiverLine("ERROR: no reader for path '{}'", path.string());
            return false;
        }
        // An NKS preview archive is told by its whole listing; any other set by its manifest.
        reader->setManifestOnly(!GS_FileArchive::hasNksPreviewArchiveName(path));
        if (!reader->load(path, GS_FileArchive::Reader::RootPathType::ContentOnly)) {
            receiverLine("ERROR: reader could not open path '{}'", path.string());
            return false;
        }
        setDisplayName(*reader);
        if (!checkCompatibility(mViewMan, *reader)) {
            receiverLine("ERROR: archive '{}' does not conform to plugin.", path.string());
            return false;
        }
    }
    return true;
}

void GS_ArchiveReceiver::setDisplayName(const GS_FileArchive::Reader& reader)
{
    // Example: a set titled 'Warm Pads' shows that title; one without a title shows its file stem,
    // 'pads' for 'pads.zip'.
    const auto title = reader.getUserDataString(std::string(soundSetKeys::title));
    mDisplayName = title ? *title : reader.getPath().stem().string();
}

bool GS_ArchiveReceiver::checkCompatibility(GS_ViewMan* viewMan, const GS_FileArchive::Reader& reader)
{
    // Checks in order: main product, minimum version, then the sub-product list. The first
    // mismatch logs and returns false.
    const GS_ProcessDescription& description = viewMan->getProcessDescription();
    const std::string title = GS_FileArchive::soundSetName(reader);
    const auto mainProduct = reader.getUserDataString(std::string(soundSetKeys::mainProduct));
    // A set without a main product is accepted only as a preview archive that passes both the name
    // test and the content test for this sub-product.
    if (!mainProduct) {
        // The name before the suffix must be the module's own.
        if (GS_FileArchive::hasNksPreviewArchiveName(reader.getPath())) {
            std::string why;
            if (GS_FileArchive::isNksPreviewArchive(reader, description.sub, &why)) return true;
            receiverLine("ERROR: NKS preview archive '{}' refused: {}.", reader.getPath().string(), why);
            return false;
        }
        receiverLine("ERROR: soundset '{}' hasn't required key '{}'.", title, soundSetKeys::mainProduct);
        return false;
    }
    try {
        if (*mainProduct != description.main) {
            receiverLine("ERROR: soundset '{}' product {} not compatible with product {}.", title, *mainProduct,
                         description.main);
            return false;
        }
        // The minimum version is optional: without it any version passes; with required 3 and a
        // running version of 2, the set is refused.
        if (const auto* required = reader.getUserData<std::uint32_t>(std::string(soundSetKeys::minProductVersion));
            required != nullptr && description.Version < *required) {
            receiverLine("ERROR: product version {} is smaller than required value {} in soundset '{}' key '{}'.",
                         description.Version, *required, title, soundSetKeys::minProductVersion);
            return false;
        }
        const auto* subProducts = reader.getUserData<std::vector<std::string>>(std::string(soundSetKeys::subProduct));
        if (subProducts == nullptr) {
            receiverLine("ERROR: soundset '{}' hasn't required key '{}'.", title, soundSetKeys::subProduct);
            return false;
        }
        // Compatible only when the running sub-product is among the listed ones, so an empty list
        // refuses.
        if (std::find(subProducts->begin(), subProducts->end(), std::string(description.sub)) != subProducts->end())
            return true;
        receiverLine("ERROR: subproduct {} not compatible with soundset '{}' subproducts '{}'.", description.sub, title,
                     boost::algorithm::join(*subProducts, ", "));
    } catch (const std::exception& failure) {
        receiverLine("ERROR: soundset '{}' produced error {}", title, failure.what());
    }
    return false;
}

const std::vector<fs::path>* GS_ArchiveReceiver::draggedArchives(const GS_Clipboard::Items& items)
{
    // Sound-set files win. ZIPs count only when every one has a preview-archive name, so one other
    // ZIP makes that whole item count as none.
    if (const auto* sets = firstPaths(items, GS_Clipboard::SoundSet)) return sets;
    const auto* zips = firstPaths(items, GS_Clipboard::ZipArchive);
    if (zips == nullptr || zips->empty()) return nullptr;
    const bool previews = std::all_of(zips->begin(), zips->end(), [](const fs::path& path) {
        return GS_FileArchive::hasNksPreviewArchiveName(path);
    });
    return previews ? zips : nullptr;
}

void GS_ArchiveReceiver::installWithDialog(GS_ViewMan* viewMan)
{
    if (viewMan == nullptr) return;
    try {
        // A running job or a database that is not ready: nothing is started.
        const auto* current = dynamic_cast<const GS_ArchiveReceiver*>(viewMan->getWholeViewReceiver());
        const char* reason = nullptr;
        if (current != nullptr && current->isWorkerRunning()) reason = "Another sound-set operation is still running.";
        else if (viewMan->getBackgroundOperationState()) reason = "The preset database is not ready.";
        if (reason != nullptr) {
            receiverLine("GS_ArchiveReceiver::installWithDialog: refused - {}", reason);
            runAlertWithButtons("Could not Install", reason, {"OK"}, 4);
            return;
        }
        gs::plat::appkit::OpenPanel panel;
        panel.title = "Select nolt Soundset";
        panel.message = "Select nolt Soundset";
        panel.allowedFileTypes = {"nolt-soundset"};
        panel.canChooseFiles = true;
        panel.canChooseDirectories = false;
        panel.allowsMultipleSelection = false;
        // The panel opens in the user's downloads folder only if it exists; otherwise it keeps its
        // default.
        if (const auto downloads = SFindPluginDirectory(SDirectoryType::Downloads, kUserDomain, nullptr,
                                                        SDirectoryMode::ExistingOnly))
            panel.directory = downloads->string();
        const gs::plat::appkit::PanelAnswer answer = gs::plat::appkit::runModal(panel);
        if (answer.response != gs::plat::appkit::PanelResponse::ok || answer.paths.empty()) {
            GS_STD::printf("GS_ArchiveReceiver::installWithDialog: no sound set chosen");
            return;
        }
        const fs::path chosen = answer.paths.front();
        // A fresh receiver checks the chosen file before the view manager gets it; an incompatible
        // file is shown in an alert and dropped.
        auto receiver = std::make_unique<GS_ArchiveReceiver>(viewMan);
        if (!receiver->loadReaders({chosen})) {
            runAlertWithButtons("Could not Install", fmt::format("Soundarchive '{}' not compatible", chosen.stem().string()),
                                {"OK"}, 4);
            return;
        }
        // The raw pointer is taken before the move, which empties the unique pointer. The view
        // manager then owns the receiver, whose timer ticks later finish the job.
        GS_ArchiveReceiver* installing = receiver.get();
        viewMan->installArchiveReceiver(std::move(receiver));
        installing->install({chosen}, GS_FileArchive::Verbose::Quiet);
    } catch (const std::exception& failure) {
        receiverLine("ERROR: installWithDialog failed - {}", failure.what());
    }
}
