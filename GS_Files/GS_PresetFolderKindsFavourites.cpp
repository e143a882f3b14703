// Favourite folders (one per mark, Junk included), the names and icons of marks, and the import
// of a dropped favourites file (".nolt-fav"), asking first what becomes of the marks presets
// already carry.
//
// A favourites file dragged from an editor is a promise: it is written only when asked for. Its
// file is made in a private folder of the clipboard item's own (mode 0700, under
// $XDG_RUNTIME_DIR or the temporary folder), which the previews and the drop share and which goes
// with the item when the drag ends, so no other user or process can plant or take it.
#include "GS_Files/GS_PresetFolderKinds.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "presets/GS_PresetFolderNames.h"
#include "GS_View/GS_Cocoa_Alerts.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_STD.h"
#include "archives/GS_SafeNames.h"
#include "presets/GS_FavouritesFile.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_PresetQueries.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

// Named, not anonymous: the unity build puts this file beside others with helpers of the same
// names.
namespace presetFavourites {

namespace fs = std::filesystem;

// Writes the text and a newline through GS_STD::printf; passing the text as the "%s" argument
// keeps any '%' inside it from being read as a format.
void logLine(const std::string& text) { GS_STD::printf("%s\n", text.c_str()); }

// The filter getDropInfo hands to countKnownPaths, so only paths whose file name
// GS_Presets::isVisibleFileName accepts are counted.
bool isVisiblePath(const fs::path& path) { return GS_Presets::isVisibleFileName(path.string()); }

// A private folder for the files of one promise, removed with everything in it when the last
// holder lets go.
class PromiseFolder {
public:
    explicit PromiseFolder(fs::path path) : path(std::move(path)) {}
    // Runs when the last shared_ptr held by a clipboard item is released, so the written
    // favourites file goes with its folder.
    ~PromiseFolder()
    {
        // The error_code overload keeps remove_all from throwing inside a destructor; a folder
        // that cannot be removed is left behind without a report.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // Copies are refused so that only one object ever removes the folder; sharing goes through
    // std::shared_ptr instead.
    PromiseFolder(const PromiseFolder&) = delete;
    PromiseFolder& operator=(const PromiseFolder&) = delete;

    // Const, so the folder removed at destruction is always the one made by mkdtemp.
    const fs::path path;
};

// The base of the private folders: $XDG_RUNTIME_DIR when it is a folder, else $TMPDIR, else
// "/tmp".
fs::path promiseBase()
{
    // Each variable is tried in order, and one that is unset, empty or not a folder is skipped.
    // With XDG_RUNTIME_DIR unset and TMPDIR set to an existing "/var/tmp", the base is "/var/tmp".
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        // The error_code form makes an unreadable path count as "not a folder" instead of
        // throwing.
        std::error_code error;
        if (value != nullptr && *value != '\0' && fs::is_directory(value, error)) return value;
    }
    return "/tmp";
}

// A new private folder (mode 0700, a name no one else holds); none, logged, when it cannot be
// made.
std::shared_ptr<PromiseFolder> makePromiseFolder()
{
    // mkdtemp replaces the trailing six X's in place, so the pattern must sit in a writable
    // buffer; the non-const std::string::data gives one.
    std::string pattern = (promiseBase() / "nolt.clipboard-promises.XXXXXX").string();
    // mkdtemp leaves errno set on failure, and strerror turns it into the logged reason; the
    // caller then gets no folder and resolves to an empty path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        logLine(fmt::format("ERROR: Can't create temp file {} - {}", pattern, std::strerror(errno)));
        return nullptr;
    }
    // By now the pattern holds the name mkdtemp made, which is the folder the PromiseFolder will
    // remove.
    return std::make_shared<PromiseFolder>(pattern);
}

}  // namespace presetFavourites

// Maps a mark to its icon: -1 gives "FavIcon-None", 0 the Junk icon, 1 to 98 "FavIcon-" plus the
// number (mark 7 gives "FavIcon-7"). Any other mark, or a missing view manager, gives no icon.
GS_Graphic* favouriteMarkIcon(std::int32_t mark, GS_ViewMan* viewMan)
{
    if (viewMan == nullptr) return nullptr;
    if (mark == -1) return viewMan->findGraphic("FavIcon-None");
    if (mark == 0) return viewMan->findGraphic("JunkIcon");
    if (mark >= 1 && mark <= 98) return viewMan->findGraphic(("FavIcon-" + std::to_string(mark)).c_str());
    return nullptr;
}

