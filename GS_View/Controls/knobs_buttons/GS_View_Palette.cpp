/*
 * Shows the command list of the client in link slot 0 as a row or column of squares, and passes
 * clicks on those squares back to that client. Each draw calls updateItems, which copies the
 * client's shown entries into a fixed array of 16 and lays out one square per entry. The
 * GS_ClientLink member joins and drops clients, builds their submenu, and reads and writes the
 * "client" script records. Destruction messages from linked controls are routed to the link so
 * that a vanished client is forgotten.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_Palette.h"

#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstring>

namespace {

// Names of the four colour slots, in the order of the Colour enum that indexes colours.
const FixedString32 kPaletteColours[] = {"Background", "Border", "Highlite", "Text"};
const FixedString32 kPaletteGraphics[] = {"PaletteBackground", "PaletteMin", "PaletteMax"};

// Texts handed to the client link for its menu and messages; the last is a printf format that
// takes two counts.
constexpr GS_ClientLinkTexts kPaletteLinkTexts{
    "Palette", "NULL -> iPaletteClient* client = dynamic_cast<iPaletteClient*>( inClient );", "Palette Clients",
    "Palette_MenuMaker visitied %d controls, found %d Palettes"};

// Entries of kinds 1 and 2 are clickable; an entry of any other kind is drawn, but a click on it
// does nothing.
bool sendsCommand(const GS_PaletteItem& item) { return item.kind == 1 || item.kind == 2; }

}  // namespace

// The link is given the client's palette member, which it writes when a client is joined or
// dropped.
GS_View_Palette::GS_View_Palette(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), GS_ControlObserver(owner), link(this, &iPaletteClient::palette, kPaletteLinkTexts)
{
    setLabelName("Palette");
    factory = &GS_View_Palette::create;
    initialize(0, 0, nullptr, 0, nullptr, 4, kPaletteColours, 3, kPaletteGraphics, false);
}

GS_View_Palette::~GS_View_Palette() { link.detachAll(); }

GS_ViewControl* GS_View_Palette::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Palette(owner, *rect); }

const char* GS_View_Palette::getTypeName() { return "Palette"; }

std::int32_t GS_View_Palette::getProperties(GS_PropertyDescriptor* table)
{
    // A null table gets a count of 0; otherwise the single Vertical row is written, bound to the
    // vertical field with range 0 to 1.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kBool, "Vertical", nullptr, &vertical, 0, 1, 1, 1);
    return 1;
}

// --- clients -------------------------------------------------------------------------------------------

void GS_View_Palette::connectClient(iPaletteClient* client, bool connect) { link.connect(client, connect); }

bool GS_View_Palette::isClientConnected(iPaletteClient* client) { return link.isConnected(client); }

void GS_View_Palette::controlDestroyed(GS_ViewControl* control) { link.forget(control, false); }

void GS_View_Palette::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // If the vanished sender was a linked client, the palette redraws; the message reaches the
    // base in every case.
    if (message == GS_Message::kControlGone && link.forget(sender, true)) invalidate();
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_View_Palette::updateItems()
{
    // Without a client in slot 0, the old entries stay and only a redraw is asked for.
    if (iPaletteClient* client = link.client(0)) {
        const GS_PaletteItem* list = client->getPalette();
        itemCount = 0;
        // Squares take the cross-axis size: in a vertical palette 20 wide, each entry is 20 by 20
        // and the next starts 20 further along y.
        const float side = vertical ? bounds.width : bounds.height;
        float x = bounds.x;
        float y = bounds.y;
        // The walk stops at a null list, at the code-0 end entry or after 16 copies; hidden
        // entries use neither a square nor a slot.
        for (const GS_PaletteItem* item = list; item != nullptr && item->code != 0 && itemCount < kMaxItems; ++item) {
            if (!item->shown) continue;
            items[itemCount] = *item;
            // A client's texts need not end inside their fields.
            items[itemCount].label[sizeof items[itemCount].label - 1] = '\0';
            items[itemCount].name[sizeof items[itemCount].name - 1] = '\0';
            itemRects[itemCount] = {x, y, side, side};
            ++itemCount;
            if (vertical) y += side;
            else x += side;
        }
    }
    invalidate();
}

// --- mouse ---------------------------------------------------------------------------------------------

bool GS_View_Palette::mouseDown(vec2* where, std::uint32_t)
{
    iPaletteClient* client = link.client(0);
    // Returns false without a client or point; otherwise the click counts as handled even when it
    // hits no square.
    if (client == nullptr || where == nullptr) return false;
    // Each square under the point sends its code with the opposite of its on state, so the client
    // toggles it; edges are inclusive, so a point on a shared border lies in both squares.
    for (std::int32_t i = 0; i < itemCount; ++i) {
        const GS_Rect& r = itemRects[i];
        const bool inside = where->x >= r.x && where->x <= r.x + r.width && where->y >= r.y && where->y <= r.y + r.height;
        // The client may rebuild its list (and this one) from inside the command.
        if (inside && sendsCommand(items[i])) client->paletteCommand(items[i].code, !items[i].on);
    }
    return true;
}

void GS_View_Palette::mouseDoubleClick(vec2*, std::uint32_t) {}
void GS_View_Palette::mouseDrag(vec2*, std::uint32_t) {}
void GS_View_Palette::mouseUp(vec2*, std::uint32_t) {}
void GS_View_Palette::mouseWheel(std::int32_t, std::uint32_t) {}
void GS_View_Palette::timer() {}

// --- menus ---------------------------------------------------------------------------------------------

bool GS_View_Palette::buildEditMenu(vec2* where, bool withHeader)
{
    return link.buildEditMenu(viewMan, where, withHeader);
}

bool GS_View_Palette::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Header rows and clicks without an item are taken as handled with no action; client-submenu
    // choices go to the link before the base sees them.
    if (index == 0 || item == nullptr) return true;
    if (link.clientMenuCommand(viewMan, menuValue, item)) return true;
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing -------------------------------------------------------------------------------------------

void GS_View_Palette::draw(GS_Context* context)
{
    // The list is refreshed before the null-context check, so entries update even when nothing is
    // drawn.
    updateItems();
    if (context == nullptr) return;
    if (GS_Graphic* back = graphics[kPaletteBackground]) back->drawSimple(context, bounds, 1.0f);
    drawPlainBox(context, bounds, colours[kBackground], colours[kBorder]);
    for (std::int32_t i = 0; i < itemCount; ++i) {
        // An on entry is filled with the highlight colour before its label, so the label stays on
        // top.
        if (items[i].on && colours[kHighlite] != nullptr) {
            context->setColour(colours[kHighlite]);
            context->fillRect(itemRects[i]);
        }
        if (GS_Colour* text = colours[kText]) {
            context->setFontSize(8);
            context->setColour(text);
            context->drawText(items[i].label, itemRects[i], 1, 1);
        }
    }
}

// --- GUI Script ----------------------------------------------------------------------------------------

void GS_View_Palette::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    link.writeRecords(file, getName());
}

void GS_View_Palette::setProperty(const char* key, std::int32_t index, const char* value)
{
    // A client record that the link accepts stops here; any other key, or a record the link
    // refuses, goes to the base.
    if (key != nullptr && std::strcmp(key, "client") == 0 && link.readRecord(viewMan, value)) return;
    GS_ViewControl::setProperty(key, index, value);
}
