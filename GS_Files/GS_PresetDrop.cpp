// Drops on folders backed by a directory: what a drop would do while the pointer moves, and the
// drop itself (unpacking archives, copying or moving folders and presets with the question for
// names that are taken, registering promised files), with the database, the tree and every list
// of the database brought up to date. A drop aimed at a folder that takes none of the user's
// files (the factory bank, a folder the process cannot write) is made where a save would go, as
// a copy: nothing dragged leaves its place because it was aimed at such a folder.
//
// A drop works on paths, never on folder objects it found before: the Trash, the rescans and
// the lists' updates may make the whole tree anew while it runs, this folder included. Nothing
// escapes towards the view: a failure is logged, told in one alert, and what was done so far is
// registered.
#include "GS_Files/GS_PresetDrop.h"

#include "GS_View/GS_Cocoa_Alerts.h"
#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/fsevents/OwnWrites.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_Sqlite.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using TransferItem = ModulePresetList::TransferItem;

void dropLog(const std::string& line) { GS_Presets::logLine(line); }

boost::filesystem::path dropBoostPath(const fs::path& path) { return boost::filesystem::path(path.native()); }

// The clipboard type of presets a list of `kind` takes.
std::int32_t dropExpectedType(std::int32_t kind)
{
    switch (kind) {
    case 0: return GS_Clipboard::MainModulePreset;
    case ModulePresetList::kModuleStateKind: return GS_Clipboard::OtherModulePreset;
    case ModulePresetList::kTuningKind: return GS_Clipboard::Tuning;
    default: break;
    }
    throw std::runtime_error("unsupported type");
}

GS_Clipboard::Item* dropFirstPathItem(const GS_Clipboard::Items& items, std::int32_t type)
{
    for (const auto& item : items)
        if (item != nullptr && item->kind == 1 && item->type == type) return item.get();
    return nullptr;
}

std::size_t dropPathCount(const GS_Clipboard::Item& item)
{
    const auto* paths = item.paths();
    return paths != nullptr ? paths->size() : 0;
}

fs::path dropCutTrailing(fs::path path)
{
    while (path.has_relative_path() && (path.filename().empty() || path.filename() == ".")) path = path.parent_path();
    return path;
}

bool dropSameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// Some path of the item was dropped as a symbolic link (a promise holds none).
bool dropHoldsLink(const GS_Clipboard::Item& item)
{
    const auto* paths = item.paths();
    return paths != nullptr && std::any_of(paths->begin(), paths->end(), [&](const fs::path& path) {
        std::error_code error;
        return fs::is_symlink(fs::symlink_status(GS_Clipboard::droppedAs(item, path), error));
    });
}

// `path` was dropped from `directory` itself (a link from where the link lies).
bool dropLiesIn(const GS_Clipboard::Item& item, const fs::path& path, const fs::path& directory)
{
    return dropSameFile(dropCutTrailing(GS_Clipboard::droppedAs(item, path)).parent_path(), directory);
}

// `ancestor` is `path` or one of its parents, compared part by part.
bool dropHoldsPath(const fs::path& ancestor, const fs::path& path)
{
    const fs::path a = dropCutTrailing(ancestor).lexically_normal();
    const fs::path p = dropCutTrailing(path).lexically_normal();
    auto ai = a.begin();
    for (auto pi = p.begin(); ai != a.end(); ++ai, ++pi)
        if (pi == p.end() || *ai != *pi) return false;
    return true;
}

// Whether a drop sent into "User" (`user`) in place of the folder under the pointer copies `path`
// there: not what already lies in "User" itself, which would only come back under a numbered
// name, nor "User" or a folder that holds it.
bool dropRedirectTakes(const GS_Clipboard::Item& item, const fs::path& path, const fs::path& user)
{
    return !dropLiesIn(item, path, user) && !dropHoldsPath(path, user) && !dropSameFile(path, user);
}

// A drop of presets made as a move (the Option key up, or no copy allowed) leaves those already
// in the folder where they are: they are not counted, and a copy in its place (a link's, one from
// another volume) takes only the others.
bool dropLeavesPresetsHere(const GS_DragDrop::SessionCore& core)
{
    const std::int32_t allowed = core.mClipboard.mAllowedOperations;
    const bool option = (core.mModifierKeys & GS_Modifiers::kOption) != 0;
    return (!option || (allowed & GS_DragDrop::Copy) == 0) && (allowed & GS_DragDrop::Move) != 0;
}

// Of the offered operations those `allowed` counts; copy is preferred with the Option key on the
// sources' volume (or when that is not known) and without it from another volume.
std::int32_t dropChooseOperation(std::int32_t offered, std::int32_t allowed, bool option, std::optional<bool> sameVolume)
{
    const std::int32_t counts = offered & allowed & (GS_DragDrop::Copy | GS_DragDrop::Move);
    const bool preferCopy = (option && sameVolume.value_or(true)) || (!option && sameVolume.has_value() && !*sameVolume);
    const std::int32_t preferred = preferCopy ? GS_DragDrop::Copy : GS_DragDrop::Move;
    const std::int32_t other = preferCopy ? GS_DragDrop::Move : GS_DragDrop::Copy;
    if ((counts & preferred) != 0) return preferred;
    if ((counts & other) != 0) return other;
    return 0;
}

