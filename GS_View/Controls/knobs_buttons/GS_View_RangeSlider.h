#pragma once
// GS_View_RangeSlider ("RangeSlider" in GUI Scripts): selects a sub-range, low to high, of a
// larger range with two triangle handles on either side of a bar. Through its ports it edits
// two engine parameters ("Min Value", "Max Value") and publishes a zoom factor and a scroll
// position ("Zoom", "Scroll"); through iRangeSliderClient it drives up to eight client controls,
// which give it the length of the whole range and the smallest gap between the handles.
//
// Handles are dragged singly or (with "Drag Middle") together; with "Slidable" a press beyond
// a handle pages the range by its width in an animated slide on the editor's timer; a double
// click centres a running slide or toggles between the whole range and the last one; the
// wheel shifts the range by 1 % of the whole (Shift: a hundredth of that).
//
// A track no longer than its two triangles, or a whole range of length 0, has no scale:
// drags, the wheel and the zoom do nothing there, and a slide of width 0 does not start.
//
// Clients are linked as the palette's are (GS_ClientLink): "client" PROPERTY records and the
// "Range Slider Clients" submenu of the edit menu.
//
// THREADS: the editor's thread only (its timer included).

#include "GS_View/Controls/common/GS_ClientLink.h"
#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <cstdio>

class GS_View_RangeSlider;

// What a range slider asks of its client, which is always a control as well.
class iRangeSliderClient {
public:
    virtual ~iRangeSliderClient() = default;
    // Not called by the slider: the lower end of the range is always 0.
    virtual float getRangeMinimum() = 0;
    // The upper end of the whole range.
    virtual float getRangeMaximum() = 0;
    // The smallest distance between the handles.
    virtual float getRangeStart() = 0;
    // The slider's new range.
    virtual void setRange(float low, float high) = 0;

    // The slider the client is attached to; written only by the slider's link.
    GS_View_RangeSlider* slider = nullptr;
};

class GS_View_RangeSlider : public GS_ViewControl, public GS_ControlObserver {
public:
    enum Port : std::int32_t { kMinValue = 0, kMaxValue, kZoom, kScroll };
    enum Colour : std::int32_t { kBackground = 0, kBorder, kValue, kBar };
    enum Graphic : std::int32_t { kSliderBackground = 0, kSliderMin, kSliderMax };
    // What the last press took.
    enum Grab : std::int32_t { kGrabBoth = 0, kGrabLow, kGrabHigh, kGrabNothing };

    GS_View_RangeSlider(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_RangeSlider() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    bool wantsDoubleClick() override { return true; }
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

    float getLowNormalized();
    float getHighNormalized();
    // The engine-side value of the bound "Min Value" ("Max Value") parameter, else `low` (`high`).
    float getLow();
    float getHigh();
    float valueAtPoint(const vec2& point);
    void autoSlideStep();
    void startAutoSlide(float distance);
    void stopAutoSlide();
    // Sets the range. `sender` is the client that caused the change, or none for the slider
    // itself (an empty slot is never taken for the sender).
    void setRange(float newLow, float newHigh, const iRangeSliderClient* sender);
    void updateZoomAndScroll();
    void connectClient(iRangeSliderClient* client, bool connect);
    bool isClientConnected(iRangeSliderClient* client);

    // Geometry, in view coordinates.
    GS_Rect getMiddleRect();
    GS_Rect getLowHandleRect();
    GS_Rect getHighHandleRect();

    iRangeSliderClient* getClient(std::int32_t slot) const { return link.client(slot); }
    std::int32_t getGrab() const { return grab; }
    bool isSliding() const { return slideSpeed != 0; }
    bool isFullRangeShown() const { return fullRangeShown; }
    float getMinimumGap() const { return minimumGap; }
    float getRangeEnd() const { return highMaximum; }

private:
    float trackLength() const;
    bool portBound(std::int32_t i) const { return ports[i].ParamInfo != nullptr; }
    float normalizedOf(std::int32_t port, float stored);
    float boundValue(std::int32_t port, float stored);
    float lowLine();
    float highLine();
    void refreshLimitsFrom(iRangeSliderClient* client);
    void tellClients(float newLow, float newHigh, const iRangeSliderClient* except);
    void sendPort(std::int32_t port, float v);
    void drawHandle(GS_Context* context, const GS_Rect& r, bool isLow);

    bool fine = false;
    bool vertical = true;
    bool flipTriangles = false;
    bool dragMiddle = false;
    bool slidable = false;
    float triangleHeight = 6;
    float glueDistance = 12;
    float dragStartLow = 0;
    float dragStartHigh = 0;
    float lowMinimum = 0;
    float lowMaximum = 100;
    float highMinimum = 0;
    float highMaximum = 100;
    float minimumGap = 0;
    std::int32_t grab = kGrabBoth;
    vec2 dragStartPoint{};
    bool dragging = false;
    float low = 0;
    float high = 100;
    GS_ClientLink<GS_View_RangeSlider, iRangeSliderClient> link;
    float slideSpeed = 0;
    float slideTarget = 0;
    float slideWidth = 0;
    bool fullRangeShown = false;
    float savedLow = 0;
    float savedHigh = 0;
};
