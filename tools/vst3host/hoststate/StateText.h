#pragma once
// What the test host reads out of a saved state: the reverb's model code. The code is the
// text parameter "Params" of the module "FDN"; the state's text names its record in the packed
// section ("Params=<k>"), which the framework's own reader unpacks. [main thread]

#include <string>
#include <string_view>
#include <vector>

namespace gs::vst3host {

// The model code in a state's text (the blob as a VST 2 chunk holds it), or "?" when it holds
// none.
std::string modelCodeFromStateText(std::string_view text);
// The model code in a state as the VST 3 component saves it (4-byte length, then the blob),
// or "?" when the state holds none.
std::string modelCodeFromState(const std::vector<char>& state);
// The model a state's code makes the engine render with, for a person: the code itself, or
// "the default model (no code set)" for the placeholder a fresh instance holds, or "?".
std::string modelInWords(const std::string& code);

}  // namespace gs::vst3host
