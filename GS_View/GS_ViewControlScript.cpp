// The control's side of the GUI Script: the PROPERTY, prototype and LISTENER records it writes,
// and the PROPERTY records it reads back.
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstring>
#include <string>

void GS_ViewControl::outputProperties(std::FILE* file)
{
    if (file == nullptr) return;
    const std::string name = getName();
    if (prototype != nullptr)
        std::fputs(GS_STD::cFormat("\nPROPERTY control='%s' name='prototype' id='0' value='%s'", name.c_str(),
                                   prototype->getName())
                       .c_str(),
                   file);
    for (std::int32_t j = 0; j < numListeners; ++j) {
        const GS_ViewControl_PortInstance* watched = listeners[j];
        if (watched == nullptr || watched->owner == nullptr || watched->descriptor == nullptr) continue;
        std::fputs(GS_STD::cFormat("\nLISTENER control='%s' port='%s' listento='%s' extport='%s'", name.c_str(),
                                   listenerDescriptors[j].name, watched->owner->getName(), watched->descriptor->name)
                       .c_str(),
                   file);
    }
    writePropertyRecords(file, this, "PROPERTY", "control", name.c_str(), 0, false);
}

void GS_ViewControl::setProperty(const char* name, std::int32_t index, const char* value)
{
    if (name == nullptr) return;
    const bool none = value == nullptr || std::strcmp(value, "none") == 0;
    if (std::strcmp(name, "colours") == 0) {
        if (index >= 0 && index < numColours)
            colours[index] = none || viewMan == nullptr ? nullptr : viewMan->findColour(value);
        return;
    }
    if (std::strcmp(name, "graphics") == 0) {
        if (index >= 0 && index < numGraphics) {
            GS_Graphic* graphic = none || viewMan == nullptr ? nullptr : viewMan->findGraphic(value);
            if (graphic != nullptr) graphic->addUser();
            graphics[index] = graphic;
        }
        return;
    }
    if (applyPropertyRows(this, name, value)) return;
    if (std::strcmp(name, "prototype") == 0 && (editState & kEditModeBit) != 0 && viewMan != nullptr) {
        if (auto* found = dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), value))) {
            setPrototype(found);
            return;
        }
    }
    propertyChanged(name);
}
