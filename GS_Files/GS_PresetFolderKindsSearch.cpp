// The search folders: "Search History" and "Saved Searches" with one folder per stored search,
// whose presets are those the search finds below the list's display root.
//
// The count and the rows of a search are built from the same pieces in the same order, so that
// both always take the same presets. Every text of a search (its free text, its folder text)
// reaches SQL as a bound parameter; only tag IDs, which are numbers, are written into the text.
//
// Renaming, saving and deleting a search end by telling every list of the database, which makes
// the search folders anew: the folder that ran them is gone afterwards, so whatever is needed
// after that (the search, the root, the parent) is kept first.
#include "GS_Files/GS_PresetFolderKinds.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "presets/GS_PresetQueries.h"
#include "presets/GS_Search.h"
#include "presets/GS_Sqlite.h"
#include "presets/GS_TagIds.h"

#include <fmt/format.h>

#include <sqlite3.h>

#include <cstdio>
#include <exception>

// Named, not anonymous: the unity build puts this file beside others with helpers of the same
// names.
namespace presetSearchFolders {

// The folder whose tag restricts the searches: the display root (the root itself for "/", an
// empty path or a path the tree does not hold).
const PresetFolder* displayRootFolder(const ModulePresetList& list)
{
    const PresetFolder* root = list.getRootFolder();
    const std::string& path = list.getDisplayRootPath();
    if (root == nullptr || path.empty() || path == root->getDBPath()) return root;
    const PresetFolder* found = root->findDBPathInPresets(path, false);
    return found != nullptr ? found : root;
}

// The search list of `kind` the database holds now (an editor opening the same database again
// makes new lists); none without a database.
std::shared_ptr<GS_Presets::SearchList> currentSearchList(const ModulePresetList* list, std::int32_t kind)
{
    GS_Presets::Database::Impl* impl = usableDatabaseOf(list);
    if (impl == nullptr) return nullptr;
    if (kind == 1) return impl->searchHistory;
    return impl->savedSearches;
}

}  // namespace presetSearchFolders

// --- PresetSearchFolder ---------------------------------------------------------------------------

PresetSearchFolder::PresetSearchFolder(std::shared_ptr<GS_Presets::SearchList> list, std::int32_t kind)
    : PresetFolder(list != nullptr ? list->getTitle() : kind == 1 ? "Search History" : "Saved Searches"),
      searches(std::move(list)),
      kind(kind),
      actions(searches != nullptr ? searches->getActionNames() : std::vector<std::string>{})
{
    setDraggable(false);
}

GS_Graphic* PresetSearchFolder::getIcon(GS_ViewMan* viewMan, bool showIcons)
{
    return browserIcon(viewMan, showIcons, kind == 0 ? "BrowserIcon-SavedSearch" : "BrowserIcon-SearchFolder");
}

std::int32_t PresetSearchFolder::countPresets()
{
    return searches != nullptr ? static_cast<std::int32_t>(searches->getItems().size()) : 0;
}

bool PresetSearchFolder::containsPresets() const { return searches != nullptr && !searches->getItems().empty(); }

void PresetSearchFolder::rebuildChildren()
{
    if (auto current = presetSearchFolders::currentSearchList(getModulePresetList(), kind)) searches = std::move(current);
    clearChildren();
    if (searches == nullptr) return;
    // A copy: the items are shared, the list may change while the folders are made.
    const GS_Presets::SearchItems items = searches->getItems();
    for (const std::shared_ptr<GS_Presets::SearchItem>& item : items)
        if (item != nullptr) addChild(std::make_unique<PresetSearchItemFolder>(item));
}

void PresetSearchFolder::performFolderAction(const std::string& action, const std::vector<std::string>&)
{
    // The lists are written only while no scan runs.
    if (readyDatabaseOf(getModulePresetList()) == nullptr || searches == nullptr) return;
    const std::shared_ptr<GS_Presets::SearchList> held = searches;
    if (held->performAction(action)) rebuildChildren();
}

// --- PresetSearchItemFolder -----------------------------------------------------------------------

PresetSearchItemFolder::PresetSearchItemFolder(std::shared_ptr<GS_Presets::SearchItem> item)
    : PresetFolderWithCountInName(std::to_string(item->ID)), search(std::move(item)), label(search->name)
{
}

const PresetSearchFolder* PresetSearchItemFolder::searchParent() const
{
    return dynamic_cast<const PresetSearchFolder*>(getParent());
}

GS_Graphic* PresetSearchItemFolder::getIcon(GS_ViewMan* viewMan, bool showIcons)
{
    return getParent() != nullptr ? getParent()->getIcon(viewMan, showIcons) : nullptr;
}

bool PresetSearchItemFolder::canRename() const
{
    const PresetSearchFolder* parent = searchParent();
    return parent != nullptr && parent->getKind() == 0;
}

