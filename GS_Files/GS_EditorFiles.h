#pragma once
// Hands this library's preset lists and sound-set receiver to the editor's own machinery, which
// sits below this library and reaches them only through GS_EditorPresetList and
// GS_SoundSetDrops. Programs that show an editor call it through installEditor()
// (GS_View/Controls/common/GS_EditorInstall.h), which installs the control factories as well:
// the editor bridges, the tool hosts, the benchmarks and the tests' fixtures. Calling it again
// changes nothing.
//
// THREADS: the editor's thread, before the first editor opens.

void installEditorFiles();
