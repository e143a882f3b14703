/*
 * Carries out the bounded map's edits, its chain removal and both directions of its text form.
 * toText escapes each key and value and joins the entries. parseMapText splits at unescaped
 * colons, and parseEntry splits each piece at its first unescaped '>', unescapes both halves and
 * stores them through set. Because set refuses new keys at the limit, a text holding more keys
 * than maxEntries keeps only its first keys in text order; later pieces that repeat a stored key
 * still overwrite it.
 */
#include "GS_View/Controls/wires/GS_BoundedStringMap.h"

#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <vector>

std::string replaceAll(std::string text, std::string_view pattern, std::string_view replacement)
{
    // An empty pattern would be found at every position, and the loop would never end.
    if (pattern.empty()) return text;
    std::size_t at = 0;
    while ((at = text.find(pattern, at)) != std::string::npos) {
        text.replace(at, pattern.size(), replacement);
        // Resuming after the inserted text stops a replacement that contains the pattern from
        // being matched again: ">" to "\>" in "a>b" gives "a\>b", and the search goes on after the
        // new "\>".
        at += replacement.size();
    }
    return text;
}

namespace {

std::string escapeMapText(const std::string& text) { return replaceAll(replaceAll(text, ">", "\\>"), ":", "\\:"); }

// Reverses escapeMapText, so "c\:d" is read back as "c:d".
std::string unescapeMapText(std::string text) { return replaceAll(replaceAll(std::move(text), "\\>", ">"), "\\:", ":"); }

}  // namespace

BoundedStringMap::BoundedStringMap(std::int32_t maxEntries) : maxEntries(maxEntries) {}

bool BoundedStringMap::contains(const std::string& key) const { return entries.count(key) != 0; }

std::string BoundedStringMap::get(const std::string& key) const
{
    const auto found = entries.find(key);
    return found != entries.end() ? found->second : std::string();
}

void BoundedStringMap::set(const std::string& key, const std::string& value)
{
    const auto found = entries.find(key);
    if (found != entries.end()) {
        found->second = value;
        return;
    }
    // Only a new key counts against the limit; overwriting a key while the map holds 128 of 128
    // entries still succeeds.
    if (size() >= maxEntries) {
        GS_STD::printf("can't add new entry. max size of %d entries reached.", maxEntries);
        return;
    }
    entries.emplace(key, value);
}

void BoundedStringMap::remove(const std::string& key) { entries.erase(key); }

bool BoundedStringMap::containsValue(const std::string& value) const
{
    return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.second == value; });
}

void BoundedStringMap::removeChainTo(const std::string& value)
{
    // Iterative with a work list: a chain as long as the map must not cost a stack frame per
    // link (a hostile text may hold 500 of them).
    std::string target = value;
    std::vector<std::string> pending;
    // Example with entries a>b, b>c, x>c and target c: b>c is found first in key order and
    // removed, then a>b, which leads to b; nothing leads to a; c is taken back from the list and
    // x>c is removed. All three entries go.
    for (;;) {
        const auto link = std::find_if(entries.begin(), entries.end(),
                                       [&](const auto& entry) { return entry.second == target; });
        if (link != entries.end()) {
            // The target stays to be looked at again; the removed key is followed first.
            pending.push_back(target);
            target = link->first;
            entries.erase(link);
            continue;
        }
        // Only when no entry leads to the current target and the work list is empty is every chain
        // gone.
        if (pending.empty()) return;
        target = std::move(pending.back());
        pending.pop_back();
    }
}

std::string BoundedStringMap::toText() const
{
    std::string text;
    bool first = true;
    for (const auto& [key, value] : entries) {
        if (!first) text += ':';
        first = false;
        text += escapeMapText(key);
        text += '>';
        text += escapeMapText(value);
    }
    return text;
}

void BoundedStringMap::parseEntry(std::string_view entry)
{
    std::size_t separator = std::string_view::npos;
    // Starting at index 1 means a '>' in the first position never separates, and only the one
    // character before a '>' is checked for a backslash.
    for (std::size_t i = 1; i < entry.size(); ++i) {
        if (entry[i] == '>' && entry[i - 1] != '\\') {
            separator = i;
            break;
        }
    }
    if (separator == std::string_view::npos) {
        const std::string shown(entry);
        GS_STD::printf("parser error: can't find '>' in string %s", shown.c_str());
        return;
    }
    const std::string_view key = entry.substr(0, separator);
    const std::string_view value = entry.substr(separator + 1);
    // A piece such as "k>" has an empty value; it is logged and skipped rather than stored as an
    // empty text.
    if (key.empty() || value.empty()) {
        GS_STD::printf("error: key or value is empty!");
        return;
    }
    set(unescapeMapText(std::string(key)), unescapeMapText(std::string(value)));
}

void parseMapText(BoundedStringMap& map, std::string_view text)
{
    std::size_t start = 0;
    // Example: "a>b:c\:d>e" is cut only at the first colon, giving "a>b" and "c\:d>e", whose key
    // is read as "c:d".
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ':' && text[i - 1] != '\\') {
            map.parseEntry(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // A text ending in a separating colon leaves an empty last piece, which is not parsed.
    if (start < text.size()) map.parseEntry(text.substr(start));
}
