// The view manager's named commands: the table a menu offers, and executeCommand, which runs
// preset stepping, undo and redo, the GUI editor's align, transform and array commands, the
// preset browser's commands, and the opening of web addresses and folders.

#include "GS_View/GS_Commands.h"
#include "GS_View/GS_EditGrid.h"
#include "GS_View/GS_EditorPresetList.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_PresetBrowserPreferences.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "platform/appkit/Workspace.h"

#include <cstring>
#include <string>

#ifndef GS_MAKER_WEBSITE
// The maker address is a compile-time default: a build may define the macro beforehand, and
// makerWebSite returns whichever text results.
#define GS_MAKER_WEBSITE "https://nolt.example"
#endif

using GS_Commands::code;

namespace {

// Each row pairs a four-character code with its menu name, and a row with code 0 ends the table.
// The array size is kNamedCommandCount plus one, so that count must equal the rows above the
// terminator. executeCommand also accepts "_lnk" and "_dir", which have no row here and so reach
// no menu.
constexpr GS_Commands::NamedCommand kNamedCommands[GS_Commands::kNamedCommandCount + 1] = {
    {code("nepr"), "next preset"},
    {code("pvpr"), "prev preset"},
    {code("undo"), "undo"},
    {code("redo"), "redo"},
    {code("xfrm"), "transform"},
    {code("xarr"), "array"},
    {code("alnt"), "align top"},
    {code("alnl"), "align left"},
    {code("alnr"), "align right"},
    {code("alnb"), "align bottom"},
    {code("_web"), "go website"},
    {code("rmaM"), "clear all MIDI assigns"},
    {code("mmCC"), "message box confirm"},
    {code("mmDC"), "message box abort"},
    {code("mmAC"), "message box disagree"},
    {code("tgsj"), "toggle show junk"},
    {code("tgef"), "toggle show empty folders"},
    {code("tgti"), "toggle tag inspector"},
    {code("folU"), "folder up"},
    {code("cleF"), "clear folder"},
    {code("resP"), "restore preset"},
    {code("pbSD"), "preset browser - show directory"},
    {code("pbSS"), "preset browser - show search"},
    {code("_pst"), "submit to nolt"},
    {0, "EOL"},
};

// Value stored in presetAutoStep when a preset step is run with the command modifier held; it is
// negated for the backward step.
constexpr std::int32_t kAutoStepRun = 100;
// Limit on the filtered code's length; the refusal message in submitModelCode states the same 31.
constexpr std::int32_t kLongestSubmittedCode = 31;
// What the reverb holds before its first model: no code of a model to submit.
constexpr const char* kModelCodePlaceholder = "press button";
// Capacity used for reading the model text when the parameter's maxValue is below 1 or at least
// 256.
constexpr std::int32_t kLongestModelText = 256;

// The setup root's editor value `name`, or `fallback` when it keeps none of that name.
std::int32_t setupRootValue(GS_ViewControl* setupRoot, const char* name, std::int32_t fallback)
{
    // Only an edit grid keeps editor values. Any other control type, or a null root, makes the
    // cast give null, so the fallback is returned.
    auto* values = dynamic_cast<GS_EditGrid*>(setupRoot);
    const std::int32_t* value = values != nullptr ? values->getEditorValue(name) : nullptr;
    return value != nullptr ? *value : fallback;
}

}  // namespace

// The returned table includes the terminator row, so callers can walk it until they reach code 0.
const GS_Commands::NamedCommand* GS_Commands::namedCommands() { return kNamedCommands; }

const char* GS_ViewMan::makerWebSite() { return GS_MAKER_WEBSITE; }

void GS_ViewMan::addCommandMenuItems(std::int32_t menu, GS_MenuItemId id)
{
    // The loop stops before the terminator row, so "EOL" never becomes a menu item; each item
    // carries its own row as its data.
    for (std::int32_t i = 0; i < GS_Commands::kNamedCommandCount; ++i) {
        auto* row = const_cast<GS_Commands::NamedCommand*>(&kNamedCommands[i]);  // handed back, never written
        addMenuItem(menu, id, row->name, nullptr, 0, row);
    }
}

void GS_ViewMan::stepPresetList(GS_EditorPresetList* list, bool next)
{
    // A missing list makes the preset commands do nothing.
    if (list == nullptr) return;
    if (next) list->loadNextPreset();
    else list->loadPreviousPreset();
}

