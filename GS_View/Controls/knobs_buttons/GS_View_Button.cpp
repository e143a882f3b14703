/*
 * Implements the on-off button: it toggles or pushes its parameter on port 0, mirrors the value on
 * port 1, and can show an engine-supplied menu from port 2. It can also run a command or button
 * actions on press, open a help menu, show and hide an attached pane, or follow a master button.
 * Presses go through mouseDown, and push-only presses through mouseUp and timer, which share
 * pushCountdown: a positive count is a press still held, and a negative count is a release waiting
 * to switch off. Links to the pane and master come from script properties or edit menus, and are
 * cleared when those controls report that they are gone.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"

#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Commands.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewDelegates.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GS_Files/GS_ArchiveReceiver.h"
#include "platform/appkit/Workspace.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Port 0 is the button's own value, port 1 gets the same value on each press, and port 2 carries a
// parameter menu from the engine.
constexpr GS_ViewControl_PortDescriptor kButtonPorts[] = {
    {0, "Button Value", 1, GS_PortKinds::kInteger},
    {1, "Mirror Value", 1, GS_PortKinds::kInteger},
    {2, "Context Menu", 1, GS_Menu::kParameterMenuKinds},
};
// The order of these names matches ButtonColour below, and kButtonGraphics matches ButtonGraphic;
// the enums index colours and graphics by these positions.
const FixedString32 kButtonColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const FixedString32 kButtonGraphics[] = {"ButtonBackground", "ButtonForeGround", "ButtonONGraphic",
                                         "ButtonOFFGraphic"};
enum ButtonColour {
    kButtonBackgroundColour,
    kButtonBorderColour,
    kButtonTextColour,
    kButtonBackgroundHiliteColour,
    kButtonTextHiliteColour,
};
enum ButtonGraphic { kButtonBackground, kButtonForeGround, kButtonOnGraphic, kButtonOffGraphic };

constexpr const char* kTag = "GS_View/Controls/GS_View_Button";

// The numbers of the button's own menu items (menuCommand puts them above the kind).
constexpr std::int32_t kSetActionItem = 1;
// kButtonActionItem and kPushOnlyItem share kOwnCommand with kSetActionItem, while kFormatterItem
// has the same number but a different kind (kOfferCommand), so handleMenuCommand checks both kind
// and number.
constexpr std::int32_t kButtonActionItem = 2;
constexpr std::int32_t kPushOnlyItem = 100;
constexpr std::int32_t kFormatterItem = 1;
// The help menu's items.
constexpr std::int32_t kVisitItem = 616;
constexpr std::int32_t kForumItem = 617;
constexpr std::int32_t kTwitterItem = 618;
constexpr std::int32_t kFacebookItem = 619;
constexpr std::int32_t kYouTubeItem = 620;
constexpr std::int32_t kDocumentsItem = 621;
// The help items run from kVisitItem to kInstallItem, and handleMenuCommand sends that whole range
// to runHelpCommand.
constexpr std::int32_t kInstallItem = 623;

// A button whose action code is kWebCommand opens the help menu; one whose code is kLinkCommand
// runs that command with the button's on text as its argument.
constexpr std::uint32_t kWebCommand = static_cast<std::uint32_t>(GS_Commands::code("_web"));
constexpr std::uint32_t kLinkCommand = static_cast<std::uint32_t>(GS_Commands::code("_lnk"));

// The maker's pages the help menu links to, below its web site, so that the one build setting
// of the site names every address.
std::string makerPage(const char* path) { return std::string(GS_ViewMan::makerWebSite()) + path; }

// The site without its scheme, as the first help item names it.
std::string_view makerDomain()
{
    std::string_view site = GS_ViewMan::makerWebSite();
    // Everything up to and including "://" is removed, and a site without a scheme is returned
    // unchanged.
    if (const std::size_t scheme = site.find("://"); scheme != std::string_view::npos) site.remove_prefix(scheme + 3);
    return site;
}

// Copies at most capacity − 1 characters and always terminates, so capacity must be at least 1.
// Example: capacity 8 with "Hello World" gives "Hello W", and a null source gives an empty string.
void copyCut(char* target, std::size_t capacity, const char* source)
{
    const char* text = source != nullptr ? source : "";
    const std::size_t n = strnlen(text, capacity - 1);
    std::memcpy(target, text, n);
    target[n] = '\0';
}

// "ActionID": at most eight hexadecimal digits; anything else leaves the code as it was.
bool parseActionId(const char* text, std::uint32_t& result)
{
    if (text == nullptr || *text == '\0') return false;
    std::uint32_t parsed = 0;
    std::size_t digits = 0;
    for (; text[digits] != '\0'; ++digits) {
        const char c = text[digits];
        // Upper- and lower-case digits are accepted. Example: "1a2B" parses to 0x1A2B. A ninth
        // character, or any non-hexadecimal character, refuses the whole text, and an empty text
        // is refused as well.
        const int nibble = c >= '0' && c <= '9'   ? c - '0'
                           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
        if (nibble < 0 || digits == 8) return false;
        parsed = parsed << 4 | static_cast<std::uint32_t>(nibble);
    }
    result = parsed;
    return true;
}

void writeRecord(std::FILE* file, const std::string& record) { std::fwrite(record.data(), 1, record.size(), file); }

}  // namespace

GS_View_Button::GS_View_Button(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Button On-Off");
    factory = &GS_View_Button::create;
    initialize(0, 3, kButtonPorts, 0, nullptr, 5, kButtonColours, 4, kButtonGraphics, false);
}

GS_View_Button::~GS_View_Button()
{
    // A button still on the timer chain takes itself off and asks the view manager to rebuild the
    // chain, so that no tick reaches a deleted control.
    if ((typeMask & kTimerChainBit) != 0) {
        typeMask &= ~kTimerChainBit;
        if (viewMan != nullptr) viewMan->scheduleTimerChainUpdate();
    }
    releaseValueTexts();
}

GS_ViewControl* GS_View_Button::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Button(owner, *rect); }

const char* GS_View_Button::getTypeName() { return "Button On-Off"; }

bool GS_View_Button::isMidiLearnable() { return true; }

void GS_View_Button::releaseValueTexts()
{
    // valueTexts comes from the editor interface's table; it is released under this file's tag,
    // and the row count is reset so no later read indexes a released table.
    if (valueTexts != nullptr) GS_MemoryRecord::release(valueTexts, kTag, 1);
    valueTexts = nullptr;
    valueTextRows = 0;
}

GS_ViewControl* GS_View_Button::findControlInTree(const char* controlName) const
{
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    if (root == nullptr || controlName == nullptr) return nullptr;
    // The name is looked up from the root of the whole view tree. There is no result without a
    // root or a name, or when the match is not a view control.
    return dynamic_cast<GS_ViewControl*>(findChildByName(root, controlName));
}

// --- properties ----------------------------------------------------------------------------------

std::int32_t GS_View_Button::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    // The onValue row is bounded by the master's parameter range when there is a master, so a
    // follower offers the same on values as the button it follows.
    const GS_View_Button* range = master != nullptr ? master : this;
    table[0] = propertyRow(GS_PropertyKind::kBool, "isMaster", nullptr, &isMaster, 0, 1, 0, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "onValue", nullptr, &onValue, range->rangeMin, range->rangeMax, 1,
                           1);
    return 2;
}

void GS_View_Button::setProperty(const char* key, std::int32_t index, const char* text)
{
    GS_ViewControl::setProperty(key, index, text);
    // The base class sees every key first; the keys below are this button's own and need both a
    // key and a text.
    if (key == nullptr || text == nullptr) return;
    if (std::strcmp(key, "clientpane") == 0) {
        GS_ViewControl* pane = findControlInTree(text);
        if (pane == nullptr) {
            GS_STD::printf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(), text);
            return;
        }
        setAttachedPane(pane);
    } else if (std::strcmp(key, "master") == 0) {
        auto* found = dynamic_cast<GS_View_Button*>(findControlInTree(text));
        // A button cannot be its own master; that case, like an unknown name, only logs.
        if (found == nullptr || found == this) {
            GS_STD::printf("WOOOPS... %s wants master %s, but it doesn't exist...\n", getName(), text);
            return;
        }
        master = found;
    } else if (std::strcmp(key, "ActionID") == 0) {
        // A text parseActionId refuses leaves the current action code unchanged.
        parseActionId(text, actionID);
    } else if (std::strcmp(key, "PushOnly") == 0) {
        pushOnly = scriptSaysYes(text) ? 1 : 0;
    } else if (std::strcmp(key, "buttonAction") == 0) {
        setButtonActionProperty(text);
    }
}

void GS_View_Button::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    const std::string own = getName();
    // Only links and flags that are set are written; ActionID is written in upper-case
    // hexadecimal, which parseActionId reads back.
    if (attachedPane != nullptr)
        writeRecord(file, propertyRecord(own, "clientpane", 1, attachedPane->getName()));
    if (master != nullptr)
        writeRecord(file, propertyRecord(own, "master", 1, master->getName()));
    if (actionID != 0)
        writeRecord(file, propertyRecord(own, "ActionID", 1, GS_STD::cFormat("%X", actionID)));
    if (pushOnly != 0) writeRecord(file, propertyRecord(own, "PushOnly", 1, "Yes"));
    outputButtonActions(file);
}

void GS_View_Button::setButtonText(std::uint32_t actionId, const char* text, bool pushes)
{
    actionID = actionId;
    // The same text is used for both the on and off state.
    copyCut(onText, sizeof onText, text);
    copyCut(offText, sizeof offText, text);
    pushOnly = pushes ? 1 : 0;
    invalidate();
}

// --- ports ---------------------------------------------------------------------------------------

void GS_View_Button::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A null record or a port outside the button's ports goes straight to the base class, skipping
    // the range and text work.
    if (record == nullptr || i < 0 || i >= numPorts) {
        GS_ViewControl::connectParameterPort(i, record);
        return;
    }
    // A parameter the port refuses must not change the button's range or texts.
    const bool accepted = portAccepts(i, *record);
    // The mirror port borrows port 0's formatter, so both show values the same way.
    if (accepted && i == 1 && ports[0].ValueToString != nullptr) ports[1].ValueToString = ports[0].ValueToString;
    if (accepted && i == 0) {
        rangeMin = record->minValue;
        rangeMax = record->maxValue;
        rangeDefault = record->defaultValue;
        const GS_ValueToStringObject* formatter = ports[0].ValueToString;
        // A value-text table is built only when port 0 has no formatter or has the "generic" one;
        // a named formatter produces its own texts.
        if (formatter == nullptr || std::strcmp(formatter->getName(), "generic") == 0) {
            releaseValueTexts();
            GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
            // The interface checks the range before it allocates; a refused table leaves the
            // button without value texts.
            valueTexts = editor != nullptr ? editor->makeValueTextTable(record) : nullptr;
            if (valueTexts != nullptr)
                valueTextRows = static_cast<std::int32_t>(std::trunc(std::trunc(rangeMax) - rangeMin + 1.0f));
        }
    }
    GS_ViewControl::connectParameterPort(i, record);
}

void GS_View_Button::setParameterValue(std::int32_t i, const void* newValue)
{
    // Only port 0 is followed; the mirror and menu ports never change what the button shows.
    if (i != 0 || newValue == nullptr) return;
    value = readFloat(newValue);
    GS_ViewControl::setParameterValue(0, newValue);
    // A master passes each new value as a whole number to the buttons that follow it.
    if (isMaster) sendToHost(0, GS_Message::kMasterValue, wholeValue(value), nullptr);
    // The attached pane is shown or hidden to match the new value.
    updateAttachedPane();
    // A push-only button switched on from outside (a restored state, an undo step) is a press
    // that was released at once: it goes off again after its ticks, so that it is not left lit
    // for its next press to turn off.
    if (pushOnly != 0 && isOn() && onValue != rangeMin && pushCountdown == 0 && !mouseGestureOpen) {
        // A negative count means a release is waiting; timer counts it up to 0 and then switches
        // off.
        pushCountdown = -kPushTicks;
        setWantsTimer(true);
    }
}

void GS_View_Button::showOn(bool on)
{
    value = on ? onValue : rangeMin;
    invalidate();
}

void GS_View_Button::showButtonValue()
{
    const GS_parameter* record = ports[0].ParamInfo;
    // Without a parameter or view manager, or with a formatter but no value-text table, the
    // display is left as it is.
    if (record == nullptr || viewMan == nullptr || (ports[0].ValueToString != nullptr && valueTexts == nullptr)) return;
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    if (info == nullptr) return;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    info->object = editor != nullptr ? editor->getModuleInfo(record->moduleID) : nullptr;
    copyCut(info->name, sizeof info->name, record->longName);
    if (valueTexts != nullptr) {
        const float at = std::trunc(value - record->minValue);
        // Only an index inside the table is read: a value outside the range writes no text.
        if (at >= 0 && at < static_cast<float>(valueTextRows)) {
            char entry[kValueNameBytes + 1] = {};
            // Each row is kValueNameBytes long and may not be terminated, so it is copied into a
            // buffer one byte longer before copyCut. Example: value 2 with minimum 0 reads the row
            // that starts at 2 × kValueNameBytes.
            std::memcpy(entry, valueTexts + static_cast<std::size_t>(at) * kValueNameBytes, kValueNameBytes);
            copyCut(info->text, sizeof info->text, entry);
        }
    }
    // The display is marked active even when no value text was written, so the name alone can
    // still show.
    viewMan->setDisplayInfoState(0, true);
}

// --- the pane ------------------------------------------------------------------------------------

void GS_View_Button::setAttachedPane(GS_ViewControl* pane)
{
    attachedPane = pane;
    if (pane != nullptr) {
        pane->invalidate();
        // Ticks are needed so that timer can notice when the pane is closed some other way.
        setWantsTimer(true);
        paneWasVisible = true;
    }
    invalidate();
}

void GS_View_Button::updateAttachedPane()
{
    GS_ViewControl* pane = attachedPane;
    if (pane == nullptr) return;
    pane->invalidate();
    auto* opened = dynamic_cast<GS_View_Pane*>(pane);
    // Any value other than 0 shows the pane, so an on value other than 1 shows it too.
    const bool show = value != 0;
    if (opened != nullptr) opened->setOpenedByButton(show);
    pane->setVisible(show, kAllLayers, false);
    // The pane reports its new visibility to the host with its current layer.
    pane->sendToHost(kControlBit, GS_Message::kVisibilityChanged, pane->getCurrentLayer(), nullptr);
    if (show && pane->getZLayer() != 0 && viewMan != nullptr) {
        // Taken out and put back: the list keeps its controls sorted by z-layer.
        viewMan->setTopLevelControl(pane, false, false);
        viewMan->setTopLevelControl(pane, true, false);
    }
}

// --- messages ------------------------------------------------------------------------------------

void GS_View_Button::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    GS_ViewControl::receiveMessage(sender, message, argument, data);
    if (message == GS_Message::kViewInitialized) {
        // Once the view is built, a connected button brings its pane into line with the value it
        // already holds.
        if (ports[0].ParamInfo != nullptr) updateAttachedPane();
    } else if (message == GS_Message::kMasterValue) {
        // Only the button this one follows can set its value this way.
        if (master == nullptr || sender != static_cast<GS_Object*>(master)) return;
        value = static_cast<float>(argument);
        invalidate();
    } else if (message == GS_Message::kControlGone && sender != nullptr) {
        // A deleted control takes its links with it.
        if (sender == static_cast<GS_Object*>(attachedPane)) {
            attachedPane = nullptr;
            paneWasVisible = false;
        }
        if (sender == static_cast<GS_Object*>(master)) master = nullptr;
    }
}

// --- the mouse -----------------------------------------------------------------------------------

void GS_View_Button::switchOff()
{
    // Sets the parameter itself to the range minimum, so the host and display hear of the change.
    float off = rangeMin;
    changeParameterValue(0, &off);
    showButtonValue();
}

bool GS_View_Button::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr || viewMan == nullptr) return false;
    if (menuDelegate != nullptr) {
        const GS_View_MenuDelegate::Answer answer = menuDelegate->performMenu(this, *where, modifiers);
        // A menu delegate that handles the press decides the answer, and nothing below runs.
        if (answer.handled) return answer.result;
    }
    if ((modifiers & GS_Modifiers::kControl) != 0 && ports[0].ParamInfo != nullptr) {
        viewMan->beginMenu(this, where, 0);
        addParameterMenuItems(0);
        // Control-click opens the parameter menu instead of toggling; the answer is whether an
        // item was chosen.
        return viewMan->runMenu(0, 0) != 0;
    }
    if (isMaster) sendToHost(0, GS_Message::kMasterValue, wholeValue(onValue), nullptr);
    if (master != nullptr) {
        float shared = onValue;
        // A follower does not toggle. It sets the master's parameter to this button's on value,
        // tells the master's followers, redraws itself, and stops there.
        master->sendToHost(0, GS_Message::kMasterValue, wholeValue(onValue), nullptr);
        master->changeParameterValue(0, &shared);
        master->showButtonValue();
        invalidate();
        return false;
    }

    // A button that is on goes to the range minimum; otherwise it goes to its on value. The mirror
    // port is set before port 0.
    float next = isOn() ? rangeMin : onValue;
    if (ports[1].ParamInfo != nullptr) changeParameterValue(1, &next);
    changeParameterValue(0, &next);
    showButtonValue();
    if (attachedPane != nullptr) {
        // The value is taken from whether the pane is visible now, and updateAttachedPane applies
        // it.
        value = attachedPane->isVisible(true) ? 1.0f : 0.0f;
        updateAttachedPane();
    }

    // A web-command button opens the help menu and skips the action code, the button actions and
    // push handling.
    if (actionID == kWebCommand) return runHelpMenu(where);
    if (actionID == kLinkCommand) {
        viewMan->executeCommand(kLinkCommand, onText);
        return false;
    }
    // Any other code is run as a command with no argument, then the attached button actions run.
    if (actionID != 0) viewMan->executeCommand(actionID, nullptr);
    runButtonActions();

    if (pushOnly != 0) {
        pushCountdown = kPushTicks;
        setWantsTimer(true);
        // A push-only press reports true and starts the hold count; mouseUp or timer switches it
        // off.
        return true;
    }
    if (attachedPane != nullptr) setWantsTimer(true);
    showEngineMenu(where, modifiers);
    return false;
}

void GS_View_Button::showEngineMenu(vec2* where, std::uint32_t modifiers)
{
    // Only a third port carrying a parameter-menu parameter can supply a menu, and only outside
    // edit mode.
    const GS_parameter* record = numPorts > 2 ? ports[2].ParamInfo : nullptr;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    if (viewMan->isEditMode() || record == nullptr || (record->type & GS_Menu::kParameterMenuKind) == 0 ||
        editor == nullptr)
        return;
    auto* offered = static_cast<GS_Menu::ParameterMenu*>(editor->getParameterValuePointer(record->ParamID));
    // The pending flag marks a menu the engine has not shown yet; clearing it before showing means
    // each menu set is shown at most once.
    if (offered == nullptr || offered->pending == 0) return;
    offered->pending = 0;
    // The engine's model is left empty: each menu it sets is shown once.
    GS_Menu::Menu local(std::move(offered->menu.title), offered->menu.icon, viewMan);
    // The title and items are moved out of the engine's model and its items cleared, leaving the
    // model empty for the next menu.
    local.items = std::move(offered->menu.items);
    offered->menu.items.clear();
    viewMan->beginMenu(this, where, 0);
    viewMan->addMenuModel(local, static_cast<std::int32_t>(modifiers));
}

void GS_View_Button::mouseDoubleClick(vec2* where, std::uint32_t modifiers)
{
    mouseDown(where, modifiers);
    // A push-only double click is a whole press and release; a toggle double click is a single
    // press.
    if (pushOnly != 0) mouseUp(where, modifiers);
}

void GS_View_Button::mouseDrag(vec2*, std::uint32_t) {}

void GS_View_Button::mouseUp(vec2*, std::uint32_t)
{
    if (pushOnly == 0) return;
    // Released early: the timer switches off once the press has lasted its ticks.
    if (pushCountdown > 0) {
        // The remaining ticks become a wait: for example, a release with 3 ticks left switches off
        // 3 ticks later. A release after the count has reached 0 switches off at once.
        pushCountdown = -pushCountdown;
        return;
    }
    switchOff();
}

bool GS_View_Button::mouseEnter(vec2*)
{
    const GS_parameter* record = ports[0].ParamInfo;
    // A hidden parameter's button shows nothing on hover and reports that it does not take the
    // entry.
    if (record != nullptr && (record->flags & GS_ParamFlags::hidden) != 0) return false;
    showButtonValue();
    return true;
}

void GS_View_Button::timer()
{
    if (pushCountdown > 0) {
        // While the press is held the count only goes down, and it stops at 0; switching off waits
        // for mouseUp.
        --pushCountdown;
    } else if (pushCountdown < 0 && ++pushCountdown == 0) {
        switchOff();
    }
    // A pane that was visible and is now gone or hidden resets the button to off once;
    // paneWasVisible keeps this from repeating on every tick.
    if (paneWasVisible && (attachedPane == nullptr || !attachedPane->isVisible(true))) {
        // A button that is already off (its pane never shown since the editor opened) has
        // nothing to reset and nothing to say.
        if (value != 0) GS_STD::printf("resetting button state because client pane is null / not visible");
        value = 0;
        invalidate();
        paneWasVisible = false;
    }
    // Nothing left to watch: the button leaves the ticks until a push or a shown pane.
    if (pushCountdown == 0 && !paneWasVisible) setWantsTimer(false);
}

// --- drawing -------------------------------------------------------------------------------------

void GS_View_Button::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (attachedPane != nullptr) {
        // While a pane is attached, its visibility decides the value the button draws, and a shown
        // pane starts the ticks that catch its closing.
        const bool shown = attachedPane->isVisible(true);
        value = shown ? 1.0f : 0.0f;
        if (shown) {
            paneWasVisible = true;
            setWantsTimer(true);
        }
    }
    // A follower always draws with its master's value.
    if (master != nullptr) value = master->value;
    const bool on = isOn();

    if (GS_Graphic* g = graphics[kButtonBackground]) g->drawSimple(context, bounds, 1);
    // The foreground graphic is drawn with 1 when on and 0 when off, and then only one of the on
    // and off graphics is drawn.
    if (GS_Graphic* g = graphics[kButtonForeGround]) g->drawSimple(context, bounds, on ? 1.0f : 0.0f);
    if (GS_Graphic* g = graphics[on ? kButtonOnGraphic : kButtonOffGraphic]) g->drawSimple(context, bounds, 1);

    // The hilite background is used only when the button is on and that colour is set; otherwise
    // the plain background is used.
    GS_Colour* fill = on && colours[kButtonBackgroundHiliteColour] != nullptr ? colours[kButtonBackgroundHiliteColour]
                                                                              : colours[kButtonBackgroundColour];
    if (fill != nullptr) {
        context->setColour(fill);
        context->fillRect(bounds);
    }
    if (colours[kButtonBorderColour] != nullptr && bounds.width >= 1 && bounds.height >= 1) {
        context->setColour(colours[kButtonBorderColour]);
        // The border is inset by half a pixel so that a 1-pixel stroke falls on whole pixels
        // inside the bounds.
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 1.0f);
    }
    // Without a text colour no text is drawn; the hilite text colour, when set, replaces it while
    // on.
    if (colours[kButtonTextColour] != nullptr) {
        context->setFont(nullptr);
        context->setFontSize(fontSize);
        context->setColour(on && colours[kButtonTextHiliteColour] != nullptr ? colours[kButtonTextHiliteColour]
                                                                             : colours[kButtonTextColour]);
        const GS_Rect textRect{bounds.x, bounds.y + textVOffset, bounds.width, bounds.height};
        context->drawText(on ? onText : offText, textRect, textAlignment, textVAlignment);
    }
}

// --- editing -------------------------------------------------------------------------------------

GS_ViewControl* GS_View_Button::clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy)
{
    GS_ViewControl* made = GS_ViewControl::clone(withSiblings, newParent, dx, dy);
    // A copy of a master is not a second master: it becomes a follower of the button it was cloned
    // from.
    if (auto* copy = dynamic_cast<GS_View_Button*>(made); copy != nullptr && isMaster) {
        copy->isMaster = false;
        copy->master = this;
    }
    return made;
}

bool GS_View_Button::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    // The Push Only item is checked to match the flag, and choosing it toggles pushOnly in
    // handleMenuCommand.
    viewMan->addMenuItem(0, ownCommand(kPushOnlyItem), "Push Only", nullptr,
                         GS_Menu::checkableFlags(pushOnly != 0), nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t panes = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    // The pane list is filled by whoever handles the offer message, with the current pane passed
    // in so it can be marked.
    sendToHost(kControlBit, GS_Message::kOfferPanes, panes, attachedPane);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addCommandMenuItems(0, ownCommand(kSetActionItem));
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    addButtonActionItems(viewMan->addSubMenu(0, "Button Actions", nullptr, false));
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    addValueToStringMenu(0, menuCommand(kFormatterItem, kOfferCommand));
    // A menu built without its header is part of a larger menu that the caller runs, so it only
    // reports true.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

void GS_View_Button::addButtonActionItems(std::int32_t menu)
{
    GS_ViewControl* root = viewMan->getRootControl();
    if (root == nullptr) return;
    std::vector<View_ButtonAction*> listed;
    // Two actions are the same offer when their names match and so do their providers: by
    // type name for actions that carry it, else by instance name.
    auto sameOffer = [](View_ButtonAction* a, View_ButtonAction* b) {
        if (std::strcmp(a->getActionName(), b->getActionName()) != 0) return false;
        View_AbstractButtonActionProvider* pa = a->getProvider();
        View_AbstractButtonActionProvider* pb = b->getProvider();
        // Two actions without providers are the same offer; one with a provider and one without
        // are different.
        if (pa == nullptr || pb == nullptr) return pa == pb;
        const char* na = a->usesTypeName() ? pa->getActionProviderTypeName() : pa->getActionProviderName();
        const char* nb = a->usesTypeName() ? pb->getActionProviderTypeName() : pb->getActionProviderName();
        return na != nullptr && nb != nullptr && std::strcmp(na, nb) == 0;
    };
    const std::vector<View_ButtonAction*>& attachedActions = getAttachedButtonActions();
    forEachViewControl(root, [&](GS_ViewControl* control) {
        View_AbstractButtonActionProvider* provider = control->getButtonActionProvider();
        // The button's own actions are not offered to it, and neither are those of any control
        // with the same name.
        if (provider == nullptr || std::strcmp(control->getName(), getName()) == 0) return;
        std::vector<View_ButtonAction*> offered;
        provider->getButtonActions(offered);
        for (View_ButtonAction* action : offered) {
            bool seen = false;
            for (View_ButtonAction* earlier : listed) seen = seen || sameOffer(action, earlier);
            // An action matching one already listed is skipped, so each offer appears once, under
            // the first provider that gave it.
            if (seen) continue;
            listed.push_back(action);
            const std::string actionName = action->getActionName();
            // The action's name is set to its action name before the item is added.
            action->setName(actionName.c_str());
            bool held = false;
            for (View_ButtonAction* a : attachedActions) held = held || a == action;
            // Actions already attached to this button are shown checked, and choosing one again
            // detaches it.
            viewMan->addMenuItem(menu, ownCommand(kButtonActionItem), action->getFullName(), nullptr,
                                 held ? GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag : 0u, action);
        }
    });
}

bool GS_View_Button::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Closing the menu without a choice, or a missing item, counts as handled with nothing done.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    const std::int32_t number = item->id.argumentBits();
    if (menuValue == kEditMenuValue) {
        if (kind == kOwnCommand && number == kSetActionItem && item->userData != nullptr) {
            // The chosen named command's code becomes the action code that mouseDown runs.
            actionID = static_cast<std::uint32_t>(static_cast<const GS_Commands::NamedCommand*>(item->userData)->code);
        } else if (kind == kOwnCommand && number == kButtonActionItem && item->userData != nullptr) {
            auto* action = static_cast<View_ButtonAction*>(item->userData);
            const std::vector<View_ButtonAction*>& held = getAttachedButtonActions();
            bool attached = false;
            for (View_ButtonAction* a : held) attached = attached || a == action;
            if (attached) removeButtonAction(action);
            else addButtonAction(action);
        } else if (kind == kOwnCommand && number == kPushOnlyItem) {
            pushOnly = 1 - pushOnly;
        } else if (kind == kOfferCommand && number == 0) {
            // A pane choice replaces the link directly, and a choice with no pane data detaches
            // the pane.
            attachedPane = static_cast<GS_ViewControl*>(item->userData);
            invalidate();
            return true;
        } else if (kind == kOfferCommand && number > 0) {
            // A formatter is changed only when the item names a registered one; otherwise the
            // command goes on to the base class.
            if (GS_ValueToStringObject* chosen = registeredFormatter(item->userData)) {
                ports[0].ValueToString = chosen;
                invalidate();
                return true;
            }
        }
    } else if (menuValue == 0 && kind == kOwnCommand && number >= kVisitItem && number <= kInstallItem) {
        runHelpCommand(number, item);
        // Help items are handled here, except installing, which also goes on to the base class.
        if (number != kInstallItem) return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- the help menu -------------------------------------------------------------------------------

std::optional<std::filesystem::path> GS_View_Button::documentationFolder() const
{
    if (viewMan == nullptr) return std::nullopt;
    const GS_ProcessDescription& names = viewMan->getProcessDescription();
    const SFolderNames folders{GS_STD::fieldText(names.manufacturer), GS_STD::fieldText(names.main),
                               GS_STD::fieldText(names.sub)};
    // Only an existing documentation folder counts, found from the process's manufacturer, main
    // and sub names.
    const auto docs = SFindPluginDirectory(SDirectoryType::Documentation, kLocalDomain, &folders,
                                           SDirectoryMode::ExistingOnly);
    if (!docs) return std::nullopt;
    return std::filesystem::path(docs->string());
}

std::optional<std::filesystem::path> GS_View_Button::findUserGuide() const
{
    const std::optional<std::filesystem::path> docs = documentationFolder();
    if (!docs) return std::nullopt;
    const std::filesystem::path& folder = *docs;
    std::error_code error;
    const std::filesystem::path named =
        folder / (std::string(GS_STD::fieldText(viewMan->getProcessDescription().main)) + " user guide.pdf");
    // The guide named after the product is preferred. Failing that, exactly one file whose name
    // contains "user guide.pdf" must be in the folder; none or several give no guide, and a
    // listing error ends the scan.
    if (std::filesystem::exists(named, error)) return named;
    std::optional<std::filesystem::path> found;
    std::int32_t matches = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().string().find("user guide.pdf") == std::string::npos) continue;
        found = it->path();
        ++matches;
    }
    if (matches != 1) return std::nullopt;
    return found;
}

bool GS_View_Button::runHelpMenu(vec2* where)
{
    viewMan->beginMenu(this, where, 0);
    // The first item names the site without its scheme.
    visitTitle = "Visit " + std::string(makerDomain());
    viewMan->addMenuItem(0, ownCommand(kVisitItem), visitTitle.c_str(), nullptr, 0, nullptr);
    if (findUserGuide()) {
        // This item and "Docs Folder" share one number; the control pointer as item data is what
        // tells runHelpCommand to open the guide instead of the folder.
        viewMan->addMenuItem(0, ownCommand(kDocumentsItem), "User Guide", nullptr, 0, this);
    }
    viewMan->addMenuItem(0, ownCommand(kDocumentsItem), "Docs Folder", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, ownCommand(kForumItem), "Support Forum", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, ownCommand(kTwitterItem), "nolt on Twitter", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, ownCommand(kFacebookItem), "nolt on Facebook", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, ownCommand(kYouTubeItem), "nolt on YouTube", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    // Installing is disabled while a background operation is running.
    viewMan->addMenuItem(0, ownCommand(kInstallItem), "Install Soundset...", nullptr,
                         viewMan->getBackgroundOperationState() ? GS_Menu::kDisabledFlag : 0u, nullptr);
    // The answer is whether an item was chosen; runHelpCommand runs it when the choice comes back
    // through handleMenuCommand.
    return viewMan->runMenu(0, 0) != 0;
}

void GS_View_Button::runHelpCommand(std::int32_t number, GS_MenuItem* item)
{
    switch (number) {
    case kVisitItem: {
        // A button whose name begins with "http" passes its name as the address; otherwise the
        // command runs with no address.
        const bool named = std::strncmp(getName(), "http", 4) == 0;
        viewMan->executeCommand(actionID, named ? getName() : nullptr);
        return;
    }
    // These pages are paths under the maker's site, and each one runs through the button's own
    // action code.
    case kForumItem: viewMan->executeCommand(actionID, makerPage("/forum/viewforum.php?f=31").c_str()); return;
    case kTwitterItem: viewMan->executeCommand(actionID, makerPage("/twitter").c_str()); return;
    case kFacebookItem: viewMan->executeCommand(actionID, makerPage("/facebook").c_str()); return;
    case kYouTubeItem: viewMan->executeCommand(actionID, makerPage("/youtube").c_str()); return;
    case kDocumentsItem: {
        const std::optional<std::filesystem::path> docs = documentationFolder();
        if (!docs) return;
        // Item data is set only on the User Guide item; the guide is looked up again, since the
        // folder can change while the menu is open.
        if (item->userData != nullptr) {
            const std::optional<std::filesystem::path> guide = findUserGuide();
            if (!guide) return;
            // Only a regular file inside the documentation folder is handed to the desktop.
            if (const std::error_code error = gs::plat::openDocument(guide->string(), docs->string()))
                GS_STD::printf("refusing to open '%s' (%s)", guide->string().c_str(), error.message().c_str());
            return;
        }
        try {
            // Showing the folder can throw; the error is logged rather than passed on to the menu
            // handling.
            GS_FilesystemSupport::revealInFinder(boost::filesystem::path(docs->string()), false);
        } catch (const std::exception& e) {
            GS_STD::printf("GS_View_Button: the documentation folder is not shown: %s", e.what());
        }
        return;
    }
    case kInstallItem: GS_ArchiveReceiver::installWithDialog(viewMan); return;
    default: return;
    }
}
