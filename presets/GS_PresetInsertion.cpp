#include "presets/GS_PresetInsertion.h"

#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_TagsDatabase.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace GS_Presets {

// --- the parse delegate -------------------------------------------------------------------

std::pair<std::int64_t, bool> PresetParseDelegate::lookUpGroup(std::string_view name, std::int64_t parent, bool hasParent)
{
    if (memo == nullptr) return findTagGroupID(lookups, impl.tagDescription, name, parent, hasParent);
    auto key = std::make_tuple(std::string(name), hasParent ? parent : 0, hasParent);
    auto found = memo->groups.find(key);
    if (found == memo->groups.end())
        found = memo->groups.emplace(std::move(key), findTagGroupID(lookups, impl.tagDescription, name, parent, hasParent)).first;
    return found->second;
}

std::pair<std::int64_t, bool> PresetParseDelegate::lookUpTag(std::string_view name, std::int64_t group)
{
    if (memo == nullptr) return findTagID(lookups, name, group);
    auto key = std::make_pair(std::string(name), group);
    auto found = memo->tags.find(key);
    if (found == memo->tags.end()) found = memo->tags.emplace(std::move(key), findTagID(lookups, name, group)).first;
    return found->second;
}

void PresetParseDelegate::readHeader(const char* data, std::size_t size)
{
    const std::string_view text(data, size);
    const std::string name = target.fsPath.string();
    std::size_t length = size;
    if (size > kMetaHeaderByteLimit) {
        length = kMetaHeaderByteLimit;
        if (text.substr(0, length).find("*/") == std::string_view::npos) {
            logLine(fmt::format("meta header of '{}' is not closed within its first {} bytes; the rest is not read.", name,
                                kMetaHeaderByteLimit));
        }
    }
    try {
        GS_Parser::parse(data, length, *this);
    } catch (const EntryLimitReached&) {
        logLine(fmt::format("meta header of '{}' holds more than {} entries; the rest is not read.", name,
                            kMetaHeaderEntryLimit));
    }
    if (linesLeftOut > 0)
        logLine(fmt::format("{} more lines about the meta header of '{}' left out.", linesLeftOut, name));
}

void PresetParseDelegate::log(LineKind kind, const std::string& line)
{
    if (linesWritten[kind] >= kHeaderLinesPerKind) {
        ++linesLeftOut;
        return;
    }
    ++linesWritten[kind];
    logLine(line);
}

void PresetParseDelegate::countEntry()
{
    if (++entries > kMetaHeaderEntryLimit) throw EntryLimitReached{};
}

void PresetParseDelegate::defineFavourites(int)
{
    throw std::runtime_error("favourties can't be defined in presets");
}

void PresetParseDelegate::beginKey(std::string_view key)
{
    countEntry();
    subCategoryFound = false;
    categoryFound = false;
    if (key == "Author") {
        keyKind = AuthorKey;
    } else if (key == "Usage") {
        keyKind = UsageKey;
    } else if (key == "Description") {
        keyKind = DescriptionKey;
    } else if (key == "Bank") {
        keyKind = BankKey;
    } else {
        keyKind = TagKey;
        std::tie(categoryID, categoryFound) = lookUpGroup(key, 0, false);
        if (!categoryFound) log(UnknownGroup, fmt::format("error: tag-category {} not in definition file!\n", key));
    }
}

void PresetParseDelegate::addSubCategory(std::string_view key, std::string_view category, std::optional<std::string_view>)
{
    countEntry();
    auto [group, found] = lookUpGroup(key, 0, false);
    if (found && group != categoryID) throw std::runtime_error("error: tag list category set to different category");
    if (!found) {
        log(UnknownParentGroup,
            fmt::format("error: tag list has not tag-category with name {} requested by {}\n", key, category));
        group = categoryID;
    }
    std::tie(subCategoryID, subCategoryFound) =
        lookUpGroup(category, group, categoryFound);
}

void PresetParseDelegate::addValue(std::string_view key, std::string_view category, std::string_view value,
                                   std::optional<std::string_view>, int encoding)
{
    countEntry();
    if (keyKind == NoKey) return;
    if (keyKind == TagKey) {
        addTag(key, category, value);
        return;
    }
    const std::string text = GS_STD::unescape(GS_STD::codePageToUTF8(value.data(), value.size(), encoding));
    switch (keyKind) {
    case AuthorKey:
        target.author = text;
        if (target.author == presetDatabaseLabels::noAuthor) {
            log(NoAuthor, "[unknown] author name found.");
            target.author.clear();
        }
        break;
    case UsageKey: target.use = text; break;
    case DescriptionKey: target.desc = text; break;
    case BankKey:
        target.bank = text;
        if (target.bank == presetDatabaseLabels::noBank) {
            log(NoBank, "[no bank] bank name found.");
            target.bank.clear();
        }
        break;
    default: break;
    }
}

