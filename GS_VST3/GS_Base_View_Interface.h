#pragma once
// The editor bridge the VST 3 plug view is built on: the shared bridge tables filled from the
// engine of the instance (copies of its module and parameter records, taken anew every time a
// view manager binds it), the engine's process description, the program-file image as the
// bridge's state, and a program name handed to the "Presets" list. Never used alone: the plug
// view adds the host side.
//
// THREADS: the editor's thread (the host's main thread).

#include "GS_View/Host/GS_Bridge_View_Interface.h"

#include <cstdint>
#include <vector>

class GS_Base_View_Interface : public GS_Bridge_View_Interface {
public:
    // A bridge over `engine` (may be null), tagged live, preset extension "fxp"; logs its
    // construction.
    explicit GS_Base_View_Interface(GS_AudioMan* engine);
    // Logs, clears the tag; the tables go with the object.
    ~GS_Base_View_Interface() override;

    // Copies the engine's module records (every one active) and parameter records, binds the
    // view manager over them, builds the automation table and the modulator list, then lets
    // the view manager show the preset name. Each binding copies the records again.
    void buildParameterConnections(GS_ViewMan* owner) override;
    // The engine's process description; left as it is without engine.
    void getProcessDescription(GS_ProcessDescription& description) override;
    // The program-file image of the instance's state under the "Presets" list's current name.
    std::vector<std::uint8_t> getStateInfo() override;
    // The host named the program: the "Presets" list makes it current (".fxp", no preset id)
    // and the view manager shows it. Nothing without view manager or list.
    void externSetPresetName(const char* name) override;
};
