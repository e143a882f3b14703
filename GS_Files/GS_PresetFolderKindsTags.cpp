// The folders of tags: one tag, the presets without a tag of a group ("[no Tags]"), and the
// presets whose name repeats ("Duplicate Names").
//
// A preset counts as untagged while it has no tag past group 1 (GS_TagIds), so the tags of the
// first group after the marks leave it in "[no Tags]", while dropping it there removes every
// tag of every group.
#include "GS_Files/GS_PresetFolderKinds.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_MetaHeader.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_PresetQueries.h"
#include "presets/GS_Sqlite.h"
#include "presets/GS_TagIds.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>

// Named, not anonymous: the unity build puts this file beside others with helpers of the same
// names.
namespace presetTagFolders {

void logLine(const std::string& text) { GS_STD::printf("%s\n", text.c_str()); }

bool isPatchPath(const std::filesystem::path& path) { return GS_Presets::isPatchFile(path.string()); }

// The dragged presets of a drop: the paths of the first item of the list's preset type and how
// many of them the tree knows. None (0 known) for a promise or no such item.
struct DraggedPresets {
    GS_Clipboard::Item* item = nullptr;
    std::int32_t known = 0;
};

DraggedPresets pickDraggedPresets(GS_DragDrop::Session& session, const ModulePresetList& list)
{
    DraggedPresets dragged;
    dragged.item = PresetDropTerms::firstItemOfType(session, PresetDropTerms::listPresetType(list));
    if (dragged.item == nullptr || dragged.item->promised) return {};
    dragged.known = list.countKnownPaths(dragged.item->getPaths(), isPatchPath);
    return dragged;
}

// How many of the dragged presets have a row that `carries(presetID)` holds for.
template <class Carries>
std::int32_t countCarrying(GS_Presets::Database::Impl& impl, const DraggedPresets& dragged, Carries carries)
{
    std::int32_t count = 0;
    for (const std::filesystem::path& path : dragged.item->getPaths()) {
        const auto [presetID, found] = impl.findPresetIdForFile(path.string());
        if (found && carries(presetID)) ++count;
    }
    return count;
}

// The operation stored in the session's info and returned.
std::int32_t storeOperation(GS_DragDrop::Session& session, std::int32_t operation)
{
    session.getCore().mInfo.mOperation = operation;
    return operation;
}

// The range of tags that a tag of a sub-group replaces under "Change Tag To": every tag of its
// parent group's sub-groups; for a tag of a top-level group that group's own range. None for a
// tag no group holds.
std::optional<std::pair<std::int64_t, std::int64_t>> replacedRange(const GS_Tags::Description& description,
                                                                  std::int64_t tagID)
{
    bool subGroup = false;
    const GS_Tags::TagGroup* group = description.findGroupOfTag(tagID, &subGroup);
    if (group == nullptr) return std::nullopt;
    std::int64_t lowest = group->minTagID;
    std::int64_t highest = group->maxTagID;
    if (subGroup && group->parentID) {
        const auto parent = std::find_if(description.groups.begin(), description.groups.end(),
                                         [&](const auto& each) { return each->tagGroupID == *group->parentID; });
        if (parent != description.groups.end())
            for (const GS_Tags::TagGroup* sibling : description.getChildGroups(**parent)) {
                if (sibling->minTagID > sibling->maxTagID) continue;  // a group without tags
                lowest = std::min(lowest, sibling->minTagID);
                highest = std::max(highest, sibling->maxTagID);
            }
    }
    if (lowest > highest) return std::nullopt;
    return std::make_pair(lowest, highest);
}

// Whether the preset has a tag of a tag group (not a mark); a failed read counts as none.
bool hasGroupTag(GS_Presets::Database::Impl& impl, std::int64_t presetID)
{
    static const std::string groupTagCount = "SELECT COUNT(tagID) FROM main.tagMap WHERE presetID=? AND tagID >= " +
                                             std::to_string(GS_TagIds::kFirstGroupTag) + ";";
    try {
        GS_Sqlite::Statement statement(impl.connection, groupTagCount);
        statement.bind(1, presetID);
        return statement.step() && statement.getInt64(0) > 0;
    } catch (const std::exception& error) {
        GS_STD::printf("sqlite error:%s\n", error.what());
        return false;
    }
}

// The condition of "[no Tags]".
GS_Presets::SqlQuery untaggedCondition()
{
    return {"p.presetID NOT IN (SELECT DISTINCT tm.presetID FROM main.tagMap tm WHERE tm.tagID > " +
            std::to_string(GS_TagIds::lastIdOfGroup(1)) + ")"};
}

// The display root the duplicate-name statements restrict themselves to; none for the root.
std::optional<std::string> restrictingRoot(const ModulePresetList& list)
{
    const std::string& root = list.getDisplayRootPath();
    if (root.empty() || root == "/") return std::nullopt;
    return root;
}

}  // namespace presetTagFolders

