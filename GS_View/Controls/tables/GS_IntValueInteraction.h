#pragma once
// An interaction over one whole-number field of a table's row.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_IndexDisplayInteraction.h"

#include <cstdint>

class IntValueInteraction : public IndexDisplayInteraction {
public:
    virtual std::int32_t getValue(std::int32_t row) = 0;
    virtual void setValue(std::int32_t row, std::int32_t value) = 0;
    // The value itself unless a subclass maps it to a name index.
    std::int32_t getDisplayValue(std::int32_t row) override { return getValue(row); }
};
