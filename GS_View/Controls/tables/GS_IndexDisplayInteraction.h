#pragma once
// An interaction that shows a row as an index into a column's value names.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTableColumnInteraction.h"

#include <cstdint>

class IndexDisplayInteraction : public AbstractTableColumnInteraction {
public:
    virtual std::int32_t getDisplayValue(std::int32_t row) = 0;
};
