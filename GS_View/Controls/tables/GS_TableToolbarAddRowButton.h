#pragma once
// A tool-bar button drawn inactive while the table's add-new-row line is shown.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_TableToolbarButton.h"

#include <cstdint>

class TableToolbarAddRowButton : public TableToolbarButton {
public:
    using TableToolbarButton::TableToolbarButton;
    void draw(GS_Context* context, std::int32_t state) override;
};
