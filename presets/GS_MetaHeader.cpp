/*
 * Reads and writes the meta header of text presets. parse hands the bytes to a Scanner that visits
 * each one in turn, keeping its token bounds, its mode, its quote state and the current key and
 * category from one byte to the next, and reporting keys and values to the Delegate as views into
 * the text. Because that state is shared, handle's rules must run in the order written.
 * MetaDelegate keeps only the four text fields. writeMetaHeader goes the other way: it builds a
 * new header from a MetaData and the tag description, keeps what followed the old header, and
 * writes both to a temporary file that replaces the preset.
 */
#include "presets/GS_MetaHeader.h"

#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_PresetMeta.h"
#include "GlimmersetFrame/GS_STD.h"

#include <boost/filesystem/operations.hpp>

#include <climits>
#include <cstdio>
#include <stdexcept>

namespace GS_Parser {

Delegate::~Delegate() = default;

namespace {

// How the bytes after a key are read: Text takes the raw span between quotes, Categories and List
// split at commas, and Count reads one number; each closing quote and each count returns the
// scanner to Key.
enum class Mode { Key, Categories, List, Text, Count };

// Locale-free: ASCII letters and digits, and every byte of a UTF-8 sequence.
bool isLetterOrDigit(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte >= 0x80;
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

class Scanner {
public:
    Scanner(std::string_view text, Delegate& delegate) : text(text), delegate(delegate) {}

    void run()
    {
        std::size_t p = 0;
        if (text.substr(0, 7) == GS_PresetMeta::kOpenLegacy) {
            encoding = kMacRoman;
            p = 7;
        } else if (text.substr(0, 7) == GS_PresetMeta::kOpen) {
            encoding = kUTF8;
            p = 7;
        }
        if (encoding == kNoTag && delegate.requiresMetaTag()) return;
        for (; p < text.size(); ++p) {
            if (!handle(p)) return;
        }
        delegate.endHeader();
    }

private:
    // text is the token up to a slash and alt what follows it: a token spanning "Lead/Solo" gives
    // text "Lead" and alt "Solo".
    struct Token {
        std::string_view text;
        std::optional<std::string_view> alt;
    };

    // first and last are inclusive byte positions; in Text mode an empty pair of quotes leaves
    // last one below first, which counts as no token.
    bool tokenExists() const { return first != npos && last != npos && last >= first; }

    Token tokenText() const
    {
        const std::string_view whole = text.substr(first, last - first + 1);
        if (slash != npos && slash > first && slash <= last)
            return {text.substr(first, slash - first), text.substr(slash + 1, last - slash)};
        return {whole, std::nullopt};
    }

    void clearToken()
    {
        first = last = slash = npos;
    }

    // A token runs from its first letter or digit to its latest one, with whatever lies between:
    // "Warm  Pad, " gives the one token "Warm  Pad", while spaces or punctuation at either end
    // fall away.
    void extend(std::size_t p)
    {
        if (first == npos) {
            first = p;
            slash = npos;  // a slash before the token's first character means nothing
        }
        last = p;
    }

    // A value from rule 6 (comma) or from a closing quote.
    void value(bool emptyCategoryAfter)
    {
        // In Categories mode an entry with no "Group:" before it names its own sub-category:
        // "Bass:Sub, Pad" reports Sub under Bass, clears the category at the comma, then reports
        // Pad as both sub-category and value; a delegate refusing sub-categories keeps the last
        // category for the rest of the list.
        const Token token = tokenText();
        if (mode == Mode::Categories && delegate.acceptsSubCategory() && category.empty()) {
            category = token.text;
            delegate.addSubCategory(key, category, token.alt);
        }
        delegate.addValue(key, category, token.text, token.alt, encoding);
        if (emptyCategoryAfter && delegate.acceptsSubCategory()) category = {};
    }

    // A quote delimits only in a value mode, unescaped, and at the start or end of a line, so the
    // apostrophe in "don't" stays part of a text.
    bool delimiterQuote(std::size_t p) const
    {
        if (mode != Mode::Categories && mode != Mode::List && mode != Mode::Text) return false;
        if (p > 0 && p - 1 == lastEscape) return false;
        const bool lineBefore = p > 0 && isLineEnd(text[p - 1]);
        const bool lineAfter = p + 1 >= text.size() || isLineEnd(text[p + 1]);
        return lineBefore || lineAfter;
    }

    // Only '\n' and spaces are skipped before the number; digits are clamped at INT_MAX as they
    // come, so "99999999999" defines 2147483647, and no digits at all define 0.
    void readCount(std::size_t& p)
    {
        while (p < text.size() && (text[p] == '\n' || text[p] == ' ')) ++p;
        long long count = 0;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            count = std::min<long long>(count * 10 + (text[p] - '0'), INT_MAX);
            ++p;
        }
        delegate.defineFavourites(static_cast<int>(count));
        key = {};
        mode = Mode::Key;
        clearToken();
        // The loop's step consumes the character after the number unexamined.
    }

    // The key drops any alternative after a slash; the hidden-categories key turns the display of
    // groups off and is then reported as the categories key, and the key alone decides how its
    // value is read.
    void beginKey()
    {
        key = tokenText().text;
        clearToken();
        if (key == presetDatabaseLabels::categoriesHidden) {
            delegate.setDisplaysGroups(false);
            key = presetDatabaseLabels::categories;
        }
        delegate.beginKey(key);
        category = {};
        if (key == "Bank" || key == "Usage" || key == "Author" || key == "Description")
            mode = Mode::Text;
        else if (key == presetDatabaseLabels::categories)
            mode = Mode::Categories;
        else if (key == favouritesFileKeys::favouritesGroup)
            mode = Mode::Count;
        else
            mode = Mode::List;
    }

    // Handles the character at p (rules in order); false when the header ended.
    bool handle(std::size_t& p)
    {
        const char c = text[p];
        if (lineComment) {
            if (c == '\n') lineComment = false;
            return true;
        }
        if (c == '*' && p + 1 < text.size() && text[p + 1] == '/') {
            if (encoding != kNoTag) delegate.endHeader();
            return false;
        }
        // The number is read straight after the key's colon, before any other rule can see those
        // bytes.
        if (mode == Mode::Count) {
            readCount(p);
            return true;
        }
        if (c == ':' && mode == Mode::Key) {
            if (tokenExists()) beginKey();
            return true;
        }
        // A colon in a categories value closes the group name; repeating the current group reports
        // it only once.
        if (c == ':' && mode == Mode::Categories) {
            if (tokenExists()) {
                const Token token = tokenText();
                if (token.text != category) {
                    category = token.text;
                    delegate.addSubCategory(key, category, token.alt);
                }
                clearToken();
            }
            return true;
        }
        if (c == ',' && (mode == Mode::List || mode == Mode::Categories)) {
            if (tokenExists()) {
                value(true);
                clearToken();
            }
            return true;
        }
        // A backslash escapes the next byte unless it is itself escaped: in \\' the second
        // backslash is taken literally and the quote still closes the text.
        if (c == '\\' && mode == Mode::Text) {
            if (!(p > 0 && p - 1 == lastEscape)) lastEscape = p;
            return true;
        }
        if (c == '\'' && delimiterQuote(p)) {
            if (!inQuotes) {
                inQuotes = true;
                // A text value starts right after the opening quote; the other modes go on
                // building tokens from letters as usual.
                if (mode == Mode::Text) {
                    first = p + 1;
                    last = npos;
                }
                return true;
            }
            // The closing quote fixes the text's end just before it, so '' yields no value and a
            // text keeps every byte between the quotes, escapes included.
            if (mode == Mode::Text) last = p == 0 ? npos : p - 1;
            if (tokenExists()) value(false);
            clearToken();
            inQuotes = false;
            mode = Mode::Key;
            return true;
        }
        // A first slash marks a possible alternative; a second one right after it starts a line
        // comment, while a slash later in the token is ignored.
        if (c == '/' && mode != Mode::Text) {
            if (slash == npos) {
                slash = p;
            } else if (p > 0 && slash == p - 1) {
                slash = npos;
                lineComment = true;
            }
            return true;
        }
        // Anything else (spaces, punctuation, quotes that do not delimit) neither starts nor ends
        // a token.
        if (isLetterOrDigit(c)) extend(p);
        return true;
    }

    static constexpr std::size_t npos = std::string_view::npos;

    std::string_view text;
    Delegate& delegate;
    // Set once by run from the opening tag and passed along with every value.
    int encoding = kNoTag;
    Mode mode = Mode::Key;
    // key and category are views into text and last as long as it does.
    std::string_view key;
    std::string_view category;
    std::size_t first = npos;
    std::size_t last = npos;
    std::size_t slash = npos;
    // Position of the last backslash that escapes; only set in Text mode.
    std::size_t lastEscape = npos;
    bool inQuotes = false;
    bool lineComment = false;
};

}  // namespace

void parse(const char* text, std::size_t length, Delegate& delegate)
{
    // A null text reports nothing to the delegate, endHeader included.
    if (text == nullptr) return;
    Scanner(std::string_view(text, length), delegate).run();
}

void MetaDelegate::addValue(std::string_view key, std::string_view, std::string_view value,
                            std::optional<std::string_view>, int)
{
    // Other keys, sub-categories, alternatives and the encoding are ignored.
    if (key == "Author")
        meta.author = value;
    else if (key == "Usage")
        meta.usage = value;
    else if (key == "Description")
        meta.description = value;
    else if (key == "Bank")
        meta.bank = value;
}

}  // namespace GS_Parser

