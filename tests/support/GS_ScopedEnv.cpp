/*
 * The constructor saves any current value before setting or removing the variable, and the
 * destructor restores it. mName keeps the caller's pointer, which must outlive the object.
 */
#include "tests/support/GS_ScopedEnv.h"

#include <cstdlib>

namespace gs::test {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : mName(name)
{
    if (const char* old = std::getenv(name)) mOld = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (mOld) setenv(mName, mOld->c_str(), 1);
    else unsetenv(mName);
}

}  // namespace gs::test
