#include "GlimmersetFrame/GS_IParameterProvider.h"

bool GS_IParameterProvider::hasBypassParameter()
{
    return false;
}

float GS_IParameterProvider::getParameterValue(std::int32_t, bool)
{
    return 0.0f;
}

void GS_IParameterProvider::setParameterValue(std::int32_t, bool, float) {}
