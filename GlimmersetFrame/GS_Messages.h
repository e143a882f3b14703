#pragma once
// The numbered messages of engine and editor (GS_Object::sendToHost and receiveMessage), each
// defined once. The numbers are the system's own: GUI Scripts, stored files and the hosts'
// wrappers carry them, so a value never changes. Where one number means different things to
// different receivers, its one name is the first meaning and its comment lists the others.
//
// THREADS: any; constants.

#include <cstdint>

enum class GS_Message : std::int32_t {
    // --- the object model ----------------------------------------------------------------------
    // The host is going: forget it and do not call back (a Wire Out also lets go of its wire).
    kHostGone = 0,
    // Answer the sender: call its receiveMessage with this object as sender, the argument as
    // the message (messageFromArgument), 33 as the argument and the same data.
    kAnswerRequest = 33,

    // --- the engine and its modules ------------------------------------------------------------
    // A text message of the InterCom (sender: its GS_InterComSource); the editor broadcasts
    // the engine's text messages with it to its objects of a kind.
    kTextCommand = 8,
    kWriteModuleInfo = 10,
    kNumberSources = 11,
    // Modules number their modulation sections; an editor object prints its marker line.
    kNumberSections = 12,
    kNameSources = 13,
    kAssignModuleID = 14,
    kRegister = 15,
    // A module's parameter block moved (data: the block); a circuit fetches its process again.
    kParameterBlock = 16,
    kIntegerTable = 18,
    // A module's answer to the count the engine asks for while it engages.
    kModuleCounted = 25,
    kNumberContainers = 26,
    kListContainers = 27,
    // Modules print their diagnostics; the engine runs its extension hook F on the data.
    kDiagnostics = 32,
    // Sent through the engine's host after a wrapper restored a state: the whole seconds since
    // the instance was made.
    kStateRestored = 79,
    kSwingResync = 82,
    // The editor changed the preset ("PRESET_CHANGED_VIA_GUI"), to the modules.
    kPresetChangedByEditor = 90,
    kSelectedState = 91,
    kStateVersion = 98,
    kRenderModeChanged = 110,
    // The preferences changed: the preferences object tells its engine, which tells its host
    // (host code 8), and the MIDI learn pane reads its assignments again. A display also sends
    // it, to every object of the editor, after its client pane switched its layer.
    kPreferencesChanged = 191,
    kPluginInitState = 197,

    // --- the editor ----------------------------------------------------------------------------
    // From a modulation assigner to the knobs and sliders: show a depth (value: the parameter id;
    // data: the depth parameter); a negative id with no data stops showing one.
    kShowDepth = 29,
    // A modulation source's (value 1) or a rack unit's state: a source of the engine became
    // used (1) or unused (0), broadcast to the controls (type mask 0x800) with its name as data.
    kModSourceUsage = 35,
    // Before a script is written: each control marked for disposal announces it is gone.
    kAnnounceDisposed = 37,
    // A control marked for disposal is gone.
    kControlGone = 38,
    // To the editor's controls: each selected one answers the sender with message `value`,
    // argument 34 and the same data (the GUI editor's selection taken as an assignment).
    kSelectionQuery = 34,
    // Writing a GUI Script (data: the FILE*): controls, colours and graphics write their records,
    // then, in a second pass, the properties of controls and graphics.
    kWriteScriptRecords = 39,
    kWriteScriptProperties = 40,
    // The selected controls whose prototype is the sender follow its change: its edges moved
    // (data: {int32 0; float left, top, right, bottom}), a graphic slot (value: the slot; data:
    // the graphic) or a colour slot (value: the slot; data: the colour).
    kPrototypeEdgesMoved = 42,
    kPrototypeGraphicSet = 43,
    kPrototypeColourSet = 44,
    // A pane, rack or button with an attached pane switched its shown layer (value: the layer),
    // sent to its subtree with type mask 0x800.
    kVisibilityChanged = 45,
    // A master button's value (value: the whole value), heard by its followers.
    kMasterValue = 46,
    // As kOfferPanes, for the containers with two layers or more.
    kOfferLayeredPanes = 47,
    // Controls of one type add themselves to submenu `value` (data: the type name in 32 bytes,
    // then the current control's address).
    kControlTypeMenuOffer = 49,
    // A control with a pane to attach offers the panes of the editor: every container adds itself
    // to submenu `value` of the open menu (command 16), checked when it is the pane given as data.
    kOfferPanes = 50,
    // A control's colour-slot menu asks every colour to add itself (the answer's data: {submenu,
    // 51, slot}).
    kColourMenuOffer = 51,
    // Port providers (controls named with a leading "_") offer their ports to listener slot
    // `value` of the sender (data: the int32 parent menu).
    kListenerPortOffer = 52,
    // A bound port's value reached its control (value: the port; data: the value), heard by the
    // listener slots that follow that port.
    kPortValueChanged = 53,
    // A graphic changed (data: the graphic).
    kGraphicChanged = 54,
    // A colour changed (data: the colour).
    kColourChanged = 56,
    // Colours and graphics add themselves to the asker's menu.
    kOfferColour = 57,
    kOfferGraphic = 58,
    kEmbedToLayerReply = 59,
    // One of the view manager's display infos changed (value: its index; data: the record),
    // passed along the display chain.
    kDisplayInfoChanged = 60,
    // The text beside the pointer of a drag changed (data: the drag session).
    kDropTextChanged = 61,
    // An archive worker started (data: the address of the shared pointer to its progress).
    kArchiveProgress = 62,
    // The current preset's name of the list "Presets" (data: the name).
    kPresetNameChanged = 63,
    // The GUI editor's grid is switched on or off.
    kToggleGrid = 64,
    // A text input closed, to its target (value: 0 committed, 1 cancelled; data: the request id).
    kTextInputEnded = 67,
    // The ports bound at parameter index `value` move to the offset in data (int32).
    kPortOffsetMoved = 68,
    // The view manager has built and set up the editor.
    kViewInitialized = 74,
    // The editor's size or GUI scale changed.
    kViewResized = 75,
    // A key command for the view manager (data: the key, after "^" for Shift and "@" for Command),
    // sent by the root view for the keys its tool bar does not take.
    kEditorKey = 76,
    // The root view was clicked.
    kRootClicked = 77,
    // A page was left (value 0) or shown (value 1); data: the page's control.
    kSelectPage = 78,
    // A MetaXY pad's answer to its selection query (data: the pad).
    kAssignAnswer = 87,
    // Wires: count them (data: int* to increment), find the boss (data: GS_View_WireIn** to answer
    // in), register them (value: entries; data: the boss's list), move them (from a Wire Out;
    // data: a name or none), a proxy moved (data: the Wire In taking over, or none).
    kCountWires = 92,
    kWhoIsBoss = 93,
    kRegisterWires = 94,
    kMoveWires = 95,
    kProxyMoved = 96,
    // A rack member was given to another module (data: the first layer's name).
    kRackMemberReassigned = 99,
    // A hidden child asks its parent to show it.
    kRevealChild = 100,
    // The wires' look changed (value: the high part of the chosen menu entry).
    kWireStyleChanged = 101,
    // The view manager started the editor (data: an int32 0).
    kEditorStarted = 103,
    // Hotspots write their part of the help page (value: the part).
    kWriteHotspotHTML = 104,
    // To a colour view: show this colour (value: the colour slot's index or -1; data: the colour).
    kSelectColour = 107,
    // From a colour view to its client: the colour chosen for slot `value` (data: the colour).
    kColourChosen = 108,
    // The inspector's value field applied a value to its control.
    kEditMenusValueApplied = 109,
    // The pictures in use load (data: the int32 count of those loaded), one pass of the image
    // loader.
    kLoadPictures = 127,
    // A GUI Script record beginning with "." for the view's objects (value: its word count; data:
    // the record).
    kScriptLine = 189,
    // Controls that a linked control may follow offer themselves in the asker's submenu
    // (value: the submenu; data: the current choice).
    kCandidateMenu = 190,
    // The tag filter is to open a tag group (value: the group's ID; data: the list's name), sent to
    // every object by the preset browser and the preset inspector.
    kShowTagGroup = 196,
    // The editor is closing, to every control (type mask 0x800).
    kEditorCloses = 199,
    // The editor's view entered a window.
    kViewEnteredWindow = 200,

