/*
 * Runs a paged, scrollable table built from column and tool-bar elements. The constructor merges
 * their colour and graphic slots and their property rows behind the table's own. draw and the
 * mouse handlers work from geometry that updateLayout and getCurrentScrolHandleOffsetY store in
 * members. Tables of one type chain through master and slave pointers, and a slave shows the rows
 * after its master's. The chain head keeps the page, draws the tool-bar and takes every setPage of
 * the chain. Only an unchained table draws a scroll bar and scrolls row by row, and firstRow and
 * the selection members tie drawing to input.
 */
#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"

#include "GS_View/Controls/common/GS_ScriptLinks.h"
#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_Trigger.h"
#include "GS_View/Controls/tables/GS_TableTextCell.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The table's own colour slots lead the merged slot list, so their positions here are slot indices
// 0 to 12; the assertion keeps their count equal to kTableColourCount.
const FixedString32 kTableColours[] = {"Background",   "Border",       "Text",          "BackgroundInactive",
                                       "BorderInactive", "TextInactive", "TextHighLight", "ScrollbarBG",
                                       "ScrollbarHandle", "HeaderTextColour", "currentRowBG", "currentRowText",
                                       "toolbarInactiveBG"};
// The table's own graphic slots, which likewise take indices 0 and 1 before any element's slots.
const FixedString32 kTableGraphics[] = {"ScrollUp", "ScrollDown"};
static_assert(std::size(kTableColours) == GS_View_AbstractTableControl::kTableColourCount);

// The number of the table's own property rows in getProperties; it sizes the `own` array there,
// and element rows are placed after this many.
constexpr std::int32_t kTableRowCount = 14;
// The argument of the own command that marks a Master Table menu item; buildEditMenu builds it and
// handleMenuCommand matches it.
constexpr std::int32_t kMasterTableItem = 5;

// The page actions: they hold their table and ignore the button that runs them.
class GS_View_AbstractTable_NextPageAction : public View_ButtonAction {
public:
    explicit GS_View_AbstractTable_NextPageAction(GS_View_AbstractTableControl* owner)
        : View_ButtonAction(owner, "next Page", false), table(owner)
    {
    }
    // setPage clamps the page, so on the last page this leaves it unchanged; on a slave the call
    // reaches the chain head through setPage.
    void execute(View_ButtonActionClient*) override { table->setPage(table->getPage() + 1); }

private:
    GS_View_AbstractTableControl* table;
};

class GS_View_AbstractTable_PreviousPageAction : public View_ButtonAction {
public:
    explicit GS_View_AbstractTable_PreviousPageAction(GS_View_AbstractTableControl* owner)
        : View_ButtonAction(owner, "previous Page", false), table(owner)
    {
    }
    // On page 0 the clamp in setPage keeps the page at 0.
    void execute(View_ButtonActionClient*) override { table->setPage(table->getPage() - 1); }

private:
    GS_View_AbstractTableControl* table;
};

// Hands slot `index` named `slotName` to every element declaring a slot of that name.
template <class Count, class Info>
void assignSlot(const std::vector<GS_ViewControl_Element*>& elements, const FixedString32& slotName,
                std::int32_t index, Count count, Info info, const char* failure)
{
    // Names are compared by content, so a slot named like a table slot or like another element's
    // slot matches several positions, and since positions are handed out in ascending order the
    // last one wins. Example: a first element declaring Border after the 13 table colours gets 1
    // and then its own appended position 13.
    for (GS_ViewControl_Element* element : elements) {
        for (std::int32_t k = 0; k < (element->*count)(); ++k) {
            const ElementSlotInfo* slot = (element->*info)(k);
            if (slot == nullptr || std::strcmp(slot->name.c_str(), slotName.c_str()) != 0) continue;
            // A declared slot without an index pointer gets the failure message with its name
            // instead of an index.
            if (slot->index == nullptr) GS_STD::printf(failure, slotName.c_str());
            else *slot->index = index;
        }
    }
}

}  // namespace

// A null rect gives an empty one; updateLayout later sets the width and height from the content.
GS_View_AbstractTableControl::GS_View_AbstractTableControl(GS_ViewMan* owner, const GS_Rect* rect,
                                                           std::vector<AbstractTableColumn*> tableColumns,
                                                           std::vector<TableToolbarButton*> buttons)
    : GS_FontControl(owner, rect != nullptr ? *rect : GS_Rect{})
{
    // Null entries are dropped. The rest go into `columns` and `toolbarButtons` and into
    // `elements`, columns first and then buttons, and that order fixes the order of appended slots
    // and property rows.
    for (AbstractTableColumn* c : tableColumns) {
        if (c == nullptr) continue;
        columns.emplace_back(c);
        elements.push_back(c);
    }
    for (TableToolbarButton* b : buttons) {
        if (b == nullptr) continue;
        toolbarButtons.emplace_back(b);
        elements.push_back(b);
    }

    // The table's slots, then every element's, element by element.
    std::vector<FixedString32> graphicNames(std::begin(kTableGraphics), std::end(kTableGraphics));
    std::vector<FixedString32> colourNames(std::begin(kTableColours), std::end(kTableColours));
    for (GS_ViewControl_Element* e : elements) {
        for (std::int32_t k = 0; k < e->getNumGraphicInfos(); ++k) graphicNames.push_back(e->getGraphicInfo(k)->name);
        for (std::int32_t k = 0; k < e->getNumColourInfos(); ++k) colourNames.push_back(e->getColourInfo(k)->name);
    }
    // The slot counts of a control are bytes; a table never comes near them, but a subclass
    // with very many elements keeps the first ones rather than wrapping.
    constexpr std::size_t kMaxSlots = 255;
    // Example: 13 table colours and 250 element colours make 263 names, which are cut to the first
    // 255; element slots past the cut are never handed an index by assignSlot.
    graphicNames.resize(std::min(graphicNames.size(), kMaxSlots));
    colourNames.resize(std::min(colourNames.size(), kMaxSlots));
    // These are kept as members, so the name arrays given to initialize below stay valid while the
    // table exists.
    graphicSlotNames = std::make_unique<FixedString32[]>(graphicNames.size());
    colourSlotNames = std::make_unique<FixedString32[]>(colourNames.size());
    std::copy(graphicNames.begin(), graphicNames.end(), graphicSlotNames.get());
    std::copy(colourNames.begin(), colourNames.end(), colourSlotNames.get());
    // Each position is offered to every element, so an element slot gets the position its name has
    // in the merged list.
    for (std::size_t s = 0; s < graphicNames.size(); ++s)
        assignSlot(elements, graphicNames[s], static_cast<std::int32_t>(s), &GS_ViewControl_Element::getNumGraphicInfos,
                   &GS_ViewControl_Element::getGraphicInfo, "Error: setGraphicIndex failed for: %s");
    for (std::size_t s = 0; s < colourNames.size(); ++s)
        assignSlot(elements, colourNames[s], static_cast<std::int32_t>(s), &GS_ViewControl_Element::getNumColourInfos,
                   &GS_ViewControl_Element::getColourInfo, "Error: setColourIndex failed for: %s");

    for (auto& c : columns) c->attachToTable(this);
    for (auto& b : toolbarButtons) b->attachToTable(this);

    // Receives the merged counts, which the cut above keeps at 255 or below.
    initialize(0, 0, nullptr, 0, nullptr, static_cast<std::int32_t>(colourNames.size()), colourSlotNames.get(),
               static_cast<std::int32_t>(graphicNames.size()), graphicSlotNames.get(), false);

    // Every property starts at its default, whatever the font control took from the view
    // manager's defaults.
    GS_PropertyDescriptor rows[kMaxProperties];
    // getProperties already includes the elements' rows, so their members are reset to defaults
    // here too; rows without a member are skipped.
    const std::int32_t count = getProperties(rows);
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_PropertyDescriptor& row = rows[i];
        if (row.member == nullptr) continue;
        // Integer members take the float default through wholeValue; a row of any other kind only
        // reports the error.
        if (row.kind == GS_PropertyKind::kInteger) *static_cast<std::int32_t*>(row.member) = wholeValue(row.defaultValue);
        else if (row.kind == GS_PropertyKind::kFloat) *static_cast<float*>(row.member) = row.defaultValue;
        else GS_STD::printf("GS_View_AbstractTableControl::GS_View_AbstractTableControl Error missing value type");
    }
}

