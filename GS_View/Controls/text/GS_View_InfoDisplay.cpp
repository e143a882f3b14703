/*
 * Shows one line of status for the plugin window, chosen in this order: a running archive job's
 * progress, the text of a drag over the editor, a short readout of parameter or edit info, and
 * otherwise the preset name (or the product name) over a faint label of the current mode.
 * receiveMessage turns view manager messages into state (countdowns, preset name, progress
 * handle), and timer counts that state down, polls the mode port and the job, and stops the ticks
 * once nothing is left to follow. A press opens a context menu of MIDI learn values, presets,
 * init, channel choices and modes, which handleMenuCommand carries out. Preset drops load a
 * preset, optionally copying it into the selected folder first. The value name tables of ports 0
 * to 2 are built when those ports are bound and released again on rebinding and in the destructor.
 */
#include "GS_View/Controls/text/GS_View_InfoDisplay.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/Controls/text/GS_View_InitPlugiStateMessageBox.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "archives/GS_FileArchive.h"
#include "platform/machine/MonotonicClock.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace {

// Tag passed with every allocation and release of the name tables' blocks, so both ends of one
// block carry the same tag.
constexpr const char* kInfoMemoryTag = "GS_View/Controls/GS_View_InfoDisplay";
constexpr const char* kPresetListName = "Presets";

// Four integer ports whose indexes match kModePort, kLearnModePort, kLearnTypePort and kPagesPort
// below: the mode, the two MIDI learn settings and whether MIDI pages are shown.
constexpr GS_ViewControl_PortDescriptor kInfoPorts[] = {
    {0, "integer", 1, GS_PortKinds::kInteger},
    {1, "MIDILearnMode", 1, GS_PortKinds::kInteger},
    {2, "MIDILearnType", 1, GS_PortKinds::kInteger},
    {3, "Display PAGES", 1, GS_PortKinds::kInteger},
};
// Slot names in the order of InfoColour, so colours[kInfoText] is the slot called "Text";
// initialize receives the count 3 for them and 1 for the graphic.
const FixedString32 kInfoColourSlots[] = {"Background", "Border", "Text"};
const FixedString32 kInfoGraphicSlots[] = {"Background"};
enum InfoColour { kInfoBackground, kInfoBorder, kInfoText };

constexpr std::int32_t kModePort = 0;
constexpr std::int32_t kLearnModePort = 1;
constexpr std::int32_t kLearnTypePort = 2;
constexpr std::int32_t kPagesPort = 3;

// Menu entries: ids GS_MenuItemId::of(argument, command), where the command is one of these or kOwnCommand.
constexpr std::int32_t kModeCommand = 23;
// A preset entry's id always carries this argument; which preset it is comes from the entry's user
// data, an index into presetPaths.
constexpr std::int32_t kPresetArgument = 2;
// Range arguments: the chosen value is the argument minus the base, so argument 202 sets ChLay to
// 2, which kChannelLayouts names "stereo 1+2".
constexpr std::int32_t kChannelLayoutArgument = 200;
constexpr std::int32_t kSurroundOutputArgument = 300;
constexpr std::int32_t kInitArgument = 400;
// Kept above 99 because handleMenuCommand reads edit-menu arguments up to 99 as display-type bits;
// 100 toggles channel instead.
constexpr std::int32_t kChannelInfoArgument = 100;
// The edit menu's display kinds: each argument is also its bit of the display type.
constexpr std::int32_t kParameterInfoArgument = 1;
// Shares the value 2 with kPresetArgument; the two never meet because handleMenuCommand tells the
// context menu from the edit menu by menuValue before reading the argument.
constexpr std::int32_t kEditInfoArgument = 2;
// The menu value of the context menu (the edit menu has its own).
constexpr std::int32_t kRunMenuValue = 0;

// Drag operations.
constexpr std::int32_t kGenericOperation = GS_DragDrop::Generic;
constexpr std::int32_t kCopyOperation = GS_DragDrop::Copy;

// While this bit of editState is set, presses open no menu and the extended channel hit area is
// off.
constexpr std::uint32_t kLockedBit = 0x20000;

// The index of each title is the ChLay value it selects and is compared with the current value to
// check its entry; the 9 entries match the count passed to addChoices.
const char* const kChannelLayouts[] = {"auto/surround", "multichannel", "stereo 1+2",   "stereo 3+4",   "stereo 5+6",
                                       "stereo 7+8",    "mono",         "stereo-surround", "mono-surround"};
// Indexed by the SurrO value in the same way, with 3 entries.
const char* const kSurroundOutputs[] = {"all channels", "no lfe", "dry c + lfe"};

