#include "GS_View/GS_Font.h"

#include <filesystem>

GS_Font::GS_Font(GS_ViewMan* viewMan, const std::string& path) : GS_GuiObject(viewMan), filePath(path)
{
    setNameString(std::filesystem::path(path).stem().string());
    for (int code = 30; code < 256; ++code) glyphTable[code] = static_cast<std::uint16_t>(code - 29);
}

GS_Font::~GS_Font()
{
    // The native font goes first, while the record it was made for is still whole.
    if (releaseHook != nullptr) releaseHook(this);
}

void GS_Font::setNativeFont(void* handle, NativeReleaseHook release)
{
    nativeFont = handle;
    releaseHook = release;
}
