// The preset browser's questions on a database of 10,000 presets: the rows of one tag, of one
// folder and its sub-folders, one preset by name, a count without junk, and every row. The
// database is generated once per process in a folder under TMPDIR (rows written directly: 50
// banks of 4 folders, two category tags and one character per preset, about 5 % junk) and
// removed at exit. Targets: each single question under 5 ms, the all-field text search in either
// form under 10 ms, listing every row under 30 ms.

#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetQueries.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_Search.h"
#include "presets/GS_TagsDatabase.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int presetCount = 10000;

class GeneratedDatabase {
public:
    GeneratedDatabase()
    {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary != nullptr ? temporary : "/tmp") + "/gs-presets-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        buildTags();
        database = std::make_unique<GS_Presets::Database>((folder / "Quorivane_Presets.presetsdb").string());
        GS_Presets::Database::Impl& impl = *database->impl;
        impl.connection.execute(GS_Presets::schema::presetsTables);
        GS_Presets::schema::createGlobals(impl.connection, 1);
        GS_Sqlite::Statement attach(impl.connection, "ATTACH DATABASE ?1 AS tagsDB;");
        attach.bind(1, (folder / "Quorivane.tagsdb").string());
        attach.step();
        impl.tagDescription.load(impl.connection);
        impl.addRootFolder("/User", (folder / "Presets").string());
        fillRows(impl);
    }

    ~GeneratedDatabase()
    {
        database.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    GS_Presets::Database::Impl& impl() { return *database->impl; }

private:
    void buildTags()
    {
        GS_Sqlite::Database tags((folder / "Quorivane.tagsdb").c_str());
        GS_Tags::createTagDatabase(tags, "Quorivane_Presets");
        GS_Tags::DatabaseCreationDelegate delegate(tags);
        const std::string definition = "Favourites: 16\nCategories:\n'Hall:Big, Hall:Dark, Room:Small, Room:Wood, "
                                       "Plate:Bright, Plate:Metal, Space:Endless, Space:Shimmer'\n"
                                       "Features:\n'Mono, Stereo'\nCharacter:\n'Warm, Cold, Wide, Close'\n";
        GS_Parser::parse(definition.data(), definition.size(), delegate);
    }

    static void fillRows(GS_Presets::Database::Impl& impl)
    {
        GS_Sqlite::Transaction transaction(impl.connection);
        GS_Sqlite::Statement row(impl.connection,
                                 "INSERT INTO presets VALUES(?1, ?2, 1, ?3, 1700000000, ?4, ?5, 'Play it softly.', ?6);");
        GS_Sqlite::Statement tag(impl.connection, "INSERT INTO tagMap VALUES(?1, ?2);");
        const std::string description(200, 'd');
        for (std::int64_t id = 0; id < presetCount; ++id) {
            const int bank = static_cast<int>(id % 50);
            row.bind(1, id);
            row.bind(2, fmt::format("Preset {:05}", id));
            row.bind(3, fmt::format("/User/Bank{:02}/Folder{}", bank, id % 4));
            row.bind(4, fmt::format("Author {}", id % 17));
            row.bind(5, description);
            row.bind(6, fmt::format("Bank {:02}", bank));
            row.step();
            row.reset();
            // Two category tags (sub-groups 2 .. 5 hold tags g*10000 + 0 .. 2), one character.
            const std::int64_t tags[] = {(2 + id % 4) * 10000 + 1 + id % 2, (2 + (id + 1) % 4) * 10000 + 2,
                                         70000 + id % 4, id % 20 == 0 ? 0 : -1};
            for (std::int64_t tagID : tags) {
                if (tagID < 0) continue;
                tag.bind(1, id);
                tag.bind(2, tagID);
                tag.step();
                tag.reset();
            }
        }
        transaction.commit();
        impl.connection.execute("ANALYZE;");
    }

    std::filesystem::path folder;
    std::unique_ptr<GS_Presets::Database> database;
};

GeneratedDatabase& generated()
{
    static GeneratedDatabase database;
    return database;
}

void runRows(benchmark::State& state, const GS_Presets::SqlQuery& query)
{
    GS_Presets::Database::Impl& impl = generated().impl();
    std::size_t rows = 0;
    for (auto _ : state) {
        GS_Presets::PresetRows found = impl.queryPresetRows(query);
        rows = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_PresetDatabase_TagQuery(benchmark::State& state)
{
    runRows(state, GS_Presets::makeTagPresetsQuery(20001, false, std::nullopt));
}
BENCHMARK(BM_PresetDatabase_TagQuery)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_FolderQuery(benchmark::State& state)
{
    runRows(state, GS_Presets::makePresetListQuery({}, false, std::string("/User/Bank07")));
}
BENCHMARK(BM_PresetDatabase_FolderQuery)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_NameQuery(benchmark::State& state)
{
    GS_Presets::Database::Impl& impl = generated().impl();
    for (auto _ : state) benchmark::DoNotOptimize(impl.findPresetId("preset 04711", ".qvp", "/User/Bank11/Folder3"));
}
BENCHMARK(BM_PresetDatabase_NameQuery)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_CountQuery(benchmark::State& state)
{
    GS_Presets::Database::Impl& impl = generated().impl();
    const GS_Presets::SqlQuery count = GS_Presets::makePresetCountQuery({}, false, std::string("/User"));
    for (auto _ : state) benchmark::DoNotOptimize(impl.queryCount(count));
}
BENCHMARK(BM_PresetDatabase_CountQuery)->Unit(benchmark::kMillisecond);

// The all-field text search of a search folder: one normal form for ASCII text, two when the
// text holds a letter that composes differently.
GS_Presets::SqlQuery textSearch(const std::string& text)
{
    return GS_Presets::makePresetListQuery(GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(text)), false,
                                           std::nullopt);
}

void BM_PresetDatabase_TextSearchOneForm(benchmark::State& state)
{
    runRows(state, textSearch("hall"));
}
BENCHMARK(BM_PresetDatabase_TextSearchOneForm)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_TextSearchTwoForms(benchmark::State& state)
{
    runRows(state, textSearch("caf\xC3\xA9"));
}
BENCHMARK(BM_PresetDatabase_TextSearchTwoForms)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_ListEveryRow(benchmark::State& state)
{
    runRows(state, GS_Presets::makePresetListQuery({}, true, std::nullopt));
    state.SetItemsProcessed(state.iterations() * presetCount);
}
BENCHMARK(BM_PresetDatabase_ListEveryRow)->Unit(benchmark::kMillisecond);

}  // namespace
