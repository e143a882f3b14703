/*
 * Builds a scrollable tag filter: a vertical stack of collapsible headers, one for each of the
 * groups "Categories", "Features", "Character" and "Favourites" that the preset list's tag
 * description has, each holding line-flow rows of state buttons. Button clicks come in through the
 * mouse delegate, edit the sorted lists tagList and groupList, and are passed on through
 * delegate->tagFilterChanged. Most rebuilding is deferred. Messages and clicks set rebuildPending,
 * openGroupChanged, buttonsPending or contentPending, and updateLayout acts on them only while the
 * filter and all its parents are visible. When categories are shown by group, they get three rows:
 * sub-group buttons, the open group's tags, and chips for the selected category tags, each chip
 * with a delete button. draw and paint keep the scroll bar, the stack's offset and the content in
 * step with the current bounds.
 */
#include "GS_View/Controls/presets/GS_View_TagFilter.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolderKinds.h"
#include "GS_View/Controls/presets/GS_TagViewSupport.h"
#include "GS_View/Controls/knobs_buttons/GS_StateButton.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_View_Interface.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_TagIds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One name for each colour slot, in the order the colour enum indexes colours[]. The static_assert
// below catches a wrong count but not a wrong order.
const FixedString32 kTagFilterColourSlots[] = {
    "Background",         "Frame",                  "Header Background",          "Header Text",
    "Header Frame",       "Header Line",            "Tag Separator Line",         "Tag Background Off",
    "Tag Frame Off",      "Tag Text Off",           "Tag Background On",          "Tag Frame On",
    "Tag Text On",        "Tag Background Delete",  "Tag Frame Delete",           "Tag Text Delete",
    "Scrollbar Background", "Scrollbar Frame",      "Scrollbar Handle",           "Tag Background Off alt",
    "Category Background Off VS", "Category Frame VS", "Category Text On",        "Category Background On VS"};
static_assert(std::size(kTagFilterColourSlots) == GS_View_TagFilter::kColourSlotCount);
const FixedString32 kTagFilterGraphicSlots[] = {"Background",   "Tag Background Off", "Tag Background On",
                                                "Tag Delete",   "Triangle Open",      "Triangle Closed"};
static_assert(std::size(kTagFilterGraphicSlots) == GS_View_TagFilter::kGraphicSlotCount);


// Keys of the user data stored on each button: its kind (kTag, kSubGroup, kOpenGroupTag, kChip or
// kDelete), its tag, its sub-group, and the partner tag of a pair.
constexpr const char* kTypeKey = "Type";
using GS_TagViews::kTagIdKey;
constexpr const char* kSubGroupIdKey = "SubGroupID";
constexpr const char* kPairTagIdKey = "PairTagID";
// The menu command that empties the tag list.
constexpr std::int32_t kClearTagsItem = 1;

