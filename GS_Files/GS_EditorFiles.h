#pragma once
// Hands this library's preset lists and sound-set receiver to the editor's own machinery, which
// sits below this library and reaches them only through GS_EditorPresetList and
// GS_SoundSetDrops. Every program that shows an editor with presets calls it once, beside
// installControlFactories(): the wrappers, the tool hosts, the benchmarks and the tests'
// fixtures. Calling it again changes nothing.
//
// THREADS: the editor's thread, before the first editor opens.

void installEditorFiles();