void PresetSearchItemFolder::updatePathAndLevel()
{
    PresetFolder::updatePathAndLevel();
    refresh();
}

void PresetSearchItemFolder::refresh()
{
    if (!search->name.empty()) {
        label = search->name;
    } else if (GS_Presets::Database::Impl* impl = usableDatabaseOf(getModulePresetList())) {
        label = GS_Presets::describeSearch(*search, impl->tagDescription, 1);
    }
    markCountStale();
}

GS_Presets::SqlQuery PresetSearchItemFolder::makeQuery(bool count) const
{
    ModulePresetList* list = getModulePresetList();
    GS_Presets::Database::Impl* impl = usableDatabaseOf(list);
    if (impl == nullptr) return {};
    const bool showJunk = list->getShowJunk().value;
    const std::string& displayRoot = list->getDisplayRootPath();

    // A display root that stands for a tag (a tag or favourite folder) holds no preset folder
    // below its path: it restricts by its tag, and the path restriction is the whole tree.
    const PresetFolder* rootFolder = presetSearchFolders::displayRootFolder(*list);
    const std::optional<std::int64_t> tagOfRoot = rootFolder != nullptr ? rootFolder->getTagID() : std::nullopt;
    const bool rootTag = tagOfRoot.has_value();
    const std::int64_t rootTagID = rootTag ? *tagOfRoot : 0;
    GS_Presets::SqlQuery query(count ? std::string("SELECT COUNT(p.presetID) FROM main.presets p WHERE ")
                                     : "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT "
                                       "JOIN main.tagMap m ON m.presetID = p.presetID AND " +
                                           GS_TagIds::markCondition("m.tagID") + " WHERE ");
    query.append(GS_Presets::makePathGlobCondition(displayRoot.empty() || rootTag ? std::string("/") : displayRoot,
                                                   "p.path"));

    // The tags of the search and of the display root.
    bool conditionBefore = true;
    query.text += GS_Presets::buildTagCondition(*search, impl->tagDescription, rootTagID, rootTag, conditionBefore);
    // The tag condition takes the root's tag only beside other tags that must all be carried;
    // below a tag folder every search keeps to its presets.
    if (rootTag) query.text += " AND p.presetID IN (SELECT tm.presetID FROM main.tagMap tm WHERE tm.tagID=" +
                               std::to_string(rootTagID) + ")";

    // The excluded tags, and Junk while it is not shown.
    if (!search->tagsExcluded.empty() || !showJunk) {
        const std::string junk = showJunk ? std::string() : std::to_string(GS_TagIds::kJunk) + ",";
        const std::string tags = search->tagsExcluded.empty()
                                     ? GS_TagIds::junkCondition("tm.tagID")
                                     : "tm.tagID IN (" + junk + GS_Presets::joinIds(search->tagsExcluded, ",") + ")";
        query.text += count ? " AND p.presetID NOT IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE " + tags + ")"
                            : " AND p.presetID NOT IN (SELECT tm.presetID FROM main.tagMap tm WHERE " + tags +
                                  " GROUP BY tm.presetID)";
    }

    // The free text: a condition on the text columns, with the text index's questions beside it.
    if (!search->searchString.empty()) {
        const std::vector<std::string> tokens = GS_Presets::tokenizeSearch(search->searchString);
        if (!tokens.empty()) {
            GS_Presets::SqlQuery condition = GS_Presets::buildSearchCondition(tokens);
            if (!condition.text.empty()) {
                query.text += " AND p.presetID IN (SELECT presetID FROM main.presets WHERE (";
                const std::vector<std::string> questions = std::move(condition.textCandidates);
                condition.textCandidates.clear();
                query.append(condition);
                query.text += ")";
                for (const std::string& question : questions) {
                    query.text += " AND presetID IN (SELECT rowid FROM main.presetText WHERE presetText MATCH ?)";
                    query.parameters.push_back(question);
                }
                query.text += " )";
            }
        }
    }

    // The folder text: part of the preset's folder path, letter case as given.
    if (!search->searchPath.empty()) {
        query.text += " AND instr(p.path, ?) > 0";
        query.parameters.push_back(search->searchPath);
    }
    query.text += count ? ";" : " ORDER BY p.name COLLATE NOCASE;";
    return query;
}

GS_Presets::SqlQuery PresetSearchItemFolder::makeCountQuery() const { return makeQuery(true); }

GS_Presets::SqlQuery PresetSearchItemFolder::makeListQuery() const { return makeQuery(false); }

std::int32_t PresetSearchItemFolder::countPresets()
{
    GS_Presets::Database::Impl* impl = usableDatabaseOf(getModulePresetList());
    if (impl == nullptr) return 0;
    try {
        return impl->queryCount(makeCountQuery());
    } catch (const std::exception& error) {
        GS_STD::printf("PresetSearch getPresetCount error:%s\n", error.what());
        return 0;
    }
}

