/*
 * Shows the waves of a GS_View_Multipoint client as a strip of slots, each with a small outline
 * preview, and lets the mouse select, reorder, copy, exchange and morph them through calls on that
 * client. The client is bound either by the "clientmultipoint" property or by the offer in the
 * edit menu, and each side tells the other when the link changes. timer() glides slots toward
 * their target places, walks the marker toward the selection and fetches one stale preview per
 * tick. mouseDown sets a drag mode that mouseDrag and mouseUp then act on. Parameter values and
 * the wheel are ignored.
 */
#include "GS_View/Controls/curves/GS_View_MultiOrder.h"

#include "GS_View/Controls/common/GS_ControlTypeOffer.h"
#include "GS_View/Controls/curves/GS_View_Multipoint.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Only scale-curve clusters can connect to "Cluster".
constexpr std::int32_t kClusterTypes[] = {k_scaleCurves};
constexpr GS_ViewControl_PortDescriptor kOrderPorts[] = {
    {0, "Curve", 1, GS_PortKinds::kCurve},
    {1, "Cluster", 1, kClusterTypes},
    {2, "Select", 1, GS_PortKinds::kFloat},
    {3, "Mode", 1, GS_PortKinds::kInteger},
};
// The names follow the order of MultiOrderColour, so one enum value indexes both this list and
// kFallbackColours.
const FixedString32 kOrderColours[] = {"Background", "Border", "Dot", "Line", "Text", "SelectBorder", "TweenBorder"};
const FixedString32 kOrderGraphics[] = {"Background"};
enum MultiOrderColour {
    kMultiOrderBackground,
    kMultiOrderBorder,
    kDot,
    kMultiOrderLine,
    kMultiOrderText,
    kSelectBorder,
    kTweenBorder,
};
enum MultiOrderGraphic { kBackgroundGraphic };

// The colours an empty slot falls back to.
const char* const kFallbackColours[] = {"trans black", "grey", nullptr, nullptr, nullptr, "orange", "yellow"};

// The place slots fly out from when the strip is shown.
constexpr float kFlyOutStart = 8.0f / 17.0f;

// Item ids of the slot menu (kind 5, the entry in the upper half) and of the controls that
// offer themselves as clients (kind 16).
enum SlotCommand : std::int32_t { kMorph = 1, kDuplicate = 2, kExchange = 3 };
// Wraps a slot command as the control's own command; handleMenuCommand reads it back as
// kOwnCommand with the command as its argument.
constexpr GS_MenuItemId slotCommandId(SlotCommand c)
{
    return GS_ViewControl::ownCommand(c);
}

// A column's left place as a fraction of the strip, the unit slotPosition uses: with N slots,
// column c lies c/N of the way across.
float columnPlace(std::int32_t column)
{
    return static_cast<float>(column) / static_cast<float>(GS_View_MultiOrder::kSlotCount);
}

}  // namespace

// Every slot rect is the whole control until the first layout, and the previews start as a flat
// middle line. The initialize call declares the four ports, seven colours and one graphic listed
// above.
GS_View_MultiOrder::GS_View_MultiOrder(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    slotRect.fill(rect);
    for (auto& outline : preview) outline.fill(0.5f);
    restartFlyOut();
    setLabelName("MultiOrder");
    factory = &GS_View_MultiOrder::create;
    initialize(0, 4, kOrderPorts, 0, nullptr, 7, kOrderColours, 1, kOrderGraphics, true);
}

// Unhooks from the client so that it keeps no pointer to a destroyed strip.
GS_View_MultiOrder::~GS_View_MultiOrder()
{
    if (client != nullptr) client->setOrderClient(nullptr);
}

