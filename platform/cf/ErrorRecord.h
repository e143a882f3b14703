#pragma once
// A platform error as the framework reports it: what went wrong and, when known, why.
// A plain value; any thread may make, copy and read it.

#include <optional>
#include <string>

namespace gs::plat {

struct ErrorRecord {
    std::optional<std::string> description;  // the localized description, UTF-8
    std::optional<std::string> reason;       // the localized failure reason, UTF-8
};

}  // namespace gs::plat