// A whole number of a parameter's range or value; values that are not numbers, or lie beyond
// the integers, become 0 or the nearest end instead of an undefined conversion.
std::int32_t whole(float v)
{
    // Truncates toward zero otherwise: 3.7f gives 3, -3.7f gives -3, NaN gives 0 and -1e10f gives
    // INT32_MIN.
    if (!std::isfinite(v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    // As a float this bound equals 2^31, so every value that passes this test lies below it and
    // converts without overflow.
    if (v >= 2147483647.0f) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// UTF-8 characters of `text`: names are fitted by what the user reads, not by bytes.
std::size_t characterCount(const std::string& text)
{
    // Counts every byte that is not a continuation byte (10xxxxxx): a two-byte letter followed by
    // a digit is 3 bytes and 2 characters.
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::uint32_t withAlpha(std::uint32_t rgba, float factor)
{
    // Scales only the low byte, the alpha of an RGBA value: alpha 0xFF with factor 0.1 becomes 25
    // (0x19), red, green and blue stay.
    const auto alpha = static_cast<std::uint32_t>(static_cast<float>(rgba & 0xFFu) * factor);
    return (rgba & 0xFFFFFF00u) | (alpha & 0xFFu);
}

std::uint32_t halvedColour(std::uint32_t rgba)
{
    // Halves red, green and blue and keeps alpha: 0xFF8040CC becomes 0x7F4020CC. Used for the
    // dimmer outline and fill of the progress bar.
    const std::uint32_t r = (rgba >> 24 & 0xFFu) / 2;
    const std::uint32_t g = (rgba >> 16 & 0xFFu) / 2;
    const std::uint32_t b = (rgba >> 8 & 0xFFu) / 2;
    return r << 24 | g << 16 | b << 8 | (rgba & 0xFFu);
}

// Monotonic time in microseconds; only differences are used, for the hold after an aborted job.
std::int64_t nowMicroseconds() { return static_cast<std::int64_t>(gs::plat::monotonicNanoseconds() / 1000); }

// What the drop answer reads of a drag besides its items: the operations its source allows
// and, for a drag out of the editor itself, the source's title.
std::int32_t allowedOperations(const GS_DragDrop::SessionCore& core) { return core.mClipboard.mAllowedOperations; }
const GS_Clipboard::Initiator* initiatorOf(const GS_DragDrop::SessionCore& core) { return core.mClipboard.mInitiator; }

// The first path item of file type `type`, none when the drag has none.
const GS_Clipboard::Item* pathItemOfType(const GS_DragDrop::SessionCore& core, std::int32_t type)
{
    // Null items are skipped; the first matching item wins even when several paths of that type
    // were dragged.
    for (const auto& item : core.mClipboard)
        if (item != nullptr && item->kind == GS_Clipboard::kFilePaths && item->type == type) return item.get();
    return nullptr;
}

// The dropped preset: a preset of the product's main module, failing that a host-format one.
const GS_Clipboard::Item* presetItem(const GS_DragDrop::SessionCore& core)
{
    // When a drag carries both kinds, the main module's preset is the one taken.
    const GS_Clipboard::Item* item = pathItemOfType(core, GS_Clipboard::MainModulePreset);
    return item != nullptr ? item : pathItemOfType(core, GS_Clipboard::HostPreset);
}

// The selected folder of `list` when it is a folder of files that still exists on disk.
PresetFileFolder* existingSelectedFileFolder(const ModulePresetList& list)
{
    // A selected folder that is not a file folder, or whose directory has gone, yields null;
    // callers then refuse the copy.
    auto* folder = dynamic_cast<PresetFileFolder*>(list.findFolder(list.getSelectedFolderPath()));
    return folder != nullptr && folder->directoryExists() ? folder : nullptr;
}

// The action that resets the plugin state at once, without asking.
class InitPluginStateAction : public View_ButtonAction {
public:
    InitPluginStateAction(GS_View_InfoDisplay* owner, const char* name)
        : View_ButtonAction(owner, name, true), display(owner)
    {
    }
    void execute(View_ButtonActionClient*) override { display->initPluginState(); }

private:
    GS_View_InfoDisplay* display;
};

// Asks first: the box runs the init only when the user confirms. The box waits in the view
// manager's queue and may outlive the display (a skin switch, a deletion in edit mode), so it
// reaches the display only while the display's token lives.
class InitPluginStateActionWithConfirm : public View_ButtonAction {
public:
    // The token is weak, so holding this action does not keep the display alive.
    InitPluginStateActionWithConfirm(GS_View_InfoDisplay* owner, const char* name, GS_ViewMan* editor,
                                     std::weak_ptr<GS_View_InfoDisplay*> token)
        : View_ButtonAction(owner, name, true), viewMan(editor), display(std::move(token))
    {
    }
    void execute(View_ButtonActionClient*) override
    {
        // Without a view manager there is no queue for the box, so the press does nothing.
        if (viewMan == nullptr) return;
        // The lambda captures its own copy of the weak token; the box may run it after the action
        // or the display are gone.
        viewMan->queueModalMessageBox(new GS_View_InitPlugiStateMessageBox(viewMan, [target = display] {
            if (const auto alive = target.lock())
                (*alive)->initPluginState();
            else
                GS_STD::printf("InfoDisplay: the init state was confirmed after its display was gone, nothing done");
        }));
    }

private:
    GS_ViewMan* viewMan;
    std::weak_ptr<GS_View_InfoDisplay*> display;
};

}  // namespace

GS_View_InfoDisplay::GS_View_InfoDisplay(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    // The label name, factory and initialize call must run before updateProductInfo and
    // createButtonActions, which use viewMan and the control's name.
    setLabelName("InfoDisplay");
    factory = &GS_View_InfoDisplay::create;
    initialize(kDisplayChainBit, 4, kInfoPorts, 0, nullptr, 3, kInfoColourSlots, 1, kInfoGraphicSlots, true);
    // The product name is read only here; drawRest shows it while no real preset name is known.
    updateProductInfo();
    createButtonActions();
}

GS_View_InfoDisplay::~GS_View_InfoDisplay()
{
    // Each table owns a block from GS_MemoryRecord; releasing empties it.
    releaseTable(modeNames);
    releaseTable(midiLearnModeNames);
    releaseTable(midiLearnTypeNames);
}

GS_ViewControl* GS_View_InfoDisplay::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A missing rectangle gives an empty one rather than a null dereference.
    return new GS_View_InfoDisplay(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_InfoDisplay::getTypeName() { return "InfoDisplay"; }

// Actions are offered under this control's own name, so a script addresses this instance, not
// every info display.
const char* GS_View_InfoDisplay::getActionProviderName() { return getName(); }

const char* GS_View_InfoDisplay::getActionProviderTypeName() { return "InfoDisplay"; }

void GS_View_InfoDisplay::createButtonActions()
{
    addAction(new InitPluginStateAction(this, "init plugin state"));
    addAction(new InitPluginStateActionWithConfirm(this, "init plugin state confirm", viewMan, liveToken));
}

// Empty when there is no view manager.
void GS_View_InfoDisplay::updateProductInfo()
{
    productName =
        viewMan != nullptr ? std::string(GS_STD::fieldText(viewMan->getProcessDescription().name)) : std::string();
}

// Null when the view manager, its editor interface or the list called "Presets" is missing; every
// preset operation below checks for this.
ModulePresetList* GS_View_InfoDisplay::presetList() const
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    return editor != nullptr ? editor->findModulePresetList(kPresetListName) : nullptr;
}

// --- messages ------------------------------------------------------------------------------------

void GS_View_InfoDisplay::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    switch (message) {
    case GS_Message::kDisplayInfoChanged: {
        // The argument is a bit index into infoDisplayType: with type 2 only argument 1 (edit
        // info) is shown; arguments outside 0 to 31 never are.
        const bool masked = argument >= 0 && argument < 32 && (infoDisplayType >> argument & 1u) != 0;
        // Edit info (argument 1) shows even during the quiet period after a preset load; parameter
        // info waits until quietCountdown has reached 0, so the parameter changes a load causes do
        // not flash up.
        if ((argument == 1 || quietCountdown == 0) && masked) {
            shownInfo = argument;
            infoCountdown = kInfoTicks;
            setWantsTimer(true);
            invalidate();
        }
        // The message is forwarded along the chain whether or not this display showed it.
        if (nextDisplay != nullptr) nextDisplay->receiveMessage(sender, message, argument, data);
        return;
    }
    case GS_Message::kDropTextChanged: {
        std::string text;
        // Null data clears the status text; otherwise the first "%1" in the session's message is
        // replaced by its argument, e.g. "Load & Copy to %1" with a folder path.
        if (auto* session = static_cast<GS_DragDrop::Session*>(data)) {
            const GS_DragDrop::Info& info = session->getCore().mInfo;
            text = info.mMessage;
            if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, info.mMessageArg);
        }
        statusText = std::move(text);
        invalidate();
        return;
    }
    case GS_Message::kArchiveProgress:
        // The shared handle is copied, so the job's progress stays readable here after the sender
        // drops its own handle.
        if (auto* shared = static_cast<std::shared_ptr<GS_FileArchive::Progress>*>(data)) {
            progress = *shared;
            // A new worker starts its own run: no hold of an earlier one carries over.
            progressHolding = false;
            progressHoldStart = 0;
            progressText.clear();
            progressPercent = 0;
            setWantsTimer(true);
        }
        invalidate();
        return;
    case GS_Message::kPresetNameChanged: {
        const char* name = static_cast<const char*>(data);
        const std::string received = name != nullptr ? name : "";
        // A changed name sets nameChanged, which makes drawRest fit the font again on the next
        // draw.
        if (received != presetName) nameChanged = true;
        presetName = received;
        // Any readout is cut short so the new name is seen at once.
        infoCountdown = 0;
        invalidate();
        if (nextDisplay != nullptr) nextDisplay->receiveMessage(sender, message, argument, data);
        // Read after forwarding, then the quiet period starts so parameter info from the load is
        // held back.
        readModeValue();
        quietCountdown = kQuietTicks;
        setWantsTimer(true);
        return;
    }
    // Also starts the quiet period, then falls through to the base class.
    case GS_Message::kPresetChanged:
        quietCountdown = kQuietTicks;
        setWantsTimer(true);
        break;
    default: break;
    }
    // Only kPresetChanged and unhandled messages reach the base; the cases above return.
    GS_FontControl::receiveMessage(sender, message, argument, data);
}

// --- ports and tables ------------------------------------------------------------------------------

void GS_View_InfoDisplay::releaseTable(NameTable& table)
{
    // Works on an empty table too and always leaves rows null and count 0.
    if (table.rows != nullptr) GS_MemoryRecord::release(table.rows, kInfoMemoryTag, __LINE__);
    table.rows = nullptr;
    table.count = 0;
}

// Builds one fixed-width row of kNameEntryBytes for each whole value from the record's minimum to
// its maximum; a row holds the editor's text for that value run through format, the last row
// through lastFormat when one is given.
bool GS_View_InfoDisplay::buildTable(NameTable& table, GS_parameter* record, const char* format, const char* lastFormat)
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (editor == nullptr || record == nullptr) return false;
    // The range comes from the instance's records: checked before anything is allocated.
    const float minimum = record->minValue;
    const float maximum = record->maxValue;
    // Both ends must be finite, below 1e9 in size and in order; otherwise no table is made.
    const bool finite = std::isfinite(minimum) && std::isfinite(maximum) && std::fabs(minimum) < 1e9f &&
                        std::fabs(maximum) < 1e9f && maximum >= minimum;
    // One row per whole step: minimum 0 and maximum 2.5 give trunc(2.5) + 1 = 3 rows, for the
    // values 0, 1 and 2.
    const float rows = finite ? std::trunc(maximum - minimum) + 1.0f : 0.0f;
    if (!finite || rows > static_cast<float>(GS_View_Interface::kMaxValueRows)) {
        GS_STD::printf("%s: %s has more than %d values or no finite range, no value names made", getName(),
                       record->longName, GS_View_Interface::kMaxValueRows);
        return false;
    }
    const auto count = static_cast<std::int32_t>(rows);
    // The product is formed in 64 bits; a failed allocation returns false and leaves the table
    // empty as the caller released it.
    auto* block = static_cast<char*>(GS_MemoryRecord::tryAllocate(
        static_cast<std::uint64_t>(count) * kNameEntryBytes, kInfoMemoryTag, __LINE__));
    if (block == nullptr) return false;
    // Zeroed so unused bytes after each formatted row are 0.
    std::memset(block, 0, static_cast<std::size_t>(count) * kNameEntryBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        const float value = minimum + static_cast<float>(i);
        char text[kNameEntryBytes] = {};
        editor->getParameterValueText(record->ParamID, &value, text, sizeof text);
        // With "%s mode (native)" as lastFormat, only the highest value's row gets the "(native)"
        // ending.
        const char* pattern = i == count - 1 && lastFormat != nullptr ? lastFormat : format;
        GS_STD::cFormat(block + static_cast<std::size_t>(i) * kNameEntryBytes, std::size_t{kNameEntryBytes}, pattern,
                        static_cast<const char*>(text));
    }
    table.rows = block;
    table.count = count;
    return true;
}

