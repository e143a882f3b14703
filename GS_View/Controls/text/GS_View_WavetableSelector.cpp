/*
 * A selector for a wavetable file parameter on port 0, a progress meter on port 1 and four step
 * listeners. It keeps the last port value in `current`, a formula record edited in place, and
 * currentFullPath built from the shared WaveTableTree root plus the value's relative text. Files
 * are chosen from a tree menu, by a step listener, or as a formula typed into a text input. Each
 * choice sends a new record through changeParameterValue, and setParameterValue copies an incoming
 * value and rebuilds the full path. Menu items carry tree nodes, so the tree's generation is
 * recorded with the menu and checked before a node is used.
 */
#include "GS_View/Controls/text/GS_View_WavetableSelector.h"

#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/Controls/text/GS_WavetableTree.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/appkit/Workspace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kComplexKinds[] = {k_complex};
constexpr std::int32_t kStatusKinds[] = {k_meter};
constexpr std::int32_t kStepKinds[] = {k_int};

// Two ports: the file value record and a meter whose value the timer watches.
constexpr GS_ViewControl_PortDescriptor kSelectorPorts[] = {
    {0, "Wavetable File", 1, kComplexKinds},
    {1, "Wavetable Status", 1, kStatusKinds},
};
// Listener indices 0 to 3 must stay in this order: step's switch and the log names in
// listenerValueChanged use the same numbering.
constexpr GS_ViewControl_PortDescriptor kSelectorListeners[] = {
    {0, "Prev Folder", 1, kStepKinds},
    {1, "Next Folder", 1, kStepKinds},
    {2, "Prev Table", 1, kStepKinds},
    {3, "Next Table", 1, kStepKinds},
};
// The enum names only the first three indices, which are the ones draw looks up.
const FixedString32 kSelectorColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
enum SelectorColour { kBackgroundColour, kBorderColour, kTextColour };
const FixedString32 kSelectorGraphics[] = {"WavetableSelectorBackground", "WavetableSelectorArrowPrevOff",
                                           "WavetableSelectorArrowPrevOn", "WavetableSelectorArrowNextOff"};

// The tree menu's id, passed to beginMenu and addMenuItem and compared as menuValue in
// handleMenuCommand.
constexpr std::int32_t kTreeMenu = 0;
// The count of formula characters shown before "...".
constexpr std::size_t kFormulaShown = 20;
constexpr const char* kDefaultFormula = "sin(pi*2*phase)";

// The last component of the path `path` (no allocation).
std::string_view pathLastComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes are removed first: "/a/b/" gives "b", "file" gives "file", and "/" gives an
    // empty view.
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The path `path` without its last component.
std::string_view pathParent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // A slash at index 0 keeps the root: "/a/b" gives "/a", "/a" gives "/", and "b" gives an empty
    // view.
    return path.substr(0, slash == 0 ? 1 : slash);
}

SFolderNames wavetableFolderNames(GS_ViewMan* viewMan)
{
    // Without a view manager, the names are default-constructed.
    if (viewMan == nullptr) return {};
    const GS_ProcessDescription& names = viewMan->getProcessDescription();
    return {GS_STD::fieldText(names.manufacturer), GS_STD::fieldText(names.main), GS_STD::fieldText(names.sub)};
}

}  // namespace

GS_WavetableFileValue GS_WavetableFileValue::empty()
{
    // All fields are zeroed except the tag, so any text copied in shorter than the array is
    // already terminated.
    GS_WavetableFileValue value{};
    value.tag = kTag;
    return value;
}

