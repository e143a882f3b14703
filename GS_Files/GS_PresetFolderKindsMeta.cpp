// The drop terms the virtual folders share, the folders that show their count after their name,
// and the author and bank folders ("Author" with one folder per author, each author or bank).
#include "GS_Files/GS_PresetFolderKinds.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_Cocoa_Alerts.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_MetaHeader.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_PresetQueries.h"
#include "presets/GS_Sqlite.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

// Named, not anonymous: the unity build puts this file beside others with helpers of the same
// names.
namespace presetFolderKinds {

// The "%s" argument keeps any '%' in the logged text from being read as a format.
void logLine(const std::string& text) { GS_STD::printf("%s\n", text.c_str()); }

// The filter countKnownPaths uses here, so only paths GS_Presets::isPatchFile accepts are counted.
bool isPatchPath(const std::filesystem::path& path) { return GS_Presets::isPatchFile(path.string()); }

// The label used in drop messages and alerts; a value outside the listed kinds gives "".
const char* labelOf(GS_PresetMetaDataType kind)
{
    switch (kind) {
    case GS_PresetMetaDataType::Author: return "Author";
    case GS_PresetMetaDataType::Description: return "Description";
    case GS_PresetMetaDataType::Usage: return "Usage";
    case GS_PresetMetaDataType::Name: return "Name";
    case GS_PresetMetaDataType::Bank: return "Bank";
    }
    return "";
}

// The column of main.presets a kind is kept in; empty for a kind without one.
const char* columnOf(GS_PresetMetaDataType kind)
{
    switch (kind) {
    case GS_PresetMetaDataType::Author: return "author";
    case GS_PresetMetaDataType::Description: return "desc";
    case GS_PresetMetaDataType::Usage: return "use";
    case GS_PresetMetaDataType::Bank: return "bank";
    // Name falls here, so callers that build SQL from the column (rename, rebuildValueFolders)
    // must only ever see Author or Bank kinds.
    default: return "";
    }
}

// Bank gets "[no Bank]", and every other kind "[no Author]". The name doubles as the marker
// isNoValueFolder checks.
const char* noValueName(GS_PresetMetaDataType kind)
{
    return kind == GS_PresetMetaDataType::Bank ? "[no Bank]" : "[no Author]";
}

// `path` with its last component replaced by `to` when that component is `from`.
std::string withLastComponent(const std::string& path, const std::string& from, const std::string& to)
{
    // "/Root/Old" with "Old" to "New" gives "/Root/New". "/Root/Older" and a path with no slash
    // come back unchanged.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path.compare(slash + 1, std::string::npos, from) != 0) return path;
    return path.substr(0, slash + 1) + to;
}

// Whether the row of the preset at `path` carries a value in `column`. A failed read is logged
// and counts as no value.
bool carriesValue(GS_Presets::Database::Impl& impl, const std::string& path, const char* column)
{
    // A path with no row carries no value.
    const auto [presetID, found] = impl.findPresetIdForFile(path);
    if (!found) return false;
    // The column is spliced into the SQL text, so it must come from columnOf; only the preset id
    // is bound.
    const std::string sql = std::string("select ") + column + " FROM main.presets WHERE presetID = ?;";
    try {
        GS_Sqlite::Statement statement(impl.connection, sql);
        statement.bind(1, presetID);
        // No row, or an empty string in the column, both count as no value.
        return statement.step() && !statement.getString(0).empty();
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: Database::Impl::getBank() query '{}' sqlite error:{}", sql, error.what()));
        return false;
    }
}

}  // namespace presetFolderKinds

// --- drop terms -----------------------------------------------------------------------------------

