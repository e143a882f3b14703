/*
 * Reads an NKS mapping file into the tag database's NKS tables. loadNKSMapping splits the mapped
 * file into lines and each line at its commas; lines setting the kind (Synth or FX) or the NKS
 * version update tagGlobals and the MappingReader's state, and every other line goes to mapLine.
 * mapLine checks the keyword and its argument count, checks the mapped NKS names against the
 * vocabulary for the current kind and version, and inserts the row through insert. Kind and
 * version must come before the first map keyword; each error is logged with its line and counted,
 * and loading goes on.
 */
#include "presets/GS_TagsDatabase.h"

#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/NKS_Vocabulary.h"

#include <regex>
#include <stdexcept>
#include <vector>

namespace GS_Tags {

namespace {

// An argument without the quote marks around it; shorter fields give an empty text.
std::string argument(const std::string& field)
{
    // Only the first and last characters are dropped, quote or not: a field "Bass" in quotes gives
    // Bass, so arguments must follow the comma directly.
    return field.size() < 2 ? std::string() : field.substr(1, field.size() - 2);
}

struct MappingReader {
    GS_Sqlite::Database& database;
    // kind 0 is Synth and 1 is FX; version 0 is 1.0 and 1 is 1.5, which holds until a line says
    // otherwise, matching what loadNKSMapping stores first.
    int kind = 0;
    int version = 1;
    bool kindGiven = false;
    bool versionGiven = false;
    // Whether the check for kind and version has run; it runs once, at the first recognised map
    // keyword.
    bool mapTested = false;
    int errors = 0;

    // format takes the line as %d and then text as %s.
    void error(int line, const char* format, const std::string& text)
    {
        GS_STD::printf(format, line, text.c_str());
        ++errors;
    }

    // Each Synth or FX line overwrites the kind in tagGlobals and for every line after it.
    void setKind(int value, const char* log)
    {
        kind = value;
        kindGiven = true;
        database.execute("UPDATE tagGlobals SET NKSKind=" + std::to_string(value) + ";");
        GS_STD::printf("%s", log);
    }

    void setVersion(int value, const char* log)
    {
        version = value;
        versionGiven = true;
        database.execute("UPDATE tagGlobals SET NKSVersion=" + std::to_string(value) + ";");
        GS_STD::printf("%s", log);
    }

    // Prepares, binds and (when the terms are known) steps one rule's insert; false logs `what`.
    void insert(int line, const char* sql, const std::vector<std::string>& values, bool known, const char* stepError,
                const char* sqlError, bool sqlErrorHasLine = true)
    {
        try {
            GS_Sqlite::Statement statement(database, sql);
            for (std::size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i) + 1, values[i]);
            // A row whose terms are not known is still prepared and bound, so its SQL errors are
            // reported, but it is never inserted.
            if (!known) return;
            const int result = statement.stepResult();
            // Any step result but 101 is logged with its code and counted.
            if (result != 101) {
                GS_STD::printf(stepError, line, result);
                ++errors;
            }
        } catch (const GS_Sqlite::sqlite_exception& failure) {
            // The Mode rule's message has no field for the line.
            if (sqlErrorHasLine)
                GS_STD::printf(sqlError, line, failure.what());
            else
                GS_STD::printf(sqlError, failure.what());
            ++errors;
        }
    }

