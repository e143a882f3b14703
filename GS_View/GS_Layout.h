#pragma once
// Layout containers: controls that place their children themselves instead of leaving them
// where the GUI Script put them.
//
// - GS_Layout::LineFlow: children flow left to right into lines of fixed height, like words
//   of a paragraph ("pairs" mode: two at a time, a label and the control it names).
// - GS_Layout::Stack: children in one row or one column; the free length is shared among the
//   flexible children by weight.
// - GS_Layout::Spacer: a filler that draws one line.
// - GS_Layout::distributeWeighted: columns side by side, each as wide as its integer weight.
//
// Layout is lazy: whatever can move content marks the container (setNeedsLayout), and the
// container lays itself out in its next paint, once however many marks came before. While the
// editor mode is on it lays itself out at every paint. Positions are written straight into the
// children's rectangles: a child's own children do not move with it, and nothing asks for a
// redraw.
//
// Outside the editor mode a click on the empty area of a layout control goes through to the
// control below it.
//
// THREADS: the editor's thread only (inside painting and the handlers of the views that build
// layouts in code); nothing here locks.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace GS_Layout {

// Something that lays out its content: the containers, and controls that hold one.
class ILayouter {
public:
    // Lays out the content; the containers pass both arguments on and do not use them.
    virtual bool layout(GS_Context* context, const GS_Rect& clip) = 0;
    // Moves the content so that it starts at the container's current origin.
    virtual void moveContentToOrigin() = 0;

protected:
    ~ILayouter() = default;
};

// A child's wish to stretch: the resize mode per axis (0 fixed, 1 flexible) and the weight of
// a flexible child in the share of its stack's free length (100 is one share).
class ResizePolicy {
public:
    static constexpr std::int32_t kFixed = 0;
    static constexpr std::int32_t kFlexible = 1;

    virtual std::int32_t getResizeModeX() = 0;
    virtual std::int32_t getResizeModeY() = 0;
    virtual float getResizeValueX() = 0;
    virtual float getResizeValueY() = 0;
    virtual void setResizeModeX(std::int32_t mode) = 0;
    virtual void setResizeModeY(std::int32_t mode) = 0;
    virtual void setResizeValueX(float weight) = 0;
    virtual void setResizeValueY(float weight) = 0;

protected:
    ~ResizePolicy() = default;
};

// The stored resize policy that layout-aware controls carry as an extra base.
class ResizeSetable : public ResizePolicy {
public:
    static constexpr std::int32_t kPropertyCount = 4;

    std::int32_t getResizeModeX() override { return resizeModeX; }
    std::int32_t getResizeModeY() override { return resizeModeY; }
    float getResizeValueX() override { return weightX; }
    float getResizeValueY() override { return weightY; }
    void setResizeModeX(std::int32_t mode) override { resizeModeX = mode; }
    void setResizeModeY(std::int32_t mode) override { resizeModeY = mode; }
    void setResizeValueX(float weight) override { weightX = weight; }
    void setResizeValueY(float weight) override { weightY = weight; }

    // Writes the rows "Resize Type H", "Resize Type V", "Weight H" and "Weight V" from
    // `table`; returns their number. Classes append them after their own rows.
    std::int32_t getResizeProperties(GS_PropertyDescriptor* table);

protected:
    ~ResizeSetable() = default;

    std::int32_t resizeModeX = kFixed;
    std::int32_t resizeModeY = kFixed;
    float weightX = 100;
    float weightY = 100;
};

// Alignment values of the "align ..." properties.
enum Align : std::int32_t { kAlignMin = 0, kAlignCenter = 1, kAlignMax = 2 };

// The abstract container.
class Base : public GS_ViewControl, public ILayouter {
public:
    Base(GS_ViewMan* viewMan, const GS_Rect& bounds);

    // Nested layouters first (at every run, marked or not), then this container's own pass;
    // clears the mark. Always true.
    bool layout(GS_Context* context, const GS_Rect& clip) override;
    // Places the children; the pass of each container class.
    virtual void layoutChildren() = 0;
    // The children in order, one entry per child (null for a child that is not a control).
    virtual std::vector<GS_ViewControl*> getLayoutItems();
    void moveContentToOrigin() override = 0;