GS_View_WavetableSelector::GS_View_WavetableSelector(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_FontControl(owner, rect), current(GS_WavetableFileValue::empty()), formula(GS_WavetableFileValue::empty())
{
    setLabelName("WavetableSelector On-Off");
    factory = &GS_View_WavetableSelector::create;
    // The control has two ports, four listeners, five colour slots and four graphic slots.
    initialize(0, 2, kSelectorPorts, 4, kSelectorListeners, 5, kSelectorColours, 4, kSelectorGraphics, true);
    // The formula starts with the default expression, cut at a character boundary if it were too
    // long.
    GS_STD::copyAtCharacter(formula.text, sizeof formula.text, kDefaultFormula);
}

GS_ViewControl* GS_View_WavetableSelector::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_WavetableSelector(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_WavetableSelector::getTypeName() { return "WavetableSelector On-Off"; }

void GS_View_WavetableSelector::rebuildWaveTableTree(GS_View_WavetableSelector* selector, bool force)
{
    // The shared tree is keyed by the process's manufacturer, main and sub names; a null selector
    // uses default names.
    WaveTableTree::rebuild(wavetableFolderNames(selector != nullptr ? selector->viewMan : nullptr), force);
}

// --- the value --------------------------------------------------------------------------------

void GS_View_WavetableSelector::selectWavetableFile(const fs::path& relativePath)
{
    const std::string& text = relativePath.native();
    // Names the tree does not accept are ignored without a message.
    if (!WaveTableTree::isAcceptedFileName(pathLastComponent(text))) return;
    // A cut path would name another file, or none.
    if (text.size() >= GS_WavetableFileValue::kTextSize) {
        GS_STD::printf("GS_View_WavetableSelector: refusing a wavetable path of %d bytes (at most %d): %s",
                       static_cast<std::int32_t>(text.size()), static_cast<std::int32_t>(GS_WavetableFileValue::kTextSize - 1),
                       text.c_str());
        return;
    }
    GS_WavetableFileValue value = GS_WavetableFileValue::empty();
    // Copying without a terminator works only because empty() zeroed the record.
    std::memcpy(value.text, text.data(), text.size());
    value.status = GS_WavetableFileValue::kFile;
    value.kind = GS_WavetableFileValue::kKindFile;
    // The record goes through the parameter; `current` changes only when the value comes back
    // through setParameterValue.
    changeParameterValue(kFilePort, &value);
}

void GS_View_WavetableSelector::setParameterValue(std::int32_t i, const void* value)
{
    if (i != kFilePort || value == nullptr) return;
    // The timer may pass a pointer to `current` itself, and a self-copy is skipped.
    if (value != &current) {
        // An engine value block declared smaller than the record is read only that far.
        std::size_t size = sizeof current;
        // A maxValue between 0 and the record size is treated as the block's byte size. For
        // example, 100 copies 100 bytes and leaves the rest zeroed; any other maxValue copies the
        // whole record.
        if (const GS_parameter* record = ports[kFilePort].ParamInfo; record != nullptr && record->maxValue >= 0 &&
                                                                     record->maxValue < static_cast<float>(size))
            size = static_cast<std::size_t>(record->maxValue);
        GS_WavetableFileValue copy = GS_WavetableFileValue::empty();
        std::memcpy(&copy, value, size);
        current = copy;
    }
    // The last byte is forced to a terminator whatever the incoming block held.
    current.text[GS_WavetableFileValue::kTextSize - 1] = '\0';
    rebuildWaveTableTree(this, false);
    // Resetting the flag lets updateDisplayNames look up the factory folder once for this new
    // value.
    factoryLookedUp = false;
    if (current.kind == GS_WavetableFileValue::kKindFormula || current.text[0] == '\0') {
        // A formula, or nothing named: no file to show or reveal.
        currentFullPath[0] = '\0';
    } else {
        const WaveTableTree* root = WaveTableTree::getRoot();
        // Without a root, the relative text alone becomes the full path.
        setCurrentFullPath(fs::path(root != nullptr ? root->getNodeName() : std::string()) / current.text);
    }
    invalidate();
}

void GS_View_WavetableSelector::setCurrentFullPath(const fs::path& path)
{
    // The path is cut at a character boundary to fit the fixed buffer.
    GS_STD::copyAtCharacter(currentFullPath, sizeof currentFullPath, path.native());
}

// --- messages, listeners, visibility ------------------------------------------------------------

void GS_View_WavetableSelector::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument,
                                               void* data)
{
    // Installed presets may add files, so the tree is rebuilt by force.
    if (message == GS_Message::kPresetsInstalled) {
        rebuildWaveTableTree(this, true);
        return;
    }
    // The data pointer identifies the text input opened on the formula buffer; the whole formula
    // record is sent with its kind set to formula.
    if (message == GS_Message::kTextInputEnded && data == formula.text) {
        GS_STD::printf("Input: %s", formula.text);
        formula.kind = GS_WavetableFileValue::kKindFormula;
        changeParameterValue(kFilePort, &formula);
        return;
    }
    GS_FontControl::receiveMessage(sender, message, argument, data);
}

void GS_View_WavetableSelector::listenerValueChanged(std::int32_t j, const void* value)
{
    if (value == nullptr) return;
    const float v = readFloat(value);
    // The converted integer only feeds the log line; the bound keeps the cast within the int32
    // range.
    const std::int32_t whole = std::isfinite(v) && std::fabs(v) < 2147483520.0f ? static_cast<std::int32_t>(v) : 0;
    GS_STD::printf("GS_View_WavetableSelector::listenerValueChanged %d %d", j, whole);
    // Only a finite, non-zero value steps.
    if (!std::isfinite(v) || v == 0) return;
    // The undo object is added before step changes the value.
    if (GS_parameter* record = ports[kFilePort].ParamInfo; record != nullptr && viewMan != nullptr)
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Wave Table", record, this));
    static const char* const kStepLines[] = {"PREVIOUS FOLDER", "NEXT FOLDER", "PREVIOUS FILE", "NEXT FILE"};
    // An index outside 0..3 is not stepped, but the control still redraws.
    if (j >= kPrevFolder && j <= kNextTable) {
        GS_STD::printf("%s", kStepLines[j]);
        step(j);
    }
    invalidate();
}

void GS_View_WavetableSelector::setVisible(bool visible, std::uint32_t layers, bool withSiblings)
{
    const bool before = isVisible(false);
    GS_FontControl::setVisible(visible, layers, withSiblings);
    // A real change of visibility clears a chosen folder, so the next menu starts again from the
    // current file's folder.
    if (isVisible(false) != before) folderChosen = false;
}

bool GS_View_WavetableSelector::mouseEnter(vec2*)
{
    const GS_parameter* record = ports[kFilePort].ParamInfo;
    // The mouse is refused only while the bound parameter is hidden; an unbound port accepts it.
    return record == nullptr || (record->flags & GS_ParamFlags::hidden) == 0;
}

// --- stepping -----------------------------------------------------------------------------------

WaveTableTree* GS_View_WavetableSelector::findCurrentNode()
{
    return WaveTableTree::findByPath(WaveTableTree::getRoot(), fs::path(currentFullPath));
}

void GS_View_WavetableSelector::step(std::int32_t listener)
{
    // The tree is rebuilt if needed before any node is looked up.
    rebuildWaveTableTree(this, false);
    WaveTableTree* root = WaveTableTree::getRoot();
    if (root == nullptr) return;
    WaveTableTree* at = findCurrentNode();
    // When the current path is not in the tree, the neighbours are taken around the root.
    const WaveTableTree::Neighbours around = WaveTableTree::collectNeighbours(root, at != nullptr ? at : root);
    const bool forward = listener == kNextFolder || listener == kNextTable;
    WaveTableTree* target = nullptr;
    switch (listener) {
    case kPrevFolder: target = around.lastOfEarlierFolder; break;
    case kNextFolder: target = around.firstOfLaterFolder; break;
    case kPrevTable: target = around.previous; break;
    case kNextTable: target = around.next; break;
    default: return;
    }
    // Steps wrap around: Next Table at the last file goes to the first, and Previous at the first
    // goes to the last.
    if (target == nullptr) target = forward ? around.first : around.last;
    if (target == nullptr) return;
    // The full path is set first so the display shows the target before the port value returns.
    setCurrentFullPath(WaveTableTree::getFullPath(target));
    selectWavetableFile(WaveTableTree::getRelativePath(target));
}

// --- the mouse and the menu ---------------------------------------------------------------------

void GS_View_WavetableSelector::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }
void GS_View_WavetableSelector::mouseDrag(vec2*, std::uint32_t) {}
void GS_View_WavetableSelector::mouseUp(vec2*, std::uint32_t) {}