const char* GS_View_InfoDisplay::tableRow(std::int32_t port, std::int32_t i) const
{
    // Only ports 0 to 2 have tables; the pages port and unknown ports get the empty string.
    const NameTable* table = port == kModePort        ? &modeNames
                             : port == kLearnModePort ? &midiLearnModeNames
                             : port == kLearnTypePort ? &midiLearnTypeNames
                                                      : nullptr;
    // An unbuilt table or an index outside 0..count-1 also gives the empty string, never null.
    if (table == nullptr || table->rows == nullptr || i < 0 || i >= table->count) return "";
    // The pointer lies inside the table's block and stays valid only until that table is released.
    return table->rows + static_cast<std::size_t>(i) * kNameEntryBytes;
}

std::string GS_View_InfoDisplay::tableEntry(std::int32_t port, std::int32_t i) const
{
    const char* row = tableRow(port, i);
    // strnlen stops at the row's width, so a row that fills every byte still gives a bounded
    // string.
    return {row, strnlen(row, kNameEntryBytes)};
}

// Binding a port drops its old names first; only records of type k_int get a new table, so a
// non-integer binding leaves the port without names.
void GS_View_InfoDisplay::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    const bool valueKind = record != nullptr && record->type == k_int;
    if (i == kLearnModePort || i == kLearnTypePort) {
        NameTable& table = i == kLearnModePort ? midiLearnModeNames : midiLearnTypeNames;
        releaseTable(table);
        if (valueKind) buildTable(table, record, "%s", nullptr);
    } else if (i == kModePort) {
        releaseTable(modeNames);
        // A bound mode is read every kModePollTicks ticks.
        if (record != nullptr) setWantsTimer(true);
        if (valueKind) {
            // The highest mode value; drawRest labels only values below it.
            modeMaximum = whole(record->maxValue);
            buildTable(modeNames, record, "%s mode", "%s mode (native)");
        }
    }
    // The base class records the binding in ports[i] after the tables are settled.
    GS_FontControl::connectParameterPort(i, record);
}

