#include "GS_Files/GS_PresetFolder.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "archives/GS_FSEventObserver.h"
#include "platform/appkit/Trash.h"
#include "platform/text/ListingOrder.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <numeric>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Database paths join with "/" whatever the platform's separator.
std::string joinedDBPath(const std::string& parent, const std::string& name)
{
    if (parent.empty()) return name;
    if (name == "/") return parent;
    return parent.back() == '/' ? parent + name : parent + "/" + name;
}

std::string parentDBPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether `path` equals `prefix` or lies below it, by whole components.
bool dbPathWithin(const std::string& prefix, const std::string& path)
{
    if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    return path.size() == prefix.size() || prefix.back() == '/' || path[prefix.size()] == '/';
}

bool samePath(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

// Sorts `items` in the folder name order of `textOf(item)`, each key computed once (sorting many
// names compares each one many times); texts the order finds alike keep a fixed byte order, and
// equal texts keep the order they came in.
template <typename Item, typename TextOf>
void sortByListingOrder(std::vector<Item>& items, TextOf textOf)
{
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const Item& item : items) keys.push_back(gs::plat::listingKey(textOf(item)));
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (const int byKey = gs::plat::compareListingKeys(keys[a], keys[b]); byKey != 0) return byKey < 0;
        if (const int byText = textOf(items[a]).compare(textOf(items[b])); byText != 0) return byText < 0;
        return a < b;
    });
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const std::size_t index : order) sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

// A listed file's name and extension, split as std::filesystem splits a file name: the
// extension runs from the last dot, and a name without one has none. (Listings leave out names
// beginning with a dot, so the dot is never the name's first character.)
struct ListedFileName {
    std::string_view stem;
    std::string_view extension;
};
ListedFileName splitListedFileName(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

std::vector<std::string>& noActions()
{
    static std::vector<std::string> actions;
    return actions;
}

}  // namespace

// --- PresetListItem -----------------------------------------------------------------------------

PresetListItem::PresetListItem(GS_Presets::PresetRow presetRow, PresetFolder* owner)
    : row(std::move(presetRow)), folder(owner)
{
    updateDisplayName();
}

std::vector<PresetListItem> PresetListItem::makeList(
    GS_Presets::PresetRows rows, PresetFolder* folder,
    const std::function<bool(const PresetListItem&, const PresetListItem&)>& less)
{
    std::vector<PresetListItem> items;
    items.reserve(rows.size());
    for (auto& row : rows)
        if (row != nullptr) items.emplace_back(std::move(*row), folder);
    if (less) std::sort(items.begin(), items.end(), less);
    return items;
}

std::vector<PresetListItem> PresetListItem::makeListByName(GS_Presets::PresetRows rows, PresetFolder* folder)
{
    sortByListingOrder(rows, [](const std::unique_ptr<GS_Presets::PresetRow>& row) -> const std::string& { return row->name; });
    return makeList(std::move(rows), folder);
}

void PresetListItem::updateDisplayName()
{
    static const std::pair<const char*, const char*> formats[] = {
        {".aupreset", " (AU)"}, {".vstpreset", " (VST3)"}, {".fxp", " (VST)"},
        {".nksf", " (NKS)"},    {".nksfx", " (NKSFX)"},    {".tfx", " (TFX)"},
    };
    const std::string& extension = row.extension;
    if (extension == ".qvp" || extension == ".tun") {
        displayName.clear();
        return;
    }
    for (const auto& [known, suffix] : formats)
        if (extension == known) {
            displayName = row.name + suffix;
            return;
        }
    displayName = row.name + extension;
}

std::string PresetListItem::getFullPath() const
{
    std::string path;
    writeFullPath(path);
    return path;
}

// Joins as a path does: a separator only between a non-empty folder and the name, and none
// doubled after a folder that ends with one.
void PresetListItem::writeFullPath(std::string& out) const
{
    const std::string& folder = row.fsFolder.string();
    out.assign(folder);
    if (!folder.empty() && folder.back() != '/') out += '/';
    out += row.name;
    out += row.extension;
}

