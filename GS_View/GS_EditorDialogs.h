#pragma once
// What the view manager owns of the editor's own message boxes and of a platform dialog. A box
// is queued with GS_ViewMan::queueModalMessageBox and a dialog's delegate handed over with
// GS_ViewMan::openDialog; from then on the view manager deletes them (a box when it is done
// or the editor closes, a delegate when the dialog closes or the next one opens).
//
// THREADS: the editor's thread only.

// A message box the view manager shows, one at a time, in the order they were queued.
class GS_View_IModalMessageBox {
public:
    virtual ~GS_View_IModalMessageBox() = default;
};

namespace GS_Dialog {

// The platform's side of a dialog shown over the editor; the view manager owns it while the
// dialog is open.
class Delegate {
public:
    virtual ~Delegate() = default;
};

}  // namespace GS_Dialog
