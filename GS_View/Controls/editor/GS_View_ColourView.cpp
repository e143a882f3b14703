/*
 * Edits one colour or gradient from the view manager's colour list. It draws the colour as a
 * swatch. validateColourChange pushes its channels into the linked listener ports, fills display
 * record 1 and sends kColourChanged to the host. A colour becomes the edited one through a
 * kSelectColour message, a menu choice or the wheel, and most of those paths end in
 * validateColourChange. When the main-editor flag is set, that same publish step also lays out the
 * parent's slider panel, binding one row of EditMenus fields to each gradient stop. editColour is
 * only borrowed. selectClient is cleared through controlDestroyed or kControlGone.
 */
#include "GS_View/Controls/editor/GS_View_ColourView.h"

#include "GS_View/Controls/editor/GS_View_EditMenus.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One item kind serves both "create new Colour" and each offered script colour. handleMenuCommand
// tells them apart by whether the item's userData carries a colour.
constexpr std::int32_t kChooseColourCommand = 18;
// This index into the view manager's display records is filled with the colour's name and packed
// RGBA by fillDisplayRecord.
constexpr std::int32_t kColourDisplayRecord = 1;
// Rows of the slider panel are looked for at most this far: a gradient of more stops gets
// more rows, and parking stops at the first row that does not exist.
constexpr std::int32_t kMostSliderRows = 4096;
// The walk through the list that skips colours not written to the script.
constexpr std::int32_t kMostSkippedColours = 300;

// The port numbers 0..3 match kRed..kAlpha. This lets a port's slot index double as the channel
// index passed to channelField in validateColourChange and listenerValueChanged.
const GS_ViewControl_PortDescriptor kColourViewListeners[] = {
    {0, "Red", 1, GS_PortKinds::kFloat},
    {1, "Green", 1, GS_PortKinds::kFloat},
    {2, "Blue", 1, GS_PortKinds::kFloat},
    {3, "Alpha", 1, GS_PortKinds::kFloat},
};
// There is a single colour slot and a single graphic slot. draw uses graphic 0 as the backdrop and
// colour 0 as a fill laid over it.
const FixedString32 kColourViewColours[] = {"Background"};
const FixedString32 kColourViewGraphics[] = {"Background"};

// The menu keeps the titles' pointers until it closes.
char duplicateTitle[64];
char renameTitle[64];

std::uint32_t componentByte(float v)
{
    if (!std::isfinite(v)) return 0;
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

// Walks a sibling chain depth-first and recomputes HSV for every node that is a GS_Colour. Nodes
// of other types are not updated, but their children are still visited.
void refreshHSVFrom(GS_Tree* first)
{
    for (GS_Tree* t = first; t != nullptr; t = t->nextSibling) {
        if (auto* colour = dynamic_cast<GS_Colour*>(t)) colour->updateHSV();
        refreshHSVFrom(t->firstChild);
    }
}

}  // namespace

// Listener ports, colour slot and graphic slot all come from the tables above, in the counts 4, 1
// and 1.
GS_View_ColourView::GS_View_ColourView(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), GS_ControlObserver(owner)
{
    setLabelName("ColourView");
    factory = &GS_View_ColourView::create;
    initialize(0, 0, nullptr, 4, kColourViewListeners, 1, kColourViewColours, 1, kColourViewGraphics, false);
}

GS_View_ColourView::~GS_View_ColourView() = default;

GS_ViewControl* GS_View_ColourView::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_ColourView(owner, *rect); }

const char* GS_View_ColourView::getTypeName() { return "ColourView"; }

// Only the Red slot is checked. The handlers use this to tell a view wired to other controls'
// ports apart from an unlinked one.
bool GS_View_ColourView::redLinked() const { return numListeners > kRed && listeners[kRed] != nullptr; }

// Clearing the pointer here means tellSelectClient never sends to a control that has already been
// destroyed.
void GS_View_ColourView::controlDestroyed(GS_ViewControl* control)
{
    if (control != nullptr && control == selectClient) selectClient = nullptr;
}