// --- PresetTagFolder ------------------------------------------------------------------------------

PresetTagFolder::PresetTagFolder(const GS_Tags::Tag& tag, bool useAlias)
    : PresetQueryFolder(useAlias && !tag.alternatives.empty() ? tag.alternatives.front() : tag.name,
                        "BrowserIcon-TagsFolder"),
      tagID(tag.tagID)
{
}

GS_Presets::SqlQuery PresetTagFolder::makeCountQuery(ModulePresetList& list) const
{
    return GS_Presets::makeTagPresetsCountQuery(tagID, list.getShowJunk().value, list.getDisplayRootPath());
}

GS_Presets::SqlQuery PresetTagFolder::makeListQuery(ModulePresetList& list) const
{
    return GS_Presets::makeTagPresetsQuery(tagID, list.getShowJunk().value, list.getDisplayRootPath());
}

GS_DragDrop::Info PresetTagFolder::getDropInfo(GS_DragDrop::Session* session)
{
    using namespace presetTagFolders;
    GS_DragDrop::Info info = PresetDropTerms::defaultInfo();
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return info;
    try {
        const DraggedPresets dragged = pickDraggedPresets(*session, *list);
        if (dragged.known == 0) return info;
        GS_Presets::Database::Impl* impl = readyDatabaseOf(list);
        if (impl == nullptr) return info;
        const std::int32_t tagged =
            countCarrying(*impl, dragged, [&](std::int64_t presetID) { return impl->hasTag(presetID, tagID); });
        if (tagged == dragged.known) {
            info.mOperation = storeOperation(*session, 0);
            info.mMessage = dragged.known == 1 ? "Preset has already Tag %1" : "Presets have already Tag %1";
            info.mMessageArg = getExportName();
            return info;
        }
        info.mAffectedItems = dragged.known - tagged;
        const GS_DragDrop::SessionCore& core = session->getCore();
        const std::int32_t allowed = core.mClipboard.mAllowedOperations;
        const auto allows = [&](std::int32_t operation) { return (allowed & operation) != 0; };
        std::int32_t operation = 0;
        if (tagged > 0)
            operation = allows(GS_DragDrop::Add) ? GS_DragDrop::Add : 0;
        else if ((core.mModifierKeys & GS_Modifiers::kOption) != 0)
            operation = allows(GS_DragDrop::Change) ? GS_DragDrop::Change : allows(GS_DragDrop::Add) ? GS_DragDrop::Add : 0;
        else
            operation = allows(GS_DragDrop::Add) ? GS_DragDrop::Add : allows(GS_DragDrop::Change) ? GS_DragDrop::Change : 0;
        info.mOperation = storeOperation(*session, operation);
        if (operation == GS_DragDrop::Add || operation == GS_DragDrop::Change) {
            info.mMessage = operation == GS_DragDrop::Add ? "Add Tag %1" : "Change Tag To %1";
            info.mMessageArg = getExportName();
        }
        return info;
    } catch (const std::exception& error) {
        previewRefusal.logDistinct("drop preview on '%s' refused: %s", getName().c_str(), error.what());
        return PresetDropTerms::defaultInfo();
    }
}

