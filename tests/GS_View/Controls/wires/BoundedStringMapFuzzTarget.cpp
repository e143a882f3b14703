// The fuzz target over the bounded string map's text form, as the wire boss reads the engine's
// colour and sequence texts from presets and hosts: any bytes, read into a map of either
// capacity, every chain followed away, written and read back. Whatever the bytes, this must
// end with log lines only: no crash, no endless loop, no deep recursion, and a written text
// that reads back to the same map unless a value ends in a backslash.
//
// Built as an ordinary function into gs_wire_tests, which replays the checked-in corpus
// (tests/GS_View/Controls/wires/string_map_corpus) through it.

#include "GS_View/Controls/wires/GS_BoundedStringMap.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int StringMapFuzzTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    for (const std::int32_t capacity : {128, 500}) {
        BoundedStringMap map(capacity);
        parseMapText(map, text);
        if (map.size() > capacity) std::abort();

        bool trailingBackslash = false;
        for (const auto& [key, value] : map.getEntries())
            trailingBackslash = trailingBackslash || value.ends_with('\\') || key.ends_with('\\');
        BoundedStringMap again(capacity);
        parseMapText(again, map.toText());
        if (!trailingBackslash && again.getEntries() != map.getEntries()) std::abort();

        // Follow every chain as the orphan search does; each call ends within size() steps.
        while (map.size() > 0) {
            const std::string value = map.getEntries().begin()->second;
            const std::int32_t before = map.size();
            map.removeChainTo(value);
            if (map.size() >= before) std::abort();
        }
    }
    return 0;
}
