/*
 * Runs the control-factory installer, then the editor-files installer.
 */
#include "GS_View/Controls/common/GS_EditorInstall.h"

#include "GS_Files/GS_EditorFiles.h"
#include "GS_View/Controls/common/GS_ControlFactories.h"

void installEditor()
{
    installControlFactories();
    installEditorFiles();
}
