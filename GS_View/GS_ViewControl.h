#pragma once
// GS_ViewControl: the base of every control of the editor. It carries the control's rectangle,
// its place in the control tree, its parameter ports and listener slots, its colour and
// graphic slots, its layers, its editor-mode state and the links of the view manager's timer
// and display chains.
//
// A control class sets its name and factory, then calls initialize with its static port,
// listener, colour-slot and graphic-slot tables. Ports bind to engine parameters through the
// editor interface, which pushes every value of a bound parameter to its ports.
//
// Deleting a control disconnects its ports, leaves the selection chain and makes the view
// manager forget every pointer it kept to it; as a tree node it deletes its children and its
// later siblings.
//
// THREADS: the editor's thread only; nothing here locks.

#include "GS_View/GS_Geometry.h"
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_MenuItemId.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_PreferencesView.h"
#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct GS_parameter;
struct PreferenceRecord;
class GS_Colour;
class GS_Graphic;
class GS_Context;
class GS_ValueToStringObject;
class GS_ViewControl;
struct GS_ValueMenu;
class GS_ViewMan;
struct GS_MenuItem;
class View_AbstractButtonActionProvider;

// Kind lists of the ports that take one kind of parameter, shared by the controls' tables.
namespace GS_PortKinds {
inline constexpr std::int32_t kInteger[] = {k_int};
inline constexpr std::int32_t kFloat[] = {k_float};
inline constexpr std::int32_t kTarget[] = {k_target};
inline constexpr std::int32_t kComplex[] = {k_complex};
inline constexpr std::int32_t kMeter[] = {k_meter};
inline constexpr std::int32_t kComplexText[] = {k_complexText};
inline constexpr std::int32_t kComplexDisplay[] = {k_complexDisplay};
inline constexpr std::int32_t kCurve[] = {k_multipointCurves};
}  // namespace GS_PortKinds

struct GS_ViewControl_PortDescriptor {
    std::int32_t number;         // index within its table
    char name[32];               // name in PARAMETER and LISTENER records
    std::int32_t numTypes;       // accepted parameter kind words
    const std::int32_t* types;   // compared as whole 32-bit words
    // A port that holds a complex value in a record of its control: the record's bytes. A
    // parameter larger than the record is refused at connection (the engine would read and
    // write that many bytes of it); a smaller one fills the record's first bytes. 0: no record.
    std::int32_t recordBytes = 0;
};

struct GS_ViewControl_PortInstance {
    const GS_ViewControl_PortDescriptor* descriptor = nullptr;
    GS_ViewControl* owner = nullptr;
    GS_parameter* ParamInfo = nullptr;          // none while unconnected
    std::int32_t offset = 0;                    // parameter offset of the last bank change
    std::int32_t listenerCount = 0;             // listener slots of other controls watching it
    GS_ValueToStringObject* ValueToString = nullptr;
    float value = 0;                            // last value received, through the skew curve
};

class GS_ViewControl : public GS_GuiObject, public GS_View_IPreferenceListener {
public:
    using Factory = GS_ViewControl* (*)(GS_ViewMan* viewMan, GS_Rect* bounds);

