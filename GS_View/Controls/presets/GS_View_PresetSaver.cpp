/*
 * Shows the current preset name of the module behind the "MPreset" port and turns clicks, menu
 * commands and drops into preset actions on that module's list. A press takes one of three paths:
 * without a preset port to productClick (format menu, save and step, or the save dialog of
 * "Presets"); with the browser option and a "_PresetFolders" control to openPanes, which binds the
 * tree, the selector and the "_PresetType" label to the module; otherwise to presetMenu. Menu
 * choices come back through handleMenuCommand to runCommand, which works on the editor interface
 * and on the list that moduleList() looks up anew each time. Copy keeps the module's state in one
 * buffer shared by every saver, and paste takes it only for a module with the same preset folder
 * name. A drop takes a single file of the list's preset type and loads it.
 */
#include "GS_View/Controls/presets/GS_View_PresetSaver.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolderKinds.h"
#include "presets/GS_PresetFolderNames.h"
#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/presets/GS_View_PresetManager.h"
#include "GS_View/Controls/presets/GS_View_PresetSelector.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/appkit/Workspace.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>

namespace {

// Colour slot names, read by index through the Slot constants; the static_assert checks only their
// count, not their order.
const FixedString32 kSaverColourSlots[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
// Graphic slot 0 is the one draw paints under the box.
const FixedString32 kSaverGraphicSlots[] = {"PresetSaverBackground", "PresetSaverForeGround"};
static_assert(std::size(kSaverColourSlots) == GS_View_PresetSaver::kColourSlotCount);
constexpr std::int32_t kSaverFormatKinds[] = {0};
constexpr std::int32_t kSaverLockKinds[] = {4, 0x104};
// The three ports in the order passed to initialize. The third field of each descriptor matches
// the length of the kind list that follows it (1, 1 and 2).
const GS_ViewControl_PortDescriptor kSaverPorts[] = {{0, "MPreset", 1, GS_PortKinds::kComplexText},
                                                     {0, "Format", 1, kSaverFormatKinds},
                                                     {0, "Lockable", 2, kSaverLockKinds}};

// The saver's menu commands (entry ids GS_MenuItemId::of(command, kOwnCommand)).
enum SaverCommand : std::int32_t {
    kSaverSave = 1,
    kSaverShowInFinder = 2,
    kSaverPreset = 3,
    kSaverCopy = 4,
    kSaverPaste = 5,
    kSaverTagPatch = 6,
    kSaverCloseTags = 7,
    kSaverFirstFormat = 20,
};
// An "Attach Pane" entry of the GUI Script editor's menu.
constexpr std::int32_t kSaverAttachPane = 16;
// Menu value of the edit menu that buildEditMenu begins with a header; the saver's own menus use
// 0, so handleMenuCommand can tell the two apart.
constexpr std::int32_t kSaverEditMenu = std::numeric_limits<std::int32_t>::max();

// One buffer for every saver, made by the first copy; until then it is null and canPaste answers
// false.
std::unique_ptr<GS_View_PresetSaver::CopyBuffer>& saverCopyBuffer()
{
    static std::unique_ptr<GS_View_PresetSaver::CopyBuffer> buffer;
    return buffer;
}

// Reads a fixed-size field that may lack a terminator. For an 8-byte field holding "Filter\0?" the
// result is "Filter"; with no NUL in the 8 bytes, all 8 bytes are taken.
std::string fieldOf(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

bool databaseReady(const ModulePresetList* list) { return list != nullptr && list->readyDatabase() != nullptr; }


}  // namespace

// A null bounds pointer gives an empty rectangle.
GS_ViewControl* GS_View_PresetSaver::create(GS_ViewMan* viewMan, GS_Rect* bounds)
{
    return new GS_View_PresetSaver(viewMan, bounds != nullptr ? *bounds : GS_Rect{});
}

GS_View_PresetSaver::GS_View_PresetSaver(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    presetName.reserve(kPresetNameCapacity);
    setLabelName("PresetSaver");
    factory = &GS_View_PresetSaver::create;
    // Three ports, the colour slots and the two graphic slots are registered here; presetName
    // keeps its reserved room for later assignments.
    initialize(0, 3, kSaverPorts, 0, nullptr, kColourSlotCount, kSaverColourSlots, 2, kSaverGraphicSlots, false);
}

GS_View_PresetSaver::~GS_View_PresetSaver() = default;

const char* GS_View_PresetSaver::getTypeName() { return "PresetSaver"; }

// Null before the first copy.
const GS_View_PresetSaver::CopyBuffer* GS_View_PresetSaver::copyBuffer() { return saverCopyBuffer().get(); }

// Three integer switches, each ranged 0 to 1. A null table reports none.
std::int32_t GS_View_PresetSaver::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kInteger, "openBrowserOption", nullptr, &openBrowserOption, 0, 1, 1);
    table[1] = propertyRow(GS_PropertyKind::kInteger, "canCopyPaste", nullptr, &canCopyPaste, 0, 1, 1);
    table[2] = propertyRow(GS_PropertyKind::kInteger, "canSave", nullptr, &canSave, 0, 1, 1);
    return 3;
}

