#pragma once
// GS_View_ShapeView ("ShapeEditView" in GUI Scripts), the "shape lab": the GUI editor's place
// to make vector shapes, pick one, preview it and tune it.
//   - three previews side by side, each g = min(w, h - 16) square: the left at frame value 0,
//     the right at 1, the centre at the "Value" listener's frame value and sized by the
//     "Preview Width" and "Preview Height" listeners (0: 20 % of g, 1: all of it);
//   - a strip of the shape's parameters along the bottom 16 pixels: a press on a cell starts
//     a vertical drag of that parameter (up raises it);
//   - a press anywhere else opens its menu: "create new" (the eight kinds), "select shape"
//     (every shape graphic of the view manager), one colour submenu per slot of the current
//     shape, and "prefer native drawing" (draw straight into the view's context instead of
//     through its own buffer).
// Shapes made here join the view manager's graphic list as editable graphics, so that the GUI
// Script writer saves them. The colour views of the skin named "*i*Col_Co1" to "*i*Col_Co16"
// are handed the current shape's slot colours (message kSelectColour) and send picked colours back (108).
//
// Neither the shapes nor the colours are owned; the current shape is let go of when it is
// destroyed (the view manager's observer list). Only the offscreen buffer is the view's own.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

class GS_Shape;

class GS_View_ShapeView : public GS_ViewControl, public GS_ControlObserver {
public:
    enum Listener : std::int32_t { kValue = 0, kPreviewWidth, kPreviewHeight };
    // Menu commands (the low 16 bits of an item's id; the argument above them).
    static constexpr std::int32_t kCreateCommand = 5;    // argument 1..8: a kind; 100: native drawing
    static constexpr std::int32_t kSelectCommand = 17;   // target: the shape, or none
    static constexpr std::int32_t kColourCommand = 18;   // argument: the slot; target: the colour or none
    static constexpr std::int32_t kNativeDrawingArgument = 100;
    static constexpr float kStripHeight = 16;
    static constexpr std::int32_t kColourViews = 16;

    GS_View_ShapeView(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_ShapeView() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // 54 redraws for the current shape; 57 and 58 fill the menu being built; 108 sets a slot's
    // colour of the current shape.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    void listenerValueChanged(std::int32_t j, const void* value) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void boundsChanged() override;
    void graphicDestroyed(GS_Graphic* graphic) override;
    void controlDestroyed(GS_ViewControl*) override {}

    // Hands each colour view "*i*Col_Co<i + 1>" the current shape's slot i colour (none past
    // its slots, or without a shape); a view the skin lacks is logged.
    virtual void updateColourViews();

    // Makes a shape of kind `kind` (1..8 as the "create new" menu numbers them) the current
    // one, in the view manager's graphic list; null for another number.
    GS_Shape* createShape(std::int32_t kind);
    // `shape` (or none) becomes the current shape; the colour views follow.
    void selectShape(GS_Shape* shape);

    GS_Shape* getCurrentShape() const { return currentShape; }
    std::int32_t getParameterCount() const { return parameterCount; }
    std::int32_t getDragIndex() const { return dragIndex; }
    bool prefersNativeDrawing() const { return nativeDrawing; }
    float getPreviewSize() const { return previewSize; }
    float getPreviewStep() const { return previewStep; }
    const GS_Rect& getStrip() const { return strip; }
    // The rectangle the centre preview draws the shape in, from the listener sizes.
    GS_Rect centrePreview() const;
    // The view's own buffer (none while the view manager gives none).
    GS_Context* getPreviewContext() const { return offscreen; }

private:
    void layout();
    void fillMenuAnswer(GS_Object* sender, GS_Message message, void* data);

    GS_Shape* currentShape = nullptr;
    std::int32_t parameterCount = 0;
    float frameValue = 0;
    float previewWidth = 0;
    float previewHeight = 0;
    float previewSize = 0;  // g
    float previewStep = 0;  // l
    GS_Rect strip{};
    std::int32_t dragIndex = -1;
    vec2 lastMouse{};
    bool nativeDrawing = false;
    GS_Context* offscreen = nullptr;
    // The menu being built: where the shapes and the colours go.
    std::int32_t shapeMenu = -1;
    std::int32_t firstColourMenu = -1;
    std::int32_t colourMenuCount = 0;
    GS_LogOnce missingContextLog;
};
