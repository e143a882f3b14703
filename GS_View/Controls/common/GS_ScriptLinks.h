#pragma once
// The line a control prints when a GUI Script record names a control to link to that does not
// exist, in the log (a plug-in shares its host's standard output).
//
// THREADS: the editor's thread.

#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cstdio>

// "WOOOPS... <owner> wants <what> <value>, but it doesn't exist..." in the log.
inline void printMissingClient(const char* owner, const char* what, const char* value)
{
    GS_STD::printf("WOOOPS... %s wants %s %s, but it doesn't exist...\n", owner, what, value);
}

// The record that links `owner` to `target` under `key` ("clientRack", "masterTable" …), with id
// 1; nothing without a target or a file.
inline void putLinkRecord(std::FILE* file, GS_ViewControl* owner, const char* key, GS_ViewControl* target)
{
    if (file == nullptr || target == nullptr) return;
    putScriptText(file, propertyRecord(owner->getName(), key, 1, target->getName()));
}
