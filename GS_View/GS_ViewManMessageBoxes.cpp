// The editor's message boxes (their three layouts, the boxes, the blocker pane and the queue
// the tick serves) and the view manager's plain hooks for the platform's dialogs.

#include "GS_View/GS_ModalMessageBox.h"

#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstdint>
#include <utility>

namespace {

// The blocker pane's name is the only link to it: getModalMessageBlockerPane gives the pane this
// name, init and hide look it up by it, and init passes it to injectScriptText as the parent for
// the box pane.
constexpr char kBlockerName[] = "ModalMessageBlockerPane";
// The layer is not 0, and show and hide rely on that. Only a pane whose layer is not 0 is taken
// out of the top-level list and put back in, which is how it comes to be drawn above its layer.
constexpr std::int32_t kBlockerZLayer = 40;

// The layouts. Bounds are relative to the parent; the box pane's parent is replaced by the
// blocker pane's name when the layout is injected. The labels' texts are placeholders that
// init replaces. Every layout wraps its message within the message label: a message
// longer than a line would otherwise be cut at the label's edge.
constexpr char kOneButtonLayout[] = R"(
CONTROL type='Pane' name='ModalMessageBoxPane' bounds='168.00 98.00 290.00 220.00' parent='*placeholder*'
PROPERTY control='ModalMessageBoxPane' name='colours' id='0' value='grey40'
PROPERTY control='ModalMessageBoxPane' name='BlendMode' id='0' value='normal'
PROPERTY control='ModalMessageBoxPane' name='Radius' id='0' value='12.00'
PROPERTY control='ModalMessageBoxPane' name='isAboveOverlays' id='0' value='NO'
CONTROL type='Pane' name='Pane 5891' bounds='0.00 0.00 290.00 34.00' parent='ModalMessageBoxPane'
PROPERTY control='Pane 5891' name='colours' id='0' value='orange'
PROPERTY control='Pane 5891' name='BlendMode' id='0' value='normal'
PROPERTY control='Pane 5891' name='Radius' id='0' value='12.00'
PROPERTY control='Pane 5891' name='isAboveOverlays' id='0' value='NO'
CONTROL type='Label' name='ModalMessageHeadlineLabel' bounds='10.00 2.00 270.00 30.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageHeadlineLabel' name='colours' id='1' value='white'
PROPERTY control='ModalMessageHeadlineLabel' name='FontSize' id='0' value='18.00'
PROPERTY control='ModalMessageHeadlineLabel' name='labeltext' id='0' value='headline'
CONTROL type='Label' name='ModalMessageMessageLabel' bounds='15.00 56.00 265.00 115.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageMessageLabel' name='colours' id='1' value='white'
PROPERTY control='ModalMessageMessageLabel' name='FontSize' id='0' value='12.00'
PROPERTY control='ModalMessageMessageLabel' name='FontAlignment' id='0' value='left'
PROPERTY control='ModalMessageMessageLabel' name='FontVAlignment' id='0' value='top'
PROPERTY control='ModalMessageMessageLabel' name='fitTextToRect' id='0' value='YES'
PROPERTY control='ModalMessageMessageLabel' name='labeltext' id='0' value='this is an important message'
CONTROL type='Button On-Off' name='ModalMessageConfirmButton' bounds='75.00 180.00 140.00 30.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageConfirmButton' name='colours' id='0' value='greyA0'
PROPERTY control='ModalMessageConfirmButton' name='ActionID' id='0' value='6D6D4343'
CONTROL type='Label' name='ModalMessageConfirmLabel' bounds='22.00 5.00 96.00 20.00' parent='ModalMessageConfirmButton'
PROPERTY control='ModalMessageConfirmLabel' name='colours' id='1' value='trans white'
PROPERTY control='ModalMessageConfirmLabel' name='FontSize' id='0' value='14.00'
PROPERTY control='ModalMessageConfirmLabel' name='parentLabel' id='0' value='YES'
PROPERTY control='ModalMessageConfirmLabel' name='clickThrough' id='0' value='YES'
PROPERTY control='ModalMessageConfirmLabel' name='labeltext' id='0' value='OK'
)";

