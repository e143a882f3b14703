// The module entries a VST 3 host calls around GetPluginFactory: ModuleEntry and ModuleExit
// on Linux, bundleEntry and bundleExit where modules are bundles. The module has nothing to
// set up or tear down beyond counting them; the factory goes with its last reference.

#include "GS_VST3/GS_VST3_Processor.h"

#include <atomic>

namespace {

std::atomic<int> moduleEntries{0};

}  // namespace

// [the host's main thread]
GS_VST3_EXPORT bool ModuleEntry(void*)
{
    ++moduleEntries;
    return true;
}

// [the host's main thread]
GS_VST3_EXPORT bool ModuleExit()
{
    return moduleEntries.fetch_sub(1) > 0;
}

// [the host's main thread]
GS_VST3_EXPORT bool bundleEntry(void*)
{
    ++moduleEntries;
    return true;
}

// [the host's main thread]
GS_VST3_EXPORT bool bundleExit()
{
    return moduleEntries.fetch_sub(1) > 0;
}
