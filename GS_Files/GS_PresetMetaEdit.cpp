// Editing the meta data of presets: authors and banks of many presets, tags under their groups'
// rules, favourite marks of whole folders, rewriting the meta headers of native presets, and the
// current preset's bank and tags in the engine's texts.
//
// Three places hold a preset's meta data: its database row, the meta header of a native file and
// (for the current preset) the engine's "PCore" texts. An edit rewrites the header first and
// changes the row only when the file took it; the rows of one edit change in one transaction,
// counted once for the other processes.
#include "GS_Files/GS_ModulePresetList.h"

#include "GS_View/GS_Cocoa_Alerts.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_PresetMeta.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_MetaHeader.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_PresetQueries.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>

// Named, not anonymous: the unity build puts this file beside others with helpers of the same
// names.
namespace presetMetaEdit {

namespace fs = std::filesystem;

// The text goes through a "%s" format, so a path or message holding a percent sign is printed as
// it stands.
void logEdit(const std::string& text) { GS_STD::printf("%s", text.c_str()); }

// The engine's texts of the current preset's bank and tags, as the meta block names them.
constexpr const char* kBankText = GS_PresetMeta::kKeys[0].parameter;        // "MetaB"
constexpr const char* kCategoriesText = GS_PresetMeta::kKeys[4].parameter;  // "MetaCat"
constexpr const char* kFeaturesText = GS_PresetMeta::kKeys[5].parameter;    // "MetaF"
constexpr const char* kCharacterText = GS_PresetMeta::kKeys[6].parameter;   // "MetaCha"

// The file of a row: its folder on disk joined with name and extension.
boost::filesystem::path fileOf(const GS_Presets::PresetRow& row) { return row.fsFolder / (row.name + row.extension); }

// The regular files at or below `paths`, breadth first in the order found: a folder puts its
// entries at the end of the queue. A folder whose canonical path was entered before (a link to
// an ancestor, or the same folder given twice) is not entered again, and nothing deeper than
// kMaxFolderDepth below a given path is read; anything neither file nor folder is passed over.
std::vector<fs::path> filesBelow(const std::vector<std::string>& paths)
{
    // Each given path starts at depth 0 and a folder's entries get one more, so with
    // kMaxFolderDepth 3 a file at depth 3 is still listed (files are checked before depth), while
    // a folder at depth 3 is logged and left unread.
    std::vector<fs::path> files;
    std::deque<std::pair<fs::path, std::int32_t>> queue;
    for (const std::string& path : paths) queue.emplace_back(path, 0);
    std::unordered_set<std::string> entered;
    while (!queue.empty()) {
        const auto [path, depth] = std::move(queue.front());
        queue.pop_front();
        std::error_code error;
        // The error-code form of status never throws: a missing or unreadable path gets a status
        // that is neither file nor folder and is passed over without a log line.
        const fs::file_status status = fs::status(path, error);
        if (fs::is_regular_file(status)) {
            files.push_back(path);
            continue;
        }
        if (!fs::is_directory(status)) continue;
        if (depth >= kMaxFolderDepth) {
            logEdit(fmt::format("meta data: '{}' lies too deep, not read", path.string()));
            continue;
        }
        // Only folders are checked against `entered`; files are not, so a file given twice, or
        // also through a link to it, is returned once per path.
        const fs::path canonical = fs::canonical(path, error);
        if (error || !entered.insert(canonical.string()).second) continue;
        // Reading stops at the first error of a folder; the entries read before it stay queued and
        // are still visited.
        for (fs::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error))
            queue.emplace_back(entry->path(), depth + 1);
        if (error) logEdit(fmt::format("meta data: the folder '{}' could not be read: {}", path.string(), error.message()));
    }
    return files;
}

// The meta data with `tagIDs` taken out of every group.
void withoutTags(GS_Presets::MetaData& meta, const std::vector<std::int64_t>& tagIDs)
{
    // Every group is searched, so a tag is removed wherever it is filed; a group left empty keeps
    // its entry in the map.
    for (auto& [group, tags] : meta.tagsByGroup)
        std::erase_if(tags, [&](std::int64_t tag) { return std::find(tagIDs.begin(), tagIDs.end(), tag) != tagIDs.end(); });
}

// False when the preset has no entry for the group at all.
bool carriesTag(const GS_Presets::MetaData& meta, std::int64_t groupID, std::int64_t tagID)
{
    const auto tags = meta.tagsByGroup.find(groupID);
    return tags != meta.tagsByGroup.end() && std::find(tags->second.begin(), tags->second.end(), tagID) != tags->second.end();
}

