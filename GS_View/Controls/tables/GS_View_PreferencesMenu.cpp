/*
 * Shows the preference entries of the view manager's preferences store as a scrolling list of
 * group headers, each followed by rows of a name and a value cell that opens a menu of that
 * entry's options. GUI Script keys arrive through setProperty, which fills the group definitions,
 * display names and ignore lists; outputProperties writes the same keys back in the same syntax.
 * rebuildRows runs each time the pane is shown and turns the definitions and the store's entries
 * into displayGroups. Each draw lays out, clamps the scroll, and refills valueHitAreas, which
 * mouseDown tests. openValueMenu sets currentEditPref, which handleMenuCommand and
 * applyChosenValue then use to store the chosen value. Header height, the row and column gaps and
 * the row pitch sit in one process-wide record, so every pane shares them.
 */
#include "GS_View/Controls/tables/GS_View_PreferencesMenu.h"

#include "GS_View/Controls/common/GS_View_ModClient.h"
#include "GS_View/Controls/wires/GS_View_WireIn.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Used both as the control's label and as the type name reported to the script.
constexpr char kPreferencesMenuTypeName[] = "PreferencesMenu";

// Colour slot names handed to initialize together with kColourCount.
const FixedString32 kPreferencesMenuColourSlots[] = {"Background",       "Border",          "Text",
                                      "BackgroundScrollPane", "BorderScrollPane", "ScrollbarBG",
                                      "ScrollbarHandle",  "HeaderTextColour", "HeaderColour",
                                      "PropertyNameColour"};
// Graphic slot names handed to initialize together with kGraphicCount.
const FixedString32 kPreferencesMenuGraphicSlots[] = {"ScrollUp", "ScrollDown", "Expand"};

// Shared by every pane of the process, as the skins expect.
struct ClassWideSettings {
    float headerHeight = 15;
    float gapYRow = 5;
    float gapXColumn = 10;
    // Derived, not set by scripts: layout writes size * rowHeightFactor + gapYRow here, and it
    // stays 0 until a pane has been laid out once.
    float rowPitch = 0;
};

// A function-local static, made on first use. Every pane reads and writes this one record, so a
// script that sets gapYRow on one pane changes the spacing of all of them.
ClassWideSettings& classWide()
{
    static ClassWideSettings settings;
    return settings;
}

// Keys the product never lists in the pane: editor-only switches and the preset browser's own
// preferences, which the browser offers itself.
constexpr const char* kAutomaticIgnores[] = {
    "LayerSelector",       "KeyControl",          "NKS Colour Fit",    "NKS Auto Map",
    "Auto Tag Features",   "Iterative Mode",      "ShowJunk",          "ShowEmptyFolders",
    "ShowTagInspector",    "ShowPresetInspector", "Duplicate Names Folder", "Profile Preset Scan",
    "Slow Preset Scan",    "Show Folder Icons",   "Consolidate Library",
};

// Keeps at most `length` characters and stops at the first NUL; null gives an empty string. For
// example, ("Engine", 3) gives "Eng".
std::string cutRecordText(const char* text, std::size_t length)
{
    return text == nullptr ? std::string() : std::string(text, strnlen(text, length));
}

// Takes the first `length` characters of the view, with no search for a NUL.
std::string cutRecordText(std::string_view text, std::size_t length) { return std::string(text.substr(0, length)); }

// Reads a fixed 32-byte record field that need not end in a terminator, stopping at the first NUL
// or after 32 bytes.
std::string entryField(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof field)); }

// The name a row is sorted and drawn by.
const char* preferenceRowName(const GS_PreferenceEntry& entry)
{
    // An empty displayName falls back to the raw key, so rows without a display name sort and draw
    // by their key.
    return entry.displayName[0] != '\0' ? entry.displayName : entry.key;
}

// rebuildRows leaves out entries that fail this check, and logs them.
bool preferenceHasValues(const GS_PreferenceEntry& entry) { return entry.optionCount > 0 && entry.options != nullptr; }

// This is a prefix test, not an equality test. An ignore entry "Show" hides "ShowJunk" too, an
// empty entry matches every name, and a null name matches nothing.
bool beginsWithAnyPrefix(const std::vector<std::string>& prefixes, const char* name)
{
    if (name == nullptr) return false;
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return std::strncmp(name, p.c_str(), p.size()) == 0; });
}

// A float setting read from a script: what "%f" reads, when it is a finite number.
void readFloatSetting(const char* value, float& setting)
{
    // The setting is left untouched when the text does not parse. NaN and infinity parse but are
    // refused with a log line.
    float read = setting;
    if (GS_STD::SScanf(value, "%f", &read) != 1) return;
    if (!std::isfinite(read)) {
        GS_STD::printf("GS_View_PreferencesMenu::setProperty refused value %s", value);
        return;
    }
    setting = read;
}

// Unlike the float reader this accepts any parsed integer. Text that does not parse leaves the
// setting as it was.
void readIntSetting(const char* value, std::int32_t& setting)
{
    std::int32_t read = setting;
    if (GS_STD::SScanf(value, "%d", &read) == 1) setting = read;
}

// Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2. contentHeight and drawGroups both step
// rows this way, which keeps their totals in agreement.
std::int32_t truncatedToInt(float v) { return static_cast<std::int32_t>(v); }

}  // namespace

// Copies at most kNameCapacity - 1 bytes, which leaves the last byte of name for a terminator.
PreferencesMenuGroup::PreferencesMenuGroup(const char* groupName)
{
    const std::string text = cutRecordText(groupName, kNameCapacity - 1);
    std::memcpy(name, text.data(), text.size());
}

// --- construction -------------------------------------------------------------------------------