namespace PresetDropTerms {

// The refusal every preview starts from and falls back to: nothing affected, "Not Allowed",
// operation 0.
GS_DragDrop::Info defaultInfo() { return {0, "Not Allowed", {}, 0}; }

// Maps the list kind to the clipboard type of its presets. Any other kind throws, and the preview
// and drop handlers turn that into a refusal.
std::int32_t listPresetType(const ModulePresetList& list)
{
    switch (list.getKind()) {
    case 0: return GS_Clipboard::MainModulePreset;
    case ModulePresetList::kModuleStateKind: return GS_Clipboard::OtherModulePreset;
    case ModulePresetList::kTuningKind: return GS_Clipboard::Tuning;
    default: throw std::runtime_error("unsupported type");
    }
}

// Only file-path items count, and the first match in clipboard order wins.
GS_Clipboard::Item* firstItemOfType(GS_DragDrop::Session& session, std::int32_t type)
{
    for (const auto& item : session.getCore().mClipboard.mItems)
        if (item != nullptr && item->kind == GS_Clipboard::kFilePaths && item->type == type) return item.get();
    return nullptr;
}

// Change is offered only when the drag allows it; it is also written into the session so the
// session's operation matches the returned one.
std::int32_t moveOrNone(GS_DragDrop::Session& session)
{
    GS_DragDrop::SessionCore& core = session.getCore();
    const std::int32_t operation = (core.mClipboard.mAllowedOperations & GS_DragDrop::Change) != 0 ? GS_DragDrop::Change : 0;
    core.mInfo.mOperation = operation;
    return operation;
}

// Only a folder whose drag started from a PresetFolderDragSource of this same list is returned;
// drags from other lists or views give none.
PresetFolder* draggedFolderOf(GS_DragDrop::Session& session, const ModulePresetList* list)
{
    const auto* source = dynamic_cast<const PresetFolderDragSource*>(session.getCore().mClipboard.mInitiator);
    if (source == nullptr || list == nullptr || source->getDragSourceList() != list) return nullptr;
    return source->getDraggedFolder();
}

// Keeps the order of the item's paths.
std::vector<std::string> pathTexts(const GS_Clipboard::Item& item)
{
    std::vector<std::string> texts;
    for (const std::filesystem::path& path : item.getPaths()) texts.push_back(path.string());
    return texts;
}

}  // namespace PresetDropTerms

// A name with '/' or '\' is refused with an alert, since those characters would split the folder
// path.
bool isValidFolderName(const std::string& name)
{
    if (name.find_first_of("/\\") == std::string::npos) return true;
    showAlert("Name can't include / or \\ characters.", "");
    return false;
}

// Walks the dragged folder and its direct children only; deeper folders are not visited.
std::vector<std::string> collectDraggedFolderPresetPaths(GS_DragDrop::Session& session, ModulePresetList* list)
{
    std::vector<std::string> paths;
    PresetFolder* dragged = PresetDropTerms::draggedFolderOf(session, list);
    if (dragged == nullptr) return paths;
    for (const PresetListItem& preset : dragged->getPresets()) paths.push_back(preset.getFullPath());
    for (PresetFolder* child : dragged->getChildren())
        for (const PresetListItem& preset : child->getPresets()) paths.push_back(preset.getFullPath());
    return paths;
}

// --- PresetFolderWithCountInName ------------------------------------------------------------------

const std::string& PresetFolderWithCountInName::getDisplayName() const
{
    // Made again whenever the stale mark changed since, whoever changed it.
    if (displayName.empty() || displayStale != isCountStale())
        displayName = getBaseName() + (isCountStale() ? std::string(" (*)") : fmt::format(" ({})", count));
    // The stale state is remembered after every call, so the next call sees whether it flipped. A
    // count of 12 shows "Base (12)", and a stale count shows "Base (*)".
    displayStale = isCountStale();
    return displayName;
}

// Checks the cached count first, then each child in turn; a count not yet made reads as zero.
bool PresetFolderWithCountInName::containsPresets() const
{
    if (count != 0) return true;
    for (const auto& child : children)
        if (child->containsPresets()) return true;
    return false;
}