// Gives the file a drop or a preview should read. A plain item gives its last path, or an empty
// path when it has none. A promised item is written only once: the first call makes the folder and
// writes it, and later calls (every preview and the drop) find the path under "PromisedPath".
std::filesystem::path resolveClipboardItemPath(GS_Clipboard::Item& item)
{
    using namespace presetFavourites;
    if (!item.promised) {
        const std::vector<fs::path>& paths = item.getPaths();
        return paths.empty() ? fs::path() : paths.back();
    }
    // A file written by an earlier call is reused, so the promiser is not asked to write again.
    if (item.hasUserData("PromisedPath")) return item.requireUserData<std::string>("PromisedPath");
    const std::shared_ptr<PromiseFolder> folder = makePromiseFolder();
    // With no folder, the empty path makes scanFavouritesFile fail, and callers treat that as an
    // unreadable file.
    if (folder == nullptr) return {};
    // The folder lives as long as the item: the previews and the drop read the one file.
    item.setUserData("PromiseFolder", folder);
    // The promiser writes into the private folder and reports the paths it wrote; the last one is
    // the one used.
    const std::vector<fs::path> written = item.getPromisedPaths(folder->path);
    // A name inside the folder that was never written, so the scan fails. Nothing is stored under
    // "PromisedPath", so a later call makes a new folder and asks again.
    if (written.empty()) return folder->path / "nothing-written";
    item.setUserData<std::string>("PromisedPath", written.back().string());
    return written.back();
}

// Preview of a favourites drop. With no target mark, a file holding only the Junk mark is refused.
// With a target mark, only a file with exactly one mark is accepted. A refusal leaves the caller's
// info as it was.
void getFavouritesImportDropInfo(GS_DragDrop::Session& session, GS_Clipboard::Item& item, GS_DragDrop::Info& info,
                                 std::optional<std::int32_t> targetMark)
{
    const GS_Presets::FavouritesFileInfo file = GS_Presets::scanFavouritesFile(resolveClipboardItemPath(item).string());
    if (file.error) return;
    const bool single = file.marks.size() == 1;
    if (!targetMark) {
        if (single && file.marks.front() == 0) return;  // Junk marks only
    } else if (!single) {
        return;
    }
    GS_DragDrop::SessionCore& core = session.getCore();
    // Generic is offered only when the drag allows it, otherwise 0. It is written both to the
    // session and to the returned info so the two agree.
    const std::int32_t operation = (core.mClipboard.mAllowedOperations & GS_DragDrop::Generic) != 0 ? GS_DragDrop::Generic : 0;
    core.mInfo.mOperation = operation;
    info.mAffectedItems = 1;
    info.mOperation = operation;
    if (!targetMark) {
        info.mMessage = "Import Favourites";
        return;
    }
    // %1 becomes the target mark's name. If the file holds mark 3 and the target is mark 5, the
    // message reads "Import <name of 3> to %1"; if both are 5 it reads "Import %1".
    info.mMessageArg = favouriteMarkName(*targetMark);
    info.mMessage = file.marks.front() == *targetMark ? "Import %1"
                                                      : fmt::format("Import {} to %1", favouriteMarkName(file.marks.front()));
}