// --- PresetFolder -------------------------------------------------------------------------------

PresetFolder::PresetFolder(std::string folderName) : name(std::move(folderName)) {}

PresetFolder::~PresetFolder()
{
    while (!children.empty()) children.pop_back();
}

GS_DragDrop::Info PresetFolder::getDropInfo(GS_DragDrop::Session*) { return {0, "Not Allowed", {}, 0}; }

bool PresetFolder::performDrop(GS_DragDrop::Session*) { return false; }

std::int32_t PresetFolder::getDragOperations(std::int32_t) { return kFolderDragOperations; }

void PresetFolder::rename(const std::string&) {}

void PresetFolder::performFolderAction(const std::string&, const std::vector<std::string>&) {}

const std::vector<std::string>& PresetFolder::getFolderActions() const { return noActions(); }

GS_Graphic* PresetFolder::getIcon(GS_ViewMan*, bool) { return nullptr; }

std::string PresetFolder::buildDBPath() const
{
    return joinedDBPath(parent != nullptr ? parent->buildDBPath() : std::string(), name);
}

ModulePresetList* PresetFolder::getModulePresetList() const
{
    return parent != nullptr ? parent->getModulePresetList() : nullptr;
}

bool PresetFolder::isVisible() const
{
    for (const PresetFolder* up = parent; up != nullptr && !up->isRoot(); up = up->parent)
        if (!up->expanded) return false;
    return true;
}

void PresetFolder::setParent(PresetFolder* newParent)
{
    parent = newParent;
    for (const PresetFolder* up = this; up != nullptr; up = up->parent)
        if (up->isRoot()) {
            updatePathAndLevel();
            return;
        }
}

void PresetFolder::updatePathAndLevel()
{
    if (parent == nullptr) return;
    setDBPath(buildDBPath());
    level = parent->level + 1;
    for (const auto& child : children) child->updatePathAndLevel();
}

PresetFolder* PresetFolder::addChild(std::unique_ptr<PresetFolder> child)
{
    if (child == nullptr) return nullptr;
    PresetFolder* added = child.get();
    children.push_back(std::move(child));
    added->setParent(this);
    return added;
}

void PresetFolder::removeChild(PresetFolder* child)
{
    if (ModulePresetList* list = getModulePresetList()) list->dropCountRows();
    std::erase_if(children, [child](const std::unique_ptr<PresetFolder>& held) { return held.get() == child; });
}

void PresetFolder::clearChildren()
{
    if (children.empty()) return;
    if (ModulePresetList* list = getModulePresetList()) list->dropCountRows();
    while (!children.empty()) children.pop_back();
}

void PresetFolder::sortChildren()
{
    sortByListingOrder(children, [](const std::unique_ptr<PresetFolder>& child) -> const std::string& { return child->name; });
}

std::vector<PresetFolder*> PresetFolder::getChildren() const
{
    std::vector<PresetFolder*> list;
    list.reserve(children.size());
    for (const auto& child : children) list.push_back(child.get());
    return list;
}

PresetFolder* PresetFolder::getFirstChild() const { return children.empty() ? nullptr : children.front().get(); }

PresetFolder* PresetFolder::getLastChild() const { return children.empty() ? nullptr : children.back().get(); }

void PresetFolder::clearShownFlags()
{
    shown = false;
    for (const auto& child : children) child->clearShownFlags();
}

PresetFolder* PresetFolder::getNextFolder(bool includeCollapsed) const
{
    if (!children.empty() && (expanded || includeCollapsed)) return children.front().get();
    const PresetFolder* current = this;
    while (current->parent != nullptr) {
        const auto& siblings = current->parent->children;
        const auto at = std::find_if(siblings.begin(), siblings.end(),
                                     [current](const std::unique_ptr<PresetFolder>& s) { return s.get() == current; });
        if (at != siblings.end() && std::next(at) != siblings.end()) return std::next(at)->get();
        current = current->parent;
    }
    return nullptr;
}

