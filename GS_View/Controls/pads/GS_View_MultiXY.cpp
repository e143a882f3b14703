/*
 * Implements the four-handle pad by reading each handle's X, Y and state and the shared focus from
 * the editor's parameter values whenever it needs them, so the engine's values decide every
 * handle's state, position, draw order and hit test. The mouse handlers turn pointer movement into
 * values through setHandleValues, which clamps, quantises, sends and shows them. The press fixes
 * the dragged handle, its start values and the fine mode, and the drags and the release then work
 * from these. The context menu is built fresh on each open from the enable switches and the
 * engine's command list, and a chosen command flows back through callCommand to the Command port.
 */
#include "GS_View/Controls/pads/GS_View_MultiXY.h"

#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The indices match the header's Port enum: 0 is the focus, 1 to 4 are the states, 5 to 12 are the
// X/Y pairs (xPort = 5 + 2h, yPort = 6 + 2h), 13 is the command list and 14 is the command word.
constexpr GS_ViewControl_PortDescriptor kMultiXYPorts[] = {
    {0, "FocusedXY", 1, GS_PortKinds::kInteger},  {1, "XY 1 State", 1, GS_PortKinds::kInteger},
    {2, "XY 2 State", 1, GS_PortKinds::kInteger}, {3, "XY 3 State", 1, GS_PortKinds::kInteger},
    {4, "XY 4 State", 1, GS_PortKinds::kInteger}, {5, "XY 1 X", 1, GS_PortKinds::kFloat},
    {6, "XY 1 Y", 1, GS_PortKinds::kFloat},       {7, "XY 2 X", 1, GS_PortKinds::kFloat},
    {8, "XY 2 Y", 1, GS_PortKinds::kFloat},       {9, "XY 3 X", 1, GS_PortKinds::kFloat},
    {10, "XY 3 Y", 1, GS_PortKinds::kFloat},      {11, "XY 4 X", 1, GS_PortKinds::kFloat},
    {12, "XY 4 Y", 1, GS_PortKinds::kFloat},      {13, "Context Menu", 1, GS_PortKinds::kComplex},
    {14, "Command", 1, GS_PortKinds::kComplex},
};
// This is passed to initialize as the row count of kMultiXYPorts, so it must stay equal to the
// table's length.
constexpr std::int32_t kPortCount = 15;
const FixedString32 kMultiXYColours[] = {"XY 1 Colour", "XY 2 Colour", "XY 3 Colour", "XY 4 Colour"};
// These follow the Graphic enum: the two backgrounds come first, then one handle graphic per
// handle at kFirstHandleGraphic + handle.
const FixedString32 kMultiXYGraphics[] = {"Background",  "Background Focused", "XY 1 Handle",
                                          "XY 2 Handle", "XY 3 Handle",        "XY 4 Handle"};

// A handle without colour is drawn in this (RGBA).
constexpr std::uint32_t kDefaultHandleColour = 0xFE7F9CFFu;
// The frame of a handle graphic by state: disabled, normal, highlighted.
constexpr float kHandleFrames[3] = {0.0f, 0.5f, 1.0f};
// The size of a command list's entry and of the word a command parameter takes.
constexpr std::int32_t kEntryBytes = static_cast<std::int32_t>(sizeof(GS_Commands::ListedCommand));
// callCommand accepts a command parameter only when its size equals this.
constexpr std::int32_t kCommandBytes = static_cast<std::int32_t>(sizeof(GS_Commands::Command));
// A name is read up to here when it does not end within its field.
constexpr std::size_t kNameBound = sizeof(GS_Commands::ListedCommand::name) - 1;

// Rounds halves away from zero; a value that is no number rounds to none of the handles.
std::int32_t roundedIndex(float v) { return wholeValue(std::round(v)); }

// "+05.0" or "-12.5": the sign, then the magnitude with one decimal in at least four characters.
void appendSigned(std::string& out, float v) { out += fmt::format("{}{:04.1f}", v < 0 ? '-' : '+', std::fabs(v)); }

}  // namespace

GS_View_MultiXY::GS_View_MultiXY(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName(getTypeName());
    factory = &GS_View_MultiXY::create;
    // One colour per handle, and two backgrounds plus one graphic per handle, matching the name
    // tables above.
    initialize(0, kPortCount, kMultiXYPorts, 0, nullptr, kHandleCount, kMultiXYColours, 2 + kHandleCount,
               kMultiXYGraphics, true);
}