    // Type-mask bits.
    static constexpr std::uint32_t kTimerChainBit = 0x80000;
    static constexpr std::uint32_t kDisplayChainBit = 0x800000;
    // The kinds a pane's offscreen painter treats apart (their classes set them): surfaces
    // that split a pane's children into groups, filters, shaded primitives and lights, which
    // the pane registers with its buffer before the children paint. The editor's overlay
    // names controls of the first three kinds.
    static constexpr std::uint32_t kSurfaceBit = 0x4000;
    static constexpr std::uint32_t kFilterBit = 0x8000;
    static constexpr std::uint32_t kPrimitiveBit = 0x10000;
    static constexpr std::uint32_t kLightBit = 0x20000;
    // Edit-state bits.
    static constexpr std::uint32_t kEditModeBit = 0x10000;
    static constexpr std::uint32_t kLockedBit = 0x20000;
    static constexpr std::uint32_t kSelectedBit = 0x100000;
    static constexpr std::uint32_t kInsideSelectedBit = 0x200000;
    static constexpr std::uint32_t kDisposeBit = 0x1000000;
    static constexpr std::uint32_t kHiddenBit = 0x2000000;
    // Set by a class's factory: a left press in edit mode reaches mouseDown before the
    // editor's own handling of it.
    static constexpr std::uint32_t kPressInEditModeBit = 0x800000;
    // A layer mask that takes every layer.
    static constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
    // Kinds of a menu item's command, the low 16 bits of its id (the item's number or argument
    // above them). Stored edit menus and host menus carry these numbers, so they never change.
    // A control's own items, and the items that offer a control or a formatter:
    static constexpr std::int32_t kOwnCommand = 5;
    static constexpr std::int32_t kOfferCommand = 16;
    // The edit menu's items every control answers (handleMenuCommand); the argument is named
    // where there is one.
    static constexpr std::int32_t kCreateControlCommand = 1;      // target: the type record
    static constexpr std::int32_t kRenameControlCommand = 2;
    static constexpr std::int32_t kParameterControlsCommand = 3;  // argument: the module
    static constexpr std::int32_t kSetGraphicCommand = 4;         // argument: the slot; target: the graphic
    static constexpr std::int32_t kConnectPortCommand = 6;        // argument: the port; target: the parameter
    static constexpr std::int32_t kEditModuleCommand = 7;         // argument: the module
    static constexpr std::int32_t kSelectChildrenCommand = 8;
    static constexpr std::int32_t kLockControlCommand = 11;
    static constexpr std::int32_t kRestackCommand = 12;           // argument: 0 to the front, 1 to the back
    static constexpr std::int32_t kSetLayerCommand = 13;          // argument: the layer
    static constexpr std::int32_t kAddLayerCommand = 14;
    static constexpr std::int32_t kLayerMaskCommand = 15;         // argument: the layer, 32 for all
    static constexpr std::int32_t kSetColourCommand = 18;         // argument: the slot; target: the colour
    static constexpr std::int32_t kSetListenerCommand = 20;       // argument: the listener; target: the port
    static constexpr std::int32_t kSizeToFitCommand = 21;         // target: the graphic
    static constexpr std::int32_t kReassignCommand = 22;          // argument: the module
    // The parameter context menu's items (menu value 0); GS_MenuItemId::kAssignMetaCommand
    // comes between them.
    static constexpr std::int32_t kSetParameterValueCommand = 25;  // argument: the value; target: the parameter
    static constexpr std::int32_t kMidiLearnCommand = 26;          // target: the parameter
    static constexpr std::int32_t kMidiUnlearnCommand = 27;        // target: the parameter
    static constexpr std::int32_t kLockParametersCommand = 28;
    static constexpr std::int32_t kWheelRasterCommand = 29;
    static constexpr GS_MenuItemId menuCommand(std::int32_t number, std::int32_t kind)
    {
        return GS_MenuItemId::of(number, kind);
    }
    static constexpr GS_MenuItemId ownCommand(std::int32_t number) { return menuCommand(number, kOwnCommand); }