PresetFolder* PresetFolder::getPreviousFolder(bool includeCollapsed) const
{
    if (parent == nullptr) return nullptr;
    const auto& siblings = parent->children;
    const auto at = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const std::unique_ptr<PresetFolder>& s) { return s.get() == this; });
    if (at == siblings.end() || at == siblings.begin()) return parent->isRoot() ? nullptr : parent;
    PresetFolder* folder = std::prev(at)->get();
    while (!folder->children.empty() && (includeCollapsed || folder->expanded)) folder = folder->children.back().get();
    return folder;
}

PresetFolder* PresetFolder::getAncestorAtLevel(std::int32_t atLevel)
{
    PresetFolder* folder = this;
    while (atLevel < folder->level && folder->parent != nullptr) folder = folder->parent;
    return folder;
}

std::uint32_t PresetFolder::countFolders(bool all) const
{
    std::uint32_t count = 0;
    for (const auto& child : children) {
        count += 1;
        if (all || child->expanded) count += child->countFolders(all);
    }
    return count;
}

PresetFolder* PresetFolder::findIf(const std::function<bool(const PresetFolder&)>& test) const
{
    for (const auto& child : children)
        if (test(*child)) return child.get();
    for (const auto& child : children)
        if (PresetFolder* found = child->findIf(test)) return found;
    return nullptr;
}

PresetFolder* PresetFolder::find(const char* folderName, bool fileFoldersOnly) const
{
    if (folderName == nullptr) return nullptr;
    return findIf([&](const PresetFolder& folder) {
        return folder.name == folderName && (!fileFoldersOnly || dynamic_cast<const PresetFileFolder*>(&folder));
    });
}

PresetFolder* PresetFolder::findDBPathInPresets(const std::string& path, bool fileFoldersOnly) const
{
    return findIf([&](const PresetFolder& folder) {
        return sameDBPath(folder.dbPath, path) && (!fileFoldersOnly || dynamic_cast<const PresetFileFolder*>(&folder));
    });
}

bool PresetFolder::sameDBPath(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] != b[j]) return false;
        const bool slash = a[i] == '/';
        ++i;
        ++j;
        if (slash) {
            while (i < a.size() && a[i] == '/') ++i;
            while (j < b.size() && b[j] == '/') ++j;
        }
    }
    return i == a.size() && j == b.size();
}

PresetFolder* PresetFolder::findFSPathInPresets(const fs::path& path) const
{
    return findIf([&](const PresetFolder& folder) {
        const auto* files = dynamic_cast<const PresetFileFolder*>(&folder);
        return files != nullptr && files->getDirectory() == path;
    });
}

void PresetFolder::visitAll(PresetFolder* start, const std::function<void(PresetFolder&)>& visitor)
{
    if (start == nullptr) return;
    std::vector<PresetFolder*> stack{start};
    while (!stack.empty()) {
        PresetFolder* folder = stack.back();
        stack.pop_back();
        visitor(*folder);
        for (const auto& child : folder->children) stack.push_back(child.get());
    }
}

bool PresetFolder::lessByName(const PresetFolder& a, const PresetFolder& b)
{
    const int order = gs::plat::compareForListing(a.name, b.name);
    return order != 0 ? order < 0 : a.name < b.name;
}

std::vector<std::string> PresetFolder::getPresetPaths()
{
    std::vector<std::string> paths;
    for (const PresetListItem& item : getPresets()) paths.push_back(item.getFullPath());
    return paths;
}

bool PresetFolder::containsPresets() const
{
    return std::any_of(children.begin(), children.end(),
                       [](const std::unique_ptr<PresetFolder>& child) { return child->containsPresets(); });
}

void PresetFolder::dump() const
{
    GS_STD::printf("%d - %s", level, name.c_str());
    for (const auto& child : children) child->dump();
}

