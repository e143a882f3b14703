#pragma once
// GS_VST_View_Interface: the editor bridge of the VST 2 effect. It reads and writes the engine
// of its own instance directly (the engine's records, never copies) and reaches the host only
// through the effect: a control's change sets the engine and is automated on the host as a
// normalised value clamped to 0..1, a control's gesture becomes the host's begin and end edit,
// a preset the editor loads becomes the effect's program name.
//
// The bridge exists only while the editor is open (GS_VST_Editor owns it); the effect reaches it
// through the editor.
//
// THREADS: the editor's thread (the host's main thread). The effect's setParameter may reach
// extern_setParameter on the host's parameter thread, and a MIDI program change
// presentPresetChanged and externSetPresetName on the audio thread: there they only raise the
// base's flags, which the editor's next tick serves. The effect calls them only through the
// editor's door (GS_VST_Editor::forwardHostParameter and its siblings), never while the bridge
// is being built or taken down.

#include "GS_View/Host/GS_Bridge_View_Interface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GS_VST_Editor;
class GS_VST_base;

class GS_VST_View_Interface : public GS_Bridge_View_Interface {
public:
    // The bridge of `editor` (not owned) over `engine`, the engine of `effect`; unbound, not
    // ready, preset files "fxp". [editor thread]
    GS_VST_View_Interface(GS_VST_Editor* editor, GS_VST_base* effect, GS_AudioMan* engine);
    ~GS_VST_View_Interface() override;

    // --- records ---------------------------------------------------------------------------
    // The module record at `index`; none outside the records.
    GS_parameterModuleInfo* getModuleInfo(std::int32_t index) override;

    // --- binding ---------------------------------------------------------------------------
    // The tables from the engine (modules, counts, automation table, modulation selector),
    // then ready.
    void buildParameterConnections(GS_ViewMan* owner) override;
    bool isReady() const { return ready; }

    // --- towards the host --------------------------------------------------------------------
    // The editor's bounds, which ask the host's window for that size once.
    void resizeView(float width, float height) override;
    // Sets the engine; an automatable parameter is automated on the host at its normalised
    // value (0 for a parameter without range, clamped to 0..1); then the controls follow. An
    // index without record or a missing value is refused with a log line.
    void view_setParameter(std::int32_t index, const void* value) override;
    // Kind 0: the value name of the engine's table at (value - minimum), whole steps; "%d" of
    // the value without table or outside it. Other kinds: the bridges' common rule.
    void getParameterValueText(std::int32_t index, const void* value, char* out, std::size_t capacity) override;
    // Begin or end edit of an automatable parameter's published id; nothing for the others.
    void setParameterGesture(std::int32_t index, bool begin) override;
    void getProcessDescription(GS_ProcessDescription& description) override;
    void* getNativeHandle() override { return nullptr; }

    // --- presets and state -------------------------------------------------------------------
    // The editor loaded the preset `name`: the controls re-read their values, the display
    // shows the name, and the effect keeps it as its program name.
    void nativePresetChanged(const char* name) override;
    // Once ready: the preset file the state names ("PCore" "PFile") becomes the "Presets"
    // list's pending preset (name and extension). [editor thread; elsewhere a flag]
    void presentPresetChanged() override;
    // The state to the engine (with the module of a kind-2 list selected around it), then the
    // host reads names and values again. A missing or oversized state is refused.
    void setStateInfo(const void* bytes, std::size_t size, const char* listName) override;
    // The program-file image of the engine's state under the "Presets" list's current name.
    std::vector<std::uint8_t> getStateInfo() override;
    // The host named the program: it becomes the "Presets" list's current preset ("fxp") unless
    // it is already, and the display shows it. [editor thread; elsewhere the preset change is
    // only flagged for the next tick]
    void externSetPresetName(const char* name) override;

private:
    GS_VST_Editor* editor;  // not owned
    GS_VST_base* effect;    // not owned
    bool ready = false;
};
