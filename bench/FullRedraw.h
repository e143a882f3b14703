#pragma once
// The time of B1, the full redraw of the synthetic skin at 1× (EditorDrawBench.cpp), for rows
// that are budgeted as a share of it in the same run.

namespace gs::bench {

// CPU seconds per B1 full redraw at 1×; 0 until B1 has run (filtered out, or later).
extern double fullRedrawSeconds;

}  // namespace gs::bench