// Imports a favourites file. It first asks, when presets already exist, whether to replace marks,
// merge or stop. It then optionally clears marks, imports with a mark remap, and notifies the
// lists. existingCount decides whether to ask at all, and existingMarks decides whether "Replace
// All" is offered.
void importFavouritesItem(GS_Clipboard::Item& item, std::optional<std::int32_t> targetMark, ModulePresetList* list,
                          std::int32_t existingCount, const std::vector<std::int32_t>& existingMarks)
{
    using namespace presetFavourites;
    const fs::path path = resolveClipboardItemPath(item);
    const GS_Presets::FavouritesFileInfo file = GS_Presets::scanFavouritesFile(path.string());
    if (file.error) {
        logLine(fmt::format("Favourites file '{}' not read: {}", path.string(), *file.error));
        runAlert("Import Favourties", "Can't import Favourites file");
        return;
    }
    const bool single = file.marks.size() == 1;
    // -1 stands for "several marks". It is used only when the file is single, because a target
    // mark with several marks returns below.
    const std::int32_t mark = single ? file.marks.front() : -1;
    std::string replaceText = "Replace";
    bool onlySame = false;
    if (!targetMark) {
        if (single) {
            // The Replace button's text names the mark, e.g. "Replace Fav 4". The chosen text is
            // later compared with this same string, so the two must stay in step.
            replaceText += " Fav " + std::to_string(mark);
            // When the only mark already in use is the file's own, "Replace All" would clear the
            // same presets as Replace, so it is not offered.
            onlySame = existingMarks.size() == 1 && existingMarks.front() == mark;
        }
    } else if (!single) {
        // A file with several marks cannot be put under one target mark; the preview refuses the
        // same case.
        return;
    }

    std::string choice = "Merge";
    // With no presets present there is nothing to replace, so the import merges without asking.
    if (existingCount != 0) {
        std::string message;
        std::vector<std::string> buttons{replaceText, "Merge", "Stop"};
        if (!targetMark && !single) {
            message = "Import all Favourites";
        } else if (!targetMark) {
            message = fmt::format("Import {}", favouriteMarkName(mark));
            if (!onlySame) buttons.insert(buttons.begin(), "Replace All");
        } else if (mark == *targetMark) {
            message = fmt::format("Import {}", favouriteMarkName(*targetMark));
        } else {
            message = fmt::format("Import {} to {}", favouriteMarkName(mark), favouriteMarkName(*targetMark));
        }
        // The returned button text picks the branch below; any answer other than the three known
        // texts, "Stop" included, ends the import.
        choice = runAlertWithButtons(message, "What to do with old Favourites?", buttons, 2);
    }

    bool replace = false;
    std::optional<std::vector<std::int32_t>> cleared;  // none: every favourite mark, Junk kept
    if (choice == "Replace All") {
        replace = true;
    } else if (choice == replaceText) {
        replace = true;
        // With a target, only that mark is cleared. Without one, a single-mark file clears its own
        // mark, and a file with several marks leaves cleared empty, so every favourite mark goes.
        if (targetMark) cleared = std::vector<std::int32_t>{*targetMark};
        else if (single) cleared = std::vector<std::int32_t>{mark};
    } else if (choice != "Merge") {
        return;
    }

    // Without a ready database nothing is changed; held keeps the database alive while every list
    // is told afterwards.
    GS_Presets::Database::Impl* impl = readyDatabaseOf(list);
    if (impl == nullptr) return;
    const std::shared_ptr<GS_Presets::Database> held = list->getDatabase();
    std::optional<std::int32_t> fromMark;
    std::optional<std::int32_t> toMark;
    // With a target, the file's one mark is imported as the target (3 to 5). Replacing a single
    // mark maps it to itself. In every other case no remap is given.
    if (targetMark) {
        fromMark = mark;
        toMark = *targetMark;
    } else if (replace && single) {
        fromMark = mark;
        toMark = mark;
    }
    GS_ProcessDescription description{};
    // Without a view manager the description stays value-initialised.
    if (list->getViewMan() != nullptr) description = list->getViewMan()->getProcessDescription();
    // Clearing runs before the import, so the marks just imported are never the ones removed.
    if (replace) impl->removeTagFromAllPresets(cleared);
    const GS_Presets::FavouritesImportResult result = impl->importFavouritesFile(
        path.string(), description.manufacturer, description.main, description.sub, fromMark, toMark);
    // An import error is shown, but the lists are still told, since clearing may already have
    // changed marks.
    if (result.message) runAlert("Error during importing Favourites file", *result.message);

    list->tellEveryList([&](ModulePresetList& each) { each.handlePresetTagChanged(*held); });
    list->tellLists([&](ModulePresetList& each) {
        each.handlePresetsChanged(*held);
        each.handlePresetListChanged(*held);
    });
}

// Adds one promised item for drag kind 1 (a favourites file) or 2 (a zip archive); any other kind
// adds nothing. The drop name is the export name after safeComponent plus the extension, so "Pads"
// with kind 1 becomes "Pads.nolt-fav" if safeComponent leaves it unchanged.
void addPromisedFavouritesItem(GS_Clipboard::Items& items, GS_Clipboard::Promiser* promiser, std::int32_t dragKind,
                               const std::string& exportName)
{
    if (dragKind != 1 && dragKind != 2) return;
    auto item = std::make_unique<GS_Clipboard::Item>();
    item->kind = GS_Clipboard::kFilePaths;
    // Promised: the file is written through the promiser only when a drop asks for it, into the
    // folder resolveClipboardItemPath makes.
    item->promised = true;
    item->content = promiser;
    item->type = dragKind == 1 ? GS_Clipboard::FavouritesFile : GS_Clipboard::ZipArchive;
    item->setUserData<std::string>("DropName",
                                   GS_FileArchive::safeComponent(exportName) + (dragKind == 1 ? ".nolt-fav" : ".zip"));
    items.push_back(std::move(item));
}

