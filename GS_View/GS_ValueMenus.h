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