void PresetParseDelegate::addTag(std::string_view key, std::string_view category, std::string_view value)
{
    if (!subCategoryFound && !categoryFound) return;
    const std::int64_t group = subCategoryFound ? subCategoryID : categoryID;
    auto [tagID, found] = lookUpTag(value, group);
    if (!found) {
        // A tag known by one of its alternative names, in the same group only.
        const auto& groups = impl.tagDescription.groups;
        auto owner = std::find_if(groups.begin(), groups.end(), [group](const auto& g) { return g->tagGroupID == group; });
        if (owner != groups.end()) {
            for (const GS_Tags::Tag& tag : (*owner)->tags) {
                if (std::find(tag.alternatives.begin(), tag.alternatives.end(), value) != tag.alternatives.end()) {
                    tagID = tag.tagID;
                    found = true;
                    break;
                }
            }
        }
    }
    std::string tagText = std::string(key) + ":";
    if (!category.empty()) tagText += std::string(category) + ":";
    tagText += value;
    if (!found) {
        ++dropCounts[tagText];
        return;
    }
    if (std::find(target.tagIDs.begin(), target.tagIDs.end(), tagID) != target.tagIDs.end()) {
        log(TagTwice, fmt::format("Tag '{}' found twice in meta data of '{}/{}'. Will merge tags in database.", tagText,
                                  target.dbPath, target.fsPath.filename().string()));
        return;
    }
    target.tagIDs.push_back(tagID);
}

// --- inserting rows -----------------------------------------------------------------------

std::int64_t Database::Impl::insertPresetRow(const std::string& name, int format, const std::string& folder,
                                             std::int64_t last, const std::string& author, const std::string& desc,
                                             const std::string& use, const std::string& bank, std::int64_t presetID,
                                             bool reinsert)
{
    std::int64_t id = presetID;
    if (!reinsert) {
        if (maxPresetIdStatement == nullptr)
            maxPresetIdStatement =
                std::make_unique<GS_Sqlite::Statement>(connection, "SELECT MAX(presetID) FROM main.presets;");
        GS_Sqlite::Statement& highest = *maxPresetIdStatement;
        highest.reset();
        nextPresetID = (highest.step() ? highest.getInt64(0) : 0) + 1;
        highest.reset();
        id = nextPresetID;
    }
    insertPresetStatement.reset().bind(id).bind(name).bind(std::int64_t{format}).bind(folder).bind(last);
    insertPresetStatement.bind(author).bind(desc).bind(use).bind(bank);
    // The statement stays prepared (it holds no lock once done): preparing it compiles the
    // folder-count triggers, which costs several times the insert when a drop or an install
    // registers thousands of files.
    const int result = insertPresetStatement.prepared().stepResult();
    if (result != SQLITE_DONE) {
        insertPresetStatement.clear();
        GS_STD::printf("preset %s @ %s format: %d could not be saved with error code: %d\n", name.c_str(),
                       folder.c_str(), format, result);
        return -1;
    }
    if (!reinsert) ++nextPresetID;
    if (insertBatch != nullptr) insertBatch->noteRow(id);
    return id;
}

// --- batches of new rows ------------------------------------------------------------------

Database::Impl::InsertBatch::InsertBatch(Impl& impl) : impl(impl)
{
    if (impl.insertBatch != nullptr) throw std::logic_error("an insert batch is already open");
    if (sqlite3_get_autocommit(impl.connection.handle()) != 0)
        throw std::logic_error("an insert batch needs an open transaction");
    firstNew = impl.connection.queryInt("SELECT COALESCE(MAX(presetID), 0) + 1 FROM main.presets;");
    triggersAside.emplace(impl.connection);
    impl.insertBatch = this;
}

Database::Impl::InsertBatch::~InsertBatch()
{
    if (!open) return;
    impl.insertBatch = nullptr;
    if (sqlite3_get_autocommit(impl.connection.handle()) != 0) return;
    try {
        finish();
    } catch (const std::exception& error) {
        logLine(fmt::format("the batch of new preset rows could not be completed: {}", error.what()));
    }
}

void Database::Impl::InsertBatch::noteRow(std::int64_t presetID)
{
    if (presetID < firstNew) keptIDs.push_back(presetID);
}

void Database::Impl::InsertBatch::finish()
{
    if (!open) return;
    open = false;
    impl.insertBatch = nullptr;
    GS_Sqlite::Statement index(impl.connection, schema::indexRowsBetween);
    GS_Sqlite::Statement count(impl.connection, schema::recountFoldersOfRowsBetween);
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges{{firstNew, std::numeric_limits<std::int64_t>::max()}};
    for (const std::int64_t id : keptIDs) ranges.emplace_back(id, id);
    for (GS_Sqlite::Statement* statement : {&index, &count}) {
        for (const auto& [low, high] : ranges) {
            statement->reset();
            statement->bind(1, low);
            statement->bind(2, high);
            const int result = statement->stepResult();
            if (result != SQLITE_DONE) throw std::runtime_error(impl.connection.errorMessage());
        }
        statement->reset();
    }
    triggersAside.reset();
}