bool PresetTagFolder::performDrop(GS_DragDrop::Session* session)
{
    using namespace presetTagFolders;
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return false;
    try {
        GS_Clipboard::Item* item = PresetDropTerms::firstItemOfType(*session, PresetDropTerms::listPresetType(*list));
        if (item == nullptr || item->promised) return false;
        GS_Presets::Database::Impl* impl = readyDatabaseOf(list);
        if (impl == nullptr) return false;
        // The lists are told below and may build this folder's parent anew: what is needed
        // afterwards is copied first.
        const std::shared_ptr<GS_Presets::Database> held = list->getDatabase();
        const std::int64_t tag = tagID;
        const std::vector<std::string> paths = PresetDropTerms::pathTexts(*item);
        if (session->getCore().mInfo.mOperation == GS_DragDrop::Change)
            if (const auto range = replacedRange(impl->tagDescription, tag))
                // Headers and rows together, so that a tag the limit then refuses leaves file and
                // row agreeing.
                list->removeTagRange(paths, range->first, range->second, 1);
        std::int32_t found = 0;
        std::int32_t failed = 0;
        bool current = false;
        for (const std::string& path : paths) {
            if (!GS_Presets::isPatchFile(path)) continue;
            const auto [presetID, known] = impl->findPresetIdForFile(path);
            if (!known) continue;
            ++found;
            if (!list->setPresetTag(presetID, tag, 1)) ++failed;
            if (list->hasCurrentPresetID() && list->getCurrentPresetID() == presetID) current = true;
        }
        if (current) list->sendTagGroupToAudioMan(tag);
        list->tellEveryList([&](ModulePresetList& each) { each.handlePresetTagChanged(*held); });
        if (failed > 0) {
            const char* text = failed == 1 ? "Preset exceeded maximum number of category tags."
                                           : "Some presets exceeded maximum number of category tags.";
            logLine(fmt::format("Tag {}: {}", tag, text));
            if (GS_ViewMan* viewMan = list->getViewMan())
                viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(viewMan, "Tag could not be set.", text));
        }
        return found > 0;
    } catch (const std::exception& error) {
        logLine(fmt::format("The drop on '{}' was refused: {}", getName(), error.what()));
        return false;
    }
}

void PresetTagFolder::removePresets(const std::vector<PresetListItem>& rows)
{
    using namespace presetTagFolders;
    ModulePresetList* list = getModulePresetList();
    GS_Presets::Database::Impl* impl = readyDatabaseOf(list);
    if (impl == nullptr) return;
    const std::shared_ptr<GS_Presets::Database> held = list->getDatabase();
    const std::int64_t tag = tagID;
    bool current = false;
    std::int32_t removed = 0;
    for (const PresetListItem& row : rows) {
        if (row.getExtension() != ".qvp") continue;
        const std::int64_t presetID = row.getPresetID();
        // The row loses the tag only when its file took the new header: file and row agree.
        try {
            GS_Sqlite::Transaction transaction(impl->connection);
            impl->removeTag(presetID, tag, false);
            const std::unique_ptr<GS_Presets::MetaData> meta = impl->loadMetaData(presetID);
            if (meta == nullptr || !GS_Presets::writeMetaHeader(row.getFullPath(), *meta, impl->tagDescription)) {
                logLine(fmt::format("Tag {} stays on '{}': its file could not be rewritten", tag, row.getFullPath()));
                continue;
            }
            transaction.commit();
            ++removed;
        } catch (const std::exception& error) {
            logLine(fmt::format("Removing tag {} from '{}' failed: {}", tag, row.getFullPath(), error.what()));
            continue;
        }
        if (list->hasCurrentPresetID() && list->getCurrentPresetID() == presetID) current = true;
    }
    if (removed > 0) impl->incrementChangeCounter();
    if (current) list->sendTagGroupToAudioMan(tag);
    list->tellEveryList([&](ModulePresetList& each) { each.handlePresetTagChanged(*held); });
}

// --- PresetUntaggedFolder -------------------------------------------------------------------------

PresetUntaggedFolder::PresetUntaggedFolder() : PresetQueryFolder("[no Tags]", "BrowserIcon-UntaggedFolder")
{
    setDraggable(false);
}

GS_Presets::SqlQuery PresetUntaggedFolder::makeCountQuery(ModulePresetList& list) const
{
    return GS_Presets::makePresetCountQuery(presetTagFolders::untaggedCondition(), list.getShowJunk().value,
                                            list.getDisplayRootPath());
}