    void mapLine(int line, const std::string& keyword, const std::vector<std::string>& fields);
};

void MappingReader::mapLine(int line, const std::string& keyword, const std::vector<std::string>& fields)
{
    struct Rule {
        const char* keyword;
        std::size_t minArguments, maxArguments;
    };
    static const Rule rules[] = {{"Category", 3, 4},  {"MonoCategory", 4, 4}, {"PolyCategory", 4, 4},
                                 {"Feature", 2, 2},   {"Application", 2, 2},  {"Character", 2, 2},
                                 {"CategoryMode", 3, 3}, {"Type", 2, 2},      {"Mode", 1, 1}};
    const Rule* rule = nullptr;
    for (const Rule& candidate : rules) {
        if (keyword == candidate.keyword) rule = &candidate;
    }
    // An unknown keyword is logged and skipped before the kind and version check, so it never sets
    // that check off.
    if (rule == nullptr) {
        error(line, "ERROR(line %d): keyword %s not recognized.", keyword);
        return;
    }
    // A missing kind or version is reported once, at the first recognised keyword; the line is
    // still mapped with the defaults, kind Synth and version 1.5.
    if (!mapTested) {
        if (!kindGiven) {
            GS_STD::printf("ERROR: NKSMap needs 'Synth' or 'FX' before map keywords.");
            ++errors;
        }
        mapTested = true;
        if (!versionGiven) {
            GS_STD::printf("ERROR: NKSMap needs 'NKSVersion=1.0' or 'NKSVersion=1.5' before map keywords.");
            ++errors;
        }
    }
    const std::size_t count = fields.size() - 1;
    // The message names the largest count: a Category line with two arguments is told it expects
    // 4, though 3 are accepted.
    if (count < rule->minArguments || count > rule->maxArguments) {
        GS_STD::printf("ERROR(line %d): keyword %s expects %d arguments.", line, keyword.c_str(),
                       static_cast<int>(rule->maxArguments));
        ++errors;
        return;
    }
    std::vector<std::string> a;
    for (std::size_t i = 1; i < fields.size(); ++i) a.push_back(argument(fields[i]));

    if (keyword == "Category" || keyword == "MonoCategory" || keyword == "PolyCategory") {
        // A three-argument Category leaves the NKS subtype empty; maptype is 0, 1 or 2 for
        // Category, MonoCategory and PolyCategory.
        if (a.size() == 3) a.emplace_back();
        const int maptype = keyword == "Category" ? 0 : keyword == "MonoCategory" ? 1 : 2;
        const bool known = NKS_isKnownSubType(a[2], a[3], kind, version);
        // An unknown NKS type is logged and counted; insert then prepares the row without
        // inserting it.
        if (!known) {
            GS_STD::printf("ERROR(%d): '%s':'%s' is not a correct NKS type! (mapped from '%s':'%s')", line, a[2].c_str(),
                           a[3].c_str(), a[0].c_str(), a[1].c_str());
            ++errors;
        }
        insert(line, "INSERT INTO NKSTypes(maptype,category,subcategory,type,subtype) VALUES(?,?,?,?,?);",
               {std::to_string(maptype), a[0], a[1], a[2], a[3]}, known,
               "ERROR(line %d): createTypeMap - query returned %d", "ERROR(line %d): createTypeMap - sqlite error:%s\n");
    } else if (keyword == "Feature" || keyword == "Application") {
        const bool feature = keyword == "Feature";
        // Feature is accepted only for kind 0 and Application only for any other kind; the wrong
        // one is refused without any insert, and the mode is checked against the vocabulary of the
        // keyword's own kind.
        if (feature != (kind == 0)) {
            error(line, feature ? "ERROR(line %d): used keyword %s in an effect! use 'Application' instead."
                                : "ERROR(line %d): used keyword %s in an effect! use 'Feature' instead.",
                  keyword);
            return;
        }
        const bool known = NKS_isKnownMode(a[1], feature ? 0 : 1, version);
        if (!known) {
            GS_STD::printf("ERROR(line %d): '%s' is not a correct NKS mode! (mapped from feature:'%s')", line,
                           a[1].c_str(), a[0].c_str());
            ++errors;
        }
        insert(line, "INSERT INTO NKSFeatureApplicationModes(feature,mode) VALUES(?,?);", a, known,
               "ERROR(line %d): createFeatureOrApplicationMap - query returned %d",
               "ERROR(line %d): createFeatureApplicationMap - sqlite error:%s\n");
    } else if (keyword == "Character") {
        const bool known = NKS_isKnownMode(a[1], kind, version);
        if (!known) {
            GS_STD::printf("ERROR(line %d): '%s' is not a correct NKS mode! (mapped from character:'%s')", line,
                           a[1].c_str(), a[0].c_str());
            ++errors;
        }
        insert(line, "INSERT INTO NKSCharacterModes(character,mode) VALUES(?,?);", a, known,
               "ERROR(line %d): createCharacterMap - query returned %d",
               "ERROR(line %d): createCharacterMap - sqlite error:%s\n");
    } else if (keyword == "CategoryMode") {
        const bool known = NKS_isKnownMode(a[2], kind, version);
        if (!known) {
            GS_STD::printf("ERROR(line %d): '%s' is not a correct NKS mode! (mapped from '%s':'%s')", line, a[2].c_str(),
                           a[0].c_str(), a[1].c_str());
            ++errors;
        }
        insert(line, "INSERT INTO NKSCategoryModes(category,subcategory,mode) VALUES(?,?,?);", a, known,
               "ERROR(line %d): createCategoryModeMap - query returned %d",
               "ERROR(line %d): createCategoryModeMap - sqlite error:%s\n");
    } else if (keyword == "Type") {
        const bool known = NKS_isKnownSubType(a[0], a[1], kind, version);
        if (!known) {
            GS_STD::printf("ERROR(line %d):  '%s':'%s' is not a correct predefined NKS type!", line, a[0].c_str(),
                           a[1].c_str());
            ++errors;
        }
        insert(line, "INSERT INTO NKSPreDefinedTypes(type,subtype) VALUES(?,?);", a, known,
               "ERROR(line %d): addPreDefinedType - query returned %d",
               "ERROR(line %d): addPreDefinedType - sqlite error:%s\n");
    } else {
        // A Mode line takes one argument, the mode itself.
        const bool known = NKS_isKnownMode(a[0], kind, version);
        if (!known) error(line, "ERROR(line %d): '%s' is not a correct predefinded NKS mode!", fields[1]);
        insert(line, "INSERT INTO NKSPreDefinedModes(mode) VALUES(?);", a, known,
               "ERROR(line %d): addPreDefinedMode - query returned %d\n", "Tags::addPreDefinedMode - sqlite error:%s\n",
               false);
    }
}

}  // namespace