    // Marks this container and, to any depth, the containers nested in it.
    void setNeedsLayout();
    bool needsLayout() const { return layoutPending; }
    // Whether distributeWeighted left this container in the layout; one that is not shown
    // counts as invisible.
    bool isShown() const { return shown; }
    void setShown(bool on) { shown = on; }
    // A stack that fits its content sets its own length along its orientation; only code that
    // builds a stack asks for it.
    void setFitToContent(bool on) { fitToContent = on; }
    bool isFitToContent() const { return fitToContent; }

    void addChild(GS_Tree* node) override;
    void addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin) override;
    // Lays out first when visible and marked, or when the edit state is not 0 (the editor mode).
    void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings) override;
    bool isVisible(bool respectLayers) override;
    // The base's hit, except that outside the editor mode the container's own empty area is
    // no hit.
    GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) override;
    // The "Background" graphic, then the "Background" colour, then a two-pixel "Border" frame,
    // each when set.
    void draw(GS_Context* context) override;
    // Creating a control inside the container (edit-menu command 1) marks it; the base carries
    // the command out.
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    // A resize (kind 0), move (1) or delete (4) of the container marks it; the base makes the
    // records.
    void createUndo(const char* label, std::int32_t kind, bool withChildren, bool withSiblings) override;

protected:
    bool shown = true;
    bool layoutPending = true;
    bool fitToContent = false;
};

class LineFlow : public Base, public ResizeSetable {
public:
    enum Mode : std::int32_t { kModeNone = 0, kModePairs = 1 };

    LineFlow(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;

    // Lines from the container's top, one line height each; the container becomes as high as
    // its lines (0 without a visible child or narrower than 1). A child wider than the flow
    // (in pairs mode: a pair) takes a line of its own.
    void layoutChildren() override;
    // Moves every child by the distance that brings the first one to the origin plus margins.
    void moveContentToOrigin() override;
    // Places one line at top `lineTop` starting with `first`; returns the child that starts the
    // next line, or null.
    virtual GS_ViewControl* flowLine(GS_ViewControl* first, float lineTop);
    virtual GS_ViewControl* flowLinePaired(GS_ViewControl* first, float lineTop);

    float lineHeight = 16;
    float marginH = 0;
    float marginV = 0;
    float itemSpacing = 0;
    std::int32_t lineFlowMode = kModeNone;
    std::int32_t alignLine = kAlignCenter;
    std::int32_t alignItem = kAlignCenter;

private:
    // The x where a line of content width `used` starts.
    float lineStart(float used) const;
    // Places `child` at `x` within the line at `lineTop`.
    void placeInLine(GS_ViewControl* child, float x, float lineTop) const;
};

class Stack : public Base, public ResizeSetable {
public:
    enum Orientation : std::int32_t { kVertical = 0, kHorizontal = 1 };

    Stack(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;

    // Shares the free length among the flexible children, then places them all. Flexible
    // children whose weights sum to 0 keep their lengths, as fixed ones do.
    void layoutChildren() override;
    // Places the children again, lengths as they are.
    void moveContentToOrigin() override;
    // Place the visible children from `first` along the row (column) and across it; returns the
    // far edge of the last one plus the margin.
    float placeHorizontally(GS_ViewControl* first);
    float placeVertically(GS_ViewControl* first);

    std::int32_t orientation = kVertical;
    float marginH = 0;
    float marginV = 0;
    float spacing = 0;
    std::int32_t align = kAlignCenter;

private:
    float place(GS_ViewControl* first, bool horizontal);
};

class Spacer : public GS_ViewControl, public ResizeSetable {
public:
    Spacer(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // The "Background" colour when set, then one line of the "Line" colour along the longer
    // side, at the start, the middle or the end across it.
    void draw(GS_Context* context) override;
    GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) override;

    float lineSize = 1;
    std::int32_t lineAlign = kAlignCenter;
};

// What distributeWeighted reads of a container's settings: spacing and the two margins.
struct Parameters {
    float unused = 0;
    float spacing = 0;
    float marginH = 0;
    float marginV = 0;
};

using WeightedItem = std::pair<std::int32_t, Base*>;

// Lays `items` side by side in `rect` from its left margin: an item of weight g is as wide as
// g items of weight 1 and the g - 1 spacings between them (floored), as high as the rectangle
// less the margins; an item of weight 0 is not shown. An empty list, or weights summing to 0,
// changes nothing.
void distributeWeighted(const Parameters& parameters, const std::vector<WeightedItem>& items, const GS_Rect& rect);

}  // namespace GS_Layout
