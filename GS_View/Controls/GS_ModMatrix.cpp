#include "GS_View/Controls/GS_ModMatrix.h"

#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_STD.h"

GS_parameter* findModMatrixParameter(const GS_ModMatrixRecord& matrix, const char* field, std::int32_t slotIndex)
{
    if (matrix.editor == nullptr || matrix.moduleShortName == nullptr || field == nullptr) return nullptr;
    char name[48];
    GS_STD::sprintf(name, "%s%d", field, slotIndex + 1);
    return matrix.editor->findParameter(matrix.moduleShortName, name);
}