// The two-button layout has an abort button on the left and a confirm button on the right, but no
// disagree button. The style that uses it must therefore leave the disagree flag off, or init
// would report a missing control.
constexpr char kTwoButtonLayout[] = R"(
CONTROL type='Pane' name='ModalMessageBoxPane' bounds='96.00 77.00 290.00 220.00' parent='*placeholder*'
PROPERTY control='ModalMessageBoxPane' name='colours' id='0' value='grey40'
PROPERTY control='ModalMessageBoxPane' name='BlendMode' id='0' value='normal'
PROPERTY control='ModalMessageBoxPane' name='Radius' id='0' value='12.00'
PROPERTY control='ModalMessageBoxPane' name='isAboveOverlays' id='0' value='NO'
CONTROL type='Pane' name='Pane 5891' bounds='0.00 0.00 290.00 40.00' parent='ModalMessageBoxPane'
PROPERTY control='Pane 5891' name='colours' id='0' value='orange'
PROPERTY control='Pane 5891' name='BlendMode' id='0' value='normal'
PROPERTY control='Pane 5891' name='Radius' id='0' value='12.00'
PROPERTY control='Pane 5891' name='isAboveOverlays' id='0' value='NO'
CONTROL type='Label' name='ModalMessageHeadlineLabel' bounds='10.00 5.00 270.00 30.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageHeadlineLabel' name='colours' id='1' value='white'
PROPERTY control='ModalMessageHeadlineLabel' name='FontSize' id='0' value='18.00'
PROPERTY control='ModalMessageHeadlineLabel' name='labeltext' id='0' value='headline'
CONTROL type='Label' name='ModalMessageMessageLabel' bounds='15.00 51.00 260.00 110.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageMessageLabel' name='colours' id='1' value='orange'
PROPERTY control='ModalMessageMessageLabel' name='FontSize' id='0' value='12.00'
PROPERTY control='ModalMessageMessageLabel' name='FontAlignment' id='0' value='left'
PROPERTY control='ModalMessageMessageLabel' name='FontVAlignment' id='0' value='top'
PROPERTY control='ModalMessageMessageLabel' name='fitTextToRect' id='0' value='YES'
PROPERTY control='ModalMessageMessageLabel' name='labeltext' id='0' value='this is an important message'
CONTROL type='Button On-Off' name='ModalMessageAbortButton' bounds='10.00 180.00 160.00 30.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageAbortButton' name='colours' id='0' value='orange'
PROPERTY control='ModalMessageAbortButton' name='ActionID' id='0' value='6D6D4143'
CONTROL type='Label' name='ModalMessageAbortLabel' bounds='5.00 5.00 150.00 20.00' parent='ModalMessageAbortButton'
PROPERTY control='ModalMessageAbortLabel' name='colours' id='1' value='orange'
PROPERTY control='ModalMessageAbortLabel' name='FontSize' id='0' value='14.00'
PROPERTY control='ModalMessageAbortLabel' name='parentLabel' id='0' value='YES'
PROPERTY control='ModalMessageAbortLabel' name='clickThrough' id='0' value='YES'
PROPERTY control='ModalMessageAbortLabel' name='labeltext' id='0' value='Cancel'
CONTROL type='Button On-Off' name='ModalMessageConfirmButton' bounds='180.00 180.00 100.00 30.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageConfirmButton' name='colours' id='0' value='greyA0'
PROPERTY control='ModalMessageConfirmButton' name='ActionID' id='0' value='6D6D4343'
CONTROL type='Label' name='ModalMessageConfirmLabel' bounds='2.00 5.00 96.00 20.00' parent='ModalMessageConfirmButton'
PROPERTY control='ModalMessageConfirmLabel' name='colours' id='1' value='trans white'
PROPERTY control='ModalMessageConfirmLabel' name='FontSize' id='0' value='14.00'
PROPERTY control='ModalMessageConfirmLabel' name='parentLabel' id='0' value='YES'
PROPERTY control='ModalMessageConfirmLabel' name='clickThrough' id='0' value='YES'
PROPERTY control='ModalMessageConfirmLabel' name='labeltext' id='0' value='Yes'
)";