void GS_View_InfoDisplay::connectAutomatically(std::int32_t i, const char* moduleName, const char* parameterName)
{
    // A port already bound, for instance by a script, is never replaced here.
    if (ports[i].ParamInfo != nullptr || viewMan == nullptr || viewMan->getEditorInterface() == nullptr) return;
    if (GS_parameter* record = viewMan->getEditorInterface()->findParameter(moduleName, parameterName))
        connectParameterPort(i, record);
}

void GS_View_InfoDisplay::setVisible(bool show, std::uint32_t layers, bool withSiblings)
{
    // Binding runs after the base class, on every show, so ports still unbound get another chance
    // each time.
    GS_FontControl::setVisible(show, layers, withSiblings);
    if (!show) return;
    // The product's description names no version module, so port 0 is bound only by a script.
    connectAutomatically(kLearnModePort, "PCore", "MidiL");
    connectAutomatically(kLearnTypePort, "PCore", "MidiT");
    connectAutomatically(kPagesPort, "PCore", "PagesOn");
}

std::int32_t GS_View_InfoDisplay::modeMinimum() const
{
    // 0 when the mode port is unbound.
    return ports[kModePort].ParamInfo != nullptr ? whole(ports[kModePort].ParamInfo->minValue) : 0;
}

std::int32_t GS_View_InfoDisplay::readModeValue()
{
    GS_parameter* record = ports[kModePort].ParamInfo;
    // While the port is unbound, the display hidden or the editor missing, the last value read is
    // kept and returned.
    if (record == nullptr || !isVisible(true) || viewMan == nullptr || viewMan->getEditorInterface() == nullptr)
        return currentMode;
    if (const void* value = viewMan->getEditorInterface()->getParameterValuePointer(record->ParamID)) {
        float v;
        // The editor's value is read as a float through memcpy and made whole, e.g. 2.0f gives
        // mode 2.
        std::memcpy(&v, value, sizeof v);
        currentMode = whole(v);
    }
    return currentMode;
}

// --- timer and pointer -----------------------------------------------------------------------------

bool GS_View_InfoDisplay::mouseEnter(vec2*)
{
    // Moving the pointer onto the display cancels a readout so the preset name shows again.
    if (infoCountdown != 0) {
        infoCountdown = 0;
        invalidate();
    }
    return true;
}

void GS_View_InfoDisplay::timer()
{
    // The quiet period ends on its own after kQuietTicks ticks.
    if (quietCountdown > 0) --quietCountdown;
    // The redraw comes on the tick the countdown reaches 0, so the readout gives way to the rest.
    if (infoCountdown > 0 && --infoCountdown == 0) invalidate();
    // The countdown rests at 0 while port 0 is unbound, so it never runs below the integers.
    const bool pollDue = modePollCountdown <= 0;
    if (!pollDue) --modePollCountdown;
    // When due and bound, the mode is read and the countdown restarts at kModePollTicks; a redraw
    // follows only when the value changed.
    if (pollDue && ports[kModePort].ParamInfo != nullptr) {
        const std::int32_t before = currentMode;
        if (readModeValue() != before) invalidate();
        modePollCountdown = kModePollTicks;
    }
    // Runs every tick, progress or not; with no job it returns at once.
    pollProgress();
    // Nothing counting down, no mode to read, no job to follow: the display leaves the ticks
    // until a message or a binding brings one.
    if (quietCountdown == 0 && infoCountdown == 0 && progress == nullptr && ports[kModePort].ParamInfo == nullptr)
        setWantsTimer(false);
}

// Compares the job's current state with what was last drawn and redraws only when the line, the
// count, the percentage or the job itself changed.
void GS_View_InfoDisplay::pollProgress()
{
    if (progress == nullptr) return;
    bool changed = false;
    std::string text = progress->getLastMessage();
    const std::int32_t total = progress->getTotal();
    const std::int32_t current = progress->getCurrent();
    // The count is part of the drawn line, so a new count is a new line.
    if (text != progressText || (total >= 2 && (total != progressTotal || current != progressCurrent))) changed = true;
    progressText = std::move(text);
    progressTotal = total;
    progressCurrent = current;
    // The worker's value is stored as it gave it; the bar and the figure show 0 to 100.
    const float given = progress->getProgress();
    // Rounded and clamped to 0..100: 57.6 gives 58, 140 gives 100, NaN gives 0.
    const float percent = std::isfinite(given) ? std::round(std::clamp(given, 0.0f, 100.0f)) : 0.0f;
    if (std::fabs(percent - progressPercent) > 0.1f) {
        progressPercent = percent;
        changed = true;
    }
    // After an abort, the first tick starts a hold of kProgressHoldMicroseconds; once it has
    // passed, the handle is dropped and the display returns to its other content.
    if (progress->isAborted()) {
        const std::int64_t now = nowMicroseconds();
        if (!progressHolding) {
            progressHolding = true;
            progressHoldStart = now;
        } else if (now - progressHoldStart >= kProgressHoldMicroseconds) {
            progressHolding = false;
            progress.reset();
            changed = true;
        }
    }
    if (changed) invalidate();
}

GS_ViewControl* GS_View_InfoDisplay::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    // With channel on, unlocked and visible, the hit area reaches kChannelHitExtension below the
    // bottom edge, so presses there reach this display.
    if (channel && point != nullptr && (editState & kLockedBit) == 0 && isVisible(true)) {
        const GS_Rect area{bounds.x, bounds.y, bounds.width, bounds.height + kChannelHitExtension};
        if (point->x >= area.x && point->x < area.x + area.width && point->y >= area.y &&
            point->y < area.y + area.height)
            return this;
    }
    return GS_FontControl::getControlInPoint(point, relative, candidate);
}

// --- drawing -------------------------------------------------------------------------------------

GS_Rect GS_View_InfoDisplay::lineAt(float f) const
{
    // The f-th fraction of the height down from the top, at full size: with height 40 and f 0.52
    // the line starts 20.8 below the top.
    return {bounds.x, bounds.y + bounds.height * f, bounds.width, bounds.height};
}

