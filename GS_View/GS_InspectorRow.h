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
    virtual void editColourSlot(GS_ViewControl* control, std::int32_t slot) = 0;
    virtual void editGraphicSlot(GS_ViewControl* control, std::int32_t slot) = 0;
    virtual void editParameterPort(GS_ViewControl* control, std::int32_t port) = 0;
    // `property` is read at once; the row keeps what it needs.
    virtual void editProperty(GS_ViewControl* control, const GS_PropertyDescriptor& property) = 0;
    // The row edits `buffer` (`capacity` bytes, terminator included), titled `label`.
    virtual void editText(GS_ViewControl* control, char* buffer, std::int32_t capacity, const char* label) = 0;
    // The row edits `*value` (read at once, followed afterwards) between `first` and `last`,
    // on behalf of `owner`; `names` (may be none) holds one name per value, entry 0 naming
    // `first`; `label` (may be none) is shown beside it. Rows that edit no integer ignore it.
    virtual void editInteger(GS_ViewControl* owner, const char* label, std::int32_t* value, const char (*names)[32],
                           std::int32_t first, std::int32_t last)
    {
        (void)owner, (void)label, (void)value, (void)names, (void)first, (void)last;
    }
};