// The button labelled "Abort" carries 'mmDC' and the one labelled "No" 'mmAC'.
constexpr char kThreeButtonLayout[] = R"(
CONTROL type='Pane' name='ModalMessageBoxPane' bounds='342.00 153.00 298.00 226.00' parent='*placeholder*'
PROPERTY control='ModalMessageBoxPane' name='colours' id='0' value='defaultBackground'
PROPERTY control='ModalMessageBoxPane' name='colours' id='1' value='defaultBorder'
PROPERTY control='ModalMessageBoxPane' name='BlendMode' id='0' value='normal'
PROPERTY control='ModalMessageBoxPane' name='Radius' id='0' value='12.00'
PROPERTY control='ModalMessageBoxPane' name='isAboveOverlays' id='0' value='NO'
CONTROL type='Label' name='ModalMessageHeadlineLabel' bounds='10.00 7.00 277.00 26.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageHeadlineLabel' name='colours' id='1' value='defaultText'
PROPERTY control='ModalMessageHeadlineLabel' name='labeltext' id='0' value='headline'
CONTROL type='Label' name='ModalMessageMessageLabel' bounds='10.00 46.00 277.00 98.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageMessageLabel' name='colours' id='1' value='defaultText'
PROPERTY control='ModalMessageMessageLabel' name='fitTextToRect' id='0' value='YES'
PROPERTY control='ModalMessageMessageLabel' name='labeltext' id='0' value='this is an important message'
CONTROL type='Button On-Off' name='ModalMessageAbortButton' bounds='19.00 164.00 86.00 40.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageAbortButton' name='ActionID' id='0' value='6D6D4443'
CONTROL type='Label' name='ModalMessageAbortLabel' bounds='6.00 7.00 74.00 25.00' parent='ModalMessageAbortButton'
PROPERTY control='ModalMessageAbortLabel' name='colours' id='1' value='defaultText'
PROPERTY control='ModalMessageAbortLabel' name='parentLabel' id='0' value='YES'
PROPERTY control='ModalMessageAbortLabel' name='clickThrough' id='0' value='YES'
PROPERTY control='ModalMessageAbortLabel' name='labeltext' id='0' value='Abort'
CONTROL type='Button On-Off' name='ModalMessageDisagreeButton' bounds='115.00 164.00 78.00 41.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageDisagreeButton' name='ActionID' id='0' value='6D6D4143'
CONTROL type='Label' name='ModalMessageDisagreeLabel' bounds='4.00 6.00 70.00 28.00' parent='ModalMessageDisagreeButton'
PROPERTY control='ModalMessageDisagreeLabel' name='colours' id='1' value='defaultText'
PROPERTY control='ModalMessageDisagreeLabel' name='parentLabel' id='0' value='YES'
PROPERTY control='ModalMessageDisagreeLabel' name='clickThrough' id='0' value='YES'
PROPERTY control='ModalMessageDisagreeLabel' name='labeltext' id='0' value='No'
CONTROL type='Button On-Off' name='ModalMessageConfirmButton' bounds='202.00 163.00 82.00 42.00' parent='ModalMessageBoxPane'
PROPERTY control='ModalMessageConfirmButton' name='ActionID' id='0' value='6D6D4343'
CONTROL type='Label' name='ModalMessageConfirmLabel' bounds='4.00 5.00 76.00 33.00' parent='ModalMessageConfirmButton'
PROPERTY control='ModalMessageConfirmLabel' name='colours' id='1' value='defaultText'
PROPERTY control='ModalMessageConfirmLabel' name='parentLabel' id='0' value='YES'
PROPERTY control='ModalMessageConfirmLabel' name='clickThrough' id='0' value='YES'
PROPERTY control='ModalMessageConfirmLabel' name='labeltext' id='0' value='Yes'
)";

// find can return null for a control the layout lacks, so each showControl call in show has to
// tolerate null.
void showControl(GS_ViewControl* control)
{
    // Passing false as the last argument matches every other setVisible call in this file, so all
    // visibility changes made here behave the same way.
    if (control != nullptr) control->setVisible(true, GS_ViewControl::kAllLayers, false);
}

}  // namespace

// oneButton is also the fallback when the box's constructor gets a null style. It sets neither
// flag, so init looks up only the confirm button and the three labels.
const GS_View_ModalMessageBoxStyle GS_View_ModalMessageBoxStyle::oneButton{false, false, kOneButtonLayout};
// twoButtons sets the first flag only, which matches its layout: an abort and a confirm button,
// with no disagree button.
const GS_View_ModalMessageBoxStyle GS_View_ModalMessageBoxStyle::twoButtons{true, false, kTwoButtonLayout};
// threeButtons sets both flags, so init and show also handle the abort and disagree buttons and
// their labels.
const GS_View_ModalMessageBoxStyle GS_View_ModalMessageBoxStyle::threeButtons{true, true, kThreeButtonLayout};

// --- the base box ----------------------------------------------------------------------------------

