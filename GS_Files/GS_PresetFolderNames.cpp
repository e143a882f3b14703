#include "GS_Files/GS_PresetFolderNames.h"

std::string presetFolderNameForModuleShortName(const std::string& shortName)
{
    std::string name = shortName.substr(0, shortName.find('/'));
    while (!name.empty() && (name.back() == ' ' || (name.back() >= '0' && name.back() <= '9'))) name.pop_back();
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
