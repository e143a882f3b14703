// The fuzz target over the two readers of outside text in the preset database's searches: the
// search text to SQL path and the favourites file reader.
//
// Input beginning with "F": the rest is a favourites file, scanned and imported into a small
// database. Any other input is a search text: it is read as the user's input of a search item,
// tokenized and turned into a condition, which must hold only the program's own SQL words (every
// byte of the text is a bound parameter), must have one "?" per parameter, and must prepare when
// wrapped in parentheses the way the search folders wrap it, and must list the same rows with and
// without its questions to the text index; the display texts are made too.
// A finding aborts.
//
// Each input's cost is kept to its own work: the database is made once per process (the marks
// an import sets are rolled back after each input), the statements of the checks are kept
// across inputs by their text (SQL made only of the program's words repeats from input to
// input) with their plans, and SQLite's small allocations come from a large lookaside of the connection rather
// than from the sanitizer's allocator one by one.
//
// Built as an ordinary function into gs_presets_tests, which replays the checked-in corpus through
// it; with clang and GS_SEARCH_FUZZER it becomes a libFuzzer program.

#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_FavouritesFile.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_Search.h"
#include "presets/GS_TagsDatabase.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gs::test {

namespace {

const char* const searchFuzzTagDefinition = "Favourites: 4\nCategories:\n'Pads:Soft, Pads:Warm/Cosy, Bass:Sub'\n"
                                            "Features:\n'Mono/Monophonic'\nCharacter:\n'Bright, Dark/Cosy'\n";

// A database with the tag vocabulary of the tests and a few presets, made once per process in a
// folder under TMPDIR that is removed at exit.
struct FuzzDatabase {
    std::filesystem::path folder;
    std::unique_ptr<GS_Presets::Database> database;

    FuzzDatabase()
    {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary != nullptr ? temporary : "/tmp") + "/gs-search-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        {
            GS_Sqlite::Database tags((folder / "Quorivane_Presets.tagsdb").c_str());
            GS_Tags::createTagDatabase(tags, "Quorivane_Presets");
            GS_Tags::DatabaseCreationDelegate delegate(tags);
            GS_Parser::parse(searchFuzzTagDefinition, std::char_traits<char>::length(searchFuzzTagDefinition), delegate);
        }
        database = std::make_unique<GS_Presets::Database>(":memory:");
        GS_Presets::Database::Impl& impl = *database->impl;
        // Room for the parser's and the statements' small allocations of one input; SQLite
        // refuses the change while lookaside memory is in use, and the checks then simply cost
        // more.
        if (sqlite3_db_config(impl.connection.handle(), SQLITE_DBCONFIG_LOOKASIDE, nullptr, 1200, 4096) != SQLITE_OK)
            std::fprintf(stderr, "search fuzz: SQLite kept its default lookaside\n");
        // A LIKE whose pattern is a parameter would otherwise have SQLite prepare the statement
        // again at every step after a new binding, to plan for that pattern; the kept statements
        // keep one plan, and the rows they list are the same.
        sqlite3_db_config(impl.connection.handle(), SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
        impl.connection.execute(GS_Presets::schema::presetsTables);
        GS_Presets::schema::createGlobals(impl.connection, 1700000000);
        GS_Sqlite::Statement attach(impl.connection, "ATTACH DATABASE ?1 AS tagsDB;");
        attach.bind(1, (folder / "Quorivane_Presets.tagsdb").string());
        attach.step();
        impl.tagDescription.load(impl.connection);
        impl.addRootFolder("/User", (folder / "Presets").string());
        impl.connection.execute("INSERT INTO presets VALUES(1, 'Warm Hall', 1, '/User/Pads', 1, 'Ada', 'soft', 'x', "
                                "'Factory');INSERT INTO presets VALUES(2, 'Junk', 1, '/Other', 1, '', '', '', '');"
                                "INSERT INTO tagMap VALUES(2, 0);");
    }