Database::Impl::Insertion Database::Impl::tagsNoCheck(const boost::filesystem::path& path, const std::string& rootDbPath,
                                                      const std::string& rootFsPath, Impl& impl, std::int64_t presetID,
                                                      bool reinsert)
{
    PendingFile file;
    std::unique_ptr<GS_FileView::Buffer::Impl> mapped;
    std::int64_t id = 0;
    try {
        std::optional<PendingFile> described = describePresetFile(path, rootFsPath, rootDbPath);
        if (!described) return {0, false};
        file = std::move(*described);
        if (file.format == 1) {
            mapped = GS_FileView::FileMap::Impl::load(path, GS_FileView::kPresetFileCap);
            if (!mapped) throw std::runtime_error("the file cannot be mapped");
            // Repeated keys and tags are looked up once.
            TagLookupMemo memo;
            PresetParseDelegate delegate(impl, file, impl.connection, impl.dropTagCounts, &memo);
            delegate.readHeader(mapped->data(), mapped->size());
        }
        id = impl.insertPresetRow(path.stem().string(), file.format, file.dbPath, file.last, file.author, file.desc,
                                  file.use, file.bank, presetID, reinsert);
    } catch (const std::exception& error) {
        GS_STD::printf("%s", fmt::format("ERROR: scan single preset file '{}' - {}", path.string(), error.what()).c_str());
        return {0, false};
    }
    if (id == -1) return {-1, false};

    if (file.tagIDs.empty()) return {id, true};
    try {
        // The marks' kept insert, the same statement: preparing it compiles the tag triggers,
        // which would cost more than the rows of a preset. Rewound at the end, so that it holds
        // no read of the database between calls.
        if (impl.markInsertStatement == nullptr)
            impl.markInsertStatement = std::make_unique<GS_Sqlite::Statement>(
                impl.connection, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
        GS_Sqlite::Statement& insert = *impl.markInsertStatement;
        struct Rewind {
            GS_Sqlite::Statement& statement;
            ~Rewind() { statement.reset(); }
        } rewind{insert};
        insert.reset();
        for (std::int64_t tagID : file.tagIDs) {
            insert.bind(1, id);
            insert.bind(2, tagID);
            if (insert.stepResult() != SQLITE_DONE) break;
            insert.reset();
        }
    } catch (const std::runtime_error& error) {
        GS_STD::printf("Database::Impl::tagsNoCheck - sqlite error:%s\n", error.what());
    }
    return {id, true};
}

// --- finding rows -------------------------------------------------------------------------

std::pair<std::int64_t, bool> Database::Impl::findPresetId(const std::string& name, const std::string& extension,
                                                          const std::string& folder)
{
    try {
        // idn finds the few rows (lower() folds ASCII letters only, as NOCASE does); of names
        // that differ only in case the one first in byte order answers, then the lowest ID, as
        // the walk over idx always gave.
        if (presetFindStatement == nullptr)
            presetFindStatement = std::make_unique<GS_Sqlite::Statement>(
                connection, "SELECT presetID FROM main.presets WHERE lower(name)=lower(?1) AND name=?1 COLLATE NOCASE AND "
                            "format=?2 AND path=?3 ORDER BY name, presetID LIMIT 1;");
        GS_Sqlite::Statement& find = *presetFindStatement;
        // Rewound on every way out: a kept statement must not hold a read between calls.
        struct Rewind {
            GS_Sqlite::Statement& statement;
            ~Rewind() { statement.reset(); }
        } rewind{find};
        find.bind(1, name);
        find.bind(2, std::int64_t{formatFromExtension(extension)});
        find.bind(3, folder);
        if (!find.step()) return {0, false};
        return {find.isNull(0) ? -1 : find.getInt64(0), true};
    } catch (const std::runtime_error& error) {
        GS_STD::printf("sqlite error:%s\n", error.what());
        return {0, false};
    }
}

std::pair<std::int64_t, bool> Database::Impl::findPresetIdForFile(const boost::filesystem::path& path)
{
    const std::string folder = fsPathToDbPath(rootFolders, path.parent_path());
    if (folder.empty()) return {0, false};
    return findPresetId(path.stem().string(), path.extension().string(), folder);
}

bool Database::Impl::validateFolderCacheRoots(bool profile)
{
    std::unique_lock<std::mutex> guard(mutex, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    try {
        if (!connection.tableExists("dirCache", "table")) return true;
        GS_Sqlite::Statement root(connection, "SELECT fsPath FROM main.dirCache WHERE level=0");
        if (root.step() && root.getString(0) != "/") {
            root.reset();
            connection.execute("DELETE FROM dirCache");
            return true;
        }
    } catch (const std::runtime_error& error) {
        GS_STD::printf("sqlite error:%s\n", error.what());
        return true;
    }
    storedFolderCacheReady = false;
    restoreFolderCache(storedFolderCache, connection, profile);
    storedFolderCacheReady = true;
    return true;
}

}  // namespace GS_Presets
