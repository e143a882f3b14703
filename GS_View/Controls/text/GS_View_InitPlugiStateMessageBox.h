#pragma once
// The question the init-preset button asks before the instance goes back to its initial
// state: "Load Init Preset?" with "OK" and "Cancel". Confirming runs the given action (the
// info display's init of the plug-in state); cancelling only closes the box.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ModalMessageBox.h"

#include <functional>

class GS_View_InitPlugiStateMessageBox : public GS_View_BaseModalMessageBox {
public:
    GS_View_InitPlugiStateMessageBox(GS_ViewMan* viewMan, std::function<void()> initPluginState);

    // Finishes the box, then runs the init action.
    void onConfirmButtonClicked() override;
    // Both finish the box and log their own name.
    void onAbortButtonClicked() override;
    void onDisagreeButtonClicked() override;

private:
    std::function<void()> initPluginState;
};