// setMaster(nullptr) clears the master's slave pointer when it still points here; the slave's
// master pointer is cleared on the next line.
GS_View_AbstractTableControl::~GS_View_AbstractTableControl()
{
    // Whichever table of a chain goes first, the other keeps no pointer to it.
    setMaster(nullptr);
    if (slave != nullptr && slave->master == this) slave->master = nullptr;
}

// A departing master, slave or delete-all pane leaves no pointer behind. A departing master is
// unlinked through setMaster, so its slave pointer is cleared too. Every message then reaches the
// font control.
void GS_View_AbstractTableControl::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument,
                                                  void* data)
{
    if (message == GS_Message::kControlGone && sender != nullptr) {
        if (sender == static_cast<GS_Object*>(static_cast<GS_ViewControl*>(master))) setMaster(nullptr);
        if (sender == static_cast<GS_Object*>(static_cast<GS_ViewControl*>(slave))) slave = nullptr;
        if (sender == deleteAllPane) deleteAllPane = nullptr;
    }
    GS_FontControl::receiveMessage(sender, message, argument, data);
}

// The action provider goes by the control's own name and type name.
const char* GS_View_AbstractTableControl::getActionProviderName() { return getName(); }
const char* GS_View_AbstractTableControl::getActionProviderTypeName() { return getTypeName(); }

void GS_View_AbstractTableControl::getButtonActions(std::vector<View_ButtonAction*>& list)
{
    // Actions already in the list belong to other providers; only those from `first` on are this
    // table's, and only they are renamed.
    const std::size_t first = list.size();
    View_AbstractButtonActionProvider::getButtonActions(list);
    // The actions were named when the table was made, before a GUI Script renamed it.
    for (std::size_t i = first; i < list.size(); ++i) {
        const std::string actionName = list[i]->getActionName();
        list[i]->setName(actionName.c_str());
    }
}

// Registers the next-page and previous-page actions; both act through setPage, so on a chained
// table they page the whole chain.
void GS_View_AbstractTableControl::createButtonActions()
{
    addAction(new GS_View_AbstractTable_NextPageAction(this));
    addAction(new GS_View_AbstractTable_PreviousPageAction(this));
}

// --- properties ------------------------------------------------------------------------------------------

std::int32_t GS_View_AbstractTableControl::getProperties(GS_PropertyDescriptor* table)
{
    static const FixedString32 kHorizontal[] = {"left", "center", "right", ""};
    static const FixedString32 kVertical[] = {"top", "center", "bottom", ""};
    // The table's own rows. The constructor and clampToPropertyRanges read each row's member,
    // kind, minimum, maximum and default, so every member listed here is reset on creation and
    // held to its range afterwards.
    const GS_PropertyDescriptor own[kTableRowCount] = {
        propertyRow(GS_PropertyKind::kFloat, "FontSize", nullptr, &size, 7, 100, 9, 1),
        propertyRow(GS_PropertyKind::kFloat, "FontVOffset", nullptr, &verticalOffset, -20, 20, -2, 1),
        propertyRow(GS_PropertyKind::kInteger, "FontAlignment", kHorizontal, &horizontalAlignment, 0, 2, 1, 1),
        propertyRow(GS_PropertyKind::kInteger, "FontVAlignment", kVertical, &verticalAlignment, 0, 2, 1, 1),
        propertyRow(GS_PropertyKind::kFloat, "headerFontSize", nullptr, &headerFontSize, 0, 50, 10, 1),
        propertyRow(GS_PropertyKind::kInteger, "maxDisplayedRows", nullptr, &maxDisplayedRows, 1, 70, 15, 1),
        propertyRow(GS_PropertyKind::kFloat, "gapYRow", nullptr, &gapYRow, 1, 50, 10, 1),
        propertyRow(GS_PropertyKind::kFloat, "gapXColumn", nullptr, &gapXColumn, 1, 50, 10, 1),
        propertyRow(GS_PropertyKind::kFloat, "rowHeightFactor", nullptr, &rowHeightFactor, 1, 10, 1.2f, 0.1f),
        propertyRow(GS_PropertyKind::kFloat, "headerOffsetY", nullptr, &headerOffsetY, 0, 200, 10, 1),
        propertyRow(GS_PropertyKind::kFloat, "offsetYToolbar", nullptr, &offsetYToolbar, 0, 200, 20, 1),
        propertyRow(GS_PropertyKind::kFloat, "offsetXRowIndex", nullptr, &offsetXRowIndex, 1, 200, 10, 1),
        propertyRow(GS_PropertyKind::kFloat, "widthScrollbar", nullptr, &widthScrollbar, 1, 200, 10, 1),
        propertyRow(GS_PropertyKind::kFloat, "offsetXScrollbar", nullptr, &offsetXScrollbar, 0, 200, 0, 1),
    };
    // `table` must hold kMaxProperties rows, as the arrays of this file's callers do; the table's
    // rows come first and element rows follow in element order.
    std::copy(std::begin(own), std::end(own), table);
    std::int32_t count = kTableRowCount;
    bool tooMany = false;
    for (GS_ViewControl_Element* e : elements) {
        // Each element fills its own scratch list, so that a long one never writes past ours.
        GS_PropertyDescriptor scratch[kMaxProperties];
        // A negative count adds nothing, and a count above kMaxProperties is cut to it.
        const std::int32_t n = std::clamp(e->getProperties(scratch), 0, kMaxProperties);
        // Example: with 10 places left and an element giving 12 rows, the first 10 are copied and
        // count reaches kMaxProperties. Later elements then add nothing, and the error prints
        // once.
        const std::int32_t room = kMaxProperties - count;
        if (n > room) tooMany = true;
        std::copy(scratch, scratch + std::min(n, room), table + count);
        count += std::min(n, room);
    }
    if (tooMany) GS_STD::printf("ERROR: wow?! many properties?");
    return count;
}