void GS_View_InfoDisplay::draw(GS_Context* context)
{
    // The state is saved and the clip set before drawing and restored at the end, so the font,
    // size and colour set here do not leak into other controls.
    if (context == nullptr) return;
    context->saveState();
    context->setClipRect(bounds);
    // The graphic is drawn first and a background colour, when set, is filled over it.
    if (GS_Graphic* g = graphics[kInfoBackground]) g->drawSimple(context, bounds, 1);
    if (colours[kInfoBackground] != nullptr) {
        context->setColour(colours[kInfoBackground]);
        context->fillRect(bounds);
    }
    context->setFont(font);
    context->setFontSize(size);
    if (colours[kInfoBorder] != nullptr && bounds.width >= 1 && bounds.height >= 1) {
        context->setColour(colours[kInfoBorder]);
        // Inset by half a pixel so the 1-pixel outline falls inside the bounds; skipped for bounds
        // thinner than one pixel.
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 1.0f);
    }
    const std::uint32_t textColour =
        colours[kInfoText] != nullptr ? colours[kInfoText]->getRGBA32() : GS_Colour::kOpaqueBlack;
    context->setColourPacked(textColour);

    // Exactly one content is drawn: a job hides a drag's text, which hides a readout, which hides
    // the preset name.
    if (progress != nullptr)
        drawProgress(context, textColour);
    else if (!statusText.empty())
        context->drawText(statusText.c_str(), bounds, 1, 1);
    else if (infoCountdown > 0)
        drawInfo(context);
    else
        drawRest(context, textColour);
    context->restoreState();
}

void GS_View_InfoDisplay::drawProgress(GS_Context* context, std::uint32_t textColour)
{
    if (!progressText.empty()) {
        // With total 10 and current 3 the line reads "3/10:" followed by the message; with a total
        // below 2 only the message.
        const std::string line = progressTotal >= 2
                                     ? fmt::format("{}/{}:{}", progressCurrent, progressTotal, progressText)
                                     : progressText;
        context->drawText(line.c_str(), lineAt(topOffset), 0, 0);
    }
    // The bar sits at bottomOffset and is size + 3 high; its fill width follows the percentage,
    // e.g. width 200 at 58 gives 116.
    const GS_Rect bar{bounds.x, bounds.y + bounds.height * bottomOffset, bounds.width, size + 3};
    context->setColourPacked(halvedColour(textColour));
    context->strokeRect(bar, 1.0f);
    context->fillRect({bar.x, bar.y, bar.width * progressPercent / 100.0f, bar.height});
    context->setColourPacked(textColour);
    // Width 3 without decimals, so 5 shows as "  5%" and 100 as "100%".
    const std::string percent = fmt::format("{:3.0f}%", progressPercent);
    context->drawText(percent.c_str(), lineAt(bottomOffset), 1, 0);
}

void GS_View_InfoDisplay::drawInfo(GS_Context* context)
{
    // The readout of kind shownInfo comes from the view manager; nothing is drawn when it has
    // none.
    GS_displayInfo* info = viewMan != nullptr ? viewMan->getDisplayInfo(shownInfo) : nullptr;
    if (info == nullptr) return;
    if (info->object != nullptr) {
        std::string owner;
        // Kind 1 carries a GUI object whose name is shown; for other kinds the object is looked up
        // among the modules by pointer, and no match gives no owner line.
        if (shownInfo == 1) {
            owner = static_cast<const GS_GuiObject*>(info->object)->getName();
        } else if (GS_View_Interface* editor = viewMan->getEditorInterface()) {
            // Parameter info names its module; other writers of this record (the grid's switch
            // puts a control there) are not read as module records.
            for (std::int32_t m = 0, n = editor->getNumModules(); m < n; ++m)
                if (const GS_parameterModuleInfo* module = editor->getModuleInfo(m); module == info->object) {
                    owner = std::string(GS_STD::fieldText(module->displayName));
                    break;
                }
        }
        if (!owner.empty()) context->drawText(owner.c_str(), lineAt(topOffset), 0, 0);
    }
    // The name goes on the lower line, and the value is drawn in the same lower line or larger,
    // right-aligned.
    const std::string name = std::string(GS_STD::fieldText(info->name));
    context->drawText(name.c_str(), lineAt(bottomOffset), 0, 0);
    const std::string text = std::string(GS_STD::fieldText(info->text));
    // Short values (up to 13 characters) are read at a glance in the large font.
    if (characterCount(text) <= 13) {
        context->setFontSize(size * bigFontScale);
        context->drawText(text.c_str(), lineAt(bigOffset), 2, 0);
        context->setFontSize(size);
    } else {
        context->drawText(text.c_str(), lineAt(bottomOffset), 2, 0);
    }
}

void GS_View_InfoDisplay::drawRest(GS_Context* context, std::uint32_t textColour)
{
    // The highest mode value, the one built with the "(native)" ending, gets no label.
    if (modeMaximum > 0 && currentMode < modeMaximum) {
        const std::int64_t index = std::int64_t{currentMode} - modeMinimum();
        // Clamped so a current value below the minimum gives index -1, which tableEntry turns into
        // the empty string and nothing is drawn.
        const auto entryIndex = static_cast<std::int32_t>(std::clamp<std::int64_t>(index, -1, INT32_MAX));
        std::string mode = tableEntry(kModePort, entryIndex);
        // Only the first word is kept: "Eco mode" becomes "Eco". The search starts at 1 so a
        // leading blank does not empty the label.
        if (const std::size_t blank = mode.find(' ', 1); blank != std::string::npos) mode.resize(blank);
        if (!mode.empty()) {
            context->setFontSize(size * bigFontScale);
            // With a text colour, the label is drawn at a tenth of its alpha so the name above it
            // stays readable.
            context->setColourPacked(colours[kInfoText] != nullptr ? withAlpha(textColour, 0.1f)
                                                                   : GS_Colour::kOpaqueBlack);
            const GS_Rect inner{bounds.x + 2, bounds.y + 1, bounds.width - 4, bounds.height};
            context->drawText(mode.c_str(), inner, 2, 0);
            context->setFontSize(size);
            context->setColourPacked(textColour);
        }
    }
    // These names stand for the reset state, so the product name is shown instead.
    if (presetName.empty() || presetName == "initialize" || presetName == "-- INIT --") {
        context->drawText(productName.c_str(), lineAt(topOffset), 0, 0);
        return;
    }
    const GS_Rect line = lineAt(bigOffset);
    // The font is fitted once per name change and kept until the next one, so each draw does not
    // measure again.
    if (nameChanged) {
        nameChanged = false;
        const float big = size * bigFontScale;
        const std::size_t length = characterCount(presetName);
        auto fits = [&](float candidate) {
            context->setFontSize(candidate);
            return context->getTextWidthUnscaled(presetName) < line.width;
        };
        // A name of up to 15 characters that fits at the big size is drawn big and top-aligned; up
        // to 26 characters that fit at two thirds of it are drawn smaller and centred.
        if (length <= 15 && fits(big)) {
            nameFontSize = big;
            nameVAlignment = 0;
        } else if (length <= 26 && fits(big * 2.0f / 3.0f)) {
            nameFontSize = big * 2.0f / 3.0f;
            nameVAlignment = 1;
        } else {
            // Long names sit centred on the line, whatever the name before them was given.
            nameFontSize = size * 1.15f;
            nameVAlignment = 1;
        }
    }
    context->setFontSize(nameFontSize);
    context->drawText(presetName.c_str(), line, 1, nameVAlignment);
}