// The attached pane is written by its name, and only when one is attached.
void GS_View_PresetSaver::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    if (file == nullptr || clientPane == nullptr) return;
    std::fputs(propertyRecord(getName(), "clientpane", 1, clientPane->getName()).c_str(), file);
}

void GS_View_PresetSaver::setProperty(const char* name, std::int32_t index, const char* value)
{
    GS_ViewControl::setProperty(name, index, value);
    // The pane is looked up by name in the root control's tree; a null value detaches it.
    if (name != nullptr && std::strcmp(name, "clientpane") == 0)
        clientPane = value != nullptr ? findControl(value) : nullptr;
}

// Searches from the view manager's root control; with no manager or root the result is null.
GS_ViewControl* GS_View_PresetSaver::findControl(const char* name) const
{
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    return root != nullptr ? dynamic_cast<GS_ViewControl*>(findChildByName(root, name)) : nullptr;
}

// Looked up anew on every call, so a list made or replaced after the port was connected is still
// found; null without an editor.
ModulePresetList* GS_View_PresetSaver::moduleList() const
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    return editor != nullptr ? editor->findModulePresetList(moduleName.c_str()) : nullptr;
}

// --- ports ----------------------------------------------------------------------------------------

void GS_View_PresetSaver::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (i == kPresetPort && record != nullptr && editor != nullptr) {
        const std::string longName = fieldOf(record->longName, sizeof record->longName);
        // A tuning parameter: the module name comes from the editor's getModulePresetList, the
        // short name from that list when it exists, and the owner module's "MTunT" parameter,
        // found by the owner's shortID, is connected to the lock port.
        if (longName == "Tuning") {
            moduleName = editor->getModulePresetList(record);
            ModulePresetList* list = editor->findModulePresetList(moduleName.c_str());
            moduleShortName = list != nullptr ? list->getModuleShortName() : std::string();
            const GS_parameterModuleInfo* module = editor->getModuleInfo(record->moduleID);
            const std::string owner = module != nullptr ? fieldOf(module->shortID, sizeof module->shortID) : std::string();
            if (GS_parameter* lock = editor->findParameter(owner.c_str(), "MTunT")) {
                connectParameterPort(kLockPort, lock);
                connectParameter("Lockable", owner.c_str(), "MTunT", nullptr);
            } else {
                GS_STD::printf("NO TUNINGTBALE FOUND - %s", owner.c_str());
            }
        } else {
            moduleName = longName;
            moduleShortName = fieldOf(record->shortName, sizeof record->shortName);
            editor->openPresetManager(moduleName.c_str(), moduleShortName.c_str(), ModulePresetList::kModuleStateKind,
                                      static_cast<std::uint64_t>(std::max(0.0f, record->maxValue)));
            if (auto* label = dynamic_cast<GS_View_Label*>(findControl("_PresetType"))) label->setText(moduleName.c_str());
        }
    }
    // The base class connects every port, including those handled above.
    GS_ViewControl::connectParameterPort(i, record);
}