// The stale mark is cleared before counting, and the name is dropped so the next getDisplayName
// shows the new count.
void PresetFolderWithCountInName::updateCount()
{
    setCountStale(false);
    count = countPresets();
    displayName.clear();
}

// The name is dropped so the next getDisplayName shows "(*)" at once.
void PresetFolderWithCountInName::markCountStale()
{
    displayName.clear();
    setCountStale(true);
}

// --- PresetQueryFolder ----------------------------------------------------------------------------

PresetQueryFolder::PresetQueryFolder(std::string name, const char* iconName)
    : PresetFolderWithCountInName(std::move(name)), iconName(iconName)
{
}

// A folder made without an icon name shows no icon.
GS_Graphic* PresetQueryFolder::getIcon(GS_ViewMan* viewMan, bool showIcons)
{
    return iconName != nullptr ? browserIcon(viewMan, showIcons, iconName) : nullptr;
}

// No usable database, or a sqlite error (logged), counts as zero presets.
std::int32_t PresetQueryFolder::countPresets()
{
    ModulePresetList* list = getModulePresetList();
    GS_Presets::Database::Impl* impl = usableDatabaseOf(list);
    if (impl == nullptr) return 0;
    try {
        return impl->queryCount(makeCountQuery(*list));
    } catch (const std::exception& error) {
        GS_Presets::logSqliteError(error);
        return 0;
    }
}

// No usable database, or a sqlite error (logged), gives an empty list.
std::vector<PresetListItem> PresetQueryFolder::getPresets()
{
    ModulePresetList* list = getModulePresetList();
    GS_Presets::Database::Impl* impl = usableDatabaseOf(list);
    if (impl == nullptr) return {};
    try {
        return PresetListItem::makeListByName(impl->queryPresetRows(makeListQuery(*list)), this);
    } catch (const std::exception& error) {
        GS_Presets::logSqliteError(error);
        return {};
    }
}

// After the base moves the folder, the count reads as stale ("(*)") until updateCount runs again.
void PresetQueryFolder::updatePathAndLevel()
{
    PresetFolder::updatePathAndLevel();
    markCountStale();
}

// --- PresetMetaDataFolder -------------------------------------------------------------------------

PresetMetaDataFolder::PresetMetaDataFolder(const std::string& name, GS_Presets::SqlQuery condition,
                                           std::string dropActionText, GS_PresetMetaDataType kind)
    : PresetQueryFolder(name.empty() ? presetFolderKinds::noValueName(kind) : name),
      condition(std::move(condition)),
      dropActionText(std::move(dropActionText)),
      kind(kind)
{
}

// Decided by the name alone, the one the constructor gives when the value is empty.
bool PresetMetaDataFolder::isNoValueFolder() const { return getName() == presetFolderKinds::noValueName(kind); }

// The no-value folder has its own untagged icon; value folders borrow their parent's icon, and
// without a parent show none.
GS_Graphic* PresetMetaDataFolder::getIcon(GS_ViewMan* viewMan, bool showIcons)
{
    if (isNoValueFolder()) return browserIcon(viewMan, showIcons, "BrowserIcon-UntaggedFolder");
    return getParent() != nullptr ? getParent()->getIcon(viewMan, showIcons) : nullptr;
}

// Only Author and Bank folders can be cleared. A null here makes performFolderAction do nothing.
const char* PresetMetaDataFolder::getRemoveText() const
{
    switch (kind) {
    case GS_PresetMetaDataType::Author: return "Remove Author from Presets";
    case GS_PresetMetaDataType::Bank: return "Remove Presets from Bank";
    default: return nullptr;
    }
}

// The folder's bound condition, limited by the list's show-junk setting and display root; the list
// query below uses the same three, so count and content agree.
GS_Presets::SqlQuery PresetMetaDataFolder::makeCountQuery(ModulePresetList& list) const
{
    return GS_Presets::makePresetCountQuery(condition, list.getShowJunk().value, list.getDisplayRootPath());
}

