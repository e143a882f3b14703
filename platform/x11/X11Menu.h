#pragma once
// Menus of a window shown in a host's X11 window, popped up on the display itself.
//
// Each open menu level is a popup of the window's presenter (a top-level window the window
// manager leaves alone), drawn with our own renderer: the menu's font, titles, check marks,
// separators, disabled items greyed, submenu arrows, item images and the item under the
// pointer highlighted. The root level opens where the menu was asked for (the positioning
// item's row under that point), each submenu beside its item, all kept on the screen.
//
// While a menu is open the presenter's connection holds the pointer and the keyboard, and a
// nested loop reads only that connection's events meant for the popups (the editor's own wait
// for its next pump): a click on an item chooses it (press and release over it, or a release
// after dragging onto it), a press outside or Escape dismisses; Up and Down move the
// highlight, Right and Return open a submenu, Left closes one, Return chooses. Each time the
// loop is about to wait, the main run loop's before-waiting observers run, after the modifier
// state has followed the X events' state (Shift, Control as Command, Alt as Option, Super as
// Control), so items that appear while a modifier is held swap in the open menu. A grab the server refuses,
// a lost connection, the host's window going away, a popup taken away by another client or any
// X error dismisses the menu with a line on standard error; the loop never outlives its
// connection.
//
// Thread: the presenter's (the host's GUI thread); the nested loop blocks it until the menu
// closes.

#include <cstdint>

namespace gs::plat::appkit {

class MenuItem;
class MenuTracking;
class Window;
class X11Presenter;

// Menus shown for `window` (the window of the menu's view or event) pop up on `presenter`'s
// display until detachX11Menus; other windows' menus go to the MenuPresenter as before. Each
// window has one presenter; attaching again replaces it.
void attachX11Menus(const Window& window, X11Presenter& presenter);
void detachX11Menus(const Window& window);

// Shows `tracking`'s menu for `window` on `presenter`'s display until the user chooses or
// dismisses; answers the item chosen, or null.
MenuItem* runX11Menu(MenuTracking& tracking, X11Presenter& presenter, const Window& window);

}  // namespace gs::plat::appkit