// Holds each member named in the property rows to its range after setProperty, and reports every
// change with the control's name and the row's key.
void GS_View_AbstractTableControl::clampToPropertyRanges()
{
    GS_PropertyDescriptor rows[kMaxProperties];
    const std::int32_t count = getProperties(rows);
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_PropertyDescriptor& row = rows[i];
        if (row.member == nullptr) continue;
        // The range is widened to include the default. Example: a minimum of 1, a maximum of 10
        // and a default of 0 accept 0.
        const float lo = std::min(row.minimum, row.defaultValue);
        const float hi = std::max(row.maximum, row.defaultValue);
        if (row.kind == GS_PropertyKind::kFloat) {
            auto& v = *static_cast<float*>(row.member);
            if (std::isfinite(v) && v >= lo && v <= hi) continue;
            // A non-finite float falls back to the default, and a finite one is clamped. Example:
            // 150 against a range of 7 to 100 becomes 100, and NaN becomes the default.
            const float kept = std::isfinite(v) ? std::clamp(v, lo, hi) : row.defaultValue;
            GS_STD::printf("%s: %s %f taken as %f", getName(), row.name, static_cast<double>(v), static_cast<double>(kept));
            v = kept;
        } else if (row.kind == GS_PropertyKind::kInteger) {
            auto& v = *static_cast<std::int32_t*>(row.member);
            // Integers are clamped to the whole values of the bounds. Example: an alignment of 5
            // against a range of 0 to 2 becomes 2.
            const std::int32_t kept = std::clamp(v, wholeValue(lo), wholeValue(hi));
            if (kept == v) continue;
            GS_STD::printf("%s: %s %d taken as %d", getName(), row.name, v, kept);
            v = kept;
        }
    }
}

// Writes the font control's records, then links naming the delete-all pane and the master table,
// which setProperty reads back under the same keys.
void GS_View_AbstractTableControl::outputProperties(std::FILE* file)
{
    GS_FontControl::outputProperties(file);
    putLinkRecord(file, this, "deleteAllPane", deleteAllPane);
    putLinkRecord(file, this, "masterTable", master);
}

void GS_View_AbstractTableControl::setProperty(const char* key, std::int32_t index, const char* value)
{
    // The font record, then the property rows (both through the font control).
    GS_FontControl::setProperty(key, index, value);
    // A null key still went to the font control, but it skips the clamp and layout below.
    if (key == nullptr) return;
    if (std::strcmp(key, "deleteAllPane") == 0) {
        // The pane is looked up by name through the view manager; an unknown name is reported, and
        // the old pane is kept.
        GS_ViewControl* found = findControlNamed(viewMan, value);
        if (found == nullptr) printMissingClient(getName(), "deleteAllPane", value);
        else deleteAllPane = found;
    } else if (std::strcmp(key, "masterTable") == 0) {
        GS_ViewControl* found = findControlNamed(viewMan, value);
        // An unknown or refused master leaves the chain as it was and returns before the clamp and
        // layout.
        if (found == nullptr) {
            printMissingClient(getName(), "masterTable", value);
            return;
        }
        if (!acceptsMaster(found)) {
            GS_STD::printf("%s: masterTable %s refused: no other table of this kind, or one that continues this one",
                           getName(), value);
            return;
        }
        setMaster(static_cast<GS_View_AbstractTableControl*>(found));
    } else if (value != nullptr) {
        // The older keys, read as they always were, then held to the property ranges below.
        float f = 0;
        std::int32_t i = 0;
        // A member is taken only when SScanf reads one number; a failed read leaves the member
        // unchanged.
        if (std::strcmp(key, "displayTextAlignment") == 0) {
            if (GS_STD::SScanf(value, "%d", &i) == 1) horizontalAlignment = i;
        } else if (std::strcmp(key, "displayTextVAlignment") == 0) {
            if (GS_STD::SScanf(value, "%d", &i) == 1) verticalAlignment = i;
        } else if (std::strcmp(key, "displayTextSize") == 0) {
            // displayTextSize is not among the table's own rows, so the clamp below does not hold
            // it; a non-finite value is refused here instead.
            if (GS_STD::SScanf(value, "%f", &f) == 1 && std::isfinite(f)) displayTextSize = f;
        } else if (std::strcmp(key, "displayTextVOffset") == 0) {
            if (GS_STD::SScanf(value, "%f", &f) == 1) verticalOffset = f;
        } else if (std::strcmp(key, "calculatedOffsetXScrollbar") == 0) {
            // updateLayout below recomputes calculatedOffsetXScrollbar, so a value read here lasts
            // only until then.
            if (GS_STD::SScanf(value, "%f", &f) == 1) calculatedOffsetXScrollbar = f;
        }
    }
    // Clamping comes before the layout, so updateLayout works from values inside their ranges.
    clampToPropertyRanges();
    updateLayout();
    invalidate();
}