// A dropped link is copied where it would be moved, whatever the source allows: a rename would
// take the link alone elsewhere, a move across volumes the file it names (the copy only reads it).
std::int32_t dropLinksCopy(std::int32_t operation)
{
    return operation == GS_DragDrop::Move ? GS_DragDrop::Copy : operation;
}

// Regular files below `folder` (links and other entries are not followed), in listing order,
// at most kMaxFolderDepth deep. File-system errors reach the caller.
void dropCollectFiles(const fs::path& folder, std::vector<fs::path>& files, std::int32_t depth = 0)
{
    if (depth > kMaxFolderDepth) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::file_type type = MPL_detail::listedType(entry);
        if (type == fs::file_type::regular) files.push_back(entry.path());
        else if (type == fs::file_type::directory) dropCollectFiles(entry.path(), files, depth + 1);
    }
}

// Gives every file a row in one transaction, counted once; a batch when there are enough of
// them (one that cannot be set up leaves them to be registered one by one). Database errors
// reach the caller, with nothing registered.
void dropRegisterFiles(GS_Presets::Database::Impl& impl, const std::vector<fs::path>& files)
{
    GS_Sqlite::Transaction transaction(impl.connection);
    std::optional<GS_Presets::Database::Impl::InsertBatch> batch;
    if (files.size() >= impl.insertBatchFiles) {
        try {
            batch.emplace(impl);
        } catch (const std::exception& error) {
            dropLog(fmt::format("Drop: the files are registered one by one: {}", error.what()));
        }
    }
    for (const fs::path& file : files) MPL_detail::addPresetFileToDatabase(impl, file);
    if (batch) batch->finish();
    transaction.commit();
    impl.incrementChangeCounter();
}

// The informative text of a refused dropped folder (`inFolder`) or preset.
std::string dropRefusalText(std::int32_t status, bool inFolder)
{
    switch (status) {
    case 1: return inFolder ? "Folder contains presets designed for a different product." : "Presets in drag are designed for a different product.";
    case 2: return inFolder ? "Folder contains presets designed for a different module." : "Presets in drag are designed for a different module.";
    case 5: return inFolder ? "Folder files can't be accessed." : "Files can't be accessed.";
    default: return inFolder ? "Folder contains files of unknown format." : "Files of unknown format.";
    }
}

// One drop, from the set-up to its answer.
class FileFolderDrop {
public:
    // `redirected`: `folder` is "User", taking the drop in place of a folder that takes none of
    // the user's files.
    FileFolderDrop(PresetFileFolder& folder, ModulePresetList& list, GS_DragDrop::SessionCore& core,
                   std::int32_t expectedType, bool redirected)
        : list(list), core(core), expectedType(expectedType), redirected(redirected),
          operation(core.mInfo.mOperation), directory(folder.getDirectory()),
          product(list.getViewMan() != nullptr ? list.getViewMan()->getProcessDescription().sub : ""),
          module(list.getPresetFolderShortName())
    {
    }

    bool run()
    {
        GS_Clipboard::Items& items = core.mClipboard.mItems;
        if (GS_Clipboard::Item* zip = dropFirstPathItem(items, GS_Clipboard::ZipArchive)) {
            if (zip->promised) return false;
            // What the preview refused is not written either.
            if (operation != GS_DragDrop::Generic) return false;
            for (const fs::path& archive : zip->getPaths())
                PresetFileFolder_detail::unzip(archive, directory, sources,
                                               PresetFileFolder_detail::UnzipCheckInfo{product, module});
            foldersChanged = true;
            resultItem = zip;
        } else if (GS_Clipboard::Item* folders = dropFirstPathItem(items, GS_Clipboard::Folder)) {
            if (folders->promised) {
                for (const fs::path& written : folders->getPromisedPaths(directory)) {
                    std::vector<fs::path> files;
                    std::error_code error;
                    if (fs::is_directory(fs::symlink_status(written, error))) dropCollectFiles(written, files);
                    else files.push_back(written);
                    list.addPromisedPresets(files, PresetFileFolder_detail::promisedSourcePaths(files, *folders));
                }
                foldersChanged = true;
            } else {
                foldersChanged = true;
                for (const fs::path& dropped : folders->getPaths())
                    if (!checkFolder(dropped)) return false;
                settleOperation({folders});
                takeSources(*folders, false);
            }
        } else if (!takePresets(items)) {
            return false;
        }

        bool result = false;
        if (!sources.empty()) {
            switch (operation) {
            case GS_DragDrop::Generic: result = registerUnpacked(); break;
            case GS_DragDrop::Copy: result = transfer(false); break;
            case GS_DragDrop::Move: result = transfer(true); break;
            default: break;
            }
        }
        // A copy or move of folders has just made the tree anew and told the lists.
        if (foldersChanged && !treeRescanned) {
            if (GS_Presets::Database::Impl* impl = list.readyDatabase()) impl->recreateFolderCache();
            // Every list reads its tree again, this one included.
            list.tellEveryList([](ModulePresetList& each) { each.presetFoldersChanged(true); });
            list.tellLists([](ModulePresetList& each) { each.presetListChanged(); });
        }
        reportProblems();
        return result && problems.empty();
    }

