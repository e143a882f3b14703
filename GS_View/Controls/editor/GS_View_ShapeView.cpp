/*
 * Edits one GS_Shape at a time by drawing it in three square previews above a strip of parameter
 * cells; pressing a cell and then dragging vertically changes that parameter. Pressing anywhere
 * else builds a popup menu that can create a shape of a listed kind, pick a shape or a colour from
 * the graphics and colours that answer a request sent to the host, or toggle native drawing, and
 * handleMenuCommand carries out the choice. layout must run before drawing so that previewSize,
 * previewStep and strip match the bounds; it also creates or resizes the owned offscreen context
 * that draw renders through unless native drawing is on. The current shape's colours are pushed to
 * named colour views elsewhere in the control tree.
 */
#include "GS_View/Controls/editor/GS_View_ShapeView.h"

#include "GS_View/Controls/shapes/GS_Shape.h"
#include "GS_View/Controls/editor/GS_View_ColourView.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ShapeGraphics.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Each of the three listeners accepts these two kinds; listenerValueChanged reads only the first
// float of whatever value arrives.
constexpr std::int32_t kPreviewKinds[] = {k_float, k_xy};
const GS_ViewControl_PortDescriptor kShapeViewListeners[] = {
    {0, "Value", 2, kPreviewKinds},
    {1, "Preview Width", 2, kPreviewKinds},
    {2, "Preview Height", 2, kPreviewKinds},
};
const FixedString32 kShapeViewColours[] = {"Background"};
const FixedString32 kShapeViewGraphics[] = {"Background"};

// The "create new" menu: title, the kind's number (the command's argument) and its type name.
struct ShapeKindItem {
    const char* title;
    std::int32_t kind;
    const char* typeName;
};
// Kind numbers are not in menu order. createShape finds an entry by its number and builds the
// shape from its type name; the title is only menu text.
constexpr ShapeKindItem kShapeKindItems[] = {
    {"Circ Shape", 1, "circ"},         {"Ticks", 7, "tick ring"},          {"Rot Triangle", 2, "rotate tri"},
    {"Star Shape", 6, "star shape"},   {"Rounded Rect", 3, "rounded rect"}, {"Lolli Rect", 4, "lolli rect"},
    {"Captioned Rect", 5, "captioned rect"}, {"Hexrect", 8, "hexarect"},
};
// At most these twelve colour sub-menus are built, however many colours a shape has.
constexpr const char* kColourMenuTitles[] = {"colour 1", "colour 2", "colour 3",  "colour 4",  "colour 5",  "colour 6",
                                             "colour 7", "colour 8", "colour 9", "colour 10", "colour 11", "colour 12"};
constexpr std::int32_t kColourMenuCount = static_cast<std::int32_t>(std::size(kColourMenuTitles));

constexpr std::uint32_t kFrameColour = 0xffffff40u;
constexpr std::uint32_t kTextColour = 0xffffffc0u;

}  // namespace

GS_View_ShapeView::GS_View_ShapeView(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), GS_ControlObserver(owner)
{
    setLabelName("ShapeView");
    factory = &GS_View_ShapeView::create;
    // Three listeners, plus one colour slot and one graphic slot, both of which draw uses as the
    // background.
    initialize(0, 0, nullptr, 3, kShapeViewListeners, 1, kShapeViewColours, 1, kShapeViewGraphics, false);
    layout();
}

// The view owns the offscreen context.
GS_View_ShapeView::~GS_View_ShapeView() { delete offscreen; }

GS_ViewControl* GS_View_ShapeView::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_ShapeView(owner, *rect); }

const char* GS_View_ShapeView::getTypeName() { return "ShapeEditView"; }

// --- layout --------------------------------------------------------------------------------------------