const GS_Tags::TagGroup* groupNamed(const GS_Tags::Description& description, std::string_view name)
{
    // The first group with exactly that name wins; the pointer lives only as long as
    // `description`.
    for (const auto& group : description.groups)
        if (group->name == name) return group.get();
    return nullptr;
}

// The tags a preset carries in the sub-groups of "Categories".
std::size_t categoryTagCount(const GS_Tags::Description& description, const GS_Presets::MetaData& meta)
{
    // Only the groups getChildGroups returns are counted; tags filed under "Categories" itself add
    // nothing.
    const GS_Tags::TagGroup* categories = groupNamed(description, presetDatabaseLabels::categories);
    if (categories == nullptr) return 0;
    std::size_t count = 0;
    for (const GS_Tags::TagGroup* child : description.getChildGroups(*categories))
        if (const auto tags = meta.tagsByGroup.find(child->tagGroupID); tags != meta.tagsByGroup.end())
            count += tags->second.size();
    return count;
}

}  // namespace presetMetaEdit

// --- headers ---------------------------------------------------------------------------------------

bool ModulePresetList::writeMetaDataToFile(std::int64_t presetID)
{
    using namespace presetMetaEdit;
    // Copies the row's meta data into the file's header; the row itself is not changed. Only
    // native ".qvp" rows are written, and false comes back for any other row, a missing row or a
    // refused write.
    GS_Presets::Database::Impl* impl = usableDatabase();
    if (impl == nullptr) return false;
    const std::unique_ptr<GS_Presets::PresetRow> row = impl->loadPresetRow(presetID);
    if (row == nullptr || row->extension != ".qvp") return false;
    const std::unique_ptr<GS_Presets::MetaData> meta = impl->loadMetaData(presetID);
    return GS_Presets::writeMetaHeader(fileOf(*row), *meta, impl->tagDescription);
}

// Paths that are no patch files or have no row are skipped, and a refused header write is not
// reported: the loop simply goes on.
void ModulePresetList::writeMetaDataToFiles(const std::vector<std::string>& paths)
{
    using namespace presetMetaEdit;
    GS_Presets::Database::Impl* impl = usableDatabase();
    if (impl == nullptr) return;
    for (const std::string& path : paths) {
        if (!GS_Presets::isPatchFile(path)) continue;
        const auto [presetID, found] = impl->findPresetIdForFile(path);
        if (!found) continue;
        const std::unique_ptr<GS_Presets::MetaData> meta = impl->loadMetaData(presetID);
        GS_Presets::writeMetaHeader(path, *meta, impl->tagDescription);
    }
}

// Depth-first over the folder tree; the set drops a presetID met twice, so each preset is
// rewritten once.
void ModulePresetList::collectNativePresetIDs(std::set<std::int64_t>& ids, PresetFolder* folder)
{
    using namespace presetMetaEdit;
    if (folder == nullptr) return;
    for (const PresetListItem& item : folder->getPresets())
        if (item.getExtension() == ".qvp") ids.insert(item.getPresetID());
    for (PresetFolder* child : folder->getChildren()) collectNativePresetIDs(ids, child);
}

// Runs only for the main list on a ready database. Headers are rewritten from the rows, the
// opposite direction of the edits below, and a preset whose file refuses is passed over without a
// log line.
void ModulePresetList::consolidatePresets(const std::vector<PresetFolder*>& folders)
{
    using namespace presetMetaEdit;
    if (folders.empty() || moduleName != kPresetList || database == nullptr || database->impl == nullptr ||
        database->impl->state.load() != GS_Presets::Ready)
        return;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    logEdit("Starting to consolidate presets...");
    std::set<std::int64_t> ids;
    for (PresetFolder* folder : folders) collectNativePresetIDs(ids, folder);
    logEdit(fmt::format("Found {} presets to consolidate in {:.6f} seconds.", ids.size(), seconds()));
    for (const std::int64_t presetID : ids) writeMetaDataToFile(presetID);
    logEdit(fmt::format("Finished consolidating in {:.6f} seconds.", seconds()));
}

// --- authors and banks -----------------------------------------------------------------------------

