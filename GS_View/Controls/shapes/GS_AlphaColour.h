#pragma once
// A colour drawn at `alpha`: the colour itself from alpha 1 on, else a copy whose alpha (and
// that of its stops) is scaled. A copy resets the context's paint to none when it goes, so the
// context never keeps a pointer to it.
//
// THREADS: the editor's thread.

#include "GS_View/GS_Colour.h"

#include <optional>

class GS_Context;

class GS_AlphaColour {
public:
    GS_AlphaColour(GS_Context* context, GS_Colour* colour, float alpha);
    ~GS_AlphaColour();
    GS_AlphaColour(const GS_AlphaColour&) = delete;
    GS_AlphaColour& operator=(const GS_AlphaColour&) = delete;

    GS_Colour* get() const { return used; }
    bool isCopy() const { return local.has_value(); }

private:
    GS_Context* context;
    GS_Colour* used;
    std::optional<GS_Colour> local;  // made only below alpha 1
};
