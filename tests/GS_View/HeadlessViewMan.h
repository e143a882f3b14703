#pragma once
// The headless test view manager: a view manager whose drawing context is a software context
// of its own (no window), with the tick's inner state open to tests. Its runMenu stands in for
// the native pop-up menu: a chooser set by the test picks the entry, which is dispatched as the
// platform layer would, and the menu ends.
//
// THREADS: the test's thread, which is the editor's thread.

#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ViewTestRig.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gs::test {

class HeadlessViewMan : public GS_ViewMan {
public:
    // A view manager over `view` with a `width` × `height` software context.
    HeadlessViewMan(GS_View_Interface* view, int width = 1200, int height = 600);
    // The editor's two roots as its start makes them over 400 × 300: the edit root pane
    // "editRootControl" holding the setup root, both visible; answers the setup root.
    GS_ViewControl* buildEditorRoots();

    GS_Context* getContext() override { return context.get(); }
    SoftwareContext& surface() { return *context; }

    void setAbsolutelyNoDrawing(bool on) { absolutelyNoDrawing = on; }
    bool isInTick() const { return inTick; }
    std::int32_t getPresetAutoStep() const { return presetAutoStep; }
    void setPresetAutoStep(std::int32_t steps) { presetAutoStep = steps; }

    // Picks the index of the entry the user chooses from the open menu (0: none).
    using Chooser = std::function<std::int32_t(HeadlessViewMan&)>;
    // Records the table, asks the chooser, dispatches the chosen entry to the menu's control
    // and ends the menu; answers the chosen index.
    std::int32_t runMenu(std::int32_t positionIndex, std::int32_t extra) override;
    // The index of the first entry titled `title` (in menu `menu` when not negative); 0 when
    // none.
    std::int32_t findMenuEntry(const std::string& title, std::int32_t menu = -1) const;
    // A chooser that picks the entry of that title.
    static Chooser choose(std::string title, std::int32_t menu = -1);

    Chooser chooser;                 // none: nothing is chosen
    std::vector<MenuEntry> lastMenu;  // the entries of the last menu run, from index 1
    // The titles of the last menu's entries, in order.
    std::vector<std::string> lastMenuTitles() const;
    // The flags of the last menu's first entry titled `title`; a test failure and 0 when none.
    std::uint32_t lastMenuFlags(const std::string& title) const;
    std::int32_t menusRun = 0;
    bool lastDispatchHandled = false;

    // An in-memory pasteboard: what was copied last, empty at first.
    bool copyTextToClipboard(const char* text) override;
    std::string pasteTextFromClipboard() override { return pasteboard; }

    // A stand-in for the platform's native text field. openTextInput fills `fieldText` with
    // the buffer's text and, unless openTextInputOnce opened it (state 1, with the native
    // overlay set and the field over the target control), makes the state 2; the test types
    // by writing `fieldText`. Return copies it into the buffer (at most buffer size - 1
    // characters) and closes the input, Escape cancels it; closing takes the field away.
    void openTextInput(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData,
                       bool multiLine) override;
    void openTextInputOnce(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData) override;
    void abortTextInput(bool cancelled) override;
    void onTextInputReturn() override;
    void onTextInputEscape() override;
    // The platform's save-preset dialog takes the keys (state 4).
    void showSavePresetDialog()
    {
        textInputState = 4;
        setNativeOverlayActive(true);
    }
    std::string fieldText;
    bool fieldOpen = false;
    bool fieldMultiLine = false;

private:
    std::unique_ptr<SoftwareContext> context;
    std::string pasteboard;
};

// Installs the control factories, makes a headless view manager over `view` (which must
// outlive it) and registers the control types.
std::unique_ptr<HeadlessViewMan> makeHeadlessViewMan(GS_View_Interface* view, int width = 1200, int height = 600);

}  // namespace gs::test