// --- menus ---------------------------------------------------------------------------------------

bool GS_View_InfoDisplay::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // A locked display or one without a view manager swallows the press without a menu.
    if ((editState & kLockedBit) != 0 || viewMan == nullptr) return true;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    const bool control = (modifiers & GS_Modifiers::kControl) != 0;
    viewMan->beginMenu(this, where, kRunMenuValue);
    bool added = false;
    std::int32_t preselected = 0;

    GS_ViewControl* root = viewMan->getRootControl();
    // The MIDI submenu is offered only with Control held, both learn ports bound and no
    // "MidiLearnPane" found in the control tree.
    if (root == nullptr || findChildByName(root, "MidiLearnPane") == nullptr) {
        GS_parameter* learnMode = ports[kLearnModePort].ParamInfo;
        GS_parameter* learnType = ports[kLearnTypePort].ParamInfo;
        if (control && learnMode != nullptr && learnType != nullptr && editor != nullptr) {
            const std::int32_t menu = viewMan->addSubMenu(0, "MIDI Controllers", nullptr, false);
            // One entry per value of the name table (its range was checked when it was made);
            // an entry's id holds its value in 16 bits.
            auto addValues = [&](std::int32_t port, GS_parameter* record, const NameTable& table) {
                const std::int64_t minimum = whole(record->minValue);
                // The current value is compared with each entry's value to check it.
                const std::int64_t current = whole(editor->getParameterValue(record->ParamID, false));
                for (std::int32_t k = 0; k < table.count; ++k) {
                    const std::int64_t v = minimum + k;
                    if (v < INT16_MIN || v > INT16_MAX) continue;
                    viewMan->addMenuItem(menu,
                                         GS_MenuItemId::of(static_cast<std::int32_t>(v), kSetParameterValueCommand),
                                         tableRow(port, k), nullptr, v == current ? GS_Menu::kCheckedFlag : 0u, record);
                }
            };
            addValues(kLearnModePort, learnMode, midiLearnModeNames);
            viewMan->addMenuItem(menu, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
            addValues(kLearnTypePort, learnType, midiLearnTypeNames);
            viewMan->addMenuItem(menu, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
            if (GS_parameter* pages = ports[kPagesPort].ParamInfo) {
                // The entry's argument is the opposite value: with pages shown (1) it sets 0,
                // otherwise 1.
                const std::int32_t p = whole(editor->getParameterValue(pages->ParamID, false));
                viewMan->addMenuItem(menu, GS_MenuItemId::of(1 - p, kSetParameterValueCommand), "Show Midi pages",
                                     nullptr,
                                     p == 1 ? GS_Menu::kCheckedFlag : 0u, pages);
            }
            viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
            added = true;
        } else {
            GS_STD::printf("( inModifiers & GS_ctrl && ports[ 1 ].ParamInfo != NULL && ports[ 2 ].ParamInfo != NULL ) "
                           "false");
        }
    }

    ModulePresetList* list = presetList();
    // Presets are listed only without Control; with Control the menu holds the settings entries
    // instead.
    if (!control && list != nullptr && !list->getShownPresets().empty()) {
        // presetPaths is rebuilt for each menu; each entry's user data is its index there, and the
        // list is cleared again when the menu ends.
        presetPaths.clear();
        const PresetListItem* current = list->findCurrentPreset();
        for (const PresetListItem& item : list->getShownPresets()) {
            presetPaths.push_back(item.getFullPath());
            const auto target = static_cast<std::intptr_t>(presetPaths.size() - 1);
            const std::int32_t at =
                viewMan->addMenuItem(0, GS_MenuItemId::of(kPresetArgument, kOwnCommand), item.getName().c_str(), nullptr,
                                     GS_Menu::checkableFlags(&item == current),
                                     reinterpret_cast<void*>(target));
            // Remembered so runMenu opens at the current preset.
            if (&item == current) preselected = at;
        }
        added = true;
    }
    if (added) viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId::of(kInitArgument, kOwnCommand), "init", nullptr, 0, nullptr);

    bool channelEntries = false;
    // Channel layout and surround output choices need Control, the channel option and the editor.
    if (control && channel && editor != nullptr) {
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        auto addChoices = [&](const char* parameterName, const char* const* titles, std::int32_t count,
                              std::int32_t firstArgument) {
            GS_parameter* record = editor->findParameter("PCore", parameterName);
            // No ChLay or SurrO parameter in PCore means no entries for it and no separator before
            // the modes.
            if (record == nullptr) return false;
            const std::int32_t c = whole(editor->getParameterValue(record->ParamID, false));
            for (std::int32_t k = 0; k < count; ++k)
                viewMan->addMenuItem(0, GS_MenuItemId::of(firstArgument + k, kOwnCommand), titles[k], nullptr,
                                     k == c ? GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag : 0u, nullptr);
            channelEntries = true;
            return true;
        };
        addChoices("ChLay", kChannelLayouts, 9, kChannelLayoutArgument);
        if (editor->findParameter("PCore", "SurrO") != nullptr) {
            viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
            addChoices("SurrO", kSurroundOutputs, 3, kSurroundOutputArgument);
        }
    }

    std::int32_t modeEntry = 0;
    // Each mode entry's argument is its offset from the minimum; handleMenuCommand adds the
    // minimum back, so with minimum 1 the third entry sets 3.
    if (GS_parameter* modes = ports[kModePort].ParamInfo; control && modes != nullptr) {
        if (channelEntries) viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        readModeValue();
        const std::int64_t minimum = whole(modes->minValue);
        for (std::int32_t k = 0; k < modeNames.count && k <= INT16_MAX; ++k) {
            const bool current = minimum + k == currentMode;
            const std::int32_t at = viewMan->addMenuItem(0, GS_MenuItemId::of(k, kModeCommand), tableRow(kModePort, k),
                                                         nullptr, GS_Menu::checkableFlags(current), nullptr);
            if (current) modeEntry = at;
        }
    }
    // The current preset entry wins; without one the current mode entry is preselected.
    viewMan->runMenu(preselected != 0 ? preselected : modeEntry, 0);
    return true;
}