// Writes the favourites of one mark, or every mark when none is given, to target. Success is
// judged by whether target is a regular file afterwards; the error_code keeps that check from
// throwing.
bool writeFavouritesFileOf(ModulePresetList* list, const std::filesystem::path& target,
                           std::optional<std::int32_t> mark)
{
    GS_Presets::Database::Impl* impl = readyDatabaseOf(list);
    if (impl == nullptr) return false;
    GS_ProcessDescription description{};
    if (list->getViewMan() != nullptr) description = list->getViewMan()->getProcessDescription();
    impl->writeFavouritesFile(target.string(), description.manufacturer, description.main, description.sub, mark);
    std::error_code error;
    return std::filesystem::is_regular_file(target, error);
}

// --- PresetFavouriteFolder ------------------------------------------------------------------------

PresetFavouriteFolder::PresetFavouriteFolder(std::int32_t mark)
    : PresetQueryFolder(favouriteMarkName(mark)),
      removeText(fmt::format("Remove All {} Marks", favouriteMarkName(mark))),
      mark(mark)
{
}

GS_Graphic* PresetFavouriteFolder::getIcon(GS_ViewMan* viewMan, bool) { return favouriteMarkIcon(mark, viewMan); }

// The pointer stays valid as long as the folder, since removeText is a member made once in the
// constructor.
const char* PresetFavouriteFolder::getRemoveText() const { return removeText.c_str(); }

// Kind 0 drags the folder itself; every other kind offers Generic and Copy for a file export.
std::int32_t PresetFavouriteFolder::getDragOperations(std::int32_t dragKind)
{
    return dragKind == 0 ? kFolderDragOperations : GS_DragDrop::Generic | GS_DragDrop::Copy;
}

// Counts the presets carrying this folder's mark under the list's display root; the list query
// below uses the same arguments, so count and content agree.
GS_Presets::SqlQuery PresetFavouriteFolder::makeCountQuery(ModulePresetList& list) const
{
    return GS_Presets::makeTagPresetsCountQuery(mark, true, list.getDisplayRootPath());
}

GS_Presets::SqlQuery PresetFavouriteFolder::makeListQuery(ModulePresetList& list) const
{
    return GS_Presets::makeTagPresetsQuery(mark, true, list.getDisplayRootPath());
}

// Kind 0 gives the ordinary folder items. Other kinds give one promised favourites or zip item
// named after the folder, and kinds other than 1 or 2 give nothing.
void PresetFavouriteFolder::fillClipboardItems(GS_Clipboard::Items& items, GS_Clipboard::Promiser* promiser,
                                               std::int32_t dragKind)
{
    if (dragKind == 0) {
        PresetFolder::fillClipboardItems(items, promiser, dragKind);
        return;
    }
    addPromisedFavouritesItem(items, promiser, dragKind, getExportName());
}

// Folder items go to the base class, and favourites files are written with this folder's mark; any
// other type, the zip archive included, is not written here.
bool PresetFavouriteFolder::writePromisedContent(GS_Clipboard::Item& item, const std::filesystem::path& target)
{
    if (item.type == GS_Clipboard::Folder) return PresetFolder::writePromisedContent(item, target);
    if (item.type != GS_Clipboard::FavouritesFile) return false;
    return writeFavouritesFileOf(getModulePresetList(), target, mark);
}

