#pragma once
// GS_InspectorRow: what the control base asks of a row of the editor's inspector. A row shows
// one item of the inspected control: a colour slot, a graphic slot, a port, a setting, or an
// editable text (the control's name). The editor views implement it; the control base finds
// rows by name and reaches them through this interface only.
//
// THREADS: the editor's thread.

#include <cstdint>

class GS_ViewControl;
struct GS_PropertyDescriptor;

class GS_InspectorRow {
public:
    virtual ~GS_InspectorRow() = default;
    // `control` none: the row shows nothing.
    virtual void showColourSlot(GS_ViewControl* control, std::int32_t slot) = 0;
    virtual void showGraphicSlot(GS_ViewControl* control, std::int32_t slot) = 0;
    virtual void showPort(GS_ViewControl* control, std::int32_t port) = 0;
    // `property` is read at once; the row keeps what it needs.
    virtual void showSetting(GS_ViewControl* control, const GS_PropertyDescriptor& property) = 0;
    // The row edits `buffer` (`capacity` bytes, terminator included), titled `label`.
    virtual void editText(GS_ViewControl* control, char* buffer, std::int32_t capacity, const char* label) = 0;
};
