/*
 * Checks GS_Tags::loadNKSMapping, which reads a .nksmap text into the NKS tables of a tag database
 * and writes its kind and version to tagGlobals. LoadedMapping creates the database, writes the
 * given text to a file beside it and loads it with the log captured. The tests then count rows per
 * table and compare the whole log, which in each case here ends with the number of errors.
 */
#include "presets/GS_TagsDatabase.h"

#include "tests/presets/TagsDatabaseFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LoadedMapping {
    gs::test::TagsDatabase db{false};
    std::string path;
    std::string log;

    // The database is created before the load, since the loader writes into its tables.
    explicit LoadedMapping(const std::string& mapping)
    {
        GS_Tags::createTagDatabase(db.tags, "Quorivane_Presets");
        path = (db.folder / "Quorivane.nksmap").string();
        gs::test::writeFile(path, mapping);
        log = gs::test::captureLog([&] { GS_Tags::loadNKSMapping(path, db.tags); });
    }

    // The table and column names are the tests' own literals, pasted into the SQL.
    std::int64_t count(const char* table) { return db.tags.queryInt(std::string("SELECT count(*) FROM ") + table + ";"); }
    std::int64_t setting(const char* column) { return db.tags.queryInt(std::string("SELECT ") + column + " FROM tagGlobals;"); }
    std::string last() const { return "nksmap file '" + path + "' parsed with "; }
};

TEST(NksMappingFile, AnInstrumentFileWritesItsRules)
{
    // "Synth" sets kind 0 and "NKSVersion=1.5" sets version 1. Category and MonoCategory each add
    // an NKSTypes row, the MonoCategory row with maptype 1, and every other keyword adds one row
    // to its own table.
    LoadedMapping loaded("Synth\nNKSVersion=1.5\nCategory,'Bass','Sub','Bass','Synth'\nMonoCategory,'Bass','Sub','Bass','Line'\n"
                  "Feature,'Mono','Monophonic'\nCharacter,'Bright','Bright'\nCategoryMode,'Pad','Warm','Airy'\n"
                  "Type,'Synth Pad','Basic'\nMode,'Synthetic'\n");
    EXPECT_EQ(loaded.setting("NKSKind"), 0);
    EXPECT_EQ(loaded.setting("NKSVersion"), 1);
    EXPECT_EQ(loaded.count("NKSTypes"), 2);
    EXPECT_EQ(loaded.db.tags.queryInt("SELECT maptype FROM NKSTypes WHERE subtype='Line';"), 1);
    for (const char* table : {"NKSFeatureApplicationModes", "NKSCharacterModes", "NKSCategoryModes", "NKSPreDefinedTypes",
                              "NKSPreDefinedModes"})
        EXPECT_EQ(loaded.count(table), 1) << table;
    // Kind and version are echoed to the log as they are read, before the final count.
    EXPECT_EQ(loaded.log, "NKSMapping: Synth\nNKSMapping: NKS Version 1.5\n" + loaded.last() + "0 errors.\n");
}

TEST(NksMappingFile, CommentsOnly)
{
    // Lines starting with "/" are skipped, so both lines are comments; with no settings line, kind
    // and version keep the values set when the database was created.
    LoadedMapping loaded("// a comment\n/ another\n");
    EXPECT_EQ(loaded.setting("NKSVersion"), 1);
    EXPECT_EQ(loaded.setting("NKSKind"), 1) << "kept from the table's creation";
    EXPECT_EQ(loaded.count("NKSTypes"), 0);
    EXPECT_EQ(loaded.log, loaded.last() + "0 errors.\n");
}

// Each faulty line: its message with the line number, one error, no row.
TEST(NksMappingFile, FaultyLinesAreReportedAndSkipped)
{
    struct Case {
        const char* what;
        std::string mapping;
        std::string messages;
        int errors;
        const char* table;
        std::int64_t rows;
    };
    const std::string head = "FX\nNKSVersion=1.0\n";
    const Case cases[] = {
        {"keywords before kind and version", "Mode,'Synthetic'\n",
         "ERROR: NKSMap needs 'Synth' or 'FX' before map keywords.\n"
         "ERROR: NKSMap needs 'NKSVersion=1.0' or 'NKSVersion=1.5' before map keywords.\n",
         2, "NKSPreDefinedModes", 1},
        {"three arguments: an empty sub-type", head + "Category,'Hall','Big','Surround'\n", "", 0, "NKSTypes", 1},
        {"five arguments", head + "Category,'a','b','Reverb','Hall','x'\n",
         "ERROR(line 3): keyword Category expects 4 arguments.\n", 1, "NKSTypes", 0},
        {"a line starting with a blank", head + " Mode,'Vocal'\n", "ERROR(line 3): keyword  Mode not recognized.\n", 1,
         "NKSPreDefinedModes", 0},
        {"CRLF line numbers; the field keeps its quote marks", "FX\r\nNKSVersion=1.0\r\nMode,'Nope'\r\n",
         "ERROR(line 5): ''Nope'' is not a correct predefinded NKS mode!\n", 1, "NKSPreDefinedModes", 0},
        {"a feature in an effect", head + "Feature,'Mono','Bass'\n",
         "ERROR(line 3): used keyword Feature in an effect! use 'Application' instead.\n", 1,
         "NKSFeatureApplicationModes", 0},
        {"an application of an effect", head + "Application,'Low','Bass'\n", "", 0, "NKSFeatureApplicationModes", 1},
        {"an unknown type", head + "Category,'Hall','Big','Reverb','Plate'\n",
         "ERROR(3): 'Reverb':'Plate' is not a correct NKS type! (mapped from 'Hall':'Big')\n", 1, "NKSTypes", 0},
        {"an unknown predefined type", head + "Type,'Reverb','Nowhere'\n",
         "ERROR(line 3):  'Reverb':'Nowhere' is not a correct predefined NKS type!\n", 1, "NKSPreDefinedTypes", 0},
        {"empty fields", head + "Type,,'\n", "ERROR(line 3):  '':'' is not a correct predefined NKS type!\n", 1,
         "NKSPreDefinedTypes", 0},
        {"percent signs stay text", head + "Character,'100%s {x}','%d'\n",
         "ERROR(line 3): '%d' is not a correct NKS mode! (mapped from character:'100%s {x}')\n", 1, "NKSCharacterModes", 0},
    };
    for (const Case& c : cases) {
        LoadedMapping loaded(c.mapping);
        std::string expected = c.messages + loaded.last() + std::to_string(c.errors) + " errors.\n";
        // Only mappings that open with "FX" log their kind and version, and these lines come
        // before the case's messages.
        if (c.mapping.rfind("FX", 0) == 0) expected = "NKSMapping: FX\nNKSMapping: NKS Version 1.0\n" + expected;
        EXPECT_EQ(loaded.log, expected) << c.what;
        // A faulty line stores no row, so the count is 0 except in cases that end with no error
        // and in the first case.
        EXPECT_EQ(loaded.count(c.table), c.rows) << c.what;
    }
}

TEST(NksMappingFile, AMissingFileEndsTheLoad)
{
    gs::test::TagsDatabase db(false);
    GS_Tags::createTagDatabase(db.tags, "Quorivane_Presets");
    gs::test::captureLog([&] {
        // A missing file throws std::runtime_error rather than being logged and skipped.
        EXPECT_THROW(GS_Tags::loadNKSMapping((db.folder / "None.nksmap").string(), db.tags), std::runtime_error);
    });
}

}  // namespace
