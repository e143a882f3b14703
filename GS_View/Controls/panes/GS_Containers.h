#pragma once
// The controls that hold or inspect other controls, for the units that use several of them:
// the pane, the editor's value field and the tree view each have a unit of their own.
//
// THREADS: the editor's thread.

#include "GS_View/Controls/editor/GS_View_EditMenus.h"
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/Controls/editor/GS_View_TreeGraph.h"
