#include "presets/GS_PresetFileKinds.h"

#include "presets/GS_PresetFolderNames.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string product = "Quorivane";

TEST(PresetFileKinds, FormatsAndVisibleNames)
{
    struct Case {
        const char* name;
        int format;
    };
    const Case cases[] = {{"qvp", 1},          {".qvp", 1},       {"/a/b/Pad.qvp", 1}, {"QVP", 0},   {"Pad.QVP", 0},
                          {".aupreset", 3},    {"x.fxp", 4},      {"vstpreset", 5},    {"x.tfx", 7}, {"x.nksf", 0},
                          {"", 0},             {"Pad.qvp.bak", 0}};
    for (const Case& c : cases) EXPECT_EQ(GS_Presets::formatFromExtension(c.name), c.format) << c.name;

    struct Visible {
        const char* path;
        bool visible;
        bool patch;
    };
    const Visible names[] = {{"/p/Pad.qvp", true, true}, {"/p/._Pad.qvp", false, false}, {"/p/Pad.fxp", true, false},
                             {"", true, false},          {"/p/_x.qvp", true, true}};
    for (const Visible& v : names) {
        EXPECT_EQ(GS_Presets::isVisibleFileName(v.path), v.visible) << v.path;
        EXPECT_EQ(GS_Presets::isPatchFile(v.path), v.patch) << v.path;
    }
}