GS_View_BaseModalMessageBox::GS_View_BaseModalMessageBox(const char* headlineText, const char* messageText,
                                                         const char* confirmText,
                                                         const GS_View_ModalMessageBoxStyle* boxStyle,
                                                         GS_ViewMan* owner)
    : style(boxStyle != nullptr ? boxStyle : &GS_View_ModalMessageBoxStyle::oneButton),
      headline(headlineText != nullptr ? headlineText : ""),
      message(messageText != nullptr ? messageText : ""),
      confirmLabel(confirmText != nullptr ? confirmText : ""),
      viewMan(owner)
{
}

// find never sets complete to true. One miss among many lookups therefore leaves init returning
// false, while each lookup still runs and logs its own miss.
GS_ViewControl* GS_View_BaseModalMessageBox::find(const char* name, bool& complete)
{
    GS_ViewControl* found = findControlNamed(viewMan, name);
    if (found == nullptr) {
        GS_STD::printf("Error! GS_View_BaseModalMessageBox::init can't find %s", name);
        complete = false;
    }
    return found;
}

// init must run before show, and it runs again for every box taken off the queue. It rebuilds the
// box pane from the layout text, finds the controls by their fixed names and writes the texts into
// the labels.
bool GS_View_BaseModalMessageBox::init()
{
    bool complete = true;
    // The call makes sure the blocker pane exists. Its return value is not kept because the next
    // line looks the pane up by name anyway.
    if (viewMan != nullptr) viewMan->getModalMessageBlockerPane();
    // The pane is missing when there is no root control or the root has no child to size it from.
    // In that case no layout is injected, and the lookups below fail and are logged.
    if (GS_ViewControl* blocker = findControlNamed(viewMan, kBlockerName)) {
        blockerPane = blocker;
        // The pane of an earlier box is no longer reachable once this layout is in: it goes.
        if (GS_ViewControl* old = findControlNamed(viewMan, "ModalMessageBoxPane")) {
            old->detach();
            delete old;
        }
        // Every box is built under the blocker pane, so showing the blocker together with its box
        // covers the rest of the view.
        viewMan->injectScriptText(getLayoutScript(), 0, kBlockerName);
    } else {
        complete = false;
    }
    // These lookups run even when the blocker was missing. Each miss is logged and leaves its
    // member null, and the null checks in show and in the setText calls below depend on that.
    boxPane = find("ModalMessageBoxPane", complete);
    if (style->hasAbortButton) {
        abortButton = find("ModalMessageAbortButton", complete);
        abortLabel = find("ModalMessageAbortLabel", complete);
    }
    confirmButton = find("ModalMessageConfirmButton", complete);
    if (style->hasDisagreeButton) {
        disagreeButton = find("ModalMessageDisagreeButton", complete);
        disagreeLabel = find("ModalMessageDisagreeLabel", complete);
    }
    confirmLabelControl = find("ModalMessageConfirmLabel", complete);
    headlineLabel = find("ModalMessageHeadlineLabel", complete);
    messageLabel = find("ModalMessageMessageLabel", complete);
    // The abort and disagree labels are filled only when they were found. The texts come from the
    // getters, so a subclass can change them without touching the layout.
    if (abortLabel != nullptr) abortLabel->setText(getAbortLabel());
    if (disagreeLabel != nullptr) disagreeLabel->setText(getDisagreeLabel());
    if (confirmLabelControl != nullptr) confirmLabelControl->setText(getConfirmLabel());
    if (headlineLabel != nullptr) headlineLabel->setText(getHeadline());
    if (messageLabel != nullptr) messageLabel->setText(getMessage());
    return complete;
}

// show puts the box pane at the centre of the blocker. For example, with blocker bounds 0, 0, 800,
// 600 and a 290 by 220 box, the move goes to 400 − 145 = 255 and 300 − 110 = 190.
void GS_View_BaseModalMessageBox::show()
{
    // If init failed to find the blocker or the box pane, nothing is shown, and the box stays
    // queued on screen until something finishes it.
    if (blockerPane == nullptr || boxPane == nullptr || viewMan == nullptr) return;
    showControl(boxPane);
    const GS_Rect blocker = *blockerPane->getBounds();
    const GS_Rect box = *boxPane->getBounds();
    boxPane->moveTo({blocker.x + blocker.width / 2 - box.width / 2, blocker.y + blocker.height / 2 - box.height / 2},
                    false);
    showControl(confirmButton);
    showControl(confirmLabelControl);
    showControl(headlineLabel);
    showControl(messageLabel);
    if (style->hasAbortButton) {
        showControl(abortButton);
        showControl(abortLabel);
    }
    if (style->hasDisagreeButton) {
        showControl(disagreeLabel);
        showControl(disagreeButton);
    }
    // The blocker is made visible after its children, so one visibility change shows the whole
    // finished box.
    showControl(blockerPane);
    // Back into the top-level list, so that it is drawn above the rest of its layer.
    if (blockerPane->getZLayer() != 0) {
        // Removing the pane and adding it again moves it to the end of the top-level list. This
        // holds even when show is called twice in a row.
        viewMan->setTopLevelControl(blockerPane, false, false);
        viewMan->setTopLevelControl(blockerPane, true, false);
    }
}

