#pragma once
// LayerSelectionExtension: the client-pane logic of a control that switches the layers of
// panes from its own value (the slider embeds one; the layer selector keeps the same table).
// Up to eight client panes are attached; `maxLayer` is one less than the smallest layer count
// among them (at most 32 counted), and `applySelectedLayer` shows `layer` on every client that
// has it. The owner chooses `layer` itself, then applies it.
//
// The record holds plain pointers to panes it does not own. Its owner hands every control
// destroyed in the editor (the view manager's observer list, and message kControlGone from a pane that
// disposes itself) to `forgetPane`.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ControlObserver.h"

#include <cstdint>
#include <cstdio>

class GS_ViewControl;
class GS_ViewMan;

class LayerSelectionExtension {
public:
    static constexpr std::int32_t kMaxClients = 8;
    static constexpr std::int32_t kMaxLayers = 32;

    // Ids 1 to 7 while slot 0 is occupied store `pane` in that slot as given (null clears it)
    // and answer false without counting again. Otherwise the toggle rule: a null pane clears
    // every slot, an attached pane is taken out of its slot, any other pane goes into the first
    // empty slot (false, nothing changed, when all eight are occupied); the layers are then
    // counted again (updateNumLayers) and the answer is true. Id -1 therefore toggles.
    bool setClientPane(GS_ViewControl* pane, std::int32_t id);
    // `maxLayer` from the panes present; a `layer` beyond it is lowered and applied.
    void updateNumLayers();
    // Tells each client pane to show `layer`; a pane with fewer layers keeps its own and the
    // line "LayerSelectionExtension layer > numLayers,... check your code!" is logged.
    void applySelectedLayer();
    // "clientpane" PROPERTY records (id = the slot) for the occupied slots into the open script
    // file; nothing without a file or a name.
    void writeProperties(std::FILE* file, const char* controlName) const;
    // Takes `pane` out of every slot it holds and counts again; false when it held none.
    bool forgetPane(const GS_ViewControl* pane);
    bool isClient(const GS_ViewControl* pane) const;
    // The pane in slot `index`, or none.
    GS_ViewControl* getClientPane(std::int32_t index) const;

    // The pane a "clientpane" record names, found by name below the root control: none, with
    // a log line, for an id outside 0 to 7; none, with the line "WOOOPS... %s wants clientpane
    // %s, but it doesn't exist..." in the log, when no control has that name.
    static GS_ViewControl* findScriptClient(GS_ViewMan* viewMan, const char* ownerName, std::int32_t id,
                                            const char* paneName);

    // The container of the editor's tree that an "Attach Pane" item carries, or none: menu data
    // is only compared, never followed, until it is known to be one.
    static GS_ViewControl* offeredPane(GS_ViewMan* viewMan, const void* itemData);
    // "clientpane" PROPERTY records (id = the slot) of a table of client slots.
    static void writeClientRecords(std::FILE* file, const char* controlName,
                                   GS_ViewControl* const (&slots)[kMaxClients]);

    // What the slot rule of setClientPane did to a table of client slots.
    enum class SlotChange { kStored, kCleared, kRemoved, kAdded, kFull };
    static SlotChange placeClient(GS_ViewControl* (&slots)[kMaxClients], GS_ViewControl* pane, std::int32_t id);

    GS_ViewControl* clientPanes[kMaxClients] = {};
    std::int32_t maxLayer = 0;
    std::int32_t layer = 0;
};

// Lets a record forget a client pane that is destroyed: its owner keeps one beside the record
// for as long as it lives.
class LayerClientWatch : public GS_ControlObserver {
public:
    LayerClientWatch(GS_ViewMan* viewMan, LayerSelectionExtension& watched) : GS_ControlObserver(viewMan), selection(watched) {}
    void controlDestroyed(GS_ViewControl* control) override { selection.forgetPane(control); }

private:
    LayerSelectionExtension& selection;
};

// A control that selects layers of client panes. A pane asked for the "Attach Pane" menu
// (message kOfferLayeredPanes) by such a control, with its client table as the data, offers itself.
class LayerSelector {
public:
    virtual LayerSelectionExtension& getLayerSelection() = 0;

protected:
    ~LayerSelector() = default;
};