// The four bytes don't overlap, so adding them is the same as OR-ing them. For example, red 1,
// green 0.5, blue 0 and alpha 1 give 0xFF7F00FF.
std::uint32_t GS_View_ColourView::packedColour(const GS_Colour& colour)
{
    return (componentByte(colour.getRed()) << 24) + (componentByte(colour.getGreen()) << 16) +
           (componentByte(colour.getBlue()) << 8) + componentByte(colour.getAlpha());
}

// --- showing and publishing --------------------------------------------------------------------------

void GS_View_ColourView::setNameLabel() { setLabelText(editColour != nullptr ? editColour->getName() : "no colour"); }

// The label is set before publishing, so the name and the published values describe the same
// colour.
void GS_View_ColourView::showColour(GS_Colour* colour)
{
    editColour = colour;
    setNameLabel();
    validateColourChange();
    invalidate();
}

// The argument -1 marks a broadcast. receiveMessage treats a negative argument as one and does not
// record a select client for it.
void GS_View_ColourView::broadcastSelection()
{
    if (editColour != nullptr) sendToHost(0, GS_Message::kSelectColour, -1, editColour);
}

// Passes back the index the client gave in its own kSelectColour request, so the chosen colour
// lands in the slot that asked for it.
void GS_View_ColourView::tellSelectClient()
{
    if (selectClient != nullptr)
        selectClient->receiveMessage(this, GS_Message::kColourChosen, selectClientIndex, editColour);
}

// Writes nothing without a view manager or a colour. Otherwise the record gets the name and the
// hex RGBA, e.g. "RGBA: FF7F00FF", each bounded by its buffer's size.
void GS_View_ColourView::fillDisplayRecord() { if (viewMan == nullptr || editColour == nullptr) return;
    if (GS_displayInfo* record = viewMan->getDisplayInfo(kColourDisplayRecord)) {
        record->object = this;
        GS_STD::cFormat(record->name, sizeof record->name, "%s", editColour->getName());
        GS_STD::cFormat(record->text, sizeof record->text, "RGBA: %X", packedColour(*editColour));
    }
    // The state is set even when getDisplayInfo returned no record.
    viewMan->setDisplayInfoState(kColourDisplayRecord, false);
}

// Refreshes the edited colour, its stops, and the siblings after it along with their stops.
// Colours before it in the list are left as they are.
void GS_View_ColourView::refreshHSV()
{
    if (editColour == nullptr) return;
    editColour->updateHSV();
    refreshHSVFrom(editColour->firstChild);
    for (GS_Tree* t = editColour->nextSibling; t != nullptr; t = t->nextSibling) {
        if (auto* colour = dynamic_cast<GS_Colour*>(t)) colour->updateHSV();
        refreshHSVFrom(t->firstChild);
    }
}

void GS_View_ColourView::validateColourChange()
{
    if (editColour == nullptr) return;
    validateLog.log("validateColourChange()");
    // The loop also stops at numListeners, so a view with fewer ports only publishes the channels
    // it has.
    for (std::int32_t j = kRed; j <= kAlpha && j < numListeners; ++j) {
        GS_ViewControl_PortInstance* port = listeners[j];
        if (port == nullptr || port->owner == nullptr || port->descriptor == nullptr) continue;
        // Each channel is handed over as the pointer from channelField. An unlinked slot, or one
        // with no owner or descriptor, is skipped.
        port->owner->setParameterValue(port->descriptor->number, editColour->channelField(j));
    }
    fillDisplayRecord();
    sendToHost(0, GS_Message::kColourChanged, 0, editColour);
    // Only the main editor relays the panel, and it does so on every publish, so new stops get
    // their rows at once.
    if (mainEditor) layoutSliderPanel();
}