// Preview of a drop on a favourite folder. Checks run in order: presets of the list's own type
// first, then folders, then a favourites file, and the first kind present decides. Anything
// refused keeps defaultInfo's "Not Allowed".
GS_DragDrop::Info PresetFavouriteFolder::getDropInfo(GS_DragDrop::Session* session)
{
    using namespace PresetDropTerms;
    GS_DragDrop::Info info = defaultInfo();
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return info;
    try {
        const auto markAs = [&](std::int32_t affected) {
            info.mAffectedItems += affected;
            info.mOperation = moveOrNone(*session);
            info.mMessage = "Mark As %1";
            info.mMessageArg = favouriteMarkName(mark);
        };
        if (GS_Clipboard::Item* item = firstItemOfType(*session, listPresetType(*list))) {
            // Promised presets have no paths yet to mark, so they are refused.
            if (item->promised) return info;
            // Only visible paths the list knows are counted; zero leaves the refusal in place.
            if (const std::int32_t known = list->countKnownPaths(item->getPaths(), presetFavourites::isVisiblePath)) markAs(known);
            return info;
        }
        if (GS_Clipboard::Item* folderItem = firstItemOfType(*session, GS_Clipboard::Folder)) {
            if (!folderItem->promised) {
                if (const std::int32_t known = list->countKnownPaths(folderItem->getPaths(), presetFavourites::isVisiblePath))
                    markAs(known);
                return info;
            }
            PresetFolder* dragged = draggedFolderOf(*session, list);
            if (dragged == nullptr) return info;
            // A folder dropped on itself reports one item, but its operation stays 0 and its
            // message stays "Not Allowed".
            if (dragged == this) {
                info.mAffectedItems = 1;
                return info;
            }
            // Dragging mark 2's folder onto mark 4's reads "Merge <name of 2> With <name of 4>";
            // performDrop then moves those presets to mark 4.
            if (const auto* other = dynamic_cast<const PresetFavouriteFolder*>(dragged)) {
                info.mAffectedItems = 1;
                info.mOperation = moveOrNone(*session);
                info.mMessage = fmt::format("Merge {} With {}", favouriteMarkName(other->mark), favouriteMarkName(mark));
            } else {
                // markAs adds 1, and the next line pins the count at exactly one dragged folder.
                markAs(1);
                info.mAffectedItems = 1;
            }
            return info;
        }
        GS_Clipboard::Item* file = firstItemOfType(*session, GS_Clipboard::FavouritesFile);
        if (file == nullptr) return info;
        // A plain favourites file must come as exactly one path; a promised one is resolved to its
        // written file inside getFavouritesImportDropInfo.
        if (!file->promised && (file->paths() == nullptr || file->paths()->size() != 1)) return info;
        getFavouritesImportDropInfo(*session, *file, info, mark);
        return info;
    } catch (const std::exception& error) {
        // A throw, such as listPresetType on an unsupported list kind, turns the preview into a
        // plain refusal.
        previewRefusal.logDistinct("drop preview on '%s' refused: %s", getName().c_str(), error.what());
        return defaultInfo();
    }
}

// Carries out the drop in the same order the preview checks. A favourites file is imported, and
// presets or folders get this folder's mark. It returns false when nothing was handled or nothing
// changed.
bool PresetFavouriteFolder::performDrop(GS_DragDrop::Session* session)
{
    using namespace PresetDropTerms;
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr) return false;
    try {
        if (GS_Clipboard::Item* file = firstItemOfType(*session, GS_Clipboard::FavouritesFile)) {
            // A plain file with other than one path is accepted as handled without being imported.
            if (!file->promised && (file->paths() == nullptr || file->paths()->size() != 1)) return true;
            // The marks this folder holds now decide whether the user is asked.
            importFavouritesItem(*file, mark, list, countPresets(), {});
            return true;
        }
        if (list == nullptr) return false;
        std::vector<std::string> paths;
        // Promised presets have no paths yet, so they are refused; the preview refuses them too.
        if (GS_Clipboard::Item* item = firstItemOfType(*session, listPresetType(*list))) {
            if (item->promised) return false;
            paths = pathTexts(*item);
        } else if (GS_Clipboard::Item* folderItem = firstItemOfType(*session, GS_Clipboard::Folder)) {
            // A promised folder is one dragged inside this list; its presets and those of its
            // direct children are collected.
            paths = folderItem->promised ? collectDraggedFolderPresetPaths(*session, list) : pathTexts(*folderItem);
        } else {
            return false;
        }
        // Success means at least one preset got the mark.
        if (paths.empty()) return false;
        // A preset carries one mark: the presets of a dropped favourite folder move over.
        return list->setFavouriteForPaths(paths, mark) > 0;
    } catch (const std::exception& error) {
        presetFavourites::logLine(fmt::format("The drop on '{}' was refused: {}", getName(), error.what()));
        return false;
    }
}

// Only the folder's own remove action is handled. Setting -1, the mark shown as "FavIcon-None",
// takes the mark off every preset the folder lists.
void PresetFavouriteFolder::performFolderAction(const std::string& action, const std::vector<std::string>&)
{
    ModulePresetList* list = getModulePresetList();
    if (action != removeText || list == nullptr) return;
    list->setFavouriteForPaths(getPresetPaths(), -1);
}