GS_ViewControl* GS_View_MultiOrder::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_MultiOrder(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_MultiOrder::getTypeName() { return "MultiOrder"; }

// Values arriving on the ports are not used by this control.
void GS_View_MultiOrder::setParameterValue(std::int32_t, const void*) {}

void GS_View_MultiOrder::mouseWheel(std::int32_t, std::uint32_t) {}

// --- slots --------------------------------------------------------------------------------------

void GS_View_MultiOrder::layoutSlot(std::int32_t i)
{
    // Places slot i from its fractional position: x = bounds.x + 3.5 + (bounds.width - 6) *
    // position, so position 0.5 in a 206-wide strip lies 103.5 right of the left edge. Every slot
    // has the width (bounds.width - 36) / kSlotCount and the height minus one.
    if (i < 0 || i >= kSlotCount) return;
    const auto k = static_cast<std::size_t>(i);
    slotRect[k] = {bounds.x + 3.5f + (bounds.width - 6) * slotPosition[k], bounds.y + 0.5f,
                   (bounds.width - 36) / static_cast<float>(kSlotCount), bounds.height - 1};
}

void GS_View_MultiOrder::markPreviewDirty(std::int32_t i)
{
    // Out-of-range indices are ignored; timer() refetches a flagged preview.
    if (i >= 0 && i < kSlotCount) previewPending[static_cast<std::size_t>(i)] = true;
}

void GS_View_MultiOrder::setSelection(std::int32_t i)
{
    // An outside index leaves the selection as it is; otherwise the marker jumps along with it, so
    // no tween range remains.
    if (i < 0 || i >= kSlotCount) return;
    selectedSlot = markerSlot = i;
    invalidate();
}

void GS_View_MultiOrder::markBetween(std::int32_t a, std::int32_t b)
{
    // Marks only the slots strictly between the two ends: a = 1, b = 4 marks 2 and 3, and
    // neighbouring ends mark none.
    for (std::int32_t i = std::min(a, b) + 1; i < std::max(a, b); ++i) markPreviewDirty(i);
}

void GS_View_MultiOrder::restartFlyOut()
{
    // Each slot restarts at kFlyOutStart with its own column as target, so timer() spreads the
    // slots out from there; their previews are refetched as well.
    for (std::int32_t i = 0; i < kSlotCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        slotPosition[k] = kFlyOutStart;
        slotTarget[k] = columnPlace(i);
        markPreviewDirty(i);
    }
}

void GS_View_MultiOrder::boundsChanged()
{
    GS_ViewControl::boundsChanged();
    // Positions are fractions, so a new size needs only a fresh layout of every slot.
    for (std::int32_t i = 0; i < kSlotCount; ++i) layoutSlot(i);
}

void GS_View_MultiOrder::setVisible(bool visible, std::uint32_t layers, bool withSiblings)
{
    // The fly-out restarts on every visibility change, whether shown or hidden, before the base
    // applies it.
    restartFlyOut();
    GS_ViewControl::setVisible(visible, layers, withSiblings);
}

std::int32_t GS_View_MultiOrder::slotAt(const vec2& p) const
{
    // Edges count as inside, and the lowest index wins where slots overlap; -1 when no slot holds
    // the point.
    for (std::int32_t i = 0; i < kSlotCount; ++i) {
        const GS_Rect& r = slotRect[static_cast<std::size_t>(i)];
        if (r.x <= p.x && p.x <= r.x + r.width && r.y <= p.y && p.y <= r.y + r.height) return i;
    }
    return -1;
}

std::int32_t GS_View_MultiOrder::slotAcross(float x) const
{
    // Tests x only, over a span that excludes the left edge itself, so a drag above or below the
    // strip still finds a column.
    for (std::int32_t i = 0; i < kSlotCount; ++i) {
        const GS_Rect& r = slotRect[static_cast<std::size_t>(i)];
        if (r.x < x && x - r.x < r.width) return i;
    }
    return -1;
}

// --- the client ---------------------------------------------------------------------------------

void GS_View_MultiOrder::attachClient(GS_View_Multipoint* next)
{
    // The field is cleared before the former client is told, so any call back into this strip
    // during setOrderClient already sees no client.
    if (GS_View_Multipoint* former = client) {
        client = nullptr;
        former->setOrderClient(nullptr);
    }
    client = next;
    // A new client, or none, makes every preview stale.
    for (std::int32_t i = 0; i < kSlotCount; ++i) markPreviewDirty(i);
    if (client != nullptr) client->setOrderClient(this);
}

void GS_View_MultiOrder::clientDetached(GS_View_Multipoint* former)
{
    // Only the current client can clear the link; a report from any other control is ignored.
    if (former != nullptr && former == client) client = nullptr;
}

void GS_View_MultiOrder::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // A visibility message from the client moves the selection to the slot its argument names;
    // setSelection drops an out-of-range one. Every message still reaches the base.
    if (message == GS_Message::kVisibilityChanged && client != nullptr && sender == static_cast<GS_Object*>(client))
        setSelection(argument);
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_View_MultiOrder::setProperty(const char* key, std::int32_t index, const char* value)
{
    GS_ViewControl::setProperty(key, index, value);
    // Only "clientmultipoint" is handled here. The name is searched from the root control, and a
    // control of another type counts as not found: the former client is then detached and the
    // message printed.
    if (key == nullptr || value == nullptr || std::strcmp(key, "clientmultipoint") != 0) return;
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    auto* named = root != nullptr ? dynamic_cast<GS_View_Multipoint*>(findChildByName(root, value)) : nullptr;
    attachClient(named);
    if (named == nullptr) {
        GS_STD::printf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(), value);
    }
}

