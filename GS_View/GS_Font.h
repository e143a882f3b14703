#pragma once
// GS_Font: the record of one font file of the product's font folder. It holds the file's
// path and, once a drawing context has used it, the native font made from the file; the
// context also fills its glyph table with the glyphs the font gives the 8-bit character
// codes. Fonts are linked as siblings in the process-wide font list, whose head owns them.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_GuiObject.h"

#include <array>
#include <cstdint>
#include <string>

class GS_Font : public GS_GuiObject {
public:
    // Releases what the native handle holds; called by the destructor before anything else.
    using NativeReleaseHook = void (*)(GS_Font* font);

    // A record of the file at `filePath`, named after its file name without the extension
    // (at most 31 characters), without native font, with the standard glyph table.
    GS_Font(GS_ViewMan* viewMan, const std::string& filePath);
    ~GS_Font() override;

    const std::string& getFilePath() const { return filePath; }

    void* getNativeFont() const { return nativeFont; }
    // Stores the native font and the hook that releases it when this record dies.
    void setNativeFont(void* handle, NativeReleaseHook release);

    // One glyph index per 8-bit character code. Before a context loads the font, code c
    // maps to glyph c - 29 from 30 on (the space, 32, to glyph 3) and to glyph 0 below.
    std::array<std::uint16_t, 256>& getGlyphTable() { return glyphTable; }
    const std::array<std::uint16_t, 256>& getGlyphTable() const { return glyphTable; }

private:
    std::string filePath;
    void* nativeFont = nullptr;
    NativeReleaseHook releaseHook = nullptr;
    std::array<std::uint16_t, 256> glyphTable{};
};
