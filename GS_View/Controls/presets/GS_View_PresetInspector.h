#pragma once
// GS_View_PresetInspector: the information column of the preset browser ("PresetInspector" in
// GUI Scripts). A vertically scrolling column that describes the loaded preset of the list
// "Presets": its name, database folder, "by <author>", "in <bank>", description and usage
// (each as high as its lines), and its tags as buttons under the headers "CATEGORIES",
// "FEATURES" and "CHARACTER". Two or more selected presets show "[Multiple Selection]"; a
// loaded preset the database does not know shows "[Loaded]" and the engine's meta texts.
//
// - Ports "Name", "Path", "Author", "Description", "Usage", "Category", "Features",
//   "Character", "Bank" take the engine's text parameters; a value on any of them refreshes
//   the rows, which repaint only what changed, and "Category", "Features" and "Character"
//   receive the tag texts after a tag change.
// - A plain press on a tag does nothing; a context click on a tag or a group header opens the
//   tag menu: remove the tag, "Create Search from Tags", and every tag of the group to add or
//   remove (database, file header, engine). Edits need a ready database; the eleventh category
//   tag is refused by the list, which tells the user.
// - The wheel and the scroll bar scroll; headers collapse their rows.
// - Messages only set requests: the rows are rebuilt or refilled in the view manager's layout
//   pass (`updateLayout`), once per pass.
//
// The rows are built by code and never written to the GUI Script. The inspector keeps no
// pointer to the list or the database.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/common/GS_ScrollBar.h"
#include "GS_View/Controls/presets/GS_TagViewSettings.h"
#include "GS_View/Controls/text/GS_View_Header.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/GS_Layout.h"
#include "GS_View/GS_ViewDelegates.h"
#include "GS_View/GS_ViewMan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ModulePresetList;
namespace GS_Menu {
class Menu;
}
namespace GS_Presets {
struct MetaData;
}
namespace GS_Tags {
class Description;
struct TagGroup;
}  // namespace GS_Tags

class GS_View_PresetInspector : public GS_ViewControl,
                                public GS_TagViewSettings,
                                public GS_Layout::ResizeSetable,
                                public GS_View_MouseDelegate,
                                public GS_View_MenuDelegate,
                                public GS_EnflateListener,
                                public GS_LayoutClient {
public:
    enum Port : std::int32_t { kName, kPath, kAuthor, kDescription, kUsage, kCategory, kFeatures, kCharacter, kBank };
    enum ColourSlot : std::int32_t {
        kBackground = 0,
        kFrame,
        kHeaderBackground,
        kHeaderText,
        kHeaderFrame,
        kHeaderLine,
        kTagBackground,
        kTagFrame,
        kTagText,
        kNameBackground,
        kNameText,
        kPathBackground,
        kPathText,
        kAuthorBackground,
        kAuthorText,
        kScrollbarBackground,
        kScrollbarFrame,
        kScrollbarHandle,
        kColourSlotCount
    };
    enum GraphicSlot : std::int32_t { kBackgroundGraphic = 0, kTriangleOpenGraphic, kTriangleClosedGraphic };
    static constexpr float kScrollBarWidth = 16;

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    GS_View_PresetInspector(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_PresetInspector() override;

    // --- the rows -------------------------------------------------------------------------------
    void createSubViews();
    void updateSubViews();
    void updateTagGroupVisibility();
    // The buttons of the tags `tagIDs` in the row `row` (a tag group's line flow) of group
    // `groupID`, named in `nameMode`; nothing for another kind of row.
    void createButtonsInGroup(GS_ViewControl* row, const std::vector<std::int64_t>& tagIDs,
                              const GS_Tags::Description& description, std::int32_t nameMode, std::int64_t groupID);
    // A search for the loaded preset's tags, selected in the list.
    void handleCreateSearchFromTags();

    GS_View_Label* getNameLabel() const;
    GS_View_Label* getPathLabel() const;
    GS_View_Label* getAuthorLabel() const;
    GS_View_Label* getBankLabel() const;
    // The header of the row titled `title` ("Description") or of the tag group named `title`
    // ("Features"), none when not built.
    GS_View_Header* rowHeader(const std::string& title) const;
    bool isNativePreset() const { return nativePreset; }
    const GS_ScrollBar& getScrollBar() const { return scrollBar; }

    // --- overrides ------------------------------------------------------------------------------
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // Script values outside a setting's range are kept within it.
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    const char* getTypeName() override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings) override;
    void collectTopmostControls(std::vector<GS_ViewControl*>&, std::int32_t) override {}

    // The requested rebuild or refresh. [the view manager's layout pass]
    void updateLayout() override;
    void enflateChanged(GS_View_Header* header) override;

    // --- the buttons' delegates: a plain press on a tag does nothing ------------------------------
    void mouseDoubleClick(GS_ViewControl*, const vec2&, std::uint32_t) override {}
    bool mouseDown(GS_ViewControl*, const vec2&, std::uint32_t) override { return false; }
    void mouseDrag(GS_ViewControl*, const vec2&) override {}
    void mouseUp(GS_ViewControl*, const vec2&) override {}
    // A context click on a tag button or a group header: the tag menu.
    Answer performMenu(GS_ViewControl* control, const vec2& point, std::uint32_t modifiers) override;

    // The content font size, as the GUI Script names it; the other layout settings are the
    // tag views' shared ones.
    float contentFontSize = 10;

private:
    ModulePresetList* list() const;
    GS_Layout::Stack* contentStack() const;
    GS_View_Header* createHeader(const std::string& title);
    GS_View_Header* createTextRow(const std::string& title);
    GS_View_Header* createTagGroupRow(const GS_Tags::TagGroup& group);
    GS_View_Label* createLabel(const char* name, const char* text, std::int32_t background, std::int32_t textColour);
    void appendSpacer();
    void placeScrollBar();
    void deleteSubtree(GS_ViewControl* control);
    void menuForTag(vec2* point, std::uint32_t modifiers, const std::string& tagName, std::optional<std::int64_t> tagID,
                    std::int64_t groupID);
    void addGroupItemsToMenu(GS_Menu::Menu* menu, const GS_Tags::Description& description,
                             const GS_Presets::MetaData* metaData, std::int64_t groupID, bool writable, bool useAlias);
    void addTag(std::int64_t tagID);
    void removeTag(std::int64_t tagID);
    void writeBackTagGroup(std::int64_t tagID);
    void fillTextRow(const char* title, const std::string& text);
    // Whether `flow` already holds exactly the buttons createButtonsInGroup would make.
    bool showsButtons(GS_ViewControl& flow, const std::vector<std::int64_t>& tagIDs,
                      const GS_Tags::Description& description, std::int32_t nameMode, std::int64_t groupID,
                      const GS_Colour* fill);

    GS_Rect contentRect{};
    GS_Rect scrollMadeFrom{};
    GS_ScrollBar scrollBar;
    bool rebuildPending = false;
    bool refreshPending = false;
    bool updatesSuspended = false;
    bool lastVisible = false;
    bool nativePreset = false;
    bool rowsChanged = false;  // the last filling of the rows changed what they show
    std::int64_t changedTag = -1;
};
