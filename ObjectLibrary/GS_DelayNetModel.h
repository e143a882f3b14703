#pragma once
// The reverb's model: everything a model code selects (matrix set, routing, bridges, feedback
// mode, the 64 delay lengths), as plain data. A model is built off the audio thread, handed
// over whole and adopted by the block process at a block boundary (GS_DelayNetCore), so the
// running network never sees half of a change.
//
// The model code: the text before the first '-' picks one entry of each of six letter groups
// (the first letter of a group decides it; absent groups take their first entry; any other
// character is ignored); the text after it is hashed into the seed of the delay lengths.
//
// THREADS: plain data and functions; the builder's thread (main or worker) fills a model,
// the audio thread only reads adopted copies.

#include <cstddef>
#include <cstdint>

class GS_LogOnce;

// The six settings a model code selects, and its seed.
struct DelayNetModelCode {
    std::int32_t set = 0;           // 0 HHD, 1 HWD, 2 GZD, 3 HH6, 4 HH8, 5 HW8
    std::int32_t routing = 0;       // 0 Wide, 1 Distributed, 2 TwoInMany, 3 Pairs
    std::int32_t bridges = 0;       // 0 none, 1 swap pairs, 2 four-cycles, 3 chains
    std::int32_t feedbackMode = 0;  // 0 mean length, 1 per line, 2 per group
    std::int32_t order = 0;         // 0 as drawn; 1, 2, 3 sort and spread
    std::int32_t law = 0;           // 0 DoublettesInRange ... 4 Chromatic
    std::uint32_t seed = 0;         // hash of the text after the first '-'
    // True for exactly "press button", the text a fresh instance holds: it names the
    // network the set-up builds, so that a saved untouched instance reopens unchanged.
    bool setUpNetwork = false;

    // Reads a code of at most `capacity` bytes (it may lack a terminator). [any thread]
    static DelayNetModelCode parse(const char* text, std::size_t capacity) noexcept;
};

struct DelayNetModel {
    static constexpr std::int32_t kLines = 64;
    static constexpr std::int32_t kMaxGroups = 16;
    static constexpr std::int32_t kSlots = 32;
    static constexpr std::int32_t kInputLines = 8;
    static constexpr std::int32_t kSetCount = 6;

    // An element reference: a group of the active set (0..N-1) or input line i as -1 - i.
    using ElementRef = std::int8_t;
    static constexpr ElementRef inputLine(std::int32_t i) { return static_cast<ElementRef>(-1 - i); }

    // HW8 with no routing, no bridges and zero lengths until the builder fills it in.
    DelayNetModel() noexcept
    {
        for (std::int8_t& s : source) s = -1;
    }

    // Groups N and lines per group P of matrix set k (any other k: HWD, as setStructure).
    static std::int32_t groupCountOf(std::int32_t set) noexcept;
    static std::int32_t linesPerGroupOf(std::int32_t set) noexcept;
    // "HHD" ... "HW8".
    static const char* setName(std::int32_t set) noexcept;

    // Selects matrix set `set` and routing `routing`: N, P, the run list with each group's
    // input, the heard groups with their pans and equal-power gains, the muted groups.
    // Logs as the network did ("Structure %d - %d", the set's name, clamped pans); with
    // `structureLine` the structure and its set's name only when they differ from the last
    // ones logged there (a builder makes the same structure again with every state load).
    // [builder thread]
    void setStructure(std::int32_t routingIndex, std::int32_t setIndex, GS_LogOnce* structureLine = nullptr);
    // Bridges of kind `kind` on the active set: every line first reads its own ring, then
    // the pattern's lines read other lines' rings. Logs the pattern. [builder thread]
    void setBridges(std::int32_t kind);
    // The network of a fresh instance: HW8, Wide, no bridges, feedback mode 0, the
    // triangular lengths. [builder thread]
    static DelayNetModel setUp(GS_LogOnce* structureLine = nullptr);

    std::int32_t set = 5;
    std::int32_t groupCount = 8;      // N
    std::int32_t linesPerGroup = 8;   // P
    std::int32_t feedbackMode = 0;
    std::int32_t runCount = 0;
    std::int32_t outputCount = 0;
    ElementRef inputElement[kSlots] = {};   // input of runGroup[k]
    std::int8_t runGroup[kSlots] = {};      // groups ticked per sample, in order
    std::int8_t outputElement[kSlots] = {}; // heard groups
    float outputPan[kSlots] = {};
    float outputLevel[kSlots] = {};
    float gainL[kSlots] = {};
    float gainR[kSlots] = {};
    bool muted[kMaxGroups] = {};            // per group of the active set
    std::int8_t source[kLines] = {};        // the line whose ring a line reads, -1 its own
    std::int32_t length[kLines] = {};       // 1..8191
};

// The initial length of line k's slot: 8192 - T(k + 1), T(n) = n(n + 1)/2.
std::int32_t delayNetInitialLength(std::int32_t k) noexcept;