    // --- the preset lists: sent through the root control to every object (mask 0) unless said
    // otherwise; the pointer is the module name unless said otherwise --------------------------
    kPresetChanged = 70,             // 'F' value 1 after a save
    kPresetListChanged = 71,         // 'G' the shown rows were rebuilt
    kPresetFoldersChanged = 72,      // 'H' the folder tree changed
    // 'I' sound sets installed files into a module's folder, broadcast with type mask 0x800 and
    // the module's folder name as data.
    kModuleFoldersChanged = 73,
    // "folU" (pointer: the list's module name): the folder tree shows the parent of its display
    // root.
    kFolderListUpdate = 111,
    // "cleF" (pointer: the list's module name): the folder tree shows the whole tree.
    kClearFilter = 112,
    kResetPresets = 113,             // "resP"
    kSearchListChanged = 114,        // 'r' pointer: the preset folder's short name
    kSearchEnded = 115,              // 's' pointer: the module's short name
    kFolderSelected = 116,           // 't' pointer: the module's short name
    kFolderTreeRefresh = 117,        // 'u' pointer: the list
    kTagInspectorToggled = 118,      // 'v'
    kDatabaseReady = 120,            // 'x'
    kDatabaseScanning = 121,         // 'y' value 0, 1, 2 for states 2, 3, 4
    kDatabaseRefreshing = 122,       // 'z'
    kBrowserShowDetails = 123,       // "pbSD"
    kBrowserShowSearch = 124,        // "pbSS"
    kBrowserResetSearch = 125,       // '}' the browser's search becomes its own
    kPresetSelectionChanged = 126,   // '~' pointer: the list
    kTaggerVisible = 195,            // from the preset tagger view: value 1 shown, 0 hidden
    kPresetsInstalled = 198,         // sent by the view manager itself, no pointer
};

// A message as the plain number it travels as where it is not a message argument: the
// argument of an answer request or a selection query (the message of the answer), a record
// another object unpacks.
constexpr std::int32_t messageNumber(GS_Message message) noexcept { return static_cast<std::int32_t>(message); }

// The message a plain number names, at the one place a number turns back into a message (an
// answer request's or a selection query's argument). Every number converts to itself, as the
// type holds every int32: a number no receiver knows reaches their default branches, which
// ignore it, as before the type.
constexpr GS_Message messageFromNumber(std::int32_t number) noexcept { return static_cast<GS_Message>(number); }
