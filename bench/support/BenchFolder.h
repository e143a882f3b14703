#pragma once
// A new folder for a benchmark's fixtures under TMPDIR (else /tmp), named "<prefix>-XXXXXX";
// the process ends when it cannot be made, since no benchmark can run without it.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace gs::bench {

inline std::filesystem::path makeBenchFolder(const std::string& prefix)
{
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr ? temporary : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

}  // namespace gs::bench