// --- chains ----------------------------------------------------------------------------------------------

bool GS_View_AbstractTableControl::acceptsMaster(GS_ViewControl* candidate)
{
    // Refused: anything that is not a table, this table itself, and a table of another type name.
    auto* table = dynamic_cast<GS_View_AbstractTableControl*>(candidate);
    if (table == nullptr || table == this) return false;
    const char* own = getTypeName();
    const char* theirs = table->getTypeName();
    if (own == nullptr || theirs == nullptr || std::strcmp(own, theirs) != 0) return false;
    // Walk the candidate's masters: reaching this table would make a ring that pages forever.
    std::int32_t steps = 0;
    for (GS_View_AbstractTableControl* t = table; t != nullptr; t = t->master) {
        // The step limit also ends the walk on a ring that does not pass through this table.
        // Example: if A's master is B, B refuses A, because the walk from A reaches B.
        if (t == this || ++steps > 4096) return false;
    }
    return true;
}

// Unlinks from the old master only when it still names this table as its slave, then makes the new
// master name this one; a null table just unlinks.
void GS_View_AbstractTableControl::setMaster(GS_View_AbstractTableControl* table)
{
    if (master != nullptr && master->slave == this) master->slave = nullptr;
    master = table;
    if (table != nullptr) table->setSlaveTable(this);
}

void GS_View_AbstractTableControl::setSlaveTable(GS_View_AbstractTableControl* table)
{
    // A slave this table gives up no longer continues it.
    if (slave != nullptr && slave != table && slave->master == this) slave->master = nullptr;
    slave = table;
}

// Sets only this table's side of the link: the given table's master pointer is left as it is.
void GS_View_AbstractTableControl::attachSlaveTable(GS_View_AbstractTableControl* table) { setSlaveTable(table); }

// Follows master pointers to the table that has none. setProperty and handleMenuCommand check
// acceptsMaster before linking, so chains made there have no ring and the loop ends.
GS_View_AbstractTableControl* GS_View_AbstractTableControl::chainHead()
{
    GS_View_AbstractTableControl* head = this;
    while (head->master != nullptr) head = head->master;
    return head;
}

// Returns one past the last row this table shows. Example: a head of 15 rows on page 2 shows rows
// 30 to 44 and gives 45, and its slave of 10 rows gives 55.
std::int32_t GS_View_AbstractTableControl::getChainEndRow()
{
    if (master == nullptr) return maxDisplayedRows * (page + 1);
    return master->getChainEndRow() + maxDisplayedRows;
}

// A slave's rows start where its master's rows end; the head starts at 0.
std::int32_t GS_View_AbstractTableControl::rowOffset() { return master != nullptr ? master->getChainEndRow() : 0; }

// Slaves report the head's page, because setPage only ever moves the head's `page`.
std::int32_t GS_View_AbstractTableControl::getPage() { return master != nullptr ? master->getPage() : page; }

// Counts the rows left after this table and its slaves have each shown one window, adds the last
// table's addRows(), and divides by the last table's row count, rounding up. Example: 50 rows, a
// head of 15, one slave of 10 and an addRows() of 1 leave 26 rows, so the last page is 3.
std::int32_t GS_View_AbstractTableControl::lastPage()
{
    std::int32_t rest = getNumRows() - maxDisplayedRows;
    GS_View_AbstractTableControl* last = this;
    for (GS_View_AbstractTableControl* t = slave; t != nullptr; t = t->slave) {
        rest -= t->maxDisplayedRows;
        last = t;
    }
    rest += last->addRows();
    // At least 1, so the division never divides by zero.
    const std::int32_t perPage = std::max(1, last->maxDisplayedRows);
    return rest > 0 ? (rest + perPage - 1) / perPage : 0;
}

void GS_View_AbstractTableControl::setPage(std::int32_t n)
{
    // A slave passes the call to the chain head, which holds the page.
    if (master != nullptr) {
        chainHead()->setPage(n);
        return;
    }
    const std::int32_t before = page;
    // The page is clamped to the range 0 to lastPage(), and the head's first row follows from it.
    page = std::clamp(n, 0, lastPage());
    firstRow = maxDisplayedRows * page;
    if (page != before && slave != nullptr) {
        // A later page moves every row up the chain: the selected row is then seen in the
        // previous table, on an earlier page in the next one.
        const bool laterPage = page > before;
        for (GS_View_AbstractTableControl* t = this; t != nullptr; t = t->slave) {
            if (t->selectedLine == -1) continue;
            GS_View_AbstractTableControl* receiver = laterPage ? t->master : t->slave;
            const std::int32_t line = t->selectedLine;
            t->selectedLine = t->selectedRow = -1;
            // Without a receiver, as when the head goes to a later page or the last table to an
            // earlier one, the selection is dropped.
            if (receiver != nullptr) {
                receiver->selectedLine = line;
                receiver->selectedRow = line + receiver->rowOffset() + receiver->firstRow;
            }
            break;
        }
        // The slaves' offsets follow the head's page, so the rest of the chain refreshes.
        slave->rowsChangedForward();
    }
    invalidate();
}

void GS_View_AbstractTableControl::setShowAddRow(bool shown)
{
    // A table already filled to maxDisplayedRows hands the add row to its slave, so the add row
    // lands in the table where the rows end.
    if (slave != nullptr && getNumRows() - rowOffset() >= maxDisplayedRows) {
        slave->setShowAddRow(shown);
        return;
    }
    showAddRow = shown;
    if (master != nullptr) {
        // A slave's masters refresh their rows, and the head moves to its last page, the page that
        // holds the end of the rows.
        for (GS_View_AbstractTableControl* t = master; t != nullptr; t = t->master) t->updateRows();
        GS_View_AbstractTableControl* head = chainHead();
        head->setPage(head->lastPage());
    } else {
        // An unchained table asks for first row 2000, and limitFirstRow brings it down to the last
        // full window whenever that limit is below 2000; without rows it starts at 0.
        firstRow = getNumRows() <= 0 ? 0 : 2000;
        limitFirstRow();
    }
    invalidate();
}