bool ModulePresetList::setMetaDataForPaths(std::int32_t metaKind, const std::vector<std::string>& paths,
                                           const std::string& value, bool noQuestion)
{
    using namespace presetMetaEdit;
    // A bulk write needs a ready database; a scan in progress would overwrite what is set here.
    if (database == nullptr || database->impl == nullptr || database->impl->state.load() != GS_Presets::Ready)
        return false;
    // A local copy: telling the lists at the end must not depend on this list's members.
    const std::shared_ptr<GS_Presets::Database> held = database;
    GS_Presets::Database::Impl& impl = *held->impl;
    const auto type = static_cast<GS_PresetMetaDataType>(metaKind);
    const char* condition = nullptr;
    const char* label = nullptr;
    // The condition serves only the duplicate question below; the edit itself goes through
    // setPresetField.
    if (type == GS_PresetMetaDataType::Bank) {
        condition = "p.bank=?";
        label = "Bank";
    } else if (type == GS_PresetMetaDataType::Author) {
        condition = "p.author=?";
        label = "Author";
    } else {
        return false;
    }

    try {
        if (!noQuestion) {
            const GS_Presets::SqlQuery query = GS_Presets::makePresetListQuery(
                GS_Presets::SqlQuery(condition, {value}), preferences->showJunk.value, displayRootPath);
            // Counts presets that already carry the value, under the list's junk preference and
            // display root. Any answer other than "Add", closing the alert included, ends the edit
            // with nothing changed.
            if (impl.queryCount(query) > 0) {
                const std::string headline = fmt::format("A {} named '{}' already exists.", label, value);
                if (showAlertWithButtons(headline.c_str(), "What to do?", {"Cancel", "Add"}, 0) != "Add") return false;
            }
        }

        // All rows are gathered before the transaction opens, so the folder walk and file lookups
        // happen outside it.
        std::vector<std::unique_ptr<GS_Presets::PresetRow>> rows;
        for (const fs::path& file : filesBelow(paths)) {
            if (!GS_Presets::isPatchFile(file.string())) continue;
            const auto [presetID, found] = impl.findPresetIdForFile(file.string());
            if (!found) continue;
            if (auto row = impl.loadPresetRow(presetID)) rows.push_back(std::move(row));
        }

        std::size_t refused = 0;
        GS_Sqlite::Transaction transaction(impl.connection);
        for (const auto& row : rows) {
            const std::unique_ptr<GS_Presets::MetaData> meta = impl.loadMetaData(row->presetID);
            (type == GS_PresetMetaDataType::Bank ? meta->bank : meta->author) = value;
            if (!GS_Presets::writeMetaHeader(fileOf(*row), *meta, impl.tagDescription)) {
                ++refused;
                continue;
            }
            impl.setPresetField(row->presetID, type, value, false);
        }
        transaction.commit();
        // Counted once for the whole edit whenever any row was looked at, even when every file
        // refused.
        if (!rows.empty()) impl.incrementChangeCounter();
        if (refused > 0)
            logEdit(fmt::format("{} of {} presets keep their {}: their files could not be rewritten", refused, rows.size(),
                                label));
    } catch (const std::exception& error) {
        logEdit(fmt::format("Setting the {} of presets failed: {}", label, error.what()));
        return false;
    }

    // Sent after either kind of edit; it reads the current preset's bank from its row again.
    sendBankToAudioMan();
    // Uses `held`, so the notification does not depend on this list still holding the database.
    tellEveryList([&](ModulePresetList& list) { list.handlePresetMetaDataChanged(*held, type); });
    return true;
}

// --- tags ------------------------------------------------------------------------------------------