GS_View_PreferencesMenu::GS_View_PreferencesMenu(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    // The label and factory are set first so the control can name and clone itself.
    setLabelName(kPreferencesMenuTypeName);
    factory = &GS_View_PreferencesMenu::create;
    // Registers the colour and graphic slots, which are read later through getColour and
    // getGraphic.
    initialize(0, 0, nullptr, 0, nullptr, kColourCount, kPreferencesMenuColourSlots, kGraphicCount, kPreferencesMenuGraphicSlots, true);
    horizontalAlignment = 1;
    verticalAlignment = 1;
    // Laying out here sets bounds.width, listRect and the shared rowPitch before the first draw or
    // scroll.
    layout();
}

GS_View_PreferencesMenu::~GS_View_PreferencesMenu() = default;

GS_ViewControl* GS_View_PreferencesMenu::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rectangle builds the control with a default GS_Rect.
    return new GS_View_PreferencesMenu(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_PreferencesMenu::getTypeName() { return kPreferencesMenuTypeName; }

// These accessors go to the shared record. rowPitch has no setter because layout derives it.
float GS_View_PreferencesMenu::getHeaderHeight() { return classWide().headerHeight; }
float GS_View_PreferencesMenu::getGapYRow() { return classWide().gapYRow; }
float GS_View_PreferencesMenu::getGapXColumn() { return classWide().gapXColumn; }
float GS_View_PreferencesMenu::getRowPitch() { return classWide().rowPitch; }
void GS_View_PreferencesMenu::setHeaderHeight(float value) { classWide().headerHeight = value; }
void GS_View_PreferencesMenu::setGapYRow(float value) { classWide().gapYRow = value; }
void GS_View_PreferencesMenu::setGapXColumn(float value) { classWide().gapXColumn = value; }

void GS_View_PreferencesMenu::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // The end of a text input only needs a repaint, so this message is not passed to the base
    // class.
    if (message == GS_Message::kTextInputEnded) {
        invalidate();
        return;
    }
    GS_FontControl::receiveMessage(sender, message, argument, data);
}

void GS_View_PreferencesMenu::copySettingsTo(GS_ViewControl* clone)
{
    // Only displayTextSize carries over to a clone, and only when the clone is a PreferencesMenu.
    // Groups, names and ignore lists are not copied.
    if (auto* other = dynamic_cast<GS_View_PreferencesMenu*>(clone)) other->displayTextSize = displayTextSize;
}

void GS_View_PreferencesMenu::refresh() { invalidate(); }

// --- properties and the GUI Script --------------------------------------------------------------

std::int32_t GS_View_PreferencesMenu::getProperties(GS_PropertyDescriptor* table)
{
    // A null table gives 0, which also leaves out the base class's rows.
    if (table == nullptr) return 0;
    ClassWideSettings& shared = classWide();
    // The base rows fill the start of the table and these rows are appended after them; the
    // returned count covers both, so the caller's table must have room for all of them.
    std::int32_t n = GS_FontControl::getProperties(table);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "headerWidth", nullptr, &headerWidth, 1, 400, 200);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "headerFontSize", nullptr, &headerFontSize, 10, 50, 10);
    // This row and the two gap rows point into the shared record, so editing them on one pane
    // changes every pane.
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "headerHeight", nullptr, &shared.headerHeight, 10, 70, 10);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "padding", nullptr, &padding, 1, 30, 1);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "headerTextVOffset", nullptr, &headerTextVOffset, -30, 30, 0);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "nameTextAlignment", nullptr, &nameTextAlignment, 0, 2, 1);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "headerTextAlignment", nullptr, &headerTextAlignment, 0, 2, 1);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "valueTextAlignment", nullptr, &valueTextAlignment, 0, 2, 1);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "gapYRow", nullptr, &shared.gapYRow, 1, 50, 10);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "gapXColumn", nullptr, &shared.gapXColumn, 1, 100, 10);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "rowHeightFactor", nullptr, &rowHeightFactor, 1, 10, 1.2f, 0.1f);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "propertyNameOffsetX", nullptr, &propertyNameOffsetX, 1, 300,
                             100);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "valueWidth", nullptr, &valueWidth, 1, 300, 100);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "propertyNameWidth", nullptr, &propertyNameWidth, 1, 300, 100);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "scrollbarOffsetX", nullptr, &scrollbarOffsetX, 1, 100, 10);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "scrollbarWidth", nullptr, &scrollbarWidth, 1, 100, 15);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "expandButtonSizeFactor", nullptr, &expandButtonSizeFactor, 0.1f,
                             1, 0.8f, 0.1f);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "scrollSpeed", nullptr, &scrollSpeed, 1, 100, 1);
    table[n++] = propertyRow(GS_PropertyKind::kBool, "showExpandButtons", nullptr, &showExpandButtons, 0, 1, 0);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "HLUnderscoreLength", nullptr, &HLUnderscoreLength, 0, 300, 0);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "HLUnderscoreOffsetY", nullptr, &HLUnderscoreOffsetY, -50, 50, 0);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "HLUnderscoreWidth", nullptr, &HLUnderscoreWidth, 1, 10, 2, 0.1f);
    return n;
}