void GS_View_MultiOrder::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    // The link is written only while a client exists, as a "clientmultipoint" record that
    // setProperty reads back.
    if (file == nullptr || client == nullptr) return;
    const std::string record = propertyRecord(getName(), "clientmultipoint", 1, client->getName());
    std::fwrite(record.data(), 1, record.size(), file);
}

// --- the mouse ----------------------------------------------------------------------------------

bool GS_View_MultiOrder::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    const vec2 p = *where;
    lastMouse = p;
    const std::int32_t hit = slotAt(p);

    // Control on a slot other than the selected one opens the slot menu and keeps the slot in
    // clickedSlot for handleMenuCommand; otherwise the press carries on below.
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        clickedSlot = hit;
        if (hit >= 0 && hit != selectedSlot && viewMan != nullptr) {
            viewMan->beginMenu(this, where, 0);
            viewMan->addMenuItem(0, slotCommandId(kMorph), "Morph", nullptr, 0, nullptr);
            viewMan->addMenuItem(0, slotCommandId(kDuplicate), "Duplicate", nullptr, 0, nullptr);
            viewMan->addMenuItem(0, slotCommandId(kExchange), "Exchange", nullptr, 0, nullptr);
            // The press counts as taken only when the menu reports a choice.
            return viewMan->runMenu(0, 0) != 0;
        }
    }

    // Option and Command together copy the selected slot's wave onto the pressed slot.
    constexpr std::uint32_t kCopyGesture = GS_Modifiers::kOption | GS_Modifiers::kCommand;
    if ((modifiers & kCopyGesture) == kCopyGesture) {
        // A plain copy: the press ends here, so no drag follows it.
        if (hit >= 0 && client != nullptr) {
            client->copyWave(selectedSlot, hit);
            // The client reports none of the strip's own edits: the copy's cell shows it.
            markPreviewDirty(hit);
        }
        return false;
    }

    // markerSlot keeps the selection from before the press, for the Command branch.
    dragMode = kNoDrag;
    markerSlot = selectedSlot;
    if (hit >= 0) {
        selectedSlot = hit;
        if (client != nullptr) client->selectWave(hit);
        invalidate();
    }
    if ((modifiers & GS_Modifiers::kCommand) != 0) {
        // The marker stays on the slot selected before the click: the range from there to
        // the pointer is what a release morphs.
        dragMode = kChoosingMorph;
        return true;
    }
    // Any other press moves the marker along with the new selection, so no tween range shows.
    markerSlot = selectedSlot;
    if ((modifiers & GS_Modifiers::kOption) != 0) {
        dragMode = kMoving;
        // Released without a drag, the slot lands on its own column.
        dropSlot = selectedSlot;
        const auto s = static_cast<std::size_t>(selectedSlot);
        slotTarget[s] = slotPosition[s];  // the dragged slot no longer glides by itself
    }
    return true;
}

