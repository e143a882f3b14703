#pragma once
// GS_View_MultiOrder: the order strip of a multi-point wave editor ("MultiOrder"). It shows one
// small slot per wave of its client (a GS_View_Multipoint), side by side, each with a 20-point
// outline of its wave, and marks the client's current wave.
//
// A click selects a wave in the client and a drag across the strip selects the wave under the
// pointer; an Option-drag moves the selected wave to another place; a Command-drag from the
// selected wave to another fills the waves between with blends; Option-Command-click copies the
// selected wave into the clicked one; a secondary click on another slot offers "Morph",
// "Duplicate" and "Exchange". The strip owns no wave data: every change goes through the
// client's operations, and the strip only fetches its outlines back from the client, one per
// timer tick.
//
// The strip animates: when shown, its slots fly out from one point to their places; after a
// morph the highlighted range shrinks towards the selected slot, one slot per tick.
//
// Only a GS_View_Multipoint is accepted as the client, whether named by the GUI Script key
// "clientmultipoint" or chosen from the edit menu: calling a wave editor's operations on any
// other control would be meaningless. Without a client the strip still draws, selects,
// animates and moves slots, but sends nothing and refreshes no outline.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>

class GS_View_Multipoint;

class GS_View_MultiOrder : public GS_ViewControl {
public:
    static constexpr std::int32_t kSlotCount = 16;
    static constexpr std::int32_t kPreviewPoints = 20;
    enum DragMode : std::int32_t { kNoDrag, kMoving, kChoosingMorph };

    GS_View_MultiOrder(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_MultiOrder() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // Recomputes slotRect[i] from slotPosition[i] within the bounds.
    virtual void layoutSlot(std::int32_t i);
    // Slot i's outline is to be fetched from the client again.
    virtual void markPreviewDirty(std::int32_t i);
    // Slot i becomes the selected slot and ends any highlighted range.
    virtual void setSelection(std::int32_t i);

    // Message kVisibilityChanged from the client selects the slot it names.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    // The ports can be connected, but the strip ignores their values.
    void setParameterValue(std::int32_t i, const void* value) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    // Glide, marker walk and at most one outline refresh.
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    // The base edit menu, then the "Attach MultiPoint" submenu of every wave editor.
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    // Showing or hiding restarts the fly-out and asks for every outline again.
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    void boundsChanged() override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // The client went away or took another strip.
    void clientDetached(GS_View_Multipoint* former);

    GS_View_Multipoint* getClient() const { return client; }
    const GS_Rect& getSlotRect(std::int32_t i) const { return slotRect[static_cast<std::size_t>(i)]; }
    float getSlotPosition(std::int32_t i) const { return slotPosition[static_cast<std::size_t>(i)]; }
    float getSlotTarget(std::int32_t i) const { return slotTarget[static_cast<std::size_t>(i)]; }
    bool isPreviewPending(std::int32_t i) const { return previewPending[static_cast<std::size_t>(i)]; }
    const std::array<float, kPreviewPoints>& getPreview(std::int32_t i) const
    {
        return preview[static_cast<std::size_t>(i)];
    }
    std::int32_t getSelectedSlot() const { return selectedSlot; }
    std::int32_t getMarkerSlot() const { return markerSlot; }
    std::int32_t getClickedSlot() const { return clickedSlot; }
    std::int32_t getDropSlot() const { return dropSlot; }
    std::int32_t getDragMode() const { return dragMode; }

private:
    // The slot whose whole rectangle holds `p` (the lowest-numbered), or -1.
    std::int32_t slotAt(const vec2& p) const;
    // The slot whose horizontal extent strictly holds p.x, or -1.
    std::int32_t slotAcross(float x) const;
    void restartFlyOut();
    void markBetween(std::int32_t a, std::int32_t b);
    // Hands the strip to `next` (none: no client), taking it from the old client first.
    void attachClient(GS_View_Multipoint* next);
    void finishMove();

    std::array<float, kSlotCount> slotPosition{};
    std::array<float, kSlotCount> slotTarget{};
    std::array<GS_Rect, kSlotCount> slotRect{};
    std::array<bool, kSlotCount> previewPending{};
    vec2 lastMouse{};
    std::int32_t clickedSlot = -1;
    std::int32_t selectedSlot = 0;
    std::int32_t markerSlot = 0;
    std::int32_t dropSlot = 0;
    std::int32_t dragMode = kNoDrag;
    std::int32_t markerCountdown = 0;
    GS_View_Multipoint* client = nullptr;
    std::array<std::array<float, kPreviewPoints>, kSlotCount> preview{};
};