GS_ViewControl* GS_View_MultiXY::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rectangle creates the pad with an empty one.
    return new GS_View_MultiXY(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_MultiXY::getTypeName() { return "MultiXY"; }

std::int32_t GS_View_MultiXY::getProperties(GS_PropertyDescriptor* table)
{
    // A null table gets no rows and the answer 0; otherwise three rows are written, so the table
    // must hold at least three.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "Handle Radius", nullptr, &handleRadius, 2, 100, 10, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "Border Offset", nullptr, &borderOffset, 0, 100, 0, 1);
    table[2] = propertyRow(GS_PropertyKind::kBool, "Allow Disable", nullptr, &allowDisable, 0, 1, 0, 1);
    return 3;
}

// --- handles --------------------------------------------------------------------------------------

bool GS_View_MultiXY::readPort(std::int32_t port, float& value)
{
    // The value is zeroed before any early return, so callers that ignore the result, such as
    // getHandlePosition, read 0 for an unbound port.
    value = 0;
    if (port < 0 || port >= numPorts || ports[port].ParamInfo == nullptr) return false;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    const void* pointer =
        editor != nullptr ? editor->getParameterValuePointer(ports[port].ParamInfo->ParamID) : nullptr;
    if (pointer == nullptr) return false;
    value = readFloat(pointer);
    return true;
}

GS_View_MultiXY::HandleState GS_View_MultiXY::getHandleState(std::int32_t handle)
{
    if (handle < 0 || handle >= kHandleCount) return kUnavailable;
    float x = 0, y = 0;
    // Both coordinate ports must be bound and readable; otherwise the handle is unavailable and is
    // neither drawn nor hit.
    if (!readPort(xPort(handle), x) || !readPort(yPort(handle), y)) return kUnavailable;
    float state = 0;
    // An unbound or unreadable state port counts as on; a bound one is on when its value rounds to
    // anything but 0.
    const bool on = !readPort(kFirstStatePort + handle, state) || roundedIndex(state) != 0;
    float focused = 0;
    // The focus matches only when FocusedXY holds exactly the handle's index as a float.
    const bool isFocused = focusValue(focused) && focused == static_cast<float>(handle);
    if (!on) return allowDisable ? kDisabled : kHighlighted;
    return isFocused ? kHighlighted : kNormal;
}

vec2 GS_View_MultiXY::getHandlePosition(std::int32_t handle)
{
    if (handle < 0 || handle >= kHandleCount) return {};
    float x = 0, y = 0;
    readPort(xPort(handle), x);
    readPort(yPort(handle), y);
    const GS_parameter* xRecord = ports[xPort(handle)].ParamInfo;
    const GS_parameter* yRecord = ports[yPort(handle)].ParamInfo;
    // Example: a share of 0.25 of the X range on a pad 200 wide with margin 10 gives 180 * 0.25 +
    // 10 = 55.
    const float fx =
        xRecord != nullptr ? spanFraction(x - xRecord->minValue, xRecord->maxValue - xRecord->minValue) : 0;
    const float fy =
        yRecord != nullptr ? spanFraction(y - yRecord->minValue, yRecord->maxValue - yRecord->minValue) : 0;
    const float m = margin();
    // Y is flipped so the minimum sits at the bottom: a share of 0.25 on a pad 200 high gives 180
    // * 0.75 + 10 = 145.
    return {(bounds.width - 2 * m) * fx + m, (bounds.height - 2 * m) * (1 - fy) + m};
}

GS_View_MultiXY::DrawOrder GS_View_MultiXY::getDrawOrder()
{
    float focused = 0;
    const bool haveFocus = focusValue(focused);
    DrawOrder order{};
    std::int32_t keys[kHandleCount] = {};
    for (std::int32_t i = 0; i < kHandleCount; ++i) {
        const HandleState state = getHandleState(i);
        if (state == kUnavailable) continue;
        // The focused handle gets the highlighted key even when it is disabled, so it sorts with
        // the top group.
        keys[i] = haveFocus && focused == static_cast<float>(i) ? static_cast<std::int32_t>(kHighlighted) : state;
        order.handle[order.count++] = i;
    }
    // Lower keys first; among equal keys the higher index first, so handle 1 lies on top. An
    // insertion sort over the few handles.
    const auto before = [&](std::int32_t a, std::int32_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a > b; };
    // Example: with all four handles normal and handle 2 focused, the keys are 1, 1, 2, 1 and the
    // order is 3, 1, 0, 2, so handle 2 is drawn last with handle 0 just below it.
    for (std::int32_t i = 1; i < order.count; ++i) {
        const std::int32_t handle = order.handle[i];
        std::int32_t j = i;
        for (; j > 0 && before(handle, order.handle[j - 1]); --j) order.handle[j] = order.handle[j - 1];
        order.handle[j] = handle;
    }
    return order;
}

std::int32_t GS_View_MultiXY::findHandleAt(const vec2& point)
{
    const DrawOrder order = getDrawOrder();
    // The walk runs from the topmost handle down, so where handles overlap, the one drawn on top
    // wins.
    for (std::int32_t k = order.count - 1; k >= 0; --k) {
        const std::int32_t i = order.handle[k];
        const vec2 centre = getHandlePosition(i);
        // Handle centres are relative to the pad while `point` is in view coordinates, hence the
        // bounds offset.
        const float dx = point.x - (bounds.x + centre.x), dy = point.y - (bounds.y + centre.y);
        // The test is strictly inside the radius, so a point exactly on the edge misses.
        if (std::sqrt(dx * dx + dy * dy) < handleRadius) return i;
    }
    return -1;
}

void GS_View_MultiXY::setHandleValues(std::int32_t handle, float x, float y)
{
    if (handle < 0 || handle >= kHandleCount) return;
    const GS_parameter* xRecord = ports[xPort(handle)].ParamInfo;
    const GS_parameter* yRecord = ports[yPort(handle)].ParamInfo;
    if (xRecord == nullptr || yRecord == nullptr) return;
    // Fine drags keep hundredths; plain drags and double-click resets keep whole units.
    const float q = dragging && fineDrag ? 100.0f : 1.0f;
    auto settle = [q](float v, const GS_parameter& r) {
        // A value that is not a number becomes the minimum, and the clamp accepts the bounds in
        // either order. Example: a fine-drag 3.14159 becomes round(314.159) / 100 = 3.14, while a
        // plain 3.6 becomes 4.
        if (!std::isfinite(v)) v = r.minValue;
        v = std::clamp(v, std::min(r.minValue, r.maxValue), std::max(r.minValue, r.maxValue));
        return std::round(v * q) / q;
    };
    x = settle(x, *xRecord);
    y = settle(y, *yRecord);
    changeParameterValue(xPort(handle), &x);
    changeParameterValue(yPort(handle), &y);
    if (viewMan == nullptr) return;
    // Display slot 0 gets the handle's name, "X/Y1" for handle 0, and both settled values,
    // "+05.0/-12.5" for 5 and -12.5.
    if (GS_displayInfo* info = viewMan->getDisplayInfo(0)) {
        GS_STD::sprintf(info->name, "X/Y%d", handle + 1);
        std::string text;
        appendSigned(text, x);
        text += '/';
        appendSigned(text, y);
        GS_STD::sprintf(info->text, "%s", text.c_str());
        viewMan->setDisplayInfoState(0, true);
    }
}

void GS_View_MultiXY::focus(std::int32_t handle)
{
    // The local index is kept even without a focus port; when the port is bound, draw and the
    // wheel read the engine's value in place of this one.
    focusedHandle = handle;
    if (ports[kFocusedPort].ParamInfo == nullptr) return;
    float v = static_cast<float>(handle);
    changeParameterValue(kFocusedPort, &v);
}

std::int32_t GS_View_MultiXY::onlyAvailableHandle()
{
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < kHandleCount; ++i) {
        if (getHandleState(i) == kUnavailable) continue;
        // A second available handle ends the search, so -1 means there is none or more than one.
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}

// --- the mouse ------------------------------------------------------------------------------------

bool GS_View_MultiXY::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // Control opens the context menu instead of picking a handle; createAndExecContextMenu answers
    // 0, so the press reports false and no drag follows.
    if ((modifiers & GS_Modifiers::kControl) != 0) return createAndExecContextMenu(where, modifiers) != 0;
    const std::int32_t hit = findHandleAt(*where);
    // A press on a disabled handle starts nothing, but the pad still redraws and answers true.
    if (hit >= 0 && getHandleState(hit) != kDisabled) {
        focus(hit);
        // The start position, start values and fine mode captured here are what every later
        // mouseDrag measures against; Shift cannot change the mode once the drag has begun.
        dragStartPosition = getHandlePosition(hit);
        dragStartPoint = *where;
        readPort(xPort(hit), dragStartX);
        readPort(yPort(hit), dragStartY);
        fineDrag = (modifiers & GS_Modifiers::kShift) != 0;
        dragHandle = hit;
        dragging = true;
    } else if (hit < 0) {
        // A press on empty space focuses the only available handle; with two or more available,
        // nothing changes.
        if (const std::int32_t only = onlyAvailableHandle(); only >= 0) focus(only);
    }
    invalidate();
    return true;
}