namespace GS_Presets {

namespace {

// An empty name stands for a tag the group does not hold; tagLists drops it.
std::string tagName(const GS_Tags::TagGroup& group, std::int64_t tagID)
{
    for (const GS_Tags::Tag& tag : group.tags) {
        if (tag.tagID == tagID) return tag.name;
    }
    return {};
}

// The tag lists of the header, one line pair per top-level group that has tags of the preset.
// Tags no group of the description carries any more are left out.
std::string tagLists(const MetaData& meta, const GS_Tags::Description& tags)
{
    std::string lists;
    for (const auto& group : tags.groups) {
        // Only top-level groups start a line; their child groups are written inside their parent's
        // line.
        if (group->parentID) continue;
        std::vector<std::string> entries;
        const std::vector<const GS_Tags::TagGroup*> children = tags.getChildGroups(*group);
        auto addEntries = [&](const GS_Tags::TagGroup& owner, const std::string& prefix) {
            auto ids = meta.tagsByGroup.find(owner.tagGroupID);
            if (ids == meta.tagsByGroup.end()) return;
            for (std::int64_t id : ids->second) {
                const std::string name = tagName(owner, id);
                if (!name.empty()) entries.push_back(prefix + name);
            }
        };
        // A group with child groups writes only its children's tags, each as "Child:Tag"; tags
        // held by the parent itself are not written.
        if (!children.empty()) {
            for (const GS_Tags::TagGroup* child : children) addEntries(*child, child->name + ":");
        } else {
            addEntries(*group, "");
        }
        if (entries.empty()) continue;
        std::string line;
        for (std::size_t i = 0; i < entries.size(); ++i) line += (i == 0 ? "" : ", ") + entries[i];
        // Example: group Timbre with tags Warm and Dark gives "Timbre:\n'Warm, Dark'\n\n".
        lists += group->name + ":\n'" + GS_PresetMeta::withoutClose(line) + "'\n\n";
    }
    return lists;
}

// What follows the old header: everything after "*/" and the line end behind it; the whole text
// when it has no header (a preset script may hold comments of its own).
std::string_view keptText(std::string_view old)
{
    // Only a text opening with either tag has a header to drop.
    if (old.substr(0, 7) != GS_PresetMeta::kOpen && old.substr(0, 7) != GS_PresetMeta::kOpenLegacy) return old;
    const std::size_t end = old.find(GS_PresetMeta::kClose);
    if (end == std::string_view::npos) return old;
    const std::size_t keep = end + 3;
    return keep <= old.size() ? old.substr(keep) : std::string_view();
}

void writeAll(const boost::filesystem::path& path, const std::string& header, std::string_view rest)
{
    // The stream is closed even after a failed write, and a failed close counts as a failed write,
    // since buffered bytes reach the file only then.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("can't create " + path.string());
    const bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                         std::fwrite(rest.data(), 1, rest.size(), file) == rest.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) throw std::runtime_error("can't write " + path.string());
}

}  // namespace

