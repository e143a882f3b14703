#pragma once
// GS_EditRootValues: the GUI editor's settings that the setup root keeps for the view
// manager's commands: the number of copies an array command makes in all, and the offset and
// scales (in percent) of the transform command.
//
// THREADS: the editor's thread.

#include <cstdint>

class GS_EditRootValues {
public:
    virtual ~GS_EditRootValues() = default;

    std::int32_t CloneArray = 0;
    std::int32_t TF_x = 0;
    std::int32_t TF_y = 0;
    std::int32_t TF_w = 100;
    std::int32_t TF_h = 100;
};