void GS_View_MultiXY::mouseDrag(vec2* where, std::uint32_t)
{
    // Only a drag begun on a handle by mouseDown moves anything.
    if (where == nullptr || !dragging) return;
    const GS_parameter* xRecord = ports[xPort(dragHandle)].ParamInfo;
    const GS_parameter* yRecord = ports[yPort(dragHandle)].ParamInfo;
    if (xRecord == nullptr || yRecord == nullptr) return;
    float x = 0, y = 0;
    if (fineDrag) {
        // Fine mode moves 0.01 per pixel from the values at the press, and Y subtracts because
        // screen Y grows downward: start Y 2 and a move from 100 to 80 give 2 + 0.2 = 2.2.
        x = dragStartX + (where->x - dragStartPoint.x) * 0.01f;
        y = dragStartY - (where->y - dragStartPoint.y) * 0.01f;
    } else {
        // The handle keeps the offset between its centre and the point where it was grabbed.
        const float m = margin();
        // The pointer's travel in view coordinates, added to the handle's start position relative
        // to the pad, gives where the handle's centre now belongs within the pad.
        const float px = where->x - dragStartPoint.x + dragStartPosition.x;
        const float py = where->y - dragStartPoint.y + dragStartPosition.y;
        const float nx = spanFraction(px - m, bounds.width - 2 * m);
        const float ny = spanFraction(py - m, bounds.height - 2 * m);
        x = xRecord->minValue + (xRecord->maxValue - xRecord->minValue) * nx;
        // The screen share is flipped again for Y, mirroring getHandlePosition, so a handle drawn
        // at a point maps back to the same value.
        y = yRecord->minValue + (yRecord->maxValue - yRecord->minValue) * (1 - ny);
    }
    setHandleValues(dragHandle, x, y);
    invalidate();
}