void GS_View_PreferencesMenu::setProperty(const char* name, std::int32_t index, const char* value)
{
    // The base class sees every key first, including the ones handled below.
    GS_FontControl::setProperty(name, index, value);
    if (name == nullptr || value == nullptr) return;
    const std::string_view key(name);
    ClassWideSettings& shared = classWide();
    struct FloatKey {
        const char* name;
        float* setting;
    };
    // Float keys with no special handling; the final else branch looks names up here.
    const FloatKey floats[] = {
        {"headerFontSize", &headerFontSize},
        {"gapYRow", &shared.gapYRow},
        {"gapXColumn", &shared.gapXColumn},
        {"scrollbarOffsetX", &scrollbarOffsetX},
        {"propertyNameOffsetX", &propertyNameOffsetX},
        {"rowHeightFactor", &rowHeightFactor},
        {"headerWidth", &headerWidth},
        {"valueWidth", &valueWidth},
        {"propertyNameWidth", &propertyNameWidth},
        {"scrollSpeed", &scrollSpeed},
        {"expandButtonSizeFactor", &expandButtonSizeFactor},
        {"scrollbarWidth", &scrollbarWidth},
        {"HLUnderscoreLength", &HLUnderscoreLength},
        {"HLUnderscoreWidth", &HLUnderscoreWidth},
        {"HLUnderscoreOffsetY", &HLUnderscoreOffsetY},
    };
    // Keys that change geometry lay the pane out again and repaint. Name, group and ignore keys
    // clear this flag, because they only take effect when rebuildRows runs on the next show.
    bool laidOut = true;
    if (key == "displayTextAlignment") {
        // The reader starts from the current alignment, so text that does not parse keeps it.
        std::int32_t a = horizontalAlignment;
        readIntSetting(value, a);
        setFontAlignment(a);
    } else if (key == "displayTextVAlignment") {
        std::int32_t a = verticalAlignment;
        readIntSetting(value, a);
        setFontVAlignment(a);
    } else if (key == "displayTextSize") {
        readFloatSetting(value, displayTextSize);
    } else if (key == "nameTextAlignment" || key == "headerTextAlignment" || key == "valueTextAlignment") {
        std::int32_t& a = key == "nameTextAlignment" ? nameTextAlignment
                          : key == "headerTextAlignment" ? headerTextAlignment
                                                         : valueTextAlignment;
        readIntSetting(value, a);
        // Only the upper end is clamped: "5" becomes 2, while "-1" is kept, and drawGroups draws
        // values outside 0..2 as left-aligned.
        a = std::min(a, 2);
    } else if (key == "padding") {
        readIntSetting(value, padding);
    } else if (key == "headerTextVOffset") {
        readIntSetting(value, headerTextVOffset);
    } else if (key == "showExpandButtons") {
        std::int32_t on = showExpandButtons ? 1 : 0;
        readIntSetting(value, on);
        // Any non-zero integer turns the buttons on.
        showExpandButtons = on != 0;
    } else if (key == "AddToGroup" || key == "PreferenceDisplayName") {
        laidOut = false;
        const std::string_view text(value);
        const std::size_t arrow = text.find("->");
        if (text.size() < 2 || arrow == std::string_view::npos) {
            GS_STD::printf("GS_View_PreferencesMenu::setProperty no delimiter '->' found, will ignore: %s", value);
            return;
        }
        // Both halves are cut to kRecordTextLength, and only the first "->" splits the value.
        const std::string first = cutRecordText(text.substr(0, arrow), kRecordTextLength);
        const std::string second = cutRecordText(text.substr(arrow + 2), kRecordTextLength);
        if (key == "PreferenceDisplayName") {
            setPreferenceDisplayName(first.c_str(), second.c_str());
            return;
        }
        // A group already named by an earlier line receives the member, without any check for
        // duplicate members. Otherwise a new group is appended, so groups keep the order in which
        // they first appear.
        for (auto& group : groupDefinitions) {
            if (second == group->name) {
                group->members.push_back(first);
                return;
            }
        }
        auto group = std::make_unique<PreferencesMenuGroup>(second.c_str());
        group->members.push_back(first);
        groupDefinitions.push_back(std::move(group));
    } else if (key == "ValueDisplayName") {
        laidOut = false;
        const std::string_view text(value);
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            GS_STD::printf("GS_View_PreferencesMenu::setProperty no delimiter ':' found, will ignore: %s", value);
            return;
        }
        const std::size_t arrow = text.find("->", colon + 1);
        if (arrow == std::string_view::npos) {
            GS_STD::printf("GS_View_PreferencesMenu::setProperty no delimiter '->' found, will ignore: %s", value);
            return;
        }
        setValueDisplayName(cutRecordText(text.substr(0, colon), kRecordTextLength).c_str(),
                            cutRecordText(text.substr(colon + 1, arrow - colon - 1), kRecordTextLength).c_str(),
                            cutRecordText(text.substr(arrow + 2), kRecordTextLength).c_str());
    } else if (key == "AddToGroupIgnoreList" || key == "AddToPreferenceIgnoreList") {
        laidOut = false;
        std::vector<std::string>& list = key == "AddToGroupIgnoreList" ? groupIgnoreList : preferenceIgnoreList;
        // An exact duplicate is not added again. Each entry acts as a prefix (see
        // beginsWithAnyPrefix).
        if (std::find(list.begin(), list.end(), value) == list.end()) list.emplace_back(value);
    } else {
        // A key that is in neither this table nor the branches above changes nothing here, but the
        // pane is still laid out again.
        for (const FloatKey& f : floats) {
            if (key == f.name) {
                readFloatSetting(value, *f.setting);
                break;
            }
        }
    }
    if (laidOut) {
        layout();
        invalidate();
    }
}

void GS_View_PreferencesMenu::outputProperties(std::FILE* file)
{
    // The base class writes its own lines before the null check.
    GS_FontControl::outputProperties(file);
    if (file == nullptr) return;
    const char* me = getName();
    auto record = [&](const char* key, const std::string& value) {
        std::fputs(propertyRecord(me, key, 0, value.c_str()).c_str(), file);
    };
    record("nameTextAlignment", std::to_string(nameTextAlignment));
    record("headerTextAlignment", std::to_string(headerTextAlignment));
    record("valueTextAlignment", std::to_string(valueTextAlignment));
    record("padding", std::to_string(padding));
    record("headerTextVOffset", std::to_string(headerTextVOffset));
    record("showExpandButtons", std::to_string(showExpandButtons ? 1 : 0));
    // One record per member, written as "member->group", which is the syntax setProperty parses,
    // so a saved script reads back into the same groups.
    for (const auto& group : groupDefinitions)
        for (const std::string& member : group->members) record("AddToGroup", member + "->" + group->name);
    for (const DisplayNameRecord& r : preferenceDisplayNames) record("PreferenceDisplayName", r.key + "->" + r.name);
    // Written as "key:value->name", matching the ValueDisplayName parser.
    for (const ValueNameRecord& r : valueDisplayNames) record("ValueDisplayName", r.key + ":" + r.value + "->" + r.name);
    for (const std::string& text : groupIgnoreList) record("AddToGroupIgnoreList", text);
    // This list also holds kAutomaticIgnores once the pane has been shown, because rebuildRows
    // adds them to it.
    for (const std::string& text : preferenceIgnoreList) record("AddToPreferenceIgnoreList", text);
}