void GS_View_PresetSaver::setParameterValue(std::int32_t i, const void* value)
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    // The format port's float value is truncated to an integer for the editor's preset flag.
    if (i == kFormatPort && value != nullptr && editor != nullptr)
        editor->setPresetFlag(static_cast<std::int32_t>(*static_cast<const float*>(value)));
    if (i == kPresetPort && value != nullptr) {
        const char* text = static_cast<const char*>(value);
        const GS_parameter* record = ports != nullptr ? ports[kPresetPort].ParamInfo : nullptr;
        // With maxValue 32 at most 32 bytes are copied, whether or not a terminator falls inside
        // them; with no record or a capacity of 0 the whole C string is taken.
        const std::size_t capacity = record != nullptr ? static_cast<std::size_t>(std::max(0.0f, record->maxValue)) : 0;
        presetName.assign(text, capacity > 0 ? strnlen(text, capacity) : std::strlen(text));
        invalidate();
    }
    GS_ViewControl::setParameterValue(i, value);
    invalidate();
}

std::int32_t GS_View_PresetSaver::getPresetKind()
{
    const GS_parameter* record = ports != nullptr ? ports[kPresetPort].ParamInfo : nullptr;
    // 0 without a preset port or for the "Presets" list; otherwise the kind follows the long name.
    if (record == nullptr || moduleName == "Presets") return 0;
    return fieldOf(record->longName, sizeof record->longName) == "Tuning" ? ModulePresetList::kTuningKind
                                                                           : ModulePresetList::kModuleStateKind;
}

void GS_View_PresetSaver::setPresetName(const std::string& name)
{
    const GS_parameter* record = ports != nullptr ? ports[kPresetPort].ParamInfo : nullptr;
    if (record == nullptr) return;
    const auto max = static_cast<std::size_t>(std::max(0.0f, record->maxValue));
    // The text with its terminator fits the parameter: at most max - 1 bytes, never half a
    // character.
    std::string text = name.substr(0, GS_STD::cutAtCharacter(name, std::string::npos, max > 0 ? max - 1 : 0));
    // Example: "Lead Pad" with maxValue 5 becomes "Lead" (4 bytes); maxValue 0 leaves an empty
    // text.
    changeParameterValue(kPresetPort, text.c_str());
}

// --- copy and paste -------------------------------------------------------------------------------

void GS_View_PresetSaver::copy()
{
    GS_STD::printf("void GS_View_PresetSaver::copy()");
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (editor == nullptr) return;
    // The module's state bytes as the editor hands them out for this module name.
    std::vector<std::uint8_t> state = editor->setModuleSelect(moduleName.c_str());
    auto& buffer = saverCopyBuffer();
    if (buffer == nullptr) {
        buffer = std::make_unique<CopyBuffer>();
        buffer->presetName.reserve(kPresetNameCapacity);
    }
    // Keyed by the preset folder name, so a saver of another module that maps to the same folder
    // may paste it.
    buffer->moduleFolderName = presetFolderNameForModule(moduleName);
    buffer->presetName = presetName;
    buffer->state = std::move(state);
}

bool GS_View_PresetSaver::canPaste()
{
    const CopyBuffer* buffer = copyBuffer();
    return buffer != nullptr && buffer->moduleFolderName == presetFolderNameForModule(moduleName);
}

void GS_View_PresetSaver::paste()
{
    if (!canPaste() || viewMan == nullptr) return;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    if (editor == nullptr) return;
    // The undo record is pushed before the state changes, so that it is taken ahead of the paste.
    viewMan->addUndoObject(new GS_ViewControl_StateUndo(viewMan, "preset"));
    const CopyBuffer& buffer = *copyBuffer();
    editor->setStateInfo(buffer.state.data(), buffer.state.size(), moduleName.c_str());
    changeParameterValue(kPresetPort, buffer.presetName.c_str());
    // The preset name goes through the port like a user change, then every parameter is read back
    // from the new state.
    editor->refreshAllParameters();
}

// --- clicks ---------------------------------------------------------------------------------------

void GS_View_PresetSaver::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }

// Always returns false; errors thrown by the menus are logged here and go no further. A press with
// Control skips openPanes, so Control always reaches the menu when a preset port is connected.
bool GS_View_PresetSaver::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr || viewMan == nullptr) return false;
    try {
        const GS_parameter* record = ports != nullptr ? ports[kPresetPort].ParamInfo : nullptr;
        if (record == nullptr) {
            productClick(where, modifiers);
            return false;
        }
        if ((modifiers & GS_Modifiers::kControl) == 0 && openBrowserOption != 0 && findControl("_PresetFolders") != nullptr) {
            openPanes();
            return false;
        }
        presetMenu(where);
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetSaver: %s", error.what());
    }
    return false;
}