// --- PresetRootFolder ---------------------------------------------------------------------------

PresetRootFolder::PresetRootFolder(ModulePresetList* owner) : PresetFolder("/"), list(owner)
{
    PresetFolder::setDBPath("/");
    setExpanded(true);
}

// --- PresetFileFolder ---------------------------------------------------------------------------

PresetFileFolder::PresetFileFolder(std::string folderName, fs::path path)
    : PresetFolder(std::move(folderName)), fsPath(std::move(path))
{
}

bool PresetFileFolder::directoryExists() const
{
    std::error_code error;
    return !fsPath.empty() && fs::symlink_status(fsPath, error).type() != fs::file_type::not_found && !error;
}

std::int32_t PresetFileFolder::getDragOperations(std::int32_t) { return kFolderDragOperations | GS_DragDrop::Move; }

GS_Graphic* PresetFileFolder::getIcon(GS_ViewMan* viewMan, bool showIcons)
{
    return showIcons && viewMan != nullptr ? viewMan->findGraphic("BrowserIcon-FileFolder") : nullptr;
}

bool PresetFileFolder::canRename() const
{
    return directoryExists() && getParent() != nullptr && !getParent()->isRoot() && getName() != "MIDI Programs";
}

bool PresetFileFolder::isMovable() const { return directoryExists() && getLevel() > 1; }

bool PresetFileFolder::canRemove() const { return directoryExists() && getLevel() > 1; }

bool PresetFileFolder::canCreateSubfolder() const { return directoryExists() && getLevel() < 6; }

bool PresetFileFolder::isPresetFile(const std::string& extension)
{
    static const char* const kinds[] = {".qvp", ".aupreset", ".fxp", ".vstpreset", ".nksf", ".nksfx", ".tfx"};
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* kind) { return extension == kind; });
}

bool PresetFileFolder::isNativePresetFile(const std::string& extension) { return extension == ".qvp"; }

bool PresetFileFolder::isTuningFile(const std::string& extension) { return extension == ".tun"; }

bool PresetFileFolder::acceptsForKind(std::int32_t kind, const std::string& extension)
{
    switch (kind) {
    case 0:
    case 1: return isPresetFile(extension);
    case ModulePresetList::kModuleStateKind: return isNativePresetFile(extension);
    case ModulePresetList::kTuningKind: return isTuningFile(extension);
    default: return false;  // no other kind of list lists files
    }
}

PresetFolder* PresetFileFolder::createSubFolder(const std::string& childName)
{
    PresetFolder* child = addChild(makeChildFolder(childName, fsPath / childName));
    sortChildren();
    return child;
}

void PresetFileFolder::createIfMissing()
{
    std::error_code error;
    if (fs::symlink_status(fsPath, error).type() != fs::file_type::not_found) return;
    fs::create_directories(fsPath, error);
    if (error) GS_STD::printf("could not create preset folder '%s': %s", fsPath.string().c_str(), error.message().c_str());
    else gs::plat::fsevents::noteOwnWrite(fsPath.string());
}

bool PresetFileFolder::tooDeep() const
{
    std::int32_t depth = 0;
    for (const PresetFolder* up = getParent(); up != nullptr; up = up->getParent()) ++depth;
    return depth >= kMaxFolderDepth;
}