    GS_ViewControl(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_ViewControl() override;

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;

    // Sets up the slots from the class's tables (kept, not copied): colour slots take the view
    // manager's colours "default<slot>", graphic slots start empty unless the product's editor
    // mode is on, ports start unconnected, listener slots empty.
    void initialize(std::uint32_t flags, std::int32_t numPorts, const GS_ViewControl_PortDescriptor* portTable,
                    std::int32_t numListeners, const GS_ViewControl_PortDescriptor* listenerTable,
                    std::int32_t numColours, const FixedString32* colourSlotNames, std::int32_t numGraphics,
                    const FixedString32* graphicSlotNames, bool wantsTimer);

    // --- virtual operations, in slot order -----------------------------------------------
    virtual const char* getTypeName() = 0;
    // Binds port `i` to `record`, or unbinds it with null.
    virtual void connectParameterPort(std::int32_t i, GS_parameter* record);
    virtual void reassignParameters(std::int32_t moduleIndex, bool withSiblings);
    virtual std::int32_t getNumPorts();
    virtual const GS_ViewControl_PortDescriptor* getPortDescriptor(std::int32_t i);
    virtual GS_ViewControl_PortInstance* findPortByName(const char* portName);
    virtual GS_ViewControl_PortInstance* getPortInstance(std::int32_t i);
    virtual void revealInParent();
    virtual void changePortListenerCount(std::int32_t i, bool add);
    virtual void* getParameterValuePointer(std::int32_t i);
    // The bytes an arriving value of record port `i` fills: the connected parameter's size,
    // at most the record's. 0 for a port without a record or parameter.
    std::int32_t recordCopyBytes(std::int32_t i) const;
    // The named values port `i` offers for typed value entry (classes with value names supply
    // them); none in the base.
    virtual const GS_ValueMenu* getValueNameList(std::int32_t i);
    // A value reached port `i` (from the editor interface or the control itself).
    virtual void setParameterValue(std::int32_t i, const void* value);
    // The user changed port `i`: to the engine through the skew curve, then shown.
    virtual void changeParameterValue(std::int32_t i, const void* value);
    virtual void sendParameterValue(std::int32_t i, const void* value);
    // The value text of port `i` into the view manager's display record 0.
    virtual void showParameterValue(std::int32_t i, const void* value);
    // The skew curve of port `i`'s parameter; selector 0 maps, selector 1 maps back.
    virtual float applyParameterCurve(std::int32_t i, std::int32_t selector, float x);
    // The control's button-action provider part; none for a control that offers no actions.
    virtual View_AbstractButtonActionProvider* getButtonActionProvider();
    virtual float getValue(std::int32_t i);
    virtual float getMinValue(std::int32_t i);
    virtual float getMaxValue(std::int32_t i);
    virtual GS_parameter* getParamInfo(std::int32_t i);
    virtual std::int32_t getNumListeners();
    virtual const GS_ViewControl_PortDescriptor* getListenerName(std::int32_t j);
    virtual void setListener(std::int32_t j, GS_ViewControl_PortInstance* port);
    virtual void listenerValueChanged(std::int32_t j, const void* value);
    virtual std::int32_t findListenerByName(const char* listenerName);
    // Fills slot `slot`. On a selected control the slot of that name changes on every control
    // of the selection instead. While the selection is editable, the copies of this control
    // follow (messages kPrototypeGraphicSet and kPrototypeColourSet). A colour index outside the slots is refused with an
    // "Error! Index out of bounds" line; a graphic index outside them changes nothing.
    virtual void setGraphic(GS_Graphic* graphic, std::int32_t slot);
    virtual void setColour(GS_Colour* colour, std::int32_t slot);
    // Every slot of exactly that name gets the graphic or colour, here and on the controls
    // selected after this one; true when this control has such a slot.
    virtual bool setGraphicForSlotName(GS_Graphic* graphic, const char* slotName);
    virtual bool setColourForSlotName(GS_Colour* colour, const char* slotName);
    virtual const char* getGraphicSlotName(std::int32_t slot);
    virtual std::int32_t getNumGraphics();
    virtual GS_Graphic* getGraphic(std::int32_t slot);
    virtual const char* getColourSlotName(std::int32_t slot);
    virtual GS_Colour* getColour(std::int32_t slot);
    virtual std::int32_t getNumColours();
    virtual bool wantsDoubleClick();
    virtual void mouseDoubleClick(vec2* where, std::uint32_t modifiers);
    virtual bool mouseDown(vec2* where, std::uint32_t modifiers);
    virtual void mouseDrag(vec2* where, std::uint32_t modifiers);
    virtual void mouseUp(vec2* where, std::uint32_t modifiers);
    virtual void mouseDragDropFinished();
    virtual bool wantsWheelGestures();
    // A wheel turn of `steps` whole notches; the base hands it to the parent.
    virtual void mouseWheel(std::int32_t steps, std::uint32_t modifiers);
    // The view manager brackets the wheel turns it routes to this control with these. A
    // control that wants wheel gestures opens a host gesture and a "Wheel Parameter" undo
    // record per bound port, unless a press is open; the end closes them.
    virtual void beginWheelGesture();
    virtual void endWheelGesture();
    // Typed value entry on port 0 (digits, '.', '+', '-', Return; or the first letters of a
    // value name); the typed text is shared by all controls and restarts after a press.
    // True only when Return names no value.
    virtual bool keyPressed(std::int32_t character, std::uint32_t modifiers);
    virtual bool mouseEnter(vec2* where);
    virtual void mouseOver(vec2* where);
    virtual void mouseExit();
    virtual void timer();
    virtual bool wantsTimer();
    // Sets or clears type-mask bit 0x80000 and has the view manager rebuild its timer chain.
    virtual void setWantsTimer(bool wanted);
    // Says that the control's timer does nothing but read engine values and redraw what moved:
    // ticks then call it only when the engine counted a value change since the tick before
    // (GS_ViewMan::getValuePollers). Has the view manager rebuild its timer chain.
    void setTimerOnlyReadsValues(bool only);
    // The framework's event entry points; the view manager calls these, never the handlers.
    // Outside edit mode a press opens the host gestures and undo records of the bound
    // parameters and hands the press to mouseDown; a press no handler takes closes them at
    // once, as the release does. In edit mode a press starts moving or resizing the selection
    // (eight handles, snapped to the editor's grid while dragging); with Control it opens the
    // edit menu instead. A disabled control takes no handling of its own but its presses
    // count as taken.
    virtual bool dispatchMouseDown(vec2* where, std::uint32_t modifiers);
    virtual void dispatchMouseDrag(vec2* where, std::uint32_t modifiers);
    virtual void dispatchMouseUp(vec2* where, std::uint32_t modifiers);
    virtual void dispatchDoubleClick(vec2* where, std::uint32_t modifiers);
    virtual bool dispatchKeyPressed(std::int32_t character, std::uint32_t modifiers);
    // Modulation queries of the ports. Kind 0: the control chooses a modulation source through
    // a source-selector parameter (flag 0x10); kind 1: its parameter is a modulation target
    // (flag 0x8); the base answers no other kind. The source is `source`'s index (its leading
    // int32, the id of a parameter record) or the row of the editor interface's modulator list
    // that equals `sourceName`. A parameter serves source r when its source mask is unused or
    // has bit r.
    virtual GS_parameter* getModSourceSelectParameter(std::int32_t kind, const char* sourceName,
                                                      const GS_parameter* source);
    virtual GS_parameter* getModTargetParameterFor(std::int32_t kind, const char* sourceName,
                                                   const GS_parameter* source);
    // Kind 0: sets the first source-selector parameter serving the source to the source index.
    virtual void assignModSource(std::int32_t kind, const char* sourceName, const GS_parameter* source);
    virtual GS_parameter* getModTargetParameter(std::int32_t kind, const char* sourceName,
                                                const GS_parameter* source);
    virtual GS_Rect getPaintBounds();
    virtual void draw(GS_Context* context);
    // In edit mode the editor frame (and the handles of a selected control); primitives,
    // surfaces and filters also show their name.
    virtual void drawOverlay(GS_Context* context);
    // When visible, the lock mark over the bounds.
    virtual void postDraw(GS_Context* context);
    // Top-level controls draw again over the tree inside `clip`.
    virtual void drawOnTop(GS_Context* context, const GS_Rect& clip);
    // Whether the control covers `rect` with opaque pixels (a top-level control then spares
    // the drawing of the tree below it).
    virtual bool isOpaqueOver(const GS_Rect& rect);
    // The outline just inside the bounds (a circle for round controls), filled first when
    // `fill` is set; null colours leave the context's colour as it is.
    virtual void drawFocusFrame(GS_Context* context, bool fill, GS_Colour* stroke, GS_Colour* fillColour);
    // For the first port whose parameter is locked: the graphic "Lock" at the bottom of
    // `rect`, or the text "locked"; nothing on containers.
    virtual void drawLockOverlay(GS_Context* context, const GS_Rect& rect);
    // The MIDI-learn mark of a control with learnable parameters: the focus frame, filled in
    // "CC set" when one of them has a MIDI assignment, outlined in "CC select" while one is
    // being learned, else in "CC unset". The product's preference store gets an empty
    // assignment map when it holds none.
    virtual void drawMidiLearnState(GS_Context* context);
    // Asks the view manager to redraw the visible part of the control: in edit mode its whole
    // area with descendants; outside it only when visible, not empty and not under an opaque
    // top-level control (unless it or an ancestor is lifted by a z-layer).
    virtual void invalidate();
    virtual bool hasFocusHighlight();
    virtual bool isRound();
    // Whether keys may type a value into port 0: keyboard control is on, and port 0 of a
    // control that is no container is bound to an integer or float parameter without the
    // no-typing flag 0x400.
    virtual bool acceptsValueEntry();
    // Shows port 0's current value in the view manager's display record 0.
    virtual void showCurrentValue();
    virtual bool isDesignatedControl();
    // Paints the subtree (and with `withSiblings` the later siblings with theirs) where it
    // meets `clip`: draw, overlays, the children, then the post-draw marks. Children of a
    // non-container, or of a control in edit mode, are painted even when their parent lies
    // outside the clip.
    virtual void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings);
    // draw on every control of the subtree, without visibility, clip or overlays.
    virtual void paintAll(GS_Context* context, bool withSiblings);
    virtual GS_Context* getOffscreenContext();
    // Sets the visible flag on this control and its descendants; with `withSiblings` also on
    // the later siblings with theirs. `layers` is the layer set to show (all bits: every one).
    virtual void setVisible(bool visible, std::uint32_t layers, bool withSiblings);
    virtual bool isVisible(bool respectLayers);
    // Asks the parent to show the layer that holds `child`; the request climbs to the root.
    virtual void revealChild(GS_ViewControl* child);
    // True when visible; otherwise the parent gets numbered message kRevealChild from this control.
    virtual bool reveal();
    // Moves this control and its descendants (and with `withSiblings` the later siblings with
    // theirs; `alongSelection`: the rest of the editor's selection too), then redraws.
    virtual void moveBy(bool withSiblings, bool alongSelection, float dx, float dy);
    virtual void moveTo(const vec2& point, bool alongSelection);
    // Moves each edge outwards by its amount (negative: inwards); at least 6 × 6 remains.
    virtual void changeBounds(bool alongSelection, float left, float top, float right, float bottom);
    // Scales the size, and the children's sizes and places relative to this control.
    virtual void scaleBy(bool withSiblings, bool alongSelection, float sx, float sy);
    virtual void boundsChanged();
    virtual void preferencesApplied();
    virtual void resolveOverlaps(GS_ViewControl** topLevel, GS_ViewControl** overlaps, bool inserted, bool flag);
    // Hit test, called on the first control of a sibling chain: the topmost visible control
    // containing `point` (edges included). Later siblings win over earlier ones unless the
    // earlier one is lifted by its z-layer; in edit mode children outside their parent are
    // found too. `candidate` is the best control found so far among the later siblings' peers.
    virtual GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate);
    // The nearest earlier sibling that is visible and contains `point`.
    virtual GS_ViewControl* findSiblingAtPoint(vec2* point);
    // The first visible control of the sibling chain (deepest first) whose area meets `rect`.
    virtual GS_ViewControl* getControlInRect(const GS_Rect& rect, bool relative);
    // Appends `child`; with `offsetByOrigin` its rectangle was relative to this control.
    virtual void addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin);
    virtual GS_ViewControl* createNameLabel(std::uint32_t labelFlags);
    // On a control that is no container and whose first child is a "Label": that label's text.
    virtual void setLabelText(const char* text);
    virtual const char* getLabelText();
    // Opens the text input on the control's own name (32 bytes); the edited name is taken when
    // the input closes (message kTextInputEnded), unless another control has it already.
    void beginRename();
    // A control that shows a text of its own (the label) takes `text`; nothing in the base.
    virtual void setText(const char* text);
    virtual void setLayerMask(std::uint32_t mask);
    virtual std::uint32_t getLayerMask();
    virtual bool isContainer();
    virtual std::int32_t getNumLayers();
    virtual std::int32_t getCurrentLayer();
    virtual void setLayer(std::int32_t layer);
    virtual const char* getLayerName(std::int32_t layer);
    virtual void addLayer(const char* layerName);
    virtual std::int32_t getZLayer();
    virtual void setZLayer(std::int32_t z);
    // Moves this control and its later siblings by (dx, dy); the children's rectangles are
    // taken as relative to this control's new origin and moved by it, level by level.
    virtual void offsetBy(float dx, float dy);
    // mode = 6 × h + v: h 1 left of `rect`, 2 left edges, 3 centred, 4 right edges, 5 right of
    // it; v the same from top to bottom; 0 keeps that coordinate.
    virtual void alignTo(const GS_Rect& rect, std::int32_t mode, bool alongSelection);
    virtual const GS_Rect* getBounds();
    // The part of the paint bounds inside a container parent; in edit mode the bounds joined
    // with the descendants'.
    virtual GS_Rect getVisibleRect();
    virtual void getRect(GS_Rect* out);
    virtual float getRelativeX();
    virtual float getRelativeY();
    // `rect` becomes the bounds (joined with the later siblings' when `includeSiblings`), then
    // grows by the descendants reached through controls in edit mode.
    virtual void getUnionBounds(GS_Rect& rect, bool includeSiblings);
    virtual void setEditMode(bool on);
    virtual void setEditState(std::uint32_t state);
    virtual std::uint32_t getEditState();
    virtual void printSelection();
    virtual GS_ViewControl* getNextSelected();
    // Rebuilds the selection over this control, its descendants and its later siblings (the
    // view manager calls it on the setup root): `clicked` becomes selected, a control below a
    // selected one is marked inside the selection, and every selected control without a
    // selected ancestor is appended, in tree order, where `cursor` points. With `reset` every
    // selection bit is cleared first.
    virtual void updateSelection(GS_ViewControl**& cursor, GS_ViewControl* clicked, bool insideSelected, bool reset);
    // Logs "GS_ViewControl::selectionMessage <name>", hands the message to `receiver` with this
    // control as sender, then does the same for the rest of the selection.
    virtual void selectionMessage(GS_Object* receiver, GS_Message message, std::int32_t argument, void* data);
    // A copy made by the class's factory at the relative place moved by (dx, dy), inside
    // `newParent` (none: this control's parent): same visibility, slots, layer mask, edit state,
    // ownership and adjustable settings, its children copied at the same relative places, its
    // ports bound as the editor's clone settings say; this control becomes its prototype and
    // loses its selected bit. With `withSiblings` the later siblings are copied too, and the
    // rest of the selection always is. None when the factory makes none or `newParent` lies
    // inside this control.
    virtual GS_ViewControl* clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy);
    // In edit mode, the bounds into display record 1 ("Bounds").
    virtual void showBoundsInfo();
    // Hands the view manager undo records: kind 0 a resize, kind 1 a move, kind 4 a deletion
    // (other kinds none), with the descendants and the later siblings as asked, and the rest
    // of the selection after it.
    virtual void createUndo(const char* label, std::int32_t kind, bool withChildren, bool withSiblings);
    // Records the deletion of this control (and of the rest of the selection); the control
    // leaves the tree when the history closes the record.
    void deleteControl();
    virtual void copySettingsTo(GS_ViewControl* other);
    virtual void setDisposeFlag(bool dispose, bool withSiblings);
    // A prototype that would follow this control, directly or through others, is refused with
    // a log line: copies follow their prototypes' changes, so a loop would never end.
    virtual void setPrototype(GS_ViewControl* control);
    virtual GS_ViewControl* getPrototype();
    virtual void propertyChanged(const char* propertyName);
    // The edit menu of this control at `where`: with the header it is begun, titled with the
    // control's name and run here (the answer is the run's); without it the items are added to
    // the menu being built and the answer is true.
    virtual bool buildEditMenu(vec2* where, bool withHeader);
    // Begins the edit menu at `where` with the control's name as its first item: the header
    // every control's edit menu opens with.
    void beginEditMenu(vec2* where);
    // The chosen entry of a menu opened for this control; `menuValue` tells the edit menu
    // (0x7FFFFFFF) from parameter context menus (0), `index` 0 means nothing was chosen.
    // True when handled.
    virtual bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item);
    // The CONTROL records of this control (when written to script) with its subtree, then of
    // the later siblings with theirs; an imported control writes neither itself nor its
    // children.
    virtual void outputTree(std::FILE* file);
    // The CONTROL record (bounds relative to the parent), one PROPERTY record per colour and
    // graphic slot ('none' when empty) and the PARAMETER record of each bound port's base
    // parameter, into the open script file. A control without type name writes nothing and
    // says so in the log; nothing without a file.
    virtual void outputControl(std::FILE* file);
    // outputTree's walk with outputProperties.
    virtual void outputPropertiesTree(std::FILE* file);
    // The "assign to" submenu of each port bound to a modulation target, one item per meta
    // parameter (ids GS_MenuItemId::assignMeta(port, source)), checked where assigned.
    virtual void addAssignMenuItems(std::int32_t menu);
    // The standard parameter items for the parameters of the first ports (at most 20).
    virtual void addParameterMenuItems(std::int32_t menu);
    // "MidiLearn"/"MidiUnLearn" (commands kMidiLearnCommand and kMidiUnlearnCommand, argument k) for
    // the first 20 learnable parameters: plain items for one, submenus for several.
    virtual void addMidiLearnMenuItems(std::int32_t menu);
    // Fills the inspector panes of the editor's own GUI ("*i*..." controls below the root)
    // with this control's colours, graphics, ports and properties.
    virtual void updateInspector();
    // Whether the control is selected (edit-state bit 0x100000).
    virtual bool isInspected();
    // The module index "Select Module" chose, shared by all controls.
    static std::int32_t getEditModuleIndex();
    static void setEditModuleIndex(std::int32_t index);
    // Sizes an inspector pane to `rows` rows of 20 and places it below its rider.
    static void sizeInspector(GS_ViewControl* rider, GS_ViewControl* pane, std::int32_t rows);
    // The PROPERTY records of the settings that differ from their defaults, into the open
    // script file; nothing without a file.
    virtual void outputProperties(std::FILE* file);
    // Applies one PROPERTY record: "colours" and "graphics" fill slot `index`; any other name
    // sets the property rows of that name, and whatever no integer, enumeration or bool row
    // took reaches propertyChanged.
    virtual void setProperty(const char* name, std::int32_t index, const char* value);
    // Binds a port by names, as a PARAMETER record of a GUI Script asks.
    virtual void connectParameter(const char* portName, const char* moduleName, const char* parameterName,
                                  const char* formatterName);
    virtual std::uint32_t getMouseModifiers();
    virtual bool isMidiLearnable();
    // Appends the port parameters that MIDI learn may use.
    virtual void getMidiLearnableParameters(std::vector<GS_parameter*>& list);
    virtual void collectControlsOfType(const char* typeName, std::vector<GS_ViewControl*>& list);
    virtual bool isEnabled();
    virtual void setEnabled(bool on);
    bool listensToPreference(const char* group, const char* key) override;
    // The editor preferences this control follows (appended to `list`); none in the base.
    virtual void getPreferenceRequests(std::vector<const PreferenceRecord*>& list);
    // A followed preference has the value `value`; nothing in the base.
    virtual void notifyPreferenceChanged(const char* key, const char* value);
    // For each request of scope 0 (group: the control's name), 1 (the type name) or 4 ("All"):
    // stores its default when the preference is missing, appends it to `list` once, attaches
    // its description and, when listensToPreference says so, registers this control as its
    // listener. Then the subtree, and with `withSiblings` the later siblings with theirs.
    virtual void registerPreferenceListeners(bool withSiblings, std::vector<const PreferenceRecord*>& list);
    // Takes this control off the listeners of the preferences it follows ("unregister %s from
    // prefs"), then the subtree and with `withSiblings` the later siblings. A control must be
    // unregistered before it is destroyed: the store does not own its listeners.
    virtual void unregisterPreferenceListeners(bool withSiblings);
    // Appends the visible controls of the subtree at most `maxZ` high that are what a hit test
    // finds at their own centre.
    virtual void collectTopmostControls(std::vector<GS_ViewControl*>& list, std::int32_t maxZ);

    // --- chains -------------------------------------------------------------------------
    // Appends, in depth-first order, every control of the sibling chain from `first` (and
    // their children) that is not in edit mode and wants the timer: at `cursor`, or at
    // `readerCursor` when its timer only reads engine values. [editor thread]
    static void collectTimerChain(GS_ViewControl* first, GS_ViewControl**& cursor, GS_ViewControl**& readerCursor);
    // The same for the display chain, edit mode or not.
    static void collectDisplayChain(GS_ViewControl* first, GS_ViewControl**& cursor);
    // Calls timer() along the chain from `first`, up to `end` (not included) or its end; a
    // chain that loops stops at the repeated control with "circular timer!".
    static void runTimerChain(GS_ViewControl* first, GS_ViewControl* end = nullptr);

    // Whether `record` may be MIDI-learned: a value kind, not excluded, a real range.
    static bool isLearnableParameter(const GS_parameter* record);
    // Whether `record` may be locked: not a meter, neither hidden nor kept out of snapshots.
    static bool isLockableParameter(const GS_parameter* record);
    // The standard items of a parameter context menu into menu `menu` of `viewMan`'s open
    // menu: "Lock"/"Locked" (kLockParametersCommand) for lockable parameters; "MidiLearn" and
    // "MidiUnLearn" (kMidiLearnCommand and kMidiUnlearnCommand, argument k for list entry k, as
    // items or as submenus when several are learnable) unless the skin has a "MidiLearnPane";
    // then "MouseWheel is rastered" (kWheelRasterCommand, argument 1). Null entries of `list`
    // are skipped.
    static void addStandardParameterMenuItems(std::int32_t menu, GS_ViewMan* viewMan, GS_parameter* const* list,
                                              std::int32_t count);

    // Whether the control's type name is `typeName`; a control without one (the setup root)
    // is of no type.
    bool isOfType(const char* typeName);

    GS_ViewControl* getNextTimer() const { return nextTimer; }
    GS_ViewControl* getNextDisplay() const { return nextDisplay; }
    Factory getFactory() const { return factory; }
    // The rectangle itself, for layout containers that place their children: writing it moves
    // no descendant and asks for no redraw.
    GS_Rect& placementBounds() { return bounds; }
    std::int32_t getInvalidateCount() const { return invalidateCount; }
    GS_ViewControl* firstChildControl() const;
    GS_ViewControl* nextSiblingControl() const;
    void setNextSelected(GS_ViewControl* next) { nextSelected = next; }
    void setMouseModifiers(std::uint32_t modifiers) { mouseDownModifiers = modifiers; }

