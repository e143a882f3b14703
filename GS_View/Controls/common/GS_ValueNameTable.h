#pragma once
// GS_ValueNameTable: the value texts of a bound integer parameter, shared by every control that
// labels values by name (knob menus, rotary switches, sliders, layer selectors). The editor
// interface bounds the table (at most GS_View_Interface::kMaxValueRows rows) before anything
// is allocated, and every row handed out is checked against it.
//
// THREADS: the editor's thread only.

#include "GlimmersetFrame/GS_Parameter.h"

#include <cstdint>

class GS_ViewMan;

// The value names of an integer parameter, as the knob's menu and the rotary switch keep them:
// one 32-byte row per value from the parameter's minimum on, made by the editor interface,
// owned by the control and freed under the control's own tag.
class GS_ValueNameTable {
public:
    static constexpr std::int32_t kRowBytes = static_cast<std::int32_t>(kValueNameBytes);

    explicit GS_ValueNameTable(const char* releaseTag) : tag(releaseTag) {}
    ~GS_ValueNameTable() { release(); }
    GS_ValueNameTable(const GS_ValueNameTable&) = delete;
    GS_ValueNameTable& operator=(const GS_ValueNameTable&) = delete;

    // Replaces the table by the value names of `record`; a range the interface refuses (too
    // many values, not finite) leaves none.
    void rebuild(GS_ViewMan* viewMan, const GS_parameter* record);
    void release();
    bool exists() const { return texts != nullptr; }
    std::int32_t rows() const { return count; }
    const char* data() const { return texts; }
    // The row of index `at` (truncated), or none when it lies outside the table.
    const char* row(float at) const;
    // That row with its end into `out`; false, with `out` empty, outside the table.
    bool copyRow(float at, char (&out)[kRowBytes + 1]) const;

private:
    const char* tag;
    char* texts = nullptr;
    std::int32_t count = 0;
};

