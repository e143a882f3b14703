// The module entries a VST 3 host calls around GetPluginFactory: ModuleEntry and ModuleExit
// on Linux, bundleEntry and bundleExit where modules are bundles. The module counts them; the
// factory goes with its last reference. The last exit stops the editors' wire paint worker, so
// that no thread is left running into the library's static destruction (a host may unload the
// module without closing an editor first).

#include "GS_VST3/GS_VST3_Processor.h"
#include "GS_View/Controls/wires/GS_WirePaintWorker.h"
#include "GlimmersetFrame/GS_Exception.h"

#include <atomic>

namespace {

std::atomic<int> moduleEntries{0};

bool enterModule()
{
    ++moduleEntries;
    return true;
}

// An exit without an entry is refused and leaves the count at zero: counted below it, the
// next real last exit would not be the last and would leave the worker running.
bool leaveModule()
{
    int before = moduleEntries.load();
    do {
        if (before <= 0) return false;
    } while (!moduleEntries.compare_exchange_weak(before, before - 1));
    if (before == 1) killWirePaintWorker();
    return true;
}

}  // namespace

// [the host's main thread]
GS_VST3_EXPORT bool ModuleEntry(void*) { return GS_guardEntry("VST 3 ModuleEntry", false, enterModule); }

// [the host's main thread]
GS_VST3_EXPORT bool ModuleExit() { return GS_guardEntry("VST 3 ModuleExit", false, leaveModule); }

// [the host's main thread]
GS_VST3_EXPORT bool bundleEntry(void*) { return GS_guardEntry("VST 3 bundleEntry", false, enterModule); }

// [the host's main thread]
GS_VST3_EXPORT bool bundleExit() { return GS_guardEntry("VST 3 bundleExit", false, leaveModule); }