bool GS_View_PreferencesMenu::isGroupIgnored(const char* name) { return beginsWithAnyPrefix(groupIgnoreList, name); }

bool GS_View_PreferencesMenu::isPreferenceIgnored(const char* key) { return beginsWithAnyPrefix(preferenceIgnoreList, key); }

// Both texts are cut to kRecordTextLength. A second name for the same key replaces the first, so
// each key has at most one record.
void GS_View_PreferencesMenu::setPreferenceDisplayName(const char* key, const char* name)
{
    const std::string k = cutRecordText(key, kRecordTextLength);
    const std::string n = cutRecordText(name, kRecordTextLength);
    for (DisplayNameRecord& r : preferenceDisplayNames) {
        if (r.key == k) {
            r.name = n;
            return;
        }
    }
    preferenceDisplayNames.push_back({k, n});
}

// Records are unique per (key, value) pair; a repeated pair only renames.
void GS_View_PreferencesMenu::setValueDisplayName(const char* key, const char* value, const char* name)
{
    const std::string k = cutRecordText(key, kRecordTextLength);
    const std::string v = cutRecordText(value, kRecordTextLength);
    const std::string n = cutRecordText(name, kRecordTextLength);
    for (ValueNameRecord& r : valueDisplayNames) {
        if (r.key == k && r.value == v) {
            r.name = n;
            return;
        }
    }
    valueDisplayNames.push_back({k, v, n});
}

// --- layout and rows ------------------------------------------------------------------------------

void GS_View_PreferencesMenu::layout()
{
    // Keeps the height for the scroll bar. The width is derived: padding 5, scrollbarOffsetX 10,
    // headerWidth 200 and scrollbarWidth 15 give 2*5 + 10 + 200 + 15 = 235, and never less than
    // 100.
    layoutHeight = bounds.height;
    bounds.width = std::max(100.0f, 2.0f * static_cast<float>(padding) + scrollbarOffsetX + headerWidth + scrollbarWidth);
    listRect = {bounds.x + static_cast<float>(padding), bounds.y + 1, headerWidth, bounds.height - 2};
    // With size 12, a factor of 1.2 and gapYRow 5 this gives 19.4. Since the value is shared, the
    // pane laid out last sets the pitch for all of them.
    classWide().rowPitch = size * rowHeightFactor + classWide().gapYRow;
}

// Follows the vertical stepping of drawGroups. Each group adds trunc(gap/2) + trunc(header + gap),
// and an expanded group adds trunc(rows * pitch); the total adds one more gap. With gap 5, header
// 15 and pitch 19.4, two groups of which one is expanded with 3 rows give 22 + 22 + 58 + 5 = 107.
float GS_View_PreferencesMenu::contentHeight() const
{
    const ClassWideSettings& shared = classWide();
    std::int32_t height = 0;
    for (const auto& group : displayGroups) {
        height += truncatedToInt(shared.gapYRow * 0.5f) + truncatedToInt(shared.headerHeight + shared.gapYRow);
        if (group->isExpanded) height += truncatedToInt(static_cast<float>(group->rows.size()) * shared.rowPitch);
    }
    return static_cast<float>(height + truncatedToInt(shared.gapYRow));
}

void GS_View_PreferencesMenu::clampScroll()
{
    // scrollOffset runs from 0 (top) down to minus the hidden height. With content 300 and a list
    // 200 high, lowest is -100.
    const float lowest = -std::max(0.0f, contentHeight() - listHeight());
    // Written as a negated comparison so that a NaN offset is also reset to the lowest value.
    if (!(scrollOffset >= lowest)) scrollOffset = lowest;
    if (scrollOffset > 0) scrollOffset = 0;
}

void GS_View_PreferencesMenu::rebuildRows()
{
    // The display groups are rebuilt from the script's definitions on every call, so rows
    // collected by an earlier show do not pile up.
    displayGroups.clear();
    for (const auto& definition : groupDefinitions) {
        auto group = std::make_unique<PreferencesMenuGroup>(definition->name);
        group->members = definition->members;
        displayGroups.push_back(std::move(group));
    }
    // The automatic ignores join the stored ignore list itself, not a copy, so from the first show
    // on outputProperties writes them too.
    for (const char* text : kAutomaticIgnores)
        if (std::find(preferenceIgnoreList.begin(), preferenceIgnoreList.end(), text) == preferenceIgnoreList.end())
            preferenceIgnoreList.emplace_back(text);

    // Without a view manager or a store, only the defined groups remain, all without rows, and
    // drawGroups skips them.
    GS_PreferencesView* store = viewMan != nullptr ? viewMan->getPreferencesView() : nullptr;
    if (store != nullptr) {
        auto visit = [&](const GS_PreferenceEntry* first) {
            // The cast allows the display name below to be written into the store's own entry.
            for (auto* entry = const_cast<GS_PreferenceEntry*>(first); entry != nullptr; entry = entry->nextEntry()) {
                // An entry is dropped when its group or its key begins with an ignore entry.
                if (isGroupIgnored(entry->group) || isPreferenceIgnored(entry->key)) continue;
                if (!preferenceHasValues(*entry)) {
                    GS_STD::printf("preference %s for control %s will not be shown in menu because there are no values defined",
                                   entryField(entry->key).c_str(), entryField(entry->group).c_str());
                    continue;
                }
                // The display name is copied into the entry in the store, so it stays there for
                // later rebuilds and other readers of that entry.
                for (const DisplayNameRecord& r : preferenceDisplayNames) {
                    if (r.key == entryField(entry->key)) {
                        copyTextField(entry->displayName, r.name.c_str());
                        break;
                    }
                }
                const std::string group = entryField(entry->group);
                bool placed = false;
                // An entry goes into every display group that lists its group as a member. The
                // inner loop does not stop at a match, so a member listed twice adds the row
                // twice.
                for (auto& shown : displayGroups) {
                    for (const std::string& member : shown->members) {
                        if (member != group) continue;
                        shown->rows.push_back(entry);
                        placed = true;
                    }
                }
                // An entry whose group no definition names gets a group of its own, appended after
                // the defined ones. Persistent entries are visited before memory entries, so their
                // groups come first.
                if (!placed) {
                    auto own = std::make_unique<PreferencesMenuGroup>(group.c_str());
                    own->members.push_back(group);
                    own->rows.push_back(entry);
                    displayGroups.push_back(std::move(own));
                }
            }
        };
        visit(store->firstPersistent());
        visit(store->firstMemory());
    }
    // Rows are sorted by byte order of the shown name, comparing at most 32 bytes, so uppercase
    // names sort before lowercase ones.
    for (auto& group : displayGroups)
        std::sort(group->rows.begin(), group->rows.end(), [](const GS_PreferenceEntry* a, const GS_PreferenceEntry* b) {
            return std::strncmp(preferenceRowName(*a), preferenceRowName(*b), sizeof a->key) < 0;
        });
    layout();
}

