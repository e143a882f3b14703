#include "presets/GS_PresetFolderNames.h"

namespace {

// The name up to its first "/", without the digits and white space at its end: "Osc 2/Filter"
// and "Osc" share one folder.
std::string cutAndTrim(const std::string& name)
{
    std::string text = name.substr(0, name.find('/'));
    auto trimmable = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || (c >= '0' && c <= '9');
    };
    while (!text.empty() && trimmable(text.back())) text.pop_back();
    return text;
}

}  // namespace

std::string presetFolderNameForModule(const std::string& moduleName)
{
    std::string name = cutAndTrim(moduleName);
    if (name == "Amp Envelope" || name == "Mod Envelope") return "Envelope";
    return name;
}

std::string presetFolderNameForModuleShortName(const std::string& shortName)
{
    std::string name = cutAndTrim(shortName);
    if (name == "AmpEnv" || name == "ModEnv") return "Env";
    return name;
}

std::string favouriteMarkName(std::int32_t mark)
{
    if (mark == -1) return "None";
    if (mark == 0) return "Junk";
    if (mark >= 1 && mark <= 98) return "Favourite " + std::to_string(mark);
    return "?";
}