void GS_View_MultiOrder::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    const vec2 p = *where;
    const std::int32_t across = slotAcross(p.x);
    // Over no slot, under falls back to the current selection, so the gaps between slots never
    // clear it.
    const std::int32_t under = across >= 0 ? across : selectedSlot;
    switch (dragMode) {
    // A plain drag sweeps the selection, and the marker with it, along the slots under the
    // pointer.
    case kNoDrag:
        if (under != selectedSlot) {
            selectedSlot = markerSlot = under;
            invalidate();
            if (client != nullptr) client->selectWave(under);
        }
        break;
    case kChoosingMorph:
        // The marker is left alone, so the tween range grows between it and the pointer.
        if (under != selectedSlot) {
            selectedSlot = under;
            if (client != nullptr) client->selectWave(under);
            invalidate();
        }
        break;
    case kMoving: {
        const auto s = static_cast<std::size_t>(selectedSlot);
        GS_Rect& dragged = slotRect[s];
        // Moves the slot by the pointer's horizontal travel since the last event, held between the
        // strip's left edge and the place where the slot's right edge meets the strip's right
        // edge.
        const float right = bounds.x + bounds.width - dragged.width;
        dragged.x = std::max(bounds.x, std::min(dragged.x + (p.x - lastMouse.x), right));
        // The column under the dragged slot's centre; a strip without width has one column.
        const float column =
            bounds.width > 0 ? (dragged.width / 2 + dragged.x - bounds.x) * kSlotCount / bounds.width : 0.0f;
        // A centre left of the strip gives column 0, and one past the right gives the last column.
        dropSlot = column >= 0 ? std::min(static_cast<std::int32_t>(column), kSlotCount - 1) : 0;
        // The other slots fill the columns in their order and leave the drop column free.
        std::int32_t next = 0;
        // Example: dragging slot 1 over drop column 3 gives slot 0 column 0, slot 2 column 1, slot
        // 3 column 2 and slot 4 column 4; timer() then glides them to open the gap.
        for (std::int32_t i = 0; i < kSlotCount; ++i) {
            if (i == selectedSlot) continue;
            if (next == dropSlot) ++next;
            slotTarget[static_cast<std::size_t>(i)] = columnPlace(next++);
        }
        invalidate();
        break;
    }
    default: break;
    }
    lastMouse = p;
}

void GS_View_MultiOrder::finishMove()
{
    const std::int32_t s = selectedSlot;
    const std::int32_t d = dropSlot;
    const auto from = static_cast<std::size_t>(s);
    // The dragged slot's released place as a fraction of the strip, read before the arrays shift.
    const float dropped = bounds.width > 0 ? (slotRect[from].x - bounds.x) / bounds.width : 0.0f;
    const std::array<float, kPreviewPoints> outline = preview[from];
    auto shift = [&](std::int32_t to, std::int32_t source) {
        const auto k = static_cast<std::size_t>(to);
        const auto j = static_cast<std::size_t>(source);
        slotPosition[k] = slotPosition[j];
        slotTarget[k] = slotTarget[j];
        preview[k] = preview[j];
    };
    // Closes the gap by shifting the slots between start and drop one place toward the start:
    // moving 1 to 3 copies 2 into 1 and 3 into 2, and then 3 takes the saved outline and the
    // released place.
    if (s < d)
        for (std::int32_t k = s; k < d; ++k) shift(k, k + 1);
    else
        for (std::int32_t k = s; k > d; --k) shift(k, k - 1);
    // The client reorders its waves the same way, so preview k keeps showing wave k.
    if (client != nullptr) {
        client->moveWave(s, d);
        client->selectWave(d);
    }
    selectedSlot = markerSlot = d;
    const auto to = static_cast<std::size_t>(d);
    preview[to] = outline;
    slotPosition[to] = dropped;
    // Every target returns to its own column; the shifted slots glide there from their current
    // places.
    for (std::int32_t i = 0; i < kSlotCount; ++i) {
        slotTarget[static_cast<std::size_t>(i)] = columnPlace(i);
        layoutSlot(i);
    }
    invalidate();
}