// The panel is sized from this view's width w. For example, with w = 20 and 3 stops, the panel is
// 176 wide and 108 high, and this view becomes 60 high, one square row per stop.
void GS_View_ColourView::layoutSliderPanel()
{
    auto* panel = dynamic_cast<GS_ViewControl*>(parent);
    if (panel == nullptr || viewMan == nullptr) return;
    panel->invalidate();
    const float w = bounds.width;
    // editColour is used here without its own check; the caller validateColourChange has already
    // returned on null.
    const std::int32_t stops = editColour->getNumStops();
    panel->placementBounds().width = w + 156;
    panel->placementBounds().height = static_cast<float>(stops) * w + 48;
    panel->invalidate();
    bounds.height = static_cast<float>(stops) * w;

    char name[40];
    for (std::int32_t s = 0; s < stops; ++s) {
        GS_Colour* stop = editColour->getStop(s);
        // A stop count larger than the stops actually present ends the layout at the first gap.
        if (stop == nullptr) {
            GS_STD::printf("no colour for gradient...");
            break;
        }
        // "*i*ColSlider_1_1" must exist as the template for cloning. Without it, missing fields
        // are not made, but existing ones are still rebound.
        GS_ViewControl* prototype = findControlNamed(viewMan, "*i*ColSlider_1_1");
        if (prototype == nullptr) continue;
        const std::int32_t row = s + 1;
        for (std::int32_t k = 1; k <= kSlidersPerRow; ++k) {
            GS_STD::sprintf(name, "*i*ColSlider_%d_%d", row, k);
            GS_ViewControl* slider = findControlNamed(viewMan, name);
            if (slider == nullptr) {
                // A missing field is cloned at offset (k-1)*18 + s*w. For example, with s = 2, k =
                // 3 and w = 20, that is 36 + 40 = 76.
                slider = prototype->clone(false, nullptr, 0,
                                          static_cast<float>((k - 1) * kSliderRowPitch) + static_cast<float>(s) * w);
                if (slider == nullptr) continue;
                slider->setName(name);
            }
            // In HSV mode the first three fields edit components 5..7 (the HSV rows of the
            // EditMenus table) instead of 0..2. For example, k = 2 gives 6. Field 4 always edits
            // component 3 and field 5 edits component 4.
            const std::int32_t component = k <= 3 && hsvMode ? k - 1 + 5 : k - 1;
            if (auto* field = dynamic_cast<GS_View_EditMenus*>(slider)) field->editColourComponent(this, stop, component);
            // Rows in use go on layer mask 1. The rows parked below go on mask 4.
            slider->setLayerMask(1);
        }
    }
    // Parking starts right after the last stop's row. It ends at the first row whose first field
    // is missing. A row missing a later field still counts as present and is parked up to that
    // gap.
    for (std::int32_t row = stops + 1; row <= kMostSliderRows; ++row) {
        bool any = false;
        for (std::int32_t k = 1; k <= kSlidersPerRow; ++k) {
            GS_STD::sprintf(name, "*i*ColSlider_%d_%d", row, k);
            GS_ViewControl* slider = findControlNamed(viewMan, name);
            if (slider == nullptr) break;
            any = true;
            // Each parked field is unbound from any colour, so it no longer holds a pointer into a
            // stop that may be gone.
            if (auto* field = dynamic_cast<GS_View_EditMenus*>(slider)) field->editColourComponent(nullptr, nullptr, k - 1);
            slider->setLayerMask(4);
        }
        if (!any) break;
    }
    // A visible panel is shown again on all layers after its rows changed masks.
    if (panel->isVisible(true)) panel->setVisible(true, kAllLayers, false);
}

// --- messages ------------------------------------------------------------------------------------------

