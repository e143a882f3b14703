#include "tests/support/TestTable.h"

#include "GS_View/Controls/tables/GS_DragFloatValueInteraction.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_Enum.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_FloatValueDisplay.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_FloatValueSlider.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_Trigger.h"
#include "GS_View/Controls/tables/GS_IndexDisplayInteraction.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/support/TestProbe.h"

#include <cmath>
#include <functional>
#include <utility>

namespace gs::test {

namespace {

const FixedString32 kModeNames[] = {"off", "on", "auto"};

// A trigger that runs `action` on its table with the row (or selected line) it was pressed on.
class TestTrigger : public AbstractTriggerColumnInteraction {
public:
    explicit TestTrigger(std::function<void(TestTable&, std::int32_t)> action) : run(std::move(action)) {}
    bool onMouseDown(const vec2*, std::uint32_t, std::int32_t at) override
    {
        if (table != nullptr) run(*static_cast<TestTable*>(table), at);
        return true;
    }

private:
    std::function<void(TestTable&, std::int32_t)> run;
};

class TestValueDrag : public DragFloatValueInteraction {
public:
    explicit TestValueDrag(TestTable* owner) : rows(owner)
    {
        sensitivity = TestTable::kSensitivity;
        axis = 0;
    }
    bool onMouseDown(const vec2*, std::uint32_t modifiers, std::int32_t at) override
    {
        minimum = getMinimum(at);
        maximum = getMaximum(at);
        range = maximum - minimum;
        defaultValue = getDefault(at);
        fine = (modifiers & GS_Modifiers::kShift) != 0;
        return true;
    }
    bool isRowEmpty(std::int32_t at) override
    {
        return at < 0 || at >= rows->getNumRows() || std::isnan(rows->values[static_cast<std::size_t>(at)]);
    }
    float getValue(std::int32_t at) override { return isRowEmpty(at) ? 0 : rows->values[static_cast<std::size_t>(at)]; }
    void setValue(std::int32_t at, float value) override
    {
        if (at >= 0 && at < rows->getNumRows()) rows->values[static_cast<std::size_t>(at)] = value;
    }
    float getMinimum(std::int32_t) override { return rows->lo; }
    float getMaximum(std::int32_t) override { return rows->hi; }
    float getDefault(std::int32_t) override { return rows->defaultValue; }

private:
    TestTable* rows;
};

class TestModeDisplay : public IndexDisplayInteraction {
public:
    explicit TestModeDisplay(TestTable* owner) : rows(owner) {}
    std::int32_t getDisplayValue(std::int32_t at) override
    {
        return at >= 0 && at < static_cast<std::int32_t>(rows->modes.size()) ? rows->modes[static_cast<std::size_t>(at)] : -1;
    }
    bool onMouseDown(const vec2*, std::uint32_t, std::int32_t at) override
    {
        if (at >= 0 && at < static_cast<std::int32_t>(rows->modes.size())) {
            auto& mode = rows->modes[static_cast<std::size_t>(at)];
            mode = (mode + 1) % static_cast<std::int32_t>(std::size(kModeNames));
        }
        return false;
    }
    bool onMouseDrag(const vec2*, const vec2*) override { return false; }
    void onMouseUp(const vec2*) override {}

private:
    TestTable* rows;
};

void eraseRow(TestTable& table, std::int32_t at)
{
    if (at < 0 || at >= table.getNumRows()) return;
    table.values.erase(table.values.begin() + at);
    table.modes.erase(table.modes.begin() + at);
    table.rowsChangedForward();
}

void appendRow(TestTable& table, std::int32_t)
{
    table.values.push_back(table.defaultValue);
    table.modes.push_back(0);
    table.rowsChangedForward();
}

void clearRows(TestTable& table, std::int32_t)
{
    table.values.clear();
    table.modes.clear();
    table.rowsChangedForward();
}

void resetSelectedRow(TestTable& table, std::int32_t line)
{
    const std::int32_t at = line < 0 ? -1 : table.getRowIndex(line);
    if (at >= 0 && at < table.getNumRows()) table.values[static_cast<std::size_t>(at)] = table.defaultValue;
}

std::vector<AbstractTableColumn*> testColumns(TestTable* table)
{
    return {new GenericTableColumn_Trigger("Del", 1, TestTable::kDeleteId,
                                           new TestTrigger(&eraseRow), "Delete"),
            new GenericTableColumn_FloatValueSlider("Value", 1, TestTable::kValueId, new TestValueDrag(table)),
            new GenericTableColumn_FloatValueDisplay("Num", 2, TestTable::kValueId, new TestValueDrag(table)),
            new GenericTableColumn_Enum("Mode", 0, TestTable::kModeId, new TestModeDisplay(table), kModeNames,
                                        static_cast<std::int32_t>(std::size(kModeNames)))};
}

}  // namespace

TestTable::ToolbarParts TestTable::makeToolbar()
{
    ToolbarParts parts;
    parts.actions.push_back(std::make_unique<TestTrigger>(&appendRow));
    parts.actions.push_back(std::make_unique<TestTrigger>(&clearRows));
    parts.actions.push_back(std::make_unique<TestTrigger>(&resetSelectedRow));
    parts.buttons = {new TableToolbarButton("Add", parts.actions[0].get(), false),
                     new TableToolbarButton("Clear", parts.actions[1].get(), true),
                     new TableToolbarButton("Reset", parts.actions[2].get(), false)};
    return parts;
}

TestTable::TestTable(GS_ViewMan* owner, const GS_Rect& rect) : TestTable(owner, rect, makeToolbar()) {}

TestTable::TestTable(GS_ViewMan* owner, const GS_Rect& rect, ToolbarParts parts)
    : GS_View_AbstractTableControl(owner, &rect, testColumns(this), parts.buttons),
      toolbarActions(std::move(parts.actions))
{
    setLabelName(kTypeName);
    factory = &TestTable::create;
    createButtonActions();
    updateLayout();
}

GS_ViewControl* TestTable::create(GS_ViewMan* owner, GS_Rect* rect) { return new TestTable(owner, *rect); }

void TestTable::setRows(std::int32_t count, float value)
{
    values.assign(static_cast<std::size_t>(count), value);
    modes.assign(static_cast<std::size_t>(count), 0);
    invalidate();
}

void registerTestTableType()
{
    registerTestControlType(TestTable::kTypeName, &TestTable::create, static_cast<std::int32_t>(sizeof(TestTable)));
}

}  // namespace gs::test
