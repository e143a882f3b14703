#pragma once
// GS_View_TagFilter: the tag pane of the preset browser's search mode ("TagFilter" in GUI
// Scripts). It shows the tag groups of the database of the list "Presets" as rows of toggle
// buttons under collapsible headers: "Categories" (its sub-groups as buttons when the tag
// description displays groups, else every category tag in one row), then "Features",
// "Character" and "Favourites". What the user picks lives in two lists of tag IDs: the
// selected tags and the groups selected as a whole (any tag of the group).
//
// - A press on a tag button toggles the tag; in a paired group (mode 1, tags 2k and 2k + 1)
//   selecting one drops its partner. Every change is reported at once to the delegate.
// - A press on a sub-group opens it: a second row lists its tags and a third shows the
//   selected category tags as chips with delete buttons. Opening selects the group as a whole
//   unless one of its tags is selected; Command alone keeps the other whole groups.
// - The wheel and the scroll bar scroll the content; a press elsewhere does nothing.
// - Clicks and messages only set requests: the rows that change are rebuilt in the view
//   manager's layout pass (`updateLayout`), at most two small rows per pass.
//
// The filter builds its content when the editor is set up (message kViewInitialized) and again on every
// later 74; without the list or its database nothing is built. It keeps no pointer to the list
// or the database; the rows it keeps pointers to are its own children.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/common/GS_ScrollBar.h"
#include "GS_View/Controls/presets/GS_TagViewSettings.h"
#include "GS_View/Controls/text/GS_View_Header.h"
#include "GS_View/GS_Layout.h"
#include "GS_View/GS_ViewDelegates.h"
#include "GS_View/GS_ViewMan.h"

#include <cstdint>
#include <vector>

namespace GS_StateButton {
class Control;
}
namespace GS_Tags {
class Description;
struct TagGroup;
}  // namespace GS_Tags

// Told whenever the user changed a tag filter's selection.
class GS_TagFilterDelegate {
public:
    virtual ~GS_TagFilterDelegate() = default;
    // The selected tags and the groups selected as a whole, each ascending as the filter
    // keeps them.
    virtual void tagFilterChanged(const std::vector<std::int64_t>& tagIDs, const std::vector<std::int64_t>& groupIDs) = 0;
};

