/*
 * A table column stores its name, id and text alignment, and owns its interaction. getProperties
 * exposes the width as one float row under the key from getWidthPropertyName. attachToTable links
 * the table to the column first and then to the interaction.
 */
#include "GS_View/Controls/tables/GS_AbstractTableColumn.h"

#include "GlimmersetFrame/GS_STD.h"

AbstractTableColumn::AbstractTableColumn(const char* columnName, std::int32_t alignment, std::int32_t id,
                                         AbstractTableColumnInteraction* columnInteraction)
    : name(columnName != nullptr ? columnName : ""), columnId(id), textAlignment(alignment),
      interaction(columnInteraction)
{
    if (name.empty())
        GS_STD::printf("if you want to define a column without header/headline. you should override "
                       "getWidthPropertyName as the name is defining the with propertys name.");
}

std::int32_t AbstractTableColumn::getProperties(GS_PropertyDescriptor* rows)
{
    // The key is kept in a member because the row holds its c_str pointer, which must outlive this
    // call.
    widthKey = getWidthPropertyName();
    rows[0] = propertyRow(GS_PropertyKind::kFloat, widthKey.c_str(), nullptr, &width, 10, 350, 100, 1);
    return 1;
}

void AbstractTableColumn::attachToTable(GS_View_AbstractTableControl* owner)
{
    table = owner;
    // The column's hook runs before the interaction learns of the table.
    onAttachedToTable();
    if (interaction != nullptr) interaction->setTable(owner);
}