// A line of -1 clears this table's selection. Clearing runs one way: masters are cleared with
// clearSlave false and slaves with clearMaster false, so the recursion never turns back, and with
// both flags set only this table keeps a selection.
void GS_View_AbstractTableControl::setSelectedRow(std::int32_t line, bool clearMaster, bool clearSlave)
{
    selectedLine = line;
    selectedRow = line == -1 ? -1 : line + rowOffset() + firstRow;
    if (master != nullptr && clearMaster) master->setSelectedRow(-1, true, false);
    if (clearSlave && slave != nullptr) slave->setSelectedRow(-1, false, true);
    invalidate();
}

// Maps a visible line to a row: the rows before this table in the chain, plus its scroll position,
// plus the line.
std::int32_t GS_View_AbstractTableControl::getRowIndex(std::int32_t line) { return line + rowOffset() + firstRow; }

std::int32_t GS_View_AbstractTableControl::getNumVisibleRows()
{
    // Example: 20 rows, an addRows() of 1, a rowOffset of 15 and 15 rows per window give min(15,
    // 6) = 6; a table past the end shows 0 rows.
    return std::max(0, std::min(maxDisplayedRows, getNumRows() + addRows() - rowOffset()));
}

// The furthest slave refreshes first, then each table back to this one.
void GS_View_AbstractTableControl::rowsChangedForward()
{
    if (slave != nullptr) slave->rowsChangedForward();
    invalidate();
    updateRows();
}

// The chain head refreshes first, then each slave back to this one.
void GS_View_AbstractTableControl::rowsChangedBackward()
{
    if (master != nullptr) master->rowsChangedBackward();
    invalidate();
    updateRows();
}

// --- layout ----------------------------------------------------------------------------------------------

float GS_View_AbstractTableControl::updateLayout()
{
    const float rowHeight = getRowHeight();
    float x = offsetXRowIndex;
    for (auto& c : columns) {
        // Trigger columns become squares of the row height. Columns are placed from
        // offsetXRowIndex, each gapXColumn after the previous one. Example: an offsetXRowIndex of
        // 10, a gapXColumn of 10 and widths of 50 and 30 put the columns at 10 and 70, and the
        // last ends at 100.
        if (dynamic_cast<GenericTableColumn_Trigger*>(c.get()) != nullptr) c->setWidth(rowHeight);
        c->setX(x);
        x += gapXColumn + c->getWidth();
    }
    AbstractTableColumn* last = columns.empty() ? nullptr : columns.back().get();
    const float lastRight = last != nullptr ? last->getX() + last->getWidth() : offsetXRowIndex;
    // Continuing the example with an offsetXScrollbar of 0, the scroll bar starts at 100 + 10 + 0
    // = 110.
    calculatedOffsetXScrollbar = lastRight + gapXColumn + offsetXScrollbar;
    const auto rowsShown = static_cast<float>(maxDisplayedRows);
    // Example: 15 rows of height 20 with a gap of 10 give 15 * 20 + 14 * 10 = 440.
    pageHeight = rowsShown * rowHeight + (rowsShown - 1) * gapYRow;
    rowPitch = rowHeight + gapYRow;
    // Presses on the scroll bar use these before anything was drawn.
    scrollTrackTop = 1.2f * widthScrollbar + headerOffsetY;
    scrollDownTop = pageHeight - widthScrollbar;
    scrollHandleOffsetY = getCurrentScrolHandleOffsetY();
    // Chained tables draw no scroll bar, so their width ends 10 after the last column. An
    // unchained table includes the bar: with the example and a widthScrollbar of 10, the width is
    // trunc(110 + 10 + 5) = 125.
    float width = master != nullptr || slave != nullptr ? lastRight + 10
                                                         : std::trunc(calculatedOffsetXScrollbar + widthScrollbar + 5);
    float height = std::trunc(headerOffsetY + pageHeight + 5);
    // Only tables without a master carry the tool-bar. Its buttons sit left to right from
    // offsetXRowIndex on one line below the page, each after its own offset, and the table then
    // widens to include the scroll bar position even when chained.
    if (!toolbarButtons.empty() && master == nullptr) {
        const float y = pageHeight + offsetYToolbar;
        float bx = offsetXRowIndex;
        for (auto& b : toolbarButtons) {
            b->setX(bx + b->getOffsetX());
            bx += b->getOffsetX() + b->getWidth();
            b->setY(y);
            b->setHeight(rowHeight);
        }
        TableToolbarButton& lastButton = *toolbarButtons.back();
        width = std::trunc(calculatedOffsetXScrollbar + widthScrollbar + 5);
        height = std::trunc(lastButton.getY() + rowHeight + headerOffsetY + 5);
    }
    // The bounds take the computed size, and the height is also returned.
    bounds.width = width;
    bounds.height = height;
    return height;
}

float GS_View_AbstractTableControl::getCurrentScrolHandleOffsetY()
{
    // Besides returning the absolute handle top, this stores the track length, handle length and
    // step that drawScrollBar, pressScrollBar and dragTableContent use.
    const std::int32_t total = getNumRows() + addRows();
    const float w = widthScrollbar;
    scrollTrackLength = pageHeight - 2.4f * w;
    const float inner = scrollTrackLength - 2 - 0.3f * w;
    // The handle's share of the track is the shown rows' share of all rows, kept between twice the
    // bar width and the whole inner track. Example: a pageHeight of 300 and a width of 10 give a
    // track of 276 and an inner length of 271. With 60 rows and 15 shown, the handle is 67.75 long
    // and the step is (271 - 67.75) / 45, about 4.52 per row.
    scrollHandleLength = std::min(std::max(total > 0 ? static_cast<float>(maxDisplayedRows) * inner / static_cast<float>(total)
                                                     : inner,
                                           2 * w),
                                  inner);
    scrollStep = total > maxDisplayedRows ? (inner - scrollHandleLength) / static_cast<float>(total - maxDisplayedRows) : 0;
    const float top = bounds.y + headerOffsetY + 1.2f * w + 1 + 0.15f * w;
    // While all rows fit, the handle stays at the top; otherwise it moves one step per row
    // scrolled, counting the rows before this table.
    return total > maxDisplayedRows ? top + scrollStep * static_cast<float>(firstRow + rowOffset()) : top;
}

// --- drawing ---------------------------------------------------------------------------------------------