void GS_View_PresetSaver::productClick(vec2* where, std::uint32_t modifiers)
{
    GS_View_Interface* editor = viewMan->getEditorInterface();
    ModulePresetList* list = moduleList();
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        // Without a connected format port, the "PCore" "PForm" parameter is connected on demand;
        // if none is found the press goes on to the Command and save cases.
        GS_parameter* format = ports[kFormatPort].ParamInfo;
        if (format == nullptr && editor != nullptr) {
            format = editor->findParameter("PCore", "PForm");
            if (format != nullptr) connectParameterPort(kFormatPort, format);
        }
        if (format != nullptr) {
            formatMenu(where);
            return;
        }
    }
    if ((modifiers & GS_Modifiers::kCommand) != 0) {
        // The current preset is saved under its own name before stepping. The list is then fetched
        // again; Option wins over Shift, and Command alone only saves.
        if (databaseReady(list)) list->savePreset(list->getCurrentPresetName().c_str(), 1, 0, nullptr);
        if (ModulePresetList* again = moduleList()) {
            if ((modifiers & GS_Modifiers::kOption) != 0) again->loadPreviousPreset();
            else if ((modifiers & GS_Modifiers::kShift) != 0) again->loadNextPreset();
        }
        return;
    }
    // A plain press opens the save dialog of the "Presets" list, with a proposed name and that
    // list's name length limit.
    ModulePresetList* presets = editor != nullptr ? editor->findModulePresetList("Presets") : nullptr;
    if (!databaseReady(presets)) return;
    const std::string name = presets->proposePresetName(true, presets->getCurrentPresetName());
    viewMan->openSavePresetDialog("Presets", name.c_str(), static_cast<std::int32_t>(presets->maxNameLength));
}

bool GS_View_PresetSaver::formatMenu(vec2* where)
{
    GS_View_Interface* editor = viewMan->getEditorInterface();
    const GS_parameter* format = ports[kFormatPort].ParamInfo;
    if (editor == nullptr || format == nullptr) return false;
    viewMan->beginMenu(this, where, 0);
    const std::int32_t current = editor->getPresetFlag();
    std::int32_t k = 0;
    // One candidate per whole value from minValue to maxValue, titled by the editor's text for
    // that value. Example: 0 to 2 gives values 0, 1 and 2 and, with none skipped, commands 20, 21
    // and 22.
    for (float v = format->minValue; v <= format->maxValue; v += 1) {
        char title[64] = {};
        editor->getParameterValueText(format->ParamID, &v, title, sizeof title);
        const bool nks = std::strcmp(title, "nksf") == 0 || std::strcmp(title, "nksfx") == 0;
        // "nksf" and "nksfx" are left out when the editor's native option is 0; k counts only the
        // entries added.
        if (nks && editor->getNativeOption() == 0) continue;
        viewMan->addMenuItem(0, ownCommand(kSaverFirstFormat + k), title, nullptr,
                             GS_Menu::checkableFlags(static_cast<std::int32_t>(v) == current) | GS_Menu::kCopiedTitleFlag,
                             nullptr);
        ++k;
    }
    if (GS_ViewControl* tags = findControl("TagPane")) {
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        // A visible tag pane offers only closing; a hidden one offers tagging, disabled until the
        // database is ready.
        if (tags->isVisible(true)) {
            viewMan->addMenuItem(0, ownCommand(kSaverCloseTags), "Close Tags", nullptr, 0, nullptr);
        } else {
            ModulePresetList* list = moduleList();
            viewMan->addMenuItem(0, ownCommand(kSaverTagPatch), "Tag this Patch", nullptr,
                                 databaseReady(list) ? 0u : GS_Menu::kDisabledFlag, nullptr);
        }
    }
    return viewMan->runMenu(0, 0) != 0;
}