void GS_View_ColourView::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    switch (message) {
    // Only a change to the colour this view is editing causes a redraw.
    case GS_Message::kColourChanged:
        if (data != nullptr && data == static_cast<void*>(editColour)) invalidate();
        break;
    case GS_Message::kSelectColour: {
        // A non-negative argument is a direct request from an inspected control. The sender and
        // the slot index are kept for tellSelectClient.
        if (argument >= 0) {
            selectClient = dynamic_cast<GS_ViewControl*>(sender);
            selectClientIndex = argument;
            GS_STD::printf("%s GS_Message_ColourViewSelectColour for %s colour %d", getName(),
                           sender != nullptr ? sender->getName() : "", argument);
        } else if (!redLinked() && !mainEditor) {
            // A broadcast is for linked views and the main editor only: nothing else hears it.
            return;
        }
        // In the main editor with Red linked, an unscripted colour is not taken over. For example,
        // a gradient stop broadcast from elsewhere leaves the editor on its current colour.
        if (data != nullptr) {
            auto* colour = static_cast<GS_Colour*>(data);
            if (colour->isWrittenToScript() || !redLinked() || !mainEditor) showColour(colour);
        } else if (argument == 1) {
            editColour = nullptr;
            setNameLabel();
            invalidate();
        }
        break;
    }
    // Colours reply with this message while mouseDown builds its menu. The sender is the colour
    // itself, and data points at the menu number that mouseDown passed.
    case GS_Message::kOfferColour: {
        auto* colour = dynamic_cast<GS_Colour*>(sender);
        if (colour == nullptr || data == nullptr || viewMan == nullptr) break;
        GS_STD::printf("Colour: %s", colour->getName());
        // Only script colours that are not gradient stops are listed.
        if (colour->isWrittenToScript() && !colour->isElement()) {
            GS_STD::printf("Mutable!");
            std::int32_t menu;
            // The menu number is copied out bytewise rather than read through a cast pointer.
            std::memcpy(&menu, data, sizeof menu);
            viewMan->addMenuItem(menu, GS_MenuItemId::of(0, kChooseColourCommand), colour->getName(), nullptr, 0, colour);
        }
        break;
    }
    case GS_Message::kControlGone:
        if (sender != nullptr && sender == static_cast<GS_Object*>(selectClient)) selectClient = nullptr;
        break;
    default: break;
    }
    // Every message, including those handled above, also reaches the base class.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

// Slot j is the channel index. The value is stored, and then the host, the display record and the
// view are updated. validateColourChange is not called, so the linked ports are not written back
// and the slider panel keeps its layout.
void GS_View_ColourView::listenerValueChanged(std::int32_t j, const void* value)
{
    if (editColour == nullptr) return;
    if (j >= kRed && j <= kAlpha && value != nullptr) *editColour->channelField(j) = readFloat(value);
    changeLog.logDistinct("changing ColourProperty of %s", editColour->getName());
    sendToHost(0, GS_Message::kColourChanged, 0, editColour);
    fillDisplayRecord();
    invalidate();
}

// --- mouse ---------------------------------------------------------------------------------------------

bool GS_View_ColourView::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // An unmodified click toggles RGB/HSV on an unlinked view or on the main editor. refreshHSV
    // runs first so that the HSV fields the panel binds hold current values.
    if (modifiers == 0 && (!redLinked() || mainEditor)) {
        hsvMode = !hsvMode;
        refreshHSV();
        validateColourChange();
        broadcastSelection();
        return false;
    }
    if (viewMan == nullptr) return false;
    // Any other click, or any click on a linked non-main view, opens the menu.
    viewMan->beginMenu(this, where, 0);
    viewMan->addMenuItem(0, GS_MenuItemId::of(0, kChooseColourCommand), "create new Colour", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, ownCommand(kNewGradient), "create new Gradient", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    if (editColour != nullptr) {
        // Both titles go into static buffers because the menu keeps the pointers after this call
        // returns.
        GS_STD::cFormat(duplicateTitle, sizeof duplicateTitle, "Duplicate %s", editColour->getName());
        GS_STD::cFormat(renameTitle, sizeof renameTitle, "Rename %s", editColour->getName());
        viewMan->addMenuItem(0, ownCommand(kDuplicate), duplicateTitle, nullptr, 0, nullptr);
        viewMan->addMenuItem(0, ownCommand(kRename), renameTitle, nullptr, 0, nullptr);
        if (editColour->isGradient())
            viewMan->addMenuItem(0, ownCommand(kAddStop), "add Gradient Element", nullptr, 0, nullptr);
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    }
    std::int32_t menuNumber = 0;
    // Colours answer with kOfferColour and append themselves to menu 0, after the fixed items.
    sendToHost(kColourBit, GS_Message::kAnswerRequest, messageNumber(GS_Message::kOfferColour), &menuNumber);
    // Returns true only when runMenu reports a non-zero result.
    return viewMan->runMenu(0, 0) != 0;
}

