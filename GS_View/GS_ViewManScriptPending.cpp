// Script choice and the fallback screen are their own part of the editor, not built yet: each
// operation logs "not built yet: <operation>" once per process and does nothing.

#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <atomic>

namespace {

void notBuiltYet(std::atomic<bool>& logged, const char* what)
{
    if (!logged.exchange(true)) GS_STD::printf("not built yet: %s", what);
}

}  // namespace

void GS_ViewMan::loadFallbackScript(const char*, bool)
{
    static std::atomic<bool> logged{false};
    notBuiltYet(logged, "loadFallbackScript");
}

void GS_ViewMan::chooseScript(const std::filesystem::path&)
{
    static std::atomic<bool> logged{false};
    notBuiltYet(logged, "chooseScript");
}

void GS_ViewMan::addAlternativeScript(const std::filesystem::path&, const char*, std::int32_t, bool)
{
    static std::atomic<bool> logged{false};
    notBuiltYet(logged, "addAlternativeScript");
}

AlternativeScript* GS_ViewMan::findAlternativeScript(const char*)
{
    static std::atomic<bool> logged{false};
    notBuiltYet(logged, "findAlternativeScript");
    return nullptr;
}