bool GS_View_PresetSaver::openPanes()
{
    const GS_parameter* record = ports[kPresetPort].ParamInfo;
    // A tuning list is named by the module name the tuning port found; other modules by the
    // parameter's long name.
    const std::string name = getPresetKind() == ModulePresetList::kTuningKind ? moduleName
                                                                            : fieldOf(record->longName, sizeof record->longName);
    if (auto* tree = dynamic_cast<GS_View_PresetManager*>(findControl("_PresetFolders"))) tree->setModuleName(name.c_str());
    bool alreadyLinked = false;
    if (auto* presets = dynamic_cast<GS_View_PresetSelector*>(findControl("_ModulePresets"))) {
        // True when the selector was already linked to this saver before this click.
        alreadyLinked = presets->getLinkedSaverName() == getName();
        presets->setModuleName(name.c_str());
        presets->setLinkedSaverName(getName());
    }
    if (auto* label = dynamic_cast<GS_View_Label*>(findControl("_PresetType"))) label->setText(moduleName.c_str());
    // A hidden pane is shown. A visible pane is hidden only by a second click of the saver it
    // already serves; a click from another saver relinks the selector and leaves the pane open.
    if (clientPane != nullptr) {
        if (!clientPane->isVisible(true)) clientPane->setVisible(true, kAllLayers, false);
        else if (alreadyLinked) clientPane->setVisible(false, kAllLayers, false);
    }
    return false;
}

bool GS_View_PresetSaver::presetMenu(vec2* where)
{
    const GS_parameter* record = ports[kPresetPort].ParamInfo;
    viewMan->beginMenu(this, where, 0);
    if (canCopyPaste != 0) {
        viewMan->addMenuItem(0, ownCommand(kSaverCopy), "Copy", nullptr, 0, nullptr);
        viewMan->addMenuItem(0, ownCommand(kSaverPaste), "Paste", nullptr, canPaste() ? 0u : GS_Menu::kDisabledFlag, nullptr);
    }
    // Tuning presets get no save entry.
    if (getPresetKind() != ModulePresetList::kTuningKind && canSave != 0) {
        const std::string title =
            GS_STD::cFormat("Save %s Settings", fieldOf(record->longName, sizeof record->longName).c_str());
        viewMan->addMenuItem(0, ownCommand(kSaverSave), title.c_str(), nullptr, GS_Menu::kCopiedTitleFlag, nullptr);
    }
    if (!moduleName.empty()) viewMan->addMenuItem(0, ownCommand(kSaverShowInFinder), gs::plat::kShowInFileManager, nullptr, 0, nullptr);
    // Cleared on every opening, so an entry's index refers only to the menu currently open.
    menuPresetPaths.clear();
    if (ModulePresetList* list = moduleList()) {
        // The selected folder is refreshed before its presets are listed.
        list->refreshSelectedFolder(true);
        if (!list->getShownPresets().empty()) {
            viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
            for (const PresetListItem& item : list->getShownPresets()) {
                menuPresetPaths.push_back(item.getFullPath());
                const std::string& title = item.getDisplayName().empty() ? item.getName() : item.getDisplayName();
                // The entry carries its row by index into the paths noted here.
                viewMan->addMenuItem(0, ownCommand(kSaverPreset), title.c_str(), nullptr, GS_Menu::kCopiedTitleFlag,
                                     reinterpret_cast<void*>(menuPresetPaths.size()));
            }
        }
    }
    if (ports[kLockPort].ParamInfo != nullptr) {
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        // With a lock parameter connected, its own entries follow a separator.
        addParameterMenuItems(0);
    }
    return viewMan->runMenu(0, 0) != 0;
}

bool GS_View_PresetSaver::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // With a header the saver runs its own menu under kSaverEditMenu; without one it appends to
    // the caller's menu and reports true.
    if (withHeader) {
        viewMan->beginMenu(this, where, kSaverEditMenu);
        viewMan->addMenuItem(0, GS_MenuItemId{}, getName(), nullptr, 0, nullptr);
    }
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t panes = viewMan->addSubMenu(0, "Attach Pane", nullptr, true);
    // The host fills the submenu with panes it offers, given the pane attached now.
    sendToHost(kControlBit, GS_Message::kOfferPanes, panes, clientPane);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_PresetSaver::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // The header row (index 0) or a missing item is taken as handled, with nothing done.
    if (index == 0 || item == nullptr) return true;
    if (menuValue == kSaverEditMenu && item->id.command() == kSaverAttachPane) {
        // The chosen pane comes as the entry's user data.
        clientPane = static_cast<GS_ViewControl*>(item->userData);
        invalidate();
        return true;
    }
    if (menuValue != 0 || item->id.command() != kOwnCommand)
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    const std::int32_t command = item->id.argument();
    if (command >= 8 && command < kSaverFirstFormat) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    try {
        runCommand(command, item);
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetSaver: %s", error.what());
    }
    return true;
}

