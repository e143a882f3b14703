/*
 * Applies a fixed chain of whole-buffer adjustments to the pane's context, each skipped at its
 * neutral value, and ends with an overlay fill and an alpha scale. paint checks the paint bounds
 * against the clip, finds the target context and hands it to applyTo, then lets the base class
 * paint.
 */
#include "GS_View/Controls/shading/GS_View_StandardFilter.h"

#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_NameTables.h"

namespace {

const FixedString32 kOverlaySlot[] = {"Overlay"};

}  // namespace

GS_View_StandardFilter::GS_View_StandardFilter(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_View_GraphicFilter(owner, rect, "StandardFilter", &GS_View_StandardFilter::create, kOverlaySlot)
{
}

GS_ViewControl* GS_View_StandardFilter::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_StandardFilter(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_StandardFilter::getTypeName() { return "StandardFilter"; }

std::int32_t GS_View_StandardFilter::getProperties(GS_PropertyDescriptor* table)
{
    // A null table gives 0; otherwise ten rows are written, and the blend mode is an index from 0
    // to 12 into blendModeNames.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "alpha", nullptr, &alpha, 0, 1, 1, 0.01f);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "brightness", nullptr, &brightness, -1, 1, 0, 0.01f);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "contrast", nullptr, &contrast, -1, 1, 0, 0.01f);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "gamma", nullptr, &gamma, 0, 2, 1, 0.01f);
    table[4] = propertyRow(GS_PropertyKind::kFloat, "noise", nullptr, &noise, 0, 1, 0, 0.01f);
    table[5] = propertyRow(GS_PropertyKind::kFloat, "gauss", nullptr, &gauss, 1, 10, 1, 0.05f);
    table[6] = propertyRow(GS_PropertyKind::kFloat, "hue", nullptr, &hue, -1, 1, 0, 0.01f);
    table[7] = propertyRow(GS_PropertyKind::kFloat, "saturation", nullptr, &saturation, -1, 1, 0, 0.01f);
    table[8] = propertyRow(GS_PropertyKind::kFloat, "value", nullptr, &value, -1, 1, 0, 0.01f);
    table[9] = propertyRow(GS_PropertyKind::kInteger, "Colour BlendMode", blendModeNames, &blendMode, 0, 12, 0);
    return 10;
}

void GS_View_StandardFilter::paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings)
{
    if (applies(getPaintBounds(), clip)) {
        if (GS_Context* target = contextOfPaintOrParent(context)) {
            // A target without a pixel buffer is only logged, once.
            if (target->getBuffer() == nullptr) {
                nullLine.log("Standard on NULL");
            } else {
                applyTo(target);
            }
        }
    }
    GS_ViewControl::paint(context, clip, drawIt, overlays, withSiblings);
}

void GS_View_StandardFilter::applyTo(GS_Context* target)
{
    startLine.log("start standard");
    // Blur runs after tone and gamma and before noise, so the noise is not blurred; alpha comes
    // last so it also scales the overlay.
    if (brightness != 0 || contrast != 0) target->adjustBrightnessContrast(brightness, contrast);
    if (gamma != 1) target->applyGamma(gamma);
    if (gauss > 1) target->gaussBlur(gauss);
    // The second argument comes from the position; bounds at (10, 20) give 20010, so filters at
    // different places pass different values.
    if (noise > 0) target->addNoise(noise, bounds.x + 1000 * bounds.y);
    // hue from −1 to 1 is passed as −360 to 360, so 0.5 goes in as 180.
    if (hue != 0 || saturation != 0 || value != 0) target->adjustHSV(hue * 360, saturation, value, 0);
    if (GS_Colour* overlay = colours[0]) {
        // The context's blend mode is saved and restored so that only the overlay fill uses
        // blendMode.
        const std::int32_t saved = target->getBlendMode();
        target->setBlendMode(blendMode);
        originLine.log("useContext->originX %f", target->getOrigin().x);
        // The overlay covers the whole paint bounds as a four-corner path, not only the clip.
        const GS_Rect area = getPaintBounds();
        vec2 corners[4] = {{area.x, area.y}, {area.x + area.width, area.y}, {area.x + area.width, area.y + area.height},
                           {area.x, area.y + area.height}};
        target->fillPathWithPaint(corners, 4, overlay);
        target->setBlendMode(saved);
    }
    if (alpha < 1) target->multiplyAlpha(alpha);
    finishLine.log("finish standard");
}
