// Search input, tag terms and search text to SQL: the tokenizer and the condition builder byte for
// byte, the operator placement that keeps a search inside the caller's parentheses, both Unicode
// normal forms against a real table, tag conditions and display texts.

#include "presets/GS_Search.h"

#include "tests/presets/PresetDatabaseFixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GS_Presets::SqlQuery;
using Tokens = std::vector<std::string>;
using Parameters = std::vector<std::string>;

// The all-fields condition with its five parameters.
const std::string all = "(name LIKE ? ESCAPE '\\' OR author LIKE ? ESCAPE '\\' OR desc LIKE ? ESCAPE '\\' OR use LIKE ? "
                        "ESCAPE '\\' OR bank LIKE ? ESCAPE '\\')";
// Expected all-fields condition when a pattern's composed and decomposed Unicode forms differ.
// Each field is tested once per form, so the condition takes ten parameters, paired per field.
const std::string allTwoForms =
    "(name LIKE ? ESCAPE '\\' OR name LIKE ? ESCAPE '\\' OR author LIKE ? ESCAPE '\\' OR author LIKE ?  ESCAPE '\\' OR "
    "desc LIKE ? ESCAPE '\\' OR desc LIKE ? ESCAPE '\\' OR use LIKE ? ESCAPE '\\' OR use LIKE ? ESCAPE '\\' OR bank LIKE ? "
    "ESCAPE '\\' OR bank LIKE ? ESCAPE '\\')";
// Expected condition for a single keyed term: one LIKE, with no surrounding parentheses and one
// parameter.
const std::string name = "name LIKE ? ESCAPE '\\'";

// One pattern per placeholder of `all`, so five("%bass%") matches the parameters of one plain
// term.
Parameters five(const std::string& pattern)
{
    return Parameters(5, pattern);
}

