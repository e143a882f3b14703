#pragma once
// GS_View_Display: a small text field that shows one integer parameter (port 0) by its value
// name and lets the user change it: a menu of all value names, vertical drags, click-stepping
// ("iterate"), the wheel, a double click back to the default, and "painting" the value into
// equal neighbours by dragging across them.
//
// Bound to a parameter-select parameter (the target selector of a modulation-matrix slot), it
// shows the module and long name of the selected parameter, offers a modulation menu (recently
// touched targets, the module groups, the slot's further integer parameters) and a modulation
// beam: the user drags a line from the Display onto another control, whose modulation target
// becomes the selected parameter. While the beam is dragged the Display is a top-level control
// of the view manager and answers getRect with the beam's area, so that every place the beam
// passed is painted again.
//
// An optional meter parameter on port 1 is shown as a frame of the "DisplayValue" graphic; an
// attached pane ("clientpane") follows the value by showing layer value - minimum.
//
// Value-name lookups stay inside the table: a value outside minimum .. maximum draws no text
// and names nothing.
//
// THREADS: the editor's thread only. The beam target, the beam rectangle and the modulation
// menu's text buffers are shared by every Display of the process on that thread.

#include "GS_View/GS_FontControl.h"

#include <cstdint>

class GS_View_Display : public GS_FontControl {
public:
    // findValueIndex's answer when nothing matches.
    static constexpr std::int32_t kNoValue = -10000;
    // Ranges up to this span open the value menu on a plain click; larger ones are dragged.
    static constexpr float kMenuSpan = 49;
    // The context menu lists the values for spans below this (or with iterate on).
    static constexpr float kContextMenuSpan = 40;
    // The slot submenus of the modulation menu share this many value texts.
    static constexpr std::int32_t kSlotTextCount = 100;

    enum DragMode : std::int32_t { kDragAuto = 0, kForceDrag = 1, kForceMenu = 2 };

    GS_View_Display(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Display() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // --- overrides ------------------------------------------------------------------------
    // 38 from the client pane or the beam target: that control is being deleted.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // The font control's four rows, then "Value Menu upside down", "Sort Menu alphabetically",
    // "normedMouseTravel", "inactiveValue", "only On-Off Feedback" and "Drag Mode".
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // Port 0 with an integer parameter takes its range and default and rebuilds the value-name
    // table; port 1 takes the meter's range and joins the timer chain. A parameter the port
    // refuses changes nothing.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    const GS_ValueMenu* getValueNameList(std::int32_t i) override;
    // Port 0: the value is kept and the client pane follows it.
    void setParameterValue(std::int32_t i, const void* value) override;
    // Port 0 also fills the view manager's display record 0 with the value's name.
    void changeParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    // Polls the meter of port 1 while the Display is visible.
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    GS_parameter* getModSourceSelectParameter(std::int32_t kind, const char* sourceName,
                                              const GS_parameter* source) override;
    void assignModSource(std::int32_t kind, const char* sourceName, const GS_parameter* source) override;
    GS_parameter* getModTargetParameter(std::int32_t kind, const char* sourceName, const GS_parameter* source) override;
    void draw(GS_Context* context) override;
    // The beam, its cursor and the target's focus frame.
    void drawOnTop(GS_Context* context, const GS_Rect& clip) override;
    // The beam rectangle shared by all Displays.
    void getRect(GS_Rect* out) override;
    void copySettingsTo(GS_ViewControl* clone) override;
    // After the font control's records: "clientpane", "iterate", "invisibleDefault" and
    // "normedMouseTravel", each when set.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    bool isMidiLearnable() override;

    // --- operations the Display adds ------------------------------------------------------
    // The value entries of the value menu into the open menu; the index of the checked entry,
    // 0 when none.
    virtual std::int32_t addValueMenuItems();
    // Whether port 0's parameter is a slot of a modulation matrix (flags 0x30000, module name
    // beginning with 'M' or 'X'); logged when not.
    virtual bool isModMatrixTarget();
    // One submenu per further integer parameter of the matrix slot; true when it added one.
    virtual bool addModSlotMenus();
    // Sets the slot's further integer parameters to their defaults.
    virtual void resetModSlotParameters();
    virtual void runModulationMenu(vec2* where);
    // Recomputes the beam's area; `start` replaces the shared rectangle, else it grows.
    virtual void updateBeamRect(bool start);
    virtual void drawBeam(GS_Context* context, const vec2& to, const vec2& from);
    virtual void drawBeamCursor(GS_Context* context, const vec2& at);
    // The value whose name matches a source: kind 0 by name, kind 4 by "<module>:<parameter>"
    // of `source`; kNoValue when none.
    std::int32_t findValueIndex(std::int32_t kind, const char* name, const GS_parameter* source);

    // --- state for callers and tests -------------------------------------------------------
    using GS_ViewControl::getValue;
    float getValue() const { return value; }
    float getMinimum() const { return minimum; }
    float getMaximum() const { return maximum; }
    float getMeterValue() const { return meterValue; }
    bool isDragEngaged() const { return dragEngaged; }
    bool isBeamActive() const { return beamActive; }
    bool isIterating() const { return iterate; }
    bool isInvisibleDefault() const { return invisibleDefault; }
    std::int32_t getDragMode() const { return dragMode; }
    std::int32_t getNormedMouseTravel() const { return normedMouseTravel; }
    GS_ViewControl* getClientPane() const { return clientPane; }
    // The value-name entry of `v` (in the table's range), none outside it or without a table.
    const char* valueNameOf(float v) const;
    static GS_ViewControl* getBeamTarget() { return beamTarget; }
    static const GS_Rect& getBeamRect() { return beamRect; }

private:
    void releaseValueNames();
    // The client pane shows layer round(value - minimum) when it has it; message kPreferencesChanged follows.
    void followWithClientPane();
    // Display record 0: the port-0 parameter's module and long name, and the text of `v`.
    void showValueInfo(float v);
    // value + 1, past the maximum back to the minimum.
    float nextIteratedValue() const;
    void setValueFromUser(float v);
    bool valueEnabledByMask(std::int32_t v) const;
    void startBeam(const vec2& at);
    void dragBeam(const vec2& at);
    void endBeam();
    void paintNeighbour(const vec2& at);
    GS_parameter* valueParameter() const { return ports[0].ParamInfo; }

    bool dragEngaged = false;
    bool iterate = false;
    bool invisibleDefault = false;
    bool beamActive = false;
    bool valueMenuUpsideDown = false;
    bool sortMenuAlphabetically = false;
    bool onlyOnOffFeedback = false;
    std::int32_t dragMode = kDragAuto;
    float minimum = 0;
    float maximum = 16;
    float defaultValue = 0;
    float value = 0;
    char* valueNames = nullptr;
    std::int32_t valueNameRows = 0;
    float meterValue = 0;
    float meterMinimum = 0;
    float meterMaximum = 0;
    GS_ViewControl* clientPane = nullptr;
    vec2 pointer{};
    vec2 beamOrigin{};
    std::int32_t normedMouseTravel = 0;
    std::int32_t inactiveValue = 0;
    std::uint8_t overlayState[3] = {};

    static GS_ViewControl* beamTarget;
    static GS_Rect beamRect;
};
