#pragma once
// The NKS taxonomy the system writes into NKS files: mode names and (type, sub-type) rows for
// NKS 1.0 and 1.5, for instruments and effects, and the two membership tests over them.
//
// Threads: any; the lists are constants. The tests allocate nothing.

#include <string_view>

// Version 0 is NKS 1.0, 1 is NKS 1.5, any other value knows no names; kind 0 is an instrument,
// any other value an effect. Names compare byte for byte: no case folding, no trimming.
bool NKS_isKnownMode(std::string_view mode, int kind, int version);
// An empty sub-type asks for the type alone.
bool NKS_isKnownSubType(std::string_view type, std::string_view subType, int kind, int version);
