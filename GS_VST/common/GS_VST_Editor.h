#pragma once
// The VST 2 editor of an effect. Until the editor can show inside a host's window it never
// opens: the host is told of no editor, asked for the editor's rectangle it gets none, and an
// open request is refused (the plug-in works without its editor). Engine notifications reach the editor through its view interface, which
// exists only while the editor is open.
//
// THREADS: the host's main thread.

#include "platform/vst2/AudioEffect.h"

#include <cstdint>

class GS_View_Interface;

class GS_VST_Editor : public gs::vst2::AEffEditor {
public:
    // Closed, rectangle top 0, left 0, `height` × `width`. [main thread]
    GS_VST_Editor(gs::vst2::AudioEffect* effect, std::int16_t width, std::int16_t height);
    ~GS_VST_Editor() override;

    bool isOpen() override;
    // No rectangle while no host window can hold the editor. [main thread]
    bool getRect(gs::vst2::ERect** rect) override;
    // The open editor's view interface; null while closed. [main thread]
    virtual GS_View_Interface* getViewInterface();
};
