// The modulation table over a fake editor interface with source selectors: the names of the
// source values, the watched source from the script and the edit menu, the rows it lists and
// their refresh on every 16th tick, the add menu, depth drags, deletes (once per double click,
// and paging a chain back), slave tables and the records it writes.
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_FloatValueDisplay.h"
#include "GS_View/Controls/tables/GS_ModulationTableTableColumn_Parameter.h"
#include "GS_View/Controls/tables/GS_View_ModulationTable.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// Modules whose flag the add menu tests are listed in `active`.
class SelectorView : public gs::test::FakeView {
public:
    bool isModuleFlagSet(const char* moduleName) override { return moduleName != nullptr && active.count(moduleName) != 0; }
    std::set<std::string> active;
};

class ModulationTableTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan, SelectorView> {
protected:
    void SetUp() override
    {
        osc = module("Osc1", "Osc 1");
        filter = module("Filter", "Filter");
        pitchSource = selector(osc, "PSrc", "Pitch Source", 8, "PDepth");
        pitchDepth = view.addParameter(osc, "PDepth", "Pitch Depth", k_float, -100, 100, 0);
        ampSource = selector(osc, "ASrc", "Amp Source", 8, "ADepth");  // no such depth
        cutoffSource = selector(filter, "CSrc", "Cutoff Source", 8, "CDepth");
        cutoffDepth = view.addParameter(filter, "CDepth", "Cutoff Depth", k_float, -100, 100, 10);
        narrowSource = selector(filter, "NSrc", "Narrow Source", 2, "CDepth");
        view.names[pitchSource] = {"none", "LFO 1", "LFO 2", "Env 1", "Env 2", "Env 3", "Env 4", "Env 5", "Env 6"};
        view.active = {"Osc1", "Filter"};
        start();
    }
    std::int32_t module(const char* name, const char* display)
    {
        const std::int32_t m = view.addModule(name);
        std::strncpy(view.getModuleInfo(m)->displayName, display, sizeof(GS_parameterModuleInfo::displayName) - 1);
        return m;
    }
    std::int32_t selector(std::int32_t m, const char* shortName, const char* longName, float maximum, const char* depth)
    {
        const std::int32_t p = view.addParameter(m, shortName, longName, k_int, 0, maximum, 0, GS_ParamFlags::sourceSelector);
        std::strncpy(view.record(p).pairedName, depth, sizeof(GS_parameter::pairedName));
        return p;
    }
    GS_View_ModulationTable* table(const char* name = "Mods", const std::string& records = "")
    {
        load(std::string("CONTROL type='ModulationTable' name='") + name +
             "' bounds='10.00 20.00 430.00 12.00' parent='root' layerMask='ffffffff'\n" + records);
        return find<GS_View_ModulationTable>(name);
    }
    static std::string watching(const char* name, const char* source)
    {
        return std::string("PROPERTY control='") + name + "' name='watchedModSource' id='1' value='" + source + "'\n";
    }
    std::vector<std::string> rowTexts(GS_View_ModulationTable* t)
    {
        auto* column = dynamic_cast<ModulationTableTableColumn_Parameter*>(t->getColumns()[0].get());
        std::vector<std::string> texts;
        for (std::int32_t r = 0; r < t->getNumRows(); ++r) texts.emplace_back(column->cellText(r));
        return texts;
    }
    static vec2 cell(GS_View_ModulationTable* t, std::int32_t column, std::int32_t line)
    {
        const auto& c = t->getColumns()[static_cast<std::size_t>(column)];
        return {t->getBounds()->x + c->getX() + std::min(5.0f, c->getWidth() / 2),
                t->getBounds()->y + t->getHeaderOffsetY() + static_cast<float>(line) * t->getRowPitch() + 3};
    }
    static vec2 button(GS_View_ModulationTable* t)
    {
        const auto& b = t->getToolbarButtons()[0];
        return {t->getBounds()->x + b->getX() + 5, t->getBounds()->y + t->getHeaderOffsetY() + b->getY() + 3};
    }
    std::string click(GS_View_ModulationTable* t, vec2 at, std::uint32_t modifiers = 0)
    {
        return captureLog([&] {
            t->mouseDown(&at, modifiers);
            t->mouseUp(&at, modifiers);
        });
    }
    std::int32_t undoSteps()
    {
        std::int32_t n = 0;
        for (GS_Tree* s = viewMan->getUndoHistory(); s != nullptr; s = s->nextSibling) ++n;
        return n;
    }
    float value(std::int32_t p) { return *static_cast<float*>(view.getParameterValuePointer(p)); }