bool GS_View_WavetableSelector::mouseDown(vec2* where, std::uint32_t)
{
    if (viewMan == nullptr || where == nullptr) return false;
    rebuildWaveTableTree(this, false);
    WaveTableTree* root = WaveTableTree::getRoot();
    WaveTableTree* at = findCurrentNode();
    if (at == nullptr) GS_STD::printf("current == nullptr");
    // No menu opens when there is no root, or when the root is a file and no other node is
    // current.
    if (root == nullptr || ((at == nullptr || at == root) && !root->isFolder())) {
        GS_STD::printf("current still == nullptr");
        return false;
    }
    viewMan->beginMenu(this, where, kTreeMenu);
    // The generation lets handleMenuCommand refuse nodes from a tree rebuilt while the menu was
    // open.
    menuGeneration = WaveTableTree::getGeneration();
    // The starting node descends through folders that have a single child, so the menu does not
    // open on a lone wrapper folder.
    WaveTableTree* start = root;
    while (start->firstChild != nullptr && start->firstChild->nextSibling == nullptr) start = start->firstChildNode();

    // A small library lists the whole tree. In a large one, a click on the upper half lists
    // folders, and a click on the lower half lists the files of one folder.
    if (!WaveTableTree::isLargeLibrary()) {
        if (start->firstChild != nullptr)
            WaveTableTree::addMenuItems(start->firstChildNode(), kTreeMenu, *viewMan, at, true);
        else
            WaveTableTree::addMenuItems(start, kTreeMenu, *viewMan, at, false);
    } else if (where->y < bounds.y + bounds.height * 0.5f) {
        WaveTableTree::addFolderMenuItems(start, kTreeMenu, *viewMan, at, true);
    } else {
        // The folder is the chosen one if it is still in the tree, else the current file's parent,
        // else the starting node.
        WaveTableTree* folder = folderChosen ? WaveTableTree::findByPath(root, fs::path(chosenFolderPath)) : nullptr;
        if (folder == nullptr && at != nullptr && at != root) folder = at->parentNode();
        if (folder == nullptr) folder = start;
        for (WaveTableTree* node = folder->firstChildNode(); node != nullptr; node = node->nextNode())
            if (!node->isFolder())
                viewMan->addMenuItem(kTreeMenu, WaveTableTree::kNodeCommand, node->getName(), nullptr,
                                     GS_Menu::checkableFlags(node == at), node);
    }
    viewMan->addMenuItem(kTreeMenu, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(kTreeMenu, kRefreshCommand, "Refresh Wavetables", nullptr, 0, nullptr);
    viewMan->addMenuItem(kTreeMenu, kShowInFinderCommand, gs::plat::kShowInFileManager, nullptr, 0, nullptr);
    // Unload is offered only while something is loaded.
    if (current.kind != GS_WavetableFileValue::kKindNothing)
        viewMan->addMenuItem(kTreeMenu, kUnloadCommand, "Unload Current", nullptr, 0, nullptr);
    return viewMan->runMenu(0, 0) != 0;
}

bool GS_View_WavetableSelector::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index,
                                                  GS_MenuItem* item)
{
    // Index 0 or a missing item is handled as nothing to do.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    if (menuValue == kEditMenuValue) {
        // The offer command is swallowed in the edit menu.
        if (kind == kOfferCommand) return true;
        return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
    }
    // Only this control's tree commands with an argument below 5 are handled below; everything
    // else goes to the base.
    if (menuValue != kTreeMenu || kind != kOwnCommand || item->id.argument() >= 5 || viewMan == nullptr)
        return GS_FontControl::handleMenuCommand(where, menuValue, index, item);

    switch (item->id.argument()) {
    case kEnterTermCommand.argument():
        // The formula is edited in place in its record. The end of that edit comes back as a
        // message that receiveMessage matches by the buffer pointer.
        viewMan->openTextInput(this, static_cast<std::int32_t>(sizeof formula.text), formula.text, formula.text, false);
        return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
    case kRefreshCommand.argument(): rebuildWaveTableTree(this, true); return true;
    case kShowInFinderCommand.argument(): {
        if (currentFullPath[0] == '\0') return true;
        const std::string_view folder = pathParent(currentFullPath);
        std::error_code error;
        // Only an existing parent folder is revealed; the error_code form of is_directory reports
        // failure there instead of throwing.
        if (folder.empty() || !fs::is_directory(fs::path(folder), error)) return true;
        // A failure to reveal is logged and the command still counts as handled.
        try {
            GS_FilesystemSupport::revealInFinder(boost::filesystem::path(std::string(folder)), true);
        } catch (const std::exception& e) {
            GS_STD::printf("GS_View_WavetableSelector: the wavetable folder is not shown: %s", e.what());
        }
        return true;
    }
    case kUnloadCommand.argument():
        // Unloading sends an empty record with kind nothing and status file-not-found, and clears
        // the path so no file can be revealed.
        current = GS_WavetableFileValue::empty();
        current.status = GS_WavetableFileValue::kFileNotFound;
        current.kind = GS_WavetableFileValue::kKindNothing;
        currentFullPath[0] = '\0';
        changeParameterValue(kFilePort, &current);
        return true;
    case WaveTableTree::kNodeCommand.argument(): {
        // The item's node belongs to the tree the menu was built from; a rescan since then
        // (a sound set installed while the menu was open) has freed it.
        if (menuGeneration != WaveTableTree::getGeneration() || item->userData == nullptr) return true;
        const auto* node = static_cast<const WaveTableTree*>(item->userData);
        // Choosing a file clears any chosen folder and selects the node's relative path.
        if (!node->isFolder()) {
            folderChosen = false;
            const fs::path full = WaveTableTree::getFullPath(node);
            const fs::path relative = WaveTableTree::getRelativePath(node);
            setCurrentFullPath(full);
            GS_STD::printf("before pathChanged() %s", full.c_str());
            GS_STD::printf("relative File %s", relative.c_str());
            selectWavetableFile(relative);
            invalidate();
            return true;
        }
        // In a large library, choosing a folder only remembers it: its name replaces the upper
        // line, and the lower half of the next menu lists its files.
        if (WaveTableTree::isLargeLibrary()) {
            folderChosen = true;
            GS_STD::copyAtCharacter(chosenFolderPath, sizeof chosenFolderPath, WaveTableTree::getFullPath(node).native());
            GS_STD::copyAtCharacter(chosenFolderName, sizeof chosenFolderName, node->getName());
            invalidate();
            return true;
        }
        GS_STD::printf("user chose wavtebale directory... why?");
        return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
    }
    default: return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
    }
}