void GS_View_MultiXY::mouseUp(vec2* where, std::uint32_t modifiers)
{
    if (!dragging) return;
    // The release point is applied as a last drag step while dragging is still set, so fine mode
    // quantises it too.
    mouseDrag(where, modifiers);
    dragging = false;
}

void GS_View_MultiXY::mouseDoubleClick(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    const std::int32_t hit = findHandleAt(*where);
    if (hit < 0 || getHandleState(hit) == kDisabled) return;
    focus(hit);
    const bool wasDragging = dragging;
    dragging = false;  // a reset sets whole units
    // getHandleState has passed, so both ports are bound and their records are not null.
    setHandleValues(hit, ports[xPort(hit)].ParamInfo->defaultValue, ports[yPort(hit)].ParamInfo->defaultValue);
    dragging = wasDragging;
}

void GS_View_MultiXY::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // A step count of zero or less counts as one step backwards.
    const std::int32_t step = steps > 0 ? 1 : -1;
    float focused = 0;
    if (focusValue(focused)) focusedHandle = roundedIndex(focused);
    // A negative or large index is brought into 0..3: -1 becomes 3.
    const std::int32_t start = ((focusedHandle % kHandleCount) + kHandleCount) % kHandleCount;
    for (std::int32_t k = 1; k <= kHandleCount; ++k) {
        // The next handles are tried in turn, wrapping round and ending at the start itself; from
        // 3 going forwards the order is 0, 1, 2, 3.
        const std::int32_t i = ((start + k * step) % kHandleCount + kHandleCount) % kHandleCount;
        // Only normal handles take the focus, so the focused handle, which reads as highlighted,
        // is skipped; if no handle is normal, nothing changes.
        if (getHandleState(i) != kNormal) continue;
        focus(i);
        invalidate();
        return;
    }
}

// --- drawing --------------------------------------------------------------------------------------

