#pragma once
// A tool-bar button drawn inactive without a delete-all pane, while that pane is visible, or
// without rows.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_TableToolbarButton.h"

#include <cstdint>

class TableToolbarDeleteAllButton : public TableToolbarButton {
public:
    using TableToolbarButton::TableToolbarButton;
    void draw(GS_Context* context, std::int32_t state) override;
};