// Appends b to a copy of a, so expected parameter lists read as sums in placeholder order. For
// example, five("%a%") + five("%b%") holds ten entries, the five "%a%" first.
Parameters operator+(Parameters a, const Parameters& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each case shows the tokenizer's output. A key keeps its colon as a token of its own and its
// value follows it. Quotes stay on their token. A key with nothing after it is dropped. Unbalanced
// parentheses, a ")" before its partner, a parenthesis as a key's value or a doubled colon empty
// the whole list rather than leaving part of it.
TEST(SearchTokens, FollowTheGrammar)
{
    const struct {
        std::string text;
        Tokens tokens;
    } cases[] = {
        {"bass name:deep", {"bass", "name:", "deep"}},
        {"name: deep", {"deep"}},                        // a key followed by a blank is dropped
        {"bass name:", {"bass"}},                        // and so is one at the end
        {"name:\"deep pad\"", {"name:", "\"deep pad\""}},
        {"pad \"deep", {"pad", "\"deep"}},               // an unclosed quote runs to the end
        {"name:\"\"", {"name:"}},                        // the one way a key ends the list
        {"a (b)", {"a", "(", "b", ")"}},
        {"C# minor", {"C#", "minor"}},
        {"\"AND\" and", {"\"AND\"", "and"}},
        {"   ", {}},
        {"(pad", {}},
        {"pad)", {}},
        {"pad ) OR ( bass", {}},  // balanced at the end, but ")" came first
        {"name:(x)", {}},
        {"name::x", {}},
    };
    // Streaming the input makes a failing case name itself in the report.
    for (const auto& c : cases) EXPECT_EQ(GS_Presets::tokenizeSearch(c.text), c.tokens) << c.text;
}

// Over-long input fails as a whole. 2000 terms give no tokens, and nesting is accepted to a depth
// of 32 but not 33.
TEST(SearchTokens, LimitsGiveNoTokens)
{
    std::string terms;
    // Each pass adds one term and a blank, so the text holds 2000 terms.
    for (int i = 0; i < 2000; ++i) terms += fmt::format("t{} ", i);
    EXPECT_TRUE(GS_Presets::tokenizeSearch(terms).empty());
    EXPECT_TRUE(GS_Presets::tokenizeSearch(std::string(33, '(') + "x" + std::string(33, ')')).empty());
    // At depth 32 every character is a token: 32 opening parentheses, the term and 32 closing ones
    // make 65.
    EXPECT_EQ(GS_Presets::tokenizeSearch(std::string(32, '(') + "x" + std::string(32, ')')).size(), 65u);
}

// Each case runs text through tokenizer and builder and compares the SQL and the bound parameters
// byte for byte. A plain term searches all five fields as "%term%". Keys match regardless of case;
// "usage" and "description" map to use and desc, "any" maps to all fields, and an unknown key
// stays part of the term. LIKE's % and _ are escaped with a backslash and a backslash is doubled.
// A quote needs nothing, since values are bound to placeholders.
TEST(SearchCondition, ByteExactForTheGrammar)
{
    const struct {
        std::string text;
        std::string sql;
        Parameters parameters;
    } cases[] = {
        {"bass name:deep", all + " AND " + name, five("%bass%") + Parameters{"%deep%"}},
        {"Name:x", name, {"%x%"}},
        {"colour:red", all, five("%colour:red%")},
        {"author:ada bank:f desc:d use:u usage:v description:w",
         "author LIKE ? ESCAPE '\\' AND bank LIKE ? ESCAPE '\\' AND desc LIKE ? ESCAPE '\\' AND use LIKE ? ESCAPE '\\' AND "
         "use LIKE ? ESCAPE '\\' AND desc LIKE ? ESCAPE '\\'",
         {"%ada%", "%f%", "%d%", "%u%", "%v%", "%w%"}},
        {"any:x", all, five("%x%")},
        {"NOT bass", " NOT " + all, five("%bass%")},
        {"pad NOT bass", all + " AND  NOT " + all, five("%pad%") + five("%bass%")},
        {"pad OR NOT bass", all + " OR  NOT " + all, five("%pad%") + five("%bass%")},
        {"and", all, five("%and%")},
        {"\"AND\"", all, five("%AND%")},
        {"name:\"deep pad\"", name, {"%deep pad%"}},
        {"\"\"", all, five("%%")},
        {"name=dee*", name, {"dee%"}},
        {"name=a*b*", name, {"a%b*"}},
        {"name=?a?", name, {"_a?"}},
        {"name:a*?", name, {"%a*?%"}},
        {"100%", all, five("%100\\%%")},
        {"a_b", all, five("%a\\_b%")},
        {"it's", all, five("%it's%")},
        {"back\\slash", all, five("%back\\\\slash%")},
        {"name:{x}", name, {"%{x}%"}},
        {std::string("a\0b", 3), all, five(std::string("%a\0b%", 5))},
        {"(a OR b) c", " ( " + all + " OR " + all + " )  AND " + all, five("%a%") + five("%b%") + five("%c%")},
    };
    // With "=" there are no surrounding %, and the expected patterns turn only the first * into %
    // and the first ? into _. For example, "a*b*" becomes "a%b*". With ":" both characters stay
    // literal.
    for (const auto& c : cases) {
        const SqlQuery condition = GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(c.text));
        EXPECT_EQ(condition.text, c.sql) << c.text;
        EXPECT_EQ(condition.parameters, c.parameters) << c.text;
    }
}

