#pragma once
// Names the preset folders are known by.
//
// Threads: any (pure functions).

#include <string>

// The preset folder of a module: its short name up to the first "/", without trailing blanks and
// digits; "AmpEnv" and "ModEnv" share "Env".
std::string presetFolderNameForModuleShortName(const std::string& shortName);