void GS_View_MultiXY::draw(GS_Context* context)
{
    if (context == nullptr) return;
    float focused = 0;
    // When the focus port is bound, its value replaces the locally kept focus before the
    // background is chosen.
    if (focusValue(focused)) focusedHandle = roundedIndex(focused);
    GS_Graphic* background = graphics[kBackground];
    // The focused background is used only when the focused handle reads as highlighted and that
    // graphic exists.
    if (getHandleState(focusedHandle) == kHighlighted && graphics[kBackgroundFocused] != nullptr)
        background = graphics[kBackgroundFocused];
    if (background != nullptr) background->drawSimple(context, bounds, 1.0f);
    const DrawOrder order = getDrawOrder();
    for (std::int32_t k = 0; k < order.count; ++k) {
        const std::int32_t i = order.handle[k];
        const vec2 at = getHandlePosition(i);
        const vec2 centre{bounds.x + at.x, bounds.y + at.y};
        if (GS_Graphic* handle = graphics[kFirstHandleGraphic + i]) {
            const HandleState state = getHandleState(i);
            // Disabled, normal and highlighted handles pick frames 0, 0.5 and 1; unavailable
            // handles never reach this point because the draw order leaves them out.
            const float frame = state == kUnavailable ? 0.0f : kHandleFrames[state];
            handle->drawSimple(
                context, {centre.x - handleRadius, centre.y - handleRadius, 2 * handleRadius, 2 * handleRadius}, frame);
        } else {
            // Without a graphic, the handle is drawn as a filled circle of the handle radius, in
            // its own colour or the default.
            if (GS_Colour* colour = colours[i]) context->setColour(colour);
            else context->setColourPacked(kDefaultHandleColour);
            context->fillCircle(centre, handleRadius);
        }
    }
}

// --- context menu ---------------------------------------------------------------------------------

std::int32_t GS_View_MultiXY::createAndExecContextMenu(vec2* point, std::uint32_t modifiers)
{
    if (viewMan == nullptr) return 0;
    // The only available handle is focused first, as a press on empty space would do.
    if (const std::int32_t only = onlyAvailableHandle(); only >= 0) focus(only);
    GS_Menu::Menu root({}, nullptr, viewMan);
    if (allowDisable) {
        for (std::int32_t i = 0; i < kHandleCount; ++i) {
            const HandleState state = getHandleState(i);
            float ignored = 0;
            // A switch is offered only for available handles whose state port is bound and
            // readable.
            if (state == kUnavailable || !readPort(kFirstStatePort + i, ignored)) continue;
            const bool on = state != kDisabled;
            char title[32];
            GS_STD::sprintf(title, "Enable XY%d", i + 1);
            // The action captures the state as it was when the menu was built, and choosing it
            // flips that state.
            GS_Menu::Action* action = root.addAction(title, [this, i, on] { toggleHandleEnabled(i, on); });
            action->flags = GS_Menu::checkableFlags(on);
        }
    }
    // The engine's commands are added after the switches, and only when the list port holds a
    // complex parameter.
    if (const GS_parameter* list = ports[kContextMenuPort].ParamInfo; list != nullptr && list->type == k_complex)
        addMenuItemsFromPort(root, kContextMenuPort, kCommandPort);
    viewMan->openMenuModel(point, static_cast<std::int32_t>(modifiers), root);
    // The answer is always 0, so the press that opened the menu starts no drag.
    return 0;
}

void GS_View_MultiXY::toggleHandleEnabled(std::int32_t handle, bool wasOn)
{
    const std::int32_t port = kFirstStatePort + handle;
    if (handle < 0 || handle >= kHandleCount || ports[port].ParamInfo == nullptr) return;
    // 0 turns an on handle off, and 1 turns an off handle on.
    float v = wasOn ? 0.0f : 1.0f;
    changeParameterValue(port, &v);
}

void GS_View_MultiXY::addMenuItemsFromPort(GS_Menu::Menu& menu, std::int32_t listPort, std::int32_t commandPort)
{
    if (listPort < 0 || listPort >= numPorts || ports[listPort].ParamInfo == nullptr) return;
    const GS_parameter& record = *ports[listPort].ParamInfo;
    // The complex parameter's maximum is its size in bytes, and only whole entries count: with
    // 32-byte entries, 100 bytes give 3 entries and the last 4 bytes are ignored.
    const std::int32_t bytes = wholeValue(record.maxValue);
    const std::int32_t count = bytes < kEntryBytes ? 0 : bytes / kEntryBytes;
    if (count < 1) return;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    const void* block = editor != nullptr ? editor->getParameterValuePointer(record.ParamID) : nullptr;
    if (block == nullptr) {
        GS_STD::printf("%s: command list %s has no value block, no commands offered", getName(), record.longName);
        return;
    }
    addMenusFromNamedCommands(menu, static_cast<const GS_Commands::ListedCommand*>(block), count,
                              [this, commandPort](GS_Commands::Command command, const char* commandName) {
                                  callCommand(commandPort, command, commandName);
                              });
}