void GS_View_ShapeView::layout()
{
    // previewSize is the largest square that fits above the strip, and previewStep centres such a
    // square horizontally. Example: with width 300 and 200 pixels above the strip, previewSize is
    // 200 and previewStep is 50, so draw puts the left square at x, the centre one at x + 50 and
    // the right one at x + 100, flush with the right edge.
    previewSize = std::max(0.0f, std::min(bounds.width, bounds.height - kStripHeight));
    previewStep = std::floor((bounds.width - previewSize) / 2);
    strip = {bounds.x, bounds.y + bounds.height - kStripHeight, bounds.width, kStripHeight};
    if (viewMan == nullptr) return;
    // The first call creates the context at the bounds and returns. Later calls resize it to the
    // pixel size offscreenPixels gives for the bounds, and skip sizes that come out zero or
    // negative.
    if (offscreen == nullptr) {
        offscreen = viewMan->createContext(&bounds);
        return;
    }
    const std::int32_t w = GS_ViewMan::offscreenPixels(bounds.width);
    const std::int32_t h = GS_ViewMan::offscreenPixels(bounds.height);
    if (w > 0 && h > 0) offscreen->setSize(w, h);
}

void GS_View_ShapeView::boundsChanged()
{
    GS_ViewControl::boundsChanged();
    layout();
}

GS_Rect GS_View_ShapeView::centrePreview() const
{
    const float g = previewSize;
    // The inset shrinks the centre frame as the preview width and height fall: 1 gives no inset,
    // and 0 leaves 20 % of the square. Example: previewSize 200 with previewWidth 0.5 gives ix =
    // 40 and a frame 120 wide, the same size previewSide gives the shape.
    const float ix = std::round(0.4f * g * (1 - previewWidth));
    const float iy = std::round(0.4f * g * (1 - previewHeight));
    return {bounds.x + previewStep + ix, bounds.y + iy, g - 2 * ix, g - 2 * iy};
}

// --- the current shape ---------------------------------------------------------------------------------

void GS_View_ShapeView::selectShape(GS_Shape* shape)
{
    currentShape = shape;
    // A negative parameter count is treated as none, so the strip and drag code never see it.
    parameterCount = shape != nullptr ? std::max(0, shape->getNumShapeParameters()) : 0;
    dragIndex = -1;
    // A null shape is allowed and resets the label to "shape lab"; any drag in progress is
    // cancelled.
    setLabelText(shape != nullptr ? shape->getName() : "shape lab");
    updateColourViews();
    invalidate();
}

GS_Shape* GS_View_ShapeView::createShape(std::int32_t kind)
{
    const ShapeKindItem* item = nullptr;
    // No kind appears twice, so at most one entry matches; an unknown kind or a missing view
    // manager yields null.
    for (const ShapeKindItem& k : kShapeKindItems)
        if (k.kind == kind) item = &k;
    if (item == nullptr || viewMan == nullptr) return nullptr;
    auto* shape = dynamic_cast<GS_Shape*>(createShapeGraphic(item->typeName, viewMan, viewMan->getCurrentTheme()));
    if (shape == nullptr) {
        GS_STD::printf("ShapeView: no shape of type %s", item->typeName);
        return nullptr;
    }
    shape->setPathIndex(1);
    shape->setScriptOwnership(true, false, false);
    // The new shape is registered with the view manager and becomes current like a selected one.
    viewMan->addGraphic(shape);
    currentShape = shape;
    parameterCount = std::max(0, shape->getNumShapeParameters());
    dragIndex = -1;
    setLabelText(shape->getName());
    invalidate();
    return shape;
}

void GS_View_ShapeView::graphicDestroyed(GS_Graphic* graphic)
{
    // currentShape is converted to its GS_Graphic base so the comparison uses the same address the
    // caller passes; any other graphic leaves the view untouched.
    if (graphic == nullptr || graphic != static_cast<GS_Graphic*>(currentShape)) return;
    // The shape is half destroyed: only the pointer is compared, and the view forgets it.
    currentShape = nullptr;
    parameterCount = 0;
    dragIndex = -1;
    invalidate();
}

void GS_View_ShapeView::updateColourViews()
{
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    // Views past the shape's colour count, or every view when there is no shape, receive a null
    // colour.
    const std::int32_t used = currentShape != nullptr ? std::clamp(currentShape->getNumColours(), 0, kColourViews) : 0;
    for (std::int32_t i = 0; i < kColourViews; ++i) {
        char name[32];
        // Views are looked up by name under the root control, "*i*Col_Co1" for index 0 and so on;
        // missing ones are reported and skipped.
        GS_STD::cFormat(name, sizeof name, "*i*Col_Co%d", i + 1);
        auto* view = dynamic_cast<GS_ViewControl*>(findChildByName(root, name));
        if (view == nullptr) {
            GS_STD::printf("no colour view %s", name);
            continue;
        }
        GS_Colour* colour = nullptr;
        if (i < used) {
            GS_STD::printf("setting colour for shape c #%d", i);
            colour = currentShape->getShapeColour(i);
        }
        view->receiveMessage(this, GS_Message::kSelectColour, i, colour);
    }
}

