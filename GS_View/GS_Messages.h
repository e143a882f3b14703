#pragma once
// The numbered messages of the editor that more than one kind of control sends or hears,
// defined once. The preset lists' own messages are PresetMessage (GS_Files/GS_ModulePresetList.h).

#include <cstdint>

namespace GS_Message {
// A pane, rack or button with an attached pane switched its shown layer (value: the layer),
// sent to its subtree with type mask 0x800.
inline constexpr std::int32_t kVisibilityChanged = 45;
// A modulation source of the engine became used (value 1) or unused (0), broadcast to the
// controls (type mask 0x800) with the source's name as data.
inline constexpr std::int32_t kModSourceUsage = 35;
// An archive worker started (data: the address of the shared pointer to its progress).
inline constexpr std::int32_t kArchiveProgress = 62;
// A text input closed, to its target (value: 0 committed, 1 cancelled; data: the request id).
inline constexpr std::int32_t kTextInputEnded = 67;
// Sound sets installed files into a module's folder, broadcast with type mask 0x800 and the
// module's folder name as data.
inline constexpr std::int32_t kModuleFoldersChanged = 73;
// A control with a pane to attach offers the panes of the editor: every container adds itself to
// submenu `value` of the open menu (command 16), checked when it is the pane given as data.
inline constexpr std::int32_t kOfferPanes = 50;
// The view manager has built and set up the editor.
inline constexpr std::int32_t kViewInitialized = 74;
// A key command for the view manager (data: the key, after "^" for Shift and "@" for Command),
// sent by the root view for the keys its tool bar does not take.
inline constexpr std::int32_t kEditorKey = 76;
// The tag filter is to open a tag group (value: the group's ID; data: the list's name), sent to
// every object by the preset browser and the preset inspector.
inline constexpr std::int32_t kShowTagGroup = 196;
}  // namespace GS_Message
