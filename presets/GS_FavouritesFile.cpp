/*
 * Reads and writes the JSON favourites document. Its header holds manufacturer, main product and
 * sub product, and under "tag-category-fav" it holds one array per mark, each entry naming a
 * preset by database folder, extension and name. Scanning returns the header and the mark names
 * found, and reports failures instead of throwing. Importing checks the header against the
 * expected product, then looks each entry up, sets its mark and counts the outcomes. Export and
 * the database's own copy of the marks both go through writeFavouritesMarks, and
 * restoreMarksFromCopy reads that copy back in one transaction; failures become messages, printed
 * or logged.
 */
#include "presets/GS_FavouritesFile.h"

#include "presets/GS_PresetFolderNames.h"
#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_PresetSchema.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace GS_Presets {

namespace {

using Json = nlohmann::json;

// Header member names shared by the scan, the import and the writer, so what is written is what
// the readers look for.
const std::string keyManufacturer = "manufacturer";
const std::string keyMainProduct = "main_product";
const std::string keySubProduct = "sub_product";

// The whole file as text; throws with the reason when it cannot be read.
std::string readWholeFile(const boost::filesystem::path& path)
{
    std::string refusal;
    // A missing file or one larger than kFavouritesFileCap (16 MiB) is refused; the refusal text
    // becomes the exception's message, which every caller folds into its own error text.
    std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load(path, kFavouritesFileCap, &refusal);
    if (!view) throw std::runtime_error(refusal);
    return std::string(view->data(), view->size());
}

Json parseDocument(std::string_view text)
{
    // Malformed text throws nlohmann::json::parse_error, which callers catch as std::exception.
    return Json::parse(text.begin(), text.end());
}

// A string member of an object; throws when the document is no object, the member is missing or
// it is not a string.
std::string stringMember(const Json& object, const std::string& key)
{
    // Example: {"manufacturer": 3} throws a type error here, which a scan reports in its error
    // field.
    return object.at(key).get<std::string>();
}

// The "tag-category-fav" object, or null when the document has none.
const Json* markMembers(const Json& document)
{
    if (!document.is_object()) return nullptr;
    auto found = document.find(std::string(favouritesFileKeys::tagCategoryFav));
    if (found == document.end()) return nullptr;
    // A present member of the wrong kind is an error, while a missing one only means no marks.
    if (!found->is_object()) throw std::runtime_error("tag-category-fav is not an object");
    return &*found;
}

// The text a mark is applied as in messages.
std::string appliedMarkText(std::int32_t mark)
{
    // Example: 0 gives "Junk" and 7 gives "Favourite 7"; used only in the import's not-found
    // message.
    return mark == 0 ? "Junk" : fmt::format("Favourite {}", mark);
}

}  // namespace

std::int32_t favouriteMarkOfName(const std::string& name)
{
    if (name == "Junk") return 0;
    // Only the exact name "Junk" or a name starting with "Favourite" and longer than ten bytes
    // qualifies; parsing starts at index 10, past "Favourite" and one separating byte. Example:
    // "Favourite 12" reads 1, then 2, and gives 12.
    if (name.rfind("Favourite", 0) != 0 || name.size() <= 10) return -1;
    // Further blanks and tab to carriage-return characters are skipped before an optional sign.
    std::size_t i = 10;
    while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r'))) ++i;
    bool negative = false;
    // Example: "Favourite -3" parses to -3 and so ends as -1.
    if (i < name.size() && (name[i] == '+' || name[i] == '-')) negative = name[i++] == '-';
    // Kept in 64 bits and cut off past 1000 so a long digit run cannot overflow: "Favourite 99999"
    // stops at 9999 and yields -1.
    std::int64_t number = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        number = number * 10 + (name[i] - '0');
        if (number > 1000) break;  // far beyond any mark
    }
    if (negative) number = -number;
    // Anything after the digits is ignored, so "Favourite 5x" gives 5; no digits at all leave 0
    // and hence -1.
    return number >= 1 && number <= 99 ? static_cast<std::int32_t>(number) : -1;
}