// Operators without operands and terms side by side with parentheses would make SQL that SQLite
// refuses, or that reaches outside the caller's parentheses.
TEST(SearchCondition, OperatorsOnlyWhereTheyHaveOperands)
{
    // Operators and parentheses survive only where they join two operands. A leading or trailing
    // AND or OR and a dangling NOT are dropped, and a repeated operator collapses to one. Empty
    // parentheses vanish. A group beside a term or another group is joined with AND. Text the
    // tokenizer rejects gives an empty condition.
    const struct {
        std::string text;
        std::string sql;
    } cases[] = {
        {"OR", ""},
        {"NOT", ""},
        {"AND pad", all},
        {"pad AND", all},
        {"pad OR NOT", all},
        {"pad AND OR bass", all + " AND " + all},
        {"( OR pad )", " ( " + all + " ) "},
        {"pad ( )", all},
        {"a (b)", all + " AND  ( " + all + " ) "},
        {"(a)b", " ( " + all + " )  AND " + all},
        {"(a) (b)", " ( " + all + " )  AND  ( " + all + " ) "},
        {"pad ) OR ( bass", ""},
        {"(pad", ""},
        // A key left before a parenthesis (its value, a key too, went with the blank) takes no
        // parenthesis as its value: the parentheses keep their partners and stay inside.
        {"x=a= (pad) OR (bass y=b= )", " ( " + all + " )  OR  ( " + all + " ) "},
        {"#tag=M\xD2" "c= ()\xE1" "F", all},
        {"name:a: (pad)", " ( " + all + " ) "},
    };
    // The expected texts keep the builder's spacing, " ( " and " ) " around groups and a blank
    // before NOT, so any change in spacing shows here.
    for (const auto& c : cases) {
        EXPECT_EQ(GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(c.text)).text, c.sql) << c.text;
    }
    // A key whose value is the last token but was removed asks for nothing.
    EXPECT_EQ(GS_Presets::buildSearchCondition({"pad", "OR", "name:"}).text, all);
}

// A UTF-8 pattern whose normal forms differ gets one LIKE per form per field. Bytes that are not
// UTF-8 stay a single pattern.
TEST(SearchCondition, BothNormalForms)
{
    const std::string composed = "caf\xC3\xA9";      // é as one code point
    const std::string decomposed = "cafe\xCC\x81";   // e + combining acute
    const SqlQuery condition = GS_Presets::makeContainsCondition(GS_Presets::AllFields, composed);
    EXPECT_EQ(condition.text, allTwoForms);
    Parameters pairs;
    // Five fields times two forms give ten parameters, alternating composed then decomposed within
    // each field.
    for (int i = 0; i < 5; ++i) pairs = pairs + Parameters{"%" + composed + "%", "%" + decomposed + "%"};
    EXPECT_EQ(condition.parameters, pairs);
    // Decomposed input still yields two name conditions, so either form of the text finds both.
    EXPECT_EQ(GS_Presets::makeContainsCondition(GS_Presets::NameField, decomposed).text,
              "(name LIKE ? ESCAPE '\\' OR name LIKE ? ESCAPE '\\')");
    // Not UTF-8: the pattern itself, in one form.
    EXPECT_EQ(GS_Presets::makeContainsCondition(GS_Presets::NameField, "\xFF").parameters, Parameters{"%\xFF%"});
    // Field values 7 and 0 produce no condition text at all.
    EXPECT_TRUE(GS_Presets::makeFieldCondition(7, "x").text.empty());
    EXPECT_TRUE(GS_Presets::makeFieldCondition(0, "x").text.empty());
}

// Inserts rows straight into the fixture's presets table and searches them through
// makePresetListQuery, so the generated SQL is checked against SQLite and not only as text.
class SearchRows : public gs::test::PresetDatabaseFixture {
protected:
    // Only the ID, name and description vary; the folder '/User/Pads' and the other columns are
    // fixed. The description lands in the column the desc key searches, as "desc:warm" finding
    // "quiet" shows.
    void row(std::int64_t id, const std::string& presetName, const std::string& description = "")
    {
        GS_Sqlite::Statement insert(impl->connection, "INSERT INTO presets VALUES(?1, ?2, 1, '/User/Pads', 1, '', ?3, '', '');");
        insert.bind(1, id);
        insert.bind(2, presetName);
        insert.bind(3, description);
        insert.step();
    }

