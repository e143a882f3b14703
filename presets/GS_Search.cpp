/*
 * Turns what a user types into a preset search. SearchItem::set splits the input at '#' into the
 * free text and tag terms, which parseSearchCategories and includeTag turn into tag and group ID
 * lists. tokenizeSearch cuts the free text into terms, keys and operators, and
 * buildSearchCondition places the operators and joins each term's LIKE condition into one SQL
 * condition with its bound patterns. For all-field terms that every row must meet, it also gathers
 * trigram questions for the text index that narrow the candidate rows. buildTagCondition renders
 * the tag lists as subqueries on tagMap, and describeSearch renders an item back as text.
 */
#include "presets/GS_Search.h"

#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "presets/GS_TagIds.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace GS_Presets {

namespace {

bool isSpace(char c)
{
    // Only these six ASCII blanks count; any other byte, including a UTF-8 space, stays in a
    // trimmed text.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimSpace(const std::string& text)
{
    // An all-blank text gives an empty one, as begin meets end.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

char lowerAscii(char c)
{
    // Folds only A to Z, so other letters and the bytes of UTF-8 sequences compare as they are.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) c = lowerAscii(c);
    return lower;
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    // The lengths are compared first, so texts of different lengths never match; case is folded
    // for ASCII only, as in lowerAscii.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// The pieces between separators, untrimmed, without an empty piece after a final separator.
std::vector<std::string> splitPlain(const std::string& text, const std::regex& separator)
{
    // Empty text gives no pieces; with submatch -1 the iterator yields the text between matches,
    // e.g. "1,2,3" gives "1", "2" and "3".
    if (text.empty()) return {};
    return {std::sregex_token_iterator(text.begin(), text.end(), separator, -1), std::sregex_token_iterator()};
}

void eraseFirst(IdList& ids, std::int64_t id)
{
    // Only the first equal ID is taken out; a missing one changes nothing.
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found != ids.end()) ids.erase(found);
}

void eraseRange(IdList& ids, std::int64_t low, std::int64_t high)
{
    // Both ends are included: low 10 and high 12 take out 10, 11 and 12 wherever they stand.
    ids.erase(std::remove_if(ids.begin(), ids.end(), [low, high](std::int64_t id) { return low <= id && id <= high; }),
              ids.end());
}

bool holds(const IdList& ids, std::int64_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

const GS_Tags::Tag* findTagNoCase(const GS_Tags::TagGroup& group, const std::string& name)
{
    // Every tag name of the group is tried before any alternative, so a tag's own name wins over
    // another tag's alternative spelled the same.
    for (const GS_Tags::Tag& tag : group.tags) {
        if (equalsNoCase(tag.name, name)) return &tag;
    }
    for (const GS_Tags::Tag& tag : group.tags) {
        for (const std::string& alternative : tag.alternatives) {
            if (equalsNoCase(alternative, name)) return &tag;
        }
    }
    return nullptr;
}

const GS_Tags::TagGroup* findGroupNoCase(const GS_Tags::Description& tags, const std::string& name)
{
    for (const auto& group : tags.groups) {
        // Names compare without regard to ASCII case here; findGroupNamed below needs the exact
        // name.
        if (equalsNoCase(group->name, name)) return group.get();
    }
    return nullptr;
}

const GS_Tags::TagGroup* findGroupNamed(const GS_Tags::Description& tags, std::string_view name)
{
    for (const auto& group : tags.groups) {
        if (group->name == name) return group.get();
    }
    return nullptr;
}

// --- tokens and operators ---

bool isOperator(const std::string& token)
{
    // Compares exactly, so a lowercase "and" or "or" is a plain term, not an operator.
    const auto& words = searchOperatorWords();
    return std::find(words.begin(), words.end(), token) != words.end();
}

bool isKey(const std::string& token)
{
    // A token ending in ':' asks for a contains match on a field, one ending in '=' for a pattern
    // match; tokenizeSearch emits keys with their mark.
    return !token.empty() && (token.back() == ':' || token.back() == '=');
}

bool isJoiner(const std::string& token)
{
    // NOT counts as a joiner too, so a NOT left before ")" or at the end is dropped with the AND
    // and OR there.
    return token == "AND" || token == "OR" || token == "NOT";
}

// One operator, or one term: a plain token, or a key with its value.
struct Unit {
    // The token itself: an operator, a plain term, or a key with its ':' or '='.
    std::string first;
    std::string value;  // the value of a key
    // False for operators; lastIs reads this to see whether an operator came last.
    bool term = false;
};

// The units of a token list with every operator where it has operands (see the header).
std::vector<Unit> placeOperators(const std::vector<std::string>& tokens)
{
    // Operators that would be left without operands are dropped: an AND or OR at the start, after
    // "(" or after another joiner, joiners before ")" and at the end, and a "(" closed at once.
    // Example: "( AND x OR )" gives "(", "x", ")"; "( NOT )" gives nothing.
    std::vector<Unit> units;
    auto lastIs = [&units](auto&& test) { return !units.empty() && !units.back().term && test(units.back().first); };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (!isOperator(token)) {
            if (!isKey(token)) {
                units.push_back({token, {}, true});
            } else if (i + 1 < tokens.size() && tokens[i + 1] != "(" && tokens[i + 1] != ")") {
                // The key takes the next token as its value, which is then skipped.
                units.push_back({token, tokens[i + 1], true});
                ++i;
            }
            // A key without a value asks for nothing: an empty quoted value at the very end leaves
            // one, and so does a value that was itself a key dropped by the blank after it ("a=b= (")
            // which leaves the first key before a parenthesis. A parenthesis is never taken as a
            // value: its partner would be left to close the caller's parentheses.
            continue;
        }
        if (token == "AND" || token == "OR") {
            if (units.empty() || lastIs([](const std::string& t) { return t == "(" || isJoiner(t); })) continue;
            units.push_back({token, {}, false});
        } else if (token == ")") {
            while (lastIs(isJoiner)) units.pop_back();
            if (lastIs([](const std::string& t) { return t == "("; })) {
                units.pop_back();
                continue;
            }
            units.push_back({token, {}, false});
        } else {
            units.push_back({token, {}, false});  // "(" and "NOT"
        }
    }
    while (lastIs(isJoiner)) units.pop_back();
    return units;
}

// The body of a term: without its opening double quote, and without its closing one.
std::string termBody(const std::string& term)
{
    // Example: "a b" in quotes gives a b, an unclosed quote before ab gives ab, and a lone quote
    // gives an empty body.
    if (term.empty() || term.front() != '"') return term;
    std::string body = term.substr(1);
    if (term.size() > 1 && term.back() == '"') body.pop_back();
    return body;
}

// Most trigrams one pattern asks the text index for: each more narrows the candidates less than
// the one before, and any of them alone already finds every text the pattern matches.
constexpr std::size_t maxTrigrams = 16;

// The text as an FTS5 string: in double quotes, each double quote in it doubled.
std::string ftsString(const std::string& text)
{
    // Example: a"b becomes "a""b", so a quote inside a trigram stays text and never ends the FTS5
    // string.
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The text-index question that finds every text the LIKE pattern (escape "\") matches, and maybe
// others: every trigram of the literal runs between the pattern's wildcards, for a text that
// matches holds each run, in some letter case (the index folds case, LIKE folds only ASCII). None
// when no run is three characters long, and none for a pattern that is not UTF-8 or holds a zero
// byte (LIKE reads only up to it), whose texts LIKE alone finds.
std::optional<std::string> trigramQuestion(const std::string& pattern)
{
    // Example: %pad\_x% has one run p, a, d, _, x, giving "pad" AND "ad_" AND "d_x"; %ab%c% has no
    // run of three characters and gives none.
    if (pattern.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::string> trigrams;
    std::vector<std::string> run;  // the characters of the current literal run
    auto endRun = [&] {
        // Each window of three characters (code points, not bytes) gives a trigram; repeats are
        // kept once, in the order first seen.
        for (std::size_t i = 0; i + 3 <= run.size(); ++i) {
            std::string trigram = run[i] + run[i + 1] + run[i + 2];
            if (std::find(trigrams.begin(), trigrams.end(), trigram) == trigrams.end()) trigrams.push_back(trigram);
        }
        run.clear();
    };
    bool escaped = false;
    for (std::size_t at = 0; at < pattern.size();) {
        utf8proc_int32_t codePoint = 0;
        const utf8proc_ssize_t length =
            utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(pattern.data() + at),
                             static_cast<utf8proc_ssize_t>(pattern.size() - at), &codePoint);
        // A byte sequence that is not valid UTF-8 gives no question.
        if (length <= 0) return std::nullopt;
        const std::string character = pattern.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        // After a backslash the next character is literal, so an escaped % or _ joins the run
        // instead of ending it.
        if (escaped) {
            run.push_back(character);
            escaped = false;
        } else if (character == "\\") {
            escaped = true;
        } else if (character == "%" || character == "_") {
            endRun();
        } else {
            run.push_back(character);
        }
    }
    endRun();
    if (trigrams.empty()) return std::nullopt;
    // Keeping the first sixteen still finds every match, as each trigram alone does.
    if (trigrams.size() > maxTrigrams) trigrams.resize(maxTrigrams);
    std::string question;
    // The trigrams are joined by AND, so the index returns only rows that hold all of them.
    for (const std::string& trigram : trigrams) question += (question.empty() ? "" : " AND ") + ftsString(trigram);
    return question;
}

}  // namespace

// --- search items -------------------------------------------------------------------------

bool SearchItem::isEmpty() const
{
    // Only the search fields count; userInput and ID are left out, as in isSameSearch.
    return searchString.empty() && searchPath.empty() && tagsIncluded.empty() && tagsExcluded.empty() &&
           allInGroup.empty();
}

bool SearchItem::isSameSearch(const SearchItem& other) const
{
    return searchString == other.searchString && searchPath == other.searchPath &&
           tagsIncluded == other.tagsIncluded && tagsExcluded == other.tagsExcluded && allInGroup == other.allInGroup;
}

void SearchItem::set(const std::string& input, const IdList& includedTags, const IdList& groups,
                     const GS_Tags::Description& tags)
{
    // Everything is replaced, not merged: the excluded tags and the path are cleared, and the
    // included tags and groups start from the caller's lists.
    userInput = input;
    tagsIncluded = includedTags;
    // std::unique takes out only repeats that follow each other in the caller's order.
    tagsIncluded.erase(std::unique(tagsIncluded.begin(), tagsIncluded.end()), tagsIncluded.end());
    allInGroup = groups;
    allInGroup.erase(std::unique(allInGroup.begin(), allInGroup.end()), allInGroup.end());
    tagsExcluded.clear();
    searchPath.clear();
    if (input.empty()) {
        searchString.clear();
        return;
    }
    try {
        std::vector<std::string> chunks;
        std::string chunk;
        bool inQuotes = false;
        bool afterVisible = false;
        auto endChunk = [&] {
            chunks.push_back(trimSpace(chunk));
            chunk.clear();
        };
        // Example: in "pad #bass" the '#' follows a blank and ends the chunk "pad", and the last
        // character ends "bass"; in "a#b" the '#' follows a visible character and stays in the
        // text. Inside double quotes a '#' never splits.
        for (std::size_t i = 0; i < input.size(); ++i) {
            const char c = input[i];
            const bool last = i + 1 == input.size();
            if (inQuotes && !last) {
                chunk += c;
                if (c == '"') inQuotes = false;
            } else if (last) {
                // The last character is always kept and ends the chunk, even a '#', so "pad #"
                // keeps "pad #" as its text.
                chunk += c;
                endChunk();
            } else if (c == '#' && !afterVisible) {
                endChunk();
            } else {
                chunk += c;
                // Any byte above the space, including the bytes of UTF-8 sequences, counts as
                // visible.
                afterVisible = static_cast<unsigned char>(c) > ' ';
                if (c == '"') inQuotes = true;
            }
        }
        searchString = chunks.empty() ? std::string() : chunks.front();
        static const std::regex equals("[=]");
        for (std::size_t i = 1; i < chunks.size(); ++i) {
            if (chunks[i].empty()) continue;
            // A term splits at '=' into at most three pieces, e.g. "tag=Pad:Warm" gives "tag" and
            // "Pad:Warm".
            const std::vector<std::string> pieces = splitTrimmed(chunks[i], equals);
            if (pieces.empty() || pieces.size() > 3) continue;
            const auto& handlers = searchKeyHandlers();
            auto handler = handlers.find(lowerAscii(pieces.front()));
            // A first piece that names no handler, such as a bare "bass", goes whole to the tag
            // handler.
            if (handler == handlers.end()) handler = handlers.find("tag");
            handler->second(pieces, *this, tags);
        }
    } catch (const std::exception&) {
        // A term that cannot be read ends the reading; what was set stays.
    }
}

// --- id lists -----------------------------------------------------------------------------

std::string joinIds(const IdList& ids, const std::string& separator)
{
    // Example: {3, 5} with "," gives "3,5"; an empty list gives an empty text.
    std::string joined;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i != 0) joined += separator;
        joined += std::to_string(ids[i]);
    }
    return joined;
}

IdList parseIdList(const std::string& text)
{
    static const std::regex comma("[,]");
    IdList ids;
    // std::stoll throws on a piece that is not a number or is out of range, so "3,,5" throws on
    // its empty middle piece.
    for (const std::string& piece : splitPlain(text, comma)) ids.push_back(std::stoll(piece, nullptr, 10));
    return ids;
}

std::int64_t nextFreeSearchItemId(const std::vector<std::shared_ptr<SearchItem>>& items)
{
    // Gives the smallest non-negative ID not in use: items with IDs 0, 1 and 3 give 2.
    std::set<std::int64_t> used;
    for (const auto& item : items) used.insert(item->ID);
    std::int64_t id = 0;
    while (used.count(id) != 0) ++id;
    return id;
}

// --- search input and tag terms -----------------------------------------------------------

std::vector<std::string> splitTrimmed(const std::string& text, const std::regex& separator)
{
    std::vector<std::string> pieces = splitPlain(text, separator);
    for (std::string& piece : pieces) piece = trimSpace(piece);
    return pieces;
}

const std::map<std::string, SearchKeyHandler>& searchKeyHandlers()
{
    // Only "tag" is handled; set looks keys up in lower case and falls back to it.
    static const std::map<std::string, SearchKeyHandler> handlers = {{"tag", &parseSearchCategories}};
    return handlers;
}

void parseSearchCategories(const std::vector<std::string>& pieces, SearchItem& item, const GS_Tags::Description& tags)
{
    // Example: "Pad:Warm" looks for tag Warm in group Pad, "Cat:Pad:Warm" does the same, and
    // "Warm" looks in every group.
    if (pieces.size() != 1 && pieces.size() != 2) return;
    const std::string& value = pieces.back();
    static const std::regex colon("[:]");
    // These segments are not trimmed, so a blank beside a colon keeps a name from matching; only
    // the group form below trims.
    const std::vector<std::string> segments = splitPlain(value, colon);

    IdList found;
    auto tagInGroup = [&](const std::string& groupName, const std::string& tagName) {
        const GS_Tags::TagGroup* group = findGroupNoCase(tags, groupName);
        if (group == nullptr) return;
        if (const GS_Tags::Tag* tag = findTagNoCase(*group, tagName)) found.push_back(tag->tagID);
    };
    if (segments.size() == 3) {
        if (equalsNoCase(segments[0], "Category") || equalsNoCase(segments[0], "Cat")) tagInGroup(segments[1], segments[2]);
    } else if (segments.size() == 2) {
        tagInGroup(segments[0], segments[1]);
    } else if (segments.size() == 1) {
        for (const auto& group : tags.groups) {
            if (const GS_Tags::Tag* tag = findTagNoCase(*group, segments[0])) found.push_back(tag->tagID);
        }
    }

    if (found.size() == 1) {
        includeTag(item, found.front(), tags);
        return;
    }
    // When several groups hold the name, the last tag found is included only when its ID is at
    // least 12000; otherwise no single tag is taken.
    if (found.size() > 1 && found.back() >= 12000) {
        includeTag(item, found.back(), tags);
        return;
    }
    const std::vector<std::string> trimmed = splitTrimmed(value, colon);
    if (trimmed.size() != 2) return;
    const std::string& which = trimmed[1];
    // The group form accepts "any", "all" or a value starting with '*': "Pad:any" and "Pad:*" both
    // ask for any tag of Pad.
    if (!equalsNoCase(which, "any") && !equalsNoCase(which, "all") && (which.empty() || which.front() != '*')) return;
    const GS_Tags::TagGroup* group = findGroupNoCase(tags, trimmed[0]);
    if (group == nullptr) return;
    item.allInGroup.push_back(group->tagGroupID);
    // The group replaces any single tags of its range already included or excluded.
    eraseRange(item.tagsIncluded, group->minTagID, group->maxTagID);
    eraseRange(item.tagsExcluded, group->minTagID, group->maxTagID);
}

void includeTag(SearchItem& item, std::int64_t tagID, const GS_Tags::Description& tags)
{
    // A tag already included or excluded is left as it is.
    if (holds(item.tagsIncluded, tagID) || holds(item.tagsExcluded, tagID)) return;
    if (const GS_Tags::TagGroup* group = tags.findGroupOfTag(tagID)) {
        if (group->mode == 1) {
            // Tags of a mode-1 group come in pairs: an odd ID's partner is the one below it, an
            // even ID's the one above, e.g. 7 and 6. The partner leaves the included list, or the
            // excluded one when it is not included.
            const std::int64_t partner = (tagID % 2 != 0) ? tagID - 1 : tagID + 1;
            if (holds(item.tagsIncluded, partner))
                eraseFirst(item.tagsIncluded, partner);
            else
                eraseFirst(item.tagsExcluded, partner);
        } else if (group->parentID) {
            // In a group with a parent, its first tag replaces every tag of the group, and any
            // other tag replaces the first one.
            if (tagID == group->minTagID) {
                eraseRange(item.tagsIncluded, group->minTagID, group->maxTagID);
                eraseRange(item.tagsExcluded, group->minTagID, group->maxTagID);
            } else {
                eraseFirst(item.tagsIncluded, group->minTagID);
                eraseFirst(item.tagsExcluded, group->minTagID);
            }
        }
        // Naming a single tag takes its whole group out of allInGroup.
        eraseFirst(item.allInGroup, group->tagGroupID);
    }
    item.tagsIncluded.push_back(tagID);
}

// --- search text to SQL -------------------------------------------------------------------

const std::map<std::string, int>& searchFieldKeywords()
{
    // Keys are looked up after lowerAscii; a key not listed searches every field for the key and
    // value together.
    static const std::map<std::string, int> keywords = {
        {"*", AllFields},    {"any", AllFields},  {"all", AllFields},           {"name", NameField},
        {"author", AuthorField}, {"bank", BankField}, {"desc", DescField}, {"description", DescField},
        {"use", UseField},   {"usage", UseField},
    };
    return keywords;
}

const std::vector<std::string>& searchOperatorWords()
{
    static const std::vector<std::string> words = {"NOT", "AND", "OR", "(", ")"};
    return words;
}

// Example: name:"a b" (x OR y) gives name:, "a b", (, x, OR, y, ). An empty list rejects the
// input: parentheses out of balance or deeper than kMaxSearchDepth, more than kMaxSearchTerms
// terms, a key mark right after a key, or a key before a parenthesis.
std::vector<std::string> tokenizeSearch(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string token;
    bool pending = false;
    bool inQuotes = false;
    bool keyPending = false;
    int depth = 0;
    auto emit = [&] {
        tokens.push_back(token);
        token.clear();
    };
    for (const char c : text) {
        // Only the space separates tokens; other blanks stay inside a token.
        if (c == ' ') {
            if (inQuotes) {
                token += c;
            } else if (pending) {
                emit();
                pending = false;
            } else if (keyPending) {
                // A blank right after a key drops the key, so "name: pad" searches for pad alone.
                tokens.pop_back();
                keyPending = false;
            }
        } else if (c == '"') {
            if (inQuotes) {
                // The closing quote stays in the token; termBody takes it off later.
                token += c;
                emit();
                inQuotes = false;
                pending = false;
            } else {
                inQuotes = true;
                // An opening quote ends any token in progress: ab"cd" gives ab and "cd".
                if (pending) emit();
                token += c;
                pending = true;
            }
        } else if ((c == '(' || c == ')') && !inQuotes) {
            if (pending) {
                emit();
            } else if (keyPending) {
                return {};
            }
            tokens.emplace_back(1, c);
            depth += c == '(' ? 1 : -1;
            // A ")" without its "(" would close the caller's parentheses around the condition.
            if (depth < 0 || depth > kMaxSearchDepth) return {};
            token.clear();
            pending = false;
        } else if ((c == ':' || c == '=') && !inQuotes) {
            token += c;
            // Two key marks in a row, as in "a::b", reject the whole search.
            if (keyPending) return {};
            emit();
            keyPending = true;
            pending = false;
        } else {
            token += c;
            pending = true;
            keyPending = false;
        }
    }
    if (pending && !token.empty()) emit();
    // A key left at the very end has no value and is dropped.
    if (keyPending && !tokens.empty()) tokens.pop_back();
    if (depth != 0) return {};
    const auto terms = std::count_if(tokens.begin(), tokens.end(), [](const std::string& t) { return !isOperator(t); });
    if (terms > kMaxSearchTerms) return {};
    return tokens;
}

// Operands next to each other are joined by AND, as are an operand and a following "(" or NOT: "a
// b" gives a AND b, and "a (b)" gives a AND ( b ). Each term's patterns go into the parameters in
// text order.
SqlQuery buildSearchCondition(const std::vector<std::string>& tokens)
{
    SqlQuery condition;
    bool previousOperand = false;  // a term or ")" came last
    // Only the text questions of terms that every row must meet are kept: terms outside
    // parentheses and not negated, in a condition without an OR outside parentheses (AND binds
    // closer than OR, so such a condition is those terms and the rest joined by AND).
    std::vector<std::string> candidates;
    int depth = 0;
    bool negated = false;
    bool orOutside = false;
    for (const Unit& unit : placeOperators(tokens)) {
        if (!unit.term) {
            const bool opens = unit.first == "(" || unit.first == "NOT";
            if (opens && previousOperand) condition.text += " AND ";
            condition.text += " " + unit.first + " ";
            previousOperand = unit.first == ")";
            depth += unit.first == "(" ? 1 : unit.first == ")" ? -1 : 0;
            orOutside = orOutside || (unit.first == "OR" && depth == 0);
            // negated marks only the unit right after NOT, so in "NOT a b" the term b still gives
            // candidates.
            negated = unit.first == "NOT";
            continue;
        }
        if (previousOperand) condition.text += " AND ";
        SqlQuery term;
        if (isKey(unit.first)) {
            // The key without its mark, in lower case: "Name:" gives "name".
            const std::string key = lowerAscii(unit.first.substr(0, unit.first.size() - 1));
            const bool contains = unit.first.back() == ':';
            const auto& keywords = searchFieldKeywords();
            auto field = keywords.find(key);
            const int number = field != keywords.end() ? field->second : AllFields;
            // An unknown key searches every field for the whole token and value: "foo:bar" looks
            // for foo:bar.
            const std::string value = field != keywords.end() ? unit.value : unit.first + unit.value;
            term = contains ? makeContainsCondition(number, value) : makeMatchCondition(number, value);
        } else {
            term = makeContainsCondition(AllFields, unit.first);
        }
        if (depth == 0 && !negated) {
            candidates.insert(candidates.end(), term.textCandidates.begin(), term.textCandidates.end());
        }
        // Each term's candidates are taken here and cleared before the term is appended.
        term.textCandidates.clear();
        condition.append(term);
        previousOperand = true;
        negated = false;
    }
    // An OR outside parentheses lets a row match without these terms, so none of them may narrow
    // such a condition.
    if (!orOutside) condition.textCandidates = std::move(candidates);
    return condition;
}

std::string escapeForLike(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Example: 50%_off becomes 50\%\_off, matching the ESCAPE '\' that every condition
        // declares.
        if (c == '%' || c == '\\' || c == '_') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

SqlQuery makeContainsCondition(int field, const std::string& term)
{
    // The % on both sides lets the term match anywhere in a field.
    return makeFieldCondition(field, "%" + escapeForLike(termBody(term)) + "%");
}

SqlQuery makeMatchCondition(int field, const std::string& term)
{
    // Escaping first keeps the user's % and _ literal; then the first * becomes % and the first ?
    // becomes _, e.g. "pad*" gives "pad%".
    std::string pattern = escapeForLike(termBody(term));
    const std::size_t star = pattern.find('*');
    if (star != std::string::npos) pattern[star] = '%';
    const std::size_t question = pattern.find('?');
    if (question != std::string::npos) pattern[question] = '_';
    return makeFieldCondition(field, pattern);
}

SqlQuery makeFieldCondition(int field, const std::string& pattern)
{
    static const char* const columns[] = {"name", "author", "bank", "desc", "use"};
    // A field outside AllFields to UseField gives an empty query.
    if (field < AllFields || field > UseField) return {};
    const std::optional<std::string> nfd = GS_STD::decomposedUTF8(pattern);
    const std::optional<std::string> nfc = GS_STD::composedUTF8(pattern);
    // When the NFC and NFD forms differ, each column is tested with both, so text stored in either
    // form matches; a failed conversion leaves the pattern alone.
    const bool oneForm = !nfd || !nfc || *nfd == *nfc;

    SqlQuery condition;
    if (field == AllFields) {
        // The same order as the columns of the text index.
        static const char* const order[] = {"name", "author", "desc", "use", "bank"};
        condition.text = "(";
        for (int i = 0; i < 5; ++i) {
            if (i != 0) condition.text += " OR ";
            if (oneForm) {
                condition.text += fmt::format("{} LIKE ? ESCAPE '\\'", order[i]);
                condition.parameters.push_back(pattern);
            } else {
                // The fourth pair keeps its two blanks: the text is compared byte for byte.
                condition.text += fmt::format("{0} LIKE ? ESCAPE '\\' OR {0} LIKE ?{1}ESCAPE '\\'", order[i],
                                              i == 1 ? "  " : " ");
                condition.parameters.push_back(*nfc);
                condition.parameters.push_back(*nfd);
            }
        }
        condition.text += ")";
        // Only the all-field condition asks the text index: it names columns that no index holds,
        // so the walk SQLite takes for it has always been by preset, as the candidates come.
        const std::optional<std::string> first = trigramQuestion(oneForm ? pattern : *nfc);
        const std::optional<std::string> second = oneForm ? first : trigramQuestion(*nfd);
        // With two forms, a row holding either set of trigrams is a candidate; both questions must
        // exist, as a form without one cannot narrow its rows.
        if (first && second) {
            condition.textCandidates.push_back(*first == *second ? *first : "(" + *first + ") OR (" + *second + ")");
        }
        return condition;
    }
    // The column is picked by the field's offset from NameField in columns.
    const char* column = columns[field - NameField];
    if (oneForm) return {fmt::format("{} LIKE ? ESCAPE '\\'", column), {pattern}};
    return {fmt::format("({0} LIKE ? ESCAPE '\\' OR {0} LIKE ? ESCAPE '\\')", column), {*nfc, *nfd}};
}

std::string buildTagCondition(const SearchItem& item, const GS_Tags::Description& tags, std::int64_t folderTagID,
                              bool folderHasTag, bool& conditionBefore)
{
    // With no folder tag, no included tag and no group, there is no tag condition and
    // conditionBefore is left as it is.
    if (!folderHasTag && item.tagsIncluded.empty() && item.allInGroup.empty()) return {};
    // Without a favourites group the marks are the IDs below the first category tag.
    const GS_Tags::TagGroup* favourites = findGroupNamed(tags, favouritesFileKeys::favouritesGroup);
    const std::int64_t lastMark = favourites != nullptr ? favourites->maxTagID : GS_TagIds::kLastFavourite;
    const GS_Tags::TagGroup* features = findGroupNamed(tags, presetDatabaseLabels::features);
    // Without a features group firstFeature is 0, so every tag above the marks goes to the all
    // list.
    const std::int64_t firstFeature = features != nullptr ? features->minTagID : 0;

    // Example with lastMark 9 and firstFeature 500: included 2, 120, 600 and 610 give marks {2},
    // any {120} and all {600, 610}; the last becomes a subquery grouped by preset with HAVING
    // COUNT(tm.presetID)=2, so a preset needs both.
    IdList marks, any, all;
    for (const std::int64_t tagID : item.tagsIncluded) {
        if (tagID <= lastMark)
            marks.push_back(tagID);
        else if (tagID < firstFeature)
            any.push_back(tagID);
        else
            all.push_back(tagID);
    }
    for (const std::int64_t groupID : item.allInGroup) {
        for (const auto& group : tags.groups) {
            if (group->tagGroupID != groupID) continue;
            // A group adds every ID of its range to the any list.
            for (std::int64_t id = group->minTagID; id <= group->maxTagID; ++id) any.push_back(id);
            break;
        }
    }
    // The folder's tag joins the all list only when that list is already in use.
    if (folderHasTag && !all.empty() && !holds(all, folderTagID)) all.push_back(folderTagID);

    std::string condition;
    // conditionBefore is read and set: a part that follows an earlier condition, here or the
    // caller's, is joined by AND.
    auto part = [&](const IdList& ids, const std::string& text) {
        if (ids.empty()) return;
        if (conditionBefore) condition += " AND";
        condition += text;
        conditionBefore = true;
    };
    const std::string anyOf = " p.presetID IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE tm.tagID IN (";
    part(marks, anyOf + joinIds(marks, ",") + "))");
    part(any, anyOf + joinIds(any, ",") + "))");
    part(all, " p.presetID IN (SELECT tm.presetID FROM main.tagMap tm WHERE tm.tagID IN (" + joinIds(all, ",") +
                  ") GROUP BY tm.presetID HAVING COUNT(tm.presetID)=" + std::to_string(all.size()) + ")");
    return condition;
}

// Example: "*pad name=*x" gives "pad name=*x": a * is dropped outside quotes unless it follows '='
// in the same word, and quoted text is copied as it is.
std::string describeSearch(const SearchItem& item, const GS_Tags::Description& tags, int mode)
{
    std::string text;
    bool inQuotes = false;
    bool afterEquals = false;
    for (const char c : item.searchString) {
        if (inQuotes) {
            text += c;
            if (c == '"') inQuotes = false;
            continue;
        }
        if (c == ' ') {
            afterEquals = false;
        } else if (c == '=') {
            afterEquals = true;
        } else if (c == '*' && !afterEquals) {
            continue;
        }
        text += c;
        if (c == '"') inQuotes = true;
    }
    if (!item.searchPath.empty()) text += (text.empty() ? "@" : " @") + item.searchPath;
    // Only mode 1 adds the tags: each group as #Group:*, each included tag as # with its group and
    // name.
    if (mode != 1) return text;
    for (const std::int64_t groupID : item.allInGroup) {
        for (const auto& group : tags.groups) {
            if (group->tagGroupID != groupID) continue;
            text += (text.empty() ? "#" : " #") + group->name + ":*";
            break;
        }
    }
    for (const std::int64_t tagID : item.tagsIncluded) {
        text += (text.empty() ? "#" : " #") + tags.getTagName(tagID, GS_Tags::Description::GroupAndName);
    }
    return text;
}

}  // namespace GS_Presets