    ~FuzzDatabase()
    {
        database.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

FuzzDatabase& fuzzDatabase()
{
    static FuzzDatabase instance;
    return instance;
}

// Rewinds a kept statement when its use ends, so that no read stays open into the next input's
// savepoint.
struct Rewind {
    GS_Sqlite::Statement& statement;
    ~Rewind() { statement.reset(); }
};

// The statements of the checks, by their SQL text, kept across inputs; a text seen for the first
// time is prepared by `prepareQuery`. The cache is emptied when it has grown to 512 texts. The
// parameters of `query` are bound afresh each time.
GS_Sqlite::Statement& keptStatement(GS_Sqlite::Database& connection, const GS_Presets::SqlQuery& query)
{
    static std::map<std::string, GS_Sqlite::Statement> kept;
    auto found = kept.find(query.text);
    if (found == kept.end()) {
        if (kept.size() >= 512) kept.clear();
        found = kept.emplace(query.text, GS_Presets::prepareQuery(connection, query)).first;
        return found->second;
    }
    found->second.reset();
    for (std::size_t i = 0; i < query.parameters.size(); ++i)
        found->second.bind(static_cast<int>(i) + 1, query.parameters[i]);
    return found->second;
}

[[noreturn]] void finding(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "search fuzz finding: %s: %s\n", what, detail.c_str());
    std::abort();
}

void checkCondition(const GS_Presets::SqlQuery& condition, GS_Sqlite::Database& connection)
{
    const std::string& text = condition.text;
    if (text.empty()) {
        if (!condition.parameters.empty()) finding("parameters without a condition", text);
        return;
    }
    // Only the program's own SQL words, whatever the search text held.
    static const std::set<std::string> words = {"AND", "OR", "NOT", "LIKE", "ESCAPE", "'\\'", "?", "name",
                                                "author", "desc", "use", "bank"};
    std::string word;
    std::size_t placeholders = 0;
    auto endWord = [&] {
        if (word.empty()) return;
        if (words.count(word) == 0) finding("foreign word in a condition", text);
        if (word == "?") ++placeholders;
        word.clear();
    };
    for (const char c : text) {
        if (c == ' ' || c == '(' || c == ')') {
            endWord();
        } else {
            word += c;
        }
    }
    endWord();
    if (placeholders != condition.parameters.size()) finding("placeholders and parameters differ", text);

    // The search folders' wrapping: the condition may neither break out of it nor fail to prepare.
    const std::string query = "SELECT COUNT(p.presetID) FROM main.presets p WHERE p.path = '/User/Pads' AND "
                              "p.presetID IN (SELECT presetID FROM main.presets WHERE " + text + " );";
    try {
        GS_Sqlite::Statement& statement = keptStatement(connection, {query, {}});
        const Rewind rewind{statement};
        if (sqlite3_bind_parameter_count(statement.handle()) != static_cast<int>(condition.parameters.size()))
            finding("bound parameters differ", text);
        for (std::size_t i = 0; i < condition.parameters.size(); ++i)
            statement.bind(static_cast<int>(i) + 1, condition.parameters[i]);
        // A pattern beyond SQLite's LIKE limit fails at the step: no rows, as the lists treat it.
        if (statement.stepResult() == SQLITE_ROW && statement.getInt64(0) > 1) finding("rows outside the folder", text);
    } catch (const GS_Sqlite::sqlite_exception& error) {
        finding(error.what(), query);
    }

    // With its questions to the text index the list gives the rows of the condition alone, and
    // the index takes every question (a LIKE pattern beyond SQLite's limit fails either way).
    auto presetIDs = [&connection](const GS_Presets::SqlQuery& asked) {
        std::vector<std::int64_t> ids;
        GS_Sqlite::Statement& rows =
            keptStatement(connection, GS_Presets::makePresetListQuery(asked, true, std::nullopt));
        const Rewind rewind{rows};
        while (rows.step()) ids.push_back(rows.getInt64(0));
        return ids;
    };
    GS_Presets::SqlQuery likeAlone = condition;
    likeAlone.textCandidates.clear();
    std::vector<std::int64_t> expected;
    try {
        expected = presetIDs(likeAlone);
    } catch (const GS_Sqlite::sqlite_exception&) {
        return;
    }
    try {
        if (presetIDs(condition) != expected) finding("the text index changed the rows", text);
    } catch (const GS_Sqlite::sqlite_exception& error) {
        finding(error.what(), text);
    }
}

void searchText(const std::string& text)
{
    GS_Presets::Database::Impl& impl = *fuzzDatabase().database->impl;
    GS_Presets::SearchItem item;
    item.set(text, {}, {}, impl.tagDescription);
    checkCondition(GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(text)), impl.connection);
    checkCondition(GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(item.searchString)), impl.connection);
    bool before = true;
    const std::string tags = GS_Presets::buildTagCondition(item, impl.tagDescription, 0, false, before);
    for (const char c : tags) {
        // Tag conditions are made of numbers and the program's words only.
        if (c == '\'' || c == '"' || c == ';') finding("quote in a tag condition", tags);
    }
    (void)GS_Presets::describeSearch(item, impl.tagDescription, 0);
    (void)GS_Presets::describeSearch(item, impl.tagDescription, 1);
}

void favouritesText(const std::string& text)
{
    GS_Presets::Database::Impl& impl = *fuzzDatabase().database->impl;
    (void)GS_Presets::scanFavouritesText(text, "fuzz");
    // The marks an import sets are taken back after the input, so that no input meets the marks
    // of the ones before it and the database does not grow from run to run.
    impl.connection.execute("SAVEPOINT fuzzInput;");
    (void)impl.importFavouritesText(text, "fuzz", "nolt", "Quorivane", "Quorivane", std::nullopt, std::nullopt);
    (void)impl.importFavouritesText(text, "fuzz", "nolt", "Quorivane", "Quorivane", 1, 2);
    impl.connection.execute("ROLLBACK TO fuzzInput; RELEASE fuzzInput;");
}

}  // namespace

}  // namespace gs::test

// libFuzzer calls this once before the first input: the log is switched off, so that each run
// costs the reading and not the writing of its log lines.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GS_STD::setLogSink(GS_STD::discardLog);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    if (!input.empty() && input.front() == 'F')
        gs::test::favouritesText(input.substr(1));
    else
        gs::test::searchText(input);
    return 0;
}