    std::int32_t osc = 0, filter = 0;
    std::int32_t pitchSource = 0, pitchDepth = 0, ampSource = 0, cutoffSource = 0, cutoffDepth = 0, narrowSource = 0;
};

// The widest selector (0..8) names the values 0 to 7 (the ninth entry stays empty); "Mod Source"
// offers those eight with the watched one checked; the script key compares whole names.
TEST_F(ModulationTableTest, SourceNamesAndTheWatchedSource)
{
    GS_View_ModulationTable* t = table();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getSourceNameCount(), 8);
    EXPECT_STREQ(t->getSourceName(0), "none");
    EXPECT_STREQ(t->getSourceName(7), "Env 5");
    EXPECT_STREQ(t->getSourceName(8), "");
    EXPECT_EQ(t->getSourceName(9), nullptr);
    EXPECT_EQ(t->getWatchedSource(), -1);

    struct Case {
        const char* value;
        std::int32_t watched;  // afterwards
        const char* written;   // the record written back, or none
        const char* logged;
    };
    const Case cases[] = {
        {"LFO 2", 2, "value='LFO 2'", nullptr},
        {" Env 1 ", 3, "value='Env 1'", nullptr},  // a name with a blank reads back whole
        {"Nope", 3, "value='Env 1'", "ERROR: mod source 'Nope' not found.. that's suboptimal.."},
        {"Env 6", 3, "value='Env 1'", "ERROR: mod source 'Env 6' not found"},  // the maximum has no entry
        {"none", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string log = captureLog([&] { t->setProperty("watchedModSource", 1, c.value); });
        EXPECT_EQ(t->getWatchedSource(), c.watched);
        if (c.logged != nullptr) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        const std::string written = gs::test::fileOutput([&](std::FILE* f) { t->outputProperties(f); });
        if (c.written != nullptr)
            EXPECT_NE(written.find(std::string("name='watchedModSource' id='1' ") + c.written), std::string::npos) << written;
        else
            EXPECT_EQ(written.find("watchedModSource"), std::string::npos) << written;
    }
    EXPECT_NE(captureLog([&] { t->outputProperties(nullptr); }).find("ERROR! GS_View_ModulationTable::outputProperties file NULL?"),
              std::string::npos);

    captureLog([&] { t->setProperty("watchedModSource", 1, "LFO 2"); });
    viewMan->pick = "Env 2";
    vec2 at{20, 30};
    captureLog([&] { t->buildEditMenu(&at, true); });
    std::vector<gs::test::MenuEntry> sources;
    for (const auto& e : viewMan->table)
        if (GS_MenuItemId::fromWord(e.id) == GS_View_ModulationTable::kSourceItem) sources.push_back(e);
    ASSERT_EQ(sources.size(), 8u);
    EXPECT_EQ(sources[2].title, "LFO 2");
    EXPECT_EQ(sources[2].flags & ~GS_Menu::kMenuNumberMask, GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag);
    EXPECT_EQ(sources[3].flags & ~GS_Menu::kMenuNumberMask, GS_Menu::kCheckableFlag);
    EXPECT_EQ(t->getWatchedSource(), 4);
}

