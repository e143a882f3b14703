#pragma once
// GS_View_WireIn ("Wire In" in GUI Scripts): the target socket of a patch wire and the owner
// of the wire. Port 0 "Wire Param" is an integer parameter whose value names the source: 0 no
// wire, any other value v hangs the wire from the control named "Wire@" followed by the text
// of v, normally a Wire Out. Ports 1 "WireSeqText" and 2 "WireColourText" (text parameters)
// are connected only on the wire boss. Colour slots "Ring", "Inner", "Outer", "Wire" (the
// wire's colour, one of "WireC1".."WireC6"); graphic slot "WirePlug".
//
// This file's unit: the frame (fields, creation with its first colour, the value names of
// port 0 and the source they name, the socket and the cable's drawing, the menu of sources
// that a Wire Out's edit menu reads) and the paint-cache side with the wire paint worker
// (GS_WirePaintWorker.h): a settled cable of the weight "natural" is drawn from the runs the
// worker rendered, and painted directly in the unshaded style while its job is pending.
//
// Gestures (GS_View_WireInMouse.cpp): a press on an empty socket drags a new wire, dropped on a
// Wire Out it plugs in, dropped on a wired Wire In it stacks on that one's plug; a press on a
// wired socket pulls the wire's free end (dropped elsewhere it unplugs, on another Wire In it
// moves there with the wires stacked on it); Shift starts a new wire from the same source; a
// click shorter than 250 ms (steady clock) gives the wire its next colour; a double click
// unplugs. Every change goes through the wire parameter (with a "Change Parameter" undo record
// where the press did not make one already) and the colour; the cable follows.
//
// The wire boss (GS_View_WireInBoss.cpp): the Wire In whose ports 1 and 2 are bound to the
// engine's texts "WireSequence" and "WireColorMap". At message kViewInitialized it counts and registers every
// Wire In with a three-character code, and from then on rebuilds both texts whenever a wire
// changes and restores stacks and colours when a text arrives from the engine. Texts are outside
// input: appends stop at the capacity with whole entries, a stacking cycle is refused and the
// stacking messages carry a depth guard. The list and the boss pointers are kept by both sides'
// destructors and by the view manager's observer list.
//
// A Wire In forgets its source, proxy or boss when that control goes away (message kControlGone from it,
// or the view manager's list of destroyed controls when a tree goes whole); the wire parameter
// keeps its value and the source is looked up again, as at start-up.
//
// THREADS: the editor's thread. The worker never reads a Wire In: its jobs carry snapshots and
// its results are installed here by serial (installPaintResult), only while the Wire In lives.
// So `paintCache`, `cacheValid`, `drawnFromCache` and `paintPending` are editor-thread fields
// and need no mutex of their own; the queue's mutex is the only lock.

#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_ViewCompressedImage.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BoundedStringMap;
class GS_View_WireOut;

class GS_View_WireIn : public GS_ViewControl, public GS_ControlObserver {
public:
    static constexpr std::int32_t kWirePort = 0;
    static constexpr std::int32_t kSequencePort = 1;
    static constexpr std::int32_t kColourPort = 2;

    // The menu ids of the context menu: sources, weights and transparencies.
    static constexpr std::int32_t kSourceItem = 23;
    static constexpr std::int32_t kWeightItemBase = 50;
    static constexpr std::int32_t kTransparencyItemBase = 60;
    static constexpr GS_MenuItemId kCloneSourcesCommand = ownCommand(1);
    // A click shorter than this (steady microseconds) changes the wire's colour.
    static constexpr std::uint64_t kClickMicroseconds = 250000;

    // One entry of the boss's list: a code of three characters and its Wire In (not owned).
    struct WireListEntry {
        char code[8] = {};
        GS_View_WireIn* wire = nullptr;
    };