void GS_View_PreferencesMenu::setVisible(bool show, std::uint32_t layers, bool withSiblings)
{
    // The base class changes visibility first. Rows are rebuilt only when the pane is shown, so
    // they reflect the store at that moment.
    GS_FontControl::setVisible(show, layers, withSiblings);
    if (show) rebuildRows();
    hideOverlayPanes(overlayState, show, viewMan);
    invalidate();
}

const char* GS_View_PreferencesMenu::shownValueName(const GS_PreferenceEntry& entry, const char* value) const
{
    if (value == nullptr) return "";
    // Compared without copies: this runs for every row of every paint.
    const std::size_t keyLength = strnlen(entry.key, sizeof entry.key);
    const char* forKey = nullptr;
    const char* forAll = nullptr;
    // A record for this exact key wins over an "All" record. With records (All, On->Yes) and
    // (Sync, On->Enabled), "Sync" shows "Enabled", other keys show "Yes", and unnamed values show
    // as they are.
    for (const ValueNameRecord& r : valueDisplayNames) {
        if (r.value != value) continue;
        if (r.key.size() == keyLength && std::memcmp(r.key.data(), entry.key, keyLength) == 0) forKey = r.name.c_str();
        if (r.key == "All") forAll = r.name.c_str();
    }
    return forKey != nullptr ? forKey : forAll != nullptr ? forAll : value;
}

// --- drawing ---------------------------------------------------------------------------------------

GS_ViewControl* GS_View_PreferencesMenu::infoControl()
{
    // The info label is looked up by name under the root on every draw.
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    return root != nullptr ? dynamic_cast<GS_ViewControl*>(findChildByName(root, kInfoControlName)) : nullptr;
}

GS_Colour* GS_View_PreferencesMenu::colourOr(std::int32_t slot, const char* fallback)
{
    // The slot's own colour comes first, then the view manager's named colour. The result can
    // still be null, and every caller checks for that.
    if (GS_Colour* c = getColour(slot)) return c;
    return fallback != nullptr && viewMan != nullptr ? viewMan->findColour(fallback) : nullptr;
}

void GS_View_PreferencesMenu::draw(GS_Context* context)
{
    if (context == nullptr) return;
    GS_ViewControl* info = infoControl();
    // Layout and clamping run on every draw, so changes of size, settings or content made since
    // the last draw are applied before anything is painted.
    layout();
    clampScroll();
    context->saveState();
    context->setFont(font);
    context->setFontSize(size);
    // drawGroups refills this list, so mouseDown only ever hits value cells drawn in the last
    // paint.
    valueHitAreas.clear();
    const float x = bounds.x;
    const float y = bounds.y;
    const float h = bounds.height;
    if (GS_Colour* fill = getColour(kBackgroundScrollPane)) {
        context->setColour(fill);
        context->fillRect({x, y + 1, headerWidth + 2.0f * static_cast<float>(padding), h - 2});
    }
    if (GS_Colour* frame = getColour(kBorderScrollPane)) {
        context->setColour(frame);
        context->strokeRect({x, y + 1, headerWidth + 2.0f * static_cast<float>(padding), h - 2}, 1);
    }
    context->saveState();
    // The rows are clipped to the list area inset from the frame (7 points at the top, 3 at the
    // bottom), so scrolled rows do not paint over the border.
    context->setClipRect({x + static_cast<float>(padding), y + 7, headerWidth, h - 10});
    const bool hint = drawGroups(context, info != nullptr);
    context->restoreState();
    drawScrollBar(context, colourOr(kBorder, "black"));
    context->restoreState();
    // The hint shows while its row is drawn. Told only when that changes: a label that
    // overlaps the pane would otherwise have the pane drawn again on every tick.
    if (info != nullptr && (info != infoShownIn || hint != infoHintShown)) {
        info->setText(hint ? kBaseLatencyHint : "");
        infoShownIn = info;
        infoHintShown = hint;
    }
}

