/*
 * Shows the current preset of the list "Presets" in a scrolled vertical stack: name, path, bank
 * and author labels, the Description and Usage text rows, and one collapsible row of tag buttons
 * for each of the Categories, Features and Character groups. Messages only set rebuildPending, and
 * port values only set refreshPending. The layout pass, updateLayout, then rebuilds the stack with
 * createSubViews or refills it with updateSubViews. Texts and tags are read from "PCore" engine
 * parameters. Tag buttons and group headers open a tag menu whose actions change the database and
 * mark a tag, so that the next refresh writes that group's tag names back to a port. draw places
 * the stack by the scroll bar's position before anything is painted.
 */
#include "GS_View/Controls/presets/GS_View_PresetInspector.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolderKinds.h"
#include "GS_View/Controls/presets/GS_TagViewSupport.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/knobs_buttons/GS_StateButton.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_MetaData.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_SearchLists.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

// The names are listed in the order of the colour slots, because the code indexes colours by slot
// constants such as kHeaderBackground; the static_assert below checks only that the counts agree.
const FixedString32 kInspectorColourSlots[] = {
    "Background",     "Frame",          "Header Background", "Header Text",          "Header Frame",    "Header Line",
    "Tag Background", "Tag Frame",      "Tag Text",          "Name Background",      "Name Text",       "Path Background",
    "Path Text",      "Author Background", "Author Text",    "Scrollbar Background", "Scrollbar Frame", "Scrollbar Handle"};
static_assert(std::size(kInspectorColourSlots) == GS_View_PresetInspector::kColourSlotCount);
// Three graphic slots, matching the count passed to initialize; they are indexed by
// kBackgroundGraphic, kTriangleOpenGraphic and kTriangleClosedGraphic.
const FixedString32 kInspectorGraphicSlots[] = {"Background", "Triangle Open", "Triangle Closed"};

// Nine text ports. writeBackTagGroup writes a group's joined tag names into one of them by the
// index kCategory, kFeatures or kCharacter.
const GS_ViewControl_PortDescriptor kInspectorPorts[] = {
    {0, "Name", 1, GS_PortKinds::kComplexText},      {0, "Path", 1, GS_PortKinds::kComplexText},
    {0, "Author", 1, GS_PortKinds::kComplexText},    {0, "Description", 1, GS_PortKinds::kComplexText},
    {0, "Usage", 1, GS_PortKinds::kComplexText},     {0, "Category", 1, GS_PortKinds::kComplexText},
    {0, "Features", 1, GS_PortKinds::kComplexText},  {0, "Character", 1, GS_PortKinds::kComplexText},
    {0, "Bank", 1, GS_PortKinds::kComplexText}};

using GS_TagViews::kGroupIdKey;
using GS_TagViews::kTagIdKey;
// Tag rows are built in this order. A group that the tag description lacks gets no row, and no
// spacer follows the Character row.
constexpr const char* kTagSections[] = {"Categories", "Features", "Character"};

using GS_TagViews::groupNamed;
using GS_TagViews::groupWithId;
using GS_TagViews::holds;

// A label's text and a control's visibility are set only when they differ, so that a refresh
// that finds nothing new repaints nothing; each answers whether it changed something.
bool showText(GS_View_Label* label, const char* text)
{
    if (label == nullptr || std::strcmp(label->getText(), text) == 0) return false;
    label->setText(text);
    return true;
}

bool showVisible(GS_ViewControl* control, bool on)
{
    if (control == nullptr || control->isVisible(false) == on) return false;
    control->setVisible(on, GS_ViewControl::kAllLayers, false);
    return true;
}

}  // namespace

GS_ViewControl* GS_View_PresetInspector::create(GS_ViewMan* viewMan, GS_Rect* bounds)
{
    // A null bounds pointer gives a control with a default-constructed rectangle; draw places the
    // scroll bar and stack again once the bounds change.
    return new GS_View_PresetInspector(viewMan, bounds != nullptr ? *bounds : GS_Rect{});
}

GS_View_PresetInspector::GS_View_PresetInspector(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("PresetInspector");
    factory = &GS_View_PresetInspector::create;
    initialize(0, static_cast<std::int32_t>(std::size(kInspectorPorts)), kInspectorPorts, 0, nullptr, kColourSlotCount,
               kInspectorColourSlots, 3, kInspectorGraphicSlots, false);
    // The inspector scrolls vertically only.
    scrollBar.horizontal = 0;
    // Registration makes the view manager call updateLayout in its layout pass, which is where
    // pending rebuilds and refreshes run; the destructor unregisters so that no pass reaches a
    // deleted inspector.
    if (viewMan != nullptr) viewMan->addLayoutClient(this);
}

GS_View_PresetInspector::~GS_View_PresetInspector()
{
    if (viewMan != nullptr) viewMan->removeLayoutClient(this);
}

const char* GS_View_PresetInspector::getTypeName() { return "PresetInspector"; }

std::int32_t GS_View_PresetInspector::getProperties(GS_PropertyDescriptor* table)
{
    // A null table answers zero rows rather than only counting them.
    if (table == nullptr) return 0;
    std::int32_t n = layoutProperties(table);
    // Content font size ranges over 0 to 99 with 10 as default; it is read when labels are
    // created, so a change shows only after the next rebuild.
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "content font size", nullptr, &contentFontSize, 0, 99, 10);
    return n + getResizeProperties(table + n);
}

void GS_View_PresetInspector::setProperty(const char* name, std::int32_t index, const char* value)
{
    GS_ViewControl::setProperty(name, index, value);
    // The base class stores the script value first; clamping afterwards pulls any out-of-range
    // setting back into its row's range.
    clampSettingsToRanges(this);
}

// --- finding things ---------------------------------------------------------------------------------

ModulePresetList* GS_View_PresetInspector::list() const
{
    // The list is looked up again on every call, so no pointer to it is kept across editor
    // changes; without a view manager or editor the answer is null.
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    return editor != nullptr ? editor->findModulePresetList(kPresetList) : nullptr;
}

