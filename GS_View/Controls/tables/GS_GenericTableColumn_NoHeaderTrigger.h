#pragma once
// A trigger column without a header line.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_GenericTableColumn_Trigger.h"

class GenericTableColumn_NoHeaderTrigger : public GenericTableColumn_Trigger {
public:
    using GenericTableColumn_Trigger::GenericTableColumn_Trigger;
    const char* getHeaderText() override { return ""; }
};
