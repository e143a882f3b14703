#pragma once
// The editor's own message boxes: a pane named "ModalMessageBlockerPane" dims the whole editor
// and takes the presses meant for the controls behind it, and a box with a headline, a message
// and one to three buttons sits in its middle. A box's controls come from the GUI Script
// layout of its style, injected into the blocker pane when the box reaches the front of the
// view manager's queue (GS_ViewMan::queueModalMessageBox); its buttons run the commands
// 'mmCC' (confirm), 'mmAC' (abort) and 'mmDC' (disagree).
//
// THREADS: the editor's thread only.

#include "GS_View/GS_EditorDialogs.h"

#include <string>

class GS_ViewMan;
class GS_ViewControl;

// The layout of a box and which of the optional buttons it has.
struct GS_View_ModalMessageBoxStyle {
    bool hasAbortButton;
    bool hasDisagreeButton;
    const char* layoutScript;  // GUI Script text; its box pane's parent is "*placeholder*"

    static const GS_View_ModalMessageBoxStyle oneButton;     // confirm only
    static const GS_View_ModalMessageBoxStyle twoButtons;    // confirm and abort
    static const GS_View_ModalMessageBoxStyle threeButtons;  // confirm, abort and disagree
};

class GS_View_BaseModalMessageBox : public GS_View_IModalMessageBox {
public:
    GS_View_BaseModalMessageBox(const char* headline, const char* message, const char* confirmLabel,
                                const GS_View_ModalMessageBoxStyle* style, GS_ViewMan* viewMan);

    const char* getHeadline() override { return headline.c_str(); }
    const char* getMessage() override { return message.c_str(); }
    const char* getConfirmLabel() override { return confirmLabel.c_str(); }
    const char* getAbortLabel() override { return "Cancel"; }
    const char* getDisagreeLabel() override { return "No"; }
    // Shows the box pane centred on the blocker pane, with the buttons and labels of the
    // style, and the blocker pane above every other top-level control of its layer.
    void show() override;
    // Hides the blocker pane (and with it the box) and takes it out of the top-level list.
    void hide() override;
    // Fetches (or makes) the blocker pane, deletes the box pane an earlier box left there,
    // injects this style's layout and finds its controls by name, giving the labels their
    // texts. Each missing control is logged with "Error! GS_View_BaseModalMessageBox::init
    // can't find <name>"; the result is then false.
    bool init() override;
    void onAbortButtonClicked() override { finished = true; }
    void hideAndFinish() override;
    const char* getLayoutScript() override { return style->layoutScript; }
    bool isFinished() override { return finished; }

protected:
    void markFinished() { finished = true; }
    GS_ViewMan* getViewMan() const { return viewMan; }

private:
    GS_ViewControl* find(const char* name, bool& complete);

    const GS_View_ModalMessageBoxStyle* style;
    std::string headline;
    std::string message;
    std::string confirmLabel;
    GS_ViewMan* viewMan;
    bool finished = false;
    // Found by init; they belong to the control tree.
    GS_ViewControl* blockerPane = nullptr;
    GS_ViewControl* boxPane = nullptr;
    GS_ViewControl* abortButton = nullptr;
    GS_ViewControl* confirmButton = nullptr;
    GS_ViewControl* disagreeButton = nullptr;
    GS_ViewControl* abortLabel = nullptr;
    GS_ViewControl* confirmLabelControl = nullptr;
    GS_ViewControl* disagreeLabel = nullptr;
    GS_ViewControl* headlineLabel = nullptr;
    GS_ViewControl* messageLabel = nullptr;
};

// The handlers the editor's plain boxes share: confirm and abort finish the box, disagree
// does not; each logs its own name.
class GS_View_PlainMessageBox : public GS_View_BaseModalMessageBox {
public:
    using GS_View_BaseModalMessageBox::GS_View_BaseModalMessageBox;
    void onConfirmButtonClicked() override;
    void onAbortButtonClicked() override;
    void onDisagreeButtonClicked() override;
};

// A one-button box with "OK".
class GS_View_SimpleMessageBox : public GS_View_PlainMessageBox {
public:
    GS_View_SimpleMessageBox(GS_ViewMan* viewMan, const char* headline, const char* message);
};

// The engine reset the base latency: headline "Base Latency Reset".
class GS_View_BaseLatencyEmergencyMessageBox : public GS_View_PlainMessageBox {
public:
    explicit GS_View_BaseLatencyEmergencyMessageBox(GS_ViewMan* viewMan);
};

// A wavetable file named by a preset was not found: headline "File Missing", the file's name
// in the message (whole, however long).
class GS_View_WavetableFileMissingMessageBox : public GS_View_PlainMessageBox {
public:
    GS_View_WavetableFileMissingMessageBox(GS_ViewMan* viewMan, const char* fileName);
};