    std::vector<std::string> found(const std::string& text, const GS_Presets::SearchItem& tags = {})
    {
        SqlQuery condition = GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(text));
        // Tells buildTagCondition whether a text condition comes first. Given true, it opens with
        // " AND"; it sets the flag once it writes a condition.
        bool before = !condition.text.empty();
        condition.text += GS_Presets::buildTagCondition(tags, impl->tagDescription, 0, false, before);
        std::vector<std::string> names;
        for (const auto& preset : impl->queryPresetRows(GS_Presets::makePresetListQuery(condition, true, std::nullopt)))
            names.push_back(preset->name);
        // Sorting makes results independent of row order. std::sort compares bytes, so
        // "cafe\xCC\x81 NFD" ('e', 0x65) sorts before "caf\xC3\xA9 NFC" (0xC3), and "{x}" (0x7B)
        // sorts after every lowercase name.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SearchRows, FindExactlyWhatTheTextSays)
{
    row(1, "caf\xC3\xA9 NFC");
    row(2, "cafe\xCC\x81 NFD");
    row(3, "100% wet");
    row(4, "100 wet");
    row(5, "it's");
    row(6, "a_b");
    row(7, "axb");
    row(8, "{x}");
    row(9, "quiet", "a warm pad");
    using Names = std::vector<std::string>;
    // Either normal form of the query finds both rows, because the condition carries both forms.
    EXPECT_EQ(found("caf\xC3\xA9"), (Names{"cafe\xCC\x81 NFD", "caf\xC3\xA9 NFC"}));
    EXPECT_EQ(found("cafe\xCC\x81"), (Names{"cafe\xCC\x81 NFD", "caf\xC3\xA9 NFC"}));
    // The % is escaped, so "%100\%%" does not match "100 wet".
    EXPECT_EQ(found("100%"), Names{"100% wet"});
    EXPECT_EQ(found("'"), Names{"it's"});
    // An escaped _ matches only itself, so "axb" stays out.
    EXPECT_EQ(found("_"), Names{"a_b"});
    EXPECT_EQ(found("{x}"), Names{"{x}"});
    // The key confines the search to the name, so a word found only in the description is not
    // enough.
    EXPECT_EQ(found("name:warm"), Names{});
    EXPECT_EQ(found("desc:warm"), Names{"quiet"});
    // With "=", the ? became _ and matches any one character, with no surrounding %, so a name
    // must be exactly three characters.
    EXPECT_EQ(found("name=a?b"), (Names{"a_b", "axb"}));
    // "caf" matches both normal forms, because their first three bytes agree. Of nine rows, the
    // four holding "wet" or "caf" go and five remain.
    EXPECT_EQ(found("NOT wet AND NOT caf"), (Names{"a_b", "axb", "it's", "quiet", "{x}"}));
}

// set moves the tag term into the group list and leaves "warm" as text. Of the two "warm" rows
// only preset 1 carries a tag of that group, and "cold three", tagged too, fails the text.
TEST_F(SearchRows, TextAndTagTermsTogether)
{
    row(1, "warm one");
    row(2, "warm two");
    row(3, "cold three");
    impl->connection.execute("INSERT INTO tagMap VALUES(1, " + std::to_string(tag("Soft")) + ");"
                             "INSERT INTO tagMap VALUES(3, " + std::to_string(tag("Soft")) + ");");
    GS_Presets::SearchItem item;
    item.set("warm #Pads:any", {}, {}, impl->tagDescription);
    EXPECT_EQ(item.searchString, "warm");
    EXPECT_EQ(found(item.searchString, item), std::vector<std::string>{"warm one"});
}

// Marks 1 and 3 share one DISTINCT subquery, and writing it sets before.
TEST_F(SearchRows, TagConditions)
{
    bool before = false;
    GS_Presets::SearchItem marks;
    marks.tagsIncluded = {1, 3};
    EXPECT_EQ(GS_Presets::buildTagCondition(marks, impl->tagDescription, 0, false, before),
              " p.presetID IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE tm.tagID IN (1,3))");
    EXPECT_TRUE(before);

    GS_Presets::SearchItem mixed;
    mixed.tagsIncluded = {2, tag("Soft"), tag("Mono"), tag("Bright")};
    // With before true, the text opens with " AND". Mark 2 and Soft each get their own subquery.
    // Mono, Bright and Dark, the tag passed as third argument, share one subquery whose HAVING
    // COUNT=3 keeps only presets carrying all three.
    EXPECT_EQ(GS_Presets::buildTagCondition(mixed, impl->tagDescription, tag("Dark"), true, before),
              " AND p.presetID IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE tm.tagID IN (2)) AND "
              "p.presetID IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE tm.tagID IN (" +
                  std::to_string(tag("Soft")) + ")) AND p.presetID IN (SELECT tm.presetID FROM main.tagMap tm WHERE "
                  "tm.tagID IN (" + std::to_string(tag("Mono")) + "," + std::to_string(tag("Bright")) + "," +
                  std::to_string(tag("Dark")) + ") GROUP BY tm.presetID HAVING COUNT(tm.presetID)=3)");

    before = false;
    // An empty item writes nothing and leaves before false.
    EXPECT_EQ(GS_Presets::buildTagCondition({}, impl->tagDescription, 0, false, before), "");
    EXPECT_FALSE(before);

    // Without a favourites group the marks are the IDs below the first category tag.
    GS_Tags::Description bare;
    EXPECT_EQ(GS_Presets::buildTagCondition(marks, bare, 0, false, before),
              " p.presetID IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE tm.tagID IN (1,3))");
}

// Plain terms lose a trailing *, while a term after "=" or in quotes keeps it. The path follows
// "@". Group and tag terms appear only when the last argument is 1, with the whole group shown as
// "#Pads:*".
TEST_F(SearchRows, DisplayTexts)
{
    GS_Presets::SearchItem item;
    item.searchString = "pad* name=dee* \"a*b\" x*";
    EXPECT_EQ(GS_Presets::describeSearch(item, impl->tagDescription, 0), "pad name=dee* \"a*b\" x");
    item.searchPath = "/User/Pads";
    item.allInGroup = {impl->tagDescription.findGroupOfTag(tag("Soft"))->tagGroupID};
    item.tagsIncluded = {tag("Bright")};
    EXPECT_EQ(GS_Presets::describeSearch(item, impl->tagDescription, 0), "pad name=dee* \"a*b\" x @/User/Pads");
    EXPECT_EQ(GS_Presets::describeSearch(item, impl->tagDescription, 1),
              "pad name=dee* \"a*b\" x @/User/Pads #Pads:* #Bright");
    GS_Presets::SearchItem tagsOnly;
    tagsOnly.tagsIncluded = {tag("Soft")};
    // Soft is shown with its group's name, "#Pads:Soft", while Bright above has none.
    EXPECT_EQ(GS_Presets::describeSearch(tagsOnly, impl->tagDescription, 1), "#Pads:Soft");
}

// set splits tag terms out of the input and resolves names regardless of case. It also clears the
// search path and the excluded tags.
TEST_F(SearchRows, InputAndTagTerms)
{
    const std::int64_t soft = tag("Soft"), warm = tag("Warm"), bright = tag("Bright"), dark = tag("Dark");
    const std::int64_t pads = impl->tagDescription.findGroupOfTag(soft)->tagGroupID;
    const std::int64_t padsTag = tag("Pads");  // a sub-group's first tag carries its name
    const struct {
        std::string input;
        std::string searchString;
        GS_Presets::IdList included;
        GS_Presets::IdList groups;
    } cases[] = {
        {"deep pad", "deep pad", {}, {}},
        {"#Soft", "", {soft}, {}},
        {"pad #Soft #Bright", "pad", {soft, bright}, {}},
        {"#Deep Soft #Bright", "", {bright}, {}},  // blanks do not end a tag term
        {"\"a #Soft\"", "\"a #Soft\"", {}, {}},
        {"C# minor", "C# minor", {}, {}},
        {"pad #", "pad #", {}, {}},
        {"#Pads:all #pads:ANY", "", {}, {pads, pads}},
        {"#Cat:Pads:Soft", "", {soft}, {}},
        {"#Category:pads:soft", "", {soft}, {}},
        {"#Pads:Soft #Pads:Warm", "", {soft, warm}, {}},
        {"#Pads:Pads #Pads:Soft", "", {soft}, {}},  // another tag of a sub-group drops its first
        {"#Pads:Soft #Pads:Warm #Pads:Pads", "", {padsTag}, {}},  // the first drops the others
        {"#Bright #Dark", "", {dark}, {}},          // a pair partner replaces the other
        {"#Cosy", "", {dark}, {}},                  // found twice: the later one, being 12000 or more
        {"#Pads: Soft", "", {}, {}},                // segments are not trimmed
        {"#tag=Soft #colour=Bright", "", {soft, bright}, {}},
        {"#a=b=c=d", "", {}, {}},
        {"#Pads:* #Soft", "", {soft}, {}},  // a tag of the group replaces the whole group
    };
    for (const auto& c : cases) {
        GS_Presets::SearchItem item;
        // Stale values, so each case can check that set clears them.
        item.searchPath = "/old";
        item.tagsExcluded = {7};
        item.set(c.input, {}, {}, impl->tagDescription);
        EXPECT_EQ(item.userInput, c.input);
        EXPECT_EQ(item.searchString, c.searchString) << c.input;
        EXPECT_EQ(item.tagsIncluded, c.included) << c.input;
        EXPECT_EQ(item.allInGroup, c.groups) << c.input;
        EXPECT_TRUE(item.searchPath.empty());
        EXPECT_TRUE(item.tagsExcluded.empty());
    }
    // The second and third arguments pass through with consecutive repeats collapsed. {1,1,2,1}
    // becomes {1,2,1}, keeping the later 1.
    GS_Presets::SearchItem filtered;
    filtered.set("", {1, 1, 2, 1}, {5, 5}, impl->tagDescription);
    EXPECT_EQ(filtered.tagsIncluded, (GS_Presets::IdList{1, 2, 1}));
    EXPECT_EQ(filtered.allInGroup, GS_Presets::IdList{5});
}

// parseIdList skips leading blanks, reads a sign and digits, and stops at the first other
// character, so "+3x" gives 3. An empty field between commas throws std::invalid_argument, and a
// value too large for std::int64_t throws std::out_of_range. A trailing comma and an empty text
// are accepted.
TEST(SearchIds, JoinParseAndNextFree)
{
    EXPECT_EQ(GS_Presets::joinIds({1, -2, 30}, ","), "1,-2,30");
    EXPECT_EQ(GS_Presets::joinIds({}, ","), "");
    EXPECT_EQ(GS_Presets::parseIdList(" 1,-2,+3x"), (GS_Presets::IdList{1, -2, 3}));
    EXPECT_EQ(GS_Presets::parseIdList("4,"), GS_Presets::IdList{4});
    EXPECT_TRUE(GS_Presets::parseIdList("").empty());
    EXPECT_THROW(GS_Presets::parseIdList(",,"), std::invalid_argument);
    EXPECT_THROW(GS_Presets::parseIdList("99999999999999999999"), std::out_of_range);

    auto items = [](std::initializer_list<std::int64_t> ids) {
        std::vector<std::shared_ptr<GS_Presets::SearchItem>> list;
        for (std::int64_t id : ids) {
            list.push_back(std::make_shared<GS_Presets::SearchItem>());
            list.back()->ID = id;
        }
        return list;
    };
    // The next free ID is the smallest non-negative one not in use: 0 for none, 2 for {0,1,3}, and
    // 0 again for {1,2}.
    EXPECT_EQ(GS_Presets::nextFreeSearchItemId(items({})), 0);
    EXPECT_EQ(GS_Presets::nextFreeSearchItemId(items({0, 1, 3})), 2);
    EXPECT_EQ(GS_Presets::nextFreeSearchItemId(items({1, 2})), 0);

    static const std::regex equals("[=]");
    // Pieces are trimmed of blanks and tabs. A trailing empty piece is dropped, so "b=" ends with
    // "b", but a leading one is kept, as "=a" shows.
    EXPECT_EQ(GS_Presets::splitTrimmed(" a = \tb=", equals), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(GS_Presets::splitTrimmed("=a", equals), (std::vector<std::string>{"", "a"}));
    EXPECT_TRUE(GS_Presets::splitTrimmed("", equals).empty());
}

}  // namespace
