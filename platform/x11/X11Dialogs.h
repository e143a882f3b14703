#pragma once
// Alerts and the open panel of a window shown in a host's X11 window, popped up on the display
// itself, beside its menus (X11Menu.h) and in the same way: a popup of the window's presenter
// drawn with our own renderer, the pointer and keyboard held while it is open, and a nested
// loop that reads only the popup's events and runs the main run loop's before-waiting
// observers each time it is about to wait.
//
// An alert is centred over the editor's window and kept on the screen: the style's mark, the
// message in a larger font, the informative text wrapped below it (cut, ending in "…", where
// the screen is too short for it all), and the buttons along the bottom, the first (the
// default: lit, it takes Return) at the right and each next one left of the one before. Both
// texts wrap between words, and inside a word too long for a line (a path: after a '/'), so
// that all of it shows. A button titled "Cancel" takes Escape; a click (press and release on
// it) answers its response.
//
// The open panel is centred the same way: its message, the folder shown, and a list of the
// folder's entries: ".." (up) first, then folders, then files, each in the listing order of
// platform/text; hidden entries (a name starting with a dot) are left out, files the panel may
// not choose are greyed and skipped. Up, Down, Page Up, Page Down, Home and End move the
// selection and scroll the list to it, as the wheel scrolls it; Return or a double click enters
// the selected folder or chooses the selected file; Backspace or Left goes up; Escape or
// "Cancel" cancels; "Open" chooses the selected file, or folder where folders may be chosen
// (the shown folder itself when nothing is selected), and enters a folder otherwise. One path is
// chosen at a time. A folder that cannot be read is a line on standard error and the list stays.
//
// A refused grab, a lost connection, the editor's window going away, the popup taken away by
// another client or any X error closes the popup with a line on standard error: an alert then
// answers kModalResponseAbort and a panel cancels. The loop never outlives its connection.
//
// Thread: the presenter's (the host's GUI thread); the nested loop blocks it until the popup
// closes.

#include "platform/appkit/Alert.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/x11/X11Presenter.h"

#include <string>
#include <vector>

namespace gs::plat::appkit {

class Window;

// While attached, alerts and open panels that no responder answers show on the display of
// the window attached last, until detachX11Dialogs. Attaching a window again replaces its
// presenter.
void attachX11Dialogs(const Window& window, X11Presenter& presenter);
void detachX11Dialogs(const Window& window);

// Where an alert's parts lie, in pixels at `scale`, centred over `over` (root pixels) and kept
// on `screen`.
struct X11AlertLayout {
    PixelRect area;                  // the popup, in root pixels
    std::vector<PixelRect> buttons;  // in the popup, in the order the buttons were added
    std::vector<std::string> messageLines;  // the lines shown of each text
    std::vector<std::string> informativeLines;
};
X11AlertLayout layOutX11Alert(const Alert& alert, double scale, const PixelRect& over, const PixelRect& screen);

// Shows `alert` for `window` on `presenter`'s display until the user answers it.
ModalResponse runX11Alert(const Alert& alert, X11Presenter& presenter, const Window& window);

// Shows `panel` for `window` on `presenter`'s display until the user chooses or cancels.
PanelAnswer runX11OpenPanel(const OpenPanel& panel, X11Presenter& presenter, const Window& window);

}  // namespace gs::plat::appkit