// --- the engine's progress ------------------------------------------------------------------------

void GS_View_WavetableSelector::timer()
{
    // Progress is followed only while the status port is bound and the control is visible.
    if (ports[kStatusPort].ParamInfo == nullptr || !isVisible(true)) return;
    const float status = getValue(kStatusPort);
    // A value that is not a number would differ from the last one on every tick.
    if (!std::isfinite(status) || status == lastStatus) return;
    lastStatus = status;
    GS_STD::printf("GS_View_WavetableSelector progress %f", status);
    // At exactly 1, the file port's value is read back and applied, so the path and names follow
    // what the engine loaded.
    if (status == 1.0f)
        if (const void* value = getParameterValuePointer(kFilePort)) setParameterValue(kFilePort, value);
    invalidate();
}

// --- drawing --------------------------------------------------------------------------------------

void GS_View_WavetableSelector::updateDisplayNames()
{
    // With nothing loaded, the two lines prompt for a click.
    if (current.kind == GS_WavetableFileValue::kKindNothing) {
        GS_STD::copyAtCharacter(folderLine, sizeof folderLine, "Click here to");
        GS_STD::copyAtCharacter(fileLine, sizeof fileLine, "Browse Wavetables");
        return;
    }
    if (current.kind == GS_WavetableFileValue::kKindFormula) {
        GS_STD::copyAtCharacter(folderLine, sizeof folderLine, "<formula>");
        // strnlen keeps the length within the record even if no terminator were present.
        const std::string_view text(current.text, strnlen(current.text, sizeof current.text));
        // The cut keeps at most 20 characters on a character boundary, and "..." is always
        // appended: "sin(pi*2*phase)" shows as "sin(pi*2*phase)...".
        const std::size_t shown = GS_STD::cutAtCharacter(text, kFormulaShown);
        std::memcpy(fileLine, text.data(), shown);
        std::memcpy(fileLine + shown, "...", 4);
        return;
    }
    // A full path of at most four bytes is replaced, at most once per value, by the Factory folder
    // under the wavetable folder when that folder is found.
    if (std::strlen(currentFullPath) <= 4 && !factoryLookedUp) {
        // Looked up once per value, not on every paint.
        factoryLookedUp = true;
        if (const std::optional<fs::path> folder = WaveTableTree::findWavetableFolder(wavetableFolderNames(viewMan)))
            setCurrentFullPath(*folder / "Factory");
    }
    GS_STD::copyAtCharacter(fileLine, sizeof fileLine, pathLastComponent(currentFullPath));
    // These statuses name themselves on the upper line and skip the file check.
    switch (current.status) {
    case GS_WavetableFileValue::kFileNotFound: GS_STD::copyAtCharacter(folderLine, sizeof folderLine, "File Not Found"); return;
    case GS_WavetableFileValue::kPresetFolder: GS_STD::copyAtCharacter(folderLine, sizeof folderLine, "Preset Diretcory"); return;
    case GS_WavetableFileValue::kEmbedded: GS_STD::copyAtCharacter(folderLine, sizeof folderLine, "Embedded in Preset"); return;
    default: break;
    }
    struct stat status {};
    // For an existing regular file the upper line is its folder's name: "/x/Basic/Saw.wav" gives
    // "Basic" over "Saw.wav". Otherwise it reads "<empty>".
    if (currentFullPath[0] != '\0' && ::stat(currentFullPath, &status) == 0 && S_ISREG(status.st_mode))
        GS_STD::copyAtCharacter(folderLine, sizeof folderLine, pathLastComponent(pathParent(currentFullPath)));
    else
        GS_STD::copyAtCharacter(folderLine, sizeof folderLine, "<empty>");
}