bool writeMetaHeader(const boost::filesystem::path& path, const MetaData& meta, const GS_Tags::Description& tags)
{
    try {
        std::unique_ptr<GS_FileView::Buffer::Impl> old = GS_FileView::FileMap::Impl::load(path, GS_FileView::kPresetFileCap);
        if (!old) throw std::runtime_error("can't map " + path.string());

        // The new header always opens with the UTF-8 tag, whichever tag the old one had; empty
        // fields are left out and the others keep the order Bank, Author, Description, Usage.
        std::string header = std::string(GS_PresetMeta::kOpen) + "\n\n";
        const std::pair<const char*, const std::string*> fields[] = {
            {"Bank", &meta.bank}, {"Author", &meta.author}, {"Description", &meta.description}, {"Usage", &meta.usage}};
        for (const auto& [key, value] : fields) {
            if (!value->empty()) header += std::string(key) + ":\n'" + GS_PresetMeta::escapeValue(*value) + "'\n\n";
        }
        header += tagLists(meta, tags);
        header += std::string(GS_PresetMeta::kClose) + "\n";

        // rest is a view into the mapping held by old, which stays alive until the write below is
        // done.
        const std::string_view rest = keptText(std::string_view(old->data(), old->size()));
        GS_FileReplace::replaceViaTemporary(path, [&](const boost::filesystem::path& temporary) {
            writeAll(temporary, header, rest);
        });
        return true;
    } catch (const std::exception& error) {
        GS_STD::printf("Error: failed to rewrite preset data: %s", error.what());
        return false;
    }
}

}  // namespace GS_Presets
