/*
 * Makes a hotspot write a draft help page to the log when clicked. mouseDown writes the page's
 * frame and broadcasts kWriteHotspotHTML through the parent panel three times, once for each part,
 * and receiveMessage routes each broadcast to writePart. The broadcasts go out in a fixed order,
 * style rules then image map entries then tooltips, each inside the frame text that mouseDown
 * writes around it.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_Hotspot.h"

#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_STD.h"

#include <string>

// Where the help pages' images live; one value for the whole page.
#ifndef GS_HELP_IMAGE_SERVER
#define GS_HELP_IMAGE_SERVER "https://nolt.example"
#endif

namespace {

const FixedString32 kHotspotGraphics[] = {"HotSpotBackground"};
constexpr const char* kImageFolder = GS_HELP_IMAGE_SERVER "/template-joomla/templates/Ostrelle/images/";
// Every registered object hears the page's messages (type mask 0).
constexpr std::uint32_t kEveryObject = 0;

// Null when the parent is not a control; the control passed in must not be null.
GS_ViewControl* parentOf(GS_ViewControl* control) { return dynamic_cast<GS_ViewControl*>(control->parent); }

}  // namespace

GS_View_Hotspot::GS_View_Hotspot(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Hotspot");
    factory = &GS_View_Hotspot::create;
    initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 1, kHotspotGraphics, false);
}

GS_ViewControl* GS_View_Hotspot::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_Hotspot(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Hotspot::getTypeName() { return "Hotspot"; }

void GS_View_Hotspot::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Only the page-writing message is handled here; every other message goes to the base.
    if (message == GS_Message::kWriteHotspotHTML) {
        writePart(argument);
        return;
    }
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

bool GS_View_Hotspot::mouseDown(vec2*, std::uint32_t)
{
    GS_ViewControl* panel = parentOf(this);
    // The image map takes the panel's size, or the hotspot's own bounds when it has no control
    // parent.
    const GS_Rect* image = panel != nullptr ? panel->getBounds() : &bounds;
    const char* imageName = getName();
    // The image name is the name of the panel's first graphic when there is one, otherwise this
    // hotspot's control name.
    if (panel != nullptr)
        if (GS_Graphic* g = panel->getGraphic(0)) imageName = g->getName();

    GS_STD::printf("<HTML><HEAD></HEAD><BODY>");
    GS_STD::printf("<style type=\"text/css\">");
    GS_STD::printf("DIV.image_map {display:block; width:%dpx; height:%dpx; background:url(%s%s.jpg); "
                   "position:relative; margin:2px auto 2px auto;}",
                   static_cast<std::int32_t>(image->width), static_cast<std::int32_t>(image->height), kImageFolder,
                   imageName);
    GS_STD::printf("a.HotSpot { display:block;width: 24px; height: 24px; background:url(%sHotSpot.png); "
                   "padding-top:2px; overflow:visible; }",
                   kImageFolder);
    // The panel hands each message to every registered object but itself: every hotspot of the
    // editor, this one included, writes its part.
    if (panel != nullptr) panel->sendToHost(kEveryObject, GS_Message::kWriteHotspotHTML, kStyleRule, nullptr);
    GS_STD::printf("</style>");
    GS_STD::printf("<DIV class=\"image_map\">");
    // These broadcasts need a control parent; without one the page holds only its frame, not even
    // this hotspot's own parts.
    if (panel != nullptr) panel->sendToHost(kEveryObject, GS_Message::kWriteHotspotHTML, kImageMapEntry, nullptr);
    GS_STD::printf("</DIV>");
    if (panel != nullptr) panel->sendToHost(kEveryObject, GS_Message::kWriteHotspotHTML, kTooltip, nullptr);
    return true;
}

void GS_View_Hotspot::writePart(std::int32_t part)
{
    const char* name = getName();
    switch (part) {
    case kStyleRule: {
        // Positions are relative to the hotspot's parent panel: bounds.x 130 under a panel at x
        // 100 gives left 30. Without a control parent they stay absolute.
        float left = bounds.x;
        float top = bounds.y;
        if (GS_ViewControl* panel = parentOf(this)) {
            left -= panel->getBounds()->x;
            top -= panel->getBounds()->y;
        }
        // The casts truncate coordinates and sizes to whole pixels.
        GS_STD::printf("#hotspot_%s { display:block; left: %dpx; top: %dpx; width: %dpx; height: %dpx; "
                       "padding-top:2px; overflow:hidden; position:absolute;}",
                       name, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                       static_cast<std::int32_t>(bounds.width), static_cast<std::int32_t>(bounds.height));
        break;
    }
    case kImageMapEntry:
        // The entry's rel names the tooltip container that kTooltip writes under the same control
        // name, and that name links the two.
        GS_STD::printf("\t<DIV id=\"hotspot_%s\"><a class=\"HotSpot\" rel=\"{content:'tipContainer_%s',position:-1}\">"
                       "</a></DIV>",
                       name, name);
        break;
    case kTooltip:
        GS_STD::printf("\t<DIV id=\"tipContainer_%s\" class=\"tipContainer\">", name);
        GS_STD::printf("\t\t<H3>%s</H3>", name);
        GS_STD::printf("\t\tsome text about %s", name);
        GS_STD::printf("\t</DIV>");
        break;
    default: break;
    }
}

void GS_View_Hotspot::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (GS_Graphic* g = graphics[0]) g->drawSimple(context, bounds, 1.0f);
}
