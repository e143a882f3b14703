/*
 * A view manager for tests that draws into a software context of its own and stands in for the
 * platform's menu, pasteboard and native text field. runMenu records the open menu, asks the
 * test's chooser for an index, dispatches that entry to the menu's control and ends the menu. The
 * text-field methods share textInputState: openTextInputOnce only opens when the state is 0,
 * Return acts in states 1 and 2 and copies fieldText into the caller's buffer, Escape also acts in
 * state 4, and every close goes through abortTextInput, which clears the field, its rectangle and
 * the native overlay.
 */
#include "tests/GS_View/HeadlessViewMan.h"

#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/panes/GS_RootView.h"
#include "GS_View/GS_ViewControl.h"
#include "tests/GS_View/ViewTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gs::test {

// The software context is made together with the base, and getContext hands it out.
HeadlessViewMan::HeadlessViewMan(GS_View_Interface* view, int width, int height)
    : GS_ViewMan(view, nullptr, nullptr), context(makeContext(width, height))
{
}

std::int32_t HeadlessViewMan::runMenu(std::int32_t, std::int32_t)
{
    // The table is copied before dispatch, so lastMenu still holds this menu after endMenu.
    ++menusRun;
    lastMenu = readMenuTable(*this);
    // Without a chooser the choice is 0. An index outside 0 to the item count also becomes 0, and
    // entry 0 is still dispatched.
    std::int32_t index = chooser ? chooser(*this) : 0;
    if (index < 0 || index > getMenuItemCount()) index = 0;
    lastDispatchHandled = dispatchMenuCommand(getMenuControl(), getMenuPosition(), getMenuValue(), index,
                                              const_cast<GS_MenuItem*>(&getMenuItem(index)));
    // The menu is ended after dispatch, so the handler still sees the menu's control, position and
    // value.
    endMenu();
    return index;
}

std::int32_t HeadlessViewMan::findMenuEntry(const std::string& title, std::int32_t menu) const
{
    // Entries are numbered from 1, so 0 can mean that nothing was found.
    for (std::int32_t i = 1; i <= getMenuItemCount(); ++i) {
        const GS_MenuItem& entry = getMenuItem(i);
        if (entry.title != nullptr && title == entry.title &&
            (menu < 0 || static_cast<std::int32_t>(entry.flags & 0xFF) == menu))
            return i;
    }
    return 0;
}

HeadlessViewMan::Chooser HeadlessViewMan::choose(std::string title, std::int32_t menu)
{
    // The title is moved into the lambda, so the chooser still works after the caller's string is
    // gone.
    return [title = std::move(title), menu](HeadlessViewMan& viewMan) { return viewMan.findMenuEntry(title, menu); };
}

std::vector<std::string> HeadlessViewMan::lastMenuTitles() const
{
    std::vector<std::string> titles;
    for (const MenuEntry& entry : lastMenu) titles.push_back(entry.title);
    return titles;
}

std::uint32_t HeadlessViewMan::lastMenuFlags(const std::string& title) const
{
    for (const MenuEntry& entry : lastMenu)
        if (entry.title == title) return entry.flags;
    // A missing title fails the running test but lets it continue with flags 0.
    ADD_FAILURE() << "no entry " << title;
    return 0;
}

bool HeadlessViewMan::copyTextToClipboard(const char* text)
{
    // As the system pasteboard: the earlier content is cleared, null copies nothing.
    if (text == nullptr) return false;
    // Each copy replaces what was held before.
    pasteboard = text;
    return true;
}

void HeadlessViewMan::openTextInput(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData,
                                    bool multiLine)
{
    GS_ViewMan::openTextInput(target, bufferSize, buffer, userData, multiLine);
    // openTextInputOnce sets the state through the base before calling here, so a state of 1 stays
    // as it is and only a fresh open becomes 2.
    if (textInputState == 0) textInputState = 2;
    // A null buffer starts the field empty.
    fieldText = buffer != nullptr ? buffer : "";
    fieldOpen = true;
    fieldMultiLine = multiLine;
}

void HeadlessViewMan::openTextInputOnce(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData)
{
    // While any input is active, whatever its state, a second open is ignored.
    if (textInputState != 0) return;
    GS_ViewMan::openTextInputOnce(target, bufferSize, buffer, userData);
    setNativeOverlayActive(true);
    // The field is placed over the target only when the target is a view control.
    if (auto* control = dynamic_cast<GS_ViewControl*>(target)) setTextInputRect(control->getBounds());
}

void HeadlessViewMan::abortTextInput(bool cancelled)
{
    GS_ViewMan::abortTextInput(cancelled);
    fieldOpen = false;
    // The rectangle is cleared and the overlay dropped after the base call, so the view manager
    // never keeps a stale field.
    setTextInputRect(nullptr);
    setNativeOverlayActive(false);
}

void HeadlessViewMan::onTextInputReturn()
{
    if (textInputState != 1 && textInputState != 2) return;
    if (textInputBuffer != nullptr && textInputBufferSize > 0) {
        // At most bufferSize − 1 characters are copied to leave room for the terminator. With a
        // buffer size of 4 and fieldText "hello", the buffer gets "hel".
        const std::size_t n = std::min(fieldText.size(), static_cast<std::size_t>(textInputBufferSize - 1));
        fieldText.copy(textInputBuffer, n);
        textInputBuffer[n] = '\0';
    }
    // Return closes the input as confirmed, not as cancelled.
    abortTextInput(false);
}

void HeadlessViewMan::onTextInputEscape()
{
    // State 4 is the save-preset dialog: Escape cancels it, but Return does not act on it.
    if (textInputState == 1 || textInputState == 2 || textInputState == 4) abortTextInput(true);
}

std::unique_ptr<HeadlessViewMan> makeHeadlessViewMan(GS_View_Interface* view, int width, int height)
{
    // makeViewManOf builds the object and takes care of the steps around it for this type.
    return makeViewManOf<HeadlessViewMan>(view, width, height);
}

GS_ViewControl* HeadlessViewMan::buildEditorRoots()
{
    GS_Rect bounds{0, 0, 400, 300};
    // The edit root is made through the control factory, so the factories must already be
    // installed, as makeHeadlessViewMan does.
    GS_ViewControl* editRoot = createControl("Pane", &bounds);
    editRoot->setName("editRootControl");
    editRoot->setEditState(0);
    addControl(editRoot, nullptr);
    auto* root = new GS_RootView(this, bounds);
    // The setup root joins on all layers before it is made visible, and setupRoot is set to it so
    // the view manager can find it.
    editRoot->addChildControl(root, kAllLayers, true);
    setupRoot = root;
    editRoot->setVisible(true, kAllLayers, true);
    root->setVisible(true, kAllLayers, false);
    return root;
}

}  // namespace gs::test