    // A failure that ends the drop: what was done is registered and told, the caller alerts.
    void fail(const std::string& problem) { problems.push_back(problem); }
    void reportProblems() const
    {
        if (problems.empty()) return;
        std::string text = problems.front();
        if (problems.size() > 1) text += fmt::format(" ({} more problems)", problems.size() - 1);
        runAlert("Drag & Drop Error", text);
    }

private:
    // Every regular file below a dropped folder whose name does not start with "." must be a
    // preset of this product and module; the first that is not ends the drop with its alert.
    bool checkFolder(const fs::path& dropped)
    {
        std::vector<fs::path> files;
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(dropped, error))) return true;
        dropCollectFiles(dropped, files);
        for (const fs::path& file : files) {
            if (file.filename().string().starts_with(".")) continue;
            const std::int32_t status =
                GS_Parser::scanPresetTypeOfFile(dropBoostPath(file), product, module).status;
            if (status == 0 || status == 3) continue;
            dropLog(fmt::format("Drop: '{}' refused ({})", file.string(), status));
            runAlert("Drag & Drop Error", dropRefusalText(status, true));
            return false;
        }
        return true;
    }

    bool takePresets(GS_Clipboard::Items& items)
    {
        GS_Clipboard::Item* own = dropFirstPathItem(items, expectedType);
        GS_Clipboard::Item* host =
            expectedType == GS_Clipboard::MainModulePreset ? dropFirstPathItem(items, GS_Clipboard::HostPreset) : nullptr;
        if (own == nullptr && host == nullptr) return false;
        settleOperation({own, host});
        if (own != nullptr && own->promised) {
            const std::vector<fs::path> written = own->getPromisedPaths(directory);
            list.addPromisedPresets(written, PresetFileFolder_detail::promisedSourcePaths(written, *own));
        } else if (own != nullptr) {
            // Presets dragged out of the editor's own list were checked when they were listed.
            if (core.mClipboard.mInitiator == nullptr && !list.checkDropCompatibility(*own)) return false;
            takeSources(*own, true);
        }
        if (host != nullptr && !host->promised) {
            if (!list.checkDropCompatibility(*host)) return false;
            takeSources(*host, true);
        }
        return true;
    }

    // The operation the preview chose, made as the preview makes it also for a drop that was not
    // described first: a redirected drop, or one of `taken` items that holds a link, copies where it
    // would move.
    void settleOperation(std::initializer_list<const GS_Clipboard::Item*> taken)
    {
        const bool links = std::any_of(taken.begin(), taken.end(), [](const GS_Clipboard::Item* item) {
            return item != nullptr && dropHoldsLink(*item);
        });
        if (redirected || links) operation = dropLinksCopy(operation);
    }

    // The item's paths are copied or moved from where they were dropped: a file dropped as a
    // link (checked as the file it names) from the link. Left out, as the preview left them out:
    // in a redirected drop what "User" does not take, in a copy of `presets` made as a move
    // those already here.
    void takeSources(GS_Clipboard::Item& item, bool presets)
    {
        const bool leaveHere = presets && operation == GS_DragDrop::Copy && dropLeavesPresetsHere(core);
        if (const auto* paths = item.paths())
            for (const fs::path& path : *paths) {
                const bool leftOut = redirected ? !dropRedirectTakes(item, path, directory)
                                                : leaveHere && dropLiesIn(item, path, directory);
                if (leftOut) continue;
                sources.push_back(GS_Clipboard::droppedAs(item, path));
            }
        resultItem = &item;
    }

    // An unpacked archive's files get rows (the folders changed flag does the rest).
    bool registerUnpacked()
    {
        GS_Presets::Database::Impl* impl = list.readyDatabase();
        if (impl == nullptr) return false;
        try {
            std::vector<fs::path> files;
            for (const fs::path& source : sources) {
                std::error_code error;
                if (fs::is_directory(fs::symlink_status(source, error))) dropCollectFiles(source, files);
                else files.push_back(source);
            }
            dropRegisterFiles(*impl, files);
        } catch (const std::exception& error) {
            dropLog(fmt::format("Drop: the unpacked presets were not registered: {}", error.what()));
            return false;
        }
        return true;
    }

    // --- the question for names that are taken ---

    enum class Mode { None, Skip, Replace, KeepBoth, Stop };

    Mode askForConflicts(const std::vector<TransferItem>& items) const
    {
        std::size_t presets = 0;
        std::size_t folders = 0;
        const TransferItem* only = nullptr;
        for (const TransferItem& item : items) {
            if (item.conflict != TransferItem::kExists) continue;
            (item.kind == TransferItem::kFolder ? folders : presets) += 1;
            only = &item;
        }
        if (presets + folders == 0) return Mode::None;
        const std::string noun = presets > 0 && folders > 0 ? "items"
                                 : presets > 0             ? (presets == 1 ? "Preset" : "presets")
                                                           : (folders == 1 ? "Folder" : "folders");
        const std::string message =
            presets + folders == 1
                ? fmt::format("{} {} already exists at {}.", noun, only->plannedTarget.filename().string(), directory.string())
                : fmt::format("{} {} already exists at {}.", presets + folders, noun, directory.string());
        std::vector<std::string> buttons = {"Replace", "Keep Both", "Stop"};
        if (presets + folders < items.size()) buttons.insert(buttons.begin(), "Skip");
        const std::string answer = showAlertWithButtons(message.c_str(), "What to do?", buttons, 2);
        if (answer == "Skip") return Mode::Skip;
        if (answer == "Replace") return Mode::Replace;
        if (answer == "Keep Both") return Mode::KeepBoth;
        return Mode::Stop;
    }

    // The plan with its marks; false when the user stopped. `skip` marks the items left out.
    bool plan(std::vector<TransferItem>& items, std::vector<bool>& skip)
    {
        list.makeTransferItems(items, sources, directory);
        mode = askForConflicts(items);
        if (mode == Mode::Stop) return false;  // nothing is copied, moved or told
        skip.assign(items.size(), false);
        for (std::size_t i = 0; i < items.size(); ++i) {
            TransferItem& item = items[i];
            if (item.conflict == TransferItem::kSelf) item.makeUnique = true;
            if (item.conflict != TransferItem::kExists) continue;
            switch (mode) {
            case Mode::Skip: skip[i] = true; break;
            case Mode::KeepBoth: item.makeUnique = true; break;
            case Mode::Replace:
                // What is replaced goes to the Trash first; when it cannot, the item stays out.
                if (!list.trashExistingTarget(item.plannedTarget)) {
                    skip[i] = true;
                    fail(fmt::format("'{}' could not be moved to the Trash and was not replaced.",
                                     item.plannedTarget.string()));
                }
                break;
            default: break;
            }
        }
        return true;
    }

    bool uniqueTarget(TransferItem& item)
    {
        if (!item.makeUnique || TransferItem::makeTargetUnique(item, list.maxNameLength)) return true;
        fail(fmt::format("No free name for '{}' in {}.", item.plannedTarget.filename().string(), directory.string()));
        return false;
    }

    void storeResultingPaths(const std::vector<TransferItem>& items)
    {
        if (resultItem == nullptr) return;
        std::vector<fs::path> targets;
        for (const TransferItem& item : items) targets.push_back(item.finalTarget);
        resultItem->setUserData("ResultingPaths", std::move(targets));
    }

    // --- copying and moving ---

    // What a copy or a move did.
    struct Done {
        bool folder = false;
        bool preset = false;
        std::optional<fs::path> lastMovedFolder;
    };

    // The copy or the move of the sources, after one question for the names that are taken. A drop
    // that holds a link is a copy (settleOperation): the link is copied under its own name, and
    // both it and the file it names stay where they are.
    bool transfer(bool moving)
    {
        std::vector<TransferItem> items;
        std::vector<bool> skip;
        if (!plan(items, skip)) return false;
        const Done done = moving ? moveItems(items, skip) : copyItems(items, skip);
        storeResultingPaths(items);
        GS_Presets::Database::Impl* impl = list.readyDatabase();
        if (done.folder || done.lastMovedFolder) {
            treeRescanned = true;
            if (impl != nullptr) impl->recreateFolderCache();
            // Every list reads its tree again, this one included.
            list.tellEveryList([](ModulePresetList& each) { each.presetFoldersChanged(true); });
            if (impl != nullptr && done.lastMovedFolder)
                if (PresetFolder* moved = list.getRootFolder()->findFSPathInPresets(*done.lastMovedFolder))
                    list.setSelectedFolder(moved, true);
            list.tellLists([](ModulePresetList& each) { each.presetListChanged(); });
        } else if (done.preset) {
            list.tellLists([](ModulePresetList& each) { each.presetListChanged(); });
        }
        return done.folder || done.preset || done.lastMovedFolder;
    }

    // Copies the items not `leftOut`: folders are made first, parents before their sub-folders,
    // then the files, each given its row (and its source's favourite mark) in one transaction.
    Done copyItems(std::vector<TransferItem>& items, const std::vector<bool>& leftOut)
    {
        if (std::find(leftOut.begin(), leftOut.end(), false) == leftOut.end()) return {};  // no transaction
        GS_Presets::Database::Impl* impl = list.readyDatabase();
        std::vector<TransferItem> files;
        std::vector<fs::path> folders;
        Done done;
        bool broken = false;
        for (std::size_t i = 0; i < items.size() && !broken; ++i) {
            TransferItem& item = items[i];
            if (leftOut[i] || !uniqueTarget(item)) continue;
            if (item.kind == TransferItem::kFolder) {
                try {
                    ModulePresetList::collectFolderTransfers(files, folders, item.source, item.finalTarget,
                                                             item.knownToDatabase ? impl : nullptr);
                } catch (const std::exception& error) {
                    fail(fmt::format("Could not read '{}': {}", item.source.string(), error.what()));
                    broken = true;
                    break;
                }
                done.folder = true;
            } else {
                files.push_back(item);
            }
        }
        std::optional<GS_Sqlite::Transaction> transaction;
        std::optional<GS_Presets::Database::Impl::InsertBatch> batch;
        try {
            if (impl != nullptr) transaction.emplace(impl->connection);
        } catch (const std::exception& error) {
            dropLog(fmt::format("Drop: the copies get no rows now: {}", error.what()));
            impl = nullptr;
        }
        if (impl != nullptr && files.size() >= impl->insertBatchFiles) {
            try {
                batch.emplace(*impl);
            } catch (const std::exception& error) {
                dropLog(fmt::format("Drop: the copies are registered one by one: {}", error.what()));
            }
        }
        // Folders first, parents before their sub-folders; a failure stops the copy there.
        for (const fs::path& folder : folders) {
            if (broken) break;
            if (::mkdir(folder.c_str(), 0755) != 0) {
                fail(fmt::format("Could not create the folder '{}': {}", folder.string(), std::strerror(errno)));
                broken = true;
                break;
            }
            gs::plat::fsevents::noteOwnWrite(folder.string());
        }
        for (TransferItem& file : files) {
            if (broken) break;
            if (file.nested == 0 && !uniqueTarget(file)) continue;
            // Only regular files are copied (one that is not is refused as the copy opens it).
            std::string why;
            if (!GS_FilesystemSupport::copyRegularFile(dropBoostPath(file.source), dropBoostPath(file.finalTarget),
                                                       &why)) {
                fail(fmt::format("Could not copy '{}' to '{}': {}.", file.source.string(), file.finalTarget.string(),
                                 why));
                if (file.nested != 0) broken = true;  // the copy of a folder stops here
                continue;
            }
            gs::plat::fsevents::noteOwnWrite(file.finalTarget.string());
            if (file.nested == 0) done.preset = true;
            if (impl == nullptr) continue;
            try {
                const auto [presetID, inserted] = PresetFileFolder::isPresetFile(file.finalTarget.extension().string())
                                                      ? impl->insertPresetInFolder(dropBoostPath(file.finalTarget.parent_path()),
                                                                                   file.finalTarget.stem().string(),
                                                                                   file.finalTarget.extension().string())
                                                      : GS_Presets::Database::Impl::Insertion{0, false};
                if (inserted && file.hasPresetID)
                    if (const std::optional<std::int32_t> mark = impl->getFavourite(file.presetID))
                        impl->setFavourite(presetID, *mark, false);
            } catch (const std::exception& error) {
                dropLog(fmt::format("Drop: no row for '{}': {}", file.finalTarget.string(), error.what()));
            }
        }
        if (transaction) {
            try {
                if (batch) batch->finish();
                transaction->commit();
                impl->incrementChangeCounter();
            } catch (const std::exception& error) {
                dropLog(fmt::format("Drop: the rows of the copies were not written: {}", error.what()));
            }
        }
        return done;
    }

    // The rows follow one moved item; false when they could not.
    void registerMove(const TransferItem& item, GS_Presets::Database::Impl* impl, bool renamed)
    {
        if (impl == nullptr) return;
        const fs::path& target = item.finalTarget;
        try {
            if (item.kind == TransferItem::kPreset) {
                if (item.hasPresetID) {
                    impl->setPresetPath(item.presetID,
                                        GS_Presets::fsPathToDbPath(impl->rootFolders, dropBoostPath(target.parent_path())));
                    if (renamed) impl->renamePreset(item.presetID, target.stem().string());
                } else if (PresetFileFolder::isPresetFile(target.extension().string())) {
                    impl->insertPresetInFolder(dropBoostPath(target.parent_path()), target.stem().string(),
                                               target.extension().string());
                }
            } else if (item.knownToDatabase) {
                impl->movePresetFolder(GS_Presets::fsPathToDbPath(impl->rootFolders, dropBoostPath(item.source)),
                                       GS_Presets::fsPathToDbPath(impl->rootFolders, dropBoostPath(target)), false);
            } else {
                // A folder from outside: its files get rows in one transaction, told once.
                std::vector<fs::path> files;
                dropCollectFiles(target, files);
                dropRegisterFiles(*impl, files);
            }
        } catch (const std::exception& error) {
            dropLog(fmt::format("ERROR: Can not move path '{}' to '{}' - {}.", item.source.string(), target.string(),
                            error.what()));
        }
    }

    // Moves the items not `leftOut`, those without a taken name first; each one's rows follow it.
    Done moveItems(std::vector<TransferItem>& items, const std::vector<bool>& leftOut)
    {
        GS_Presets::Database::Impl* impl = list.readyDatabase();
        Done done;
        for (const bool marked : {false, true})
            for (std::size_t i = 0; i < items.size(); ++i) {
                TransferItem& item = items[i];
                if (leftOut[i] || item.conflict == TransferItem::kSelf || item.makeUnique != marked) continue;
                if (marked && !uniqueTarget(item)) continue;
                if (!GS_FilesystemSupport::move(dropBoostPath(item.source), dropBoostPath(item.finalTarget))) {
                    // Nothing moved: the rows stay as they are.
                    dropLog(fmt::format("ERROR: Can not move path '{}' to '{}' - {}.", item.source.string(),
                                    item.finalTarget.string(), "the move failed"));
                    fail(fmt::format("Could not move '{}' to '{}'.", item.source.string(), item.finalTarget.string()));
                    continue;
                }
                gs::plat::fsevents::noteOwnWrite(item.source.string());
                gs::plat::fsevents::noteOwnWrite(item.finalTarget.string());
                registerMove(item, impl, marked);
                if (item.kind == TransferItem::kFolder) done.lastMovedFolder = item.finalTarget;
                else done.preset = true;
            }
        return done;
    }

    ModulePresetList& list;
    GS_DragDrop::SessionCore& core;
    std::int32_t expectedType;
    const bool redirected;
    std::int32_t operation;  // the session's, settled before the sources are taken
    const fs::path directory;
    const std::string product;
    const std::string module;
    std::vector<fs::path> sources;
    GS_Clipboard::Item* resultItem = nullptr;
    bool foldersChanged = false;
    bool treeRescanned = false;
    Mode mode = Mode::None;
    std::vector<std::string> problems;
};

}  // namespace

