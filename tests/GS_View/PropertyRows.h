#pragma once
// Compares the leading rows of a control's property table with the expected name, kind,
// range and default of each.

#include "GS_View/GS_GuiObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace gs::test {

struct PropertyRow {
    const char* name;
    GS_PropertyKind kind;
    float minimum, maximum, defaultValue;
};

inline void expectPropertyRows(const GS_PropertyDescriptor* table, std::initializer_list<PropertyRow> rows)
{
    std::size_t i = 0;
    for (const PropertyRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(table[i].name, row.name);
        EXPECT_EQ(table[i].kind, row.kind);
        EXPECT_FLOAT_EQ(table[i].minimum, row.minimum);
        EXPECT_FLOAT_EQ(table[i].maximum, row.maximum);
        EXPECT_FLOAT_EQ(table[i].defaultValue, row.defaultValue);
        ++i;
    }
}

}  // namespace gs::test
