#pragma once
// GS_View_MidiLearnPane: the overlay the editor lays over its controls while the user assigns
// MIDI controllers by learning ("MidiLearnPane" in GUI Scripts; the editor finds it by that
// exact name, and parameter menus then leave out their MIDI learn items).
//
// While visible it covers the editor with its "Background" colour and lets every learnable
// control beneath paint its learn state above it. A click on a learnable control starts
// learning its parameter (a control link or button with several parameters learns them all; any
// other control with several offers a menu); a double click removes the control's
// assignments; a click elsewhere cancels learning. Layer selectors marked "throughMidiLearn"
// and racks still take clicks and drags through the overlay; the wheel scrolls the rack under
// the pane's centre. Click-through selectors show through the overlay at "clickThroughAlpha".
//
// Like the assignment table, it reloads the assignment file on a new revision (the message
// "MIDI_ASSIGN_MAP_CHANGED", or its own poll every 25 ticks while visible) and hides the
// editor's overlay panes while shown. The revision message also refreshes the learn list for
// the next 5 ticks: the engine's numbered message kPreferencesChanged does not reach the editor's controls,
// so the InterCom message stands for it (191 is still answered when it arrives).
//
// Pointers to controls it does not own (the learn list, the captured control) are dropped when
// those controls are destroyed.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/tables/GS_MidiAssignRevisionWatch.h"
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/GS_ControlObserver.h"

#include <cstdint>
#include <memory>
#include <vector>

class GS_Colour;

// What other parts of the editor may ask of the learn pane.
class GS_View_IMidiLearnPane {
public:
    virtual ~GS_View_IMidiLearnPane() = default;
    virtual void setLearnActive(bool active) = 0;
    virtual bool isLearnActive() = 0;
    virtual GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) = 0;
    virtual std::int32_t getZLayer() = 0;
};

class GS_View_MidiLearnPane : public GS_View_Pane, public GS_View_IMidiLearnPane {
public:
    static constexpr std::int32_t kZLayer = 30;
    static constexpr std::int32_t kPollInterval = MidiAssignRevisionWatch::kPollInterval;
    // Ticks of learn-list refresh after a revision, and after a click passed through.
    static constexpr std::int32_t kRevisionRefreshTicks = 5;
    static constexpr std::int32_t kPassThroughRefreshTicks = 30;

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    GS_View_MidiLearnPane(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_MidiLearnPane() override;

    // The poll counter of the next pane starts from a private generator (never the process's
    // shared one); tests fix its seed.
    static void seedPollCounter(std::uint32_t seed);
    // The start the next pane would take from the generator, without taking it.
    static std::int32_t peekPollCounterStart();

    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    void receiveCom(const char* subject, const char* text) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    // The control beneath, passing over the pane itself while learning looks through it (not
    // in edit mode, where the pane stays selectable).
    GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) override;
    std::int32_t getZLayer() override { return GS_View_Pane::getZLayer(); }

    void setLearnActive(bool active) override { learnActive = active; }
    bool isLearnActive() override { return learnActive; }

    const std::vector<GS_ViewControl*>& getLearnList() const { return learnList; }
    GS_ViewControl* getCapturedControl() const { return captured; }
    std::int32_t getRefreshCountdown() const { return refreshCountdown; }
    std::int32_t getPollCounter() const { return revisionWatch.pollCounter; }
    std::int32_t getLastSeenRevision() const { return revisionWatch.lastSeen; }
    float getClickThroughAlpha() const { return clickThroughAlpha; }
    GS_Context* getOverlayContext() const { return overlay.get(); }

    // Whether `control` takes clicks through the pane: a layer selector with
    // "throughMidiLearn", or a rack.
    static bool isClickThrough(GS_ViewControl* control);
    // The nearest ancestor of `control` of type "Rack"; the walk stops at one without a type.
    static GS_ViewControl* enclosingRack(GS_ViewControl* control);

private:
    class Forgetter : public GS_ControlObserver {
    public:
        Forgetter(GS_ViewMan* viewMan, GS_View_MidiLearnPane& pane) : GS_ControlObserver(viewMan), owner(pane) {}
        void controlDestroyed(GS_ViewControl* control) override;

    private:
        GS_View_MidiLearnPane& owner;
    };

    GS_ViewControl* controlUnder(vec2 point);
    void rebuildLearnList();
    void rebuildOverlay(std::int32_t w, std::int32_t h);

    std::vector<GS_ViewControl*> learnList;
    MidiAssignRevisionWatch revisionWatch;
    std::int32_t refreshCountdown = 0;
    std::uint8_t overlayState[3] = {};
    GS_ViewControl* captured = nullptr;
    bool learnActive = false;
    float clickThroughAlpha = 0.5f;
    std::unique_ptr<GS_Colour> maskColour;
    std::unique_ptr<GS_Context> overlay;
    std::unique_ptr<GS_Context> mask;
    bool overlayDirty = true;
    std::int64_t cachedArea = 0;
    float cachedAlpha = 0;
    std::unique_ptr<Forgetter> forgetter;
};