void GS_View_AbstractTableControl::resolveColours()
{
    // Without a view manager nothing resolves and coloursResolved stays false, so draw tries again
    // on the next draw.
    if (viewMan == nullptr) return;
    auto slotOr = [&](std::int32_t slot, GS_Colour* fallback) {
        GS_Colour* c = getColour(slot);
        return c != nullptr ? c : fallback;
    };
    // Slots left empty fall back to named colours, and later fallbacks reuse earlier results, so
    // the header text follows the border colour and the current row text follows the text colour.
    // The two background colours have no fallback and may stay null.
    borderColour = slotOr(kBorder, viewMan->findColour("black"));
    textColour = slotOr(kText, viewMan->findColour("white"));
    backgroundColour = getColour(kBackground);
    borderInactiveColour = slotOr(kBorderInactive, viewMan->findColour("black"));
    textInactiveColour = slotOr(kTextInactive, viewMan->findColour("white"));
    backgroundInactiveColour = getColour(kBackgroundInactive);
    highlightColour = slotOr(kTextHighLight, viewMan->findColour("red"));
    headerTextColour = slotOr(kHeaderTextColour, borderColour);
    currentRowBGColour = slotOr(kCurrentRowBG, backgroundColour != nullptr ? backgroundColour : viewMan->findColour("blue"));
    currentRowTextColour = slotOr(kCurrentRowText, textColour);
    toolbarInactiveBGColour = slotOr(kToolbarInactiveBG, backgroundInactiveColour);
    coloursResolved = true;
}

void GS_View_AbstractTableControl::limitFirstRow()
{
    const std::int32_t n = getNumRows();
    if (n <= 0) {
        firstRow = 0;
        return;
    }
    // Example: 50 rows, a rowOffset of 0, an addRows() of 1 and 15 rows per window give a limit of
    // 36. A first row of 40, or any first row below 0, becomes 36, and a negative limit gives 0.
    const std::int32_t limit = n - rowOffset() + addRows() - maxDisplayedRows;
    if (firstRow < 0 || firstRow > limit) firstRow = std::max(limit, 0);
}

void GS_View_AbstractTableControl::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // Colours resolve on the first draw and on every draw in editor mode, and the layout below is
    // redone in editor mode as well.
    if (!coloursResolved || inEditorMode()) resolveColours();
    // Once the pane has been seen visible, deleteAllPaneShown stays true; nothing in this file
    // clears it.
    if (deleteAllPane != nullptr && deleteAllPane->isVisible(true)) deleteAllPaneShown = true;
    context->setFont(font);
    context->setFontSize(size);
    if (inEditorMode()) updateLayout();
    const float rowHeight = getRowHeight();
    // A header font size of 0 draws no headers; the colour change stays inside the saved state.
    if (headerFontSize > 0) {
        context->saveState();
        if (headerTextColour != nullptr) context->setColour(headerTextColour);
        context->setFontSize(headerFontSize);
        for (auto& c : columns)
            context->drawText(c->getHeaderText(), {bounds.x + c->getX(), bounds.y + 1, c->getWidth(), rowHeight},
                              c->getTextAlignment(), 1);
        context->setFontSize(size);
        context->restoreState();
    }
    limitFirstRow();
    drawRows(context);
    // Slaves stop after their rows. The scroll bar is drawn only by an unchained table, and the
    // tool-bar by any table without a master.
    if (master != nullptr) return;
    if (slave == nullptr) drawScrollBar(context);
    // Buttons are drawn with state 0; the delete-all button replaces that with its own state.
    for (auto& b : toolbarButtons) b->draw(context, 0);
}

void GS_View_AbstractTableControl::drawScrollBar(GS_Context* context)
{
    const float w = widthScrollbar;
    const float sx = bounds.x + calculatedOffsetXScrollbar;
    const float top = bounds.y + headerOffsetY;
    // Computed first because the call also refreshes scrollTrackLength, scrollHandleLength and
    // scrollStep, which the rectangles below use.
    const float expected = getCurrentScrolHandleOffsetY();
    scrollTrackTop = 1.2f * w + headerOffsetY;
    scrollDownTop = pageHeight - w;
    const GS_Rect up{sx + 0.5f, top + 0.5f, w - 1, w - 1};
    const GS_Rect track{sx + 1, bounds.y + scrollTrackTop + 1, w - 2, scrollTrackLength - 2};
    const GS_Rect inner{track.x + 0.15f * w, track.y + 0.15f * w, track.width - 0.3f * w, track.height - 0.3f * w};
    const std::int32_t total = getNumRows() + addRows();
    // A table whose rows fit shows the handle at the top, and the check below agrees with it.
    scrollHandleOffsetY = total > maxDisplayedRows ? inner.y + scrollStep * static_cast<float>(firstRow + rowOffset())
                                                   : inner.y;
    const GS_Rect handle{inner.x + 0.5f, scrollHandleOffsetY + 0.5f, inner.width - 1, scrollHandleLength - 1};
    const GS_Rect down{sx + 0.5f, top + pageHeight - w + 0.5f, w - 1, w - 1};
    if (borderColour != nullptr) context->setColour(borderColour);
    context->strokeRect(up, 1);
    if (GS_Graphic* g = getGraphic(kScrollUp)) g->drawSimple(context, up, 1);
    // The track is filled only when the ScrollbarBG slot is set.
    if (GS_Colour* bg = getColour(kScrollbarBG)) {
        context->setColour(bg);
        context->fillRect(track);
    }
    if (borderColour != nullptr) context->setColour(borderColour);
    context->strokeRect(track, 1);
    // The handle takes the ScrollbarHandle slot, or else the border colour.
    GS_Colour* handleColour = getColour(kScrollbarHandle) != nullptr ? getColour(kScrollbarHandle) : borderColour;
    if (handleColour != nullptr) context->setColour(handleColour);
    context->fillRect(handle);
    if (borderColour != nullptr) context->setColour(borderColour);
    context->strokeRect(down, 1);
    if (GS_Graphic* g = getGraphic(kScrollDown)) g->drawSimple(context, down, 1);
    // Both ways of placing the handle start from bounds.y + headerOffsetY + 1.2 * w + 1 + 0.15 *
    // w; any difference is logged through handleMismatch.
    if (std::fabs(expected - scrollHandleOffsetY) > 1e-3f)
        handleMismatch.log("getCurrentScrolHandleOffsetY() != scrollHandleOffsetY needs fix");
}