// Draws every non-empty group, its header, its optional expand button and, when expanded, its
// rows. Returns whether the base latency row was drawn while an info label exists.
bool GS_View_PreferencesMenu::drawGroups(GS_Context* context, bool withInfo)
{
    bool hint = false;
    const ClassWideSettings& shared = classWide();
    GS_Colour* border = colourOr(kBorder, "black");
    GS_Colour* valueText = colourOr(kText, "red");
    GS_Colour* cellFill = getColour(kBackground);
    GS_Colour* headerText = colourOr(kHeaderTextColour, "black");
    GS_Colour* headerFill = colourOr(kHeaderColour, "white");
    GS_Colour* nameText = colourOr(kPropertyNameColour, "white");
    GS_Colour* red = viewMan != nullptr ? viewMan->findColour("red") : nullptr;
    const bool editorMode = (editState & kEditModeBit) != 0;
    const float x = bounds.x + static_cast<float>(padding);
    const float top = bounds.y;
    const float rowHeight = size * rowHeightFactor;
    // Alignments outside 0..2 (a script may write -1) draw as left.
    auto alignment = [](std::int32_t a) { return a >= 0 && a <= 2 ? a : 0; };
    // rowY is measured from the pane's top and starts one gap below it, shifted by the scroll
    // offset. It is truncated at each step just as contentHeight truncates.
    float rowY = static_cast<float>(truncatedToInt(shared.gapYRow + scrollOffset));
    char label[64];

    for (auto& group : displayGroups) {
        // Empty groups take no space here, though contentHeight still counts their header.
        if (group->rows.empty()) continue;
        context->saveState();
        if (headerText != nullptr) context->setColour(headerText);
        context->setFontSize(headerFontSize);
        const GS_Rect box{x + 0.5f, top + rowY + 0.5f, headerWidth - 1, shared.headerHeight - 1};
        if (headerFill != nullptr) {
            context->setColour(headerFill);
            context->fillRect({box.x + 0.5f, box.y + 0.5f, box.width - 1, box.height - 1});
        }
        if (border != nullptr) {
            context->setColour(border);
            context->strokeRect(box, 1);
        }
        GS_Rect textBox{x, top + rowY + static_cast<float>(headerTextVOffset), headerWidth, shared.headerHeight};
        // Left alignment indents the header text by half the header font size.
        if (headerTextAlignment == 0) textBox.x += headerFontSize * 0.5f;
        if (headerText != nullptr) context->setColour(headerText);
        context->drawText(group->name, textBox, alignment(headerTextAlignment), 1);
        if (HLUnderscoreLength > 0) {
            const float lineY = box.y + box.height + HLUnderscoreOffsetY;
            context->drawLine({textBox.x, lineY}, {textBox.x + HLUnderscoreLength, lineY}, HLUnderscoreWidth);
        }
        context->restoreState();
        if (showExpandButtons) {
            // The button is a square of factor * headerHeight centred in a square of header height
            // at the right end of the header. Factor 0.8 and height 15 give side 12 and margin
            // 1.5. When the buttons are off the rectangle keeps whatever it held before.
            const float side = expandButtonSizeFactor * shared.headerHeight;
            const float margin = (shared.headerHeight - side) * 0.5f;
            group->expandButtonRect = {x + headerWidth - shared.headerHeight + margin, top + rowY + margin, side, side};
            const GS_Rect& b = group->expandButtonRect;
            const GS_Rect framed{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
            if (headerText != nullptr) {
                context->setColour(headerText);
                context->strokeRect(framed, 1);
            }
            // The graphic receives 1 for an expanded group and 0 for a collapsed one.
            if (GS_Graphic* expand = getGraphic(kExpand)) expand->drawSimple(context, framed, group->isExpanded ? 1.0f : 0.0f);
        }
        context->setFontSize(size);
        rowY = static_cast<float>(truncatedToInt(rowY + shared.headerHeight + shared.gapYRow));
        if (!group->isExpanded) continue;

        for (GS_PreferenceEntry* entry : group->rows) {
            bool marked = false;
            // The "* " mark and the hint are only used when an info label exists to show the hint.
            if (withInfo && std::strncmp(entry->key, kBaseLatencyKey, sizeof entry->key) == 0) {
                hint = true;
                marked = true;
            }
            const char* name = preferenceRowName(*entry);
            // %.*s limits the name to 32 bytes, so a field without a terminator is never overread
            // and "* " plus the name fits in label.
            std::snprintf(label, sizeof label, marked ? "* %.*s" : "%.*s", static_cast<int>(strnlen(name, sizeof entry->key)),
                          name);
            // In edit mode a red outline shows each row's name cell.
            if (editorMode && red != nullptr) {
                context->saveState();
                context->setColour(red);
                context->strokeRect({x + propertyNameOffsetX + 0.5f, top + rowY + 0.5f, propertyNameWidth - 1, rowHeight - 1},
                                    0.5f);
                context->restoreState();
            }
            GS_Rect nameBox{x + propertyNameOffsetX, top + rowY + verticalOffset, propertyNameWidth, size * 1.1f};
            if (nameTextAlignment == 0) nameBox.x += size * 0.5f;
            if (nameText != nullptr) context->setColour(nameText);
            context->drawText(label, nameBox, alignment(nameTextAlignment), 1);

            // Rows of kind -1 show only their name: they get no value cell and no hit area, so
            // they cannot be clicked.
            if (entry->kind != -1) {
                // Shown when the stored value matches none of the options.
                const char* current = "-select-";
                for (std::int32_t i = 0; i < entry->optionCount && entry->options != nullptr; ++i) {
                    if (std::strncmp(entry->options[i], entry->value, sizeof entry->value) == 0) {
                        current = shownValueName(*entry, entry->options[i]);
                        break;
                    }
                }
                const float vx = x + propertyNameOffsetX + propertyNameWidth + shared.gapXColumn;
                const GS_Rect cell{vx + 0.5f, top + rowY + 0.5f, valueWidth - 1, rowHeight - 1};
                if (cellFill != nullptr) {
                    context->setColour(cellFill);
                    context->fillRect({cell.x + 0.5f, cell.y + 0.5f, cell.width - 1, cell.height - 1});
                }
                if (border != nullptr) {
                    context->setColour(border);
                    context->strokeRect(cell, 1);
                }
                GS_Rect valueBox{vx, top + rowY + verticalOffset, valueWidth, size * 1.1f};
                if (valueTextAlignment == 0) valueBox.x += size * 0.5f;
                if (valueText != nullptr) context->setColour(valueText);
                context->drawText(current, valueBox, alignment(valueTextAlignment), 1);
                // The hit area is stored relative to the pane's top-left and grown by 1 point on
                // each side; mouseDown subtracts bounds from the click point before comparing.
                valueHitAreas.push_back({{vx - bounds.x - 1, rowY - 1, valueWidth + 2, rowHeight + 2}, entry});
            }
            rowY = static_cast<float>(truncatedToInt(rowY + shared.rowPitch));
        }
        // Each group ends with half a gap, which matches contentHeight's trunc(gap/2) per group.
        rowY = static_cast<float>(truncatedToInt(rowY + shared.gapYRow * 0.5f));
    }
    return hint;
}

// Draws the up button, the track with its handle, and the down button. It also stores
// upButtonHeight, trackHeight, handleY and downButtonY, which mouseDown and mouseDrag read.
void GS_View_PreferencesMenu::drawScrollBar(GS_Context* context, GS_Colour* border)
{
    const float x = bounds.x + scrollBarX();
    const float y = bounds.y;
    const float sw = scrollbarWidth;
    const float h = layoutHeight;
    const GS_Rect up{x + 0.5f, y + 0.5f, sw - 1, sw - 1};
    if (border != nullptr) {
        context->setColour(border);
        context->strokeRect(up, 1);
    }
    if (GS_Graphic* g = getGraphic(kScrollUp)) g->drawSimple(context, up, 1.0f);

    // The up button's click zone is 1.2 scrollbar widths tall, and the track fills the height
    // minus one such zone at each end.
    upButtonHeight = 1.2f * sw;
    trackHeight = h - 2.4f * sw;
    const GS_Rect track{x + 1, y + 1.2f * sw + 1, sw - 2, trackHeight - 2};
    if (GS_Colour* fill = getColour(kScrollbarBG)) {
        context->setColour(fill);
        context->fillRect(track);
    }
    if (border != nullptr) {
        context->setColour(border);
        context->strokeRect(track, 1);
    }
    const float inset = 0.15f * sw;
    const GS_Rect inner{track.x + inset, track.y + inset, track.width - 2 * inset, track.height - 2 * inset};
    const float content = contentHeight();
    // An empty content (a script may set the gaps to 0) shows the whole list.
    const float shownPart = content > 0 ? listHeight() / content : 1.0f;
    handleHeight = shownPart * inner.height;
    // The handle is at least two scrollbar widths and at most the inner track. A list 200 high,
    // content 400 and an inner track of 150 give a 75-point handle.
    if (handleHeight < 2 * sw) handleHeight = 2 * sw;
    if (handleHeight > inner.height) handleHeight = inner.height;
    const float hidden = content - listHeight();
    // The handle moves in proportion to the scroll. With offset -100, hidden 200, inner 150 and
    // handle 75, it sits 75 * 0.5 = 37.5 below the inner top. handleY is an absolute position.
    handleY = scrollOffset == 0 || hidden <= 0 ? inner.y
                                               : inner.y + (inner.height - handleHeight) * (-scrollOffset) / hidden;
    if (GS_Colour* handle = getColour(kScrollbarHandle) != nullptr ? getColour(kScrollbarHandle) : border) {
        context->setColour(handle);
        context->fillRect({inner.x + 0.5f, handleY + 0.5f, inner.width - 1, handleHeight - 1});
    }
    const GS_Rect down{x + 0.5f, y + h - sw + 0.5f, sw - 1, sw - 1};
    if (border != nullptr) {
        context->setColour(border);
        context->strokeRect(down, 1);
    }
    if (GS_Graphic* g = getGraphic(kScrollDown)) g->drawSimple(context, down, 1.0f);
    // Unlike handleY, this is stored relative to bounds.y.
    downButtonY = h - sw;
}

// --- mouse ------------------------------------------------------------------------------------------

void GS_View_PreferencesMenu::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }

