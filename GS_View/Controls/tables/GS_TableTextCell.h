#pragma once
// The common cell painter of table columns and tool-bar buttons.
//
// THREADS: the editor's thread only, called by the table's elements as they draw.

#include <cstdint>

class GS_Colour;
class GS_Context;
class GS_View_AbstractTableControl;

// A cell of `width` at (x, y) from the table's top left, filled with `background` when given,
// outlined in `border`, with `text` in `textColour` at `alignment` (0 left, 1 centre, 2 right)
// and the table's vertical alignment and offset.
void drawTextCell(GS_View_AbstractTableControl* table, GS_Context* context, const char* text, GS_Colour* border,
                  GS_Colour* textColour, GS_Colour* background, float x, float y, float width, std::int32_t alignment);