void GS_ViewMan::executeCommand(std::uint32_t command, const char* argument)
{
    // Compares command with the code of a literal; the array-reference parameter accepts only
    // four-character literals.
    const auto is = [command](const char (&text)[5]) { return command == static_cast<std::uint32_t>(code(text)); };
    // An empty argument counts as none, so "" falls back to the same defaults as null.
    const bool hasArgument = argument != nullptr && argument[0] != '\0';
    // Without an editor interface every lookup gives null, and the preset-list commands then do
    // nothing.
    const auto presetList = [this](const char* name) -> GS_EditorPresetList* {
        return editorInterface != nullptr ? editorInterface->findPresetList(name) : nullptr;
    };

    if (is("nepr") || is("pvpr")) {
        const bool forward = is("nepr");
        // With the modifier held, presetAutoStep becomes 100 forward or -100 backward; without it,
        // presetAutoStep keeps its value. The single step below runs either way.
        if ((modifiers & GS_Modifiers::kCommand) != 0) presetAutoStep = forward ? kAutoStepRun : -kAutoStepRun;
        stepPresetList(presetList(hasArgument ? argument : kPresetList), forward);
    } else if (is("undo")) {
        undo();
    } else if (is("redo")) {
        redo();
    } else if (is("alnt")) {
        // Each mode number is handed unchanged to alignTo on the first selected control.
        alignSelection(2);
    } else if (is("alnl")) {
        alignSelection(12);
    } else if (is("alnr")) {
        alignSelection(24);
    } else if (is("alnb")) {
        alignSelection(4);
    } else if (is("xfrm")) {
        transformSelection();
    } else if (is("xarr")) {
        continueArray();
    } else if (is("_web") || is("_lnk")) {
        // "_web" without an argument opens the maker site; submitModelCode uses "_lnk" with an
        // address it has built.
        openWebAddress(hasArgument ? argument : nullptr);
    } else if (is("_dir")) {
        // Without a path the command does nothing, and a failed open is only logged.
        if (!hasArgument) return;
        if (const std::error_code error = gs::plat::openFolder(argument))
            GS_STD::printf("GS_ViewMan::executeCommand: folder not opened (%s): %s", error.message().c_str(), argument);
    } else if (is("rmaM")) {
        clearAllMidiAssigns();
    } else if (is("mmCC")) {
        // Confirm maps to 0, disagree to 1 and abort to 2, an order that differs from the table's.
        runMessageBoxCommand(0);
    } else if (is("mmAC")) {
        runMessageBoxCommand(1);
    } else if (is("mmDC")) {
        runMessageBoxCommand(2);
    } else if (is("tgsj")) {
        if (GS_EditorPresetList* list = presetList(kPresetList)) {
            // The list follows the stored value: its own preference entry tells it, or, when the
            // store has no entry to tell it through, the command does.
            PreferencesSyncedValue& showJunk = list->getShowJunk();
            // The new state is the inverse of the stored one. With no descriptor, nothing is
            // written and the value stays as it was.
            const bool on = !showJunk.value;
            if (const PreferenceRecord* record = showJunk.descriptor) {
                // The preference is stored first, then the same key and text go to the value's own
                // change handler.
                setPreference(record->group, record->key, showJunk.textFor(on), record->id, record->scope, true);
                showJunk.preferenceChanged(record->key, showJunk.textFor(on));
            }
        }
    } else if (is("tgef")) {
        if (GS_EditorPresetList* list = presetList(kPresetList)) list->hideEmptyFolders();
    } else if (is("tgti")) {
        if (GS_EditorPresetList* list = presetList(kPresetList)) list->toggleShowTagInspector();
    } else if (is("folU") || is("cleF") || is("resP") || is("pbSD") || is("pbSS")) {
        // The last case needs no test, because the outer condition already limits the command to
        // these five codes.
        const GS_Message message = is("folU")   ? GS_Message::kFolderListUpdate
                                     : is("cleF") ? GS_Message::kClearFilter
                                     : is("resP") ? GS_Message::kResetPresets
                                     : is("pbSD") ? GS_Message::kBrowserShowDetails
                                                  : GS_Message::kBrowserShowSearch;
        // Without a root control the message is dropped. The const_cast only fits the constant
        // list name to the non-const parameter.
        if (rootControl != nullptr) rootControl->sendToHost(0, message, 0, const_cast<char*>(kPresetList));
    } else if (is("_pst")) {
        submitModelCode();
    }
}

void GS_ViewMan::alignSelection(std::int32_t mode)
{
    // Aligning needs more than one selected control; with one or none nothing happens, and no undo
    // is recorded.
    if (!hasMultipleSelection()) return;
    GS_ViewControl* first = getSelection();
    first->createUndo("move", 0, false, false);
    // The bounds are copied, so later changes to the first control's bounds leave the reference
    // given to alignTo unchanged.
    const GS_Rect edge = *first->getBounds();
    first->alignTo(edge, mode, true);
    checkUndoObjects();
}