void GS_View_MultiXY::addMenusFromNamedCommands(GS_Menu::Menu& menu, const GS_Commands::ListedCommand* list,
                                                std::int32_t count, const CommandCallback& callback)
{
    if (list == nullptr) return;
    GS_Menu::Menu* current = &menu;
    std::vector<GS_Menu::Menu*> open;
    bool overClosed = false, unterminated = false;
    for (std::int32_t k = 0; k < count; ++k) {
        // The block is a parameter's bytes: read each entry without assuming its alignment.
        GS_Commands::ListedCommand entry;
        std::memcpy(&entry, reinterpret_cast<const char*>(list) + static_cast<std::size_t>(k) * sizeof entry,
                    sizeof entry);
        const std::uint32_t flags = GS_Commands::commandFlags(entry.command);
        // An end entry stops the list before its name is read, and any entries after it are
        // ignored even when the count reaches further.
        if ((flags & GS_Commands::kListEnd) != 0) break;
        const std::size_t length = strnlen(entry.name, kNameBound);
        // A name that fills its field without a terminator is cut to kNameBound bytes and is
        // logged once after the loop.
        if (length == kNameBound && entry.name[kNameBound] != '\0') unterminated = true;
        std::string title(entry.name, length);
        if ((flags & GS_Commands::kListSeparator) != 0) {
            current->items.push_back(std::make_unique<GS_Menu::Separator>());
        } else if ((flags & GS_Commands::kListSubMenu) != 0) {
            // The current menu is saved so that a later close count can return to it.
            open.push_back(current);
            current = current->addSubMenu(std::move(title));
        } else {
            const GS_Commands::Command command = entry.command;
            // The action holds its own copies of the callback, the word and the title, so it no
            // longer reads the value block once the menu is built.
            current->addAction(title, [callback, command, title] { callback(command, title.c_str()); });
        }
        // Closing runs after the entry itself, so a sub-menu entry that also closes one level
        // stays empty; closes beyond the open menus stop at the top and are logged once.
        for (std::uint32_t close = flags & GS_Commands::kListCloseCount; close > 0; --close) {
            if (open.empty()) {
                overClosed = true;
                break;
            }
            current = open.back();
            open.pop_back();
        }
    }
    if (overClosed) GS_STD::printf("%s: command list closes more sub-menus than it opens, kept at the top", getName());
    if (unterminated)
        GS_STD::printf("%s: command list holds a name without its end, read to %d bytes", getName(),
                       static_cast<std::int32_t>(kNameBound));
}

void GS_View_MultiXY::callCommand(std::int32_t commandPort, GS_Commands::Command command, const char* commandName)
{
    // A null name shows as empty in the error messages.
    const std::string text = commandName != nullptr ? commandName : "";
    const std::int32_t id = GS_Commands::commandId(command);
    const std::int32_t argument = GS_Commands::commandArgument(command);
    const GS_parameter* record = commandPort >= 0 && commandPort < numPorts ? ports[commandPort].ParamInfo : nullptr;
    if (record == nullptr) {
        GS_STD::printf("%s",
                       fmt::format("ERROR:[callCommand] Control '{}' called for Command {}:{}:'{}', but port not set.",
                                   getName(), id, argument, text)
                           .c_str());
        return;
    }
    if (record->type != k_complex) {
        GS_STD::printf("%s",
                       fmt::format("ERROR:[callCommand] Control '{}' called for Command {}:{}:'{}', but connected "
                                   "parameter is not complex.",
                                   getName(), id, argument, text)
                           .c_str());
        return;
    }
    // The word is written only when the parameter's size, taken from its maximum, equals one
    // command word, so the write covers exactly the parameter's bytes.
    const std::int32_t size = wholeValue(record->maxValue);
    if (size != kCommandBytes) {
        GS_STD::printf("%s",
                       fmt::format("ERROR:[callCommand] Control '{}' called for Command {}:{}:'{}', size of complex "
                                   "parameter is {}, expected {}.",
                                   getName(), id, argument, text, size, kCommandBytes)
                           .c_str());
        return;
    }
    // The engine receives the command word, not its name.
    changeParameterValue(commandPort, &command);
}
