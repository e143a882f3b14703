#pragma once
// BoundedStringMap: a small ordered map from text keys to text values that accepts at most
// `maxEntries` keys, with a one-line text form a text parameter of the engine can carry. The
// wire boss keeps every wire's colour in one (128 entries) and follows chains of stacked wires
// with a short-lived one (500 entries).
//
// Text form: the entries in key order (bytes compared unsigned), "key>value", joined by ":".
// Inside keys and values ">" is written "\>" and ":" is written "\:"; a backslash stands for
// itself, so a value ending in a backslash escapes the separator after it and does not come
// back the same. The empty map is the empty text.
//
// THREADS: editor thread; a map is one thread's.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Every occurrence of `pattern` in `text` replaced, the search going on after each inserted
// replacement; an empty pattern changes nothing.
std::string replaceAll(std::string text, std::string_view pattern, std::string_view replacement);

class BoundedStringMap {
public:
    explicit BoundedStringMap(std::int32_t maxEntries);

    bool contains(const std::string& key) const;
    // The value, or the empty text when the key is absent.
    std::string get(const std::string& key) const;
    // Overwrites an existing key; adds a new one only below `maxEntries` (else one log line
    // and nothing changes).
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    bool containsValue(const std::string& value) const;
    // Reading the entries as links key -> value: removes every entry that leads to `value`
    // in one or more links. Each step removes an entry, so it ends within size() steps.
    void removeChainTo(const std::string& value);

    std::string toText() const;
    // Reads one entry of the text form into the map; a malformed one is logged and skipped.
    void parseEntry(std::string_view entry);

    void clear() { entries.clear(); }
    std::int32_t size() const { return static_cast<std::int32_t>(entries.size()); }
    std::int32_t getMaxEntries() const { return maxEntries; }
    // Entries in key order.
    const std::map<std::string, std::string>& getEntries() const { return entries; }

private:
    // std::string orders by char_traits<char>, which compares bytes as unsigned char.
    std::map<std::string, std::string> entries;
    std::int32_t maxEntries;
};

// The caller's side of the text form: cuts `text` at every ":" that is not its first character
// and not preceded by a backslash and hands each piece to parseEntry; a last piece is read
// only when it is not empty.
void parseMapText(BoundedStringMap& map, std::string_view text);
