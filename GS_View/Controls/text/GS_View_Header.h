#pragma once
// GS_View_Header: the title row of a collapsible group. One line of text with an optional
// disclosure triangle at its left or right end, and one content control (its first child)
// placed directly below the row. A press on the triangle folds or unfolds the group: the
// header becomes as high as its row or as the row and the content, tells its enflate listener
// and has the enclosing layout container lay out again. Showing and hiding the content is the
// listener's part.
//
// The preset views build one header per tag group and set its text, colours, graphics, fonts,
// triangle position, listener and menu delegate directly; a GUI Script can place a "Header"
// too. A header takes part in layouts as a resizable item and lays out its own content.
//
// The enflate listener and the menu delegate are not owned. A listener that is destroyed
// first lets go of the headers that still point at it; a menu delegate must outlive the
// header or be cleared by its owner.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/text/GS_LeftTruncation.h"
#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_Layout.h"
#include "archives/GS_UserDataMixIn.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class GS_View_Header;
class GS_View_MenuDelegate;
struct GS_MenuItem;

// What the header and the text input share as text controls: their edit menu, their keys in
// edit mode and the script keys they read.
namespace GS_TextControlEditing {
// Their own edit-menu commands (the label's too).
constexpr GS_MenuItemId kAlignLeftItem = GS_ViewControl::ownCommand(3);
constexpr GS_MenuItemId kAlignCenterItem = GS_ViewControl::ownCommand(4);
constexpr GS_MenuItemId kAlignRightItem = GS_ViewControl::ownCommand(5);

// The font control's entries, then "align left", "align center" and "align right" with the
// current one checked; with the header the menu is begun and run here.
bool buildEditMenu(GS_FontControl& control, vec2* where, bool withHeader);
// The "align ..." commands of the edit menu (any own command answers true); other entries go
// to the font control.
bool handleMenuCommand(GS_FontControl& control, vec2* where, std::int32_t menuValue, std::int32_t index,
                       GS_MenuItem* item);
// In edit mode '+' adds one to the font size and '-' takes one away while it is above 3; both
// redraw and answer true. Other keys, and any key outside edit mode, answer false.
bool stepFontSize(GS_FontControl& control, std::int32_t character);
// "labelTextAlignment", "labelTextVAlignment", "displayTextSize" and "displayTextVOffset";
// false for any other key.
bool readTextScriptKey(GS_FontControl& control, const char* name, const char* value);
// These controls start shortening from the left while their table's default is "none", which
// the generic writer leaves out: without this record a control set to "none" would come back
// from its script shortening again. Writes it when `truncation` is 0.
void writeTruncationNone(std::FILE* file, const char* controlName, std::int32_t truncation);
}  // namespace GS_TextControlEditing

// Told after a header's group was folded or unfolded.
class GS_EnflateListener {
public:
    virtual void enflateChanged(GS_View_Header* header) = 0;

protected:
    GS_EnflateListener() = default;
    // A copy is told by no header: the headers point at the original.
    GS_EnflateListener(const GS_EnflateListener&) {}
    GS_EnflateListener& operator=(const GS_EnflateListener&) { return *this; }
    // The headers that still tell this listener forget it.
    ~GS_EnflateListener();

private:
    friend class GS_View_Header;
    std::vector<GS_View_Header*> headers;
};

class GS_View_Header : public GS_FontControl,
                       public GS_Layout::ResizeSetable,
                       public GS_Layout::ILayouter,
                       public GS_UserDataMixIn {
public:
    enum TrianglePosition : std::int32_t { kTriangleNone = 0, kTriangleLeft = 1, kTriangleRight = 2 };
    enum ColourSlot : std::int32_t {
        kBackgroundColour = 0,
        kBackgroundDisabledColour = 1,
        kTextColour = 2,
        kTextDisabledColour = 3,
        kTriangleColour = 4,  // offered, not drawn by the header
        kLineColour = 5,
    };
    enum GraphicSlot : std::int32_t {
        kBackgroundGraphic = 0,
        kBackgroundDisabledGraphic = 1,
        kTriangleEnflatedGraphic = 2,
        kTriangleDeflatedGraphic = 3,
    };

    GS_View_Header(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Header() override;
    // The registry's factory; the preset views build their headers with it too.
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // --- operations the header adds ------------------------------------------------------
    // Lays out a content that is a layouter, then fits the header to it. Always true.
    bool layoutContent(GS_Context* context, const GS_Rect& clip);
    // Moves the content directly below the row at the header's x; a content that is a
    // layouter then moves its own content to its new origin.
    void placeContent();
    // Each drops the shortened text and redraws.
    void setText(const char* text) override;
    const std::string& getText() const { return text; }
    void clearText();
    // Folded: as high as the row. Unfolded: the content, when there is one, spans the header's
    // width directly below the row (a moved layout container is marked), and the header is as
    // high as the row and the content.
    void fitToContent();

    // The layouter of its content.
    bool layout(GS_Context* context, const GS_Rect& clip) override { return layoutContent(context, clip); }
    void moveContentToOrigin() override { placeContent(); }

    // Set by the owner that builds the header; no redraw, no notice.
    void setCollapsed(bool on) { collapsed = on; }
    bool isCollapsed() const { return collapsed; }
    void setTrianglePosition(std::int32_t position) { trianglePosition = position; }
    std::int32_t getTrianglePosition() const { return trianglePosition; }
    void setHeaderHeight(float height) { headerHeight = height; }
    float getHeaderHeight() const { return headerHeight; }
    std::int32_t getTextTruncation() const { return textTruncation; }
    std::int32_t getRenderStyle() const { return renderStyle; }
    // The listener tells this header when it is destroyed first.
    void setEnflateListener(GS_EnflateListener* listener);
    GS_EnflateListener* getEnflateListener() const { return enflateListener; }
    void setMenuDelegate(GS_View_MenuDelegate* delegate) { menuDelegate = delegate; }
    GS_View_MenuDelegate* getMenuDelegate() const { return menuDelegate; }

    // --- overrides ------------------------------------------------------------------------
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    // A context press goes to the menu delegate first; otherwise a press on the triangle's
    // square folds or unfolds the group. Never followed by drags.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    // Edit mode only: '+' and '-' change the font size by one (never below 3).
    bool keyPressed(std::int32_t character, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    // The font control's entries, then "align left", "align center" and "align right".
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void propertyChanged(const char* propertyName) override;
    // The font control's records, then "text truncation" when it is "none".
    void outputProperties(std::FILE* file) override;
    // The script keys of text controls: "labeltext", the alignments, the size and the offset.
    void setProperty(const char* name, std::int32_t index, const char* value) override;

private:
    GS_ViewControl* content() const { return firstChildControl(); }
    // The parent, when it is a layout container, is marked as needing layout.
    void markParentLayout();
    // The row's triangle square, x from `left`; none for position 0.
    bool triangleSquare(float& left) const;

    std::string text;
    GS_LeftTruncation truncatedText;
    float headerHeight = 16;
    std::int32_t textTruncation = 1;
    bool collapsed = false;
    std::int32_t renderStyle = 0;
    std::int32_t trianglePosition = kTriangleNone;
    GS_EnflateListener* enflateListener = nullptr;
    GS_View_MenuDelegate* menuDelegate = nullptr;

    friend class GS_EnflateListener;
};
