#pragma once
// The editor's appearance menu, which the skin switch and every pane's right click offer: the
// known GUI Scripts with "make default", the fourteen editor sizes, text antialiasing, the
// graphics gamma levels and the way to the preferences pane. The items are added to the menu the caller began; every check mark is
// read from the view manager each time, nothing is kept here.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

class GS_ViewMan;

namespace GS_AppearanceMenu {

// Menu command kinds (the low 16 bits of an item's id; the high 16 bits carry the entry).
inline constexpr std::int32_t kSizeCommand = 5;
inline constexpr std::int32_t kSkinCommand = 23;
inline constexpr std::int32_t kMakeDefaultEntry = 999;
inline constexpr std::int32_t kAntialiasingCommand = 30;
inline constexpr std::int32_t kGammaCommand = 31;
// Size entry e stands for "PCore"/"GScale" value e - 4: entry 4 ("100%") is 0.
inline constexpr std::int32_t kScaleValueOffset = 4;
// The size command's entry that shows the preferences pane instead of a size.
inline constexpr std::int32_t kPreferencesEntry = 15;

void addSeparator(GS_ViewMan& viewMan, std::int32_t menu);
// One item per known script, the one loaded now checked; answers how many there are.
std::int32_t addScriptItems(GS_ViewMan& viewMan, std::int32_t menu);
void addMakeDefaultItem(GS_ViewMan& viewMan, std::int32_t menu);
// The fourteen sizes of the root control, the current scale checked; with `safeSize`, every
// size whose width or height reaches it is disabled.
void addSizeItems(GS_ViewMan& viewMan, std::int32_t menu, const std::optional<vec2>& safeSize);
// "Text Antialiasing", checked while on, and the submenu "Gamma" with the current level checked.
void addRenderingItems(GS_ViewMan& viewMan, std::int32_t menu);
// A separator and "Preferences...", which shows the preferences pane, when the skin ships the
// preferences-menu script; nothing otherwise.
void addPreferencesItem(GS_ViewMan& viewMan, std::int32_t menu);

// Whether text is antialiased ("AllViews"/"Text Antialiasing", "YES" when unset).
bool antialiasingOn(GS_ViewMan& viewMan);
// Flips the preference and redraws the whole view.
void toggleAntialiasing(GS_ViewMan& viewMan);
// Script entry `entry` chosen: "make default" writes the default indirection; another entry
// has the next tick load that script and answers its name, for the caller to keep in
// "PCore"/"GFile". Nothing for "make default" or an entry that names no script.
std::optional<std::string> chooseScript(GS_ViewMan& viewMan, std::int32_t entry);

}  // namespace GS_AppearanceMenu