std::vector<fs::path> PresetFileFolder::listSubdirectories() const
{
    std::vector<fs::path> folders;
    if (tooDeep()) {
        GS_STD::printf("preset folder '%s' lies too deep: its sub-folders are not read", fsPath.string().c_str());
        return folders;
    }
    std::vector<GS_FilesystemSupport::ListedEntry> entries;
    try {
        entries = GS_FilesystemSupport::listDirectoryEntries(boost::filesystem::path(fsPath.string()));
    } catch (const std::exception& error) {
        GS_STD::printf("Warning: Can't access directory: %s error: %s\n", fsPath.string().c_str(), error.what());
        if (ModulePresetList* list = getModulePresetList()) list->setFolderListOutdated(true);
        return folders;
    }
    // A linked folder is left out when it leads back to this folder or to one above it.
    std::set<fs::path> onTheWay;
    for (const PresetFolder* up = this; up != nullptr; up = up->getParent())
        if (const auto* files = dynamic_cast<const PresetFileFolder*>(up)) {
            std::error_code error;
            const fs::path canonical = fs::canonical(files->fsPath, error);
            if (!error) onTheWay.insert(canonical);
        }
    for (const auto& entry : entries) {
        if (entry.kind != GS_FilesystemSupport::EntryKind::Folder) continue;
        const fs::path path(entry.path.string());
        std::error_code error;
        if (fs::is_symlink(path, error)) {
            const fs::path target = fs::canonical(path, error);
            if (error || onTheWay.count(target) != 0) {
                GS_STD::printf("preset folder link '%s' leads back up the tree: not followed", path.string().c_str());
                continue;
            }
        }
        folders.push_back(path);
    }
    return folders;
}

void PresetFileFolder::rename(const std::string& newName)
{
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr) return;
    GS_ViewMan* viewMan = list->getViewMan();
    if (!GS_STD::isValidFileName(newName)) {
        if (viewMan != nullptr)
            viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(
                viewMan, "Renaming folder failed", ("The name '" + newName + "' can't be used.").c_str()));
        return;
    }
    const std::string name = GS_STD::trim(GS_STD::sanitizeFileName(newName));
    if (name.empty()) {
        if (viewMan != nullptr)
            viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(
                viewMan, "Renaming folder failed", ("The name '" + newName + "' can't be used.").c_str()));
        return;
    }
    const std::string oldDBPath = getDBPath();
    const fs::path oldPath = fsPath;
    if (!list->checkFileExists(oldPath)) return;
    const fs::path newPath = oldPath.parent_path() / name;
    const std::string newDBPath = joinedDBPath(parentDBPath(oldDBPath), name);
    if (samePath(newPath, oldPath)) return;

    // Linux volumes distinguish letter case: any entry at the new path is another folder, unless
    // it is this very directory (a case-insensitive volume answering for the old one).
    std::error_code error;
    const bool taken = fs::symlink_status(newPath, error).type() != fs::file_type::not_found;
    const bool itself = taken && fs::equivalent(oldPath, newPath, error) && !error;
    if (taken && !itself) {
        if (viewMan != nullptr)
            viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(
                viewMan, "Rename Preset Folder Error",
                ("Can not rename folder from '" + oldPath.filename().string() + "' to '" + newName +
                 "'. Folder already exists.")
                    .c_str()));
        return;
    }
    // The move never replaces: a folder appearing meanwhile stays as it is.
    if (!GS_FilesystemSupport::move(boost::filesystem::path(oldPath.string()), boost::filesystem::path(newPath.string()))) {
        GS_STD::printf("Rename preset folder from '%s' to '%s' error: %s", oldPath.string().c_str(),
                       newPath.string().c_str(), "the folder could not be moved");
        return;
    }
    gs::plat::fsevents::noteOwnWrite(oldPath.string());
    gs::plat::fsevents::noteOwnWrite(newPath.string());
    // From here on this folder may be replaced by the rescan: only copies are used.
    try {
        if (const auto& database = list->getDatabase(); database != nullptr && database->impl != nullptr)
            database->impl->movePresetFolder(oldDBPath, newDBPath, true);
        const std::string selected = list->getSelectedFolderPath();
        if (!selected.empty() && dbPathWithin(oldDBPath, selected))
            list->setSelectedFolderPath(newDBPath + selected.substr(oldDBPath.size()));
        list->setFolderListOutdated(false);
        const auto start = std::chrono::steady_clock::now();
        list->rescanFolderTree();
        GS_STD::printf("update folder list in %.3f sec.\n",
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        list->tellEveryList([](ModulePresetList& each) { each.presetFoldersChanged(true); });
    } catch (const std::exception& failure) {
        GS_STD::printf("Rename preset folder from '%s' to '%s' error: %s", oldPath.string().c_str(),
                       newPath.string().c_str(), failure.what());
    }
}