bool GS_View_PreferencesMenu::mouseDown(vec2* where, std::uint32_t)
{
    // Cleared on every click; only openValueMenu sets it again.
    currentEditPref = nullptr;
    if (where == nullptr) return false;
    const vec2 q{where->x - bounds.x, where->y - bounds.y};
    for (const ValueHitArea& area : valueHitAreas) {
        const GS_Rect& r = area.rect;
        // Value cells are tested before anything else; rows of kind -1 are skipped even when a
        // stale area exists for them.
        if (q.x < r.x || q.x > r.x + r.width || q.y < r.y || q.y > r.y + r.height || area.entry->kind == -1) continue;
        openValueMenu(*area.entry, q);
        return true;
    }
    // Any click left of the scroll bar is consumed. Expand buttons are tested with the absolute
    // point because their rectangles were stored in absolute coordinates.
    if (q.x < scrollBarX()) {
        for (auto& group : displayGroups) {
            const GS_Rect& b = group->expandButtonRect;
            if (where->x >= b.x && where->x <= b.x + b.width && where->y >= b.y && where->y <= b.y + b.height)
                group->isExpanded = !group->isExpanded;
        }
        invalidate();
        return true;
    }
    const float content = contentHeight();
    const float sw = scrollbarWidth;
    // The step is a fifth of the track left over beside the handle, and at least 10. Track 150,
    // width 15, list 200 and content 400 give a handle of 75 and a step of (150 - 75) / 5 = 15.
    const float shown = content > 0 ? listHeight() / content * trackHeight : trackHeight;
    const float step = std::max(10.0f, (trackHeight - std::min(trackHeight, std::max(2 * sw, shown))) / 5);
    // Adding to the offset moves the list toward its top, which is 0.
    if (q.y <= upButtonHeight) {
        scrollOffset += step;
        clampScroll();
        invalidate();
    } else if (q.y >= downButtonY) {
        scrollOffset -= step;
        clampScroll();
        invalidate();
    } else {
        // Any other click on the bar starts a drag. grabOffset changes only when the click lands
        // on the handle; otherwise it keeps its last value.
        isDraggingHandle = true;
        const float handleTop = handleY - bounds.y;
        if (q.y >= handleTop && q.y < handleTop + handleHeight) grabOffset = q.y - handleTop;
    }
    return true;
}

