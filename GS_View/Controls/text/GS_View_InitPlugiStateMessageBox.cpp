/*
 * A two-button confirmation box shown before the init preset loads. Confirming finishes the box
 * and then runs the action it was given. Aborting or disagreeing only finishes it and logs which
 * button was pressed.
 */
#include "GS_View/Controls/text/GS_View_InitPlugiStateMessageBox.h"

#include "GlimmersetFrame/GS_STD.h"

#include <utility>

GS_View_InitPlugiStateMessageBox::GS_View_InitPlugiStateMessageBox(GS_ViewMan* owner, std::function<void()> action)
    : GS_View_BaseModalMessageBox("Load Init Preset?", "Beware, current setting will be lost!", "OK",
                                  &GS_View_ModalMessageBoxStyle::twoButtons, owner),
      initPluginState(std::move(action))
{
}

void GS_View_InitPlugiStateMessageBox::onConfirmButtonClicked()
{
    // The box is marked finished before the action runs. An empty std::function is skipped,
    // because calling one throws std::bad_function_call.
    markFinished();
    if (initPluginState) initPluginState();
}

void GS_View_InitPlugiStateMessageBox::onAbortButtonClicked()
{
    markFinished();
    GS_STD::printf("onAbortButtonClicked");
}

void GS_View_InitPlugiStateMessageBox::onDisagreeButtonClicked()
{
    markFinished();
    GS_STD::printf("onDisagreeButtonClicked");
}