bool ModulePresetList::setPresetTag(std::int64_t presetID, std::int64_t tagID, std::int32_t mode)
{
    using namespace presetMetaEdit;
    if (database == nullptr || database->impl == nullptr || database->impl->state.load() != GS_Presets::Ready)
        return false;
    const std::shared_ptr<GS_Presets::Database> held = database;
    GS_Presets::Database::Impl& impl = *held->impl;
    const GS_Tags::Description& description = impl.tagDescription;
    try {
        const std::unique_ptr<GS_Presets::PresetRow> row = impl.loadPresetRow(presetID);
        if (row == nullptr || row->extension != ".qvp") return false;
        // A copy: the removals and the added tag are worked out on it and go into the header
        // before any row is touched.
        GS_Presets::MetaData meta = *impl.loadMetaData(presetID);

        // The exclusion rules of the tag's group. A tag in no group's range has none.
        bool subGroup = false;
        // `subGroup` is set by the lookup and later decides whether the category limit applies.
        const GS_Tags::TagGroup* group = description.findGroupOfTag(tagID, &subGroup);
        std::vector<std::int64_t> removals;
        if (group != nullptr) {
            const std::int64_t id = group->tagGroupID;
            if (group->mode == 1) {
                // Tags pair up by parity: setting 12 drops 13 if carried, and setting 13 drops 12.
                const std::int64_t partner = tagID % 2 == 0 ? tagID + 1 : tagID - 1;
                if (carriesTag(meta, id, partner)) removals.push_back(partner);
            } else if (group->parentID && description.displaysGroups) {
                const std::int64_t first = group->minTagID;
                if (tagID == first) {
                    if (const auto tags = meta.tagsByGroup.find(id); tags != meta.tagsByGroup.end())
                        for (const std::int64_t tag : tags->second)
                            if (tag != tagID) removals.push_back(tag);
                } else if (carriesTag(meta, id, first)) {
                    removals.push_back(first);
                }
            }
        }
        withoutTags(meta, removals);

        // Whether the tag can be added is decided before anything is removed: a refused tag must
        // not cost the preset the partner it had.
        const bool carried = group != nullptr && carriesTag(meta, group->tagGroupID, tagID);
        // Counted after the removals, so at most ten category tags stay. A preset with ten, one of
        // them its group's first tag, may still take another tag of that group: the first tag goes
        // and the count falls to nine.
        if (!carried && subGroup && categoryTagCount(description, meta) > 9) {
            // The message box is shown only in mode 2; other modes fail silently.
            if (mode == 2 && viewMan != nullptr)
                viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(
                    viewMan, "Tag could not be set.", "Preset exceeded maximum number of category tags."));
            return false;
        }
        if (group != nullptr && group->tagGroupID != 0 && !carried) {
            auto& tags = meta.tagsByGroup[group->tagGroupID];
            // upper_bound keeps each group's list sorted: adding 5 to {2, 7} gives {2, 5, 7}.
            tags.insert(std::upper_bound(tags.begin(), tags.end(), tagID), tagID);
        }

        // The rows change inside the transaction; it commits only once the file took its new
        // header (modes 1 and 2), else it rolls back with the file untouched.
        GS_Sqlite::Transaction transaction(impl.connection);
        for (const std::int64_t tag : removals) impl.removeTag(presetID, tag, false);
        // Returning here leaves the transaction uncommitted. A tag already carried is not added
        // again, yet its exclusions are still removed.
        if (!carried && !impl.addTag(presetID, tagID, false)) return false;
        // Mode 0 changes the rows only; the file's header is left as it was.
        if ((mode == 1 || mode == 2) && !GS_Presets::writeMetaHeader(fileOf(*row), meta, description)) return false;
        transaction.commit();
        impl.incrementChangeCounter();
    } catch (const std::exception& error) {
        logEdit(fmt::format("Setting tag {} of preset {} failed: {}", tagID, presetID, error.what()));
        return false;
    }
    // Only mode 2 updates the engine's texts and the other lists; modes 0 and 1 change data
    // without telling anyone.
    if (mode == 2) {
        sendTagGroupToAudioMan(tagID);
        tellEveryList([&](ModulePresetList& list) { list.handlePresetTagChanged(*held); });
    }
    return true;
}