// --- describing a drop -----------------------------------------------------------------------------

namespace {

// The answer's text for `operation` on `folder`, and the operation left in the session.
GS_DragDrop::Info dropAnswer(const PresetFileFolder& folder, GS_DragDrop::SessionCore& core, std::int32_t affected,
                             std::int32_t operation, bool duplicate)
{
    GS_DragDrop::Info info{affected, "Not Allowed", {}, operation};
    switch (operation) {
    case GS_DragDrop::Generic: info.mMessage = "Unpack In %1"; break;
    case GS_DragDrop::Move: info.mMessage = "Move To %1"; break;
    case GS_DragDrop::Copy: info.mMessage = duplicate ? "Duplicate" : "Copy To %1"; break;
    default: break;
    }
    if (info.mMessage.find("%1") != std::string::npos) info.mMessageArg = folder.getExportName();
    core.mInfo.mOperation = operation;
    return info;
}

// What a drop of the session would do on `folder`; the operation is left in the session.
GS_DragDrop::Info describeDrop(const PresetFileFolder& folder, const ModulePresetList& list,
                               GS_DragDrop::SessionCore& core)
{
    GS_DragDrop::Info info{0, "Not Allowed", {}, 0};
    const std::int32_t expected = dropExpectedType(list.getKind());
    const GS_Clipboard::Items& items = core.mClipboard.mItems;
    const std::int32_t allowed = core.mClipboard.mAllowedOperations;
    const bool option = (core.mModifierKeys & GS_Modifiers::kOption) != 0;
    const fs::path directory = folder.getDirectory();
    std::int32_t operation = 0;
    bool duplicate = false;

    if (const GS_Clipboard::Item* zip = dropFirstPathItem(items, GS_Clipboard::ZipArchive)) {
        if (!zip->promised) {
            info.mAffectedItems = static_cast<std::int32_t>(dropPathCount(*zip));
            operation = (allowed & GS_DragDrop::Generic) != 0 ? GS_DragDrop::Generic : 0;
        }
    } else if (const GS_Clipboard::Item* folders = dropFirstPathItem(items, GS_Clipboard::Folder)) {
        if (folders->promised) {
            info.mAffectedItems = 1;
            operation = (allowed & GS_DragDrop::Copy) != 0 ? GS_DragDrop::Copy : 0;
        } else if (const auto* paths = folders->paths()) {
            std::int32_t offered = GS_DragDrop::Copy | GS_DragDrop::Move;
            if (paths->size() == 1 && dropLiesIn(*folders, paths->front(), directory)) {
                duplicate = true;
                offered = GS_DragDrop::Copy;
            } else {
                for (const fs::path& path : *paths) {
                    if (dropSameFile(path, directory)) offered = 0;
                    else if (dropHoldsPath(path, directory.parent_path())) offered &= ~GS_DragDrop::Move;
                }
            }
            if (offered != 0) {
                info.mAffectedItems = static_cast<std::int32_t>(paths->size());
                operation = dropChooseOperation(offered, allowed, option, GS_Clipboard::pathsOnSameVolume(*folders, directory));
                if (dropHoldsLink(*folders)) operation = dropLinksCopy(operation);
            }
        }
    }

    const GS_Clipboard::Item* own = dropFirstPathItem(items, expected);
    const GS_Clipboard::Item* host =
        expected == GS_Clipboard::MainModulePreset ? dropFirstPathItem(items, GS_Clipboard::HostPreset) : nullptr;
    if (own != nullptr && own->promised) {
        info.mAffectedItems += 1;
        operation = (allowed & GS_DragDrop::Copy) != 0 ? GS_DragDrop::Copy : 0;
    } else if (own != nullptr || host != nullptr) {
        // A link is judged where it lies, not where the file it names lies.
        std::size_t total = 0;
        std::size_t here = 0;
        bool links = false;
        std::optional<bool> sameVolume;
        for (const GS_Clipboard::Item* item : {own, host}) {
            if (item == nullptr || item->paths() == nullptr) continue;
            for (const fs::path& path : *item->paths()) {
                ++total;
                if (dropLiesIn(*item, path, directory)) ++here;
            }
            links = links || dropHoldsLink(*item);
            sameVolume = GS_Clipboard::pathsOnSameVolume(*item, directory);
        }
        const bool mayCopy = (allowed & GS_DragDrop::Copy) != 0;
        std::int32_t offered = 0;
        duplicate = false;
        if (dropLeavesPresetsHere(core)) {
            info.mAffectedItems = static_cast<std::int32_t>(here == total ? total : total - here);
            offered = here == total ? 0 : GS_DragDrop::Copy | GS_DragDrop::Move;
        } else if (mayCopy) {
            info.mAffectedItems = static_cast<std::int32_t>(total);
            offered = GS_DragDrop::Copy;
            duplicate = total > 0 && here == total;
        }
        operation = dropChooseOperation(offered, allowed, option, sameVolume);
        if (links) operation = dropLinksCopy(operation);
    }

    return dropAnswer(folder, core, info.mAffectedItems, operation, duplicate);
}

// A drop that `user` takes in place of the folder under the pointer, which takes none of the
// user's files: archives are unpacked there as anywhere; everything else is copied, whatever the
// drop would have done on the folder aimed at, so that nothing dragged leaves its place, and
// what already lies in "User" itself is left out.
GS_DragDrop::Info describeRedirectedDrop(const PresetFileFolder& user, const ModulePresetList& list,
                                         GS_DragDrop::SessionCore& core)
{
    const GS_Clipboard::Items& items = core.mClipboard.mItems;
    if (dropFirstPathItem(items, GS_Clipboard::ZipArchive) != nullptr) return describeDrop(user, list, core);
    const fs::path directory = user.getDirectory();
    std::int32_t affected = 0;
    const auto count = [&](const GS_Clipboard::Item* item) {
        if (item == nullptr) return;
        if (item->promised) ++affected;
        else if (const auto* paths = item->paths())
            for (const fs::path& path : *paths) affected += dropRedirectTakes(*item, path, directory) ? 1 : 0;
    };
    const std::int32_t expected = dropExpectedType(list.getKind());
    count(dropFirstPathItem(items, GS_Clipboard::Folder));
    count(dropFirstPathItem(items, expected));
    if (expected == GS_Clipboard::MainModulePreset) count(dropFirstPathItem(items, GS_Clipboard::HostPreset));
    const bool copies = affected > 0 && (core.mClipboard.mAllowedOperations & GS_DragDrop::Copy) != 0;
    return dropAnswer(user, core, copies ? affected : 0, copies ? GS_DragDrop::Copy : 0, false);
}

}  // namespace