void GS_View_BaseModalMessageBox::hide()
{
    // Looked up again: a script loaded meanwhile may have replaced the tree.
    GS_ViewControl* blocker = findControlNamed(viewMan, kBlockerName);
    // Without a blocker there is nothing to hide. hideAndFinish still marks the box finished, so
    // the queue moves on.
    if (blocker == nullptr) return;
    blocker->setVisible(false, GS_ViewControl::kAllLayers, false);
    // This undoes the top-level entry that show added, so a hidden blocker is no longer drawn
    // above its layer.
    if (blocker->getZLayer() != 0) viewMan->setTopLevelControl(blocker, false, false);
}

// Once finished is set, the next serveMessageBoxQueue deletes the box and can show the next one in
// the same tick.
void GS_View_BaseModalMessageBox::hideAndFinish()
{
    hide();
    finished = true;
}

// --- the editor's boxes ------------------------------------------------------------------------------

void GS_View_PlainMessageBox::onConfirmButtonClicked()
{
    // Confirm and abort both end the box through markFinished, while disagree only logs.
    // runMessageBoxCommand calls hideAndFinish after any of the three, so every button ends the
    // box.
    markFinished();
    GS_STD::printf("onConfirmButtonClicked");
}

void GS_View_PlainMessageBox::onAbortButtonClicked()
{
    markFinished();
    GS_STD::printf("onAbortButtonClicked");
}

void GS_View_PlainMessageBox::onDisagreeButtonClicked() { GS_STD::printf("onDisagreeButtonClicked"); }

// The box has one OK button, with the headline and message given by the caller.
GS_View_SimpleMessageBox::GS_View_SimpleMessageBox(GS_ViewMan* owner, const char* headlineText, const char* messageText)
    : GS_View_PlainMessageBox(headlineText, messageText, "OK", &GS_View_ModalMessageBoxStyle::oneButton, owner)
{
}

// Both texts are fixed, and the box has one OK button.
GS_View_BaseLatencyEmergencyMessageBox::GS_View_BaseLatencyEmergencyMessageBox(GS_ViewMan* owner)
    : GS_View_PlainMessageBox("Base Latency Reset",
                              "'Base Latency' was reset to the default setting of '16 samples' due to your host "
                              "sending irregular buffer sizes.\n\nFor more information refer to the manual section "
                              "Configuration > Audio > Base Latency\n",
                              "OK", &GS_View_ModalMessageBoxStyle::oneButton, owner)
{
}

namespace {

// A null file name becomes an empty name between the quotes, so the message is always built.
std::string wavetableMessage(const char* fileName)
{
    return std::string("Wavetable file '") + (fileName != nullptr ? fileName : "") +
           "' could not be found in preset or wavetable directory. Maybe it was moved or renamed.\nPlease check "
           "wavetable settings.";
}

}  // namespace

// The built string lasts only until this constructor's base initializer finishes, so the base must
// keep its own copy of the message text.
GS_View_WavetableFileMissingMessageBox::GS_View_WavetableFileMissingMessageBox(GS_ViewMan* owner, const char* fileName)
    : GS_View_PlainMessageBox("File Missing", wavetableMessage(fileName).c_str(), "OK",
                              &GS_View_ModalMessageBoxStyle::oneButton, owner)
{
}

// --- the view manager's side ----------------------------------------------------------------------