GS_Layout::Stack* GS_View_PresetInspector::contentStack() const
{
    // The stack is taken to be the first child. If anything else is first, this answers null and
    // every label, header and row lookup below then finds nothing.
    return dynamic_cast<GS_Layout::Stack*>(firstChildControl());
}

GS_View_Label* GS_View_PresetInspector::getNameLabel() const
{
    return dynamic_cast<GS_View_Label*>(findChildByName(contentStack(), "Name"));
}
GS_View_Label* GS_View_PresetInspector::getPathLabel() const
{
    return dynamic_cast<GS_View_Label*>(findChildByName(contentStack(), "Path"));
}
GS_View_Label* GS_View_PresetInspector::getAuthorLabel() const
{
    return dynamic_cast<GS_View_Label*>(findChildByName(contentStack(), "Author"));
}
GS_View_Label* GS_View_PresetInspector::getBankLabel() const
{
    return dynamic_cast<GS_View_Label*>(findChildByName(contentStack(), "Bank"));
}

GS_View_Header* GS_View_PresetInspector::rowHeader(const std::string& title) const
{
    GS_Layout::Stack* stack = contentStack();
    if (stack == nullptr) return nullptr;
    // Text rows and tag groups whose header shows the same text are found by comparing each
    // header's text with headerText of the title.
    const std::string text = GS_TagViews::headerText(title);
    for (GS_ViewControl* c = stack->firstChildControl(); c != nullptr; c = c->nextSiblingControl())
        if (auto* h = dynamic_cast<GS_View_Header*>(c); h != nullptr && h->getText() == text) return h;
    // A tag group's row shows the group's display name ("Application" for "Features"): its
    // line flow carries the group's name.
    auto* row = dynamic_cast<GS_ViewControl*>(findChildByName(stack, (title + "-LineFlow").c_str()));
    return row != nullptr ? dynamic_cast<GS_View_Header*>(row->parent) : nullptr;
}

// --- messages and ports -----------------------------------------------------------------------------