GS_Presets::SqlQuery PresetMetaDataFolder::makeListQuery(ModulePresetList& list) const
{
    return GS_Presets::makePresetListQuery(condition, list.getShowJunk().value, list.getDisplayRootPath());
}

// Preview of a drop on a value folder. Presets of the list's type come first, then folders, plain
// or dragged within the list. The message appears only when Change is allowed.
GS_DragDrop::Info PresetMetaDataFolder::getDropInfo(GS_DragDrop::Session* session)
{
    using namespace PresetDropTerms;
    GS_DragDrop::Info info = defaultInfo();
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return info;
    try {
        const char* label = presetFolderKinds::labelOf(kind);
        if (GS_Clipboard::Item* item = firstItemOfType(*session, listPresetType(*list))) {
            if (item->promised) return info;
            const std::int32_t known = list->countKnownPaths(item->getPaths(), presetFolderKinds::isPatchPath);
            if (known == 0) return info;
            std::int32_t affected = known;
            // Three presets dropped on "[no Author]" where only one has an author report one
            // affected item; none with a value means a refusal.
            if (isNoValueFolder()) {
                // Only presets that have a value lose it.
                GS_Presets::Database::Impl* impl = usableDatabaseOf(list);
                if (impl == nullptr) return info;
                affected = 0;
                for (const std::string& path : pathTexts(*item))
                    if (presetFolderKinds::carriesValue(*impl, path, presetFolderKinds::columnOf(kind))) ++affected;
                if (affected == 0) return info;
            }
            info.mAffectedItems += affected;
            info.mOperation = moveOrNone(*session);
            // When Change is not allowed, the count is still reported but the message stays "Not
            // Allowed".
            if (info.mOperation == GS_DragDrop::Change) {
                info.mMessage = dropActionText;
                info.mMessageArg = getExportName();
            }
            return info;
        }
        GS_Clipboard::Item* folderItem = firstItemOfType(*session, GS_Clipboard::Folder);
        if (folderItem == nullptr) return info;
        if (!folderItem->promised) {
            const std::int32_t known = list->countKnownPaths(folderItem->getPaths(), presetFolderKinds::isPatchPath);
            if (known == 0) return info;
            info.mAffectedItems += known;
            info.mOperation = moveOrNone(*session);
            // For example "Change Bank to 'Pads'" for a plain folder of patch files dropped on the
            // bank folder "Pads".
            info.mMessage = fmt::format("Change {} to '{}'", label, getName());
            return info;
        }
        PresetFolder* dragged = draggedFolderOf(*session, list);
        if (dragged == nullptr) return info;
        // A dragged folder counts as one item. A folder of the same kind is offered as a merge,
        // and any other is offered as a value change for its presets.
        info.mAffectedItems = 1;
        info.mOperation = moveOrNone(*session);
        const auto* other = dynamic_cast<const PresetMetaDataFolder*>(dragged);
        info.mMessage = other != nullptr && other->kind == kind
                            ? fmt::format("Merge {} '{}' with '{}'", label, other->getName(), getName())
                            : fmt::format("Change {} to '{}'", label, getName());
        return info;
    } catch (const std::exception& error) {
        previewRefusal.logDistinct("drop preview on '%s' refused: %s", getName().c_str(), error.what());
        return defaultInfo();
    }
}