GS_Presets::SqlQuery PresetUntaggedFolder::makeListQuery(ModulePresetList& list) const
{
    return GS_Presets::makePresetListQuery(presetTagFolders::untaggedCondition(), list.getShowJunk().value,
                                           list.getDisplayRootPath());
}

GS_DragDrop::Info PresetUntaggedFolder::getDropInfo(GS_DragDrop::Session* session)
{
    using namespace presetTagFolders;
    GS_DragDrop::Info info = PresetDropTerms::defaultInfo();
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return info;
    try {
        const DraggedPresets dragged = pickDraggedPresets(*session, *list);
        if (dragged.known == 0) return info;
        GS_Presets::Database::Impl* impl = usableDatabaseOf(list);
        if (impl == nullptr) return info;
        const std::int32_t tagged =
            countCarrying(*impl, dragged, [&](std::int64_t presetID) { return hasGroupTag(*impl, presetID); });
        if (tagged == 0) return info;
        info.mAffectedItems += tagged;
        const bool allowed = (session->getCore().mClipboard.mAllowedOperations & GS_DragDrop::Change) != 0;
        info.mOperation = storeOperation(*session, allowed ? GS_DragDrop::Change : 0);
        info.mMessage = "Remove All Tags";
        return info;
    } catch (const std::exception& error) {
        previewRefusal.logDistinct("drop preview on '%s' refused: %s", getName().c_str(), error.what());
        return PresetDropTerms::defaultInfo();
    }
}

bool PresetUntaggedFolder::performDrop(GS_DragDrop::Session* session)
{
    ModulePresetList* list = getModulePresetList();
    if (session == nullptr || list == nullptr) return false;
    try {
        GS_Clipboard::Item* item = PresetDropTerms::firstItemOfType(*session, PresetDropTerms::listPresetType(*list));
        if (item == nullptr || item->promised) return false;
        // Refused outside the ready state (a scan would lose the change); logged there.
        return list->removeTagRange(PresetDropTerms::pathTexts(*item), GS_TagIds::kFirstGroupTag,
                                    std::numeric_limits<std::int64_t>::max(), 2) > 0;
    } catch (const std::exception& error) {
        presetTagFolders::logLine(fmt::format("The drop on '{}' was refused: {}", getName(), error.what()));
        return false;
    }
}

// --- PresetDoubleNameFolder -----------------------------------------------------------------------

PresetDoubleNameFolder::PresetDoubleNameFolder() : PresetQueryFolder("Duplicate Names", "BrowserIcon-SearchFolder")
{
    setDraggable(false);
}

void PresetDoubleNameFolder::handlePresetMetaDataChanged(GS_PresetMetaDataType type)
{
    if (type == GS_PresetMetaDataType::Name) markCountStale();
}

GS_Presets::SqlQuery PresetDoubleNameFolder::makeCountQuery(ModulePresetList& list) const
{
    // The root restricts the names that repeat, not the presets counted.
    GS_Presets::SqlQuery query("SELECT COUNT(p.presetID) FROM main.presets p WHERE p.name IN (SELECT p.name FROM "
                               "main.presets p ");
    if (const auto root = presetTagFolders::restrictingRoot(list)) {
        query.text += "WHERE ";
        query.append(GS_Presets::makePathGlobCondition(*root, "p.path"));
        query.text += " ";
    }
    query.text += "GROUP BY p.name HAVING COUNT(*) > 1);";
    return query;
}

GS_Presets::SqlQuery PresetDoubleNameFolder::makeListQuery(ModulePresetList& list) const
{
    // The root restricts the presets listed, not the names that repeat.
    GS_Presets::SqlQuery query("SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT JOIN "
                               "main.tagMap m ON m.presetID = p.presetID AND " +
                               GS_TagIds::markCondition("m.tagID") + " WHERE ");
    if (const auto root = presetTagFolders::restrictingRoot(list)) {
        query.append(GS_Presets::makePathGlobCondition(*root, "p.path"));
        query.text += " AND ";
    }
    query.text += "p.name IN (SELECT name FROM main.presets GROUP BY name HAVING COUNT(name) > 1) ORDER BY p.name "
                  "COLLATE NOCASE;";
    return query;
}
