#pragma once
// What an editor needs in its process before it opens: the control factories (the classes a
// GUI Script names by type) and the editor's files (the preset lists and the sound-set
// receiver of gs_files, which gs_view reaches only through its own interfaces). Every editor
// bridge calls it as it opens an editor (Audio Unit, VST 2, VST 3), so that an editor finds
// its controls whichever face of the plug-in a host opened first; the tool hosts, the
// benchmarks and the tests' fixtures call it in their place. It sits with the controls, which
// already call gs_files, so that no library below them has to know either.
//
// THREADS: the editor's thread (the host's main thread), before the editor's view manager is
// made. Calling it again changes nothing.

void installEditor();