protected:
    // Numbered message kViewInitialized: each followed preference that has a value reaches
    // notifyPreferenceChanged, then preferencesApplied.
    void applyFollowedPreferences();
    // The name "<label> <unique number>" for a class's own label.
    void setLabelName(const char* label);
    // Logs "<operation>( <i> ) exceeds port in <name>" and the call stack; true when i is out.
    bool portOutOfRange(std::int32_t i, const char* operation);
    // Whether port `i` (which must exist) takes parameters of `record`'s kind word.
    bool portAccepts(std::int32_t i, const GS_parameter& record) const;
    // The submenu `title` of menu `menu`: every registered formatter in registration order,
    // with item id `id`, checked when it is port `port`'s. The port without a formatter first
    // gets "generic" (or, when none is registered, a warning).
    void addValueToStringMenu(std::int32_t menu, GS_MenuItemId id, const char* title = "Value To String",
                              std::int32_t port = 0);
    // When `item` is an offered formatter (kind kOfferCommand, carrying a registered one), it
    // becomes port `port`'s formatter and the control redraws: true.
    bool takeValueToStringChoice(const GS_MenuItem& item, std::int32_t port = 0);
    // The registered formatter a chosen item carries, or none when its data is something else.
    static GS_ValueToStringObject* registeredFormatter(const void* itemData);
    // Whether this control lies above `candidate` in hit tests: z-layer 0, a higher z-layer,
    // or the same one with a later place in the top-level list.
    bool isAbove(GS_ViewControl* candidate);
    // The menu offers (messages kOfferLayeredPanes, kControlTypeMenuOffer, kOfferPanes, kColourMenuOffer, kListenerPortOffer) and the end of a rename (67).
    void receiveMenuMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data);

    // Renaming, shared by all controls: the control whose name is being edited and its name
    // before the edit.
    static GS_ViewControl* renamingControl;
    static char renamingOldName[32];

    // Typed value entry, shared by all controls: the text typed so far (at most 10
    // characters) and whether typing is under way; a press or a new control ends it.
    static char typedText[11];
    static bool typingValue;

    std::int32_t invalidateCount = 0;
    GS_Rect bounds{};
    std::uint32_t layerMask = kAllLayers;
    std::uint8_t numLayers = 0;
    std::uint8_t currentLayer = 0;
    bool focusHighlight = false;
    bool mouseGestureOpen = false;
    bool wheelGestureOpen = false;
    bool wheelGesturesWanted = false;
    bool visible = false;
    bool inTimerCall = false;
    bool timerOnlyReadsValues = false;
    bool container = false;
    GS_ViewControl* nextTimer = nullptr;
    GS_ViewControl* nextDisplay = nullptr;
    vec2 mouseDownPoint{};
    std::uint32_t mouseDownModifiers = 0;
    std::int32_t zLayer = 0;
    const FixedString32* graphicSlotNames = nullptr;
    std::unique_ptr<GS_Graphic*[]> graphics;
    const FixedString32* colourSlotNames = nullptr;
    std::unique_ptr<GS_Colour*[]> colours;
    std::unique_ptr<GS_ViewControl_PortInstance[]> ports;
    std::unique_ptr<GS_ViewControl_PortInstance*[]> listeners;
    const GS_ViewControl_PortDescriptor* listenerDescriptors = nullptr;
    std::uint8_t numGraphics = 0;
    std::uint8_t numColours = 0;
    std::uint8_t numPorts = 0;
    std::uint8_t numListeners = 0;
    GS_ViewControl* nextSelected = nullptr;
    std::uint32_t editState = kEditModeBit;
    GS_Rect mouseDownBounds{};
    Factory factory = nullptr;
    GS_ViewControl* prototype = nullptr;
    GS_parameter* menuParameters[20] = {};
    bool enabled = true;
    // The refusals of values that are no number a drag may repeat at every step.
    GS_LogOnce valueRefusals;
};

// The float stored at `value`: a parameter's value or a port message's data, which come as
// untyped pointers. [any thread]
inline float readFloat(const void* value) noexcept
{
    float v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

// The centre of `control`'s bounds.
inline vec2 centreOf(GS_ViewControl* control)
{
    const GS_Rect* b = control->getBounds();
    return {b->x + b->width / 2, b->y + b->height / 2};
}

// The control named `name` among the descendants of `viewMan`'s root control; null when there
// is none, or no view manager.
GS_ViewControl* findControlNamed(GS_ViewMan* viewMan, const char* name);

// Writes `text` as it is into the GUI-script file being written. [editor thread]
inline void putScriptText(std::FILE* file, std::string_view text) { std::fwrite(text.data(), 1, text.size(), file); }

// Moves `control` to the front (last) or the back (first) of its parent's children, keeping
// the order of the others; nothing for a control without parent.
void restackControl(GS_ViewControl& control, bool toBack);

// Calls `visit` on `node` when it is a control, then on its descendants and its later siblings
// with theirs (depth-first, pre-order). `node` must not be null.
void forEachViewControl(GS_Tree* node, std::function<void(GS_ViewControl*)> visit);