void GS_View_PresetInspector::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument,
                                             void* data)
{
    try {
        // Only a real change of visibility flags a rebuild, so repeated visibility messages with
        // no change cost nothing.
        if (message == GS_Message::kVisibilityChanged) {
            const bool now = isVisible(true);
            if (now != lastVisible) {
                lastVisible = now;
                rebuildPending = true;
            }
        } else if (message == GS_Message::kPresetChanged) {
            rebuildPending = true;
        } else if (message == GS_Message::kViewInitialized) {
            // Calling itself seeds lastVisible. That nested call also passes the visibility
            // message on to the base class before the initialisation continues.
            receiveMessage(this, GS_Message::kVisibilityChanged, 0, nullptr);
            placeScrollBar();
            // With a drawing context the rows are built and filled at once; without one the build
            // waits for a layout pass that has a context.
            if (viewMan != nullptr && viewMan->getContext() != nullptr) {
                createSubViews();
                updateSubViews();
                if (GS_Layout::Stack* stack = contentStack()) stack->setNeedsLayout();
                invalidate();
            } else {
                rebuildPending = true;
            }
        } else if (message == GS_Message::kTagInspectorToggled) {
            // Toggling the tag inspector changes only the Categories row's visibility, with no
            // rebuild.
            updateTagGroupVisibility();
        } else if (message == GS_Message::kPresetSelectionChanged) {
            ModulePresetList* presets = list();
            // A selection change counts only when its data is the list this inspector shows;
            // selections in other preset lists are ignored.
            if (presets != nullptr && data == presets) rebuildPending = true;
        }
    } catch (const std::exception& e) {
        // A failure while handling a message is logged and not rethrown, and the base class below
        // still receives the message.
        GS_STD::printf("%s", fmt::format("ERROR: preset inspector message {}: {}", messageNumber(message), e.what()).c_str());
    }
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_View_PresetInspector::setParameterValue(std::int32_t i, const void* value)
{
    // Out-of-range ports and null values are ignored.
    if (i < 0 || i >= numPorts || value == nullptr) return;
    refreshPending = true;
    // Resetting changedTag cancels a tag write-back that addTag or removeTag left pending, so a
    // port value that arrives before the layout pass wins over it.
    changedTag = -1;
    // The ports' texts are not shown: the refresh reads the meta texts and repaints what it finds
    // changed, so a full parameter refresh that changes nothing repaints nothing. Controls that
    // listen to a port still hear every value.
    if (ports[i].listenerCount > 0) sendToHost(kControlBit, GS_Message::kPortValueChanged, i, const_cast<void*>(value));
}

void GS_View_PresetInspector::placeScrollBar()
{
    // contentRect is the bounds less the scroll bar's width at the right edge; scrollMadeFrom
    // records the bounds it was made from so that draw can tell when they move or resize.
    contentRect = scrollBar.placeAtRightEdge(bounds, kScrollBarWidth);
    scrollMadeFrom = bounds;
}

// --- building the rows ------------------------------------------------------------------------------

void GS_View_PresetInspector::deleteSubtree(GS_ViewControl* control)
{
    if (control == nullptr) return;
    if (viewMan != nullptr) {
        // Walks up from the active control through its parents. If the control being deleted is
        // the active one or one of its ancestors, the root becomes active first, so the view
        // manager never keeps a pointer into the deleted subtree.
        for (GS_ViewControl* active = viewMan->getActiveControl(); active != nullptr;
             active = dynamic_cast<GS_ViewControl*>(active->parent)) {
            if (active == control) {
                viewMan->setActiveControl(viewMan->getRootControl());
                break;
            }
        }
    }
    // The control is detached from its parent before deletion, so the parent's child list never
    // holds it once it is gone.
    control->detach();
    delete control;
}

GS_View_Label* GS_View_PresetInspector::createLabel(const char* name, const char* text, std::int32_t background,
                                                   std::int32_t textColour)
{
    // Every label starts at the top of the content area, one line high; the stack's layout moves
    // it into place.
    GS_Rect rect{contentRect.x, contentRect.y, contentRect.width, layoutLineHeight};
    auto* label = static_cast<GS_View_Label*>(GS_View_Label::create(viewMan, &rect));
    label->setEditState(0);
    label->setName(name);
    label->setTextFixed(true);
    label->setText(text);
    label->setFontAlignment(0);
    label->setFontVAlignment(1);
    label->setFontSize(contentFontSize);
    // Slot 0 takes the background and slot 1 the text colour. The colour pointers come from the
    // inspector's own slots, which is why showsButtons can compare pointers.
    label->setColour(colours[background], 0);
    label->setColour(colours[textColour], 1);
    return label;
}

void GS_View_PresetInspector::appendSpacer()
{
    GS_Rect rect{contentRect.x, contentRect.y, contentRect.width, layoutLineHeight};
    auto* spacer = static_cast<GS_Layout::Spacer*>(GS_Layout::Spacer::create(viewMan, &rect));
    spacer->setEditState(0);
    // The spacer stretches horizontally. It is appended to contentStack() directly, so it must
    // only be called once the stack has been added.
    spacer->setResizeModeX(GS_Layout::ResizePolicy::kFlexible);
    contentStack()->addChildControl(spacer, kAllLayers, false);
}

GS_View_Header* GS_View_PresetInspector::createHeader(const std::string& title)
{
    // The header's look is copied from the inspector's settings when it is made, so later changes
    // to those colours, graphics or fonts show only after a rebuild.
    const GS_TagViews::HeaderLook look{colours[kHeaderBackground], colours[kHeaderText], colours[kHeaderLine],
                                       graphics[kTriangleOpenGraphic], graphics[kTriangleClosedGraphic],
                                       headerAlignment, headerTrianglePosition, layoutLineHeight, headerFontSize,
                                       headerFontVOffset};
    GS_View_Header* header = GS_TagViews::makeHeader(
        viewMan, {contentRect.x, contentRect.y, contentRect.width, layoutLineHeight}, title, look, this);
    // Context clicks on a header reach performMenu. Text-row headers carry no group id, so for
    // them performMenu answers the default.
    header->setMenuDelegate(this);
    return header;
}

GS_View_Header* GS_View_PresetInspector::createTextRow(const std::string& title)
{
    GS_View_Header* header = createHeader(title);
    // The label is named after its title and shows the title until fillTextRow replaces the text
    // and sets the height from the number of wrapped lines.
    GS_View_Label* label = createLabel(title.c_str(), title.c_str(), kAuthorBackground, kAuthorText);
    label->setMultiLine(true, layoutLineHeight);
    header->addChildControl(label, kAllLayers, false);
    contentStack()->addChildControl(header, kAllLayers, false);
    return header;
}

GS_View_Header* GS_View_PresetInspector::createTagGroupRow(const GS_Tags::TagGroup& group)
{
    GS_View_Header* header = createHeader(group.displayName);
    // The flow starts with no height and the content width; its buttons are added by
    // createButtonsInGroup.
    GS_Rect rect{bounds.x, bounds.y, contentRect.width, 0};
    auto* row = static_cast<GS_Layout::LineFlow*>(GS_Layout::LineFlow::create(viewMan, &rect));
    row->setEditState(0);
    // The name "<group name>-LineFlow" lets rowHeader find this header even when the header shows
    // the group's display name.
    row->setName((group.name + "-LineFlow").c_str());
    row->itemSpacing = tagItemSpacing;
    row->alignLine = tagSeparatorLineAlign;
    header->addChildControl(row, kAllLayers, false);
    // The group id on the header is what performMenu reads to open the group's tag menu.
    header->setUserData<std::int64_t>(kGroupIdKey, group.tagGroupID);
    contentStack()->addChildControl(header, kAllLayers, false);
    return header;
}

void GS_View_PresetInspector::createSubViews()
{
    ModulePresetList* presets = list();
    // Without a list or database nothing is built and any old stack stays as it was.
    if (presets == nullptr || presets->getDatabase() == nullptr) return;
    const GS_Tags::Description& tags = presets->getDatabase()->impl->tagDescription;
    if (GS_Layout::Stack* old = contentStack()) {
        // The GUI editor's selection is cleared before the old stack goes, so no selection refers
        // to its controls.
        if (viewMan != nullptr) viewMan->selectControl(nullptr, false);
        deleteSubtree(old);
    }
    GS_Rect rect = contentRect;
    auto* stack = static_cast<GS_Layout::Stack*>(GS_Layout::Stack::create(viewMan, &rect));
    stack->setEditState(0);
    stack->spacing = 0;
    stack->orientation = GS_Layout::Stack::kVertical;
    stack->setFitToContent(true);
    stack->setColour(nullptr, 0);
    stack->setColour(nullptr, 1);
    addChildControl(stack, kAllLayers, false);
    stack->placementBounds() = contentRect;

    // The name, path, bank and author labels are found again by these names, so renaming them
    // breaks getNameLabel and its siblings.
    stack->addChildControl(createLabel("Name", "name", kNameBackground, kNameText), kAllLayers, false);
    stack->addChildControl(createLabel("Path", "path", kPathBackground, kPathText), kAllLayers, false);
    stack->addChildControl(createLabel("Bank", "bank", kAuthorBackground, kAuthorText), kAllLayers, false);
    stack->addChildControl(createLabel("Author", "by", kAuthorBackground, kAuthorText), kAllLayers, false);
    appendSpacer();
    createTextRow("Description");
    appendSpacer();
    createTextRow("Usage");
    appendSpacer();
    for (const char* title : kTagSections) {
        const GS_Tags::TagGroup* group = groupNamed(tags, title);
        if (group == nullptr) continue;
        createTagGroupRow(*group);
        if (std::string(title) != "Character") appendSpacer();
    }
    stack->setScriptOwnership(false, true, false);
    // Applies the Categories rule right away, so a fresh build never shows that row against the
    // preference.
    updateTagGroupVisibility();
}

void GS_View_PresetInspector::createButtonsInGroup(GS_ViewControl* row, const std::vector<std::int64_t>& tagIDs,
                                                   const GS_Tags::Description& description, std::int32_t nameMode,
                                                   std::int64_t groupID)
{
    auto* flow = dynamic_cast<GS_Layout::LineFlow*>(row);
    if (flow == nullptr) return;
    // Presets whose database row has the ".qvp" extension fill their tag buttons with the tag
    // background. Presets shown without a current database id (nativePreset stays false) use the
    // header background instead.
    GS_Colour* fill = colours[nativePreset ? kTagBackground : kHeaderBackground];
    // When the existing buttons already match the ids, group, colours and names, nothing is
    // rebuilt and rowsChanged is left alone, so an unchanged refresh repaints nothing.
    if (showsButtons(*flow, tagIDs, description, nameMode, groupID, fill)) return;
    rowsChanged = true;
    while (GS_ViewControl* child = flow->firstChildControl()) deleteSubtree(child);
    GS_Context* context = viewMan != nullptr ? viewMan->getContext() : nullptr;
    for (std::int64_t id : tagIDs) {
        GS_Rect rect{};
        auto* button = static_cast<GS_StateButton::Control*>(GS_StateButton::Control::create(viewMan, &rect));
        button->setEditState(0);
        button->setUserData<std::int64_t>(kTagIdKey, id);
        button->setUserData<std::int64_t>(kGroupIdKey, groupID);
        button->setLabel(description.getTagName(id, nameMode).c_str());
        button->setStateCount(2);
        // Each button has two states, and a current state above 1 is reset to 0.
        if (button->getCurrentState() > 1) button->setCurrentState(0);
        GS_StateButton::State* look = button->getState(0);
        look->colours[GS_StateButton::State::kFill] = fill;
        look->colours[GS_StateButton::State::kBorder] = colours[kTagFrame];
        look->colours[GS_StateButton::State::kText] = colours[kTagText];
        button->setMenuDelegate(this);
        button->setMouseDelegate(this);
        button->setMargins(tagTextMarginH, tagTextMarginV);
        button->setFontVOffset(tagFontVOffset);
        button->setFontSize(tagFontSize);
        float width = 0;
        if (context != nullptr) {
            context->setFontSize(tagFontSize);
            // The width is measured at the tag font size and rounded up. For example, a 37.2-pixel
            // label with tagTextMarginH 4 gets 2*4 + 38 = 46 pixels, plus the row height when the
            // graphic is an icon. Without a context only the margins remain.
            width = std::ceil(context->getTextWidthUnscaled(button->getLabel()));
        }
        GS_Rect& r = button->placementBounds();
        r.height = tagItemHeight;
        r.width = 2 * tagTextMarginH + width +
                  (button->getGraphicPlacement() == GS_StateButton::Control::kGraphicIcon ? r.height : 0);
        flow->addChildControl(button, kAllLayers, false);
    }
    flow->setScriptOwnership(false, true, false);
}

bool GS_View_PresetInspector::showsButtons(GS_ViewControl& flow, const std::vector<std::int64_t>& tagIDs,
                                           const GS_Tags::Description& description, std::int32_t nameMode,
                                           std::int64_t groupID, const GS_Colour* fill)
{
    // Walks the flow's children in step with tagIDs, so order matters. Any child that is not a
    // state button, or that has a different tag, group, colour pointer or label, answers false.
    GS_ViewControl* c = flow.firstChildControl();
    for (std::int64_t id : tagIDs) {
        auto* button = dynamic_cast<GS_StateButton::Control*>(c);
        if (button == nullptr || button->getStateCount() < 1) return false;
        const auto* tag = button->getUserData<std::int64_t>(kTagIdKey);
        const auto* group = button->getUserData<std::int64_t>(kGroupIdKey);
        if (tag == nullptr || *tag != id || group == nullptr || *group != groupID) return false;
        const GS_StateButton::State* look = button->getState(0);
        if (look->colours[GS_StateButton::State::kFill] != fill ||
            look->colours[GS_StateButton::State::kBorder] != colours[kTagFrame] ||
            look->colours[GS_StateButton::State::kText] != colours[kTagText])
            return false;
        if (button->getLabel() != description.getTagName(id, nameMode)) return false;
        c = c->nextSiblingControl();
    }
    // Leftover children also answer false. For example, ids {5, 9} against buttons for 5, 9 and 12
    // mean a rebuild.
    return c == nullptr;
}

void GS_View_PresetInspector::updateTagGroupVisibility()
{
    GS_View_Header* categories = rowHeader("Categories");
    ModulePresetList* presets = list();
    if (categories != nullptr && presets != nullptr) {
        const bool usable = presets->getDatabase() != nullptr && presets->databaseUsable();
        // The author label's visibility stands for "metadata is shown": while it is hidden, a
        // database with two or more groups and the preference on leave the Categories row as it
        // was.
        GS_View_Label* author = getAuthorLabel();
        // The Categories row alone: the rows after it keep their own visibility.
        if (usable && presets->getDatabase()->impl->tagDescription.groups.size() < 2)
            rowsChanged |= showVisible(categories, false);
        else if (!presets->getPreferences().showTagInspector.value)
            rowsChanged |= showVisible(categories, false);
        else if (author != nullptr && author->isVisible(false))
            rowsChanged |= showVisible(categories, true);
    }
    if (GS_Layout::Stack* stack = contentStack()) {
        // The layout runs at once with the current context rather than waiting for paint, so row
        // heights are up to date when updateSubViews goes on.
        stack->setNeedsLayout();
        stack->layout(viewMan != nullptr ? viewMan->getContext() : nullptr, bounds);
    }
}

void GS_View_PresetInspector::fillTextRow(const char* title, const std::string& text)
{
    GS_View_Header* header = rowHeader(title);
    // A text row's label is its header's first child; a missing row or a non-label child makes
    // this do nothing.
    auto* label = header != nullptr ? dynamic_cast<GS_View_Label*>(header->firstChildControl()) : nullptr;
    if (label == nullptr) return;
    rowsChanged |= showText(label, text.c_str());
    GS_Context* context = viewMan != nullptr ? viewMan->getContext() : nullptr;
    std::size_t lines = 0;
    // Empty text or no context gives zero lines and a zero-height label, so an empty description
    // leaves only its header.
    if (!text.empty() && context != nullptr) {
        label->splitTextIntoLines(context);
        lines = label->getLines().size();
    }
    // The height is the line count times the line height: for example, 3 lines at 14 gives 42.
    const float height = static_cast<float>(lines) * layoutLineHeight;
    // An unchanged height skips refitting the header and leaves rowsChanged as it is.
    if (label->placementBounds().height == height) return;
    rowsChanged = true;
    label->placementBounds().height = height;
    header->fitToContent();
}

void GS_View_PresetInspector::updateSubViews()
{
    // addTag and removeTag set this while they change the database, so updates caused during the
    // change are skipped; their refresh then runs from the next layout pass.
    if (updatesSuspended) return;
    ModulePresetList* presets = list();
    GS_View_Label* name = getNameLabel();
    GS_View_Label* path = getPathLabel();
    GS_View_Label* author = getAuthorLabel();
    GS_View_Label* bank = getBankLabel();
    // rowsChanged gathers every visible change; finish lays out and repaints only when something
    // changed.
    rowsChanged = false;
    const auto finish = [&] {
        if (!rowsChanged) return;
        if (GS_Layout::Stack* stack = contentStack()) stack->setNeedsLayout();
        invalidate();
    };
    if (presets == nullptr) return finish();
    // Two or more selected paths show the marker text, an empty path and no author or bank; the
    // tag rows are left untouched.
    if (presets->getSelectedPaths().size() >= 2) {
        rowsChanged |= showText(name, "[Multiple Selection]");
        rowsChanged |= showText(path, "");
        rowsChanged |= showVisible(author, false);
        rowsChanged |= showVisible(bank, false);
        return finish();
    }
    nativePreset = false;
    const bool usable = presets->getDatabase() != nullptr && presets->databaseUsable();
    bool showMeta = true;
    // With a current preset id and a usable database, the name and folder come from the database
    // row, and only ".qvp" presets go on to show metadata. Otherwise the list's current name is
    // shown with "[Loaded]" as path, and metadata is still shown.
    if (presets->hasCurrentPresetID() && usable && name != nullptr) {
        std::unique_ptr<GS_Presets::PresetRow> row =
            presets->getDatabase()->impl->loadPresetRow(presets->getCurrentPresetID());
        if (row == nullptr) return;
        rowsChanged |= showText(name, row->name.c_str());
        nativePreset = row->extension == ".qvp";
        rowsChanged |= showText(path, row->dbFolder.c_str());
        showMeta = nativePreset;
    } else {
        rowsChanged |= showText(name, presets->getCurrentPresetName().c_str());
        rowsChanged |= showText(path, "[Loaded]");
    }
    if (author == nullptr || bank == nullptr) return finish();
    if (!showMeta || !usable) {
        rowsChanged |= showVisible(author, false);
        rowsChanged |= showVisible(bank, false);
        return finish();
    }
    const GS_Tags::Description& tags = presets->getDatabase()->impl->tagDescription;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    // Reads an engine text parameter of "PCore"; a missing editor, parameter or value gives an
    // empty string.
    const auto engineText = [&](const char* parameter) -> std::string {
        GS_parameter* record = editor != nullptr ? editor->findParameter("PCore", parameter) : nullptr;
        const auto* text = record != nullptr ? static_cast<const char*>(editor->getParameterValuePointer(record->ParamID))
                                             : nullptr;
        return text != nullptr ? std::string(text) : std::string();
    };
    GS_Presets::MetaData meta;
    meta.author = engineText("MetaA");
    meta.bank = engineText("MetaB");
    meta.description = engineText("MetaD");
    meta.usage = engineText("MetaH");
    // Category tags are parsed against the Categories group, and each is filed under the first
    // child group (one that has a parent) that holds it. Tags held by no child group are dropped.
    if (const GS_Tags::TagGroup* categories = groupNamed(tags, "Categories")) {
        for (std::int64_t id : GS_TagViews::parseEngineTagList(tags, engineText("MetaCat").c_str(), *categories)) {
            for (const auto& g : tags.groups) {
                if (g->parentID.has_value() && holds(*g, id)) {
                    meta.tagsByGroup[g->tagGroupID].push_back(id);
                    break;
                }
            }
        }
    }
    // Features and Character tags are parsed straight into their own groups.
    for (const auto& [title, parameter] : {std::pair{"Features", "MetaF"}, std::pair{"Character", "MetaCha"}})
        if (const GS_Tags::TagGroup* g = groupNamed(tags, title))
            meta.tagsByGroup[g->tagGroupID] = GS_TagViews::parseEngineTagList(tags, engineText(parameter).c_str(), *g);

    rowsChanged |= showVisible(author, true);
    rowsChanged |= showVisible(bank, true);
    // Empty fields show a placeholder: an empty author gives "by [no Author]".
    rowsChanged |= showText(author, ("by " + (meta.author.empty() ? std::string("[no Author]") : meta.author)).c_str());
    rowsChanged |= showText(bank, ("in " + (meta.bank.empty() ? std::string("[no Bank]") : meta.bank)).c_str());
    fillTextRow("Description", meta.description);
    fillTextRow("Usage", meta.usage);
    if (GS_View_Header* categoriesRow = rowHeader("Categories")) {
        // Visibility is updated before the buttons are built, and this also lays out the stack at
        // once.
        updateTagGroupVisibility();
        const GS_Tags::TagGroup* categories = groupNamed(tags, "Categories");
        std::vector<std::int64_t> ids;
        // The Categories buttons are gathered in the order of the child groups. Names include the
        // group when the description displays groups, and the first alternative otherwise.
        for (const GS_Tags::TagGroup* child : tags.getChildGroups(*categories)) {
            const auto found = meta.tagsByGroup.find(child->tagGroupID);
            if (found != meta.tagsByGroup.end()) ids.insert(ids.end(), found->second.begin(), found->second.end());
        }
        createButtonsInGroup(categoriesRow->firstChildControl(), ids, tags,
                             tags.displaysGroups ? GS_Tags::Description::GroupAndName
                                                 : GS_Tags::Description::FirstAlternative,
                             categories->tagGroupID);
    }
    for (const char* title : {"Features", "Character"}) {
        GS_View_Header* row = rowHeader(title);
        const GS_Tags::TagGroup* g = groupNamed(tags, title);
        if (row == nullptr || g == nullptr) continue;
        // Features and Character buttons show the plain tag name. operator[] leaves an empty list,
        // and so no buttons, for a group without tags.
        createButtonsInGroup(row->firstChildControl(), meta.tagsByGroup[g->tagGroupID], tags,
                             GS_Tags::Description::NameOnly, g->tagGroupID);
    }
    // Repaints and relayouts only if some label, row or button changed.
    finish();
}

// --- the layout pass --------------------------------------------------------------------------------

void GS_View_PresetInspector::updateLayout()
{
    try {
        // A rebuild wins over a refresh but needs a context. While none exists, a pending refresh
        // still runs and rebuildPending stays set for a later pass.
        if (rebuildPending && viewMan != nullptr && viewMan->getContext() != nullptr) {
            rebuildPending = false;
            createSubViews();
            updateSubViews();
        } else if (refreshPending) {
            refreshPending = false;
            // The tag changed through the menu is written back to its port before the refresh
            // reads the engine texts again.
            if (changedTag != -1) writeBackTagGroup(changedTag);
            changedTag = -1;
            updateSubViews();
            // A refresh repaints only what it changed (updateSubViews asked for that itself).
            return;
        } else {
            return;
        }
    } catch (const std::exception& e) {
        GS_STD::printf("%s", fmt::format("ERROR: preset inspector update: {}", e.what()).c_str());
    }
    if (GS_Layout::Stack* stack = contentStack()) stack->setNeedsLayout();
    invalidate();
}

// Needs a usable database and a current preset; a tag that belongs to no group is ignored.
void GS_View_PresetInspector::writeBackTagGroup(std::int64_t tagID)
{
    ModulePresetList* presets = list();
    if (presets == nullptr || presets->getDatabase() == nullptr || !presets->databaseUsable() ||
        !presets->hasCurrentPresetID())
        return;
    const GS_Tags::Description& tags = presets->getDatabase()->impl->tagDescription;
    const GS_Tags::TagGroup* group = tags.findGroupOfTag(tagID);
    if (group == nullptr) return;
    std::unique_ptr<GS_Presets::MetaData> meta = presets->getDatabase()->impl->loadMetaData(presets->getCurrentPresetID());
    if (meta == nullptr) return;
    std::vector<std::int64_t> ids;
    for (const auto& g : tags.groups) {
        // For a child group, every group with the same parent counts, so changing one category
        // rewrites all categories. A top-level group counts only itself.
        const bool member = group->parentID.has_value() ? g->parentID == group->parentID : g.get() == group;
        if (!member) continue;
        const auto found = meta->tagsByGroup.find(g->tagGroupID);
        if (found != meta->tagsByGroup.end()) ids.insert(ids.end(), found->second.begin(), found->second.end());
    }
    const std::string text = tags.getTagNames(ids);
    // Child groups write to the Category port, "Features" to the Features port, and any other
    // top-level group to the Character port.
    const std::int32_t port = group->parentID.has_value() ? kCategory : group->name == "Features" ? kFeatures : kCharacter;
    changeParameterValue(port, text.c_str());
}

// --- the tag menu -----------------------------------------------------------------------------------

GS_View_MenuDelegate::Answer GS_View_PresetInspector::performMenu(GS_ViewControl* control, const vec2& point,
                                                                  std::uint32_t modifiers)
{
    try {
        vec2 at = point;
        // A tag button opens the menu with a remove item for its tag. It answers handled even when
        // the button lacks its ids and no menu opens.
        if (auto* button = dynamic_cast<GS_StateButton::Control*>(control)) {
            const auto* tag = button->getUserData<std::int64_t>(kTagIdKey);
            const auto* group = button->getUserData<std::int64_t>(kGroupIdKey);
            if (tag != nullptr && group != nullptr) menuForTag(&at, modifiers, button->getLabel(), *tag, *group);
            return {true, false};
        }
        // A header opens the group's menu only when it carries a group id; text-row headers answer
        // the default.
        if (auto* header = dynamic_cast<GS_View_Header*>(control)) {
            const auto* group = header->getUserData<std::int64_t>(kGroupIdKey);
            if (group == nullptr) return {};
            menuForTag(&at, modifiers, {}, std::nullopt, *group);
            return {true, false};
        }
    } catch (const std::exception& e) {
        GS_STD::printf("%s", fmt::format("ERROR: preset inspector tag menu: {}", e.what()).c_str());
        return {true, false};
    }
    return {};
}

void GS_View_PresetInspector::menuForTag(vec2* point, std::uint32_t modifiers, const std::string& tagName,
                                         std::optional<std::int64_t> tagID, std::int64_t groupID)
{
    ModulePresetList* presets = list();
    // Menus are offered only for a preset with a database id.
    if (presets == nullptr || !presets->hasCurrentPresetID() || viewMan == nullptr) return;
    // Editing needs a ready database; without one, the remove and search items stay visible but
    // disabled.
    const bool writable = presets->readyDatabase() != nullptr;
    GS_Menu::Menu menu({}, nullptr, viewMan);
    if (tagID) {
        const std::int64_t t = *tagID;
        GS_Menu::Action* remove = menu.addAction(fmt::format("Remove Tag '{tagName}'", fmt::arg("tagName", tagName)),
                                                 [this, t] { removeTag(t); });
        if (!writable) remove->flags |= GS_Menu::kDisabledFlag;
        menu.items.push_back(std::make_unique<GS_Menu::Separator>());
    }
    GS_Menu::Action* search = menu.addAction("Create Search from Tags", [this] { handleCreateSearchFromTags(); });
    if (!writable) search->flags |= GS_Menu::kDisabledFlag;
    menu.items.push_back(std::make_unique<GS_Menu::Separator>());
    std::unique_ptr<GS_Presets::MetaData> meta;
    if (presets->databaseUsable() && presets->getDatabase() != nullptr)
        meta = presets->getDatabase()->impl->loadMetaData(presets->getCurrentPresetID());
    // Without a database the built menu is dropped and nothing opens.
    if (presets->getDatabase() == nullptr) return;
    const GS_Tags::Description& tags = presets->getDatabase()->impl->tagDescription;
    const GS_Tags::TagGroup* group = groupWithId(tags, groupID);
    if (group == nullptr) {
        GS_STD::printf("%s", fmt::format("preset inspector: no tag group {}", groupID).c_str());
        return;
    }
    const std::vector<const GS_Tags::TagGroup*> children = tags.getChildGroups(*group);
    // A group with child groups lists them. When groups are displayed, each child gets a submenu
    // titled with its held count, such as "Bass (2)"; otherwise all children's tags appear inline
    // under their first alternative names.
    if (!children.empty()) {
        for (const GS_Tags::TagGroup* child : children) {
            if (tags.displaysGroups) {
                std::size_t count = 0;
                if (meta != nullptr)
                    if (const auto found = meta->tagsByGroup.find(child->tagGroupID); found != meta->tagsByGroup.end())
                        count = found->second.size();
                GS_Menu::Menu* sub = menu.addSubMenu(fmt::format("{} ({})", child->name, count));
                addGroupItemsToMenu(sub, tags, meta.get(), child->tagGroupID, writable, false);
            } else {
                addGroupItemsToMenu(&menu, tags, meta.get(), child->tagGroupID, writable, true);
            }
        }
    } else {
        addGroupItemsToMenu(&menu, tags, meta.get(), groupID, writable, false);
    }
    viewMan->openMenuModel(point, static_cast<std::int32_t>(modifiers), menu);
}

void GS_View_PresetInspector::addGroupItemsToMenu(GS_Menu::Menu* menu, const GS_Tags::Description& description,
                                                  const GS_Presets::MetaData* metaData, std::int64_t groupID,
                                                  bool writable, bool useAlias)
{
    const GS_Tags::TagGroup* group = groupWithId(description, groupID);
    if (menu == nullptr || group == nullptr) return;
    const std::vector<std::int64_t>* held = nullptr;
    if (metaData != nullptr)
        if (const auto found = metaData->tagsByGroup.find(groupID); found != metaData->tagsByGroup.end())
            held = &found->second;
    for (const GS_Tags::Tag& tag : group->tags) {
        // Whether the preset holds the tag is captured when the menu is built, so the item toggles
        // from that state.
        const bool has = held != nullptr && std::find(held->begin(), held->end(), tag.tagID) != held->end();
        const std::string title = useAlias && !tag.alternatives.empty() ? tag.alternatives.front() : tag.name;
        const std::int64_t id = tag.tagID;
        GS_Menu::Action* item = menu->addAction(title, [this, id, has] {
            if (has)
                removeTag(id);
            else
                addTag(id);
        });
        // Items are checked when held, and disabled when there is no metadata or the database is
        // not ready.
        item->flags = GS_Menu::checkableFlags(has) | (metaData != nullptr && writable ? 0u : GS_Menu::kDisabledFlag);
    }
}

void GS_View_PresetInspector::addTag(std::int64_t tagID)
{
    ModulePresetList* presets = list();
    if (presets == nullptr || !presets->hasCurrentPresetID()) return;
    // Updates are held off while the list changes the tag. Marking changedTag afterwards makes the
    // next layout pass write the group back to its port and refresh.
    updatesSuspended = true;
    try {
        presets->setPresetTag(presets->getCurrentPresetID(), tagID, 2);
    } catch (const std::exception& e) {
        GS_STD::printf("%s", fmt::format("ERROR: preset inspector add tag: {}", e.what()).c_str());
    }
    updatesSuspended = false;
    changedTag = tagID;
    refreshPending = true;
}

void GS_View_PresetInspector::removeTag(std::int64_t tagID)
{
    ModulePresetList* presets = list();
    if (presets == nullptr || !presets->hasCurrentPresetID()) return;
    // Removal needs a ready database. It removes the tag, writes the preset's metadata file, sends
    // the tag group to the audio side and then tells the database's delegates.
    GS_Presets::Database::Impl* impl = presets->readyDatabase();
    if (impl == nullptr) return;
    updatesSuspended = true;
    try {
        impl->removeTag(presets->getCurrentPresetID(), tagID);
        presets->writeMetaDataToFile(presets->getCurrentPresetID());
        presets->sendTagGroupToAudioMan(tagID);
        GS_Presets::Database& database = *presets->getDatabase();
        // The delegates are iterated over a copy, so a delegate that registers or unregisters
        // during the callback does not disturb the loop.
        for (GS_Presets::DatabaseUpdatesDelegate* delegate : std::vector(impl->delegates))
            delegate->handlePresetTagChanged(database);
    } catch (const std::exception& e) {
        GS_STD::printf("%s", fmt::format("ERROR: preset inspector remove tag: {}", e.what()).c_str());
    }
    updatesSuspended = false;
    changedTag = tagID;
    refreshPending = true;
}

void GS_View_PresetInspector::handleCreateSearchFromTags()
{
    ModulePresetList* presets = list();
    if (presets != nullptr && presets->hasCurrentPresetID() && presets->getDatabase() != nullptr &&
        presets->databaseUsable()) {
        GS_Presets::Database::Impl* impl = presets->getDatabase()->impl.get();
        std::unique_ptr<GS_Presets::MetaData> meta = impl->loadMetaData(presets->getCurrentPresetID());
        std::vector<std::int64_t> ids;
        if (meta != nullptr) {
            // All of the preset's tags, from every group, go into one search.
            for (const auto& [group, tags] : meta->tagsByGroup) ids.insert(ids.end(), tags.begin(), tags.end());
            if (!meta->tagsByGroup.empty()) {
                const std::int64_t first = meta->tagsByGroup.begin()->first;
                const GS_Tags::TagGroup* g = groupWithId(impl->tagDescription, first);
                // When the first group in the metadata is a child group, the host is asked to show
                // that group, with the module's short name as data.
                if (g != nullptr && g->parentID.has_value())
                    sendToHost(0, GS_Message::kShowTagGroup, static_cast<std::int32_t>(first),
                               const_cast<char*>(presets->getModuleShortName().c_str()));
            }
        }
        if (impl->searchHistory != nullptr) {
            // The new search item has only tags (no text or path); the list's search folder for it
            // is then looked up and selected.
            std::shared_ptr<GS_Presets::SearchItem> item = impl->searchHistory->addItem({}, ids, {});
            PresetFolder* root = presets->getRootFolder();
            PresetFolder* folder = item != nullptr && root != nullptr ? root->findIf([&](const PresetFolder& f) {
                return dynamic_cast<const PresetSearchItemFolder*>(&f) != nullptr && f.getSearchItem() == item;
            })
                                                                      : nullptr;
            if (folder != nullptr) presets->setSelectedFolder(folder, true);
        }
    }
    // The active control is cleared whether or not a search was made.
    if (viewMan != nullptr) viewMan->setActiveControl(nullptr);
}

// --- collapsing, scrolling, drawing -----------------------------------------------------------------

void GS_View_PresetInspector::enflateChanged(GS_View_Header*)
{
    GS_Layout::Stack* stack = contentStack();
    if (stack == nullptr) return;
    // Whichever header was toggled, each header's content is shown exactly when that header is not
    // collapsed, and then the stack is laid out and repainted at once.
    for (GS_ViewControl* c = stack->firstChildControl(); c != nullptr; c = c->nextSiblingControl()) {
        auto* header = dynamic_cast<GS_View_Header*>(c);
        if (header == nullptr) continue;
        GS_ViewControl* content = header->firstChildControl();
        if (content == nullptr) continue;
        const bool show = !header->isCollapsed();
        if (content->isVisible(false) != show) content->setVisible(show, kAllLayers, false);
    }
    stack->setNeedsLayout();
    stack->layout(viewMan != nullptr ? viewMan->getContext() : nullptr, bounds);
    invalidate();
}

void GS_View_PresetInspector::draw(GS_Context* context)
{
    GS_Layout::Stack* stack = contentStack();
    if (stack == nullptr) return;
    // When the bounds have moved or resized since the scroll bar was placed, the bar is placed
    // again and the stack is given the new content area.
    if (bounds.x != scrollMadeFrom.x || bounds.y != scrollMadeFrom.y || bounds.width != scrollMadeFrom.width ||
        bounds.height != scrollMadeFrom.height) {
        placeScrollBar();
        stack->placementBounds() = contentRect;
        stack->setNeedsLayout();
    }
    const float height = stack->placementBounds().height;
    if (height != scrollBar.contentLength) {
        scrollBar.contentLength = height;
        scrollBar.thumbDirty = true;
        // Once the track covers what lies past the position, the position is pulled back to the
        // end. For example, content 300, track 200 and position 150 give 200 >= 150, so the
        // position becomes 100; content shorter than the track gives 0.
        if (scrollBar.trackRect.height >= scrollBar.contentLength - scrollBar.position)
            scrollBar.position = std::max(scrollBar.contentLength - scrollBar.trackRect.height, 0.0f);
    }
    const float top = contentRect.y - scrollBar.position;
    // The stack is moved only when the scroll position changed its top; its children and each
    // header's content follow it.
    if (stack->placementBounds().y != top) {
        stack->placementBounds().y = top;
        stack->moveContentToOrigin();
        for (GS_ViewControl* c = stack->firstChildControl(); c != nullptr; c = c->nextSiblingControl())
            if (auto* header = dynamic_cast<GS_View_Header*>(c)) header->placeContent();
    }
    if (context == nullptr) return;
    context->saveState();
    // The background graphic spans the whole bounds but is clipped to the content area, and the
    // colour fills only that area.
    context->setClipRect(contentRect);
    if (graphics[kBackgroundGraphic] != nullptr) graphics[kBackgroundGraphic]->drawSimple(context, bounds, 1.0f);
    if (colours[kBackground] != nullptr) {
        context->setColour(colours[kBackground]);
        context->fillRect(contentRect);
    }
    context->restoreState();
    // The scroll bar is drawn after the clip is restored, so it shows outside the content area.
    scrollBar.draw(context, colours[kScrollbarBackground], colours[kScrollbarFrame], colours[kScrollbarHandle]);
}

void GS_View_PresetInspector::paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays,
                                    bool withSiblings)
{
    // The stack is laid out before painting when it asks for it, and always while the control is
    // in an edit state.
    if (GS_Layout::Stack* stack = contentStack(); stack != nullptr && (stack->needsLayout() || editState != 0))
        stack->layout(context, bounds);
    // The inspector paints its own subtree clipped to its bounds, without siblings. The next
    // sibling is then painted with the caller's clip, so siblings are not clipped to the
    // inspector.
    GS_ViewControl::paint(context, intersectionOf(clip, bounds), drawIt, overlays, false);
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->paint(context, clip, drawIt, overlays, true);
}

