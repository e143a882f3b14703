#pragma once
// GS_View_InfoDisplay: the editor's status line ("InfoDisplay").
// - At rest it shows the current preset's name, fitted to its width in a large font, or the
//   product's name with version while no real preset is loaded ("-- INIT --", "initialize").
// - For 100 ticks after a display info changes (message kDisplayInfoChanged: 0 a touched parameter, 1 the GUI
//   editor's hint) it shows that info's object, name and value; parameter info arriving within
//   10 ticks of a preset change is ignored, and "infodisplaytype" masks the infos shown.
// - While files are dragged over the editor it shows what a drop would do (message kDropTextChanged).
// - While sound sets are installed it shows the worker's progress with a bar (message kArchiveProgress),
//   polled once per tick, and keeps it 6 seconds after the worker reports its end.
// - A faint note names the version mode when the plug-in runs in an older one (port 0).
// Its context menu lists the shown presets of the list "Presets", "init", the MIDI-learn
// settings, the host channel layout and the version modes. It offers two button actions that
// reset the plug-in to its init state ("init plugin state", and "init plugin state confirm"
// after a question) and takes a dropped preset file: loaded, or with the option key copied into
// the selected folder first.
//
// Message kDropTextChanged carries the drag session (GS_DragDrop::Session*); message kArchiveProgress a pointer to the
// shared reference of the worker's progress (std::shared_ptr<GS_FileArchive::Progress>*),
// which the display keeps; message kPresetNameChanged the new preset name (char*).
//
// THREADS: the editor's thread only. The progress record is shared with the sound-set worker
// and only read here, through its own accessors.

#include "GS_View/GS_ButtonAction.h"
#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_FontControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ModulePresetList;
namespace GS_FileArchive {
class Progress;
}

class GS_View_InfoDisplay : public GS_FontControl,
                            public View_AbstractButtonActionProvider,
                            public GS_DragDrop::Receiver {
public:
    static constexpr std::int32_t kInfoTicks = 100;        // the info view after message kDisplayInfoChanged
    static constexpr std::int32_t kQuietTicks = 10;        // parameter info ignored after a preset change
    static constexpr std::int32_t kModePollTicks = 50;     // between reads of the version mode
    static constexpr std::int64_t kProgressHoldMicroseconds = 6'000'000;
    static constexpr std::int32_t kNameEntryBytes = 32;    // one entry of the value-name tables
    static constexpr float kChannelHitExtension = 12;      // pixels below the bounds that hit with channel on
    // The preset text of the init state without author.
    static constexpr const char* kInitPresetText = "\n#cm=main\nCcOp=100.00\n \n";

    GS_View_InfoDisplay(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_InfoDisplay() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // 60 display info, 61 drag status, 62 progress, 63 preset name; 60 and 63 go on along the
    // display chain. 70 (preset changed) restarts the quiet countdown.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // The font control's four rows, then "bigFontScale", "topOffset", "bottomOffset", "bigOffset".
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // Ports 1 and 2 keep the value names of their parameter, port 0 the mode names ("%s mode",
    // the last "%s mode (native)") and the mode maximum.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    // The context menu (nothing while locked).
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2*, std::uint32_t) override {}
    void mouseUp(vec2*, std::uint32_t) override {}
    void mouseWheel(std::int32_t, std::uint32_t) override {}
    // Ends the info view at once.
    bool mouseEnter(vec2* where) override;
    // Countdowns, the mode poll and the progress poll; the display takes part in the ticks
    // only while one of them has something to do.
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    // The font control's items, "parameter info", "edit info" and "channel info".
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    // Becoming visible binds the unbound ports to "PCore" "MidiL", "MidiT" and "PagesOn".
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    // With "channel" on the hit area reaches 12 pixels below the bounds.
    GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) override;
    void outputProperties(std::FILE* file) override;
    // "font", the base's keys, "infodisplaytype" (hexadecimal) and "channel".
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // --- what the display adds --------------------------------------------------------------
    virtual void createButtonActions();
    // With port 0 bound and the control visible, the current mode becomes the parameter's
    // value; answers the current mode.
    virtual std::int32_t readModeValue();
    const char* getActionProviderName() override;
    const char* getActionProviderTypeName() override;
    // The product's name with version, from the view manager's process description.
    virtual void updateProductInfo();
    void dragEntered(GS_DragDrop::Session*) override {}
    // "Load Preset", "Load & Copy to %1" or "Not Allowed" for the drag at its current place.
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    void dragEnded(GS_DragDrop::Session*) override {}
    // Loads the dropped preset file (copying it first, for a copy, into the selected folder, or
    // where a drop on it goes: "User" for the factory bank; the answer's "%1" names that folder).
    bool performDrop(GS_DragDrop::Session* session) override;

    // Resets the whole plug-in to its init state as one undo step "preset", keeping the list's
    // selected folder and the browser's root.
    void initPluginState();

    // --- state for the editor's own tests ----------------------------------------------------
    const std::string& getProductName() const { return productName; }
    const std::string& getPresetName() const { return presetName; }
    const std::string& getStatusText() const { return statusText; }
    std::int32_t getInfoCountdown() const { return infoCountdown; }
    std::int32_t getQuietCountdown() const { return quietCountdown; }
    std::uint32_t getInfoDisplayType() const { return infoDisplayType; }
    std::int32_t getShownInfo() const { return shownInfo; }
    bool isChannelOn() const { return channel; }
    std::int32_t getCurrentMode() const { return currentMode; }
    std::int32_t getModeMaximum() const { return modeMaximum; }
    bool hasProgress() const { return progress != nullptr; }
    bool isProgressHolding() const { return progressHolding; }
    float getProgressPercent() const { return progressPercent; }
    const std::vector<std::string>& getPresetPaths() const { return presetPaths; }
    // The fitted size and vertical alignment of the preset name's last drawing.
    float getNameFontSize() const { return nameFontSize; }
    std::int32_t getNameVAlignment() const { return nameVAlignment; }
    // The name of entry `i` of the table of port `port` (0 modes, 1 and 2 MIDI learn); empty
    // outside the table.
    std::string tableEntry(std::int32_t port, std::int32_t i) const;

