/*
 * Tests the parser and the writer for preset meta headers. Recorder turns each delegate callback
 * into a string, and parsed runs one text through a fresh Recorder, so each parse can be compared
 * with an expected list of calls. The grammar tests cover call order, the tag variants and the
 * encoding each reports, escapes, comments, category lists and cut-off input. The writer fixture
 * builds a small tag description; its tests check the exact text that writeMetaHeader produces,
 * that the preset body survives repeated rewrites, and that files which cannot be read stay
 * unchanged.
 */
#include "presets/GS_MetaHeader.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Writes down every call, with its arguments, in order.
class Recorder : public GS_Parser::Delegate {
public:
    explicit Recorder(bool subCategories = false, bool requiresTag = true)
        : subCategories(subCategories), requiresTag(requiresTag)
    {
    }
    void defineFavourites(int count) override { calls.push_back("favourites " + std::to_string(count)); }
    void beginKey(std::string_view key) override { calls.push_back("key " + std::string(key)); }
    void addSubCategory(std::string_view key, std::string_view category, std::optional<std::string_view> alt) override
    {
        calls.push_back("sub " + std::string(key) + "|" + std::string(category) + altText(alt));
    }
    void addValue(std::string_view key, std::string_view category, std::string_view value,
                  std::optional<std::string_view> alt, int encoding) override
    {
        // Recorded as key|category|value[/alt]|encoding, with the category empty for keys that
        // have none, for example "value Bank||Factory|3".
        calls.push_back("value " + std::string(key) + "|" + std::string(category) + "|" + std::string(value) +
                        altText(alt) + "|" + std::to_string(encoding));
    }
    bool endHeader() override
    {
        calls.push_back("end");
        return true;
    }
    bool acceptsSubCategory() override { return subCategories; }
    bool requiresMetaTag() override { return requiresTag; }
    void setDisplaysGroups(bool displays) override { calls.push_back(displays ? "groups on" : "groups off"); }
    // Always answers that no favourites count is known.
    std::optional<int> getFavouritesCount() override { return std::nullopt; }

    Calls calls;

private:
    // An alternative is appended after a slash; with none, nothing is appended.
    static std::string altText(std::optional<std::string_view> alt) { return alt ? "/" + std::string(*alt) : ""; }
    bool subCategories;
    bool requiresTag;
};

Calls parsed(const std::string& text, bool subCategories = false, bool requiresTag = true)
{
    Recorder recorder(subCategories, requiresTag);
    GS_Parser::parse(text.data(), text.size(), recorder);
    return recorder.calls;
}

TEST(MetaHeader, TheWritersHeaderGivesItsCallsInOrder)
{
    const std::string text = "/*@Meta\n\nBank:\n'Factory'\n\nAuthor:\n'Some One'\n\nCategories:\n'Pads:Soft, Keys:Piano'\n\n"
                             "Character:\n'Bright, Dark'\n\n*/\n#cm=main\n";
    EXPECT_EQ(parsed(text), (Calls{"key Bank", "value Bank||Factory|3", "key Author", "value Author||Some One|3",
                                   "key Categories", "sub Categories|Pads", "value Categories|Pads|Soft|3",
                                   "sub Categories|Keys", "value Categories|Keys|Piano|3", "key Character",
                                   "value Character||Bright|3", "value Character||Dark|3", "end"}));
}