void GS_View_PresetSaver::runCommand(std::int32_t command, GS_MenuItem* item)
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (editor == nullptr) return;
    const GS_parameter* record = ports[kPresetPort].ParamInfo;
    // Format entry k sets minValue + k on the format port when one is connected; the editor's flag
    // gets that value, or k alone without a port.
    if (command >= kSaverFirstFormat) {
        const std::int32_t k = command - kSaverFirstFormat;
        GS_STD::printf("menuCommand_FirstFormat -> %d", k);
        std::int32_t value = k;
        if (const GS_parameter* format = ports[kFormatPort].ParamInfo) {
            value = k + static_cast<std::int32_t>(format->minValue);
            const float asFloat = static_cast<float>(value);
            changeParameterValue(kFormatPort, &asFloat);
            GS_STD::printf("menuCommand_FirstFormat ParameterValueSet -> %f", static_cast<double>(asFloat));
        }
        editor->setPresetFlag(value);
        return;
    }
    switch (command) {
    case kSaverSave: {
        if (record == nullptr) return;
        const std::string longName = fieldOf(record->longName, sizeof record->longName);
        ModulePresetList* list = editor->findModulePresetList(longName.c_str());
        if (list == nullptr) return;
        // The proposal starts from the parameter's current text, or from an empty name.
        const auto* current = static_cast<const char*>(editor->getParameterValuePointer(record->ParamID));
        const std::string name = list->proposePresetName(true, current != nullptr ? current : "");
        // The list is bound to this parameter before the dialog opens, with the parameter's
        // maxValue as the name limit.
        list->bindParameter(record->ParamID);
        viewMan->openSavePresetDialog(longName.c_str(), name.c_str(),
                                      static_cast<std::int32_t>(std::max(0.0f, record->maxValue)));
        return;
    }
    case kSaverShowInFinder: revealPresets(); return;
    case kSaverPreset: {
        const auto entry = reinterpret_cast<std::size_t>(item->userData);
        // 0 and indices past the noted paths do nothing; the undo record is pushed once the index
        // checks out, even if the list or the row is then missing.
        if (entry == 0 || entry > menuPresetPaths.size()) return;
        viewMan->addUndoObject(new GS_ViewControl_StateUndo(viewMan, "preset"));
        ModulePresetList* list = moduleList();
        if (list == nullptr) return;
        // Found again by path: the rows may have been read anew while the menu was open.
        const PresetListItem* row = list->findPresetForPath(menuPresetPaths[entry - 1]);
        if (row == nullptr) return;
        // A copy, so the name stays valid whatever loading does to the list's rows.
        const PresetListItem chosen = *row;
        list->loadPreset(chosen);
        setPresetName(chosen.getName());
        return;
    }
    case kSaverCopy: copy(); return;
    case kSaverPaste: paste(); return;
    case kSaverTagPatch:
        if (GS_ViewControl* tags = findControl("TagPane")) tags->setVisible(true, kAllLayers, false);
        return;
    case kSaverCloseTags:
        if (GS_ViewControl* tags = findControl("TagPane")) tags->setVisible(false, kAllLayers, false);
        return;
    default: return;
    }
}

// The current preset's file in its folder, else the module's preset folder; never a file given
// to an opener (the file manager opens the folder).
void GS_View_PresetSaver::revealPresets()
{
    if (moduleName.empty()) return;
    if (ModulePresetList* list = moduleList(); list != nullptr && !presetName.empty()) {
        std::string path;
        for (const PresetListItem& item : list->getShownPresets())
            if (item.getName() == presetName) path = item.getFullPath();
        std::error_code error;
        if (!path.empty() && std::filesystem::exists(path, error)) {
            GS_FilesystemSupport::revealInFinderLogged(path, true);
            return;
        }
    }
    GS_View_Interface* editor = viewMan->getEditorInterface();
    if (editor == nullptr) return;
    GS_ProcessDescription description{};
    editor->getProcessDescription(description);
    // The fallback is the module's preset folder under the directories of the process description;
    // only an existing folder is revealed.
    const auto folder = SFindModuleDirectory(1, GS_STD::fieldText(description.manufacturer), GS_STD::fieldText(description.main),
                                             GS_STD::fieldText(description.sub), presetFolderNameForModule(moduleName),
                                             SDirectoryMode::ExistingOnly);
    std::error_code error;
    if (folder && std::filesystem::is_directory(folder->string(), error)) GS_FilesystemSupport::revealInFinderLogged(*folder, true);
}