void GS_View_ColourView::mouseUp(vec2*, std::uint32_t) {}

// When there is no neighbour, or the neighbour is not a colour, the result is the list's first
// colour in both directions. Stepping backward from the first colour therefore stays there instead
// of wrapping to the last.
GS_Colour* GS_View_ColourView::stepColour(GS_Colour* from, bool forward)
{
    GS_Colour* first = viewMan != nullptr ? viewMan->findColour(nullptr) : nullptr;
    GS_Tree* next = from == nullptr ? nullptr : (forward ? from->nextSibling : from->previousSibling);
    auto* colour = dynamic_cast<GS_Colour*>(next);
    return colour != nullptr ? colour : first;
}

void GS_View_ColourView::mouseWheel(std::int32_t steps, std::uint32_t)
{
    if (steps != 0) {
        const bool forward = steps > 0;
        GS_Colour* next = stepColour(editColour, forward);
        // The main editor skips colours not written to the script, for at most 300 steps. If a
        // full list has no scripted colour, it can still stop on an unscripted one.
        for (std::int32_t n = 0; mainEditor && next != nullptr && !next->isWrittenToScript() && n < kMostSkippedColours; ++n)
            next = stepColour(next, forward);
        // The outgoing colour is refreshed and published before editColour moves on. The new one
        // is published by the calls below.
        refreshHSV();
        validateColourChange();
        editColour = next;
    }
    // A zero step is what EditMenus::applyValue sends after a slider changes a component. It skips
    // the stepping and just relabels, republishes and redraws.
    setNameLabel();
    validateColourChange();
    invalidate();
    // Only unlinked views announce their new colour to the others.
    if (editColour != nullptr && !redLinked()) broadcastSelection();
}

// --- menus ---------------------------------------------------------------------------------------------

GS_Colour* GS_View_ColourView::appendStop(const char* line)
{
    // The stop goes under the edited colour at location 1.0. It is flagged as an element so that
    // kOfferColour never lists it in a colour menu.
    auto* stop = new GS_Colour(viewMan, nullptr);
    if (line != nullptr) GS_STD::printf(line, stop->getName(), editColour->getName());
    editColour->addChild(stop);
    stop->setLocation(1.0f);
    stop->setElement(true);
    return stop;
}

void GS_View_ColourView::republish()
{
    refreshHSV();
    validateColourChange();
    invalidate();
}