void GS_View_MultiOrder::mouseUp(vec2*, std::uint32_t)
{
    if (dragMode == kMoving) {
        finishMove();
    } else if (dragMode == kChoosingMorph) {
        // The marker waits one tick and then walks toward the selection in timer(), so the tween
        // range shrinks. Only the previews strictly between the two ends are refetched.
        markerCountdown = 2;
        if (client != nullptr) {
            client->morphWaves(markerSlot, selectedSlot);
            markBetween(markerSlot, selectedSlot);
        }
    }
    // Every release ends the gesture, whatever mode it had.
    dragMode = kNoDrag;
}

// --- menus --------------------------------------------------------------------------------------

bool GS_View_MultiOrder::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // An index of 0 is taken as handled and does nothing.
    if (index == 0) return true;
    if (item == nullptr) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    const std::int32_t command = item->id.command();
    const std::int32_t entry = item->id.argument();

    if (menuValue == 0 && command == kOwnCommand && entry >= kMorph && entry <= kExchange) {
        // The slot menu from mouseDown does nothing when clickedSlot is out of range, as after a
        // press between slots.
        if (clickedSlot < 0 || clickedSlot >= kSlotCount) return true;
        switch (entry) {
        case kMorph:
            // Morphs from the clicked slot to the selected one; the marker starts at the clicked
            // slot, so the tween range shrinks toward the selection.
            markerCountdown = 2;
            markerSlot = clickedSlot;
            if (client != nullptr) {
                client->morphWaves(clickedSlot, selectedSlot);
                markBetween(clickedSlot, selectedSlot);
            }
            break;
        case kDuplicate:
            if (client != nullptr) {
                client->copyWave(selectedSlot, clickedSlot);
                markPreviewDirty(clickedSlot);
            }
            break;
        default:
            // Exchange calls moveWave from the selected slot to the clicked one, and both previews
            // are refetched.
            if (client != nullptr) {
                client->moveWave(selectedSlot, clickedSlot);
                markPreviewDirty(selectedSlot);
                markPreviewDirty(clickedSlot);
            }
            break;
        }
        invalidate();
        return true;
    }

    if (menuValue == kEditMenuValue && command == kOfferCommand) {
        // Only wave editors answer the offer this strip sends; anything else is not its client.
        auto* offered = dynamic_cast<GS_View_Multipoint*>(static_cast<GS_ViewControl*>(item->userData));
        if (offered != nullptr) {
            attachClient(offered);
            invalidate();
            return true;
        }
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

bool GS_View_MultiOrder::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // Without a header the items are added to a menu the caller builds and runs; with one, this
    // call runs the menu itself.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t clients = viewMan->addSubMenu(0, "Attach MultiPoint", nullptr, false);
    // The submenu lists the MultiPoint controls, with the current client passed along.
    offerControlsOfType(*this, clients, "MultiPoint", client);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

// --- the timer ----------------------------------------------------------------------------------

void GS_View_MultiOrder::timer()
{
    bool moved = false;
    for (std::int32_t i = 0; i < kSlotCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A slot already at its target is neither moved nor laid out again, which leaves a slot
        // dragged with Option where the mouse put it.
        if (slotPosition[k] == slotTarget[k]) continue;
        const float d = slotTarget[k] - slotPosition[k];
        const float size = std::fabs(d);
        // Glides by 40% of the distance while it exceeds 0.01, then in steps of 0.005, then snaps:
        // from 0 toward 0.25, the first two ticks reach 0.1 and 0.16.
        if (size > 0.01f) slotPosition[k] += 0.4f * d;
        else if (size >= 0.005f) slotPosition[k] += std::copysign(0.005f, d);
        else slotPosition[k] = slotTarget[k];
        layoutSlot(i);
        moved = true;
    }

    // The marker walks only while no gesture is running.
    if (dragMode == kNoDrag && markerSlot != selectedSlot) {
        const std::int32_t before = markerCountdown--;
        if (before <= 1) {
            const std::int32_t n = std::abs(selectedSlot - markerSlot);
            // The wait shrinks with the distance: one slot away gives 2, a step every other tick,
            // and two or more give 1 or 0, a step every tick. n is never 0, because the marker
            // differs from the selection here.
            markerCountdown = (3 / n + 1) / 2;
            markerSlot += selectedSlot > markerSlot ? 1 : -1;
            invalidate();
        }
    }

    if (client != nullptr) {
        // Only the first stale preview is fetched each tick, and its flag is cleared even when the
        // client returns no values.
        const auto pending = std::find(previewPending.begin(), previewPending.end(), true);
        if (pending != previewPending.end()) {
            const auto c = static_cast<std::size_t>(pending - previewPending.begin());
            if (const float* values = client->getWavePreview(static_cast<std::int32_t>(c), kPreviewPoints)) {
                for (std::size_t j = 0; j < kPreviewPoints; ++j) {
                    const float v = std::isfinite(values[j]) ? values[j] : 0.0f;
                    // A value of 1 lands 0.1 of the cell's height from the top, -1 lands at 0.9,
                    // and a non-finite value lands in the middle.
                    preview[c][j] = 0.5f - 0.4f * v;
                }
            }
            *pending = false;
            invalidate();
        }
    }
    // Movement without a fresh preview still needs a redraw.
    if (moved) invalidate();
}

// --- drawing ------------------------------------------------------------------------------------

void GS_View_MultiOrder::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (GS_Graphic* g = graphics[kBackgroundGraphic]) g->drawSimple(context, bounds, 1.0f);
    // An empty colour slot falls back to the view manager's named colour; draw uses only the
    // background and the three border colours.
    auto colourOf = [this](MultiOrderColour slot) -> GS_Colour* {
        if (colours[slot] != nullptr) return colours[slot];
        return viewMan != nullptr ? viewMan->findColour(kFallbackColours[slot]) : nullptr;
    };
    const std::int32_t lo = std::min(selectedSlot, markerSlot);
    const std::int32_t hi = std::max(selectedSlot, markerSlot);
    auto drawSlot = [&](std::int32_t i) {
        const GS_Rect& r = slotRect[static_cast<std::size_t>(i)];
        if (GS_Colour* fill = colourOf(kMultiOrderBackground)) {
            context->setColour(fill);
            context->fillRect(r);
        }
        // The selected slot gets the select border, and the other slots from the marker to the
        // selection, the marker included, get the tween border.
        const MultiOrderColour line =
            i == selectedSlot ? kSelectBorder : (i >= lo && i <= hi ? kTweenBorder : kMultiOrderBorder);
        GS_Colour* stroke = colourOf(line);
        // Without a border colour the outline is skipped as well.
        if (stroke == nullptr) return;
        context->setColour(stroke);
        context->strokeRect(r, 1.0f);
        const auto& outline = preview[static_cast<std::size_t>(i)];
        // The preview points are spread evenly across the cell inside a one-pixel margin, and the
        // outline values scale the inner height.
        auto point = [&](std::size_t k) {
            return vec2{r.x + 1 + static_cast<float>(k) * (r.width - 2) / (kPreviewPoints - 1),
                        r.y + 1 + outline[k] * (r.height - 2)};
        };
        for (std::size_t k = 1; k < kPreviewPoints; ++k) context->drawLine(point(k - 1), point(k), 0.5f);
    };
    // The selected slot is drawn last, so its border lies over any neighbour it overlaps while
    // being moved.
    for (std::int32_t i = 0; i < kSlotCount; ++i)
        if (i != selectedSlot) drawSlot(i);
    drawSlot(selectedSlot);
}