GS_DragDrop::Info PresetFileFolder::getDropInfo(GS_DragDrop::Session* session)
{
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return {0, "Not Allowed", {}, 0};
    // A drop is allowed as the folder under the pointer allows it (presets already there stay
    // "Not Allowed" without the Option key), and made, and shown, where it then goes.
    const GS_DragDrop::Info here = describeDrop(*this, *list, session->getCore());
    const PresetFileFolder* into = list->dropFolderFor(*this);
    if (into == this || here.mOperation == 0) return here;
    return describeRedirectedDrop(*into, *list, session->getCore());
}

// --- carrying it out -------------------------------------------------------------------------------

bool PresetFileFolder::performDrop(GS_DragDrop::Session* session)
{
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return false;
    const std::int32_t expected = dropExpectedType(list->getKind());
    PresetFileFolder& into = *list->dropFolderFor(*this);
    if (&into != this)
        dropLog(fmt::format("Drop: '{}' takes none of the user's files; the drop goes into '{}' ({})", getDBPath(),
                            into.getDBPath(), into.getDirectory().string()));
    const std::string where = into.getDirectory().string();
    try {
        FileFolderDrop drop(into, *list, session->getCore(), expected, &into != this);
        return drop.run();
    } catch (const std::exception& error) {
        // A promise that could not be kept, a folder that could not be read: nothing escapes.
        dropLog(fmt::format("ERROR: the drop on '{}' failed: {}", where, error.what()));
        runAlert("Drag & Drop Error", fmt::format("The drop on '{}' failed: {}", where, error.what()));
        return false;
    }
}

