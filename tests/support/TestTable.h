#pragma once
// A table control type for tests and benchmarks: "TestTable", over rows of one float value
// and one mode each. Its columns: "Del" (a trigger that deletes the row), "Value" (a value
// slider), "Num" (the value as text) and "Mode" (the mode's name); its tool bar: "Add"
// (appends a row at the default), "Clear" (spaced; deletes every row) and "Reset" (the
// selected row back to its default). It offers the table's page actions.
//
// A row whose value is no number holds no value ("-"). Drags move the value over lo..hi with
// sensitivity 0.25 on the vertical axis, finely with Shift.
//
// The type is registered only by tests (registerTestTableType); GUI Scripts place it as
//   CONTROL type='TestTable' name='T1' bounds='0 0 100 100' ...
//
// THREADS: the editor's thread.

#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"
#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gs::test {

class TestTable : public GS_View_AbstractTableControl {
public:
    static constexpr const char* kTypeName = "TestTable";
    static constexpr float kSensitivity = 0.25f;
    // The column ids: the value columns share one, so a press on either drags the value.
    enum ColumnId : std::int32_t { kDeleteId = 1, kValueId = 2, kModeId = 3 };

    TestTable(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override { return kTypeName; }
    std::int32_t getNumRows() override { return static_cast<std::int32_t>(values.size()); }
    void updateRows() override { ++rowUpdates; }

    // `count` rows of value `value` and mode 0.
    void setRows(std::int32_t count, float value);

    std::vector<float> values;
    std::vector<std::int32_t> modes;
    float lo = 0;
    float hi = 1;
    float defaultValue = 0.5f;
    std::int32_t rowUpdates = 0;

private:
    // The tool bar's interactions: the buttons keep none, so the table does.
    struct ToolbarParts {
        std::vector<std::unique_ptr<AbstractTriggerColumnInteraction>> actions;
        std::vector<TableToolbarButton*> buttons;
    };
    static ToolbarParts makeToolbar();
    TestTable(GS_ViewMan* viewMan, const GS_Rect& bounds, ToolbarParts parts);

    std::vector<std::unique_ptr<AbstractTriggerColumnInteraction>> toolbarActions;
};

// Adds the "TestTable" row to the process's control registry when it has none.
void registerTestTableType();

}  // namespace gs::test