FavouritesFileInfo scanFavouritesText(std::string_view text, const std::string& source)
{
    FavouritesFileInfo info;
    try {
        // Each step can throw; the catch keeps the fields filled so far, so a file lacking only
        // sub_product still reports its manufacturer and main product.
        const Json document = parseDocument(text);
        info.manufacturer = stringMember(document, keyManufacturer);
        info.mainProduct = stringMember(document, keyMainProduct);
        info.subProduct = stringMember(document, keySubProduct);
        // Without the mark object the list stays empty and no error is set.
        if (const Json* members = markMembers(document)) {
            // A JSON object holds its members in byte order of their names.
            for (const auto& member : members->items()) info.marks.push_back(favouriteMarkOfName(member.key()));
        }
    } catch (const std::exception& error) {
        info.error = fmt::format("Error scanning favourites file {} - {}", source, error.what());
    }
    return info;
}

FavouritesFileInfo scanFavouritesFile(const boost::filesystem::path& path)
{
    std::string text;
    try {
        // A read failure gets the same message shape as a parse failure, so callers see one error
        // format.
        text = readWholeFile(path);
    } catch (const std::exception& error) {
        FavouritesFileInfo info;
        info.error = fmt::format("Error scanning favourites file {} - {}", path.string(), error.what());
        return info;
    }
    return scanFavouritesText(text, path.string());
}

void Database::Impl::writeFavouritesMarks(const boost::filesystem::path& path, const MarksCopyHeader& names,
                                          const std::vector<std::int32_t>& marks)
{
    // Built from scratch, so nothing of a previous file at the path survives.
    Json document = Json::object();
    document[std::string(favouritesFileKeys::fileType)] = std::string(favouritesFileKeys::favourites);
    document[keyManufacturer] = names.maker;
    document[keyMainProduct] = names.product;
    document[keySubProduct] = names.module;
    // Mark numbers index the group's tags directly: mark m is tags[m], and its tagID selects the
    // presets listed.
    const GS_Tags::TagGroup* group = favouritesGroup();
    for (const std::int32_t m : marks) {
        const std::int64_t tagID = group->tags[static_cast<std::size_t>(m)].tagID;
        // Set to an empty array before the query, so a mark with no presets still appears as an
        // empty list.
        Json& entries = document[std::string(favouritesFileKeys::tagCategoryFav)][favouriteMarkName(m)];
        entries = Json::array();
        // One entry per preset row carrying that tag, in the order the query returns them.
        for (const auto& row : queryPresetRows(makeTagPresetsQuery(tagID, true, std::nullopt))) {
            entries.push_back({{std::string(favouritesFileKeys::dbPath), row->dbFolder},
                               {std::string(favouritesFileKeys::extension), row->extension},
                               {std::string(favouritesFileKeys::name), row->name}});
        }
    }
    // Names from the file system need not be UTF-8: such bytes are replaced, the rest written.
    const std::string text = document.dump(4, ' ', false, Json::error_handler_t::replace) + "\n";
    // Write failures propagate: writeFavouritesFile catches GS_FileReplace::CannotCreate for its
    // own message, and writeMarksCopy logs any exception.
    GS_FileReplace::replaceWithText(path, text);
}

void Database::Impl::writeFavouritesFile(const boost::filesystem::path& path, const std::string& maker,
                                         const std::string& product, const std::string& module,
                                         std::optional<std::int32_t> mark)
{
    try {
        const GS_Tags::TagGroup* group = favouritesGroup();
        // Without a favourites group count is 0, so any asked mark is refused and an export of all
        // marks writes only the header.
        const std::int32_t count = group != nullptr ? static_cast<std::int32_t>(group->tags.size()) : 0;
        std::vector<std::int32_t> marks;
        if (mark) {
            if (*mark < 0 || *mark >= count) throw std::runtime_error(fmt::format("there is no favourite mark {}", *mark));
            marks.push_back(*mark);
        } else {
            // A full export starts at 1, leaving mark 0 (Junk) out, whereas writeMarksCopy
            // includes it.
            for (std::int32_t m = 1; m < count; ++m) marks.push_back(m);
        }
        writeFavouritesMarks(path, {maker, product, module}, marks);
    } catch (const GS_FileReplace::CannotCreate&) {
        // Failures are printed and not thrown, so the caller cannot tell from the call whether the
        // file was written.
        GS_STD::printf("%s", fmt::format("ERROR: Could not open/create file at '{}'", path.string()).c_str());
    } catch (const std::exception& error) {
        GS_STD::printf("%s", fmt::format("Error writing favourties file to {} - {}", path.string(), error.what()).c_str());
    }
}

