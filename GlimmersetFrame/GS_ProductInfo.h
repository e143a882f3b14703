#pragma once
// Names of the product this build of the framework carries.
//
// THREADS: any; constants.

namespace GS_STD {

// The product's name: it names the log file on the Desktop ("<name>.log").
inline constexpr const char* kProductName = "Quorivane";

}  // namespace GS_STD
