#pragma once
// Names the preset folders and the favourite marks are known by.
//
// Threads: any (pure functions).

#include <cstdint>
#include <string>

// The preset folder of a module: its name up to the first "/", without trailing blanks and
// digits; the envelopes of either kind ("Amp Envelope", "Mod Envelope") share "Envelope".
std::string presetFolderNameForModule(const std::string& moduleName);

// The preset folder of a module: its short name up to the first "/", without trailing blanks and
// digits; "AmpEnv" and "ModEnv" share "Env".
std::string presetFolderNameForModuleShortName(const std::string& shortName);

// "None" for -1, "Junk" for 0, "Favourite <n>" for 1 .. 98, "?" for anything else.
std::string favouriteMarkName(std::int32_t mark);
