#pragma once
// GS_View_Hotspot: a marker a skin designer places on a panel to draft a help page. A click on
// any hotspot writes, one log line at a time, an HTML page with an image map of the hotspot's
// parent panel and one tooltip area per hotspot of the editor, ready to be edited into a help
// page on the web. The page is left open (no closing BODY or HTML tag): it is a draft to paste
// into a larger page. A hotspot has no parameters and keeps no state; its control name is what
// the page tells hotspots apart by.
//
// Every hotspot writes its own parts when it hears message kWriteHotspotHTML, with positions
// relative to its own parent, so hotspots on other panels answer too.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_View_Hotspot : public GS_ViewControl {
public:
    // The parts of the page kWriteHotspotHTML writes, its argument.
    enum Part : std::int32_t { kStyleRule = 0, kImageMapEntry = 1, kTooltip = 2 };

    GS_View_Hotspot(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    // Writes the whole page, for every button and modifier; true.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void draw(GS_Context* context) override;

    // Writes this hotspot's part `part` of the page; nothing for another number.
    void writePart(std::int32_t part);
};
