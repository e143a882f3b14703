#include "GS_VST/common/GS_VST_Editor.h"

GS_VST_Editor::GS_VST_Editor(gs::vst2::AudioEffect* owner, std::int16_t width, std::int16_t height)
    : AEffEditor(owner)
{
    rect.top = 0;
    rect.left = 0;
    rect.bottom = height;
    rect.right = width;
}

GS_VST_Editor::~GS_VST_Editor() = default;

bool GS_VST_Editor::isOpen()
{
    return false;
}

bool GS_VST_Editor::getRect(gs::vst2::ERect**)
{
    return false;
}

GS_View_Interface* GS_VST_Editor::getViewInterface()
{
    return nullptr;
}