void GS_View_AbstractTableControl::drawRows(GS_Context* context)
{
    const std::int32_t count = getNumVisibleRows();
    context->setFontSize(size);
    const std::int32_t n = getNumRows();
    for (std::int32_t i = 0; i < count; ++i) {
        // Rows continue from the tables before this one. The row just after the last (index n) is
        // the add row when showAddRow is set, and it is drawn with the add-row state even if
        // selected.
        const std::int32_t row = rowOffset() + firstRow + i;
        std::int32_t state = row == selectedRow ? kSelectedRow : kNormalRow;
        if (row == n && showAddRow) state = kAddRow;
        drawRow(context, row, state, static_cast<float>(i) * rowPitch + headerOffsetY);
    }
}

void GS_View_AbstractTableControl::drawRow(GS_Context* context, std::int32_t row, std::int32_t state, float y)
{
    GS_Colour* border = borderColour;
    GS_Colour* text = textColour;
    GS_Colour* background = backgroundColour;
    // Selected rows use the current-row colours, and the add row uses the inactive ones.
    if (state == kSelectedRow) {
        text = currentRowTextColour;
        background = currentRowBGColour;
    } else if (state == kAddRow) {
        border = borderInactiveColour;
        text = textInactiveColour;
        background = backgroundInactiveColour;
    }
    char number[16];
    // Row numbers are shown counting from 1; 16 characters hold any 32-bit value.
    GS_STD::cFormat(number, sizeof number, "%d", row + 1);
    if (headerTextColour != nullptr) context->setColour(headerTextColour);
    context->drawText(number, {bounds.x, bounds.y + y, 4 * size, getRowHeight()}, 2, 1);
    for (auto& c : columns) c->drawCell(context, row, border, text, background, y, getRowHeight());
}

// --- mouse -----------------------------------------------------------------------------------------------

bool GS_View_AbstractTableControl::mouseDown(vec2* where, std::uint32_t modifiers)
{
    invalidate();
    if (where == nullptr) return false;
    lastMousePoint = *where;
    // Presses on the headers do nothing, though the redraw above still happens.
    if (where->y - bounds.y < headerOffsetY) return false;
    const float rx = where->x - bounds.x;
    const float ly = where->y - bounds.y - headerOffsetY;
    // Below the page plus 3 lies the tool-bar. A hit button starts its interaction with the
    // selected line rather than a row index, and the press returns false.
    if (ly > pageHeight + 3) {
        for (auto& b : toolbarButtons) {
            if (rx < b->getX() || rx > b->getX() + b->getWidth() || ly < b->getY() || ly > b->getY() + b->getHeight())
                continue;
            if (AbstractTriggerColumnInteraction* i = b->getInteraction()) i->beginInteraction(where, modifiers, selectedLine);
        }
        return false;
    }
    // Guarded against a zero pitch before any layout has run.
    const std::int32_t line = rowPitch > 0 ? wholeValue(ly / rowPitch) : 0;
    AbstractTableColumn* hit = nullptr;
    for (auto& c : columns)
        if (c->getX() <= rx && rx <= c->getX() + c->getWidth()) hit = c.get();
    const float sx = calculatedOffsetXScrollbar;
    // Outside every column, only the scroll bar strip responds.
    if (hit == nullptr) return sx <= rx && rx <= sx + widthScrollbar ? pressScrollBar(ly) : false;
    const std::int32_t id = hit->getColumnId();
    if (id == kNoPressColumn) return false;
    if (id == kScrollBarColumn) return pressScrollBar(ly);
    // Lines past the window, or past the last row counting the add row, are ignored.
    if (line >= maxDisplayedRows || getRowIndex(line) > getNumRows() + addRows() - 1) return false;
    // Selecting clears the selection in the rest of the chain.
    setSelectedRow(line, true, true);
    if (viewMan != nullptr) viewMan->timerTick();
    for (auto& c : columns) {
        if (c->getColumnId() != id) continue;
        AbstractTableColumnInteraction* i = c->getInteraction();
        // The first column with the hit column's id starts the interaction, and its result is the
        // result of the press.
        return i != nullptr && i->beginInteraction(where, modifiers, getRowIndex(line));
    }
    return false;
}

bool GS_View_AbstractTableControl::pressScrollBar(float ly)
{
    // Chained tables page instead of scrolling, so presses on their scroll bar are ignored.
    if (master != nullptr || slave != nullptr) return false;
    // Arrow presses move one row and return false; a press on the track starts a handle drag and
    // returns true.
    if (ly <= scrollTrackTop && firstRow > 0) {
        --firstRow;
        invalidate();
        return false;
    }
    if (ly >= scrollDownTop && firstRow <= std::max(getNumRows() - maxDisplayedRows, 0)) {
        ++firstRow;
        invalidate();
        return false;
    }
    draggingHandle = true;
    const float h = scrollHandleOffsetY - bounds.y - headerOffsetY;
    // grabOffset changes only when the press lands on the handle; anywhere else the previous
    // offset is kept.
    if (h <= ly && ly < h + scrollHandleLength) grabOffset = ly - h;
    return true;
}

void GS_View_AbstractTableControl::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) {
        GS_STD::printf("Error, GS_View_AbstractTableControl::mouseDrag: why do i get a NULL pointer?!");
        return;
    }
    dragTableContent(where);
}

bool GS_View_AbstractTableControl::dragTableContent(const vec2* point)
{
    if (point == nullptr) return false;
    const vec2 delta{point->x - lastMousePoint.x, point->y - lastMousePoint.y};
    // Without a handle drag, the move goes to every active column interaction. lastMousePoint
    // advances only when one of them reports a change, so unreported moves add up in the next
    // delta.
    if (!draggingHandle) {
        bool changed = false;
        for (auto& c : columns) {
            AbstractTableColumnInteraction* i = c->getInteraction();
            if (i == nullptr || !i->isActive()) continue;
            if (i->onMouseDrag(point, &delta)) {
                lastMousePoint = *point;
                changed = true;
            }
        }
        if (changed) invalidate();
        return changed;
    }
    const float a = std::trunc(point->y - bounds.y);
    // Points outside the track, measured from the table top, are ignored.
    if (!(a >= scrollTrackTop && a <= scrollTrackTop + scrollTrackLength)) return false;
    // Measures the distance from the pointer to the handle's grabbed point; the call also
    // refreshes scrollStep before it is read below.
    float e = bounds.y + a - (getCurrentScrolHandleOffsetY() + grabOffset);
    const std::int32_t n = getNumRows();
    bool moved = false;
    // Rows move one at a time while the distance exceeds a step. Example: a step of 4.5 and a
    // distance of 10 move two rows down (10 to 5.5 to 1) and then stop.
    if (scrollStep > 0 && e < -1) {
        while (std::fabs(e) > scrollStep && firstRow > 0 && e < -1) {
            --firstRow;
            e += scrollStep;
            moved = true;
        }
    } else if (scrollStep > 0 && e > 1) {
        while (std::fabs(e) > scrollStep && firstRow <= n - maxDisplayedRows && e > 1) {
            ++firstRow;
            e -= scrollStep;
            moved = true;
        }
    }
    if (!moved) return false;
    lastMousePoint = *point;
    invalidate();
    return true;
}