void loadNKSMapping(const boost::filesystem::path& path, GS_Sqlite::Database& database)
{
    std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load(path, GS_FileView::kPresetFileCap);
    if (!view) throw std::runtime_error("can't read the NKS mapping file " + path.string());
    const std::string_view text(view->data(), view->size());
    // Version 1.5 is stored before reading, so a file without an NKSVersion line maps under 1.5;
    // the kind in tagGlobals is left as it was.
    database.execute("UPDATE tagGlobals SET NKSVersion=1;");

    // Fields are split at every comma, quoted or not, with nothing trimmed.
    static const std::regex comma("[,]");
    MappingReader reader{database};
    int lineNumber = 0;
    // at runs one past the text so that a last line without a line end is still read; each '\n' or
    // '\r' ends a line, and lineNumber counts every line, skipped ones too.
    for (std::size_t at = 0; at <= text.size(); ++lineNumber) {
        std::size_t end = text.find_first_of("\n\r", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string line(text.substr(at, end - at));
        at = end + 1;
        // Empty lines and lines starting with '/' are skipped.
        if (line.empty() || line.front() == '/') continue;
        const std::vector<std::string> fields(std::sregex_token_iterator(line.begin(), line.end(), comma, -1),
                                              std::sregex_token_iterator());
        const std::string& keyword = fields.front();
        // The setting lines match only as whole first fields: "Synth " with a trailing space is
        // taken for an unknown map keyword.
        if (keyword == "Synth")
            reader.setKind(0, "NKSMapping: Synth");
        else if (keyword == "FX")
            reader.setKind(1, "NKSMapping: FX");
        else if (keyword == "NKSVersion=1.0")
            reader.setVersion(0, "NKSMapping: NKS Version 1.0");
        else if (keyword == "NKSVersion=1.5")
            reader.setVersion(1, "NKSMapping: NKS Version 1.5");
        else
            reader.mapLine(lineNumber + 1, keyword, fields);
    }
    // Errors never stop the load; their count is logged once at the end.
    GS_STD::printf("nksmap file '%s' parsed with %d errors.", path.string().c_str(), reader.errors);
}

}  // namespace GS_Tags
