#pragma once
// Value menus: named lists of values (an int32 value and its name each) that the editor can
// offer for a parameter instead of its plain range, looked up by menu name and product name.
// The engine's MIDI assignments ask for the "ModulationMenu" of the product to move a
// modulation-source selector only onto the sources the menu offers.
//
// Nothing in this system registers a value menu, so every lookup answers none.

#include "GlimmersetFrame/GS_Types.h"

#include <cstdint>

struct GS_ValueMenuEntry {
    std::int32_t value;  // a negative value marks an entry that is not a usable choice
    FixedString32 name;
};

struct GS_ValueMenu {
    const GS_ValueMenuEntry* entries;
    std::int32_t count;
};

// The menu `menuName` of `productName`, else the one of that name for every product, else
// null. [any thread]
const GS_ValueMenu* findValueMenu(const char* menuName, const char* productName) noexcept;

// The entry of [first, end) that the text typed so far names best, or null. An entry is a
// candidate when its name starts with the first typed character (letters in either case).
// For one typed character every candidate scores 1; otherwise the further characters are
// found in order in the name from its second character on (either case, each at the earliest
// place after the previous one), and the score is the place of the last one (0 when one is
// missing). The lowest score from 1 to 63 wins, the earlier entry on a tie. [any thread]
const GS_ValueMenuEntry* findMenuItemByTypedPrefix(const GS_ValueMenuEntry* first, const GS_ValueMenuEntry* end,
                                                   const char* typed) noexcept;
