#pragma once
// The meta-header delegate that fills a pending preset file's texts and tags while the file is
// parsed, for the full scan and for single insertions.
//
// Threads: the parsing thread (the scan thread, or the main thread for single files); one
// delegate per parse.

#include "presets/GS_MetaHeader.h"
#include "presets/GS_PresetDatabase.h"

#include <array>
#include <cstddef>
#include <map>
#include <tuple>

namespace GS_Presets {

// A real meta header is a few hundred bytes of a dozen entries. Reading one costs work per byte
// and per entry on whichever thread reads it (the main thread, for a file-system event), so a
// hostile header is cut short: at most this many bytes are looked at, and at most this many
// entries (keys, sub-categories and values) are taken; the preset keeps what came before.
inline constexpr std::size_t kMetaHeaderByteLimit = std::size_t{256} << 10;
inline constexpr int kMetaHeaderEntryLimit = 512;
// Log lines of one kind that one file may write; the rest are counted in one closing line.
inline constexpr int kHeaderLinesPerKind = 3;

// The answers of the tags database to the lookups of one scan: it does not change while the scan
// runs, so each group and tag name is asked once.
struct TagLookupMemo {
    std::map<std::tuple<std::string, std::int64_t, bool>, std::pair<std::int64_t, bool>> groups;
    std::map<std::pair<std::string, std::int64_t>, std::pair<std::int64_t, bool>> tags;
};

class PresetParseDelegate : public GS_Parser::Delegate {
public:
    // Tags are looked up on the Impl's connection and unknown ones counted in its dropTagCounts.
    PresetParseDelegate(Database::Impl& impl, Database::Impl::PendingFile& target)
        : PresetParseDelegate(impl, target, impl.connection, impl.dropTagCounts)
    {
    }
    // The scan looks up on its own connection and counts in its own table.
    PresetParseDelegate(Database::Impl& impl, Database::Impl::PendingFile& target, GS_Sqlite::Database& lookups,
                        std::map<std::string, int>& dropCounts, TagLookupMemo* memo = nullptr)
        : impl(impl), target(target), lookups(lookups), dropCounts(dropCounts), memo(memo)
    {
    }

    // Parses the meta header at the start of `size` bytes into the target, within the limits
    // above (a cut is logged), then logs how many of the file's lines were left out. The
    // delegate's own exceptions (favourites, a group mismatch, a failing lookup) pass through.
    void readHeader(const char* data, std::size_t size);

    // A preset must not define favourites: throws std::runtime_error.
    void defineFavourites(int count) override;
    void beginKey(std::string_view key) override;
    void addSubCategory(std::string_view key, std::string_view category, std::optional<std::string_view> alt) override;
    void addValue(std::string_view key, std::string_view category, std::string_view value,
                  std::optional<std::string_view> alt, int encoding) override;
    bool endHeader() override { return true; }
    bool acceptsSubCategory() override { return false; }
    bool requiresMetaTag() override { return true; }
    void setDisplaysGroups(bool) override {}
    std::optional<int> getFavouritesCount() override { return 0; }

private:
    enum KeyKind { NoKey = 0, AuthorKey = 1, UsageKey = 2, DescriptionKey = 3, BankKey = 4, TagKey = 5 };

    // The kinds of line a header can make the delegate write, each limited per file.
    enum LineKind { UnknownGroup, UnknownParentGroup, TagTwice, NoAuthor, NoBank, LineKinds };
    struct EntryLimitReached {};

    void addTag(std::string_view key, std::string_view category, std::string_view value);
    void log(LineKind kind, const std::string& line);
    // Counts one entry; throws EntryLimitReached past kMetaHeaderEntryLimit.
    void countEntry();

    Database::Impl& impl;
    Database::Impl::PendingFile& target;
    GS_Sqlite::Database& lookups;
    std::map<std::string, int>& dropCounts;
    TagLookupMemo* memo;

    std::pair<std::int64_t, bool> lookUpGroup(std::string_view name, std::int64_t parent, bool hasParent);
    std::pair<std::int64_t, bool> lookUpTag(std::string_view name, std::int64_t group);
    std::int64_t categoryID = 0;
    bool categoryFound = false;
    std::int64_t subCategoryID = 0;
    bool subCategoryFound = false;
    KeyKind keyKind = NoKey;
    std::array<int, LineKinds> linesWritten{};
    int linesLeftOut = 0;
    int entries = 0;
};

}  // namespace GS_Presets
