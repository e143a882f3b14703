#pragma once
// The line a control prints when a GUI Script record names a control to link to that does not
// exist. Scripts have always reported these on standard output, not in the log, and script
// authors look for them there.
//
// THREADS: the editor's thread.

#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_CFormat.h"

#include <cstdio>

// "WOOOPS... <owner> wants <what> <value>, but it doesn't exist...", on standard output.
inline void printMissingClient(const char* owner, const char* what, const char* value)
{
    std::fputs(GS_STD::cFormat("WOOOPS... %s wants %s %s, but it doesn't exist...\n", owner, what, value).c_str(), stdout);
    std::fflush(stdout);
}

// The record that links `owner` to `target` under `key` ("clientRack", "masterTable" …), with id
// 1; nothing without a target or a file.
inline void putLinkRecord(std::FILE* file, GS_ViewControl* owner, const char* key, GS_ViewControl* target)
{
    if (file == nullptr || target == nullptr) return;
    putScriptText(file, GS_STD::cFormat("\nPROPERTY control='%s' name='%s' id='1' value='%s'", owner->getName(), key,
                                        target->getName()));
}
