#pragma once
// The meta data of one preset, from its database row or from a file's meta header.
//
// Threads: a plain record; whoever holds it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GS_Presets {

struct MetaData {
    std::string author;
    std::string usage;
    std::string description;
    std::string bank;
    // Tag group ID -> the preset's tags of that group, ascending.
    std::map<std::int64_t, std::vector<std::int64_t>> tagsByGroup;
};

}  // namespace GS_Presets
