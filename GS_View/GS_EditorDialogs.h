#pragma once
// What the view manager owns of the editor's own message boxes and of a platform dialog. A box
// is queued with GS_ViewMan::queueModalMessageBox and a dialog's delegate handed over with
// GS_ViewMan::openDialog; from then on the view manager deletes them (a box when it is done
// or the editor closes, a delegate when the dialog closes or the next one opens).
//
// THREADS: the editor's thread only.

// A message box the view manager shows, one at a time, in the order they were queued (see
// GS_ModalMessageBox.h for the boxes themselves).
class GS_View_IModalMessageBox {
public:
    virtual ~GS_View_IModalMessageBox() = default;
    virtual const char* getHeadline() = 0;
    virtual const char* getMessage() = 0;
    virtual const char* getConfirmLabel() = 0;
    virtual const char* getAbortLabel() = 0;
    virtual const char* getDisagreeLabel() = 0;
    // Brings the box up over the dimmed editor, and takes it down again.
    virtual void show() = 0;
    virtual void hide() = 0;
    // Puts the box's controls into the editor when it reaches the front of the queue; false
    // when any is missing (the box is then dropped).
    virtual bool init() = 0;
    // The buttons' commands; each is followed by hideAndFinish.
    virtual void onConfirmButtonClicked() = 0;
    virtual void onAbortButtonClicked() = 0;
    virtual void onDisagreeButtonClicked() = 0;
    virtual void hideAndFinish() = 0;
    virtual const char* getLayoutScript() = 0;
    // A finished box is deleted by the next tick.
    virtual bool isFinished() = 0;
};

namespace GS_Dialog {

// The platform's side of a dialog shown over the editor; the view manager owns it while the
// dialog is open.
class Delegate {
public:
    virtual ~Delegate() = default;
};

}  // namespace GS_Dialog
