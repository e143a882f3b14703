/*
 * Implements the surface marker. It registers one graphic and three script properties, paints that
 * graphic over the parent's bounds, and owns an offscreen buffer it deletes on destruction.
 * addOffScreenContext creates the buffer at the parent's size; until then getOffscreenContext
 * answers null. boundsChanged refits that buffer to the parent through fitOffscreenBuffer, keeping
 * its current scale.
 */
#include "GS_View/Controls/panes/GS_View_Surface.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>

namespace {

const FixedString32 kSurfaceGraphics[] = {"SurfaceBackground"};
const FixedString32 kCompositingNames[] = {"switch blendmode", "offscreen buffer", "live drawing", ""};

}  // namespace

void fitOffscreenBuffer(GS_Context* buffer, const GS_Rect& area, float scale)
{
    // NaN, zero, negative and infinite scales fall back to 1, so the pixel sizes below stay
    // finite; the negated comparison also catches NaN.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    const std::int32_t w = GS_ViewMan::offscreenPixels(area.width * scale);
    const std::int32_t h = GS_ViewMan::offscreenPixels(area.height * scale);
    // The buffer is resized only when its pixel size differs.
    if (buffer->getWidth() != w || buffer->getHeight() != h) buffer->setSize(w, h);
    buffer->setScale(scale);
    // The origin is scaled with the content: an area at x 100 with scale 2 gives origin -200, so
    // view x 100 lands on buffer pixel 0.
    buffer->setOrigin(-area.x * scale, -area.y * scale);
}

GS_View_Surface::GS_View_Surface(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Surface");
    factory = &GS_View_Surface::create;
    initialize(kSurfaceBit, 0, nullptr, 0, nullptr, 0, nullptr, 1, kSurfaceGraphics, false);
}

GS_View_Surface::~GS_View_Surface() { delete offscreenContext; }

GS_ViewControl* GS_View_Surface::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_Surface(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Surface::getTypeName() { return "Surface"; }

std::int32_t GS_View_Surface::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kInteger, "BlendMode", blendModeNames, &blendMode, 0, 12, 0);
    table[1] = propertyRow(GS_PropertyKind::kInteger, "compositing", kCompositingNames, &compositing, 0, 2, 0);
    table[2] = propertyRow(GS_PropertyKind::kBool, "keepOffscreenCached", nullptr, &keepOffscreenCached, 0, 1, 1);
    return 3;
}

GS_Rect GS_View_Surface::getPaintBounds()
{
    auto* above = dynamic_cast<GS_ViewControl*>(parent);
    return above != nullptr ? *above->getBounds() : bounds;
}

void GS_View_Surface::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (GS_Graphic* graphic = graphics[0]) graphic->drawSimple(context, getPaintBounds(), 0);
}

GS_Context* GS_View_Surface::getOffscreenContext() { return offscreenContext; }

void GS_View_Surface::addOffScreenContext()
{
    auto* above = dynamic_cast<GS_ViewControl*>(parent);
    if (above == nullptr || viewMan == nullptr) {
        GS_STD::printf("GS_View_Surface::addOffScreenContext() with parent NULL");
        return;
    }
    const GS_Rect area = *above->getBounds();
    // The old buffer is deleted first, so a second call replaces it without leaking.
    delete offscreenContext;
    offscreenContext = viewMan->createContext(&area);
    if (offscreenContext != nullptr) offscreenContext->setOrigin(-area.x, -area.y);
    // A new buffer holds nothing yet, so the group must be painted into it again.
    rendered = false;
}

void GS_View_Surface::boundsChanged()
{
    auto* above = dynamic_cast<GS_ViewControl*>(parent);
    // Without a buffer or a parent, nothing is refitted.
    if (offscreenContext != nullptr && above != nullptr)
        fitOffscreenBuffer(offscreenContext, *above->getBounds(), offscreenContext->getScale());
}