class GS_View_TagFilter : public GS_ViewControl,
                          public GS_TagViewSettings,
                          public GS_Layout::ResizeSetable,
                          public GS_View_MouseDelegate,
                          public GS_View_MenuDelegate,
                          public GS_EnflateListener,
                          public GS_LayoutClient {
public:
    // What a button of the filter stands for (its user data "Type").
    enum ItemType : std::int32_t { kTag = 0, kSubGroup = 1, kOpenGroupTag = 2, kChip = 3, kDelete = 4 };
    enum ColourSlot : std::int32_t {
        kBackground = 0,
        kFrame,
        kHeaderBackground,
        kHeaderText,
        kHeaderFrame,
        kHeaderLine,
        kSeparatorLine,
        kTagBackgroundOff,
        kTagFrameOff,
        kTagTextOff,
        kTagBackgroundOn,
        kTagFrameOn,
        kTagTextOn,
        kTagBackgroundDelete,
        kTagFrameDelete,
        kTagTextDelete,
        kScrollbarBackground,
        kScrollbarFrame,
        kScrollbarHandle,
        kTagBackgroundOffAlt,
        kCategoryBackgroundOffVS,
        kCategoryFrameVS,
        kCategoryTextOn,
        kCategoryBackgroundOnVS,
        kColourSlotCount
    };
    enum GraphicSlot : std::int32_t {
        kBackgroundGraphic = 0,
        kTagBackgroundOffGraphic,
        kTagBackgroundOnGraphic,
        kTagDeleteGraphic,
        kTriangleOpenGraphic,
        kTriangleClosedGraphic,
        kGraphicSlotCount
    };
    static constexpr float kScrollBarWidth = 16;

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    GS_View_TagFilter(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_TagFilter() override;

    // --- what the preset browser calls --------------------------------------------------------
    // Shows the two lists (copied in their order) without reporting them.
    void setFilter(const std::vector<std::int64_t>& tagIDs, const std::vector<std::int64_t>& groupIDs);
    // Empties both lists and closes the open sub-group; the next layout pass shows that.
    void resetFilter();
    // Brings every button's state in line with the lists.
    void updateButtons();
    void setDelegate(GS_TagFilterDelegate* to) { delegate = to; }
    const std::vector<std::int64_t>& getTagList() const { return tagList; }
    const std::vector<std::int64_t>& getGroupList() const { return groupList; }
    bool isGroupOpen() const { return groupOpen; }
    std::int64_t getOpenGroup() const { return openGroup; }
    const GS_ScrollBar& getScrollBar() const { return scrollBar; }
    const GS_Rect& getContentRect() const { return contentRect; }

    // --- overrides ------------------------------------------------------------------------------
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // Script values outside a setting's range are kept within it.
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    const char* getTypeName() override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    // A press on the scroll bar; true while its thumb is dragged.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings) override;
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    // Nothing inside the filter is collected.
    void collectTopmostControls(std::vector<GS_ViewControl*>&, std::int32_t) override {}

    // The deferred row work of clicks and messages. [the view manager's layout pass]
    void updateLayout() override;
    void enflateChanged(GS_View_Header* header) override;

    // --- the buttons' delegates -----------------------------------------------------------------
    void mouseDoubleClick(GS_ViewControl*, const vec2&, std::uint32_t) override {}
    // A press on one of the filter's buttons; never followed by drags.
    bool mouseDown(GS_ViewControl* control, const vec2& point, std::uint32_t modifiers) override;
    void mouseDrag(GS_ViewControl*, const vec2&) override {}
    void mouseUp(GS_ViewControl*, const vec2&) override {}
    // Never handled: a context click on a button acts as a press.
    Answer performMenu(GS_ViewControl*, const vec2&, std::uint32_t) override { return {}; }

private:
    void handleButtonPress(GS_StateButton::Control* button, std::uint32_t modifiers);
    void report();
    // Makes the content rectangle and the scroll bar from the current bounds.
    void placeScrollBar();
    void buildContent();
    void buildCategories(const GS_Tags::Description& description, const GS_Tags::TagGroup& categories);
    GS_View_Header* buildGroupSection(const GS_Tags::Description& description, const GS_Tags::TagGroup& group,
                                      std::int32_t nameMode);
    GS_View_Header* createHeader(const std::string& title);
    GS_Layout::LineFlow* createTagRow(std::int32_t flowMode, const std::string& name);
    GS_StateButton::Control* createTagButton(std::int64_t tagID, const std::string& text, std::int32_t kind);
    void styleTagButton(GS_StateButton::Control* button, std::int32_t stateCount);
    GS_ViewControl* createSeparator();

    std::vector<std::int64_t> selectedCategoryTags() const;
    void rebuildSelectedTags();
    void rebuildOpenGroupRow();
    void updateSubGroupButtons();
    void updateOpenGroupButtons();
    void updateRowVisibility();
    // The separator placed just before `row` in its stack, or none.
    static GS_ViewControl* separatorBefore(GS_ViewControl* row);
    // Deletes every child of `row`, first letting go of the active control when it is one.
    void deleteChildren(GS_ViewControl* row);
    void markParent();
    // The group ID range that holds `tagID` (its sub-group first), none when none does.
    const GS_Tags::TagGroup* groupOfTag(std::int64_t tagID) const;
    const GS_Tags::Description* description() const;
    GS_Layout::Stack* contentStack() const;
    // The filter and every container around it are visible.
    bool shownWithItsContainers();
    // The whole group `openGroup` comes back as selected when none of its tags is.
    void reinsertOpenGroup();
    void scrollContent();

    std::vector<std::int64_t> tagList;
    std::vector<std::int64_t> groupList;
    std::int64_t openGroup = 0;
    bool groupOpen = false;
    GS_TagFilterDelegate* delegate = nullptr;
    GS_Layout::LineFlow* subGroupRow = nullptr;
    GS_Layout::LineFlow* openGroupRow = nullptr;
    GS_Layout::LineFlow* selectedRow = nullptr;
    GS_Layout::LineFlow* flatCategoriesRow = nullptr;
    GS_View_Header* featuresHeader = nullptr;
    GS_View_Header* characterHeader = nullptr;
    GS_View_Header* favouritesHeader = nullptr;
    bool rebuildPending = true;
    bool openGroupChanged = true;
    bool contentPending = true;
    bool buttonsPending = false;
    GS_Rect contentRect{};
    GS_Rect scrollMadeFrom{};
    // The bounds the content was built in: the rows stand where the filter stood then.
    GS_Rect contentMadeFrom{};
    GS_ScrollBar scrollBar;
};
