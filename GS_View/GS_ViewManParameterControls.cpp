// A plain editor page for one engine module, made without any GUI Script.
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>

namespace {

constexpr float kMargin = 12;
constexpr float kRowGap = 24;
constexpr std::uint32_t kSkippedFlags = GS_ParamFlags::hidden | GS_ParamFlags::presetOnly;
constexpr std::uint64_t kLabelPlacementBits = 0x3f00;

}  // namespace

void GS_ViewMan::createParameterControls(GS_ViewControl* container, std::int32_t moduleIndex)
{
    if (container == nullptr || editorInterface == nullptr || registrar == nullptr) return;
    const std::int32_t n = editorInterface->getNumParameters();
    // The control made last of each type: the next one of that type copies it.
    GS_ViewControl* lastKnob = nullptr;
    GS_ViewControl* lastButton = nullptr;
    GS_ViewControl* lastDisplay = nullptr;
    const float maxX = container->getBounds()->width - kMargin;
    float x = kMargin;
    float y = kMargin;
    float rowHeight = 0;  // the tallest control so far: every new row advances by it

    for (std::int32_t i = 0; i < n; ++i) {
        GS_STD::printf("ParamID %d", i);
        GS_parameter* info = editorInterface->getParamInfo(i, false);
        if (info == nullptr || (info->flags & kSkippedFlags) != 0 || info->moduleID != moduleIndex) continue;
        GS_STD::printf("Parameter %s", info->shortName);

        const std::int32_t kind = kindOf(*info);
        const char* typeName = nullptr;
        GS_ViewControl** last = nullptr;
        if (kind == k_float || kind == k_xy) {
            typeName = "Knob";
            last = &lastKnob;
        } else if (kind == k_int && info->minValue == 0 && info->maxValue == 1) {
            typeName = "Button On-Off";
            last = &lastButton;
        } else if (kind == k_int) {
            typeName = "Display";
            last = &lastDisplay;
        } else {
            continue;
        }
        const GS_ControlTypeRecord* type = registrar->findType(typeName);
        if (type == nullptr) continue;
        const float w = type->defaultWidth;
        const float h = type->defaultHeight;
        if (x + w > maxX) {
            x = kMargin;
            y += rowHeight + kRowGap;
        }

        GS_ViewControl* control = nullptr;
        if (*last != nullptr) {
            control = (*last)->clone(false, container, 0, 0);
            if (control != nullptr)
                control->moveBy(false, false, x - control->getRelativeX(), y - control->getRelativeY());
        } else if (type->factory != nullptr) {
            GS_Rect place{x, y, w, h};
            control = type->factory(this, &place);
            if (control != nullptr) {
                container->addChildControl(control, GS_ViewControl::kAllLayers, true);
                if ((type->labelFlags & kLabelPlacementBits) != 0)
                    control->createNameLabel(static_cast<std::uint32_t>(type->labelFlags & kLabelPlacementBits));
            }
        }
        if (control == nullptr) continue;
        *last = control;
        if (control->getNumPorts() > 0) control->connectParameterPort(0, info);
        x += w + kMargin;
        rowHeight = std::max(rowHeight, h);
        control->setEditMode(true);
        control->setVisible(true, GS_ViewControl::kAllLayers, true);
    }
}
