#pragma once
// The lookup the modulation views share: a parameter of a modulation-matrix slot by field
// name and slot number ("MT" + 3 is "MT3" of the module).
//
// THREADS: the editor's thread.

#include <cstdint>

class GS_View_Interface;
struct GS_parameter;

struct GS_ModMatrixRecord {
    GS_View_Interface* editor;
    const char* moduleShortName;
};

// The parameter named `field` followed by slotIndex + 1 in decimal in the record's module, or
// null (also for a null editor or names).
GS_parameter* findModMatrixParameter(const GS_ModMatrixRecord& matrix, const char* field, std::int32_t slotIndex);
