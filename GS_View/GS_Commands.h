#pragma once
// The editor's named commands: 32-bit codes written as four characters ('nepr' is
// 0x6E657072), run by GS_ViewMan::executeCommand, and the table of the commands a menu can
// offer by name.
//
// The same word also carries the engine's own commands, which a complex parameter lists for a
// control's context menu (ListedCommand): an id in bits 0-7, a flag byte in bits 8-15 and an
// argument in bits 16-31.
//
// THREADS: the table is constant; any thread may read it.

#include "platform/machine/FourCharCode.h"

#include <cstddef>
#include <cstdint>

namespace GS_Commands {

using Command = std::int32_t;

// The code of four characters, the first in the most significant byte.
constexpr Command code(const char (&text)[5]) { return static_cast<Command>(gs::plat::fourCharCode(text)); }

// The parts of an engine command word.
constexpr std::int32_t commandId(Command c) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(c) & 0xFFu); }
constexpr std::uint32_t commandFlags(Command c) { return (static_cast<std::uint32_t>(c) >> 8) & 0xFFu; }
constexpr std::int32_t commandArgument(Command c)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(c) >> 16);
}

// Flags of an entry of an engine command list: the list ends here; a separator line; the entry
// opens a sub-menu of its name; and the count of open sub-menus closed after the entry.
inline constexpr std::uint32_t kListEnd = 0x80;
inline constexpr std::uint32_t kListSeparator = 0x20;
inline constexpr std::uint32_t kListSubMenu = 0x08;
inline constexpr std::uint32_t kListCloseCount = 0x07;

// One entry of an engine command list, as it lies in the list's value block: the word and a
// name that ends within its 28 bytes (a name that does not is read up to 27).
struct ListedCommand {
    Command command;
    char name[28];
};
static_assert(sizeof(ListedCommand) == 32);
static_assert(offsetof(ListedCommand, name) == 4);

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
