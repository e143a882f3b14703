#pragma once
// The stand-in of the rows of the editor's inspector ("EditMenus"); the pane, the setup root
// and the tree view have units of their own (GS_View_Pane.h, GS_RootView.h, GS_View_TreeGraph.h).
//
// THREADS: the editor's thread.

#include "GS_View/Controls/GS_View_Pane.h"
#include "GS_View/GS_InspectorRow.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <string>
#include <vector>

// A row of the editor's inspector. Until the editor views exist a row keeps what it was last
// asked to show and the calls it was given, so that the inspector's filling can be followed;
// a colour cell (message 107) hands a picked colour back to its control with message 108.
class GS_View_EditMenus : public GS_ViewControl, public GS_InspectorRow {
public:
    struct Call {
        std::string operation;  // "colour", "graphic", "port", "setting", "text", "cell"
        GS_ViewControl* control;
        std::int32_t index;     // slot or port; -1 for settings and texts
        std::string text;       // the setting's name or the text's label
        bool operator==(const Call&) const = default;
    };

    GS_View_EditMenus(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;
    void receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data) override;

    void editColourSlot(GS_ViewControl* control, std::int32_t slot) override;
    void editGraphicSlot(GS_ViewControl* control, std::int32_t slot) override;
    void editParameterPort(GS_ViewControl* control, std::int32_t port) override;
    void editProperty(GS_ViewControl* control, const GS_PropertyDescriptor& property) override;
    void editText(GS_ViewControl* control, char* buffer, std::int32_t capacity, const char* label) override;
    // Recorded as "value" with the value read at once and the name of its item (empty when
    // the value lies outside the items).
    void editInteger(GS_ViewControl* owner, const char* label, std::int32_t* value, const char (*names)[32],
                   std::int32_t first, std::int32_t last) override;

    // The user picked `colour` in this cell: the control it shows (when it is still in the
    // editor's tree) sets it in the cell's slot.
    void pickColour(GS_Colour* colour);

    const std::vector<Call>& getCalls() const { return calls; }
    GS_Colour* getCellColour() const { return cellColour; }

private:
    void record(const char* operation, GS_ViewControl* control, std::int32_t index, const char* text);

    std::vector<Call> calls;
    GS_ViewControl* shown = nullptr;
    std::int32_t shownIndex = -1;
    GS_Colour* cellColour = nullptr;
};