// --- listeners and the mouse ---------------------------------------------------------------------------

void GS_View_ShapeView::listenerValueChanged(std::int32_t j, const void* value)
{
    if (value == nullptr) return;
    float v;
    std::memcpy(&v, value, sizeof v);
    // Non-finite values become 0, so no NaN reaches the shape's size or the preview inset.
    if (!std::isfinite(v)) v = 0;
    // The shape's size for the centre preview: from 20 % of the preview square at 0 to all of it at 1.
    auto previewSide = [this](float fraction) { return std::round(fraction * 0.8f * previewSize + 0.2f * previewSize); };
    switch (j) {
    case kValue: frameValue = v; break;
    case kPreviewWidth:
        previewWidth = v;
        if (currentShape != nullptr) currentShape->setWidth(previewSide(v));
        break;
    case kPreviewHeight:
        previewHeight = v;
        if (currentShape != nullptr) currentShape->setHeight(previewSide(v));
        break;
    // An unknown listener number returns before repainting.
    default: return;
    }
    invalidate();
}

bool GS_View_ShapeView::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    const bool inStrip = where->x >= strip.x && where->x <= strip.x + strip.width && where->y >= strip.y &&
                         where->y <= strip.y + strip.height;
    if (inStrip && currentShape != nullptr && parameterCount > 0 && strip.width > 0) {
        // The strip is split into equal cells, one per parameter. Example: in a strip 300 wide
        // with 4 parameters, a press 160 pixels in maps to 160 × 4 / 300 = 2.13, which is cell 2;
        // the clamp keeps the right edge in the last cell.
        const float cell = (where->x - strip.x) * static_cast<float>(parameterCount) / strip.width;
        dragIndex = std::clamp(static_cast<std::int32_t>(cell), 0, parameterCount - 1);
        // lastMouse is the point from which mouseDrag measures vertical movement.
        lastMouse = *where;
        currentShape->setShapeParameter(dragIndex, 0);
        return true;
    }
    dragIndex = -1;
    (void)modifiers;
    if (viewMan == nullptr) return false;

    // fillMenuAnswer adds items only while shapeMenu and firstColourMenu are not -1. Answers that
    // arrive after runMenu, once both are reset, are ignored.
    viewMan->beginMenu(this, where, 0);
    const std::int32_t create = viewMan->addSubMenu(0, "create new", nullptr, false);
    for (const ShapeKindItem& k : kShapeKindItems)
        viewMan->addMenuItem(create, GS_MenuItemId::of(k.kind, kCreateCommand), k.title, nullptr, 0, nullptr);
    shapeMenu = viewMan->addSubMenu(0, "select shape", nullptr, false);
    std::int32_t menuNumber = shapeMenu;
    // The host is asked, under the graphic bit, to have graphics offer themselves; their
    // kOfferGraphic replies come back through receiveMessage to fillMenuAnswer, carrying this menu
    // number in data.
    sendToHost(kGraphicBit, GS_Message::kAnswerRequest, messageNumber(GS_Message::kOfferGraphic), &menuNumber);

    firstColourMenu = -1;
    colourMenuCount = 0;
    const std::int32_t used = currentShape != nullptr ? std::clamp(currentShape->getNumColours(), 0, kColourMenuCount) : 0;
    if (used > 0) {
        const std::int32_t own = viewMan->addSubMenu(0, currentShape->getName(), nullptr, true);
        for (std::int32_t i = 0; i < used; ++i) {
            // fillMenuAnswer addresses the colour sub-menus as firstColourMenu + i, so they are
            // created here one after another with nothing in between. Each starts with a "no
            // colour" item, whose null userData clears that colour.
            const std::int32_t sub = viewMan->addSubMenu(own, kColourMenuTitles[i], nullptr, false);
            if (i == 0) firstColourMenu = sub;
            viewMan->addMenuItem(sub, GS_MenuItemId::of(i, kColourCommand), "no colour", nullptr, 0, nullptr);
        }
        colourMenuCount = used;
        std::int32_t first = firstColourMenu;
        sendToHost(kColourBit, GS_Message::kAnswerRequest, messageNumber(GS_Message::kOfferColour), &first);
    }
    // The native drawing toggle reuses kCreateCommand with kNativeDrawingArgument, which
    // handleMenuCommand tests before treating the argument as a kind, so that argument must differ
    // from every kind number in kShapeKindItems.
    viewMan->addMenuItem(0, GS_MenuItemId::of(kNativeDrawingArgument, kCreateCommand), "prefer native drawing", nullptr,
                         GS_Menu::checkableFlags(nativeDrawing), nullptr);
    viewMan->runMenu(0, 0);
    shapeMenu = -1;
    firstColourMenu = -1;
    colourMenuCount = 0;
    return false;
}

