/*
 * Owns a table of fixed-size name rows that the editor interface makes, and hands out rows by
 * truncated index. rebuild releases the old table first, so a failed rebuild leaves an empty one,
 * and it recomputes count from the parameter's range. copyRow copies a row into a buffer one byte
 * longer than the row, so the copy always ends in a zero.
 */
#include "GS_View/Controls/common/GS_ValueNameTable.h"

#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"

#include <cmath>
#include <cstddef>
#include <cstring>

void GS_ValueNameTable::release()
{
    if (texts != nullptr) GS_MemoryRecord::release(texts, tag, 1);
    texts = nullptr;
    count = 0;
}

void GS_ValueNameTable::rebuild(GS_ViewMan* viewMan, const GS_parameter* record)
{
    release();
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (editor == nullptr || record == nullptr) return;
    // The interface checks the range before it allocates; the rows it made are counted the
    // same way, from the truncated maximum.
    texts = editor->makeValueTextTable(record);
    if (texts == nullptr) return;
    // Min 0, max 4.7: trunc(4.7) − 0 + 1 gives 5 rows; a maximum more than one below the minimum
    // gives 0.
    const float rowsMade = std::trunc(std::trunc(record->maxValue) - record->minValue + 1.0f);
    count = rowsMade >= 1.0f ? static_cast<std::int32_t>(rowsMade) : 0;
}

const char* GS_ValueNameTable::row(float at) const
{
    if (texts == nullptr || !std::isfinite(at)) return nullptr;
    // 2.9 reads row 2, and −0.5 truncates to −0, which reads row 0.
    at = std::trunc(at);
    if (at < 0 || at >= static_cast<float>(count)) return nullptr;
    return texts + static_cast<std::size_t>(at) * GS_ValueNameTable::kRowBytes;
}

bool GS_ValueNameTable::copyRow(float at, char (&out)[GS_ValueNameTable::kRowBytes + 1]) const
{
    const char* text = row(at);
    // Zeroing first leaves out empty on failure and keeps its last byte as the terminator.
    std::memset(out, 0, sizeof out);
    if (text == nullptr) return false;
    std::memcpy(out, text, GS_ValueNameTable::kRowBytes);
    return true;
}
