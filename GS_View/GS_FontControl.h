#pragma once
// GS_FontControl: the base of every control that draws text. It holds the chosen font, a size,
// a vertical offset and a horizontal and a vertical alignment, offers them as properties and in
// the edit menu's "Font" and "Font Size" submenus, and writes and reads them in the GUI Script.
// The settings are only stored here; each text control applies them when it draws.
//
// The fonts are the ".ttf" files of the product's font folder, scanned once into a process-wide
// list of GS_Font records when the first font control is built and freed when the last one
// goes, so the font pointers controls hold stay valid while any font control lives. Later
// editors of the process share the list scanned from the first one's folder.
//
// THREADS: the editor's thread only; the list and its count are shared by every editor of the
// process on that thread, without a lock.

#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>
#include <filesystem>

class GS_Font;

class GS_FontControl : public GS_ViewControl {
public:
    // The options of a text control's "Truncation" property (an empty name ends the list).
    static inline const FixedString32 kTruncationNames[] = {"none", "left", ""};

    // Folders below the font folder that are still scanned.
    static constexpr std::int32_t kMaxFontFolderDepth = 8;

    // Takes the "Font" preferences of `viewMan` as its settings (storing the defaults of those
    // not stored yet) and, as the first live font control of the process, scans the font folder.
    GS_FontControl(GS_ViewMan* viewMan, const GS_Rect& bounds);
    // The last live font control of the process frees the font list.
    ~GS_FontControl() override;

    // Appends the fonts of `folder` to the shared list: every regular file (symbolic links
    // followed) whose extension is exactly ".ttf", in the order the file system lists them, and
    // those of its folders while `depth` is below kMaxFontFolderDepth. A folder that cannot be
    // read adds nothing.
    static void buildFontList(const std::filesystem::path& folder, std::int32_t depth);
    // The first font of the shared list (the others follow as its siblings); none when empty.
    static GS_Font* getFontList();
    static std::int32_t getLiveFontControlCount();

    // --- virtual operations, in slot order after GS_ViewControl's ---------------------------
    // Each setter stores its value as given: no range check, no redraw.
    virtual void setFont(GS_Font* font);
    virtual void setFontSize(float size);
    virtual float getFontSize();
    virtual void setFontAlignment(std::int32_t alignment);   // 0 left, 1 center, 2 right
    virtual void setFontVAlignment(std::int32_t alignment);  // 0 top, 1 center, 2 bottom
    virtual void setFontVOffset(float offset);

    // "FontSize", "FontVOffset", "FontAlignment" and "FontVAlignment".
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // The font and size entries of the edit menu; any other entry goes to the base.
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    // After the base's items: the submenus "Font" (the shared list, the chosen font checked) and
    // "Font Size" (6px to 72px, the item of exactly this size checked).
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void copySettingsTo(GS_ViewControl* clone) override;
    // The "font" record (when a font is chosen) before the base's records.
    void outputProperties(std::FILE* file) override;
    // "font" chooses the font of that name from the shared list (no value: its first font),
    // then every name goes on to the base.
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // The older text-layout keys of GUI Scripts: "<prefix>TextAlignment" and
    // "<prefix>TextVAlignment" (the prefix is "label" or "display", as the control's kind wrote
    // them), "displayTextSize" and "displayTextVOffset", each through its setter. A value that is
    // not a number leaves the setting as it was. False for any other key.
    bool readTextLayoutKey(const char* name, const char* value, const char* alignmentPrefix);

    GS_Font* getFont() const { return font; }
    std::int32_t getFontAlignment() const { return horizontalAlignment; }
    std::int32_t getFontVAlignment() const { return verticalAlignment; }
    float getFontVOffset() const { return verticalOffset; }

protected:
    GS_Font* font = nullptr;
    std::int32_t horizontalAlignment = 1;
    std::int32_t verticalAlignment = 1;
    float size = 9;
    float verticalOffset = -2;

private:
    // Scripts that name a missing font on every load log it once per control, then the count
    // of repeats when a font is chosen again or the control goes.
    GS_LogOnce fontUnavailable;
};