void PresetFileFolder::performFolderAction(const std::string& action, const std::vector<std::string>&)
{
    if (action != getRemoveText()) return;
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->checkFileExists(fsPath)) return;
    PresetFolder* fallback = nullptr;
    if (fs::path(getDBPath()) == fs::path(list->getSelectedFolderPath())) {
        fallback = getPreviousFolder(false);
        if (fallback == nullptr) fallback = getNextFolder(false);
        if (fallback == nullptr) return;  // the only folder of the tree stays
    }
    const gs::plat::TrashResult trashed = gs::plat::moveToTrash(fsPath.string());
    if (!trashed.moved) {
        // Nothing else changes: rows, marks and the folder stay as long as the files do.
        GS_STD::printf("Could not move '%s' to the Trash: %s", fsPath.string().c_str(), trashed.error.c_str());
        if (GS_ViewMan* viewMan = list->getViewMan())
            viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(
                viewMan, "Move to Trash failed",
                ("Could not move '" + fsPath.filename().string() + "' to the Trash: " + trashed.error).c_str()));
        return;
    }
    gs::plat::fsevents::noteOwnWrite(fsPath.string());
    gs::plat::fsevents::noteOwnWrite(trashed.trashedPath);
    if (const auto& database = list->getDatabase(); database != nullptr && database->impl != nullptr) {
        try {
            database->impl->deleteFolder(getDBPath());
        } catch (const std::exception& error) {
            GS_STD::printf("Move to Trash: the rows of '%s' stay: %s", getDBPath().c_str(), error.what());
        }
    }
    if (fallback != nullptr) list->setSelectedFolder(fallback, true);
    // This folder is deleted here: nothing of it is used afterwards.
    PresetFolder* owner = getParent();
    if (owner != nullptr) owner->removeChild(this);
    list->tellLists([](ModulePresetList& each) { each.presetListChanged(); });
    list->tellEveryList([](ModulePresetList& each) { each.presetFoldersChanged(true); });
}

// --- PresetFSFolder -----------------------------------------------------------------------------

std::vector<GS_FilesystemSupport::ListedEntry> PresetFSFolder::presetFiles(bool firstOnly) const
{
    std::vector<GS_FilesystemSupport::ListedEntry> files;
    const ModulePresetList* list = getModulePresetList();
    if (list == nullptr) return files;
    try {
        files = GS_FilesystemSupport::listDirectoryEntries(boost::filesystem::path(getDirectory().string()));
    } catch (const std::exception& error) {
        GS_STD::printf("Warning: Can't access directory: %s error: %s\n", getDirectory().string().c_str(), error.what());
        return {};
    }
    const std::int32_t kind = list->getKind();
    std::size_t kept = 0;
    for (auto& entry : files) {
        if (entry.kind != GS_FilesystemSupport::EntryKind::File) continue;
        if (!acceptsForKind(kind, std::string(splitListedFileName(entry.path.native()).extension))) continue;
        if (&files[kept] != &entry) files[kept] = std::move(entry);
        ++kept;
        if (firstOnly) break;
    }
    files.resize(kept);
    return files;
}

std::int32_t PresetFSFolder::countPresets() { return static_cast<std::int32_t>(presetFiles(false).size()); }