// The range is inclusive at both ends: 20..29 removes 20 and 29 too. Each path is looked up
// directly; folders are not walked here.
std::int32_t ModulePresetList::removeTagRange(const std::vector<std::string>& paths, std::int64_t firstTagID,
                                             std::int64_t lastTagID, std::int32_t mode)
{
    using namespace presetMetaEdit;
    // Tags written while a scan runs would be lost to it: like every bulk write, ready only.
    if (database == nullptr || database->impl == nullptr || database->impl->state.load() != GS_Presets::Ready) {
        logEdit("removing tags: the preset database is not ready");
        return 0;
    }
    const std::shared_ptr<GS_Presets::Database> held = database;
    GS_Presets::Database::Impl& impl = *held->impl;
    std::int32_t count = 0;
    bool current = false;
    try {
        GS_Sqlite::Transaction transaction(impl.connection);
        for (const std::string& path : paths) {
            if (!GS_Presets::isPatchFile(path)) continue;
            const auto [presetID, found] = impl.findPresetIdForFile(path);
            if (!found) continue;
            // The count includes presets whose file later refuses its header and keeps its tags.
            ++count;
            // Remembers whether the current preset was touched, so the engine's tag texts are sent
            // again only then.
            if (hasPresetID && currentPresetID == presetID) current = true;
            if (mode == 1 || mode == 2) {
                GS_Presets::MetaData meta = *impl.loadMetaData(presetID);
                for (auto& [group, tags] : meta.tagsByGroup)
                    std::erase_if(tags, [&](std::int64_t tag) { return tag >= firstTagID && tag <= lastTagID; });
                // The header is rewritten first; if it refuses, the row is skipped too, so file
                // and row keep agreeing.
                if (!GS_Presets::writeMetaHeader(path, meta, impl.tagDescription)) continue;  // file and row stay
            }
            // A failing delete is logged and the loop goes on; the other presets' deletes still
            // commit.
            try {
                GS_Sqlite::Statement remove(impl.connection,
                                            "DELETE FROM main.tagMap WHERE presetID=? AND tagID>=? AND tagID<=?;");
                remove.bind(1, presetID);
                remove.bind(2, firstTagID);
                remove.bind(3, lastTagID);
                remove.step();
            } catch (const std::exception& error) {
                GS_STD::printf("sqlite error:%s\n", error.what());
            }
        }
        transaction.commit();
        if (count > 0) impl.incrementChangeCounter();
    } catch (const std::exception& error) {
        // On an outer failure the count reached so far is still returned, and notifications still
        // follow in mode 2.
        GS_STD::printf("sqlite error:%s\n", error.what());
    }
    if (mode == 2) {
        if (current) {
            // All three texts are sent, since the range may span the tags of any group.
            sendCategoriesToAudioMan();
            sendFeaturesToAudioMan();
            sendCharacterToAudioMan();
        }
        tellEveryList([&](ModulePresetList& list) { list.handlePresetTagChanged(*held); });
    }
    return count;
}

// --- favourite marks -------------------------------------------------------------------------------

std::int32_t ModulePresetList::setFavouriteForPaths(const std::vector<std::string>& paths, std::int32_t mark)
{
    using namespace presetMetaEdit;
    // Every file found below the paths is tried, not only patch files; the mark is set in the rows
    // only, and no header is rewritten.
    if (database == nullptr || database->impl == nullptr || database->impl->state.load() != GS_Presets::Ready) return 0;
    const std::shared_ptr<GS_Presets::Database> held = database;
    GS_Presets::Database::Impl& impl = *held->impl;
    std::int32_t count = 0;
    try {
        GS_Sqlite::Transaction transaction(impl.connection);
        for (const fs::path& file : filesBelow(paths)) {
            const auto [presetID, found] = impl.findPresetIdForFile(file.string());
            if (!found) continue;
            impl.setFavourite(presetID, mark, false);
            ++count;
        }
        transaction.commit();
    } catch (const std::exception& error) {
        logEdit(fmt::format("Setting favourite marks failed: {}", error.what()));
        return 0;
    }
    // Nothing matched: the change counter and the other lists are left alone.
    if (count == 0) return 0;
    impl.incrementChangeCounter();
    // Every list reads its shown rows again, which brings them their new marks.
    tellEveryList([&](ModulePresetList& list) { list.handlePresetTagChanged(*held); });
    return count;
}

// The count returned is the number of given rows, whether or not each presetID still has a row.
std::int32_t ModulePresetList::setFavouriteForRows(const std::vector<PresetListItem>& rows, std::int32_t mark)
{
    using namespace presetMetaEdit;
    if (database == nullptr || database->impl == nullptr || database->impl->state.load() != GS_Presets::Ready) return 0;
    const std::shared_ptr<GS_Presets::Database> held = database;
    GS_Presets::Database::Impl& impl = *held->impl;
    try {
        GS_Sqlite::Transaction transaction(impl.connection);
        for (const PresetListItem& row : rows) impl.setFavourite(row.getPresetID(), mark, false);
        transaction.commit();
    } catch (const std::exception& error) {
        logEdit(fmt::format("Setting favourite marks failed: {}", error.what()));
        return 0;
    }
    // An empty transaction commits harmlessly; only a non-empty edit is counted and announced.
    if (rows.empty()) return 0;
    impl.incrementChangeCounter();
    tellEveryList([&](ModulePresetList& list) { list.handlePresetTagChanged(*held); });
    return static_cast<std::int32_t>(rows.size());
}

// --- the engine's texts ----------------------------------------------------------------------------