void GS_ViewMan::transformSelection()
{
    GS_ViewControl* first = getSelection();
    if (first == nullptr || setupRoot == nullptr) return;
    // Example: inspectorX 10 and inspectorW 150 give dx 10 and sx 1.5. Missing values give no
    // offset and a scale of 1.0.
    const auto dx = static_cast<float>(setupRootValue(setupRoot, "inspectorX", 0));
    const auto dy = static_cast<float>(setupRootValue(setupRoot, "inspectorY", 0));
    const float sx = static_cast<float>(setupRootValue(setupRoot, "inspectorW", 100)) * 0.01f;
    const float sy = static_cast<float>(setupRootValue(setupRoot, "inspectorH", 100)) * 0.01f;
    // Only when both percentages are exactly 100 does the move-only path run, under a "move" undo.
    // Any other scale records a "scale" undo, then moves and scales.
    if (sx == 1.0f && sy == 1.0f) {
        first->createUndo("move", 0, false, false);
        first->moveBy(false, true, dx, dy);
    } else {
        first->createUndo("scale", 0, true, false);
        first->moveBy(false, true, dx, dy);
        first->scaleBy(false, true, sx, sy);
    }
    checkUndoObjects();
}

void GS_ViewMan::continueArray()
{
    GS_ViewControl* first = getSelection();
    GS_ViewControl* prototype = first != nullptr ? first->getPrototype() : nullptr;
    if (prototype == nullptr) return;
    // A null setup root or a missing value gives 0.
    const std::int32_t count = setupRootValue(setupRoot, "cloneCount", 0);
    GS_STD::printf("doing %d clones now...", count);
    // The prototype and its first copy count: each pass copies the newest copy one step on.
    const vec2 step{first->getBounds()->x - prototype->getBounds()->x, first->getBounds()->y - prototype->getBounds()->y};
    // Example: a count of 5 makes 3 copies, which with the prototype and first copy gives 5 in
    // all; a count of 2 or less makes none.
    for (std::int32_t i = 0; i < count - 2; ++i) {
        GS_ViewControl* newest = getSelection();
        if (newest == nullptr) break;
        GS_ViewControl* copy = newest->clone(false, nullptr, step.x, step.y);
        if (copy == nullptr) break;
        // The selection is cleared and rebuilt through the setup root, and the copy is made
        // active; the next pass's getSelection then supplies the control to clone.
        firstSelected = nullptr;
        if (setupRoot != nullptr) {
            GS_ViewControl** cursor = &firstSelected;
            setupRoot->updateSelection(cursor, nullptr, false, false);
        }
        setActiveControl(copy);
    }
}

void GS_ViewMan::submitModelCode()
{
    // Any other process's sub name only logs and returns.
    if (std::strcmp(processDescription.sub, "Quorivane") != 0) {
        GS_STD::printf("not Quorivane");
        return;
    }
    GS_parameter* record = editorInterface != nullptr ? editorInterface->findParameter("FDN", "Params") : nullptr;
    const auto* text =
        record != nullptr ? static_cast<const char*>(editorInterface->getParameterValuePointer(record->ParamID)) : nullptr;
    // A missing editor, parameter or value pointer returns without a message box.
    if (text == nullptr) return;
    // The text is read within the parameter's own capacity, however long the model text is.
    const std::int32_t capacity = record->maxValue >= 1.0f && record->maxValue < static_cast<float>(kLongestModelText)
                                      ? static_cast<std::int32_t>(record->maxValue)
                                      : kLongestModelText;
    std::string submitted;
    // Lowercase letters are uppercased, and only letters, digits, '-', '!' and '?' are kept.
    // Example: "ab c-1" becomes "ABC-1". Reading stops at the capacity or the terminator.
    for (std::int32_t i = 0; i < capacity && text[i] != '\0'; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '-' || c == '!' || c == '?' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) submitted += c;
    }
    // The user pressed the button and hears why nothing opens.
    const auto refuse = [&](const char* headline, const char* message) {
        GS_STD::printf("model code not submitted: %s", message);
        queueModalMessageBox(new GS_View_SimpleMessageBox(this, headline, message));
    };
    // The placeholder is compared over at most capacity characters, so a capacity below its length
    // also matches a prefix.
    if (submitted.empty() || std::strncmp(text, kModelCodePlaceholder, static_cast<std::size_t>(capacity)) == 0) {
        refuse("No model code", "There is no model code to submit yet: press \"Random Model\" or enter a code first.");
        return;
    }
    // The length is checked after filtering, so dropped characters do not count; 32 kept
    // characters are refused.
    if (static_cast<std::int32_t>(submitted.size()) > kLongestSubmittedCode) {
        refuse("Model code too long", "A model code of at most 31 characters can be submitted.");
        return;
    }
    const std::string address = std::string(makerWebSite()) + "/quorivane-submit?code=" + submitted;
    GS_STD::printf("%s", address.c_str());
    // Routing through executeCommand as "_lnk" ends in openWebAddress, just as the web command
    // does.
    executeCommand(static_cast<std::uint32_t>(code("_lnk")), address.c_str());
}

void GS_ViewMan::openWebAddress(const char* address)
{
    // A null address opens the maker site. A failure is only logged, under the executeCommand
    // prefix.
    const char* target = address != nullptr ? address : makerWebSite();
    if (const std::error_code error = gs::plat::openWebAddress(target))
        GS_STD::printf("GS_ViewMan::executeCommand: web address not opened (%s): %s", error.message().c_str(), target);
}