bool GS_View_InfoDisplay::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 is a menu closed without a choice; the preset paths of that menu are dropped.
    if (index == 0) {
        presetPaths.clear();
        return true;
    }
    if (item == nullptr || viewMan == nullptr) return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
    const std::int32_t command = item->id.command();
    const std::int32_t argument = item->id.argument();
    GS_View_Interface* editor = viewMan->getEditorInterface();

    // Own commands from the context menu: presets, channel choices and init.
    if (menuValue != kEditMenuValue && command == kOwnCommand) {
        if (argument == kPresetArgument) {
            const auto target = reinterpret_cast<std::intptr_t>(item->userData);
            ModulePresetList* list = presetList();
            // An index outside presetPaths or a missing list loads nothing.
            if (list == nullptr || target < 0 || static_cast<std::size_t>(target) >= presetPaths.size()) {
                presetPaths.clear();
                return true;
            }
            const PresetListItem* found = list->findPresetForPath(presetPaths[static_cast<std::size_t>(target)]);
            presetPaths.clear();
            if (found != nullptr) {
                // Loading may rebuild the list's rows: the chosen one goes by copy.
                const PresetListItem chosen = *found;
                list->loadPreset(chosen);
            }
            return true;
        }
        // The value is written as a float through the editor; a missing PCore parameter leaves
        // everything as it was.
        auto setPCore = [&](const char* name, std::int32_t value) {
            GS_parameter* record = editor != nullptr ? editor->findParameter("PCore", name) : nullptr;
            if (record == nullptr) return;
            const float v = static_cast<float>(value);
            editor->view_setParameter(record->ParamID, &v);
        };
        // Argument 203 sets ChLay to 3.
        if (argument >= kChannelLayoutArgument && argument <= kChannelLayoutArgument + 9)
            setPCore("ChLay", argument - kChannelLayoutArgument);
        else if (argument >= kSurroundOutputArgument && argument <= kSurroundOutputArgument + 9)
            setPCore("SurrO", argument - kSurroundOutputArgument);
        else if (argument == kInitArgument)
            initPluginState();
        return true;
    }
    if (command == kModeCommand) {
        if (ports[kModePort].ParamInfo != nullptr) {
            const float value = static_cast<float>(argument) + ports[kModePort].ParamInfo->minValue;
            // The argument is added to the record's minimum to give the value written.
            changeParameterValue(kModePort, &value);
            // The poll countdown is cut to at most 10 ticks so the new mode is read and drawn
            // soon.
            if (modePollCountdown > 10) modePollCountdown = 10;
        }
        return true;
    }
    if (menuValue == kEditMenuValue && command == kOwnCommand) {
        // Arguments up to 99 toggle their bits of the mask: type 3 with argument 2 becomes 1.
        if (argument <= 99)
            infoDisplayType ^= static_cast<std::uint32_t>(argument);
        else if (argument == kChannelInfoArgument)
            channel = !channel;
        return true;
    }
    return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
}

// With a header the menu is begun and run here; without one the entries are added to a menu the
// caller runs.
bool GS_View_InfoDisplay::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_FontControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId::of(kParameterInfoArgument, kOwnCommand), "parameter info", nullptr,
                         GS_Menu::checkableFlags((infoDisplayType & 1u) != 0), nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId::of(kEditInfoArgument, kOwnCommand), "edit info", nullptr,
                         GS_Menu::checkableFlags((infoDisplayType & 2u) != 0), nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId::of(kChannelInfoArgument, kOwnCommand), "channel info", nullptr,
                         GS_Menu::checkableFlags(channel), nullptr);
    // With a header the answer is whether the run returned a non-zero result; without one always
    // true.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

// --- properties and the GUI Script -----------------------------------------------------------------

std::int32_t GS_View_InfoDisplay::getProperties(GS_PropertyDescriptor* table)
{
    // The table must have room for the base rows and four more; the count returned includes the
    // four.
    if (table == nullptr) return 0;
    const std::int32_t n = GS_FontControl::getProperties(table);
    table[n] = propertyRow(GS_PropertyKind::kFloat, "bigFontScale", nullptr, &bigFontScale, 1, 5, 3, 0.1f);
    table[n + 1] = propertyRow(GS_PropertyKind::kFloat, "topOffset", nullptr, &topOffset, -1, 1, 0.05f, 0.01f);
    table[n + 2] = propertyRow(GS_PropertyKind::kFloat, "bottomOffset", nullptr, &bottomOffset, -1, 1, 0.52f, 0.01f);
    table[n + 3] = propertyRow(GS_PropertyKind::kFloat, "bigOffset", nullptr, &bigOffset, -1, 1, -0.1f, 0.01f);
    return n + 4;
}

void GS_View_InfoDisplay::outputProperties(std::FILE* file)
{
    GS_FontControl::outputProperties(file);
    if (file == nullptr) return;
    // The mask is written in hexadecimal, the form setProperty reads back.
    std::fputs(propertyRecord(getName(), "infodisplaytype", 0, GS_STD::cFormat("%X", infoDisplayType)).c_str(), file);
    // Channel is written only when on; without the record a script leaves it off.
    if (channel)
        std::fputs(propertyRecord(getName(), "channel", 0, "YES").c_str(), file);
}

void GS_View_InfoDisplay::setProperty(const char* name, std::int32_t index, const char* value)
{
    // The base reads its own keys first; the keys below are added on top.
    GS_FontControl::setProperty(name, index, value);
    if (name == nullptr) return;
    if (std::strcmp(name, "infodisplaytype") == 0 && value != nullptr) {
        // Hexadecimal digits only: a value that is not a number keeps the mask.
        const char* end = value + std::strlen(value);
        std::uint32_t mask = 0;
        // Base 16 without a prefix: "1F" gives 31, while "0x3" stops at 'x' and is rejected,
        // keeping the mask.
        const auto [stop, error] = std::from_chars(value, end, mask, 16);
        if (error == std::errc() && stop == end) infoDisplayType = mask;
        else GS_STD::printf("%s: infodisplaytype '%s' is not hexadecimal, kept %X", getName(), value, infoDisplayType);
    } else if (std::strcmp(name, "channel") == 0) {
        // The key alone turns channel on; its value is not read.
        channel = true;
    }
}

// --- the init state ------------------------------------------------------------------------------