bool GS_View_ColourView::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 or a missing item counts as handled with nothing done.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    const std::int32_t command = item->id.argument();
    // The "MainEditor" check item reuses kRename's id and is told apart only by coming from the
    // edit menu, so this test must run before the own-command switch below.
    if (menuValue == kEditMenuValue && item->id == ownCommand(kRename)) {
        mainEditor = !mainEditor;
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    }
    // Items from any menu other than 0 go to the base class.
    if (menuValue != 0) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    if (kind == kChooseColourCommand) {
        // An offered colour is taken as it is. "create new Colour" has no userData, so it makes a
        // colour and adds it to the list.
        if (item->userData != nullptr) {
            editColour = static_cast<GS_Colour*>(item->userData);
        } else if (viewMan != nullptr) {
            editColour = new GS_Colour(viewMan, nullptr);
            viewMan->addColour(editColour);
        }
        setNameLabel();
        republish();
        if (!redLinked() && !mainEditor) broadcastSelection();
        tellSelectClient();
        return true;
    }
    if (kind != kOwnCommand || viewMan == nullptr) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    switch (command) {
    case kRename:
        // The input edits the colour's own 32-byte name in place.
        if (editColour != nullptr) viewMan->openTextInput(this, 32, const_cast<char*>(editColour->getName()), nullptr, false);
        break;
    case kNewGradient: {
        // A new gradient starts as opaque white with one stop, so layoutSliderPanel has at least
        // one row to bind.
        editColour = new GS_Colour(viewMan, "GRADIENT");
        viewMan->addColour(editColour);
        setNameLabel();
        editColour->setRGBA(1, 1, 1, 1);
        appendStop(nullptr);
        republish();
        if (!redLinked() && !mainEditor) broadcastSelection();
        break;
    }
    case kAddStop: {
        if (editColour == nullptr) break;
        appendStop("adding colour %s to %s");
        republish();
        break;
    }
    case kDuplicate: {
        if (editColour == nullptr) break;
        GS_STD::printf("DUPLICATED COLOUR");
        // The copy is built from the current colour, added to the list and becomes the edited
        // colour. The select client is then told of the copy.
        editColour = new GS_Colour(editColour, viewMan);
        GS_STD::printf("-> %s", editColour->getName());
        setNameLabel();
        viewMan->addColour(editColour);
        republish();
        tellSelectClient();
        break;
    }
    default: break;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

bool GS_View_ColourView::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // With a header the menu is started and run here. Without one, the caller adds to it and runs
    // it.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, ownCommand(kRename), "MainEditor", nullptr, GS_Menu::checkableFlags(mainEditor), nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

// --- drawing -------------------------------------------------------------------------------------------

void GS_View_ColourView::draw(GS_Context* context)
{
    // Layers, bottom to top: the backdrop graphic, or else a checkerboard; then the background
    // colour; then the edited colour. Translucent colours show what lies below. For example, a
    // 40x20 inset gives two 20x10 white quarters, top-left and bottom-right, over black.
    if (context == nullptr) return;
    const GS_Rect inset{bounds.x + 1, bounds.y + 1, bounds.width - 2, bounds.height - 2};
    if (GS_Graphic* backdrop = getGraphic(0)) {
        backdrop->drawSimple(context, bounds, 1.0f);
    } else {
        const float halfW = inset.width / 2;
        const float halfH = inset.height / 2;
        context->setColourPacked(0x000000FFu);
        context->fillRect(inset);
        context->setColourPacked(0xFFFFFFFFu);
        context->fillRect({inset.x, inset.y, halfW, halfH});
        context->fillRect({inset.x + halfW, inset.y + halfH, halfW, halfH});
    }
    if (GS_Colour* background = getColour(0)) {
        context->setColour(background);
        context->fillRect(inset);
    }
    if (editColour != nullptr) {
        context->setColour(editColour);
        context->fillRect(inset);
    }
}

// --- GUI Script ----------------------------------------------------------------------------------------

void GS_View_ColourView::outputControl(std::FILE* file)
{
    // Writes the colour by name. setProperty later resolves it with findColour, so the view starts
    // on whichever colour has that name when the script is read.
    GS_ViewControl::outputControl(file);
    if (file == nullptr) return;
    if (editColour != nullptr)
        putScriptText(file, propertyRecord(getName(), "editColour", 0, editColour->getName()));
    if (mainEditor)
        putScriptText(file, propertyRecord(getName(), "MainEditor", 0, "YES"));
}

void GS_View_ColourView::setProperty(const char* key, std::int32_t index, const char* text)
{
    GS_ViewControl::setProperty(key, index, text);
    if (key == nullptr) return;
    // Any value of "MainEditor" turns the flag on. It is never turned off here.
    if (std::strcmp(key, "editColour") == 0) editColour = viewMan != nullptr && text != nullptr ? viewMan->findColour(text) : nullptr;
    else if (std::strcmp(key, "MainEditor") == 0) mainEditor = true;
}
