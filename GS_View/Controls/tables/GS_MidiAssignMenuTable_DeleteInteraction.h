#pragma once
// The delete trigger of a row: lowers the map's count (the engine's reload moves the entries)
// and tells the engine; on the add-new-row line it only hides that line.
//
// THREADS: the editor's thread only, called by the table. The count change takes the map's
// mutex (uncontended: the audio thread never sees this copy).

#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"
#include "GS_View/Controls/tables/GS_MidiAssignAccess.h"

#include <cstdint>

class MidiAssignMenuTable_DeleteInteraction : public AbstractTriggerColumnInteraction, private MidiAssignAccess {
public:
    void onAttached() override { attachMap(table); }
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
};
