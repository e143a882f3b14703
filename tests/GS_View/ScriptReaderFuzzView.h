#pragma once
// What the GUI Script fuzz target's view holds after the last input: every control with its
// bounds, every colour with its value, every graphic and the view manager's script state, as
// text. Two inputs that leave the same view give the same text.

#include <string>

namespace gs::test {

std::string guiScriptFuzzViewSummary();

}  // namespace gs::test
