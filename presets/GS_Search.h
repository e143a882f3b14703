#pragma once
// Searches of the preset browser: a stored search (`SearchItem`), how the user's typed text is
// read into one (free search text plus "#" tag terms resolved against the tag description), and
// how a search becomes SQL conditions over the presets table and the tag map, and a short text.
//
// Search text comes from the user and from files that come with the product, so it never becomes
// SQL text: every pattern is an anonymous "?" parameter of the condition (SqlQuery), bound by the
// caller in order. Only the program's own words (columns, operators, parentheses, tag IDs read as
// integers) are SQL text. The operator words and parentheses of a search are checked before they
// are written, so that no search can close the caller's parentheses or leave an operator without
// its operands: a search whose parentheses do not balance, or that nests or grows beyond what
// SQLite accepts, gives no condition at all.
//
// Threads: any (pure functions, and `SearchItem`s owned by one thread at a time).

#include "presets/GS_PresetQueries.h"
#include "presets/GS_Tags.h"

#include <cstdint>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace GS_Presets {

using IdList = std::vector<std::int64_t>;

// One stored search of the history or of the saved searches.
struct SearchItem {
    std::int64_t ID = 0;
    std::int64_t created = 0;  // seconds since 1970
    std::string name;          // the user's name; empty in the history
    // The search part: what isSameSearch compares and the SQL builders read.
    std::string searchString;  // free search text
    std::string searchPath;    // a folder the search is limited to (set by nobody here)
    IdList tagsIncluded;       // tag IDs and favourite marks the presets must carry
    IdList tagsExcluded;       // tag IDs whose presets are left out (kept from stored items)
    IdList allInGroup;         // tag group IDs: any tag of such a group qualifies
    std::string userInput;     // what the user typed, verbatim

    bool isEmpty() const;
    bool isSameSearch(const SearchItem& other) const;
    // Reads the user's text into the search part (free text and "#" tag terms) on top of the tag
    // filter's own selection. Names that match nothing are ignored; nothing throws.
    void set(const std::string& input, const IdList& includedTags, const IdList& groups,
             const GS_Tags::Description& tags);
};

// --- id lists ---

// The IDs in decimal joined by `separator`; empty for no IDs.
std::string joinIds(const IdList& ids, const std::string& separator);
// The decimal IDs of a ","-separated text (blanks and a sign before each allowed, reading stops at
// the first other character); empty text gives none. A piece without digits throws
// std::invalid_argument, one beyond 64 bits std::out_of_range.
IdList parseIdList(const std::string& text);
// The smallest non-negative ID no item uses.
std::int64_t nextFreeSearchItemId(const std::vector<std::shared_ptr<SearchItem>>& items);

// --- search input and tag terms ---

// The pieces between the matches of `separator`, each trimmed of white space; empty pieces stay,
// except after a final match; an empty text gives none.
std::vector<std::string> splitTrimmed(const std::string& text, const std::regex& separator);

// A handler of a tag term's pieces (split at "=").
using SearchKeyHandler = std::function<void(const std::vector<std::string>& pieces, SearchItem& item,
                                            const GS_Tags::Description& tags)>;
// Lower-case key -> handler; its one key is "tag".
const std::map<std::string, SearchKeyHandler>& searchKeyHandlers();
// One tag term: a tag by name ("Bass", "Pads:Soft", "Cat:Pads:Soft") or a whole group
// ("Pads:any", "Pads:all", "Pads:*").
void parseSearchCategories(const std::vector<std::string>& pieces, SearchItem& item, const GS_Tags::Description& tags);
// Adds one tag to a search, dropping what it replaces (its pair partner in a mode-1 group, the
// other tags of a sub-group when it is the sub-group's first tag, or that first tag otherwise).
void includeTag(SearchItem& item, std::int64_t tagID, const GS_Tags::Description& tags);

// --- search text to SQL ---

enum SearchField : std::int32_t { AllFields = 1, NameField = 2, AuthorField = 3, BankField = 4, DescField = 5, UseField = 6 };

// Key -> field: "*", "any", "all", "name", "author", "bank", "desc", "description", "use", "usage".
const std::map<std::string, int>& searchFieldKeywords();
// "NOT", "AND", "OR", "(", ")" (exactly, capitals included).
const std::vector<std::string>& searchOperatorWords();

// Most terms and the deepest nesting of parentheses a search may have; beyond them it gives no
// condition (SQLite refuses expressions deeper than 1000).
inline constexpr int kMaxSearchTerms = 100;
inline constexpr int kMaxSearchDepth = 32;

// Blank-separated tokens: quoted terms keep their quotes, keys end in ":" or "=", and each
// parenthesis is a token. Empty when the parentheses do not balance (at any point), when a key
// directly precedes a parenthesis, ":" or "=", or when the limits above are passed.
std::vector<std::string> tokenizeSearch(const std::string& text);
// The condition of a token list (no text for an empty one). Operators are placed only where they
// have operands: a leading AND/OR, operators before ")" or at the end and empty parentheses are
// dropped, and terms or groups side by side are joined with " AND ". Its text questions are those
// of the terms every row must meet: outside parentheses and not negated, in a condition without
// an OR outside parentheses.
SqlQuery buildSearchCondition(const std::vector<std::string>& tokens);
// The text as a LIKE pattern with escape character "\": "%", "_" and "\" are preceded by "\".
// The pattern is bound, never quoted into SQL, so a "'" stays as it is.
std::string escapeForLike(const std::string& text);
// The field contains the term (quotes around it removed), "*" and "?" taken literally.
SqlQuery makeContainsCondition(int field, const std::string& term);
// The field matches the term as a pattern: its first "*" is any run, its first "?" any character.
SqlQuery makeMatchCondition(int field, const std::string& term);
// The condition for one LIKE pattern in its composed and decomposed Unicode forms (one form when
// they agree, or when the pattern is not UTF-8); no text for a field outside 1 .. 6. For all
// fields it carries one question to the text index that finds every row either form matches:
// the trigrams of the pattern's literal runs (three characters or more, between wildcards); none
// when a form has no such run, is not UTF-8 or holds a zero byte (LIKE alone decides then).
SqlQuery makeFieldCondition(int field, const std::string& pattern);

// The tag conditions of a search (marks, any-of tags and groups, all-of features), each joined by
// " AND" when `conditionBefore` is set, which it then sets. Tag IDs are numbers: no parameters.
std::string buildTagCondition(const SearchItem& item, const GS_Tags::Description& tags, std::int64_t folderTagID,
                              bool folderHasTag, bool& conditionBefore);
// The short text of a search: mode 0 the free text (and folder), mode 1 also "#group:*" and the
// included tags.
std::string describeSearch(const SearchItem& item, const GS_Tags::Description& tags, int mode);

}  // namespace GS_Presets