boost::filesystem::path Database::Impl::marksCopyPath() const
{
    const std::string name = connection.fileName();
    // An empty file name from the connection falls back to standsInFor; when that is empty too,
    // there is no copy path.
    const boost::filesystem::path file = name.empty() ? standsInFor : boost::filesystem::path(name);
    if (file.empty()) return {};
    // The copy sits beside the database under the same stem: "/a/presets.db" gives "/a/presets"
    // followed by the favourites extension.
    return file.parent_path() / (file.stem().string() + std::string(favouritesFileKeys::fileExtension));
}

void Database::Impl::writeMarksCopy()
{
    const boost::filesystem::path path = marksCopyPath();
    // The error code keeps is_directory from throwing; a failed check counts as no folder.
    boost::system::error_code gone;
    // A database folder taken away meanwhile keeps no copy; nor does a database in memory.
    if (!marksChanged || path.empty() || connection.fileName().empty() ||
        !boost::filesystem::is_directory(path.parent_path(), gone))
        return;
    // Cleared before writing, so a failed write is logged once and not tried again until the marks
    // change anew.
    marksChanged = false;
    try {
        const GS_Tags::TagGroup* group = favouritesGroup();
        std::vector<std::int32_t> marks;
        // Starts at 0, so Junk marks are kept in the copy too.
        for (std::int32_t m = 0; group != nullptr && m < static_cast<std::int32_t>(group->tags.size()); ++m)
            marks.push_back(m);
        writeFavouritesMarks(path, marksCopyHeader, marks);
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: the copy of the favourite marks {} could not be written - {}", path.string(),
                            error.what()));
    }
}

void Database::Impl::restoreMarksFromCopy()
{
    const boost::filesystem::path path = marksCopyPath();
    boost::system::error_code missing;
    // No copy is the common case and returns silently; with the error code exists() does not
    // throw.
    if (path.empty() || !boost::filesystem::exists(path, missing)) return;
    try {
        const Json document = parseDocument(readWholeFile(path));
        const Json* members = markMembers(document);
        // Adds connection.changes() after each step, so it counts only rows the insert actually
        // changed, not entries read.
        std::int64_t rows = 0;
        // All inserts share one transaction that is committed only after every entry was read; an
        // exception skips commit() and goes to the log.
        GS_Sqlite::Transaction transaction(connection);
        GS_Sqlite::Statement insert(connection, schema::dumpMarkOfUnmarked);
        // A copy without a mark object iterates over this empty object and commits no rows.
        const Json none = Json::object();
        for (const auto& member : (members != nullptr ? *members : none).items()) {
            const std::int32_t mark = favouriteMarkOfName(member.key());
            // Unknown names and non-array values are passed over instead of ending the restore,
            // unlike the import, which throws on a non-array mark.
            if (mark < 0 || !member.value().is_array()) continue;
            for (const Json& entry : member.value()) {
                const int format = formatFromExtension(stringMember(entry, std::string(favouritesFileKeys::extension)));
                // Extensions formatFromExtension does not know (0) are skipped, but a missing or
                // non-string member still throws and ends the restore.
                if (format == 0) continue;
                insert.bind(1, stringMember(entry, std::string(favouritesFileKeys::dbPath)));
                insert.bind(2, stringMember(entry, std::string(favouritesFileKeys::name)));
                insert.bind(3, std::int64_t{format});
                insert.bind(4, std::int64_t{mark});
                insert.step();
                // reset() readies the same prepared statement for the next entry's bindings.
                insert.reset();
                rows += connection.changes();
            }
        }
        transaction.commit();
        logLine(fmt::format("the favourite marks are taken back from {}: {} presets.", path.string(), rows));
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: the favourite marks could not be taken back from {} - {}", path.string(),
                            error.what()));
    }
}

