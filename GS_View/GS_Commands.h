#pragma once
// The editor's named commands: 32-bit codes written as four characters ('nepr' is
// 0x6E657072), run by GS_ViewMan::executeCommand, and the table of the commands a menu can
// offer by name.
//
// THREADS: the table is constant; any thread may read it.

#include <cstdint>

namespace GS_Commands {

using Command = std::int32_t;

// The code of four characters, the first in the most significant byte.
constexpr Command code(const char (&text)[5])
{
    return static_cast<Command>((static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
                                (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
                                (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}

struct NamedCommand {
    Command code;
    char name[32];
};
static_assert(sizeof(NamedCommand) == 36);

// The rows a menu offers, in menu order, then an end row (code 0, "EOL"). 'mmDC' is named
// "message box abort" yet runs the disagree button, and 'mmAC' the reverse: menus and scripts
// know them by these names.
constexpr std::int32_t kNamedCommandCount = 24;
const NamedCommand* namedCommands();

}  // namespace GS_Commands
