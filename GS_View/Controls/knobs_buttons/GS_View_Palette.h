#pragma once
// GS_View_Palette ("Palette" in GUI Scripts): a strip of square command buttons that belongs to
// a client control. The palette owns no commands: it shows the entries the client publishes
// through iPaletteClient, forwards a click on an entry to the client and redraws from the
// client's list. Only the client in slot 0 feeds the entries and hears the clicks; later
// clients are linked, and their own updates refresh the palette from slot 0's list.
//
// Clients are joined by "client" PROPERTY records (the control must already stand in the tree)
// or through the "Palette Clients" submenu of the edit menu (GS_ClientLink).
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/common/GS_ClientLink.h"
#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <cstdio>

class GS_View_Palette;

// One entry of a client's list; a list is a contiguous array ended by an entry whose code is 0.
struct GS_PaletteItem {
    std::int32_t code = 0;  // a four-character constant, first character most significant
    char label[32] = {};    // drawn in the entry's square
    char name[32] = {};     // kept by the client; the palette does not read it
    bool shown = false;     // the entry takes a square
    bool enabled = false;   // kept by the client
    bool on = false;        // highlighted
    std::int32_t kind = 0;  // 1 or 2: a click sends the command; otherwise shown only
};

// What a palette asks of its client, which is always a control as well.
class iPaletteClient {
public:
    virtual ~iPaletteClient() = default;
    // The client's list with shown and on up to date; called on every draw, so it must be cheap.
    virtual GS_PaletteItem* getPalette() = 0;
    // A click on an entry of kind 1 or 2, with the opposite of its state; the client applies
    // the command and calls updateItems on its palette.
    virtual void paletteCommand(std::int32_t code, bool on) = 0;

    // The palette the client is attached to; written only by the palette's link.
    GS_View_Palette* palette = nullptr;
};

class GS_View_Palette : public GS_ViewControl, public GS_ControlObserver {
public:
    static constexpr std::int32_t kMaxItems = 16;
    enum Colour : std::int32_t { kBackground = 0, kBorder, kHighlite, kText };
    enum Graphic : std::int32_t { kPaletteBackground = 0, kPaletteMin, kPaletteMax };

    GS_View_Palette(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Palette() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    void controlDestroyed(GS_ViewControl* control) override;

    void connectClient(iPaletteClient* client, bool connect);
    bool isClientConnected(iPaletteClient* client);
    // Re-reads slot 0's list into the shown entries and asks for a redraw.
    void updateItems();

    iPaletteClient* getClient(std::int32_t slot) const { return link.client(slot); }
    std::int32_t getItemCount() const { return itemCount; }
    const GS_PaletteItem& getItem(std::int32_t i) const { return items[i]; }
    const GS_Rect& getItemRect(std::int32_t i) const { return itemRects[i]; }

private:
    bool vertical = true;
    GS_ClientLink<GS_View_Palette, iPaletteClient> link;
    GS_PaletteItem items[kMaxItems] = {};
    GS_Rect itemRects[kMaxItems] = {};
    std::int32_t itemCount = 0;
};