std::vector<PresetListItem> PresetFSFolder::getPresets()
{
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->checkFileExists(getDirectory())) return {};
    const std::vector<GS_FilesystemSupport::ListedEntry> files = presetFiles(false);
    if (files.empty()) return {};
    // All files lie in this one folder: its path is worked out once, not once per row.
    const boost::filesystem::path fsFolder(fs::path(files.front().path.string()).parent_path().string());
    std::vector<PresetListItem> items;
    items.reserve(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        const ListedFileName name = splitListedFileName(files[index].path.native());
        GS_Presets::PresetRow row;
        row.presetID = static_cast<std::int64_t>(index);
        row.name = name.stem;
        row.extension = name.extension;
        row.fsFolder = fsFolder;
        row.dbFolder = getDBPath();
        row.tagID = -1;
        items.emplace_back(std::move(row), this);
    }
    sortByListingOrder(items, [](const PresetListItem& item) -> const std::string& { return item.getShownName(); });
    return items;
}

bool PresetFSFolder::hasPresets()
{
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->checkFileExists(getDirectory())) return false;
    return !presetFiles(true).empty();
}

void PresetFSFolder::updatePathAndLevel()
{
    if (getParent() == nullptr) return;
    // The children are read again below: updating the old ones first would read their
    // subtrees twice.
    clearChildren();
    PresetFolder::updatePathAndLevel();
    readChildren();
}

void PresetFSFolder::readChildren()
{
    clearChildren();
    for (const fs::path& path : listSubdirectories()) {
        auto child = std::make_unique<PresetFSFolder>(path.filename().string(), path);
        children.push_back(std::move(child));
        children.back()->setParent(this);
    }
    sortChildren();
}

std::unique_ptr<PresetFileFolder> PresetFSFolder::makeChildFolder(const std::string& childName, const fs::path& childPath)
{
    return std::make_unique<PresetFSFolder>(childName, childPath);
}

// --- PresetDBFolder -----------------------------------------------------------------------------

void PresetDBFolder::setDBPath(const std::string& path)
{
    PresetFileFolder::setDBPath(path);
    // The path is a bound value: quotes, brackets and stars in folder names stay data.
    condition = GS_Presets::SqlQuery{"p.path = ?", {path}};
}

std::int32_t PresetDBFolder::countPresets()
{
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->databaseUsable() || condition.text.empty()) return 0;
    try {
        return list->getDatabase()->impl->queryCount(
            GS_Presets::makePresetCountQuery(condition, list->getShowJunk().value, std::nullopt));
    } catch (const std::exception& error) {
        GS_Presets::logSqliteError(error);
        return 0;
    }
}

std::vector<PresetListItem> PresetDBFolder::getPresets()
{
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->databaseUsable() || condition.text.empty() || !list->checkFileExists(getDirectory()))
        return {};
    GS_Presets::PresetRows rows;
    try {
        rows = list->getDatabase()->impl->queryPresetRows(
            GS_Presets::makePresetListQuery(condition, list->getShowJunk().value, std::nullopt));
    } catch (const std::exception& error) {
        GS_Presets::logSqliteError(error);
        return {};
    }
    // The rows go in the folder name order of their names.
    return PresetListItem::makeListByName(std::move(rows), this);
}

void PresetDBFolder::readChildren()
{
    clearChildren();
    for (const fs::path& path : listSubdirectories()) {
        children.push_back(std::make_unique<PresetDBFolder>(path.filename().string(), path));
        children.back()->setParent(this);
    }
    sortChildren();
    for (const auto& child : children) static_cast<PresetDBFolder&>(*child).readChildren();
}

std::unique_ptr<PresetFileFolder> PresetDBFolder::makeChildFolder(const std::string& childName, const fs::path& childPath)
{
    return std::make_unique<PresetDBFolder>(childName, childPath);
}

void PresetDBFolder::buildChildrenFromCache(const GS_Presets::FolderCacheNode* node)
{
    clearChildren();
    if (node == nullptr) return;
    for (const GS_Presets::FolderCacheNode& childNode : node->children) {
        const fs::path path(childNode.fsPath.string());
        auto child = std::make_unique<PresetDBFolder>(path.filename().string(), path);
        child->buildChildrenFromCache(&childNode);
        children.push_back(std::move(child));
        children.back()->setParent(this);
    }
    sortChildren();
}
