#pragma once
// Sets (or, with no value, removes) an environment variable for the life of the object, then
// puts back what was there before. [the test's thread; the environment is process-wide]

#include <optional>
#include <string>

namespace gs::test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* mName;
    std::optional<std::string> mOld;
};

}  // namespace gs::test