// A double click acts as a single press on the scroll bar.
void GS_View_PresetInspector::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }

bool GS_View_PresetInspector::mouseDown(vec2* where, std::uint32_t)
{
    if (where == nullptr) return false;
    bool onThumb = false;
    // Clicks in the track or on the thumb repaint. Only a press on the thumb answers true, which
    // starts a drag.
    if (scrollBar.mouseDown(*where, onThumb) || onThumb) invalidate();
    return onThumb;
}

void GS_View_PresetInspector::mouseDrag(vec2* where, std::uint32_t)
{
    // Drags are followed only while the scroll bar is dragging, and repaint only when the position
    // changed.
    if (where != nullptr && scrollBar.dragging && scrollBar.dragTo(*where).changed) invalidate();
}

void GS_View_PresetInspector::mouseUp(vec2* where, std::uint32_t)
{
    if (where != nullptr && scrollBar.dragging && scrollBar.release(*where)) invalidate();
}

void GS_View_PresetInspector::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // Wheel steps that do not move the scroll bar repaint nothing.
    if (!scrollBar.wheel(steps)) return;
    invalidate();
}

bool GS_View_PresetInspector::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // The header and the run are done only when asked. Otherwise the caller adds further items and
    // runs the menu, and true is answered.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    // With a header, the answer says whether an item was chosen.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}