// --- the lists' part ---------------------------------------------------------------------------------

PresetFileFolder* ModulePresetList::dropFolderFor(PresetFileFolder& aimedAt) const
{
    PresetFileFolder* into = saveFolderFor(aimedAt);
    if (into != &aimedAt) return into;
    // With the process's effective ids: a system install's folders, a volume mounted read-only.
    if (::faccessat(AT_FDCWD, aimedAt.getDirectory().c_str(), W_OK | X_OK, AT_EACCESS) == 0) return into;
    if (errno != EACCES && errno != EROFS && errno != EPERM) return into;
    auto* user = dynamic_cast<PresetFileFolder*>(rootFolder->find("User", true));
    return user != nullptr ? user : into;
}

bool ModulePresetList::checkDropCompatibility(const GS_Clipboard::Item& item)
{
    const auto* paths = item.paths();
    if (paths == nullptr) return true;
    const std::string product = viewMan != nullptr ? viewMan->getProcessDescription().sub : "";
    for (const fs::path& path : *paths) {
        const GS_Parser::PresetTypeCheck check = GS_Parser::scanPresetTypeOfFile(dropBoostPath(path), product, moduleShortName);
        if (check.status == 0 || check.status == 3) continue;
        dropLog(fmt::format("checkDropCompatibility: {} refused ({} {})", path.string(), check.status, check.detail));
        runAlert("Drag & Drop Error", dropRefusalText(check.status, false));
        return false;
    }
    return true;
}

