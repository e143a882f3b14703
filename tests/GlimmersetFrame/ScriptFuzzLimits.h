#pragma once
// The scripts' run guards the script and state fuzzers set: low enough that a script which
// loops, recurses or declares huge arrays stops within milliseconds, high enough that the
// guards' paths and ordinary programs still run.

#include "GlimmersetFrame/GS_ScriptMachine.h"

namespace gs::test {

inline constexpr GS_MachineCompiler::RunLimits kFuzzRunLimits{1000, 1000, 4096};

}  // namespace gs::test