// Linear search; the lists hold only the user's selections.
bool contains(const std::vector<std::int64_t>& list, std::int64_t id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Appends and sorts again, so the list stays ascending. For example, {3, 9} with 5 added gives {3,
// 5, 9}. Duplicates are not checked here; every caller first makes sure the id is absent.
void insertSorted(std::vector<std::int64_t>& list, std::int64_t id)
{
    list.push_back(id);
    std::sort(list.begin(), list.end());
}

// Removes the first match only. The return value lets a click tell "was on, now off" apart from
// "was off".
bool removeFrom(std::vector<std::int64_t>& list, std::int64_t id)
{
    const auto found = std::find(list.begin(), list.end(), id);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

using GS_TagViews::groupNamed;
using GS_TagViews::groupWithId;
using GS_TagViews::holds;

// -1 when the button has no such key, for example the sub-group key on a tag button.
std::int64_t idOf(const GS_StateButton::Control& button, const char* key)
{
    const auto* value = button.getUserData<std::int64_t>(key);
    return value != nullptr ? *value : -1;
}

// Exact comparison of all four fields; it tells whether the bounds moved since the scroll bar or
// the content was last made from them.
bool sameRect(const GS_Rect& a, const GS_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// -1 for a control without a kind; handleButtonPress then ignores the click.
std::int32_t typeOf(const GS_StateButton::Control& button)
{
    const auto* value = button.getUserData<std::int32_t>(kTypeKey);
    return value != nullptr ? *value : -1;
}

}  // namespace

// A null bounds pointer gives a default rect.
GS_ViewControl* GS_View_TagFilter::create(GS_ViewMan* viewMan, GS_Rect* bounds)
{
    return new GS_View_TagFilter(viewMan, bounds != nullptr ? *bounds : GS_Rect{});
}

GS_View_TagFilter::GS_View_TagFilter(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("TagFilter");
    factory = &GS_View_TagFilter::create;
    initialize(0, 0, nullptr, 0, nullptr, kColourSlotCount, kTagFilterColourSlots, kGraphicSlotCount,
               kTagFilterGraphicSlots, false);
    // The scroll bar is vertical. The layout-client registration below is undone in the
    // destructor.
    scrollBar.horizontal = 0;
    if (viewMan != nullptr) viewMan->addLayoutClient(this);
}

GS_View_TagFilter::~GS_View_TagFilter()
{
    if (viewMan != nullptr) viewMan->removeLayoutClient(this);
}

const char* GS_View_TagFilter::getTypeName() { return "TagFilter"; }

// A null table reports no properties. Otherwise the layout properties come first, the resize
// properties follow right after them, and the sum of the two counts is returned.
std::int32_t GS_View_TagFilter::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    const std::int32_t n = layoutProperties(table);
    return n + getResizeProperties(table + n);
}

void GS_View_TagFilter::setProperty(const char* name, std::int32_t index, const char* value)
{
    // Every property change is followed by clamping all settings back into their ranges.
    GS_ViewControl::setProperty(name, index, value);
    clampSettingsToRanges(this);
}

// --- the list's tag description ---------------------------------------------------------------------

const GS_Tags::Description* GS_View_TagFilter::description() const
{
    // Walks from the view manager to the editor interface, then to the "Presets" module list, its
    // database and its implementation. A null at any step gives nullptr, which the callers treat
    // as "nothing to build or look up".
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    ModulePresetList* list = editor != nullptr ? editor->findModulePresetList(kPresetList) : nullptr;
    if (list == nullptr || list->getDatabase() == nullptr || list->getDatabase()->impl == nullptr) return nullptr;
    return &list->getDatabase()->impl->tagDescription;
}

const GS_Tags::TagGroup* GS_View_TagFilter::groupOfTag(std::int64_t tagID) const
{
    const GS_Tags::Description* d = description();
    return d != nullptr ? d->findGroupOfTag(tagID) : nullptr;
}

GS_Layout::Stack* GS_View_TagFilter::contentStack() const
{
    // The content stack is the first child. Before buildContent has run the cast gives null, and
    // draw, scrolling and enflateChanged then do nothing.
    return dynamic_cast<GS_Layout::Stack*>(firstChildControl());
}

// --- messages -----------------------------------------------------------------------------------------

void GS_View_TagFilter::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // After a visibility change the sub-group states and the visibility of the extra rows are
    // reapplied, and the parent layout is asked to lay out again.
    if (message == GS_Message::kVisibilityChanged) {
        updateSubGroupButtons();
        updateRowVisibility();
        markParent();
        invalidate();
    } else if (message == GS_Message::kViewInitialized) {
        // Initialization reuses the visibility handling. Building needs a drawing context, because
        // styleTagButton measures the labels; without one, contentPending hands the build over to
        // updateLayout.
        receiveMessage(this, GS_Message::kVisibilityChanged, 0, nullptr);
        placeScrollBar();
        if (viewMan != nullptr && viewMan->getContext() != nullptr) {
            buildContent();
            markParent();
            invalidate();
        } else {
            contentPending = true;
        }
    } else if (message == GS_Message::kShowTagGroup) {
        const auto group = static_cast<std::int64_t>(argument);
        if (!(groupOpen && openGroup == group)) {
            openGroup = group;
            groupOpen = true;
            if (subGroupRow != nullptr) {
                openGroupChanged = true;
                rebuildPending = true;
            }
        }
    }
    // The base class receives every message after the handling above.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_View_TagFilter::markParent()
{
    // Only a parent that is a layout is told to lay out again.
    if (auto* layout = dynamic_cast<GS_Layout::Base*>(parent)) layout->setNeedsLayout();
}

void GS_View_TagFilter::placeScrollBar()
{
    // contentRect is the bounds without the scroll bar's strip at the right edge. scrollMadeFrom
    // records those bounds so that draw can see when they change.
    contentRect = scrollBar.placeAtRightEdge(bounds, kScrollBarWidth);
    scrollMadeFrom = bounds;
}

// --- building -----------------------------------------------------------------------------------------

void GS_View_TagFilter::deleteChildren(GS_ViewControl* row)
{
    if (row == nullptr) return;
    while (GS_ViewControl* child = row->firstChildControl()) {
        if (viewMan != nullptr) {
            for (GS_ViewControl* active = viewMan->getActiveControl(); active != nullptr;
                 active = dynamic_cast<GS_ViewControl*>(active->parent)) {
                if (active == child) {
                    viewMan->setActiveControl(nullptr);
                    break;
                }
            }
        }
        child->detach();
        delete child;
    }
}

// Without a description nothing changes, and contentPending keeps whatever value it had.
void GS_View_TagFilter::buildContent()
{
    const GS_Tags::Description* d = description();
    if (d == nullptr) return;
    contentPending = false;
    // The old stack is deselected, detached and emptied, and the active control is cleared if it
    // is the stack itself; only then is the stack deleted.
    if (GS_ViewControl* old = firstChildControl()) {
        if (viewMan != nullptr) viewMan->selectControl(nullptr, false);
        old->detach();
        deleteChildren(old);
        if (viewMan != nullptr && viewMan->getActiveControl() == old) viewMan->setActiveControl(nullptr);
        delete old;
    }
    // The row and header pointers pointed into the deleted tree, so they are reset before the new
    // sections set them again.
    subGroupRow = openGroupRow = selectedRow = flatCategoriesRow = nullptr;
    featuresHeader = characterHeader = favouritesHeader = nullptr;

    GS_Rect rect = contentRect;
    auto* stack = static_cast<GS_Layout::Stack*>(GS_Layout::Stack::create(viewMan, &rect));
    stack->setEditState(0);
    stack->setScriptOwnership(false, true, false);
    stack->spacing = layoutLineHeight;
    stack->orientation = GS_Layout::Stack::kVertical;
    addChildControl(stack, kAllLayers, false);
    stack->placementBounds() = contentRect;
    stack->setFitToContent(true);

    // Sections come in a fixed order, and each only if its group exists. Favourites tags are named
    // with name mode 2, the other groups with mode 0.
    if (const GS_Tags::TagGroup* categories = groupNamed(*d, "Categories")) buildCategories(*d, *categories);
    if (const GS_Tags::TagGroup* g = groupNamed(*d, "Features")) featuresHeader = buildGroupSection(*d, *g, 0);
    if (const GS_Tags::TagGroup* g = groupNamed(*d, "Character")) characterHeader = buildGroupSection(*d, *g, 0);
    if (const GS_Tags::TagGroup* g = groupNamed(*d, "Favourites")) favouritesHeader = buildGroupSection(*d, *g, 2);
    stack->setScriptOwnership(false, true, false);

    // The stack is laid out at once. contentMadeFrom records the bounds used, so that paint
    // rebuilds when they move.
    stack->layout(viewMan != nullptr ? viewMan->getContext() : nullptr, bounds);
    contentMadeFrom = bounds;
    // A filter that survives a rebuild gets its button states back at once, and the open-group row
    // is rebuilt on the next updateLayout.
    if (!tagList.empty() || !groupList.empty() || groupOpen) {
        updateButtons();
        openGroupChanged = true;
        rebuildPending = true;
    }
}

// The header holds an inner vertical stack. When the description displays groups, the stack gets
// the sub-group row, a separator, the open-group row, a separator and the selected-tags row.
// Otherwise it gets a single flat row with every tag of every child group. All of these buttons
// are made with five states.
void GS_View_TagFilter::buildCategories(const GS_Tags::Description& d, const GS_Tags::TagGroup& categories)
{
    GS_View_Header* header = createHeader(categories.displayName);
    GS_Rect empty{};
    auto* inner = static_cast<GS_Layout::Stack*>(GS_Layout::Stack::create(viewMan, &empty));
    inner->setEditState(0);
    inner->orientation = GS_Layout::Stack::kVertical;
    inner->setFitToContent(true);
    header->addChildControl(inner, kAllLayers, false);
    if (d.displaysGroups) {
        subGroupRow = createTagRow(categories.mode, "Categories");
        inner->addChildControl(subGroupRow, kAllLayers, false);
        GS_ViewControl* first = createSeparator();
        inner->addChildControl(first, kAllLayers, false);
        openGroupRow = createTagRow(0, "SubCategories");
        inner->addChildControl(openGroupRow, kAllLayers, false);
        GS_ViewControl* second = createSeparator();
        inner->addChildControl(second, kAllLayers, false);
        selectedRow = createTagRow(1, "SelectedCategoryTags");
        inner->addChildControl(selectedRow, kAllLayers, false);
        for (const GS_Tags::TagGroup* child : d.getChildGroups(categories)) {
            // Width 0 for now; styleTagButton sets the width from the measured label.
            GS_Rect rect{0, 0, 0, tagItemHeight};
            auto* button = static_cast<GS_StateButton::Control*>(GS_StateButton::Control::create(viewMan, &rect));
            button->setUserData<std::int32_t>(kTypeKey, kSubGroup);
            button->setUserData<std::int64_t>(kSubGroupIdKey, child->tagGroupID);
            button->setLabel(child->name.c_str());
            styleTagButton(button, 5);
            subGroupRow->addChildControl(button, kAllLayers, false);
        }
        // The header goes into the content stack before the open-group row, the selected row and
        // their separators are hidden. Those stay hidden until rebuildOpenGroupRow,
        // rebuildSelectedTags or updateRowVisibility show them.
        contentStack()->addChildControl(header, kAllLayers, false);
        for (GS_ViewControl* hidden : {first, static_cast<GS_ViewControl*>(openGroupRow), second,
                                       static_cast<GS_ViewControl*>(selectedRow)})
            hidden->setVisible(false, kAllLayers, false);
    } else {
        flatCategoriesRow = createTagRow(categories.mode, "Categories");
        inner->addChildControl(flatCategoriesRow, kAllLayers, false);
        for (const GS_Tags::TagGroup* child : d.getChildGroups(categories)) {
            for (const GS_Tags::Tag& tag : child->tags) {
                GS_Rect rect{0, 0, 0, tagItemHeight};
                auto* button = static_cast<GS_StateButton::Control*>(GS_StateButton::Control::create(viewMan, &rect));
                button->setUserData<std::int32_t>(kTypeKey, kTag);
                button->setUserData<std::int64_t>(kTagIdKey, tag.tagID);
                button->setLabel(d.getTagName(tag.tagID, GS_Tags::Description::FirstAlternative).c_str());
                styleTagButton(button, 5);
                flatCategoriesRow->addChildControl(button, kAllLayers, false);
            }
        }
        contentStack()->addChildControl(header, kAllLayers, false);
    }
}

// Builds one header with one row of two-state tag buttons in the group's tag order, skipping tags
// that GS_TagIds::isJunk reports. Mode 1 groups lay the row out in pairs.
GS_View_Header* GS_View_TagFilter::buildGroupSection(const GS_Tags::Description& d, const GS_Tags::TagGroup& group,
                                                     std::int32_t nameMode)
{
    GS_View_Header* header = createHeader(group.displayName);
    GS_Layout::LineFlow* row = createTagRow(group.mode, group.name);
    header->addChildControl(row, kAllLayers, false);
    for (const GS_Tags::Tag& tag : group.tags) {
        if (GS_TagIds::isJunk(tag.tagID)) continue;
        GS_StateButton::Control* button = createTagButton(tag.tagID, d.getTagName(tag.tagID, nameMode), kTag);
        // In pair mode, an odd tag's partner is the tag just below it and an even tag's partner is
        // the tag just above it. For example, 14 pairs with 15 and 15 with 14. Odd tags get the
        // alternative "off" background; this is set after styling, so it overrides state 0's fill.
        if (group.mode == 1) {
            const bool odd = (tag.tagID & 1) != 0;
            if (odd) {
                if (GS_StateButton::State* off = button->getState(0))
                    off->colours[GS_StateButton::State::kFill] = colours[kTagBackgroundOffAlt];
            }
            button->setUserData<std::int64_t>(kPairTagIdKey, odd ? tag.tagID - 1 : tag.tagID + 1);
        }
        row->addChildControl(button, kAllLayers, false);
    }
    contentStack()->addChildControl(header, kAllLayers, false);
    return header;
}

GS_View_Header* GS_View_TagFilter::createHeader(const std::string& title)
{
    // The header's colours, triangle graphics, alignment and font settings, taken from the
    // filter's own slots and properties.
    const GS_TagViews::HeaderLook look{colours[kHeaderBackground], colours[kHeaderText], colours[kHeaderLine],
                                       graphics[kTriangleOpenGraphic], graphics[kTriangleClosedGraphic],
                                       headerAlignment, headerTrianglePosition, layoutLineHeight, headerFontSize,
                                       headerFontVOffset};
    GS_View_Header* header = GS_TagViews::makeHeader(
        viewMan, {contentRect.x, contentRect.y, contentRect.width, layoutLineHeight}, title, look, this);
    return header;
}

// A row as wide as the content with height 0, named after the group plus "-LineFlow". Only flow
// mode 1 changes the layout, to pairs.
GS_Layout::LineFlow* GS_View_TagFilter::createTagRow(std::int32_t flowMode, const std::string& name)
{
    GS_Rect rect{bounds.x, bounds.y, contentRect.width, 0};
    auto* row = static_cast<GS_Layout::LineFlow*>(GS_Layout::LineFlow::create(viewMan, &rect));
    row->setEditState(0);
    row->setName((name + "-LineFlow").c_str());
    if (flowMode == 1) row->lineFlowMode = GS_Layout::LineFlow::kModePairs;
    row->itemSpacing = tagItemSpacing;
    row->alignLine = tagSeparatorLineAlign;
    return row;
}

// A spacer one line high that stretches horizontally, with the separator colour as a centred line.
GS_ViewControl* GS_View_TagFilter::createSeparator()
{
    GS_Rect rect{0, 0, 0, layoutLineHeight};
    auto* spacer = static_cast<GS_Layout::Spacer*>(GS_Layout::Spacer::create(viewMan, &rect));
    spacer->setEditState(0);
    spacer->setColourForSlotName(colours[kSeparatorLine], "Line");
    spacer->lineSize = tagSeparatorLineSize;
    spacer->lineAlign = GS_Layout::kAlignCenter;
    spacer->setResizeModeX(GS_Layout::ResizePolicy::kFlexible);
    return spacer;
}

// A two-state tag button. The kind and tag id are stored before styling, because styleTagButton
// reads the tag id to decide whether the button shows an icon.
GS_StateButton::Control* GS_View_TagFilter::createTagButton(std::int64_t tagID, const std::string& text,
                                                            std::int32_t kind)
{
    GS_Rect rect{};
    auto* button = static_cast<GS_StateButton::Control*>(GS_StateButton::Control::create(viewMan, &rect));
    button->setEditState(0);
    button->setUserData<std::int32_t>(kTypeKey, kind);
    button->setUserData<std::int64_t>(kTagIdKey, tagID);
    button->setLabel(text.c_str());
    styleTagButton(button, 2);
    return button;
}

// Each state gets a fill, border and text colour slot from a table: the five-state table when
// stateCount is 5, the two-state one otherwise. A current state at or beyond the new count is
// reset to 0. The width is twice the horizontal margin plus the label width rounded up, plus the
// height when there is an icon. For example, margin 6, text 40.3 and height 18 with an icon give
// 12 + 41 + 18 = 71. Without a context the text counts as 0 wide.
void GS_View_TagFilter::styleTagButton(GS_StateButton::Control* button, std::int32_t stateCount)
{
    using Colours = std::array<std::int32_t, 3>;
    static constexpr Colours kTwo[] = {{kTagBackgroundOff, kTagFrameOff, kTagTextOff},
                                       {kTagBackgroundOn, kTagFrameOn, kTagTextOn}};
    static constexpr Colours kFive[] = {{kTagBackgroundOff, kTagFrameOff, kTagTextOff},
                                        {kTagBackgroundOn, kTagFrameOff, kTagTextOn},
                                        {kTagBackgroundOff, kTagFrameOff, kTagTextOn},
                                        {kTagBackgroundOn, kCategoryFrameVS, kTagTextOn},
                                        {kCategoryBackgroundOffVS, kCategoryFrameVS, kTagTextOn}};
    button->setEditState(0);
    button->setStateCount(stateCount);
    if (button->getCurrentState() >= stateCount) button->setCurrentState(0);
    const Colours* table = stateCount == 5 ? kFive : kTwo;
    for (std::int32_t i = 0; i < stateCount; ++i) {
        GS_StateButton::State* state = button->getState(i);
        state->colours[GS_StateButton::State::kFill] = colours[table[i][0]];
        state->colours[GS_StateButton::State::kBorder] = colours[table[i][1]];
        state->colours[GS_StateButton::State::kText] = colours[table[i][2]];
    }
    button->setMouseDelegate(this);
    button->setMenuDelegate(this);
    button->setMargins(tagTextMarginH, tagTextMarginV);
    button->setFontVOffset(tagFontVOffset);
    button->setFontSize(tagFontSize);
    const auto* tagID = button->getUserData<std::int64_t>(kTagIdKey);
    // Favourite marks and junk show the mark's icon.
    const bool icon = tagID != nullptr && GS_TagIds::isMark(*tagID);
    if (icon) {
        button->setGraphicPlacement(GS_StateButton::Control::kGraphicIcon);
        GS_Graphic* mark = favouriteMarkIcon(static_cast<std::int32_t>(*tagID), viewMan);
        for (std::int32_t i = 0; i < 2 && i < stateCount; ++i) button->getState(i)->graphics[0] = mark;
    }
    float textWidth = 0;
    if (GS_Context* context = viewMan != nullptr ? viewMan->getContext() : nullptr) {
        context->setFontSize(tagFontSize);
        textWidth = std::ceil(context->getTextWidthUnscaled(button->getLabel()));
    }
    GS_Rect& rect = button->placementBounds();
    rect.height = tagItemHeight;
    rect.width = 2 * tagTextMarginH + textWidth + (icon ? rect.height : 0);
}

// --- clicks -------------------------------------------------------------------------------------------

bool GS_View_TagFilter::mouseDown(GS_ViewControl* control, const vec2&, std::uint32_t modifiers)
{
    if (auto* button = dynamic_cast<GS_StateButton::Control*>(control)) handleButtonPress(button, modifiers);
    return false;
}

void GS_View_TagFilter::report()
{
    // Nothing is reported without a delegate; the delegate gets both lists together.
    if (delegate != nullptr) delegate->tagFilterChanged(tagList, groupList);
}

// After a tag of the open group is removed, the group itself goes back into groupList if no
// selected tag of it is left. For example, open group 7 with tagList {71}: removing 71 leaves
// nothing of group 7, so groupList gains 7.
void GS_View_TagFilter::reinsertOpenGroup()
{
    if (!groupOpen) return;
    const GS_Tags::Description* d = description();
    const GS_Tags::TagGroup* open = d != nullptr ? groupWithId(*d, openGroup) : nullptr;
    if (open == nullptr) return;
    for (std::int64_t id : tagList)
        if (holds(*open, id)) return;
    if (!contains(groupList, openGroup)) insertSorted(groupList, openGroup);
}

void GS_View_TagFilter::handleButtonPress(GS_StateButton::Control* button, std::uint32_t modifiers)
{
    switch (typeOf(*button)) {
    // A tag button toggles its tag. Switching one on also switches off its pair partner. The
    // partner's button is taken as the next sibling when the partner id is higher and the previous
    // sibling otherwise, so partners must sit next to each other in the row.
    case kTag: {
        const std::int64_t tag = idOf(*button, kTagIdKey);
        if (removeFrom(tagList, tag)) {
            button->setCurrentState(0);
        } else {
            insertSorted(tagList, tag);
            button->setCurrentState(1);
            const auto* pair = button->getUserData<std::int64_t>(kPairTagIdKey);
            if (pair != nullptr && removeFrom(tagList, *pair)) {
                GS_ViewControl* partner = *pair > tag ? button->nextSiblingControl()
                                                      : dynamic_cast<GS_ViewControl*>(button->previousSibling);
                if (auto* other = dynamic_cast<GS_StateButton::Control*>(partner)) other->setCurrentState(0);
            }
        }
        report();
        invalidate();
        break;
    }
    // Clicking the open sub-group closes it and drops it from groupList, reporting only if it was
    // listed there. Clicking any other sub-group opens it. Unless the modifiers are exactly
    // Command, the other selected groups are cleared first. The group is added as a whole only
    // when none of its tags is already selected.
    case kSubGroup: {
        const std::int64_t group = idOf(*button, kSubGroupIdKey);
        if (groupOpen && openGroup == group) {
            groupOpen = false;
            if (removeFrom(groupList, group)) report();
        } else {
            openGroup = group;
            groupOpen = true;
            if (modifiers != GS_Modifiers::kCommand) groupList.clear();
            const GS_Tags::Description* d = description();
            const GS_Tags::TagGroup* g = d != nullptr ? groupWithId(*d, group) : nullptr;
            const bool someTag = g != nullptr && std::any_of(tagList.begin(), tagList.end(),
                                                             [&](std::int64_t id) { return holds(*g, id); });
            if (!someTag && !contains(groupList, group)) insertSorted(groupList, group);
            report();
        }
        openGroupChanged = true;
        rebuildPending = true;
        invalidate();
        break;
    }
    // In the open group's row, switching a tag on removes its group from groupList, because the
    // tag narrows a whole-group selection. Switching it off may put the open group back through
    // reinsertOpenGroup.
    case kOpenGroupTag: {
        const std::int64_t tag = idOf(*button, kTagIdKey);
        if (!contains(tagList, tag)) {
            insertSorted(tagList, tag);
            if (const GS_Tags::TagGroup* g = groupOfTag(tag); g != nullptr && !groupList.empty())
                removeFrom(groupList, g->tagGroupID);
        } else {
            removeFrom(tagList, tag);
            const GS_Tags::TagGroup* g = groupOfTag(tag);
            if (g != nullptr && g->tagGroupID == openGroup) reinsertOpenGroup();
        }
        report();
        rebuildPending = true;
        markParent();
        invalidate();
        break;
    }
    // The delete button beside a chip removes that chip's tag; the chips are rebuilt on the next
    // updateLayout.
    case kDelete: {
        const std::int64_t tag = idOf(*button, kTagIdKey);
        removeFrom(tagList, tag);
        const GS_Tags::TagGroup* g = groupOfTag(tag);
        if (g != nullptr && g->tagGroupID == openGroup) reinsertOpenGroup();
        report();
        rebuildPending = true;
        break;
    }
    // Chips (kChip) and controls without a kind fall here.
    default: break;  // a chip, or something that is not the filter's
    }
}

// --- states of the buttons ----------------------------------------------------------------------------

void GS_View_TagFilter::setFilter(const std::vector<std::int64_t>& tagIDs, const std::vector<std::int64_t>& groupIDs)
{
    tagList = tagIDs;
    groupList = groupIDs;
    updateButtons();
    markParent();
    invalidate();
}

void GS_View_TagFilter::resetFilter()
{
    // Every folder selection ends a search and resets the filter: an empty filter has nothing
    // to show again, and a full one only asks the next layout pass for its buttons.
    if (tagList.empty() && groupList.empty() && !groupOpen) return;
    tagList.clear();
    groupList.clear();
    groupOpen = false;
    openGroupChanged = true;
    rebuildPending = true;
    // buttonsPending makes the next updateLayout call updateButtons.
    buttonsPending = true;
    markParent();
    invalidate();
}

void GS_View_TagFilter::updateButtons()
{
    // The flat category row and the first child of each of the other headers, which
    // buildGroupSection always adds first. The grouped category rows are updated separately below.
    GS_ViewControl* rows[] = {flatCategoriesRow, featuresHeader != nullptr ? featuresHeader->firstChildControl() : nullptr,
                              characterHeader != nullptr ? characterHeader->firstChildControl() : nullptr,
                              favouritesHeader != nullptr ? favouritesHeader->firstChildControl() : nullptr};
    for (GS_ViewControl* row : rows) {
        if (row == nullptr) continue;
        for (GS_ViewControl* c = row->firstChildControl(); c != nullptr; c = c->nextSiblingControl())
            if (auto* button = dynamic_cast<GS_StateButton::Control*>(c))
                button->setCurrentState(contains(tagList, idOf(*button, kTagIdKey)) ? 1 : 0);
    }
    updateSubGroupButtons();
    updateOpenGroupButtons();
    rebuildSelectedTags();
    invalidate();
}

// For example, a closed group that is in groupList and has one selected tag gets 1 + 2 = 3. An
// open group with no selected tags but listed as a whole also gets 3; an open group that is
// neither gets 2.
void GS_View_TagFilter::updateSubGroupButtons()
{
    if (subGroupRow == nullptr) return;
    const GS_Tags::Description* d = description();
    for (GS_ViewControl* c = subGroupRow->firstChildControl(); c != nullptr; c = c->nextSiblingControl()) {
        auto* button = dynamic_cast<GS_StateButton::Control*>(c);
        if (button == nullptr) continue;
        const std::int64_t s = idOf(*button, kSubGroupIdKey);
        const GS_Tags::TagGroup* g = d != nullptr ? groupWithId(*d, s) : nullptr;
        const bool whole = contains(groupList, s);
        const bool some = g != nullptr && std::any_of(tagList.begin(), tagList.end(),
                                                      [&](std::int64_t id) { return holds(*g, id); });
        const bool open = groupOpen && openGroup == s;
        // An open group with some of its tags selected shows state 4 whether or not it is also
        // selected as a whole: only lists set from outside reach that combination.
        std::int32_t state = 0;
        if (open)
            state = some ? 4 : (whole ? 3 : 2);
        else
            state = (whole ? 1 : 0) + (some ? 2 : 0);
        button->setCurrentState(state);
    }
}

void GS_View_TagFilter::updateOpenGroupButtons()
{
    // Only a visible open-group row is updated. The walk stops at the first child that is not a
    // state button.
    if (openGroupRow == nullptr || !openGroupRow->isVisible(true)) return;
    for (GS_ViewControl* c = openGroupRow->firstChildControl(); c != nullptr; c = c->nextSiblingControl()) {
        auto* button = dynamic_cast<GS_StateButton::Control*>(c);
        if (button == nullptr) break;
        if (typeOf(*button) == kOpenGroupTag)
            button->setCurrentState(contains(tagList, idOf(*button, kTagIdKey)) ? 1 : 0);
    }
}

// Treats the category tags as one id range, from the first child group's minTagID to the last
// child group's maxTagID, and keeps the ids of tagList inside it in ascending order. For example,
// children spanning 100–109 and 110–129 with tagList {5, 104, 120} give {104, 120}.
std::vector<std::int64_t> GS_View_TagFilter::selectedCategoryTags() const
{
    const GS_Tags::Description* d = description();
    const GS_Tags::TagGroup* categories = d != nullptr ? groupNamed(*d, "Categories") : nullptr;
    if (categories == nullptr) return {};
    const std::vector<const GS_Tags::TagGroup*> children = d->getChildGroups(*categories);
    if (children.empty()) return {};
    const std::int64_t first = children.front()->minTagID;
    const std::int64_t last = children.back()->maxTagID;
    std::vector<std::int64_t> selected;
    for (std::int64_t id : tagList)
        if (id >= first && id <= last) selected.push_back(id);
    return selected;
}

GS_ViewControl* GS_View_TagFilter::separatorBefore(GS_ViewControl* row)
{
    // The spacer placed directly before the row in buildCategories, or null if something else
    // precedes it.
    return row != nullptr ? dynamic_cast<GS_Layout::Spacer*>(row->previousSibling) : nullptr;
}

void GS_View_TagFilter::rebuildSelectedTags()
{
    if (selectedRow == nullptr) return;
    const std::vector<std::int64_t> selected = selectedCategoryTags();
    // Any active state button is released before the chips are deleted.
    if (viewMan != nullptr && dynamic_cast<GS_StateButton::Control*>(viewMan->getActiveControl()) != nullptr)
        viewMan->setActiveControl(nullptr);
    deleteChildren(selectedRow);
    GS_ViewControl* separator = separatorBefore(selectedRow);
    // The row and its separator are hidden when no category tag is selected.
    const bool show = !selected.empty();
    selectedRow->setVisible(show, kAllLayers, false);
    if (separator != nullptr) separator->setVisible(show, kAllLayers, false);
    if (!show) return;
    const GS_Tags::Description* d = description();
    const GS_Tags::TagGroup* categories = d != nullptr ? groupNamed(*d, "Categories") : nullptr;
    if (categories == nullptr) return;
    // Chips follow the order of the child groups, then the order of tagList. An id is skipped when
    // the group that findGroupOfTag returns does not list it. Each chip is followed by a square
    // delete button as tall as a tag, labelled "X" when no delete graphic is set.
    for (const GS_Tags::TagGroup* child : d->getChildGroups(*categories)) {
        for (std::int64_t id : selected) {
            if (!holds(*child, id)) continue;
            const GS_Tags::TagGroup* owner = d->findGroupOfTag(id);
            if (owner == nullptr || std::none_of(owner->tags.begin(), owner->tags.end(),
                                                 [&](const GS_Tags::Tag& t) { return t.tagID == id; }))
                continue;
            GS_StateButton::Control* chip =
                createTagButton(id, d->getTagName(id, GS_Tags::Description::GroupAndName), kChip);
            selectedRow->addChildControl(chip, kAllLayers, false);
            chip->setCurrentState(1);
            GS_Rect rect{};
            auto* remove = static_cast<GS_StateButton::Control*>(GS_StateButton::Control::create(viewMan, &rect));
            remove->setEditState(0);
            remove->setUserData<std::int32_t>(kTypeKey, kDelete);
            remove->setUserData<std::int64_t>(kTagIdKey, id);
            GS_StateButton::State* look = remove->getState(0);
            look->graphics[0] = graphics[kTagDeleteGraphic];
            look->colours[GS_StateButton::State::kFill] = colours[kTagBackgroundDelete];
            look->colours[GS_StateButton::State::kBorder] = colours[kTagFrameDelete];
            look->colours[GS_StateButton::State::kText] = colours[kTagTextDelete];
            if (graphics[kTagDeleteGraphic] == nullptr) remove->setLabel("X");
            remove->setMouseDelegate(this);
            remove->setMenuDelegate(this);
            remove->placementBounds().width = tagItemHeight;
            remove->placementBounds().height = tagItemHeight;
            selectedRow->addChildControl(remove, kAllLayers, false);
        }
    }
    selectedRow->setScriptOwnership(false, true, false);
}

// Refreshes the sub-group states, then fills the open-group row with a button for every tag of the
// open group, labelled with the tag's plain name. When no group is open, the row and its separator
// are hidden and left empty. Button states are set later, by updateOpenGroupButtons.
void GS_View_TagFilter::rebuildOpenGroupRow()
{
    updateSubGroupButtons();
    if (openGroupRow == nullptr) return;
    deleteChildren(openGroupRow);
    GS_ViewControl* separator = separatorBefore(openGroupRow);
    openGroupRow->setVisible(groupOpen, kAllLayers, false);
    if (separator != nullptr) separator->setVisible(groupOpen, kAllLayers, false);
    if (!groupOpen) return;
    const GS_Tags::Description* d = description();
    const GS_Tags::TagGroup* open = d != nullptr ? groupWithId(*d, openGroup) : nullptr;
    if (open == nullptr) return;
    for (const GS_Tags::Tag& tag : open->tags)
        openGroupRow->addChildControl(createTagButton(tag.tagID, tag.name, kOpenGroupTag), kAllLayers, false);
    openGroupRow->setScriptOwnership(false, true, false);
}

void GS_View_TagFilter::updateRowVisibility()
{
    if (openGroupRow == nullptr) return;
    openGroupRow->setVisible(groupOpen, kAllLayers, false);
    if (GS_ViewControl* separator = separatorBefore(openGroupRow)) separator->setVisible(groupOpen, kAllLayers, false);
    if (selectedRow == nullptr) return;
    // The selected row is shown also when only whole groups are selected, not just when there are
    // category tags.
    const bool show = !selectedCategoryTags().empty() || !groupList.empty();
    selectedRow->setVisible(show, kAllLayers, false);
    if (GS_ViewControl* separator = separatorBefore(selectedRow)) separator->setVisible(show, kAllLayers, false);
}

// --- deferred work ------------------------------------------------------------------------------------

bool GS_View_TagFilter::shownWithItsContainers()
{
    // False as soon as this control or any parent up the chain is hidden.
    for (GS_ViewControl* c = this; c != nullptr; c = dynamic_cast<GS_ViewControl*>(c->parent))
        if (!c->isVisible(true)) return false;
    return true;
}

void GS_View_TagFilter::updateLayout()
{
    // The search pane's filter waits while its column shows the folders: work done now would only
    // repaint the folder tree over it.
    if (!shownWithItsContainers()) return;
    // The pending rebuild comes first. The open-group row is rebuilt before any states are set, so
    // its new buttons get their states in the same pass. A pending content build runs only when no
    // rebuild is pending and a context exists. With nothing pending, the method returns without
    // asking for a layout.
    if (rebuildPending) {
        rebuildPending = false;
        if (openGroupChanged) {
            openGroupChanged = false;
            rebuildOpenGroupRow();
        }
        if (buttonsPending) {
            buttonsPending = false;
            updateButtons();
        }
        updateSubGroupButtons();
        updateOpenGroupButtons();
        rebuildSelectedTags();
        invalidate();
    } else if (contentPending && viewMan != nullptr && viewMan->getContext() != nullptr) {
        contentPending = false;
        buildContent();
    } else {
        return;
    }
    markParent();
    invalidate();
}

// Hides the content of each collapsed header and shows that of each expanded one, then lays the
// stack out again. Row visibility is reapplied last, after the header contents have changed.
void GS_View_TagFilter::enflateChanged(GS_View_Header*)
{
    GS_Layout::Stack* stack = contentStack();
    if (stack == nullptr) return;
    for (auto* header = dynamic_cast<GS_View_Header*>(stack->firstChildControl()); header != nullptr;
         header = dynamic_cast<GS_View_Header*>(header->nextSiblingControl())) {
        GS_ViewControl* content = header->firstChildControl();
        if (content == nullptr) continue;
        const bool show = !header->isCollapsed();
        if (content->isVisible(false) != show) content->setVisible(show, kAllLayers, false);
    }
    stack->setNeedsLayout();
    stack->layout(viewMan != nullptr ? viewMan->getContext() : nullptr, bounds);
    invalidate();
    updateRowVisibility();
}

void GS_View_TagFilter::setVisible(bool on, std::uint32_t layers, bool withSiblings)
{
    const bool before = isVisible(true);
    GS_ViewControl::setVisible(on, layers, withSiblings);
    // Only the change from hidden to visible refreshes the states, the chips and the header
    // contents.
    if (!before && isVisible(true)) {
        updateOpenGroupButtons();
        rebuildSelectedTags();
        invalidate();
        enflateChanged(nullptr);
    }
}

// --- scrolling, drawing and the mouse -----------------------------------------------------------------

void GS_View_TagFilter::draw(GS_Context* context)
{
    GS_Layout::Stack* stack = contentStack();
    if (stack == nullptr) return;
    // Bounds that changed since the scroll bar was placed move the scroll bar and mark the stack
    // for layout.
    if (!sameRect(bounds, scrollMadeFrom)) {
        placeScrollBar();
        stack->setNeedsLayout();
    }
    const float height = stack->placementBounds().height;
    // The content length follows the stack's height. When the track covers everything from the
    // current position to the end, the position is pulled back so the end stays at the bottom, and
    // never below 0. For example, content 500, track 200 and position 350 give 200 ≥ 150, so the
    // position becomes 300.
    if (height != scrollBar.contentLength) {
        scrollBar.contentLength = height;
        scrollBar.thumbDirty = true;
        if (scrollBar.trackRect.height >= scrollBar.contentLength - scrollBar.position)
            scrollBar.position = std::max(scrollBar.contentLength - scrollBar.trackRect.height, 0.0f);
    }
    // The stack sits above the content rect's top by the scroll position.
    const float top = contentRect.y - scrollBar.position;
    if (stack->placementBounds().y != top) {
        stack->placementBounds().y = top;
        stack->moveContentToOrigin();
    }
    if (context == nullptr) return;
    // The background graphic is drawn at the full bounds but clipped to the content rect. The
    // scroll bar is drawn after the clip is restored, so it shows outside the content rect.
    context->saveState();
    context->setClipRect(contentRect);
    if (graphics[kBackgroundGraphic] != nullptr) graphics[kBackgroundGraphic]->drawSimple(context, bounds, 1.0f);
    if (colours[kBackground] != nullptr) {
        context->setColour(colours[kBackground]);
        context->fillRect(contentRect);
    }
    context->restoreState();
    scrollBar.draw(context, colours[kScrollbarBackground], colours[kScrollbarFrame], colours[kScrollbarHandle]);
}

void GS_View_TagFilter::paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings)
{
    // A layout around the filter (the browser places its columns once the editor is built) moves
    // only the filter: content built where it stood before is built again where it stands now.
    if (contentStack() != nullptr && !sameRect(bounds, contentMadeFrom)) {
        placeScrollBar();
        buildContent();
        markParent();
    }
    // The stack is laid out when it asks for it, and on every paint while in edit mode.
    if (GS_Layout::Stack* stack = contentStack(); stack != nullptr && (stack->needsLayout() || editState != 0))
        stack->layout(context, bounds);
    // Paints only this control, clipped to its bounds, and then hands the caller's unclipped rect
    // to the next sibling, which goes on down the chain.
    GS_ViewControl::paint(context, intersectionOf(clip, bounds), drawIt, overlays, false);
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->paint(context, clip, drawIt, overlays, true);
}

// A double click counts as one more press on the scroll bar.
void GS_View_TagFilter::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }

