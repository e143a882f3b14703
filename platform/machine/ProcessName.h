#pragma once
// The name of the hosting process, as the wrappers give it to the engine when a host does not
// name itself: the file name of the running program (the base name of /proc/self/exe), read
// once per process. Tests replace it to play a particular host.

#include <string>

namespace gs::plat {

// The process name; read on first use under the runtime's one-time guard and kept for the
// process. A replacement set by setProcessNameForTesting wins while it is set.
// [main thread; any thread after the first call]
const std::string& processName();

// Replaces the answer of processName; an empty text restores the real name. [tests, before
// the code under test runs]
void setProcessNameForTesting(const std::string& name);

}  // namespace gs::plat