// The grammar's corners, one text each.
TEST(MetaHeader, GrammarCases)
{
    // Unless a case sets them, sub-categories are refused and the tag is required, the same
    // defaults parsed uses.
    struct Case {
        const char* what;
        std::string text;
        Calls calls;
        bool subCategories = false;
        bool requiresTag = true;
    };
    const Case cases[] = {
        {"only the tag", "/*@Meta", {"end"}},
        {"no tag, tag required", "Author:\n'Me'\n", {}},
        {"no tag, tag not required: ends at */ without endHeader", "Features:\n'A'\n*/ B:\n'x'\n",
         {"key Features", "value Features||A|0"}, false, false},
        {"old tag: Mac OS Roman", "/*@meta\nAuthor:\n'Me'\n", {"key Author", "value Author||Me|1", "end"}},
        {"CategoriesHidden", "/*@Meta\nCategoriesHidden:\n'Pad:Soft'\n",
         {"groups off", "key Categories", "sub Categories|Pad", "value Categories|Pad|Soft|3", "end"}},
        {"favourites count", "/*@Meta\nFavourites: 12\nFeatures:\n'A'\n",
         {"key Favourites", "favourites 12", "key Features", "value Features||A|3", "end"}},
        {"favourites without digits", "/*@Meta\nFavourites:\n", {"key Favourites", "favourites 0", "end"}},
        {"escaped and mid-line quotes belong to a text", "/*@Meta\nDescription:\n'it\\'s a 'mid' word'\n",
         {"key Description", "value Description||it\\'s a 'mid' word|3", "end"}},
        {"one-character names", "/*@Meta\n7:\n'X'\n", {"key 7", "value 7||X|3", "end"}},
        {"an empty text is not reported", "/*@Meta\nAuthor:\n''\n", {"key Author", "end"}},
        {"alternatives after a slash", "/*@Meta\nFeatures:\n'Soft/Smooth'\n",
         {"key Features", "value Features||Soft/Smooth|3", "end"}},
        {"two slashes start a comment", "/*@Meta\nFeatures: // note, here\n'A'\n", {"key Features", "value Features||A|3", "end"}},
        {"a category twice in a row", "/*@Meta\nCategories:\n'Pads:Soft, Pads:Warm'\n",
         {"key Categories", "sub Categories|Pads", "value Categories|Pads|Soft|3", "value Categories|Pads|Warm|3", "end"}},
        {"an unclosed list loses its last value", "/*@Meta\nFeatures:\n'A, B\n*/\n",
         {"key Features", "value Features||A|3", "end"}},
        {"UTF-8 names keep every byte", "/*@Meta\nFeatures:\n'Caf\xC3\xA9, \xC3\x9C' \n",
         {"key Features", "value Features||Caf\xC3\xA9|3", "end"}},
        {"a value that names itself its category", "/*@Meta\nCategories:\n'Pad, Keys:Piano'\n",
         {"key Categories", "sub Categories|Pad", "value Categories|Pad|Pad|3", "sub Categories|Keys",
          "value Categories|Keys|Piano|3", "end"},
         true},
        {"*/ inside quotes ends the header", "/*@Meta\nAuthor:\n'a */ b'\nBank:\n'x'\n", {"key Author", "end"}},
        {"percent and braces are plain text", "/*@Meta\nAuthor:\n'100%s {x}'\n", {"key Author", "value Author||100%s {x}|3", "end"}},
    };
    // Every case runs even after a failure, and each failure names its case.
    for (const Case& c : cases) EXPECT_EQ(parsed(c.text, c.subCategories, c.requiresTag), c.calls) << c.what;
}

// Cut texts of every length: the scanner stays inside the bytes it is given.
TEST(MetaHeader, EveryPrefixOfAHeaderParses)
{
    // The text holds an escaped quote, an alternative after a slash, a bare category and a
    // Favourites count, so the cuts pass through the middle of each construct.
    const std::string text = "/*@Meta\n\nBank:\n'B\\'1'\n\nCategories:\n'Pads:Soft/S, Keys'\n\nFavourites: 3\n*/\n";
    for (std::size_t length = 0; length <= text.size(); ++length) {
        // The vector holds exactly length bytes, so the string's terminating null is not there for
        // the parser to lean on.
        const std::vector<char> copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
        // With sub-categories accepted and no tag required, every prefix gets past the tag check
        // into the rest of the grammar.
        Recorder recorder(true, false);
        // No result is checked for a prefix; the test asks only that every parse returns.
        GS_Parser::parse(copy.data(), copy.size(), recorder);
    }
    Recorder recorder;
    // Null data with a nonzero length produces no calls at all.
    GS_Parser::parse(nullptr, 10, recorder);
    EXPECT_TRUE(recorder.calls.empty());
}

// --- rewriting a preset's header -------------------------------------------------------------

class MetaHeaderWriter : public testing::Test {
protected:
    boost::filesystem::path folder = gs::test::makeTempDir("rewrite").string();
    GS_Tags::Description tags;

    // Groups 2 and 3 have Categories as parent, so their tags are written as "Group:Tag" under
    // Categories. Features has no parent, so its tags are written bare under its own key, as the
    // expected output below shows.
    void SetUp() override
    {
        addGroup(1, "Categories", {}, {});
        addGroup(2, "Pad", 1, {{20000, "Pad", {}}, {20001, "Warm", {}}});
        addGroup(3, "Bass", 1, {{30000, "Sub", {}}});
        addGroup(4, "Features", {}, {{40000, "Mono", {}}, {40001, "Poly", {}}});
    }

