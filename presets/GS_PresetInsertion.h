#pragma once
// The meta-header delegate that fills a pending preset file's texts and tags while the file is
// parsed, for the full scan and for single insertions.
//
// Threads: the parsing thread (the scan thread, or the main thread for single files); one
// delegate per parse.

#include "presets/GS_MetaHeader.h"
#include "presets/GS_PresetDatabase.h"

namespace GS_Presets {

class PresetParseDelegate : public GS_Parser::Delegate {
public:
    PresetParseDelegate(Database::Impl& impl, Database::Impl::PendingFile& target) : impl(impl), target(target) {}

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

    void addTag(std::string_view key, std::string_view category, std::string_view value);

    Database::Impl& impl;
    Database::Impl::PendingFile& target;
    std::int64_t categoryID = 0;
    bool categoryFound = false;
    std::int64_t subCategoryID = 0;
    bool subCategoryFound = false;
    KeyKind keyKind = NoKey;
};

}  // namespace GS_Presets
