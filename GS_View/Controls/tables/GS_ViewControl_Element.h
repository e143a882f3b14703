#pragma once
// A light element a table control draws and edits its rows with (a column, a tool-bar button);
// none of them is a control. An element declares editable properties, colour slots and graphic
// slots that the table merges into its own lists (a GUI Script sets a column's width like any
// property of the table); the table hands each declared slot its index.
//
// Element keys are a stem and the element's name, cut to 30 characters ("widthValue",
// "offsetXAdd", without a space).
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/GS_GuiObject.h"

#include <cstdint>
#include <string>
#include <vector>

// A slot an element declares, and where the table puts the slot's index.
struct ElementSlotInfo {
    FixedString32 name;
    std::int32_t* index = nullptr;
};

class GS_ViewControl_Element : public iView_PropertyInterface {
public:
    // The longest element key: a stem and the element's name, cut.
    static constexpr std::size_t kMaxKeyLength = 30;

    ~GS_ViewControl_Element() override = default;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override = 0;
    virtual std::int32_t getNumGraphicInfos();
    // The record of slot `i`, or null beyond the list.
    virtual const ElementSlotInfo* getGraphicInfo(std::int32_t i);
    virtual std::int32_t getNumColourInfos();
    virtual const ElementSlotInfo* getColourInfo(std::int32_t i);

protected:
    void declareGraphicSlot(const char* name, std::int32_t* index) { graphicSlots.push_back({FixedString32(name), index}); }
    void declareColourSlot(const char* name, std::int32_t* index) { colourSlots.push_back({FixedString32(name), index}); }
    // `stem` followed by `name`, cut to kMaxKeyLength.
    static std::string elementKey(const char* stem, const std::string& name);

private:
    std::vector<ElementSlotInfo> colourSlots;
    std::vector<ElementSlotInfo> graphicSlots;
};
