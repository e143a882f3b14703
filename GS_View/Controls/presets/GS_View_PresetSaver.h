#pragma once
// GS_View_PresetSaver: a small control that stands for the presets of one module ("PresetSaver"
// in GUI Scripts) and shows the name of its current preset ("none" while empty).
//
// Ports: "MPreset" (a module's text parameter: its long name names the module, its value is the
// current preset's name; "Tuning" makes the saver one of tuning files), "Format" (the product's
// preset format) and "Lockable" (the tuning module's lock, bound by the saver itself).
//
// A click on a saver of a module, while the controls "_PresetFolders" and "_ModulePresets" are
// placed and "openBrowserOption" is on, points the folder tree and the list at the module and
// shows the client pane; a second click on the same saver hides it again, a click on another
// saver retargets the pane's views. Otherwise (or with Control held) the click opens the preset
// menu: copy and paste of the module's state (paste only for a copy of a module with the same
// preset folder name), save, reveal in the file manager, the presets of the list, the port's
// parameter entries. On a saver of the product's presets Control opens the format menu,
// Command saves over the current preset (then Option steps back, Shift on), a plain click
// opens the save dialog with a proposed name. One preset file of the saver's kind dropped on it
// is loaded; anything else is "Not Allowed".
//
// THREADS: the editor's thread only; the copy buffer is shared by every saver of the process.

#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <string>
#include <vector>

class ModulePresetList;

class GS_View_PresetSaver : public GS_ViewControl, public GS_DragDrop::Receiver {
public:
    enum Slot : std::int32_t { kBackground = 0, kBorder, kText, kBackgroundHilite, kTextHilite, kColourSlotCount };
    enum Port : std::int32_t { kPresetPort = 0, kFormatPort = 1, kLockPort = 2 };
    static constexpr std::size_t kPresetNameCapacity = 64;

    // The process-wide copy of one module's state, made by "Copy" and taken by "Paste".
    struct CopyBuffer {
        std::string moduleFolderName;
        std::string presetName;
        std::vector<std::uint8_t> state;
    };

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    GS_View_PresetSaver(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_PresetSaver() override;

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2*, std::uint32_t) override {}
    void mouseUp(vec2*, std::uint32_t) override {}
    void mouseWheel(std::int32_t, std::uint32_t) override {}
    void timer() override {}
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // 0 the product's presets, 2 a module's, 4 tuning files.
    virtual std::int32_t getPresetKind();
    virtual void copy();
    virtual bool canPaste();
    virtual void paste();
    // Sends `name`, cut at a character boundary to fit the parameter, as the "MPreset" value.
    void setPresetName(const std::string& name);

    void dragEntered(GS_DragDrop::Session*) override {}
    GS_DragDrop::Info getDropInfo(GS_DragDrop::Session* session) override;
    void dragEnded(GS_DragDrop::Session*) override {}
    bool performDrop(GS_DragDrop::Session* session) override;

    // The copy buffer; none before the first copy.
    static const CopyBuffer* copyBuffer();

    const std::string& getModuleName() const { return moduleName; }
    const std::string& getModuleShortName() const { return moduleShortName; }
    const std::string& getPresetName() const { return presetName; }
    GS_ViewControl* getClientPane() const { return clientPane; }
    void setClientPane(GS_ViewControl* pane) { clientPane = pane; }
    void setOpenBrowserOption(bool on) { openBrowserOption = on; }

private:
    ModulePresetList* moduleList() const;
    GS_ViewControl* findControl(const char* name) const;
    bool openPanes();
    bool formatMenu(vec2* where);
    bool presetMenu(vec2* where);
    void productClick(vec2* where, std::uint32_t modifiers);
    // The drag's first item of the clipboard type the module's list takes; none without one.
    const GS_Clipboard::Item* candidate(GS_DragDrop::Session& session, std::int32_t& type) const;
    void revealPresets();
    void runCommand(std::int32_t command, GS_MenuItem* item);

    GS_ViewControl* clientPane = nullptr;
    std::string moduleName = "Presets";
    std::string moduleShortName;
    std::string presetName = ".!.";
    std::int32_t textAlignment = 1;
    std::int32_t textVAlignment = 1;
    float textSize = 9;
    float textVOffset = -2;
    std::int32_t openBrowserOption = 1;
    std::int32_t canCopyPaste = 1;
    std::int32_t canSave = 1;
    // The presets the preset menu listed, by index of their entries (the menu is modal).
    std::vector<std::string> menuPresetPaths;
};