void ModulePresetList::sendBankToAudioMan()
{
    using namespace presetMetaEdit;
    // Needs a database, a current presetID and an editor whose "PCore" block has the bank text;
    // otherwise nothing is sent.
    GS_Presets::Database::Impl* impl = usableDatabase();
    GS_View_Interface* editor = editorInterface();
    if (impl == nullptr || !hasPresetID || editor == nullptr) return;
    const GS_parameter* bank = editor->findParameter("PCore", kBankText);
    if (bank == nullptr) return;
    setStringParameter(editor, bank, impl->loadMetaData(currentPresetID)->bank.c_str());
}

void ModulePresetList::sendTagGroupToAudioMan(std::int64_t tagID)
{
    using namespace presetMetaEdit;
    // A tag in a sub-group is resolved to its parent group by a linear scan, so a category sub-tag
    // sends the whole "Categories" text. Groups with other names send nothing.
    GS_Presets::Database::Impl* impl = usableDatabase();
    if (impl == nullptr || !hasPresetID) return;
    const GS_Tags::Description& description = impl->tagDescription;
    const GS_Tags::TagGroup* group = description.findGroupOfTag(tagID);
    if (group != nullptr && group->parentID) {
        const GS_Tags::TagGroup* parent = nullptr;
        for (const auto& candidate : description.groups)
            if (candidate->tagGroupID == *group->parentID) parent = candidate.get();
        group = parent;
    }
    if (group == nullptr) return;
    if (group->name == presetDatabaseLabels::categories) sendCategoriesToAudioMan();
    else if (group->name == presetDatabaseLabels::features) sendFeaturesToAudioMan();
    else if (group->name == presetDatabaseLabels::character) sendCharacterToAudioMan();
}

namespace presetMetaEdit {

// The current preset's tags of `groupName` (with `ofChildren`, of its sub-groups, one after the
// other) as a "Group:Name" list into the engine's `parameter`.
void sendTags(GS_Presets::Database::Impl& impl, GS_View_Interface* editor, std::int64_t presetID,
              std::string_view groupName, bool ofChildren, const char* parameter)
{
    const GS_Tags::Description& description = impl.tagDescription;
    // With no tag groups loaded nothing is sent, and the engine keeps its text.
    if (editor == nullptr || description.groups.empty()) return;
    const GS_Tags::TagGroup* group = groupNamed(description, groupName);
    const GS_parameter* record = editor->findParameter("PCore", parameter);
    if (group == nullptr || record == nullptr) return;
    const std::unique_ptr<GS_Presets::MetaData> meta = impl.loadMetaData(presetID);
    std::vector<std::int64_t> ids;
    const auto gather = [&](const GS_Tags::TagGroup& from) {
        if (const auto tags = meta->tagsByGroup.find(from.tagGroupID); tags != meta->tagsByGroup.end())
            ids.insert(ids.end(), tags->second.begin(), tags->second.end());
    };
    // The child groups' tags are joined in the order getChildGroups gives them, each group's own
    // tags staying in their stored order.
    if (ofChildren) {
        for (const GS_Tags::TagGroup* child : description.getChildGroups(*group)) gather(*child);
    } else {
        gather(*group);
    }
    // getTagNames turns the gathered IDs into the single text the engine stores.
    setStringParameter(editor, record, description.getTagNames(ids).c_str());
}

}  // namespace presetMetaEdit

// Categories gather from the sub-groups, while features and character below read their own group
// only.
void ModulePresetList::sendCategoriesToAudioMan()
{
    using namespace presetMetaEdit;
    if (GS_Presets::Database::Impl* impl = usableDatabase(); impl != nullptr && hasPresetID)
        sendTags(*impl, editorInterface(), currentPresetID, presetDatabaseLabels::categories, true, kCategoriesText);
}

// Reads the "Features" group itself, not its sub-groups, and sends nothing without a current
// preset.
void ModulePresetList::sendFeaturesToAudioMan()
{
    using namespace presetMetaEdit;
    if (GS_Presets::Database::Impl* impl = usableDatabase(); impl != nullptr && hasPresetID)
        sendTags(*impl, editorInterface(), currentPresetID, presetDatabaseLabels::features, false, kFeaturesText);
}

// Like features: the "Character" group's own tags only, into its own engine text.
void ModulePresetList::sendCharacterToAudioMan()
{
    using namespace presetMetaEdit;
    if (GS_Presets::Database::Impl* impl = usableDatabase(); impl != nullptr && hasPresetID)
        sendTags(*impl, editorInterface(), currentPresetID, presetDatabaseLabels::character, false, kCharacterText);
}
