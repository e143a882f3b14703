#pragma once
// The id of a menu entry (GS_MenuItem::id): the command in the low 16 bits and the command's
// argument in the high 16 bits. The assign-to-meta command (kAssignMetaCommand) splits its
// argument into a port (bits 24-31) and a modulation source (bits 16-23).
//
// Ids travel through the platform's menus as plain 32-bit words, and a control may be handed
// any word, negative ones included. Controls have long read the argument in three ways that
// agree for non-negative ids only (an arithmetic shift, the high 16 bits unsigned, a division
// rounding toward zero); each way keeps its own accessor so that every control answers a
// negative id exactly as before.
//
// A bare number does not convert: an id is made by one of the makers below, and a word that
// comes back from the platform's menus, a stored file or a script is taken in once by fromWord.
//
// THREADS: plain values; any thread.

#include <cstdint>

struct GS_MenuItemId {
    static constexpr std::int32_t kAssignMetaCommand = 24;

    // The id 0: separators, titles and entries that carry no command.
    constexpr GS_MenuItemId() = default;

    // argument × 65536 + command, wrapping in 32 bits.
    static constexpr GS_MenuItemId of(std::int32_t argument, std::int32_t command)
    {
        return GS_MenuItemId{static_cast<std::int32_t>((static_cast<std::uint32_t>(argument) << 16) +
                                                       static_cast<std::uint32_t>(command))};
    }
    // The assign-to-meta entry of `port` for modulation source `source` (its low 8 bits).
    static constexpr GS_MenuItemId assignMeta(std::int32_t port, std::int32_t source)
    {
        return GS_MenuItemId{static_cast<std::int32_t>((static_cast<std::uint32_t>(port) << 24) |
                                                       (static_cast<std::uint32_t>(source & 0xFF) << 16) |
                                                       static_cast<std::uint32_t>(kAssignMetaCommand))};
    }
    // The id whose 32-bit word is `word`: a word the platform's menus hand back, or the number
    // the menu table keeps in the id of its top entry (the menu value) and of a submenu entry
    // (the submenu's number).
    static constexpr GS_MenuItemId fromWord(std::int32_t word) { return GS_MenuItemId{word}; }

    // The 32-bit word, read where the id leaves for the platform's menus or is stored.
    std::int32_t value = 0;

    // The low 16 bits, 0..65535.
    constexpr std::int32_t command() const { return value & 0xFFFF; }
    // The high 16 bits, sign extended: -1 for the id -1.
    constexpr std::int32_t argument() const { return value >> 16; }
    // The high 16 bits unsigned, 0..65535: 65535 for the id -1.
    constexpr std::int32_t argumentBits() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) >> 16); }
    // The id divided by 65536, rounded toward zero: 0 for the id -1.
    constexpr std::int32_t argumentTowardZero() const { return value / 65536; }
    // The assign-to-meta entry's parts: the port (0..255) and the source (0..255).
    constexpr std::int32_t port() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) >> 24); }
    constexpr std::int32_t source() const { return (value >> 16) & 0xFF; }

    friend constexpr bool operator==(GS_MenuItemId, GS_MenuItemId) = default;

private:
    constexpr explicit GS_MenuItemId(std::int32_t word) : value(word) {}
};