void GS_View_ShapeView::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr || dragIndex < 0 || currentShape == nullptr) return;
    // Moving up gives a positive delta: going from y 120 to 115 passes 5 to setShapeParameter.
    const float delta = lastMouse.y - where->y;
    if (delta != 0 && std::isfinite(delta)) {
        currentShape->setShapeParameter(dragIndex, delta);
        invalidate();
    }
    // lastMouse advances even when nothing changed, so each call passes only the movement since
    // the previous event.
    lastMouse = *where;
}

// Releasing the mouse applies the final movement as one more drag step.
void GS_View_ShapeView::mouseUp(vec2* where, std::uint32_t modifiers) { mouseDrag(where, modifiers); }

// --- menus ---------------------------------------------------------------------------------------------

void GS_View_ShapeView::fillMenuAnswer(GS_Object* sender, GS_Message message, void* data)
{
    if (viewMan == nullptr || data == nullptr) return;
    std::int32_t menu;
    // data holds the menu number; memcpy reads it without assuming alignment.
    std::memcpy(&menu, data, sizeof menu);
    if (message == GS_Message::kOfferGraphic) {
        auto* graphic = dynamic_cast<GS_Graphic*>(sender);
        // Only graphics of the shape kind are added, each as a select item that carries the
        // graphic as userData.
        if (shapeMenu < 0 || graphic == nullptr || graphic->getGraphicKind() != GS_Shape::kShapeKind) return;
        viewMan->addMenuItem(menu, GS_MenuItemId::of(0, kSelectCommand), graphic->getName(), nullptr,
                             GS_Menu::kCopiedTitleFlag, graphic);
        return;
    }
    auto* colour = dynamic_cast<GS_Colour*>(sender);
    if (firstColourMenu < 0 || colour == nullptr) return;
    GS_STD::printf("reply from %s", colour->getName());
    // Each offered colour is added to every colour sub-menu, with i as the argument so the chosen
    // item says which shape colour to set.
    for (std::int32_t i = 0; i < colourMenuCount; ++i)
        viewMan->addMenuItem(menu + i, GS_MenuItemId::of(i, kColourCommand), colour->getName(), nullptr,
                             GS_Menu::kCopiedTitleFlag, colour);
}

bool GS_View_ShapeView::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Only items of the top-level menu with a non-zero index are handled here; everything else
    // goes to the base control.
    if (index == 0 || item == nullptr || menuValue != 0)
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    const std::int32_t command = item->id.command();
    const std::int32_t argument = item->id.argument();
    switch (command) {
    case kCreateCommand:
        if (argument == kNativeDrawingArgument) {
            nativeDrawing = !nativeDrawing;
            invalidate();
            return true;
        }
        // A kind that creates no shape falls through to the base control.
        if (createShape(argument) != nullptr) return true;
        break;
    case kSelectCommand:
        // A graphic that is not a shape casts to null and clears the current shape.
        selectShape(dynamic_cast<GS_Shape*>(static_cast<GS_Graphic*>(item->userData)));
        return true;
    case kColourCommand:
        // The colour index is checked against the current shape's count, and the command counts as
        // handled even when the index is out of range.
        if (currentShape != nullptr && argument >= 0 && argument < currentShape->getNumColours()) {
            currentShape->setShapeColour(argument, static_cast<GS_Colour*>(item->userData));
            updateColourViews();
        }
        return true;
    default: break;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

bool GS_View_ShapeView::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // Without a header the base menu is built unchanged. With one, the view's name is added as a
    // title item before the base items, and the menu is run here; the result says whether it
    // reported a choice.
    if (!withHeader) return GS_ViewControl::buildEditMenu(where, false);
    beginEditMenu(where);
    viewMan->addMenuItem(0, GS_MenuItemId{}, getName(), nullptr, GS_Menu::kCopiedTitleFlag, nullptr);
    GS_ViewControl::buildEditMenu(where, false);
    return viewMan->runMenu(0, 0) != 0;
}