GS_ViewControl* GS_ViewMan::getModalMessageBlockerPane()
{
    // Without a root control there is nowhere to attach a blocker, so the result is null and init
    // reports an incomplete box.
    if (rootControl == nullptr) return nullptr;
    // Repeated calls reuse the pane that was already made, so the tree holds at most one pane with
    // this name.
    if (GS_ViewControl* found = findControlNamed(this, kBlockerName)) return found;
    GS_ViewControl* first = rootControl->firstChildControl();
    if (first == nullptr) return nullptr;
    // The blocker takes the bounds of the root's first child, so it covers the area that child
    // occupies.
    const GS_Rect bounds = *first->getBounds();
    GS_ViewControl* pane = createControl("Pane", &bounds);
    if (pane == nullptr) return nullptr;
    // Part of the editor, never of the skin: not written into a saved script.
    pane->setScriptOwnership(false, true, false);
    pane->setEditMode(false);
    // hideOnInit is set to "YES". Together with the explicit hide below, this keeps the pane out
    // of sight until a box calls show.
    pane->setProperty("hideOnInit", 0, "YES");
    pane->setColour(findColour("trans black"), 0);
    pane->setZLayer(kBlockerZLayer);
    pane->setName(kBlockerName);
    // The pane is added to the root while visible and hidden right after, so the root gets the
    // whole pane before any box is injected into it.
    rootControl->addChildControl(pane, GS_ViewControl::kAllLayers, false);
    pane->setVisible(false, GS_ViewControl::kAllLayers, false);
    // Invalidating the root makes the root redraw with the new child.
    rootControl->invalidate();
    return pane;
}

// The queue takes the box over and deletes it only through serveMessageBoxQueue. A null box is
// ignored.
void GS_ViewMan::queueModalMessageBox(GS_View_IModalMessageBox* box)
{
    if (box != nullptr) messageBoxQueue.emplace_back(box);
}

// Boxes appear one at a time in the order they were queued. For example, with A and B queued: tick
// 1 inits and shows A; a click finishes A; the next tick deletes A and inits and shows B.
void GS_ViewMan::serveMessageBoxQueue()
{
    // A finished box is released here, at the start of the tick, rather than inside the click
    // handler that finished it.
    if (messageBoxOnScreen && messageBoxOnScreen->isFinished()) messageBoxOnScreen.reset();
    if (messageBoxOnScreen || messageBoxQueue.empty()) return;
    messageBoxOnScreen = std::move(messageBoxQueue.front());
    messageBoxQueue.pop_front();
    // A box whose init fails is deleted at once without being shown. The next box then waits for
    // the following tick.
    if (messageBoxOnScreen->init()) messageBoxOnScreen->show();
    else messageBoxOnScreen.reset();
}

// Button 0 means confirm and 1 means abort; any other value is taken as disagree.
void GS_ViewMan::runMessageBoxCommand(std::int32_t button)
{
    // A box already finished waits only for the next tick to delete it.
    GS_View_IModalMessageBox* box = messageBoxOnScreen.get();
    // A finished box has already been hidden, so a second click before the next tick reaches no
    // handler.
    if (box == nullptr || box->isFinished()) return;
    if (button == 0) box->onConfirmButtonClicked();
    else if (button == 1) box->onAbortButtonClicked();
    else box->onDisagreeButtonClicked();
    // hideAndFinish runs after the handler, so the box ends whichever button was pressed.
    box->hideAndFinish();
}

// The second argument is ignored. The value is kept in presetDialogValue and also passed to the
// editor as unsigned, so −1 arrives as 2^64 − 1.
void GS_ViewMan::openSavePresetDialog(const char* moduleName, const char*, std::int32_t value)
{
    presetDialogValue = value;
    if (editorInterface != nullptr) editorInterface->selectModuleAs(moduleName, static_cast<std::uint64_t>(value));
}

// Only a platform view manager can put the question to the user; without one the file is
// kept, and the save says why it stopped.
std::int32_t GS_ViewMan::confirmOverwrite(const std::filesystem::path& target)
{
    // The path is printed through string() and c_str(), so the message shows the target's narrow
    // form.
    GS_STD::printf("save: '%s' exists and this editor has no alert to ask before replacing it; kept",
                   target.string().c_str());
    return 0;
}

// nullopt means no safe view size is known here.
std::optional<vec2> GS_ViewMan::getSafeViewSize() { return std::nullopt; }

// The manager takes the delegate over. An earlier delegate is released by the reset, and the same
// pointer is handed back to the caller.
GS_Dialog::Delegate* GS_ViewMan::openDialog(GS_Dialog::Delegate* delegate)
{
    dialogDelegate.reset(delegate);
    return delegate;
}

// Closing releases the held delegate. Calling it with none held does nothing.
void GS_ViewMan::closeDialog() { dialogDelegate.reset(); }
