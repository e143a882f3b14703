#pragma once
// GS_View_WireIn ("Wire In" in GUI Scripts): the target socket of a patch wire and the owner
// of the wire. Port 0 "Wire Param" is an integer parameter whose value names the source: 0 no
// wire, any other value v hangs the wire from the control named "Wire@" followed by the text
// of v, normally a Wire Out. Ports 1 "WireSeqText" and 2 "WireColourText" (text parameters)
// are connected only on the wire boss. Colour slots "Ring", "Inner", "Outer", "Wire" (the
// wire's colour, one of "WireC1".."WireC6"); graphic slot "WirePlug".
//
// What is built here: the frame (fields, creation with its first colour, the value names of
// port 0 and the source they name, the socket and the cable's drawing, the menu of sources
// that a Wire Out's edit menu reads) and the paint-cache side with the wire paint worker
// (GS_WirePaintWorker.h): a settled cable of the weight "natural" is drawn from the runs the
// worker rendered, and painted directly in the unshaded style while its job is pending. The
// mouse, the menus, the boss and the stacking messages log "not built yet" once.
//
// A Wire In forgets its source or proxy when that control goes away (message 38 from it); the
// wire parameter keeps its value and the source is looked up again, as at start-up.
//
// THREADS: the editor's thread. The worker never reads a Wire In: its jobs carry snapshots and
// its results are installed here by serial (installPaintResult), only while the Wire In lives.
// So `paintCache`, `cacheValid`, `drawnFromCache` and `paintPending` are editor-thread fields
// and need no mutex of their own; the queue's mutex is the only lock.

#include "GS_View/Controls/GS_View_Knob.h"
#include "GS_View/GS_ViewCompressedImage.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <memory>

class GS_View_WireOut;

class GS_View_WireIn : public GS_ViewControl {
public:
    static constexpr std::int32_t kWirePort = 0;

    GS_View_WireIn(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_WireIn() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;
    void drawOnTop(GS_Context* context, const GS_Rect& dirty) override;
    void boundsChanged() override;
    void getRect(GS_Rect* out) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    void getPreferenceRequests(std::vector<const PreferenceRecord*>& list) override;

    // The value items of the source menu (id (v - min) << 16 | 23, the current one checked),
    // when the wire parameter has at most 21 values; remembers this Wire In as the one whose
    // sources a Wire Out's edit menu offers. Answers the checked item's id, or -1.
    virtual std::int32_t addSourceMenuItems(std::int32_t menu);
    virtual void setWireColour(GS_Colour* colour);
    // The shaded outline of the cable in the current weight's width.
    virtual void paintShadedWire(GS_Context* context);
    // Queues a paint job for the cached image: nothing without a colour or a source.
    virtual void startWirePaintWorker();
    virtual void updateWire(bool recompute);
    virtual void invalidateWire();
    virtual void getWirePoints(vec2*& points, std::int32_t& count);
    void setPaintPending(bool pending) { paintPending = pending; }
    bool isPaintPending() const { return paintPending; }

    // The worker's runs for the Wire In of `serial`, installed if it still lives: the cache
    // becomes valid, is not drawn yet, and no job is pending. Null runs (no context for the
    // job) only end the pending state. [editor thread: posted by the worker]
    static void installPaintResult(std::uint64_t serial, std::shared_ptr<GS_ViewCompressedImageData> runs);
    // The live Wire In of `serial`, or none. [editor thread]
    static GS_View_WireIn* findLive(std::uint64_t serial);

    bool hasWireParameter() const { return ports[kWirePort].ParamInfo != nullptr; }
    std::uint64_t getSerial() const { return serial; }
    GS_View_WireOut* getSource() const { return source; }
    GS_View_WireIn* getProxy() const { return proxy; }
    std::int32_t getColourIndex() const { return colourIndex; }
    std::int32_t getValueIndex() const { return valueIndex; }
    const GS_ValueNameTable& getValueNames() const { return valueNames; }
    std::int32_t getMinValue() const { return minValue; }
    std::int32_t getMaxValue() const { return maxValue; }
    bool isCacheValid() const { return cacheValid; }
    bool isDrawnFromCache() const { return drawnFromCache; }
    bool isSourcePending() const { return sourcePending; }
    const GS_ViewCompressedImageData& getPaintCache() const { return paintCache; }
    // Set by the boss's registration; tests of the cache set it until the boss is built.
    void setRegistered(bool on) { registered = on; }

    // Process-wide values of the Wire Ins. [editor thread]
    static bool cloningFromSource;
    static bool newWireDrag;
    // The first colour of each new Wire In comes from it; set from the first Wire In's address
    // unless a test has set it (wireCreationSeedSet).
    static std::int64_t wireCreationSeed;
    static bool wireCreationSeedSet;
    // The Wire In that last listed its sources in a menu; cleared when it goes.
    static GS_View_WireIn* sourceMenuWireIn;

private:
    GS_Colour* wireColour() const;
    // "WireC1".."WireC6" for a colour index, or none when the script has no such colour.
    GS_Colour* findWireColour(std::int32_t index) const;
    // The control named "Wire@" and the text of `valueIndex`, or none.
    GS_ViewControl* findSourceByValue() const;

    std::uint64_t pressTime = 0;  // steady microseconds of the last press
    GS_ValueNameTable valueNames{"GS_View/Controls/WireIn"};
    std::int32_t minValue = 0, maxValue = 0, defaultValue = 0;
    std::int32_t valueIndex = 0;
    GS_View_WireOut* source = nullptr;
    GS_View_WireIn* proxy = nullptr;
    GS_View_WireIn* boss = nullptr;
    vec2 dragAnchor{};
    vec2 dragPoint{};
    vec2 wirePoints[256] = {};
    char wireCode[4] = {};
    std::int32_t numWirePoints = 0;
    bool sourcePending = false;
    bool dragFromStart = false;
    bool draggingWire = false;
    GS_ViewCompressedImageData paintCache;
    bool cacheValid = false;
    bool drawnFromCache = false;
    bool paintPending = false;
    std::int32_t colourIndex = 0;
    bool registered = false;
    std::uint64_t serial;
};