void GS_View_ShapeView::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    switch (message) {
    case GS_Message::kGraphicChanged:
        // Only changes to the current shape repaint; data is compared with the shape's GS_Graphic
        // base address.
        if (data != nullptr && data == static_cast<void*>(static_cast<GS_Graphic*>(currentShape))) invalidate();
        break;
    case GS_Message::kOfferColour:
    case GS_Message::kOfferGraphic: fillMenuAnswer(sender, message, data); break;
    case GS_Message::kColourChosen:
        if (currentShape != nullptr && argument >= 0 && argument < currentShape->getNumColours())
            currentShape->setShapeColour(argument, static_cast<GS_Colour*>(data));
        break;
    default: break;
    }
    // Every message, handled here or not, is also passed to the base control.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

// --- drawing -------------------------------------------------------------------------------------------

void GS_View_ShapeView::draw(GS_Context* context)
{
    GS_Context* target = context;
    if (!nativeDrawing) {
        // Unless native drawing is on, drawing goes into the offscreen context. Its origin is
        // shifted by the bounds so that view coordinates land at its own 0,0, and it is cleared
        // each frame; if it has no buffer, nothing is drawn.
        target = offscreen != nullptr && offscreen->getBuffer() != nullptr ? offscreen : nullptr;
        if (target != nullptr) {
            target->setOrigin(-bounds.x, -bounds.y);
            target->clear();
        }
    }
    if (target == nullptr || context == nullptr) {
        missingContextLog.log("Woops, inContext == NULL");
        return;
    }
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    if (GS_Graphic* background = getGraphic(0)) background->drawSimple(target, bounds, 1);
    if (GS_Colour* background = getColour(0)) {
        target->setColour(background);
        target->fillRect({x + 1, y + 1, w - 2, h - 2});
    }
    if (currentShape != nullptr) {
        const float g = previewSize, l = previewStep;
        target->setFontSize(8);
        const GS_Rect left{x - 0.7f, y - 0.7f, g + 1.4f, g + 1.4f};
        target->setColourPacked(kFrameColour);
        target->strokeRect(left, 1);
        // The left preview gets 0 as its last argument, the right one 1, and the centre one
        // frameValue from listenerValueChanged.
        currentShape->drawSimple(target, left, 0);
        const GS_Rect right{x + 2 * l, y, g, g};
        target->setColourPacked(kFrameColour);
        target->strokeRect(right, 1);
        currentShape->drawSimple(target, right, 1);
        const GS_Rect centre = centrePreview();
        target->setColourPacked(kFrameColour);
        target->strokeRect(centre, 1);
        currentShape->drawSimple(target, centre, frameValue);
        if (parameterCount > 0) {
            // Cells use w, which equals strip.width because layout gives the strip the full bounds
            // width, so they line up with mouseDown's hit test.
            const float cell = w / static_cast<float>(parameterCount);
            for (std::int32_t i = 0; i < parameterCount; ++i) {
                const GS_Rect r{strip.x + static_cast<float>(i) * cell, strip.y, cell, kStripHeight};
                target->setColourPacked(kFrameColour);
                target->strokeRect(r, 1);
                target->setColourPacked(kTextColour);
                target->drawText(currentShape->getShapeParameterName(i), r, 1, 1);
            }
        }
    } else {
        target->setFontSize(24);
        target->setColourPacked(kFrameColour);
        target->drawText("no shape selected", bounds, 1, 1);
    }
    // The finished offscreen image is copied into the real context at the bounds.
    if (!nativeDrawing) offscreen->drawContext(context, bounds, 0);
}