void GS_View_WavetableSelector::drawLine(GS_Context* context, char* line, const GS_Rect& rect)
{
    // The width is compared in device pixels.
    const float limit = rect.width * context->getScale();
    std::size_t length = std::strlen(line);
    // The line is shortened in place until it fits, one whole UTF-8 character at a time, by
    // stepping back over continuation bytes (10xxxxxx).
    while (length > 0 && context->getTextWidth(line) > limit) {
        // Back over one whole character.
        do {
            --length;
        } while (length > 0 && (static_cast<unsigned char>(line[length]) & 0xC0) == 0x80);
        line[length] = '\0';
    }
    context->drawText(line, rect, horizontalAlignment, verticalAlignment);
}

void GS_View_WavetableSelector::draw(GS_Context* context)
{
    if (context == nullptr) return;
    context->setFont(font);
    context->setFontSize(size);
    if (GS_Graphic* background = getGraphic(0)) background->drawSimple(context, bounds, 1.0f);
    drawPlainBox(context, bounds, getColour(kBackgroundColour), getColour(kBorderColour));
    GS_Colour* text = getColour(kTextColour);
    // Without a text colour, only the background and box are drawn.
    if (text == nullptr) return;
    context->setColour(text);
    // The names are refreshed on every paint from `current` and the path.
    updateDisplayNames();
    // Each line takes half the height, and both are shifted by verticalOffset.
    const GS_Rect upper{bounds.x, bounds.y + verticalOffset, bounds.width, bounds.height * 0.5f};
    const GS_Rect lower{upper.x, upper.y + bounds.height * 0.5f, upper.width, upper.height};
    // The upper line is drawn from a copy because drawLine shortens its buffer, and a chosen
    // folder's name must stay whole.
    char upperLine[kLineSize];
    GS_STD::copyAtCharacter(upperLine, sizeof upperLine, folderChosen ? chosenFolderName : folderLine);
    drawLine(context, upperLine, upper);
    drawLine(context, fileLine, lower);
}