bool GS_View_TagFilter::mouseDown(vec2* where, std::uint32_t)
{
    if (where == nullptr) return false;
    bool onThumb = false;
    // Returns true only when the thumb was hit, so the drag that follows comes here. A track click
    // that moves the bar repaints but returns false.
    const bool moved = scrollBar.mouseDown(*where, onThumb);
    if (moved || onThumb) invalidate();
    return onThumb;
}

void GS_View_TagFilter::mouseDrag(vec2* where, std::uint32_t)
{
    // Drags move the thumb only while a thumb drag is under way.
    if (where == nullptr || !scrollBar.dragging) return;
    if (scrollBar.dragTo(*where).changed) invalidate();
}

void GS_View_TagFilter::mouseUp(vec2* where, std::uint32_t)
{
    if (where != nullptr && scrollBar.dragging && scrollBar.release(*where)) invalidate();
}

void GS_View_TagFilter::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // A wheel step that moves the bar also moves the stack at once, without waiting for draw.
    if (!scrollBar.wheel(steps)) return;
    scrollContent();
    invalidate();
}

void GS_View_TagFilter::scrollContent()
{
    GS_Layout::Stack* stack = contentStack();
    if (stack == nullptr) return;
    stack->placementBounds().y = contentRect.y - scrollBar.position;
    stack->moveContentToOrigin();
}

// --- menus --------------------------------------------------------------------------------------------

bool GS_View_TagFilter::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // A null item is taken as handled.
    if (item == nullptr) return true;
    const std::int32_t command = item->id.command();
    // Command 1 or the control's own command in menu 0 empties tagList and repaints.
    if (menuValue == 0 && (command == kClearTagsItem || command == kOwnCommand)) {
        tagList.clear();
        markParent();
        invalidate();
        return true;
    }
    if (menuValue == kEditMenuValue && command == kOfferCommand) {
        invalidate();
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// Adds the base edit items and a separator. With a header, the menu is also run here, and the
// result tells whether an item was chosen; without one, the caller runs it and true is returned.
bool GS_View_TagFilter::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}