void ModulePresetList::addPromisedPresets(const std::vector<fs::path>& paths,
                                          const std::vector<std::optional<std::string>>& sources)
{
    GS_Presets::Database::Impl* impl = database != nullptr ? database->impl.get() : nullptr;
    if (impl == nullptr) {
        presetListChanged();
        return;
    }
    try {
        GS_Sqlite::Transaction transaction(impl->connection);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const boost::filesystem::path file = dropBoostPath(paths[i]);
            gs::plat::fsevents::noteOwnWrite(paths[i].string());
            if (const auto [presetID, found] = impl->findPresetIdForFile(file); found) {
                // The file was written over a preset that has a row: it keeps its ID and marks.
                impl->deletePresetRows(presetID, true);
                impl->insertPresetFromPath(file, presetID, true);
                continue;
            }
            if (!MPL_detail::addPresetFileToDatabase(*impl, paths[i])) continue;
            const std::optional<std::string> source = i < sources.size() ? sources[i] : std::nullopt;
            if (!source) continue;
            const auto [sourceID, sourceFound] = impl->findPresetIdForFile(boost::filesystem::path(*source));
            const auto [newID, newFound] = impl->findPresetIdForFile(file);
            if (sourceFound && newFound)
                if (const std::optional<std::int32_t> mark = impl->getFavourite(sourceID))
                    impl->setFavourite(newID, *mark, false);
        }
        transaction.commit();
        impl->incrementChangeCounter();
    } catch (const std::exception& error) {
        dropLog(fmt::format("Drop: the promised presets were not registered: {}", error.what()));
    }
    tellLists([](ModulePresetList& list) { list.presetListChanged(); });
}

fs::file_type MPL_detail::listedType(const fs::directory_entry& entry)
{
    // A listing that names no kind leaves the entry to read one: is_symlink reads the link's own
    // status then, and the others follow nothing once it is no link.
    if (entry.is_symlink()) return fs::file_type::symlink;
    if (entry.is_regular_file()) return fs::file_type::regular;
    if (entry.is_directory()) return fs::file_type::directory;
    return entry.symlink_status().type();
}

bool MPL_detail::addPresetFileToDatabase(GS_Presets::Database::Impl& database, const fs::path& path)
{
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
    const std::string name = path.filename().string();
    if (name.starts_with("._") || !PresetFileFolder::isPresetFile(path.extension().string())) return false;
    return database.insertPresetInFolder(dropBoostPath(path.parent_path()), path.stem().string(), path.extension().string())
        .second;
}
