#pragma once
// What a control shows of the parameter its first bound port holds.

#include "GS_View/GS_ViewControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace gs::test {

// Passes when `control` has a port bound to a parameter and keeps, on the first such port, the
// value it keeps for the plain value `plain` (the value through the port's curve).
inline ::testing::AssertionResult showsPlainValue(GS_ViewControl* control, float plain)
{
    if (control == nullptr) return ::testing::AssertionFailure() << "no control";
    std::int32_t port = 0;
    while (port < 16 && control->getPortDescriptor(port) != nullptr && control->getParamInfo(port) == nullptr) ++port;
    if (port >= 16 || control->getParamInfo(port) == nullptr) return ::testing::AssertionFailure() << "no bound port";
    const float shown = control->getValue(port);
    const float expected = control->applyParameterCurve(port, 0, plain);
    if (std::fabs(shown - expected) > 1e-3f)
        return ::testing::AssertionFailure() << "shows " << shown << ", expected " << expected;
    return ::testing::AssertionSuccess();
}

}  // namespace gs::test