private:
    struct NameTable {
        char* rows = nullptr;  // GS_MemoryRecord block of count entries
        std::int32_t count = 0;
    };

    // Entry `i` of the table of `port`, terminated and alive while the table is; "" outside it.
    const char* tableRow(std::int32_t port, std::int32_t i) const;
    void releaseTable(NameTable& table);
    // Fills `table` with the value texts of `record` from its minimum, each formatted with
    // `format` (the last with `lastFormat`); false when the range is refused.
    bool buildTable(NameTable& table, GS_parameter* record, const char* format, const char* lastFormat);
    // Binds port `i` to PCore's `parameterName` when the port is unbound and the parameter exists.
    void connectAutomatically(std::int32_t i, const char* moduleName, const char* parameterName);
    void pollProgress();
    void drawProgress(GS_Context* context, std::uint32_t textColour);
    void drawInfo(GS_Context* context);
    void drawRest(GS_Context* context, std::uint32_t textColour);
    // The line of the bounds at fraction `f` of the height.
    GS_Rect lineAt(float f) const;
    ModulePresetList* presetList() const;
    std::int32_t modeMinimum() const;

    std::string productName;
    std::string presetName;
    std::int32_t infoCountdown = kQuietTicks;
    std::int32_t quietCountdown = kQuietTicks;
    std::uint32_t infoDisplayType = 0xFFFF;
    std::int32_t shownInfo = 1;
    bool channel = false;
    std::int32_t modeMaximum = 0;
    std::int32_t currentMode = 0;
    std::int32_t modePollCountdown = 0;
    NameTable modeNames;
    NameTable midiLearnModeNames;
    NameTable midiLearnTypeNames;
    float bigFontScale = 2.4f;
    float topOffset = 0.05f;
    float bottomOffset = 0.5f;
    float bigOffset = -0.1f;
    bool nameChanged = false;
    float nameFontSize = 0;
    std::int32_t nameVAlignment = 0;
    std::string statusText;
    std::shared_ptr<GS_FileArchive::Progress> progress;
    std::int64_t progressHoldStart = 0;
    bool progressHolding = false;
    std::string progressText;
    float progressPercent = 0;
    std::int32_t progressTotal = 0;
    std::int32_t progressCurrent = 0;
    std::vector<std::string> presetPaths;
    // Lives as long as the display: what may run after the display is gone holds it weakly.
    std::shared_ptr<GS_View_InfoDisplay*> liveToken = std::make_shared<GS_View_InfoDisplay*>(this);
};