    GS_View_WireIn(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_WireIn() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // The four shading floats of the cached cable, shared by every Wire In.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void drawOnTop(GS_Context* context, const GS_Rect& dirty) override;
    void boundsChanged() override;
    void getRect(GS_Rect* out) override;
    void resolveOverlaps(GS_ViewControl** topLevel, GS_ViewControl** raised, bool inserted, bool check) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    void getPreferenceRequests(std::vector<const PreferenceRecord*>& list) override;

    // The value items of the source menu (command kSourceItem, argument v - min, the current one checked),
    // when the wire parameter has at most 21 values; remembers this Wire In as the one whose
    // sources a Wire Out's edit menu offers. Answers the checked item's id word (where the
    // platform's menu opens), or -1.
    virtual std::int32_t addSourceMenuItems(std::int32_t menu);
    // Boss only: a wire was plugged, unplugged or moved; a registered wire took a colour; a
    // wire lost its colour. Each rebuilds the texts and sends them to the engine.
    virtual void notifyBossAboutWireChange(GS_View_WireIn* wire);
    virtual void notifyBossAboutWireColourChange(GS_View_WireIn* wire);
    virtual void notifyBossAboutWireColourRemoval(GS_View_WireIn* wire);
    // Boss only: the listed Wire In with exactly this code, or none.
    virtual GS_View_WireIn* findWireByCode(const char* code);
    // Boss only: restores colours and stacks from the texts.
    virtual void reSequenceWires();
    virtual void setWireColour(GS_Colour* colour);
    // The next colour of the shared counter: given to the source and told to the boss when the
    // wire has a source, only shown otherwise.
    virtual void nextWireColour();
    // The shaded outline of the cable in the current weight's width.
    virtual void paintShadedWire(GS_Context* context);
    // Queues a paint job for the cached image: nothing without a colour or a source.
    virtual void startWirePaintWorker();
    virtual void updateWire(bool recompute);
    virtual void invalidateWire();
    virtual void getWirePoints(vec2*& points, std::int32_t& count);
    void controlDestroyed(GS_ViewControl* control) override;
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
    using GS_ViewControl::getMaxValue;
    using GS_ViewControl::getMinValue;
    std::int32_t getMinValue() const { return minValue; }
    std::int32_t getMaxValue() const { return maxValue; }
    bool isCacheValid() const { return cacheValid; }
    bool isDrawnFromCache() const { return drawnFromCache; }
    bool isSourcePending() const { return sourcePending; }
    const GS_ViewCompressedImageData& getPaintCache() const { return paintCache; }
    GS_View_WireIn* getBoss() const { return boss; }
    const char* getWireCode() const { return wireCode; }
    bool isRegistered() const { return registered; }
    bool isDraggingWire() const { return draggingWire; }
    // Set by the boss's reSequenceWires; tests of the cache set it without a boss.
    void setRegistered(bool on) { registered = on; }
    // The boss's side, empty on every other Wire In.
    const std::vector<WireListEntry>& getWireList() const { return wireList; }
    const char* getSequenceText() const { return sequenceText.empty() ? nullptr : sequenceText.data(); }
    const char* getColourText() const { return colourText.empty() ? nullptr : colourText.data(); }
    const BoundedStringMap* getColourMap() const { return colourMap.get(); }
    bool needsResequencing() const { return needsResequence; }

    // The code of a hash: three base-62 digits, the least significant first.
    static void codeOfHash(std::uint32_t hash, char (&code)[4]);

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
    // GS_View_WireInMouse.cpp
    // A "Change Parameter" undo record of the wire parameter, unless the open change already
    // holds one for it (the press on this socket made it).
    void recordWireUndo();
    // Unplugs: undo record, value 0, colour removed.
    void unplug(bool withUndo);
    void sendColourIndex(GS_View_WireIn* target, std::int32_t index);
    void wireUp(const char* sourceName);
    void takeWireColour(const char* text);
    void forgetLinksTo(const GS_Object* gone);
    bool inside(const vec2& point) const;
    void cloneSources();
    // GS_View_WireInBoss.cpp
    void connectTextPort(std::int32_t i, GS_parameter* record);
    void takeSequenceText(const char* text);
    void takeColourText(const char* text);
    void removeOrphans();
    void startUp();
    void registerWith(GS_View_WireIn* newBoss, std::vector<WireListEntry>* list);
    void lookForBoss();
    void proxyMoved(GS_View_WireIn* sender, GS_View_WireIn* taker);
    // The colour map's text into colourText (whole entries that fit) and to the engine.
    void sendColourText();
    // Whether the proxy chain from `from` reaches `to` (within the list's length).
    bool proxyChainReaches(GS_View_WireIn* from, GS_View_WireIn* to) const;
    // Messages kViewInitialized and kWireStyleChanged: the style preferences read again.
    void readStylePreferences();
    void viewInitialized();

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
    // The boss's fields.
    std::vector<WireListEntry> wireList;
    std::int32_t wireCount = 0;
    std::vector<char> sequenceText;  // sequenceCapacity bytes, terminated
    std::vector<char> colourText;    // colourCapacity bytes, terminated
    std::unique_ptr<BoundedStringMap> colourMap;
    bool needsResequence = false;
    std::int32_t sequenceCapacity = 0;
    std::int32_t colourCapacity = 0;
    std::uint64_t serial;
};
