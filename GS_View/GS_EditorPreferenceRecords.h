#pragma once
// The editor's own preference records (module id 0), shared by the view manager, which
// declares the first five, and the preset list views, which declare "Scroll Horizontal" for
// themselves. The audio preferences the editor offers are the engine's records
// (audioPreferenceRecords).
//
// LIFETIME: built on first use, kept for the life of the process.
// THREADS: the editor's thread (the host's main thread).

#include <cstdint>

struct PreferenceRecord;

// In this order: "AllViews"/"Graphics Gamma" ("neutral", scope 1), "All"/"MouseWheel Raster"
// ("YES", scope 1), "AllViews"/"DefaultUISize" ("100%", scope 1), "AllViews"/"KeyControl"
// ("NO", scope 1), "AllViews"/"Text Antialiasing" ("YES", scope 1), "All"/"Scroll Horizontal"
// ("standard", scope 4).
inline constexpr std::int32_t kEditorPreferenceRecordCount = 6;
const PreferenceRecord* editorPreferenceRecords();
