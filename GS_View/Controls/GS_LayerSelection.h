#pragma once
// LayerSelectionExtension: what a layer selector (the slider) keeps of the panes whose layer it
// chooses. Up to eight client panes are attached; the selector offers one layer less than the
// smallest layer count among them (at most 32 layers are counted), and showing its selected
// layer switches every client to it.
//
// A client pane that goes away announces itself (numbered message 38); the selector hands the
// sender to forgetPane, so no place keeps a pane that is gone.
//
// THREADS: the editor's thread only.

#include <cstdint>
#include <cstdio>

class GS_ViewControl;

class LayerSelectionExtension {
public:
    static constexpr std::int32_t kMaxClients = 8;
    static constexpr std::int32_t kMaxLayers = 32;

    // Index 0 to 7 puts `pane` into that place. Index -1 takes `pane` away when it is
    // attached, else puts it into the first free place (a log line when none is free). A null
    // pane clears every place. Any other index is refused with a log line. The layers are
    // counted again afterwards.
    void setClientPane(GS_ViewControl* pane, std::int32_t index);
    // Takes `pane` out of every place it holds; false when it held none.
    bool forgetPane(const GS_ViewControl* pane);
    // Whether `pane` is attached.
    bool isClient(const GS_ViewControl* pane) const;
    // The pane in place `index`, or none.
    GS_ViewControl* getClientPane(std::int32_t index) const;

    // Shows the selected layer on every client pane.
    void applySelectedLayer();
    // Writes "clientpane" PROPERTY records (id = the place) for the attached panes into the
    // open script file; nothing without a file or a name.
    void writeProperties(std::FILE* file, const char* controlName) const;

    std::int32_t getNumSelectableLayers() const { return numSelectableLayers; }
    std::int32_t getSelectedLayer() const { return selectedLayer; }
    void setSelectedLayer(std::int32_t layer) { selectedLayer = layer; }

private:
    void countLayers();


    GS_ViewControl* clients[kMaxClients] = {};
    std::int32_t numSelectableLayers = 0;
    std::int32_t selectedLayer = 0;
};

// A control that selects layers of client panes. A pane asked for the "Attach Pane" menu
// (message 47) by such a control, with its selection as the data, checks its own entry when it
// is attached.
class LayerSelector {
public:
    // Containers with at least two layers answer it with an entry in the submenu it names.
    static constexpr std::int32_t kOfferLayersMessage = 47;

    virtual LayerSelectionExtension& getLayerSelection() = 0;

protected:
    ~LayerSelector() = default;
};