void GS_View_InfoDisplay::initPluginState()
{
    // Resets the plugin to its init preset, undoably, and afterwards restores the browser's folder
    // view.
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    ModulePresetList* list = presetList();
    if (editor == nullptr || list == nullptr) {
        GS_STD::printf("%s: no preset list \"%s\", the init state is not loaded", getName(), kPresetListName);
        return;
    }
    // The folders the browser shows now are shown again afterwards; a folder removed from
    // disk meanwhile is not selected again.
    PresetFolder* selectedFolder = list->findFolder(list->getSelectedFolderPath());
    if (auto* files = dynamic_cast<PresetFileFolder*>(selectedFolder); files != nullptr && !files->directoryExists())
        selectedFolder = nullptr;
    PresetFolder* rootFolder = list->findFolder(list->getDisplayRootPath());

    // The undo record is added before any parameter changes and checked at the end, so the reset
    // can be undone as one step.
    viewMan->addUndoObject(new GS_ViewControl_StateUndo(viewMan, "preset"));
    if (const GS_parameter* file = editor->findParameter("PCore", "PFile")) {
        setStringParameter(editor, file, GS_STD::cFormat("....%s", "qvp").c_str());
        editor->presentPresetChanged();
    }
    // Each preset path parameter is set only when PCore has it; presentPresetChanged runs once
    // more after the folder.
    if (const GS_parameter* folder = editor->findParameter("PCore", "PFold")) setStringParameter(editor, folder, "/");
    editor->presentPresetChanged();

    const char* author = viewMan->getAuthorName();
    // An empty author name counts as none.
    const bool hasAuthor = author != nullptr && *author != '\0';
    const std::string text =
        hasAuthor ? GS_STD::cFormat("\n/*@meta\nAuthor:\n'%s'\n*/\n#cm=main\nCcOp=100.00\n \n", author)
                  : std::string(kInitPresetText);
    // The length passed includes the terminating NUL.
    editor->setStateInfo(text.c_str(), text.size() + 1, kPresetListName);
    editor->refreshAllParameters();
    // The audio manager is told about the init state with the author's name, or an empty one.
    editor->sendInterComMessage("AudioMan", "SET_PLUGIN_INIT_STATE", hasAuthor ? author : "");

    // The folder is shown again (its rows read anew); one that left the disk gives way to the
    // first folder of the tree.
    if (selectedFolder != nullptr) list->setSelectedFolder(selectedFolder, false);
    else list->refreshSelectedFolder(false);
    // The selected folder is sent to the audio manager after it is set again, and the shown root
    // after that.
    list->sendSelectedFolderToAudioMan();
    list->setDisplayRootFolder(rootFolder, true);
    // The DFold parameter follows the shown root only when that path is not empty.
    if (const GS_parameter* shown = editor->findParameter("PCore", "DFold");
        shown != nullptr && !list->getDisplayRootPath().empty())
        setStringParameter(editor, shown, list->getDisplayRootPath().c_str());

    list->clearSelection();
    viewMan->checkUndoObjects();
}

// --- drops ---------------------------------------------------------------------------------------

GS_DragDrop::Info GS_View_InfoDisplay::getDropInfo(GS_DragDrop::Session* session)
{
    // The answer starts as a refusal with the message "Not Allowed" and stays one on each early
    // return.
    GS_DragDrop::Info answer{0, "Not Allowed", {}, 0};
    ModulePresetList* list = presetList();
    // Drops are refused while a background operation runs, or without a session, view manager or
    // preset list.
    if (session == nullptr || viewMan == nullptr || list == nullptr || viewMan->getBackgroundOperationState())
        return answer;
    const GS_DragDrop::SessionCore& core = session->getCore();
    // Drags out of the editor itself are taken only from the views of this module's presets.
    if (const GS_Clipboard::Initiator* source = initiatorOf(core);
        source != nullptr && const_cast<GS_Clipboard::Initiator*>(source)->getTitle() != list->getPresetFolderName())
        return answer;
    const GS_Clipboard::Item* candidate = presetItem(core);
    // The preset database must be ready, and the drag must carry exactly one path in its preset
    // item.
    if (candidate == nullptr || list->getDatabaseState() != GS_Presets::Ready) return answer;
    const auto* paths = candidate->paths();
    if (paths == nullptr || paths->size() != 1) return answer;

    std::string target;
    // With Option held and a selected file folder that still exists, the drop copies into that
    // folder's drop folder.
    if ((core.mModifierKeys & GS_Modifiers::kOption) != 0 && !list->getSelectedFolderPath().empty())
        if (PresetFileFolder* folder = existingSelectedFileFolder(*list))
            target = list->dropFolderFor(*folder)->getDBPath();
    const std::int32_t wanted = target.empty() ? kGenericOperation : kCopyOperation;
    const std::int32_t allowed = allowedOperations(core);
    // Copy is preferred; an operation that is wanted but not allowed gives 0.
    const std::int32_t operation = (allowed & wanted & kCopyOperation) != 0      ? kCopyOperation
                                   : (allowed & wanted & kGenericOperation) != 0 ? kGenericOperation
                                                                                    : 0;
    answer.mOperation = operation;
    // Only when the wanted operation is allowed is the message set; otherwise it stays "Not
    // Allowed".
    if (operation == wanted) {
        answer.mAffectedItems = 1;
        if (operation == kCopyOperation) {
            answer.mMessage = "Load & Copy to %1";
            answer.mMessageArg = target;
        } else {
            answer.mMessage = "Load Preset";
        }
    }
    return answer;
}

// Checks again at drop time, since the list or the database may have changed since getDropInfo
// answered.
bool GS_View_InfoDisplay::performDrop(GS_DragDrop::Session* session)
{
    ModulePresetList* list = presetList();
    if (session == nullptr || list == nullptr || list->getDatabaseState() != GS_Presets::Ready) return false;
    GS_DragDrop::SessionCore& core = session->getCore();
    const GS_Clipboard::Item* item = presetItem(core);
    if (item == nullptr || !list->checkDropCompatibility(*item)) return false;
    // Items come from outside: one whose content is no list of paths is refused here rather
    // than read as one.
    const auto* paths = item->paths();
    if (paths == nullptr || paths->empty()) {
        GS_STD::printf("%s: the dropped preset item holds no paths", getName());
        return false;
    }
    if (core.mInfo.mOperation != kCopyOperation) {
        // Without a copy, the first path is loaded directly and the drop counts as done.
        list->loadPresetFile(paths->front().string());
        return true;
    }
    PresetFileFolder* folder = existingSelectedFileFolder(*list);
    // With a copy, the selected folder performs the drop itself; a missing folder or a failed copy
    // refuses the drop.
    if (folder == nullptr || !folder->performDrop(session)) return false;
    const auto* made = item->getUserData<std::vector<std::filesystem::path>>("ResultingPaths");
    // The first path the folder recorded under "ResultingPaths" is loaded; when none was recorded
    // the drop still answers true.
    if (made != nullptr && !made->empty()) list->loadPresetFile(made->front().string());
    return true;
}