// Gives every dropped preset this folder's value, or clears it on the no-value folder. A merge of
// same-kind folders reselects this folder afterwards.
bool PresetMetaDataFolder::performDrop(GS_DragDrop::Session* session)
{
    using namespace PresetDropTerms;
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return false;
    try {
        std::vector<std::string> paths;
        bool merge = false;
        if (GS_Clipboard::Item* item = firstItemOfType(*session, listPresetType(*list))) {
            if (item->promised) return false;
            paths = pathTexts(*item);
        } else if (GS_Clipboard::Item* folderItem = firstItemOfType(*session, GS_Clipboard::Folder)) {
            if (folderItem->promised) {
                const auto* other = dynamic_cast<const PresetMetaDataFolder*>(draggedFolderOf(*session, list));
                // Merge only for a dragged value folder of the same kind; any other dragged folder
                // just hands over its presets.
                merge = other != nullptr && other->kind == kind;
                paths = collectDraggedFolderPresetPaths(*session, list);
            } else {
                paths = pathTexts(*folderItem);
            }
        } else {
            return false;
        }
        if (paths.empty()) return false;
        // The lists rebuild the parent's children while they are told: this folder may be gone
        // afterwards and is found again by its path.
        const std::string value = isNoValueFolder() ? std::string() : getName();
        const std::string dbPath = getDBPath();
        const bool result = list->setMetaDataForPaths(static_cast<std::int32_t>(kind), paths, value, true);
        // After a merge the folder is looked up again by its database path and selected; if the
        // lists no longer hold it, nothing is selected.
        if (merge && result)
            if (PresetFolder* merged = list->findFolder(dbPath)) list->setSelectedFolder(merged, true);
        return result;
    } catch (const std::exception& error) {
        presetFolderKinds::logLine(fmt::format("The drop on '{}' was refused: {}", getName(), error.what()));
        return false;
    }
}

// Renames an Author or Bank value across the whole database. A clash may be merged after asking.
// Native headers are rewritten before their rows, in one transaction. The list's paths are then
// moved to the new name and every list is told.
void PresetMetaDataFolder::rename(const std::string& newName)
{
    using namespace presetFolderKinds;
    if (!isValidFolderName(newName)) return;
    ModulePresetList* list = getModulePresetList();
    GS_Presets::Database::Impl* impl = readyDatabaseOf(list);
    if (impl == nullptr) return;
    // Only Author and Bank values are stored in columns that can be renamed.
    if (kind != GS_PresetMetaDataType::Author && kind != GS_PresetMetaDataType::Bank) return;
    // Everything needed after the lists were told, copied first.
    const std::shared_ptr<GS_Presets::Database> held = list->getDatabase();
    const GS_PresetMetaDataType type = kind;
    const std::string label = labelOf(type);
    const std::string column = columnOf(type);
    const std::string oldName = getName();
    if (newName == oldName) return;
    GS_ViewMan* viewMan = list->getViewMan();
    try {
        // The clash check counts presets with the new value within the display root and show-junk
        // setting. Only an answer of "Merge" goes on.
        const GS_Presets::SqlQuery taken = GS_Presets::makePresetCountQuery(
            GS_Presets::SqlQuery("p." + column + "=?", {newName}), list->getShowJunk().value, list->getDisplayRootPath());
        if (impl->queryCount(taken) > 0) {
            const std::string message = fmt::format("There is already a {} named '{}'.", label, newName);
            if (showAlertWithButtons(message.c_str(), "What to do?", {"Cancel", "Merge"}, 2) != "Merge") return;
        }
        // Every row of the old value, in the whole database. A native preset's header is written
        // first; its row follows only when the file took it, so that file and row agree.
        std::vector<std::int64_t> presetIDs;
        {
            // The select sits in its own block so it finishes before the transaction begins.
            GS_Sqlite::Statement select(impl->connection, "SELECT presetID FROM main.presets WHERE " + column + "=?;");
            select.bind(1, std::string_view(oldName));
            while (select.step()) presetIDs.push_back(select.getInt64(0));
        }
        std::size_t refused = 0;
        GS_Sqlite::Transaction transaction(impl->connection);
        for (const std::int64_t presetID : presetIDs) {
            const std::unique_ptr<GS_Presets::PresetRow> row = impl->loadPresetRow(presetID);
            if (row == nullptr) continue;
            // For .qvp presets the header is written first; a failed write is counted and the row
            // keeps the old value, so file and row agree.
            if (row->extension == ".qvp") {
                std::unique_ptr<GS_Presets::MetaData> meta = impl->loadMetaData(presetID);
                (type == GS_PresetMetaDataType::Bank ? meta->bank : meta->author) = newName;
                if (!GS_Presets::writeMetaHeader(row->fsFolder / (row->name + row->extension), *meta, impl->tagDescription)) {
                    ++refused;
                    continue;
                }
            }
            impl->setPresetField(presetID, type, newName, false);
        }
        // All rows change together at commit; a throw before it skips the commit and the list
        // updates below.
        transaction.commit();
        impl->incrementChangeCounter();
        // With 2 of 10 failing, the message reads "2 of 10 presets keep the Bank 'Old'."
        if (refused > 0) {
            const std::string headline = fmt::format("{} of {} presets keep the {} '{}'.", refused, presetIDs.size(), label, oldName);
            logLine(headline + " Their files could not be rewritten.");
            if (viewMan != nullptr)
                viewMan->queueModalMessageBox(
                    new GS_View_SimpleMessageBox(viewMan, headline.c_str(), "Their files could not be rewritten."));
        }
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: Database::Impl::updateBankName() query '{}' sqlite error:{}",
                            "UPDATE main.presets SET " + column + "=? WHERE " + column + "=?;", error.what()));
        return;
    }
    // A display root, selection or current folder ending in the old name follows it to the new
    // one; other paths stay as they are.
    list->setDisplayRootPath(withLastComponent(list->getDisplayRootPath(), oldName, newName));
    list->setSelectedFolderPath(withLastComponent(list->getSelectedFolderPath(), oldName, newName));
    list->setCurrentFolderPath(withLastComponent(list->getCurrentFolderPath(), oldName, newName));
    // Called after every rename, author or bank.
    list->sendBankToAudioMan();
    // The parent builds its children anew: this folder goes when its value is gone.
    list->tellEveryList([&](ModulePresetList& each) { each.handlePresetMetaDataChanged(*held, type); });
}

