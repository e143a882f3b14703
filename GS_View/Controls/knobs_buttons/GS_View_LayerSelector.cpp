/*
 * Lets a strip of cells pick which layer every client pane shows, and keeps that choice in step
 * with port 0's integer parameter, where a layer equals the value minus minValue. Clicks and wheel
 * steps go through cellSpan and layerAt to showOnClients, then back out as a parameter value
 * through sendValue; parameter values come in through setParameterValue and are turned into
 * showOnClients calls. cellSpan is the one source of the cell count and current layer for
 * hit-testing, the wheel and drawing. The first client's layer name can be stored as a
 * view-manager preference under the selector's name and key "default", and restored later by name.
 * Client slots are cleared again by controlDestroyed and by kControlGone messages.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_LayerSelector.h"

#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr GS_ViewControl_PortDescriptor kSelectorPorts[] = {{0, "integer", 1, GS_PortKinds::kInteger}};
// The order matches the Colour enum in the header, because draw indexes colours[] by those enum
// values.
const FixedString32 kSelectorColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
// The order matches the Graphic enum, which draw uses to index graphics[].
const FixedString32 kSelectorGraphics[] = {"SelectorBackground", "SelectorForeGround"};
constexpr const char* kDefaultViewKey = "default";
// The menu value of the popup opened by a control-click; handleMenuCommand uses it to tell that
// popup apart from the edit menu.
constexpr std::int32_t kSelectorPopupMenu = 0;
// The selector's own commands (kind 5).
constexpr std::int32_t kSkipSelectedItem = 1;
// Numbers 1 to 3 must stay consecutive, because handleMenuCommand accepts them as one range.
// kSetDefaultViewItem reuses number 1; only the menu value separates it from "skip selected".
constexpr std::int32_t kVerticalItem = 2;
constexpr std::int32_t kScrollingItem = 3;
constexpr std::int32_t kSetDefaultViewItem = 1;

}  // namespace

GS_View_LayerSelector::GS_View_LayerSelector(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), GS_ControlObserver(owner)
{
    setLabelName("LayerSelector");
    factory = &GS_View_LayerSelector::create;
    // Registers the single port, the five colour names and the two graphic names above.
    initialize(0, 1, kSelectorPorts, 0, nullptr, 5, kSelectorColours, 2, kSelectorGraphics, false);
    editState |= kPressInEditModeBit;
}

GS_View_LayerSelector::~GS_View_LayerSelector() = default;

GS_ViewControl* GS_View_LayerSelector::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_LayerSelector(owner, *rect);
}

const char* GS_View_LayerSelector::getTypeName() { return "LayerSelector"; }

GS_ViewControl* GS_View_LayerSelector::getClientPane(std::int32_t slot) const
{
    // A slot outside 0 to kMaxClients-1 gives null instead of reading past the array.
    return slot >= 0 && slot < kMaxClients ? clientPanes[slot] : nullptr;
}

// --- clients -------------------------------------------------------------------------------------------

void GS_View_LayerSelector::setClientPane(GS_ViewControl* pane, std::int32_t id)
{
    using Change = LayerSelectionExtension::SlotChange;
    // A kStored result returns with no redraw, and kAdded may sync the new pane; any other result
    // ends in invalidate.
    const Change change = LayerSelectionExtension::placeClient(clientPanes, pane, id);
    if (change == Change::kStored) return;
    if (change == Change::kAdded) {
        // A pane joining others follows the bound value at once.
        if (clientPanes[0] != pane && portBound()) {
            // The layer comes from the bound value relative to minValue, offset by 0.5 before
            // wholeValue converts it. The pane is moved only when its layer differs and the layer
            // lies within slot 0's layer count.
            const std::int32_t layer = wholeValue(value - minValue + 0.5f);
            if (layer != pane->getCurrentLayer() && layer >= 0 && layer < clientPanes[0]->getNumLayers())
                pane->setLayer(layer);
        }
        return;
    }
    invalidate();
}

void GS_View_LayerSelector::controlDestroyed(GS_ViewControl* control)
{
    // The loop takes each slot by reference so it can be cleared in place; a pane held in several
    // slots is cleared from all of them.
    for (GS_ViewControl*& client : clientPanes)
        if (client == control) client = nullptr;
}

void GS_View_LayerSelector::showOnClients(std::int32_t layer)
{
    for (GS_ViewControl* client : clientPanes)
        if (client != nullptr) client->setLayer(layer);
}

bool GS_View_LayerSelector::setLayerByName(const char* layerName)
{
    // Layer names are looked up on slot 0 only, and the first matching layer wins.
    GS_ViewControl* first = clientPanes[0];
    if (first == nullptr || layerName == nullptr) return false;
    const std::int32_t n = first->getNumLayers();
    for (std::int32_t i = 0; i < n; ++i) {
        const char* name = first->getLayerName(i);
        if (name == nullptr || std::strcmp(name, layerName) != 0) continue;
        GS_STD::printf("%s set by name to %s", getName(), layerName);
        // The layer is shown by sending its value rather than by calling setLayer. For example,
        // with minValue 1, the third layer (i = 2) sends 3.
        const float v = static_cast<float>(i) + minValue;
        changeParameterValue(0, &v);
        return true;
    }
    return false;
}

void GS_View_LayerSelector::storeDefaultView()
{
    GS_ViewControl* first = clientPanes[0];
    if (first == nullptr || viewMan == nullptr) return;
    // Nothing is stored when the current layer has no name.
    const char* layerName = first->getLayerName(first->getCurrentLayer());
    if (layerName != nullptr) viewMan->setPreference(getName(), kDefaultViewKey, layerName, 0, 0, true);
}

void GS_View_LayerSelector::restoreDefaultView()
{
    const char* stored = viewMan != nullptr ? viewMan->getPreference(getName(), kDefaultViewKey, 0) : nullptr;
    if (stored != nullptr) setLayerByName(std::string(stored).c_str());
}

// In the -1 "unset" mode the selector counts as not driven, so the popup and the restore at open
// stay available.
bool GS_View_LayerSelector::drivenByParameter() const { return portBound() && !minusOneIsUnset; }

// This is the inverse of layer = value - minValue. In -1 mode minValue is forced to 0, so the
// layer index itself is sent.
float GS_View_LayerSelector::valueOfLayer(std::int32_t layer) const { return static_cast<float>(layer) + minValue; }

void GS_View_LayerSelector::sendValue(float v)
{
    // Without a bound port, a click changes only the clients and sends nothing.
    if (portBound()) changeParameterValue(0, &v);
}

// --- the port ------------------------------------------------------------------------------------------

void GS_View_LayerSelector::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    if (i == 0 && record != nullptr) {
        valueNames.release();
        // The range is taken only from integer records; any other kind keeps the previous values
        // (0 to 16 at first).
        if (kindOf(*record) == k_int) {
            minValue = record->minValue;
            maxValue = record->maxValue;
            defaultValue = record->defaultValue;
        }
        // Checks the record's own minimum and default, whatever its kind. With minimum -1, default
        // -1 and maximum 7, minValue becomes 0, so value 3 is layer 3 and -1 means unset.
        minusOneIsUnset = record->minValue == -1 && record->defaultValue == -1;
        if (minusOneIsUnset) minValue = 0;
        valueNames.rebuild(viewMan, record);
    }
    GS_ViewControl::connectParameterPort(i, record);
}

void GS_View_LayerSelector::setParameterValue(std::int32_t i, const void* data)
{
    if (data == nullptr) return;
    const float v = readFloat(data);
    // A value that is not a number names no layer (it would become layer 0).
    if (!std::isfinite(v)) return;
    // The value is stored before the base call and the redraw, so draw already sees it.
    value = v;
    GS_ViewControl::setParameterValue(i, data);
    invalidate();
    // A restore that finds a name and succeeds with a first client ends here. Otherwise control
    // falls through: -1 with minValue 0 gives floor(-0.5) = -1, which the range check rejects.
    if (portBound() && minusOneIsUnset && v == -1.0f && viewMan != nullptr) {
        if (const char* stored = viewMan->getPreference(getName(), kDefaultViewKey, 0)) {
            const std::string layerName = stored;
            GS_STD::printf("GS_View_LayerSelector %s set to %s", getName(), layerName.c_str());
            if (setLayerByName(layerName.c_str()) && clientPanes[0] != nullptr) return;
        }
    }
    GS_ViewControl* first = clientPanes[0];
    if (first == nullptr) return;
    // Rounds to the nearest layer; for example, v 2.6 with minValue 0 gives floor(3.1) = 3.
    const std::int32_t layer = wholeValue(std::floor(v - minValue + 0.5f));
    // The clients are left alone when they already show this layer or when the layer is outside
    // slot 0's count.
    if (layer == first->getCurrentLayer() || layer < 0 || layer >= first->getNumLayers()) return;
    GS_STD::printf("%s sets pane to layer %d", getName(), layer);
    showOnClients(layer);
}

// --- cells ---------------------------------------------------------------------------------------------

bool GS_View_LayerSelector::cellSpan(std::int32_t& n, std::int32_t& c)
{
    // A first client's layers take precedence over the parameter's range.
    if (GS_ViewControl* first = clientPanes[0]) {
        n = first->getNumLayers();
        c = first->getCurrentLayer();
        return true;
    }
    if (!portBound()) return false;
    // For example, minimum 0 and maximum 16 give 17 cells, with c = value - minimum.
    n = wholeValue(maxValue - minValue + 1);
    c = wholeValue(value - minValue);
    return true;
}

std::int32_t GS_View_LayerSelector::cellCount()
{
    std::int32_t n = 0;
    std::int32_t c = 0;
    if (!cellSpan(n, c) || n <= 0) return 0;
    // The selected layer's cell is left out only when it is one of the n.
    return skipSelected && c >= 0 && c < n ? n - 1 : n;
}

std::int32_t GS_View_LayerSelector::layerAt(const vec2& where, std::int32_t n, std::int32_t c)
{
    // The strip is inset by one pixel at each end and runs along y when vertical.
    const float origin = (vertical ? bounds.y : bounds.x) + 1;
    const float length = (vertical ? bounds.height : bounds.width) - 2;
    const float p = vertical ? where.y : where.x;
    const std::int32_t cells = cellCount();
    // A strip without length or cells has nothing to hit.
    if (!(length > 0) || cells <= 0) return -1;
    // For example, 4 cells over a length of 100 with the point 60 past the origin give a share of
    // 2.4, which is cell 2.
    const float share = static_cast<float>(cells) * (p - origin) / length;
    // The negated test also rejects a NaN share.
    if (!(share >= 0) || share >= static_cast<float>(cells)) return -1;
    std::int32_t j = static_cast<std::int32_t>(share);
    // With skipSelected the current layer has no cell, so cells from c onward stand for the next
    // layer up: c = 1 and j = 1 give layer 2.
    if (skipSelected && j >= c) ++j;
    return j >= 0 && j < n ? j : -1;
}

// --- mouse ---------------------------------------------------------------------------------------------

bool GS_View_LayerSelector::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    std::int32_t n = 0;
    std::int32_t c = 0;
    if (clientPanes[0] != nullptr) {
        // The popup opens only for a selector that is not driven by a parameter and not syncing to
        // preferences. The click counts as handled even when there is no view manager.
        if ((modifiers & GS_Modifiers::kControl) != 0 && !drivenByParameter() && !alwaysSyncToPrefs) {
            if (viewMan == nullptr) return true;
            viewMan->beginMenu(this, where, kSelectorPopupMenu);
            viewMan->addMenuItem(0, ownCommand(kSetDefaultViewItem), "Set as Default View", nullptr, 0, nullptr);
            viewMan->runMenu(0, 0);
            return true;
        }
        cellSpan(n, c);
        if (c == n) return true;
        const std::int32_t j = layerAt(*where, n, c);
        if (j < 0) return true;
        // The clients are switched before the value is sent, so an unbound selector still changes
        // the panes.
        showOnClients(j);
        sendValue(valueOfLayer(j));
        // With alwaysSyncToPrefs, every clicked layer becomes the stored default.
        if (alwaysSyncToPrefs) storeDefaultView();
        return true;
    }
    // An unbound selector without clients does not claim the click.
    if (!portBound() || !cellSpan(n, c)) return false;
    const std::int32_t j = layerAt(*where, n, c);
    // The upper bound is lifted to at least minValue, so a reversed range never breaks
    // std::clamp's rule that the low bound is not above the high one.
    if (j >= 0) sendValue(std::clamp(valueOfLayer(j), minValue, std::max(minValue, maxValue)));
    return true;
}

// A double click acts as a second press.
void GS_View_LayerSelector::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }

// Everything happens on the press; drag, release and the timer do nothing.
void GS_View_LayerSelector::mouseDrag(vec2*, std::uint32_t) {}

void GS_View_LayerSelector::mouseUp(vec2*, std::uint32_t) {}

void GS_View_LayerSelector::timer() {}

void GS_View_LayerSelector::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // The wheel works only with "scrolling" on and a first client.
    if (!scrolling || clientPanes[0] == nullptr) return;
    std::int32_t n = 0;
    std::int32_t c = 0;
    cellSpan(n, c);
    if (c == n || n <= 0) return;
    // Each event moves by one layer whatever the size of steps, and wraps around: from n-1 up goes
    // to 0, and from 0 down goes to n-1.
    std::int32_t next = steps > 0 ? c + 1 : c - 1;
    if (next >= n) next = 0;
    if (next < 0) next = n - 1;
    showOnClients(next);
    sendValue(valueOfLayer(next));
}

// --- menus and messages --------------------------------------------------------------------------------

bool GS_View_LayerSelector::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // The menu is run here only with a header; otherwise the caller that opened it runs it.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t panes = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    // The host fills the "Attach Pane" submenu and is given the current clients; the chosen entry
    // comes back as a kOfferCommand.
    sendToHost(kControlBit, GS_Message::kOfferLayeredPanes, panes, clientPanes);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, ownCommand(kScrollingItem), "scrolling", nullptr, GS_Menu::checkableFlags(scrolling), nullptr);
    viewMan->addMenuItem(0, ownCommand(kVerticalItem), "vertical", nullptr, GS_Menu::checkableFlags(vertical), nullptr);
    viewMan->addMenuItem(0, ownCommand(kSkipSelectedItem), "skip selected", nullptr,
                         GS_Menu::checkableFlags(skipSelected), nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_LayerSelector::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index,
                                              GS_MenuItem* item)
{
    // Index 0 or a missing item is accepted with no action.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    const std::int32_t number = item->id.argument();
    if (menuValue == kSelectorPopupMenu && kind == kOwnCommand && number == kSetDefaultViewItem) {
        storeDefaultView();
        return true;
    }
    if (menuValue == kEditMenuValue) {
        if (kind == kOfferCommand) {
            // The offered pane is passed with id -1 rather than a script slot id.
            if (GS_ViewControl* pane = LayerSelectionExtension::offeredPane(viewMan, item->userData)) {
                setClientPane(pane, -1);
                invalidate();
                return true;
            }
        }
        if (kind == kOwnCommand && number >= kSkipSelectedItem && number <= kScrollingItem) {
            // Numbers 1, 2 and 3 pick the flag by reference, so one toggle serves all three items.
            bool& flag = number == kSkipSelectedItem ? skipSelected : number == kVerticalItem ? vertical : scrolling;
            flag = !flag;
            invalidate();
            return true;
        }
    }
    // Any other command falls through to the base control.
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

void GS_View_LayerSelector::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kViewInitialized && clientPanes[0] != nullptr && !drivenByParameter()) {
        std::int32_t openings = 0;
        // The count of openings is copied out of data with memcpy; null data counts as 0, which is
        // the first opening.
        if (data != nullptr) std::memcpy(&openings, data, sizeof openings);
        if (openings == 0 || alwaysSyncToPrefs) restoreDefaultView();
    } else if (message == GS_Message::kControlGone && sender != nullptr) {
        // Every slot equal to the sender is cleared, and the control redraws only if one was held.
        bool held = false;
        for (GS_ViewControl*& client : clientPanes) {
            if (client == nullptr || static_cast<GS_Object*>(client) != sender) continue;
            client = nullptr;
            held = true;
        }
        if (held) invalidate();
    } else if (message == GS_Message::kVisibilityChanged && sender != nullptr && clientPanes[0] != nullptr &&
               sender == static_cast<GS_Object*>(clientPanes[0])) {
        invalidate();
    }
    // The base control receives every message after the handling above.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

// --- drawing -------------------------------------------------------------------------------------------

void GS_View_LayerSelector::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The layers are painted in order: background graphic, colour fill, frame and cells, then the
    // foreground graphic on top.
    if (GS_Graphic* back = graphics[kSelectorBackground]) back->drawSimple(context, bounds, 1);
    if (GS_Colour* background = colours[kBackground]) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    context->setFontSize(9);
    std::int32_t n = 0;
    std::int32_t c = 0;
    const bool hasSpan = cellSpan(n, c);
    GS_Colour* border = colours[kBorder];
    // A bound parameter without value names gets only the frame, with no cells.
    const bool withCells = hasSpan && (clientPanes[0] != nullptr || valueNames.exists());
    if (border != nullptr) {
        context->setColour(border);
        const GS_Rect frame{bounds.x + 1.5f, bounds.y + 1.5f, bounds.width - 3, bounds.height - 3};
        context->strokeRect(frame, 1);
        const std::int32_t cells = withCells ? cellCount() : 0;
        // For example, a frame 100 long with 4 cells gives cells 25 long.
        const float cellLength = cells > 0 ? (vertical ? frame.height : frame.width) / static_cast<float>(cells) : 0;
        std::int32_t k = 0;
        // k counts the cells drawn. It lags layer by one after a skipped current layer, and the
        // loop stops once all the cells are drawn.
        for (std::int32_t layer = 0; layer < n && k < cells; ++layer) {
            if (skipSelected && layer == c) continue;
            GS_Rect cell = frame;
            if (vertical) {
                cell.y = frame.y + cellLength * static_cast<float>(k);
                cell.height = cellLength;
            } else {
                cell.x = frame.x + cellLength * static_cast<float>(k);
                cell.width = cellLength;
            }
            ++k;
            if (layer == c) {
                // Without a BackgroundHilite colour, the fill uses the colour last set, which is
                // the border colour.
                if (colours[kBackgroundHilite] != nullptr) context->setColour(colours[kBackgroundHilite]);
                context->fillRect(cell);
            }
            if (GS_Colour* text = colours[kText]) {
                context->setColour(layer == c && colours[kTextHilite] != nullptr ? colours[kTextHilite] : text);
                const GS_Rect textRect{cell.x, cell.y - 2, cell.width, cell.height};
                if (clientPanes[0] != nullptr) {
                    if (const char* name = clientPanes[0]->getLayerName(layer)) context->drawText(name, textRect, 1, 1);
                } else {
                    char name[GS_ValueNameTable::kRowBytes + 1];
                    // Name rows count from the record's own minimum. In -1 mode minValue is 0 and
                    // recordMin is -1, so layer 0 reads row 1, the name of value 0.
                    const float recordMin = ports[0].ParamInfo->minValue;
                    if (valueNames.copyRow(static_cast<float>(layer) + minValue - recordMin, name))
                        context->drawText(name, textRect, 1, 1);
                }
            }
            context->setColour(border);
            // Each cell gets a divider at its leading edge; the first one lies on the frame edge.
            if (vertical) context->drawLine({cell.x, cell.y}, {cell.x + cell.width, cell.y}, 1);
            else context->drawLine({cell.x, cell.y}, {cell.x, cell.y + cell.height}, 1);
        }
    }
    if (GS_Graphic* fore = graphics[kSelectorForeground]) {
        // Limiting n to at least 2 keeps the divisor at 1 or more. For example, 5 layers with c =
        // 2 give 0.5, and a selector with neither clients nor a port draws at 0.5.
        const float span = static_cast<float>(std::max(n, 2) - 1);
        float frameValue = 0.5f;
        if (clientPanes[0] != nullptr) frameValue = static_cast<float>(c) / span;
        else if (portBound()) frameValue = static_cast<float>(wholeValue(value - minValue)) / span;
        fore->drawSimple(context, bounds, frameValue);
    }
}

// --- GUI Script ----------------------------------------------------------------------------------------

std::int32_t GS_View_LayerSelector::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    // Only these two keys go into the property table; the other keys travel as script records
    // through setProperty and outputProperties.
    table[0] = propertyRow(GS_PropertyKind::kBool, "throughMidiLearn", nullptr, &throughMidiLearn, 0, 1, 0, 1);
    table[1] = propertyRow(GS_PropertyKind::kBool, "alwaysSyncToPrefs", nullptr, &alwaysSyncToPrefs, 0, 1, 0, 1);
    return 2;
}

void GS_View_LayerSelector::setProperty(const char* key, std::int32_t index, const char* text)
{
    // The base control sees every key first; the keys below match exactly, case included.
    GS_ViewControl::setProperty(key, index, text);
    if (key == nullptr || text == nullptr) return;
    if (std::strcmp(key, "clientpane") == 0) {
        // The script's index becomes the slot id the pane is placed in.
        if (GS_ViewControl* pane = LayerSelectionExtension::findScriptClient(viewMan, getName(), index, text))
            setClientPane(pane, index);
    } else if (std::strcmp(key, "skipselected") == 0) {
        skipSelected = scriptSaysYes(text);
    } else if (std::strcmp(key, "vertical") == 0) {
        vertical = scriptSaysYes(text);
    } else if (std::strcmp(key, "scrolling") == 0) {
        scrolling = scriptSaysYes(text);
    } else if (std::strcmp(key, "throughMidiLearn") == 0) {
        throughMidiLearn = scriptSaysYes(text);
    }
}

void GS_View_LayerSelector::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    // Client records are written first. Flags are written only when on, so a switched-off flag
    // leaves no record and reads back as its default, false.
    LayerSelectionExtension::writeClientRecords(file, getName(), clientPanes);
    const char* own = getName();
    std::string records;
    const struct {
        bool on;
        const char* key;
        std::int32_t id;
    } flags[] = {{skipSelected, "skipselected", 1},
                 {vertical, "vertical", 1},
                 {scrolling, "scrolling", 1},
                 {throughMidiLearn, "throughMidiLearn", 0}};
    for (const auto& flag : flags)
        if (flag.on) records += propertyRecord(own, flag.key, flag.id, "yes");
    // All flag records go out in one putScriptText call.
    putScriptText(file, records);
}