void GS_View_AbstractTableControl::mouseUp(vec2* where, std::uint32_t)
{
    // Every column interaction is ended, active or not, and the neighbours in the chain refresh
    // their rows.
    draggingHandle = false;
    for (auto& c : columns)
        if (AbstractTableColumnInteraction* i = c->getInteraction()) i->endInteraction(where);
    if (slave != nullptr) slave->rowsChangedForward();
    if (master != nullptr) master->rowsChangedBackward();
}

void GS_View_AbstractTableControl::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // Chains move by pages; the wheel is never passed on.
    if (master != nullptr || slave != nullptr) return;
    // Only steps of 2 or more in either direction move the table, one row at a time; positive
    // steps scroll up.
    if (steps >= 2 && firstRow > 0) {
        --firstRow;
        invalidate();
    } else if (steps <= -2 && firstRow <= getNumRows() - maxDisplayedRows) {
        ++firstRow;
        invalidate();
    }
}

void GS_View_AbstractTableControl::mouseDoubleClick(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return;
    const float rx = where->x - bounds.x;
    const float ly = where->y - bounds.y - headerOffsetY;
    // The first press of the double click already ran the press; a trigger (delete a row, add
    // one, a tool-bar button) acts once per click gesture, or a double click deletes two rows.
    if (!pressesTrigger(rx, ly)) mouseDown(where, modifiers);
    // Presses on the headers or the tool-bar area, and a zero pitch, end here after the press
    // above.
    if (where->y - bounds.y < headerOffsetY || ly > pageHeight + 3 || rowPitch <= 0) return;
    AbstractTableColumn* hit = nullptr;
    for (auto& c : columns)
        if (c->getX() <= rx && rx <= c->getX() + c->getWidth()) hit = c.get();
    if (hit == nullptr || hit->getColumnId() == kNoPressColumn || hit->getColumnId() == kScrollBarColumn) return;
    const std::int32_t line = wholeValue(ly / rowPitch);
    if (line >= maxDisplayedRows || getRowIndex(line) > getNumRows() + addRows() - 1) return;
    // Sets the selection directly, without clearing the rest of the chain as setSelectedRow does.
    selectedLine = line;
    selectedRow = getRowIndex(line);
    invalidate();
    if (viewMan != nullptr) viewMan->timerTick();
    for (auto& c : columns) {
        if (c->getColumnId() != hit->getColumnId()) continue;
        // Only the first column with the hit id receives the double click.
        if (AbstractTableColumnInteraction* i = c->getInteraction()) i->onDoubleClick(where, modifiers);
        return;
    }
}

bool GS_View_AbstractTableControl::pressesTrigger(float rx, float ly)
{
    // Every tool-bar button counts as a trigger; in the rows, a column counts only when its
    // interaction is a trigger interaction.
    if (ly > pageHeight + 3) {
        for (auto& b : toolbarButtons)
            if (rx >= b->getX() && rx <= b->getX() + b->getWidth() && ly >= b->getY() && ly <= b->getY() + b->getHeight())
                return true;
        return false;
    }
    AbstractTableColumn* hit = nullptr;
    for (auto& c : columns)
        if (c->getX() <= rx && rx <= c->getX() + c->getWidth()) hit = c.get();
    return hit != nullptr && dynamic_cast<AbstractTriggerColumnInteraction*>(hit->getInteraction()) != nullptr;
}

// --- editor ----------------------------------------------------------------------------------------------

bool GS_View_AbstractTableControl::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // With the header, this call opens and runs the menu itself; without it, the caller adds to
    // and runs the menu.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t panes = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    // The Attach Pane submenu id and the current pane go to the host with kOfferPanes.
    sendToHost(kControlBit, GS_Message::kOfferPanes, panes, deleteAllPane);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t tables = viewMan->addSubMenu(0, "Master Table", nullptr, false);
    if (GS_ViewControl* root = viewMan->getRootControl()) {
        // Lists every other table of the same type and checks the current master. Each item
        // carries its control as user data. Tables that would close a ring are listed too and are
        // refused when picked.
        forEachViewControl(root, [&](GS_ViewControl* c) {
            if (c == this || !c->isOfType(getTypeName()) || dynamic_cast<GS_View_AbstractTableControl*>(c) == nullptr)
                return;
            viewMan->addMenuItem(tables, ownCommand(kMasterTableItem), c->getName(), nullptr,
                                 c == master ? GS_Menu::checkableFlags(true) : 0, c);
        });
    }
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_AbstractTableControl::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index,
                                                     GS_MenuItem* item)
{
    // An index of 0 or a missing item counts as handled and does nothing.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    if (menuValue == kEditMenuValue && kind == kOwnCommand && item->id.argument() == kMasterTableItem) {
        auto* carried = static_cast<GS_ViewControl*>(item->userData);
        // The pick is checked again with acceptsMaster, because the menu also lists tables that
        // would close a ring.
        if (acceptsMaster(carried)) setMaster(static_cast<GS_View_AbstractTableControl*>(carried));
        else GS_STD::printf("%s: master table refused, it continues this one", getName());
        return true;
    }
    if (menuValue == kEditMenuValue && kind == kOfferCommand) {
        // Only an offer with argument 0 attaches its carried control as the delete-all pane.
        if (item->id.argument() == 0) deleteAllPane = static_cast<GS_ViewControl*>(item->userData);
        return true;
    }
    const bool handled = GS_FontControl::handleMenuCommand(where, menuValue, index, item);
    // In editor mode, any other command is followed by a new layout and a redraw.
    if (inEditorMode()) {
        updateLayout();
        invalidate();
    }
    return handled;
}