// Clears the value from the folder's patch files only; other files are left alone, and with none
// nothing happens.
void PresetMetaDataFolder::performFolderAction(const std::string& action, const std::vector<std::string>&)
{
    const char* removeText = getRemoveText();
    ModulePresetList* list = getModulePresetList();
    if (!canRemove() || removeText == nullptr || action != removeText || list == nullptr) return;
    std::vector<std::string> paths;
    for (const std::string& path : getPresetPaths())
        if (GS_Presets::isPatchFile(path)) paths.push_back(path);
    if (paths.empty()) return;
    // Headers first, then rows, then the engine's texts and every list; this folder may be gone
    // afterwards.
    list->setMetaDataForPaths(static_cast<std::int32_t>(kind), paths, "", true);
}

// --- the parents of value folders ------------------------------------------------------------------

PresetValueParentFolder::PresetValueParentFolder(GS_PresetMetaDataType kind, const Texts& texts)
    : PresetFolder(texts.name), kind(kind), texts(texts)
{
    // Parent folders are never dragged; only their value folders are.
    setDraggable(false);
}

GS_Graphic* PresetValueParentFolder::getIcon(GS_ViewMan* viewMan, bool showIcons)
{
    return browserIcon(viewMan, showIcons, texts.icon);
}

// The values depend on the display root, so the children are rebuilt after any path change.
void PresetValueParentFolder::updatePathAndLevel()
{
    PresetFolder::updatePathAndLevel();
    rebuildValueFolders(kind);
}

// Preset changes may add or remove values, so the count is marked stale and the children are
// rebuilt.
void PresetValueParentFolder::handlePresetsChanged()
{
    setCountStale(true);
    rebuildValueFolders(kind);
}

// Changes to other kinds leave these children alone.
void PresetValueParentFolder::handlePresetMetaDataChanged(GS_PresetMetaDataType type)
{
    if (type == kind) rebuildValueFolders(kind);
}