TEST(PresetFileKinds, ModulesAndProductsFromPresetLines)
{
    EXPECT_EQ(moduleFolderKind(""), 0);
    EXPECT_EQ(moduleFolderKind("main"), 3);
    EXPECT_EQ(moduleFolderKind("Tuning"), 6);
    EXPECT_EQ(moduleFolderKind("FDN"), 5);
    EXPECT_EQ(presetFolderNameForModuleShortName("main 2"), "main");
    EXPECT_EQ(presetFolderNameForModuleShortName("FDN/x"), "FDN");
    EXPECT_EQ(presetFolderNameForModuleShortName("AmpEnv3"), "Env");

    struct Case {
        const char* text;
        const char* module;
        const char* product;
    };
    const Case cases[] = {
        {"#cm=main 2\n#GS=Quorivane\n", "main", "Quorivane"},
        {"a=1\nM=Other\n#cm=FDN/1\r\n", "FDN", "Other"},
        {"#GS=Quorivane\r#cm=main", "", "Quorivane"},  // a value on the last line needs a break after it
        {"M=Top\n", "", ""},                           // "M=" counts only at the start of a later line
        {"#cm=", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string module = "stale";
        std::string found = "stale";
        GS_Parser::scanPatchProduct(c.text, module, found);
        EXPECT_EQ(module, c.module) << c.text;
        EXPECT_EQ(found, c.product) << c.text;
    }
}

std::string auPreset(const std::string& number)
{
    return "<dict>\n<key>subtype</key>\n<integer>" + number + "</integer>\n</dict>\n";
}

TEST(PresetFileKinds, AudioUnitPresetsByTheirSubtype)
{
    const std::string ours = std::to_string(('n' << 24) | ('l' << 16) | ('Q' << 8) | 'V');
    struct Case {
        std::string text;
        std::string expected;
        int type;
    };
    const Case cases[] = {
        {auPreset(ours), product, 4},
        {auPreset("1234"), product, 0},
        {auPreset("-" + ours), product, 0},
        {auPreset("99999999999999999999"), product, 0},
        {"<key>subtype</key><integer>" + ours, product, 0},  // the text ends inside the number
        {auPreset(ours), "Another", 0},
        {"<key>subtype</key>", product, 0},
    };
    for (const Case& c : cases) {
        GS_Parser::TypeScanResult result = GS_Parser::scanAUPresetSubtype(c.text, c.expected);
        EXPECT_EQ(result.type, c.type) << c.text;
        EXPECT_EQ(result.module, c.type == 4 ? "main" : "") << c.text;
    }
}

TEST(PresetFileKinds, PresetsAreAcceptedForTheirProductAndModule)
{
    const std::string mainPreset = "#cm=main\n#GS=Quorivane\n";
    struct Case {
        const char* path;
        std::string text;
        const char* module;
        int nks, host;
        int status;
        const char* detail;
    };
    const Case cases[] = {
        {"/p/a.qvp", mainPreset, "main", 0, 1, 0, ""},
        {"/p/a.QVP.bak", mainPreset, "main", 0, 1, 0, ""},
        {"/p/a.qvp", "#cm=main\n#GS=Other\n", "main", 0, 1, 1, "Other"},
        {"/p/a.qvp", "#cm=FDN\n#GS=Quorivane\n", "main", 0, 1, 2, "FDN"},
        {"/p/a.qvp", "#cm=FDN 2\n#GS=Quorivane\n", "FDN", 0, 1, 0, ""},
        {"/p/a.qvp", "#cm=FDN\n#GS=Other\n", "FDN", 0, 1, 2, "Other:FDN"},
        {"/p/a.fxp", "x\n#GS=Quorivane\n", "main", 0, 1, 0, ""},
        {"/p/a.fxp", "x\n#GS=Other\n", "main", 0, 1, 1, "Other"},
        {"/p/a.fxp", "x\n#GS=Quorivane\n", "main", 0, 0, 4, ""},
        {"/p/a.nksf", "x\n#GS=Quorivane\n", "main", 0, 1, 4, ""},
        {"/p/a.nksf", "x\n#GS=Quorivane\n", "main", 1, 0, 0, ""},
        {"/p/a.aupreset", auPreset("7"), "main", 0, 1, 1, ""},
        {"/p/a.tun", "", "Tuning", 0, 1, 0, ""},
        {"/p/a.tun", "", "main", 0, 1, 2, "Tuning"},
        {"/p/a.wav", "", "main", 0, 1, 4, ""},
    };
    for (const Case& c : cases) {
        GS_Parser::PresetTypeCheck check = GS_Parser::scanPresetType(c.path, c.text, product, c.module, c.nks, c.host);
        EXPECT_EQ(check.status, c.status) << c.path << " " << c.text;
        EXPECT_EQ(check.detail, c.detail) << c.path << " " << c.text;
    }
}

// Files from disk: an empty or missing file is refused with status 5 or kind 0, never an exception.
TEST(PresetFileKinds, FilesOnDisk)
{
    const boost::filesystem::path folder = gs::test::makeTempDir("kinds").string();
    gs::test::writeFile((folder / "Hall.qvp").string(), "/*@Meta\n*/\n#cm=main\n#GS=Quorivane\n");
    gs::test::writeFile((folder / "Other.qvp").string(), "#cm=FDN\n#GS=Quorivane\n");
    gs::test::writeFile((folder / "Empty.qvp").string(), "");
    gs::test::writeFile((folder / "Host.fxp").string(), "CcnK....#GS=Quorivane\n#cm=main\n");
    gs::test::writeFile((folder / "Song.MID").string(), "MThd");
    gs::test::writeFile((folder / "Set.nolt-soundset").string(), "PK");
    gs::test::writeFile((folder / "100%s {x}.zip").string(), "PK");
    gs::test::writeFile((folder / "notes.txt").string(), "text");

    struct Case {
        const char* name;
        int type;
    };
    const Case cases[] = {{"Hall.qvp", 3},         {"Other.qvp", 5},      {"Host.fxp", 4}, {"Song.MID", 7},
                          {"Set.nolt-soundset", 10}, {"100%s {x}.zip", 2}, {"notes.txt", 0}};
    for (const Case& c : cases) EXPECT_EQ(determinteTypeFromFile(folder / c.name, product).type, c.type) << c.name;
    EXPECT_EQ(determinteTypeFromFile(folder, product).type, 1);

    std::string log = gs::test::captureLog([&] {
        EXPECT_EQ(determinteTypeFromFile(folder / "Empty.qvp", product).type, 0);
        EXPECT_EQ(determinteTypeFromFile(folder / "100%s {x}.qvp", product).type, 0);
    });
    EXPECT_NE(log.find("ERROR: FileMap::Impl::load"), std::string::npos) << log;
    EXPECT_NE(log.find("Error(determinteTypeFromFile): can't find file path:" + (folder / "100%s {x}.qvp").string() + "\n"),
              std::string::npos)
        << log;

    log = gs::test::captureLog([&] {
        EXPECT_EQ(GS_Parser::scanPresetTypeOfFile(folder / "Empty.qvp", product, "main").status, 5);
        EXPECT_EQ(GS_Parser::scanPresetTypeOfFile(folder / "Missing.qvp", product, "main").status, 5);
    });
    EXPECT_NE(log.find("ERROR: FileMap::Impl::load"), std::string::npos);
    EXPECT_EQ(GS_Parser::scanPresetTypeOfFile(folder / "Hall.qvp", product, "main").status, 0);
    EXPECT_EQ(GS_Parser::scanPresetTypeOfFile(folder / "Other.qvp", product, "main").status, 2);
}

}  // namespace
