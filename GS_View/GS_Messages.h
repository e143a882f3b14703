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
// To the editor's controls: each selected one answers the sender with message `value`,
// argument 34 and the same data (the GUI editor's selection taken as an assignment).
inline constexpr std::int32_t kSelectionQuery = 34;
// Before a script is written: each control marked for disposal announces it is gone.
inline constexpr std::int32_t kAnnounceDisposed = 37;
// Writing a GUI Script (data: the FILE*): controls, colours and graphics write their records,
// then, in a second pass, the properties of controls and graphics.
inline constexpr std::int32_t kWriteScriptRecords = 39;
inline constexpr std::int32_t kWriteScriptProperties = 40;
// As kOfferPanes, for the containers with two layers or more.
inline constexpr std::int32_t kOfferLayeredPanes = 47;
// A control's colour-slot menu asks every colour to add itself (the answer's data: {submenu,
// 51, slot}).
inline constexpr std::int32_t kColourMenuOffer = 51;
// The selected controls whose prototype is the sender follow its change: its edges moved
// (data: {int32 0; float left, top, right, bottom}), a graphic slot (value: the slot; data:
// the graphic) or a colour slot (value: the slot; data: the colour).
inline constexpr std::int32_t kPrototypeEdgesMoved = 42;
inline constexpr std::int32_t kPrototypeGraphicSet = 43;
inline constexpr std::int32_t kPrototypeColourSet = 44;
// Controls of one type add themselves to submenu `value` (data: the type name in 32 bytes,
// then the current control's address).
inline constexpr std::int32_t kControlTypeMenuOffer = 49;
// Port providers (controls named with a leading "_") offer their ports to listener slot
// `value` of the sender (data: the int32 parent menu).
inline constexpr std::int32_t kListenerPortOffer = 52;
// A bound port's value reached its control (value: the port; data: the value), heard by the
// listener slots that follow that port.
inline constexpr std::int32_t kPortValueChanged = 53;
// One of the view manager's display infos changed (value: its index; data: the record),
// passed along the display chain.
inline constexpr std::int32_t kDisplayInfoChanged = 60;
// The ports bound at parameter index `value` move to the offset in data (int32).
inline constexpr std::int32_t kPortOffsetMoved = 68;
// The editor's size or GUI scale changed.
inline constexpr std::int32_t kViewResized = 75;
// A page was left (value 0) or shown (value 1); data: the page's control.
inline constexpr std::int32_t kSelectPage = 78;
// A hidden child asks its parent to show it.
inline constexpr std::int32_t kRevealChild = 100;
// To a colour view: show this colour (value: the colour slot's index or -1; data: the colour).
inline constexpr std::int32_t kSelectColour = 107;
// From a colour view to its client: the colour chosen for slot `value` (data: the colour).
inline constexpr std::int32_t kColourChosen = 108;
// The editor is closing, to every control (type mask 0x800).
inline constexpr std::int32_t kEditorCloses = 199;
// The pictures in use load (data: the int32 count of those loaded), one pass of the image loader.
inline constexpr std::int32_t kLoadPictures = 127;
// A GUI Script record beginning with "." for the view's objects (value: its word count; data:
// the record).
inline constexpr std::int32_t kScriptLine = 189;
// The tag filter is to open a tag group (value: the group's ID; data: the list's name), sent to
// every object by the preset browser and the preset inspector.
inline constexpr std::int32_t kShowTagGroup = 196;
}  // namespace GS_Message