// Makes one child per distinct non-empty value under the display root, then one no-value folder.
// Existing children are kept by name, so a surviving value keeps its folder object. Values "b",
// "A", "a" come out as "A", "a", "b", then "[no Author]".
void PresetValueParentFolder::rebuildValueFolders(GS_PresetMetaDataType kind)
{
    using namespace presetFolderKinds;
    ModulePresetList* list = getModulePresetList();
    GS_Presets::Database::Impl* impl = usableDatabaseOf(list);
    if (impl == nullptr) return;
    const std::string column = columnOf(kind);
    // The folder condition is the bound one the folders count with: no sibling folder matches,
    // and GLOB characters in folder names stay data.
    GS_Presets::SqlQuery query("SELECT DISTINCT p." + column + " FROM main.presets p WHERE p." + column + " <> '' AND ");
    query.append(GS_Presets::makePathGlobCondition(list->getDisplayRootPath(), "p.path"));
    // Values differing only in case stay side by side, in a fixed order.
    query.text += " ORDER BY p." + column + " COLLATE NOCASE, p." + column + ";";
    std::vector<std::string> values = impl->queryStrings(query);
    // The empty value always yields the no-value folder, even when every preset has a value.
    values.emplace_back();

    list->dropCountRows();
    // Children are moved aside and the vector is cleared, so it starts from a known empty state
    // before the rebuild.
    std::vector<std::unique_ptr<PresetFolder>> previous = std::move(children);
    children.clear();
    const std::string dropText = fmt::format("Change {} To %1", labelOf(kind));
    const std::string removeText = fmt::format("Remove {}", labelOf(kind));
    for (const std::string& value : values) {
        const std::string wanted = value.empty() ? noValueName(kind) : value;
        const auto kept = std::find_if(previous.begin(), previous.end(),
                                       [&](const auto& folder) { return folder != nullptr && folder->getName() == wanted; });
        if (kept != previous.end()) {
            // The kept folder leaves a null behind in previous, which the null test in find_if
            // skips.
            children.push_back(std::move(*kept));
            continue;
        }
        // Value folders offer "Change <label> To %1"; the no-value folder offers "Remove <label>"
        // and matches presets with an empty value.
        addChild(std::make_unique<PresetMetaDataFolder>(
            wanted, GS_Presets::SqlQuery("p." + column + "=?", {value}), value.empty() ? removeText : dropText, kind));
    }
    // `previous` deletes the folders of values that are gone.
}

// Preview of a drop on the parent, which creates a new value. A folder, plain or dragged within
// the list, counts as one item; loose presets count by known patch paths.
GS_DragDrop::Info PresetValueParentFolder::getDropInfo(GS_DragDrop::Session* session)
{
    using namespace PresetDropTerms;
    GS_DragDrop::Info info = defaultInfo();
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return info;
    try {
        const std::int32_t presetType = listPresetType(*list);
        if (GS_Clipboard::Item* folderItem = firstItemOfType(*session, GS_Clipboard::Folder)) {
            if (folderItem->promised) {
                // A folder of another view, or one this parent refuses: no.
                PresetFolder* dragged = draggedFolderOf(*session, list);
                // The dragged folder must also pass acceptsDraggedFolder.
                if (dragged == nullptr || !acceptsDraggedFolder(*dragged)) return info;
            } else if (list->countKnownPaths(folderItem->getPaths(), presetFolderKinds::isPatchPath) == 0) {
                return info;
            }
            info.mAffectedItems = 1;
            info.mOperation = moveOrNone(*session);
            info.mMessage = texts.folderMessage;
            return info;
        }
        GS_Clipboard::Item* item = firstItemOfType(*session, presetType);
        if (item == nullptr || item->promised) return info;
        const std::int32_t known = list->countKnownPaths(item->getPaths(), presetFolderKinds::isPatchPath);
        if (known == 0) return info;
        info.mAffectedItems = known;
        info.mOperation = moveOrNone(*session);
        info.mMessage = texts.presetsMessage;
        return info;
    } catch (const std::exception& error) {
        previewRefusal.logDistinct("drop preview on '%s' refused: %s", getName().c_str(), error.what());
        return defaultInfo();
    }
}