std::vector<PresetListItem> PresetSearchItemFolder::getPresets()
{
    GS_Presets::Database::Impl* impl = usableDatabaseOf(getModulePresetList());
    if (impl == nullptr) return {};
    try {
        return PresetListItem::makeListByName(impl->queryPresetRows(makeListQuery()), this);
    } catch (const std::exception& error) {
        GS_STD::printf("PresetSearch getPresets error:%s\n", error.what());
        return {};
    }
}

const std::vector<std::string>& PresetSearchItemFolder::getFolderActions() const
{
    static const std::vector<std::string> historyActions{"Save Search"};
    static const std::vector<std::string> savedActions{"Delete"};
    const PresetSearchFolder* parent = searchParent();
    return parent != nullptr && parent->getKind() == 1 ? historyActions : savedActions;
}

void PresetSearchItemFolder::rename(const std::string& newName)
{
    ModulePresetList* list = getModulePresetList();
    GS_Presets::Database::Impl* impl = readyDatabaseOf(list);
    const PresetSearchFolder* parent = searchParent();
    if (impl == nullptr || parent == nullptr || parent->getKind() != 0 || parent->getSearchList() == nullptr) return;
    // Kept: telling the lists deletes this folder.
    const std::shared_ptr<GS_Presets::Database> held = list->getDatabase();
    const std::shared_ptr<GS_Presets::SearchList> searches = parent->getSearchList();
    const std::shared_ptr<GS_Presets::SearchItem> item = search;
    if (!GS_STD::isValidFileName(newName)) {
        if (GS_ViewMan* viewMan = list->getViewMan()) {
            const std::string text = "The name '" + newName + "' can't be used.";
            viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(viewMan, "Renaming folder failed", text.c_str()));
        }
    } else {
        const std::string name = GS_STD::sanitizeFileName(newName);
        try {
            GS_Sqlite::Statement update(impl->connection, "UPDATE " + searches->getTableName() + " SET name = ? WHERE ID = ?;");
            update.bind(1, std::string_view(name));
            update.bind(2, item->ID);
            if (update.stepResult() == SQLITE_DONE) {
                item->name = name;
                searches->sortItems();
                impl->incrementChangeCounter();
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "error:%s\n", error.what());
        }
    }
    list->tellEveryList([&](ModulePresetList& each) { each.handleSearchListChanged(*held); });
}

void PresetSearchItemFolder::performFolderAction(const std::string& action, const std::vector<std::string>&)
{
    ModulePresetList* list = getModulePresetList();
    GS_Presets::Database::Impl* impl = readyDatabaseOf(list);
    const PresetSearchFolder* parent = searchParent();
    if (impl == nullptr || parent == nullptr || parent->getSearchList() == nullptr) return;
    // Kept: telling the lists deletes this folder, and its parent's children.
    const std::shared_ptr<GS_Presets::Database> held = list->getDatabase();
    const std::shared_ptr<GS_Presets::SearchList> searches = parent->getSearchList();
    const std::shared_ptr<GS_Presets::SearchItem> item = search;
    const std::string parentPath = parent->getDBPath();

    if (action == "Save Search" && parent->getKind() == 1) {
        const std::shared_ptr<GS_Presets::SavedSearches> saved = impl->savedSearches;
        if (saved == nullptr) return;
        // A copy goes into the saved searches first; the history loses its entry only when the
        // copy was stored, so a failed write loses no search.
        auto copy = std::make_shared<GS_Presets::SearchItem>(*item);
        copy->ID = GS_Presets::nextFreeSearchItemId(saved->getItems());
        try {
            if (!saved->insertItem(copy)) return;
        } catch (const std::exception& error) {
            GS_STD::printf("%s", fmt::format("Saving search {} failed: {}\n", item->ID, error.what()).c_str());
            return;
        }
        searches->removeItem(item->ID);
        list->tellEveryList([&](ModulePresetList& each) { each.handleSearchListChanged(*held); });
        PresetFolder* root = list->getRootFolder();
        if (root == nullptr) return;
        if (PresetFolder* made = root->findIf([&](const PresetFolder& folder) { return folder.getSearchItem() == copy; }))
            list->setSelectedFolder(made, true);
        return;
    }
    if (action == "Delete" && parent->getKind() == 0) {
        searches->removeItem(item->ID);
        list->tellEveryList([&](ModulePresetList& each) { each.handleSearchListChanged(*held); });
        PresetFolder* again = list->findFolder(parentPath);
        if (again != nullptr && again->childCount() != 0) list->setSelectedFolder(again, true);
    }
}