// --- drops ----------------------------------------------------------------------------------------

const GS_Clipboard::Item* GS_View_PresetSaver::candidate(GS_DragDrop::Session& session, std::int32_t& type) const
{
    ModulePresetList* list = moduleList();
    if (list == nullptr) return nullptr;
    // The wanted type follows the list; the first file-path item of that type is taken and any
    // later ones are ignored.
    type = PresetDropTerms::listPresetType(*list);
    for (const auto& item : session.getCore().mClipboard)
        if (item->kind == GS_Clipboard::kFilePaths && item->type == type) return item.get();
    return nullptr;
}

GS_DragDrop::Info GS_View_PresetSaver::getDropInfo(GS_DragDrop::Session* session)
{
    GS_DragDrop::Info answer{0, "Not Allowed", {}, 0};
    if (session == nullptr) return answer;
    try {
        std::int32_t type = 0;
        const GS_Clipboard::Item* item = candidate(*session, type);
        // Exactly one path is accepted.
        if (item == nullptr || item->paths() == nullptr || item->paths()->size() != 1) return answer;
        if (type == GS_Clipboard::OtherModulePreset) {
            const std::string* shortType = item->getUserData<std::string>("ShortModuleType");
            // Another module's preset is taken only when its "ShortModuleType" matches the folder
            // name of this saver's short name.
            if (shortType == nullptr || *shortType != presetFolderNameForModuleShortName(moduleShortName)) return answer;
        }
        if ((session->getCore().mClipboard.mAllowedOperations & GS_DragDrop::Generic) == 0) return answer;
        answer.mOperation = GS_DragDrop::Generic;
        answer.mAffectedItems = 1;
        // %1 stands for the file's stem: "/x/Warm Pad.preset" as a main module preset reads "Load
        // Preset Warm Pad".
        answer.mMessageArg = item->paths()->front().stem().string();
        answer.mMessage = type == GS_Clipboard::Tuning            ? "Load Tune File %1"
                          : type == GS_Clipboard::MainModulePreset ? "Load Preset %1"
                                                                    : "Load " + moduleName + " Preset %1";
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetSaver: %s", error.what());
        return {0, "Not Allowed", {}, 0};
    }
    return answer;
}

bool GS_View_PresetSaver::performDrop(GS_DragDrop::Session* session)
{
    if (session == nullptr) return false;
    try {
        std::int32_t type = 0;
        const GS_Clipboard::Item* item = candidate(*session, type);
        ModulePresetList* list = moduleList();
        // The path count is not checked again here; the first path is loaded.
        if (item == nullptr || list == nullptr || item->paths() == nullptr || item->paths()->empty()) return false;
        const std::filesystem::path path = item->paths()->front();
        list->loadPresetFile(path.string());
        const std::string stem = path.stem().string();
        // The stem is cut to maxNameLength - 1 bytes at a character edge, or kept whole without a
        // limit; setPresetName then cuts it again to the parameter's capacity.
        const std::size_t max = list->maxNameLength > 0 ? static_cast<std::size_t>(list->maxNameLength) - 1 : stem.size();
        setPresetName(stem.substr(0, GS_STD::cutAtCharacter(stem, std::string::npos, max)));
        return true;
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetSaver: %s", error.what());
        return false;
    }
}

// --- drawing --------------------------------------------------------------------------------------

void GS_View_PresetSaver::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The saved state restores the clip and font state for the controls drawn next.
    context->saveState();
    context->setClipRect(bounds);
    if (GS_Graphic* background = graphics[0]) background->drawSimple(context, bounds, 1);
    drawPlainBox(context, bounds, colours[kBackground], colours[kBorder]);
    // The name is drawn only with a text colour and a connected preset port; an empty name shows
    // "none", shifted down by textVOffset.
    if (colours[kText] != nullptr && ports != nullptr && ports[kPresetPort].ParamInfo != nullptr) {
        context->setFontSize(textSize);
        context->setColour(colours[kText]);
        context->drawText(presetName.empty() ? "none" : presetName.c_str(),
                          {bounds.x, bounds.y + textVOffset, bounds.width, bounds.height}, textAlignment, textVAlignment);
    }
    context->restoreState();
}
