#pragma once
// The engine record and its private groups, for the code that owns them besides the engine's
// own member functions: the render steps (gs::render), the parameter manager, the framework's
// modules, and tests. Wrappers never include this: they change the engine through its named
// operations.

#include "GlimmersetFrame/GS_AudioManager.h"

struct GS_EngineParts {
    // Services, counters and identity. [as each field says]
    static GS_EngineRecord& record(GS_AudioMan& engine) noexcept { return engine; }
    static const GS_EngineRecord& record(const GS_AudioMan& engine) noexcept { return engine; }
    // Hold counts, channel maps, fade tails and the hold area. [audio thread; reset]
    static GS_AudioMan::RenderState& render(GS_AudioMan& engine) noexcept { return engine.render_; }
    static const GS_AudioMan::RenderState& render(const GS_AudioMan& engine) noexcept { return engine.render_; }
    // What the meters show. [audio thread writes, any thread reads]
    static GS_AudioMan::Meters& meters(GS_AudioMan& engine) noexcept { return engine.meters_; }
    static const GS_AudioMan::Meters& meters(const GS_AudioMan& engine) noexcept { return engine.meters_; }
    // The state-load mute and fade, shared by the state entry and the render. [any thread]
    static GS_AudioMan::Fades& fades(GS_AudioMan& engine) noexcept { return engine.fades_; }
};