// Source values name themselves through the widest selector's texts only inside its range;
// any other value (a preset may hold one) shows as its number.
TEST_F(ModulationTableTest, SourceValuesOutsideTheNamesShowTheirNumber)
{
    GS_View_ModulationTable* t = table();
    ASSERT_NE(t, nullptr);
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "none"}, {7, "Env 5"}, {8, "8"}, {-1, "-1"}, {100000, "100000"},
    };
    for (const auto& [value, name] : cases) EXPECT_EQ(t->sourceNameOf(value), name) << value;

    // In the add menu: a selector beyond the names is listed with its number.
    view.setValue(ampSource, 8);
    captureLog([&] { t->setProperty("watchedModSource", 1, "LFO 1"); });
    click(t, button(t));
    click(t, cell(t, 0, t->getNumRows()));
    bool listed = false;
    for (const auto& e : viewMan->table) listed = listed || e.title == "Amp Source (8)";
    EXPECT_TRUE(listed);
}

// The rows are the selectors on the watched source, read again on every 16th tick while the
// table is visible: removals and additions logged.
TEST_F(ModulationTableTest, RowsFollowTheSelectorsEverySixteenthTick)
{
    view.setValue(pitchSource, 2);
    view.setValue(cutoffSource, 2);
    view.setValue(ampSource, 1);
    GS_View_ModulationTable* t = table("Mods", watching("Mods", "LFO 2"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(rowTexts(t), (std::vector<std::string>{"Osc 1:Pitch Source", "Filter:Cutoff Source"}));
    // The candidates: every selector whose range takes source 2 ("Narrow Source" ends at 2).
    EXPECT_EQ(t->getCandidateRows().size(), 3u);

    view.setValue(cutoffSource, 0);
    view.setValue(ampSource, 2);
    std::string log;
    for (int tick = 0; tick < GS_View_ModulationTable::kRefreshInterval - 1; ++tick) log += captureLog([&] { t->timer(); });
    EXPECT_EQ(t->getNumRows(), 2);
    EXPECT_TRUE(log.empty()) << log;
    log = captureLog([&] { t->timer(); });
    EXPECT_NE(log.find("removing Filter Cutoff Source"), std::string::npos) << log;
    EXPECT_NE(log.find("updating / adding Osc 1 Amp Source"), std::string::npos) << log;
    EXPECT_EQ(rowTexts(t), (std::vector<std::string>{"Osc 1:Pitch Source", "Osc 1:Amp Source"}));
    EXPECT_EQ(t->getTickCount(), 0);

    // Hidden, the table does not count.
    captureLog([&] { t->setVisible(false, gs::test::kAllLayers, false); });
    for (int tick = 0; tick < 40; ++tick) t->timer();
    EXPECT_EQ(t->getTickCount(), 0);
}

// "Add" shows the line; its parameter cell lists the flagged modules' candidates, those on a
// source disabled with the source's name; a choice sets the selector in one undo step and hides
// the line; a click on the line's delete cell hides it too.
TEST_F(ModulationTableTest, AddMenuAssignsTheWatchedSource)
{
    view.setValue(pitchSource, 2);
    view.setValue(ampSource, 1);
    GS_View_ModulationTable* t = table("Mods", watching("Mods", "LFO 2"));
    ASSERT_NE(t, nullptr);
    // A click on the parameter cell of an ordinary row opens nothing.
    click(t, cell(t, 0, 0));
    EXPECT_EQ(viewMan->runs, 0);

    click(t, button(t));
    ASSERT_TRUE(t->isAddRowShown());
    auto* column = dynamic_cast<ModulationTableTableColumn_Parameter*>(t->getColumns()[0].get());
    EXPECT_STREQ(column->cellText(t->getNumRows()), "-click to assign-");

    view.active = {"Osc1"};  // the filter's candidates are not offered
    const std::int32_t stepsBefore = undoSteps();
    viewMan->pick = "Pitch Source (LFO 2)";  // disabled: nothing happens
    click(t, cell(t, 0, t->getNumRows()));
    ASSERT_EQ(viewMan->runs, 1);
    std::vector<std::string> titles;
    for (const auto& e : viewMan->table) titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Osc 1", "Pitch Source (LFO 2)", "Amp Source (LFO 1)"}));
    EXPECT_EQ(viewMan->table[1].flags & ~GS_Menu::kMenuNumberMask, GS_Menu::kDisabledFlag | GS_Menu::kCopiedTitleFlag);
    EXPECT_EQ(undoSteps(), stepsBefore);
    EXPECT_TRUE(t->isAddRowShown());

    view.setValue(ampSource, 0);
    view.active = {"Osc1", "Filter"};
    viewMan->pick = "Amp Source";
    click(t, cell(t, 0, t->getNumRows()));
    ASSERT_GE(viewMan->table.size(), 2u);
    EXPECT_EQ(value(ampSource), 2);
    EXPECT_EQ(undoSteps(), stepsBefore + 1);
    EXPECT_STREQ(viewMan->getUndoHistory()->getName(), "Change Parameter");
    EXPECT_FALSE(t->isAddRowShown());
    EXPECT_EQ(t->getNumRows(), 2);

    click(t, button(t));
    click(t, cell(t, 3, t->getNumRows()));
    EXPECT_FALSE(t->isAddRowShown());
    EXPECT_EQ(t->getNumRows(), 2);
}

// Depth drags: 40 points right on a depth of −100..100 raise it by 20, with Shift by 0.2; a row
// without depth shows "-" and takes no drag; each drag is one undo step.
TEST_F(ModulationTableTest, DepthDrags)
{
    view.setValue(pitchSource, 2);
    view.setValue(ampSource, 2);
    GS_View_ModulationTable* t = table("Mods", watching("Mods", "LFO 2"));
    ASSERT_EQ(t->getNumRows(), 2);
    struct Case {
        const char* why;
        std::int32_t column;
        std::int32_t line;
        std::uint32_t modifiers;
        vec2 move;
        std::int32_t parameter;  // -1: none may change
        float change;
    };
    const Case cases[] = {
        {"bar, right", GS_View_ModulationTable::kDepthColumn, 0, 0, {40, 0}, pitchDepth, 20},
        {"bar, right with Shift", GS_View_ModulationTable::kDepthColumn, 0, GS_Modifiers::kShift, {40, 0}, pitchDepth, 0.2f},
        {"number, up", GS_View_ModulationTable::kDepthTextColumn, 0, 0, {0, -40}, pitchDepth, 20},
        {"a row without depth", GS_View_ModulationTable::kDepthColumn, 1, 0, {40, 0}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const float before = c.parameter >= 0 ? value(c.parameter) : 0;
        const std::size_t writes = view.writes.size();
        vec2 at = cell(t, c.column, c.line);
        vec2 to{at.x + c.move.x, at.y + c.move.y};
        captureLog([&] {
            t->mouseDown(&at, c.modifiers);
            t->mouseDrag(&to, c.modifiers);
            t->mouseUp(&to, c.modifiers);
        });
        if (c.parameter >= 0)
            EXPECT_NEAR(value(c.parameter) - before, c.change, 1e-4);
        else
            EXPECT_EQ(view.writes.size(), writes);
    }
    auto* text = dynamic_cast<GenericTableColumn_FloatValueDisplay*>(t->getColumns()[2].get());
    gs::test::RecordingContext context;
    captureLog([&] { text->drawCell(&context, 1, nullptr, nullptr, nullptr, 0, 10); });
    EXPECT_STREQ(text->getText(), "-");
}

// Delete sets the selector to 0 as one undo step; a double click on Delete deletes one row.
TEST_F(ModulationTableTest, DeleteOncePerClickGesture)
{
    view.setValue(pitchSource, 2);
    view.setValue(ampSource, 2);
    view.setValue(cutoffSource, 2);
    GS_View_ModulationTable* t = table("Mods", watching("Mods", "LFO 2"));
    ASSERT_EQ(t->getNumRows(), 3);
    const std::int32_t steps = undoSteps();
    vec2 at = cell(t, GS_View_ModulationTable::kDeleteColumn, 0);
    captureLog([&] {
        t->mouseDown(&at, 0);
        t->mouseUp(&at, 0);
        t->mouseDoubleClick(&at, 0);
        t->mouseUp(&at, 0);
    });
    EXPECT_EQ(value(pitchSource), 0);
    EXPECT_EQ(value(ampSource), 2);
    EXPECT_EQ(t->getNumRows(), 2);
    EXPECT_EQ(undoSteps(), steps + 1);
}

// A chain: the master holds the candidates and the watched source, which a slave takes when it
// is attached (and keeps after the master changes); deleting the only row of the last page
// moves the chain to the new last page.
TEST_F(ModulationTableTest, ChainedTables)
{
    std::vector<std::int32_t> extra;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "XSrc" + std::to_string(i);
        extra.push_back(selector(osc, name.c_str(), ("Extra " + std::to_string(i)).c_str(), 8, "PDepth"));
    }
    for (std::int32_t p : {pitchSource, ampSource, cutoffSource}) view.setValue(p, 2);
    for (std::int32_t p : extra) view.setValue(p, 2);
    GS_View_ModulationTable* head =
        table("Head", watching("Head", "LFO 2") + "PROPERTY control='Head' name='maxDisplayedRows' id='0' value='2'\n");
    retire();
    head = find<GS_View_ModulationTable>("old0");
    ASSERT_NE(head, nullptr);
    GS_View_ModulationTable* tail = table("Tail", "PROPERTY control='Tail' name='maxDisplayedRows' id='0' value='2'\n"
                                                 "PROPERTY control='Tail' name='masterTable' id='1' value='old0'\n");
    ASSERT_NE(tail, nullptr);
    ASSERT_EQ(tail->getMaster(), head);
    EXPECT_EQ(tail->getWatchedSource(), 2);
    // The slave's own key is not read: the master decides.
    captureLog([&] { tail->setProperty("watchedModSource", 1, "Env 1"); });
    EXPECT_EQ(tail->getWatchedSource(), 2);

    captureLog([&] {
        head->updateRows();
        tail->updateRows();
    });
    ASSERT_EQ(head->getNumRows(), 7);
    EXPECT_EQ(tail->getNumRows(), 7);  // the whole list: the chain shows its part of it
    // Seven rows in pages of 2 + 2: on the last page (2) the tail shows the seventh row alone.
    captureLog([&] { head->setPage(head->lastPage()); });
    ASSERT_EQ(head->getPage(), 2);
    ASSERT_EQ(tail->getRowIndex(0), 6);
    click(tail, cell(tail, GS_View_ModulationTable::kDeleteColumn, 0));
    EXPECT_EQ(tail->getNumRows(), 6);
    EXPECT_EQ(head->getNumRows(), 6);
    EXPECT_EQ(head->getPage(), 1);

    // A later change of the master's source leaves the slave as it was.
    captureLog([&] { head->setProperty("watchedModSource", 1, "LFO 1"); });
    EXPECT_EQ(head->getWatchedSource(), 1);
    EXPECT_EQ(tail->getWatchedSource(), 2);
}

// Tables count themselves; the last one's going is logged with the count.
TEST_F(ModulationTableTest, InstanceCount)
{
    const std::int32_t before = GS_View_ModulationTable::getInstanceCount();
    GS_Rect bounds{0, 0, 430, 12};
    GS_ViewControl* t = nullptr;
    captureLog([&] { t = viewMan->createControl("ModulationTable", &bounds); });
    ASSERT_NE(dynamic_cast<GS_View_ModulationTable*>(t), nullptr);
    EXPECT_EQ(GS_View_ModulationTable::getInstanceCount(), before + 1);
    const std::string log = captureLog([&] { delete t; });
    EXPECT_NE(log.find("instantCounter: " + std::to_string(before)), std::string::npos) << log;
}

}  // namespace
