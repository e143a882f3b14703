#pragma once
// GS_ViewMan: the object behind one open editor. It owns the editor's object host, the
// colours and graphics of the skin, the control tree and the dirty rectangles, and hands out
// the unique numbers of the editor's objects.
//
// This is the frame the drawing model and the objects stand on: construction and teardown of
// what exists so far, the unique numbers, and the colour registry. Operations whose part of
// the editor is not built yet log "not built yet: <operation>" once per process and return
// the neutral value.
//
// THREADS: the editor's thread (the host's main thread) only. The process-wide count of live
// view managers and the constructing/destructing flags are plain values: a second thread
// constructing an editor at the same time is reported by an "ALERT:" line.

#include "GS_View/GS_Geometry.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Object.h"

#include <cstdint>
#include <memory>

class GS_View_Interface;
class GS_Colour;
class GS_Graphic;
class GS_Context;
class GS_ViewControl;
struct GS_parameter;

class GS_ViewMan : public GS_Object {
public:
    using HostCallback = std::intptr_t (*)(void* hostData, std::int32_t opcode, void* data);

    static constexpr std::uint32_t kViewManBit = 0x200;
    static constexpr std::int32_t kDirtyRectCount = 8;

    GS_ViewMan(GS_View_Interface* editorInterface, HostCallback hostCallback, void* hostData);
    ~GS_ViewMan() override;

    const char* getName() const override;

    // Tears the editor's object world down; the bridge calls it before deleting the view
    // manager. Afterwards the view manager no longer draws or ticks.
    virtual void beforeDelete();

    // The drawing context of the platform view manager; none here.
    virtual GS_Context* getContext();

    // The next unique number of an editor object (0, 1, 2, ...).
    virtual std::int32_t nextUniqueId();

    // Registers `colour` with the object host and appends it to the colour chain, which owns it.
    virtual void addColour(GS_Colour* colour);
    // With a name: the colour (or stop) of exactly that name; without one: the first colour.
    virtual GS_Colour* findColour(const char* name);

    // Registers `graphic` with the object host and appends it to the graphics chain, which
    // owns it.
    virtual void addGraphic(GS_Graphic* graphic);
    // The graphic of the current theme, else of theme 0; a graphic of the current theme hides
    // one of the same name in theme 0.
    virtual GS_Graphic* findGraphic(const char* name);
    virtual GS_Graphic* findGraphicInTheme(const char* name, std::int32_t themeIndex);
    virtual GS_Graphic* getGraphicsRoot();
    void setCurrentTheme(std::int32_t themeIndex) { currentTheme = themeIndex; }

    // The plug-in description: its maker and module names name the editor's files.
    virtual void setProcessDescription(const GS_ProcessDescription& description);
    const GS_ProcessDescription& getProcessDescription() const { return processDescription; }
    // The author name shared by every editor of the process (at most 126 characters).
    virtual const char* getAuthorName();
    virtual void setAuthorName(const char* name);

    // A native text field or dialog covers the view; the mouse handlers then do nothing.
    virtual void setNativeOverlayActive(bool active);
    virtual bool isNativeOverlayActive();
    virtual GS_ViewControl* getActiveControl();
    // Entry (position - i + 10) mod 10 of the ring of recently touched parameters.
    virtual GS_parameter* getRecentParameter(std::int32_t i);
    virtual GS_ViewControl* getSelection();
    virtual void setSelection(GS_ViewControl* control);
    virtual GS_ViewControl* getRootControl();
    virtual GS_ViewControl* getEditRootControl();

    // The GUI editor's flags: resize handles (1), first click selects (2), clone keeps
    // connections (3), editor mode available (4), editor shown; and the clone mode value.
    virtual bool isEditorFlag1();
    virtual bool isEditorFlag2();
    virtual void setEditMode(bool on);
    virtual void setEditorFlag1(bool on);
    virtual void setEditorFlag2(bool on);
    virtual bool isEditorFlag3();
    virtual std::int32_t getEditorValue();
    virtual void setEditorValue(std::int32_t value);
    virtual bool isEditorFlag4();
    virtual bool isEditorVisible();
    bool isEditMode() const { return editMode; }

    GS_ObjectHost* getObjectHost() const { return objectHost.get(); }
    GS_View_Interface* getEditorInterface() const { return editorInterface; }
    bool isDeleting() const { return deleting; }
    std::int32_t getPendingScriptPosition() const { return pendingScriptPosition; }
    std::int32_t getCurrentThemeIndex() const { return currentTheme; }
    const GS_Rect& getDirtyRect(std::int32_t i) const { return dirtyRects[i]; }

    // The number of live view managers in the process.
    static std::int32_t getNumInstances();

protected:
    bool deleting = false;
    GS_View_Interface* editorInterface = nullptr;
    HostCallback hostCallback = nullptr;
    void* hostData = nullptr;
    GS_Graphic* firstGraphic = nullptr;  // owns the chain
    GS_Graphic* lastGraphic = nullptr;
    GS_Colour* firstColour = nullptr;  // owns the chain
    std::unique_ptr<GS_ObjectHost> objectHost;
    GS_Rect dirtyRects[kDirtyRectCount] = {};
    std::int32_t uniqueIdCounter = 0;
    std::int32_t pendingScriptPosition = -1;
    std::int32_t currentTheme = 0;
    bool nativeOverlayActive = false;
    GS_ProcessDescription processDescription{};
    GS_ViewControl* rootControl = nullptr;
    GS_ViewControl* activeControl = nullptr;
    GS_ViewControl* firstSelected = nullptr;
    GS_ViewControl* setupRoot = nullptr;
    GS_parameter* recentParameters[10] = {};
    std::int32_t recentPosition = 0;
    bool editorModeOn = false;
    bool editorVisible = false;
    bool editMode = false;
    bool handles = true;
    bool firstClickSelects = true;
    bool cloneKeepsConnections = false;
    std::int32_t editorValue = 0;
    bool firstDrawPending = true;
    std::int32_t midiLearnList[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t midiLearnCount = 0;
};
