#pragma once
// GS_View_WavetableSelector ("WavetableSelector On-Off" in GUI Scripts): a small text control
// that shows which wavetable a complex parameter of the engine holds, folder on the upper line
// and file on the lower, and lets the user choose another.
//
// Port 0 "Wavetable File" takes the 624-byte GS_WavetableFileValue; port 1 "Wavetable Status"
// is the engine's loading progress, polled on the timer (reaching exactly 1 re-reads port 0).
// Listener slots "Prev Folder", "Next Folder", "Prev Table" and "Next Table" step through the
// process-wide wavetable tree (GS_WavetableTree.h), wrapping at its ends, one undo record per
// step. A click opens the tree as a menu: the whole tree in submenus, or for a large library
// the folders (upper half of the control) or one folder's files (lower half); then "Refresh
// Wavetables", "Show in File Manager" and, while something is loaded, "Unload Current". A formula
// typed through the "Enter Term" command goes to the engine as a value of kind 3.
//
// Values come from the engine and from presets: the text is read within its 512 bytes, and a
// relative path that would not fit them is refused rather than cut to another file's name.
// A parameter declared smaller than the value block is read and written only within its size.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_FontControl.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

// The value of a wavetable-file parameter, as the engine and presets hold it.
struct GS_WavetableFileValue {
    static constexpr std::uint32_t kTag = 0x53464472;  // the bytes "rDFS" in memory order
    static constexpr std::size_t kTextSize = 512;
    // status
    static constexpr std::int32_t kFileNotFound = 0;
    static constexpr std::int32_t kFile = 2;
    static constexpr std::int32_t kPresetFolder = 3;
    static constexpr std::int32_t kEmbedded = 6;
    // kind
    static constexpr std::int32_t kKindFile = 0;
    static constexpr std::int32_t kKindFormula = 3;
    static constexpr std::int32_t kKindNothing = 4;

    char text[kTextSize];  // a path relative to the wavetable folder, or a formula; zero-terminated
    std::uint32_t tag;
    std::uint8_t zero0[8];
    std::int32_t status;
    std::int32_t kind;
    std::uint8_t zero1[92];

    // Zero, with the tag.
    static GS_WavetableFileValue empty();
};
static_assert(sizeof(GS_WavetableFileValue) == 624);
static_assert(offsetof(GS_WavetableFileValue, tag) == 512);
static_assert(offsetof(GS_WavetableFileValue, status) == 524);
static_assert(offsetof(GS_WavetableFileValue, kind) == 528);

class WaveTableTree;

class GS_View_WavetableSelector : public GS_FontControl {
public:
    static constexpr std::int32_t kFilePort = 0;
    static constexpr std::int32_t kStatusPort = 1;
    enum Listener : std::int32_t { kPrevFolder = 0, kNextFolder = 1, kPrevTable = 2, kNextTable = 3 };
    // Menu commands (own commands, numbered 1 to 4).
    static constexpr GS_MenuItemId kEnterTermCommand = ownCommand(1);
    static constexpr GS_MenuItemId kRefreshCommand = ownCommand(2);
    static constexpr GS_MenuItemId kShowInFinderCommand = ownCommand(3);
    static constexpr GS_MenuItemId kUnloadCommand = ownCommand(4);
    static constexpr std::size_t kLineSize = 128;
    static constexpr std::size_t kPathSize = 512;
    static constexpr std::size_t kFolderNameSize = 131;

    GS_View_WavetableSelector(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // Makes sure the process-wide tree exists, with the wavetable folder of `selector`'s
    // product; with `force` it is scanned again.
    static void rebuildWaveTableTree(GS_View_WavetableSelector* selector, bool force);

    // --- virtual operations, in slot order after GS_FontControl's ------------------------------
    // Sends a value naming `relativePath` (status 2, kind 0) on port 0 when its extension is
    // one the tree keeps and it fits the value's text; anything else changes nothing.
    virtual void selectWavetableFile(const std::filesystem::path& relativePath);
    // Recomputes the folder and file lines from the current value; allocates nothing once the
    // value's path is known.
    virtual void updateDisplayNames();

    const char* getTypeName() override;
    // 198 (a sound set was installed) scans the tree again; 67 ends the formula's text input and
    // sends the formula.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // Port 0 only: the value becomes the current one and names the current file.
    void setParameterValue(std::int32_t i, const void* value) override;
    void listenerValueChanged(std::int32_t j, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;
    // A change of visibility forgets the folder chosen in a large library's menu.
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;

    const GS_WavetableFileValue& getCurrentValue() const { return current; }
    const char* getCurrentFullPath() const { return currentFullPath; }
    const char* getFolderLine() const { return folderLine; }
    const char* getFileLine() const { return fileLine; }
    bool hasChosenFolder() const { return folderChosen; }
    const char* getChosenFolderName() const { return chosenFolderName; }
    char* getFormulaText() { return formula.text; }

private:
    // The node of the current full path, or null.
    WaveTableTree* findCurrentNode();
    // Moves to the neighbour `listener` names (wrapping at the tree's ends).
    void step(std::int32_t listener);
    void setCurrentFullPath(const std::filesystem::path& path);
    // Draws `line` in `rect`, shortened from its end to the rectangle's width.
    void drawLine(GS_Context* context, char* line, const GS_Rect& rect);

    GS_WavetableFileValue current;
    GS_WavetableFileValue formula;
    char currentFullPath[kPathSize] = {};
    char folderLine[kLineSize] = {};
    char fileLine[kLineSize] = {};
    // The wavetable folder was looked up for an empty path since the value last changed.
    bool factoryLookedUp = false;
    bool folderChosen = false;
    char chosenFolderPath[kPathSize] = {};
    char chosenFolderName[kFolderNameSize] = {};
    float lastStatus = 0;
    // The tree the open menu's items point into.
    std::uint32_t menuGeneration = 0;
};
