#pragma once
// The favourites file (".nolt-fav"): a JSON document through which users export the presets of
// one favourite mark, or of all of them, and import them again into the same product. This header
// holds its two results and the reader of its header and marks; the export and the import are
// operations of the preset database (GS_PresetDatabase.h).
//
// Threads: any (the reader touches no database). Never the audio thread.

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GS_Presets {

struct FavouritesFileInfo {
    std::string manufacturer;
    std::string mainProduct;
    std::string subProduct;
    // One per member of "tag-category-fav", in byte order of the member names: 0 "Junk",
    // 1 .. 99 "Favourite <n>", -1 any other name.
    std::vector<std::int32_t> marks;
    std::optional<std::string> error;  // present when the file could not be read
};

struct FavouritesImportResult {
    std::vector<std::int32_t> marks;  // the marks looked for that the file holds, in that order
    std::int32_t alreadyMarked = 0;
    std::int32_t notFound = 0;
    std::int32_t marked = 0;
    std::optional<std::string> message;  // present when the file was refused or unreadable
};

// The largest favourites file read.
inline constexpr std::uint64_t kFavouritesFileCap = std::uint64_t{16} << 20;

// Reads the header and the marks of a favourites file; failures (missing or unreadable file,
// malformed JSON, a header member missing or not a string) end up in `error`, never thrown or
// logged. The fields read before a failure keep their values.
FavouritesFileInfo scanFavouritesFile(const boost::filesystem::path& path);
// The same over a document in memory; `source` names it in the error.
FavouritesFileInfo scanFavouritesText(std::string_view text, const std::string& source);
// The mark of a "tag-category-fav" member name.
std::int32_t favouriteMarkOfName(const std::string& name);

}  // namespace GS_Presets