// Only stores the dropped paths; the value is assigned later, when performFolderAction brings the
// typed name. dropPaths is cleared first so a refused drop leaves nothing behind.
bool PresetValueParentFolder::performDrop(GS_DragDrop::Session* session)
{
    using namespace PresetDropTerms;
    dropPaths.clear();
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return false;
    try {
        GS_Clipboard::Item* item = firstItemOfType(*session, GS_Clipboard::Folder);
        if (item == nullptr) item = firstItemOfType(*session, listPresetType(*list));
        if (item == nullptr) return false;
        if (!item->promised) {
            // Plain paths are taken as they come, unfiltered, and the drop succeeds even with
            // none.
            dropPaths = pathTexts(*item);
            return true;
        }
        dropPaths = collectDraggedFolderPresetPaths(*session, list);
        return !dropPaths.empty();
    } catch (const std::exception& error) {
        presetFolderKinds::logLine(fmt::format("The drop on '{}' was refused: {}", getName(), error.what()));
        dropPaths.clear();
        return false;
    }
}

// Needs this parent's input action, exactly one argument and a valid name. It then assigns that
// name to the paths stored by the last performDrop, working on a copy of them.
void PresetValueParentFolder::performFolderAction(const std::string& action, const std::vector<std::string>& arguments)
{
    ModulePresetList* list = getModulePresetList();
    if (action != texts.inputAction || arguments.size() != 1 || list == nullptr || !isValidFolderName(arguments.front()))
        return;
    const std::vector<std::string> paths = dropPaths;
    list->setMetaDataForPaths(static_cast<std::int32_t>(kind), paths, arguments.front(), false);
}

// --- PresetAuthorParentFolder and PresetBankParentFolder ------------------------------------------

PresetAuthorParentFolder::PresetAuthorParentFolder()
    : PresetValueParentFolder(GS_PresetMetaDataType::Author,
                              {"Author", "BrowserIcon-AuthorFolder", "Assign New Author to Presets",
                               "Assign New Author to Folder Content", kNewAuthorAction})
{
}

// Besides rebuilding the author folders, puts the current preset's author from its row into the
// editor's author parameter. It does nothing without a usable database, a current preset, a view
// manager, an editor, that parameter or the preset's metadata.
void PresetAuthorParentFolder::handlePresetMetaDataChanged(GS_PresetMetaDataType type)
{
    if (type != GS_PresetMetaDataType::Author) return;
    updateAuthorFolders();
    // The engine's author text of the current preset follows its row.
    ModulePresetList* list = getModulePresetList();
    GS_Presets::Database::Impl* impl = usableDatabaseOf(list);
    if (impl == nullptr || !list->hasCurrentPresetID() || list->getViewMan() == nullptr) return;
    GS_View_Interface* editor = list->getViewMan()->getEditorInterface();
    if (editor == nullptr) return;
    if (const GS_parameter* author = editor->findParameter("PCore", "MetaA"))
        if (const auto meta = impl->loadMetaData(list->getCurrentPresetID()))
            setStringParameter(editor, author, meta->author.c_str());
}

// The bank parent: the same value-parent logic with the bank texts, the bank icon and
// kNewBankAction as its input action.
PresetBankParentFolder::PresetBankParentFolder()
    : PresetValueParentFolder(GS_PresetMetaDataType::Bank,
                              {"Bank", "BrowserIcon-BankFolder", "Create New Bank with Presets",
                               "Create New Bank with Folder Content", kNewBankAction})
{
}
