// The control's side of the GUI Script: the CONTROL, slot, PARAMETER, PROPERTY, prototype and
// LISTENER records it writes, and the PROPERTY records it reads back.
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cstring>
#include <string>

namespace {

// The slot record: the object's name, or 'none' for an empty slot.
void putSlot(std::FILE* file, const std::string& control, const char* kind, std::int32_t slot, const GS_Object* object)
{
    // A null object is written as the literal 'none', which setProperty reads back as an empty
    // slot.
    if (object != nullptr) {
        putScriptText(file, propertyRecord(control, kind, slot, object->getName()));
    } else {
        putScriptText(file, propertyRecord(control, kind, slot, "none"));
    }
}

}  // namespace

// A control that is not written to the script is skipped together with its whole subtree, because
// its children are reached only through it.
void GS_ViewControl::outputTree(std::FILE* file)
{
    // Iterative over the siblings: a long row of siblings must not deepen the stack.
    for (GS_ViewControl* control = this; control != nullptr; control = control->nextSiblingControl()) {
        if (!control->isWrittenToScript()) continue;
        control->outputControl(file);
        if (GS_ViewControl* child = control->firstChildControl()) child->outputTree(file);
    }
}

// This walk has the same order and the same skipping rule as outputTree, but it writes the
// prototype, LISTENER and PROPERTY records of each control.
void GS_ViewControl::outputPropertiesTree(std::FILE* file)
{
    for (GS_ViewControl* control = this; control != nullptr; control = control->nextSiblingControl()) {
        if (!control->isWrittenToScript()) continue;
        control->outputProperties(file);
        if (GS_ViewControl* child = control->firstChildControl()) child->outputPropertiesTree(file);
    }
}

void GS_ViewControl::outputControl(std::FILE* file)
{
    const std::string name = getName();
    // The dispose bit only causes a console warning; the control is still written.
    if ((editState & kDisposeBit) != 0) {
        GS_STD::printf("%s OUTPUTTING DESPITE DISPOSEFLAG!!!!\n", name);
    }
    const char* typeName = getTypeName();
    // A control without a type name gets only a console note and no records at all, not even its
    // slot or PARAMETER records.
    if (typeName == nullptr || *typeName == '\0') {
        GS_STD::printf("\n# unspecified control %s", name);
        return;
    }
    // With no file the checks above still print, but nothing is written.
    if (file == nullptr) return;

    std::string record = GS_STD::cFormat("\n\nCONTROL type='%s' name='%s'", typeName, name);
    // The position is relative to the parent, while width and height come straight from the bounds
    // field; all four are written with two decimals.
    record += GS_STD::cFormat(" bounds='%.2f %.2f %.2f %.2f'", static_cast<double>(getRelativeX()),
                              static_cast<double>(getRelativeY()), static_cast<double>(bounds.width),
                              static_cast<double>(bounds.height));
    if (parent != nullptr) record += GS_STD::cFormat(" parent='%s'", parent->getName());
    // The layer mask is written in hexadecimal without a prefix; a mask of 10, for example, is
    // written as 'a'.
    record += GS_STD::cFormat(" layerMask='%x'", getLayerMask());
    putScriptText(file, record);

    // One record is written for every slot, empty ones included, so reading the script back
    // touches every slot and clears the ones written as 'none'.
    for (std::int32_t s = 0; s < numColours; ++s) putSlot(file, name, "colours", s, colours[s]);
    for (std::int32_t s = 0; s < numGraphics; ++s) putSlot(file, name, "graphics", s, graphics[s]);

    // Without a view manager or an editor interface, no PARAMETER records are written.
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    for (std::int32_t i = 0; i < numPorts && editor != nullptr; ++i) {
        const GS_ViewControl_PortInstance& port = ports[i];
        if (port.ParamInfo == nullptr) continue;
        // The script names the parameter the port was bound to, not the one a bank offset moved
        // it to: reading the script back and applying the offset again gives the same binding.
        const GS_parameter* base = editor->getParamInfo(port.ParamInfo->ParamID - port.offset, false);
        // For example, a port at ParamID 12 with offset 4 is written as parameter 8. A port whose
        // base ID has no parameter is left out.
        if (base == nullptr) continue;
        const GS_parameterModuleInfo* module = editor->getModuleInfo(base->moduleID);
        // An unknown module is written as an empty module name; the record is still written.
        const std::string moduleShortID =
            module != nullptr ? std::string(GS_STD::fieldText(module->shortID)) : std::string();
        record = GS_STD::cFormat("\nPARAMETER control='%s' port='%s' module='%s' parameter='%s'", name,
                                 port.descriptor->name, moduleShortID, std::string(GS_STD::fieldText(base->shortName)));
        // The valuestring attribute appears only when the port has a formatter.
        if (port.ValueToString != nullptr) record += GS_STD::cFormat(" valuestring='%s'", port.ValueToString->getName());
        putScriptText(file, record);
    }
}

void GS_ViewControl::outputProperties(std::FILE* file)
{
    if (file == nullptr) return;
    const std::string name = getName();
    if (prototype != nullptr)
        std::fputs(propertyRecord(name.c_str(), "prototype", 0, prototype->getName()).c_str(), file);
    for (std::int32_t j = 0; j < numListeners; ++j) {
        const GS_ViewControl_PortInstance* watched = listeners[j];
        // A listener whose watched port, owner or descriptor is missing is skipped without a
        // message. listenerDescriptors[j] names this control's own port, and the watched port
        // supplies listento and extport.
        if (watched == nullptr || watched->owner == nullptr || watched->descriptor == nullptr) continue;
        std::fputs(GS_STD::cFormat("\nLISTENER control='%s' port='%s' listento='%s' extport='%s'", name.c_str(),
                                   listenerDescriptors[j].name, watched->owner->getName(), watched->descriptor->name)
                       .c_str(),
                   file);
    }
    writePropertyRecords(file, this, GS_PropertyOwner::kControl, name.c_str(), 0, false);
}

// Applies one property record read back from a script. An index outside a slot range is ignored.
void GS_ViewControl::setProperty(const char* name, std::int32_t index, const char* value)
{
    if (name == nullptr) return;
    // A null value is treated the same as 'none'.
    const bool none = value == nullptr || std::strcmp(value, "none") == 0;
    if (std::strcmp(name, "colours") == 0) {
        // The value 'none', a missing view manager or an unknown colour name all leave the slot
        // null.
        if (index >= 0 && index < numColours)
            colours[index] = none || viewMan == nullptr ? nullptr : viewMan->findColour(value);
        return;
    }
    if (std::strcmp(name, "graphics") == 0) {
        if (index >= 0 && index < numGraphics) {
            GS_Graphic* graphic = none || viewMan == nullptr ? nullptr : viewMan->findGraphic(value);
            // A graphic that is found is counted as used before it is stored; if no graphic is
            // found, the slot is cleared.
            if (graphic != nullptr) graphic->addUser();
            graphics[index] = graphic;
        }
        return;
    }
    // Names that the shared property rows know are handled there, and the call ends.
    if (applyPropertyRows(this, name, value)) return;
    // A prototype is looked up by name from the root, and only in edit mode. Outside edit mode, or
    // when no control has that name, the record falls through to propertyChanged.
    if (std::strcmp(name, "prototype") == 0 && (editState & kEditModeBit) != 0 && viewMan != nullptr) {
        if (auto* found = dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), value))) {
            setPrototype(found);
            return;
        }
    }
    propertyChanged(name);
}