    // An empty brace for parent passes std::nullopt, which marks a top-level group.
    void addGroup(std::int64_t id, const char* name, std::optional<std::int64_t> parent, std::vector<GS_Tags::Tag> groupTags)
    {
        auto group = std::make_unique<GS_Tags::TagGroup>();
        group->tagGroupID = id;
        group->name = name;
        group->parentID = parent;
        group->tags = std::move(groupTags);
        tags.groups.push_back(std::move(group));
    }

    std::string preset(const char* name, const std::string& content)
    {
        const std::string path = (folder / name).string();
        gs::test::writeFile(path, content);
        return path;
    }
};

TEST_F(MetaHeaderWriter, WritesTextsAndTagsAndKeepsThePresetText)
{
    const std::string path = preset("Hall.qvp", "/*@Meta\n\nAuthor:\n'Old'\n\n*/\n#cm=main\nFB=0.5\n/* a note */\n");
    GS_Presets::MetaData meta;
    meta.bank = "Factory";
    meta.author = "It's me";
    meta.description = "two\nlines";
    // 39999 is not a tag of group 3 and is left out of the output. Within a group the given order
    // is kept: 20001 before 20000 writes Warm before Pad.
    meta.tagsByGroup = {{2, {20001, 20000}}, {3, {30000, 39999}}, {4, {40001}}};
    ASSERT_TRUE(GS_Presets::writeMetaHeader(path, meta, tags));
    EXPECT_EQ(gs::test::readFile(path),
              "/*@Meta\n\nBank:\n'Factory'\n\nAuthor:\n'It\\'s me'\n\nDescription:\n'two\\nlines'\n\n"
              "Categories:\n'Pad:Warm, Pad:Pad, Bass:Sub'\n\nFeatures:\n'Poly'\n\n*/\n#cm=main\nFB=0.5\n/* a note */\n");

    // Read back with the meta delegate: the texts as written.
    GS_Presets::MetaData read;
    GS_Parser::MetaDelegate reader(read);
    const std::string text = gs::test::readFile(path);
    GS_Parser::parse(text.data(), text.size(), reader);
    // The parser does not undo escapes: the author comes back with the backslash the writer added.
    EXPECT_EQ(read.author, "It\\'s me");
    EXPECT_EQ(read.bank, "Factory");
}

// A preset without a header keeps all of its text, comments included; "*/" in a text is written
// apart, so rewriting twice never leaves old header lines in the preset.
TEST_F(MetaHeaderWriter, NothingOfThePresetIsLost)
{
    const std::string body = "#cm=main\n/* a script comment */\nFB=0.5\n";
    // Percent signs and braces in the file name must pass through as plain text.
    const std::string path = preset("100%s {x}.qvp", body);
    GS_Presets::MetaData meta;
    meta.description = "bright */ dark";
    ASSERT_TRUE(GS_Presets::writeMetaHeader(path, meta, tags));
    // A second write must replace the first header rather than add another, so exactly one header
    // is expected.
    ASSERT_TRUE(GS_Presets::writeMetaHeader(path, meta, tags));
    EXPECT_EQ(gs::test::readFile(path), "/*@Meta\n\nDescription:\n'bright * / dark'\n\n*/\n" + body);
}

TEST_F(MetaHeaderWriter, UnreadablePresetsAreLeftAlone)
{
    GS_Presets::MetaData meta;
    meta.author = "Me";
    const std::string empty = preset("Empty.qvp", "");
    const std::string log = gs::test::captureLog([&] {
        // An empty file cannot be mapped: the writer logs that and answers false without touching
        // the file.
        EXPECT_FALSE(GS_Presets::writeMetaHeader(empty, meta, tags));
        // A missing file also gives false, and the checks below show it is not created.
        EXPECT_FALSE(GS_Presets::writeMetaHeader((folder / "Missing.qvp").string(), meta, tags));
    });
    EXPECT_EQ(gs::test::readFile(empty), "");
    EXPECT_FALSE(boost::filesystem::exists(folder / "Missing.qvp"));
    EXPECT_NE(log.find("Error: failed to rewrite preset data: can't map " + empty + "\n"), std::string::npos) << log;
    std::size_t files = 0;
    // Only Empty.qvp may remain in the folder, so failed writes leave no temporary file behind.
    for (auto entry = boost::filesystem::directory_iterator(folder); entry != boost::filesystem::directory_iterator(); ++entry)
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file stays behind";
}

}  // namespace