FavouritesImportResult Database::Impl::importFavouritesFile(const boost::filesystem::path& path,
                                                            const std::string& maker, const std::string& product,
                                                            const std::string& module,
                                                            std::optional<std::int32_t> fromMark,
                                                            std::optional<std::int32_t> toMark)
{
    std::string text;
    try {
        text = readWholeFile(path);
    } catch (const std::exception& error) {
        FavouritesImportResult result;
        result.message = fmt::format("Error reading favourites file {} - {}", path.string(), error.what());
        return result;
    }
    return importFavouritesText(text, path.string(), maker, product, module, fromMark, toMark);
}

FavouritesImportResult Database::Impl::importFavouritesText(std::string_view text, const std::string& source,
                                                            const std::string& maker, const std::string& product,
                                                            const std::string& module,
                                                            std::optional<std::int32_t> fromMark,
                                                            std::optional<std::int32_t> toMark)
{
    FavouritesImportResult result;
    try {
        const Json document = parseDocument(text);
        const std::string fileMaker = stringMember(document, keyManufacturer);
        // The header is compared in the order manufacturer, main product, sub product; the first
        // mismatch returns its message with zero counts and no marks, before anything is set.
        if (fileMaker != maker) {
            result.message = fmt::format("manufacturer is {}, but expected {}.", fileMaker, maker);
            return result;
        }
        const std::string fileProduct = stringMember(document, keyMainProduct);
        if (fileProduct != product) {
            result.message = fmt::format("main product is {}, but expected {}.", fileProduct, product);
            return result;
        }
        const std::string fileModule = stringMember(document, keySubProduct);
        if (fileModule != module) {
            result.message = fmt::format("sub product is {}, but expected {}.", fileModule, module);
            return result;
        }

        const GS_Tags::TagGroup* group = favouritesGroup();
        const std::int32_t count = group != nullptr ? static_cast<std::int32_t>(group->tags.size()) : 0;
        // Both marks are checked before any preset is touched, so an out-of-range toMark fails the
        // import without marking anything.
        for (const std::optional<std::int32_t>& asked : {fromMark, toMark}) {
            if (asked && (*asked < 0 || *asked >= count))
                throw std::runtime_error(fmt::format("there is no favourite mark {}", *asked));
        }
        std::vector<std::int32_t> marks;
        // A given fromMark imports only that mark; otherwise every mark from 0 (Junk) up is looked
        // for, unlike the full export, which writes from 1.
        if (fromMark) {
            marks.push_back(*fromMark);
        } else {
            for (std::int32_t m = 0; m < count; ++m) marks.push_back(m);
        }

        const Json* members = markMembers(document);
        for (const std::int32_t mark : marks) {
            // A file without the mark object imports nothing and reports no error.
            if (members == nullptr) break;
            auto member = members->find(favouriteMarkName(mark));
            if (member == members->end()) continue;
            // A missing mark is skipped, but a present one that is no array fails the import.
            if (!member->is_array()) throw std::runtime_error(favouriteMarkName(mark) + " is not an array");
            result.marks.push_back(mark);
            // toMark retargets every imported entry: fromMark 3 with toMark 0 makes the file's
            // "Favourite 3" presets Junk, and without fromMark every mark in the file ends as
            // toMark.
            const std::int32_t applied = toMark ? *toMark : mark;
            for (const Json& entry : *member) {
                const std::string folder = stringMember(entry, std::string(favouritesFileKeys::dbPath));
                const std::string name = stringMember(entry, std::string(favouritesFileKeys::name));
                const std::string extension = stringMember(entry, std::string(favouritesFileKeys::extension));
                // Presets are matched by name, extension and database folder, in the file's own
                // entry order.
                const auto [presetID, found] = findPresetId(name, extension, folder);
                if (!found) {
                    GS_STD::printf("%s", fmt::format("Error: file '{}/{}{}' not found. Can not apply {}.", folder, name,
                                                     extension, appliedMarkText(applied))
                                             .c_str());
                    ++result.notFound;
                } else if (getFavourite(presetID) == applied) {
                    // A preset already carrying the applied mark is counted but not set again.
                    ++result.alreadyMarked;
                } else {
                    setFavourite(presetID, applied);
                    ++result.marked;
                }
            }
        }
    } catch (const std::exception& error) {
        // Marks set before the failure stay set; the counts are not reported.
        result = FavouritesImportResult{};
        result.message = fmt::format("Error reading favourites file {} - {}", source, error.what());
    }
    return result;
}

}  // namespace GS_Presets