// Dragging is ignored outside the track. The offset moves by the pointer's distance from the
// handle's grab point, one point per point, and is clamped at the next draw.
void GS_View_PreferencesMenu::mouseDrag(vec2* where, std::uint32_t)
{
    if (!isDraggingHandle || where == nullptr) return;
    const float t = static_cast<float>(truncatedToInt(where->y - bounds.y));
    if (t < upButtonHeight || t > upButtonHeight + trackHeight) return;
    scrollOffset -= (bounds.y + t) - (handleY + grabOffset);
    invalidate();
}

void GS_View_PreferencesMenu::mouseUp(vec2*, std::uint32_t) { isDraggingHandle = false; }

void GS_View_PreferencesMenu::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // When everything fits, the list snaps back to the top.
    if (listHeight() > contentHeight()) {
        scrollOffset = 0;
        invalidate();
        return;
    }
    const std::int32_t s = truncatedToInt(static_cast<float>(steps) * scrollSpeed);
    // Scaled steps are truncated, and results of -1 to 1 are ignored. One step at scrollSpeed 1
    // does nothing, while at scrollSpeed 3 it scrolls 3.
    if (s > -2 && s < 2) return;
    scrollOffset += static_cast<float>(s);
    clampScroll();
    invalidate();
}

// --- value menus ------------------------------------------------------------------------------------

void GS_View_PreferencesMenu::openValueMenu(GS_PreferenceEntry& entry, const vec2& localPoint)
{
    // The entry is remembered before the menu runs because handleMenuCommand arrives later and
    // needs it. A value that matches no option checks the first item.
    if (viewMan == nullptr) return;
    currentEditPref = &entry;
    std::int32_t current = 0;
    for (std::int32_t i = 0; i < entry.optionCount; ++i) {
        if (std::strncmp(entry.options[i], entry.value, sizeof entry.value) == 0) {
            current = i;
            break;
        }
    }
    vec2 at = localPoint;
    viewMan->beginMenu(this, &at, 0);
    // Items are labelled with their display names but carry the raw option text as user data, and
    // that raw text is what gets stored.
    for (std::int32_t i = 0; i < entry.optionCount; ++i)
        viewMan->addMenuItem(0, kValueItem, shownValueName(entry, entry.options[i]), nullptr,
                             GS_Menu::checkableFlags(i == current), entry.options[i]);
    viewMan->runMenu(0, 0);
}

bool GS_View_PreferencesMenu::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // A closed menu (index 0) or a missing item counts as handled and changes nothing.
    if (index == 0 || item == nullptr) return true;
    // Other menus and foreign commands go to the base class; in edit mode the pane is then laid
    // out again and repainted.
    if (menuValue != 0 || item->id.command() != kOwnCommand) {
        const bool handled = GS_FontControl::handleMenuCommand(where, menuValue, index, item);
        if ((editState & kEditModeBit) != 0) {
            layout();
            invalidate();
        }
        return handled;
    }
    if (item->id != kValueItem) return true;
    if (currentEditPref == nullptr || currentEditPref->kind == -1) {
        GS_STD::printf("ERROR!! Well, currentEditPref should not be null at this point..");
        return true;
    }
    // The item's user data is the option text set in openValueMenu.
    applyChosenValue(static_cast<const char*>(item->userData));
    return true;
}

void GS_View_PreferencesMenu::applyChosenValue(const char* chosenText)
{
    if (viewMan == nullptr || chosenText == nullptr) return;
    GS_PreferenceEntry& entry = *currentEditPref;
    // The entry's texts are copied: storing may replace the option list they point into.
    const std::string chosen = cutRecordText(chosenText, sizeof entry.value);
    const std::string group = entryField(entry.group);
    const std::string key = entryField(entry.key);
    const std::int32_t id = entry.id;
    const std::int32_t scope = entry.scope;

    // The gamma is set by the index of the matching option and is not stored through setPreference
    // here.
    if (key == "Graphics Gamma") {
        for (std::int32_t i = 0; i < entry.optionCount; ++i)
            if (chosen == entryField(entry.options[i])) viewMan->setGraphicsGamma(i);
        return;
    }
    // The index of the matching size text selects the scale factor; the choice is then stored by
    // the common path below.
    if (key == "DefaultUISize") {
        for (std::int32_t i = 0; i < uiSizeOptionCount; ++i)
            if (chosen == uiSizeOptions[i].c_str()) viewMan->setGUIScale(guiScaleFactors[i]);
    } else if (key == "DefaultSkin") {
        // Walks the alternative scripts until getAlternativeScript returns null. On a name match
        // it sets the PCore GFile parameter, schedules that script and stores the choice. A name
        // with no match falls through and is stored normally.
        for (std::int32_t k = 0; AlternativeScript* script = viewMan->getAlternativeScript(k); ++k) {
            if (script->name != chosen) continue;
            GS_View_Interface* editor = viewMan->getEditorInterface();
            if (GS_parameter* file = editor != nullptr ? editor->findParameter("PCore", "GFile") : nullptr)
                setStringParameter(editor, file, script->name.c_str());
            viewMan->scheduleScriptLoad(k);
            // Stored without telling the listeners: the view manager's own listener would
            // load the skin a second time.
            viewMan->setPreferenceSilently(group.c_str(), key.c_str(), chosen.c_str(), id, scope, true);
            return;
        }
    }
    // Stored with notification. The wire style keys also tell the host, and every view is then
    // redrawn.
    viewMan->setPreference(group.c_str(), key.c_str(), chosen.c_str(), id, scope, true);
    if (key == "WireTransparency" || key == "WireWeight")
        viewMan->sendToHost(kControlBit, GS_Message::kWireStyleChanged, 0, nullptr);
    viewMan->redrawAll();
}
