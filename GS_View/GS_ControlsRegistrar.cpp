#include "GS_View/GS_ControlsRegistrar.h"

#include "GS_View/GS_ValueToString.h"
#include "GlimmersetFrame/GS_Object.h"
#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstring>
#include <vector>

namespace {

GS_View_ControlsRegistrar* theRegistrar = nullptr;
std::int32_t instanceCounter = 0;

struct InstalledFactory {
    FixedString32 name;
    GS_ViewControl::Factory factory;
    std::int32_t instanceSize;
};

std::vector<InstalledFactory>& installedFactories()
{
    static std::vector<InstalledFactory> table;
    return table;
}

const InstalledFactory* findInstalled(const char* typeName)
{
    for (const InstalledFactory& entry : installedFactories())
        if (std::strcmp(entry.name.c_str(), typeName) == 0) return &entry;
    return nullptr;
}

}  // namespace

const GS_View_ControlsRegistrar::TypeTemplate GS_View_ControlsRegistrar::kStandardTypes[kStandardTypeCount] = {
    {"Knob", 48, 48, 0x1700},
    {"Rotary Switch", 28, 28, 0x1700},
    {"Pane", 200, 200, 0},
    {"RoundedPane", 200, 200, 0},
    {"Display", 64, 12, 0x1100},
    {"ValueDisplay", 64, 12, 0x1100},
    {"Label", 64, 12, 0},
    {"EditMenus", 64, 12, 0x1100},
    {"LayerSelector", 200, 16, 0},
    {"Meter", 103, 16, 0x1700},
    {"Button On-Off", 26, 12, 0x1700},
    {"ModAssigner", 64, 12, 0},
    {"EncoderRGB", 64, 64, 0x1700},
    {"Radio/Buttongroup", 30, 100, 0x1700},
    {"Wire Out", 24, 24, 0x1700},
    {"Wire In", 24, 24, 0x1700},
    {"DataGraph", 128, 128, 0x1700},
    {"MultiDataGraph", 128, 128, 0x1700},
    {"Slider", 24, 103, 0x1700},
    {"RangeSlider", 24, 103, 0x1700},
    {"GraphicsScene", 100, 103, 0x1700},
    {"PresetManager", 400, 400, 0},
    {"PresetSelector", 400, 400, 0},
    {"PresetSaver", 26, 12, 0x1700},
    {"PresetTagger", 64, 12, 0x1100},
    {"WavetableSelector On-Off", 26, 12, 0x1700},
    {"Keyboard", 720, 108, 0x1700},
    {"KeyboardV2", 720, 108, 0x1700},
    {"MetaXY", 28, 28, 0x1700},
    {"MultiXY", 128, 128, 0x1100},
    {"UnoSplineWave", 256, 64, 0x1100},
    {"SplineWave", 256, 64, 0x1100},
    {"Palette", 24, 103, 0x1700},
    {"CompositeView", 128, 128, 0},
    {"Surface", 32, 32, 0},
    {"ViewPrimitive", 128, 32, 0x1700},
    {"ViewLight", 128, 32, 0},
    {"StandardFilter", 128, 32, 0},
    {"Shadow", 128, 32, 0},
    {"PNoise", 128, 32, 0},
    {"BumpFilter", 128, 32, 0},
    {"RadiusDial", 64, 64, 0x1700},
    {"EQView", 221, 117, 0x1700},
    {"EQ6_View", 221, 117, 0x1700},
    {"GenericEQ_View", 221, 117, 0x1700},
    {"SplineEQ_View", 221, 117, 0x1700},
    {"SnapshotDial", 129, 129, 0x1700},
    {"MultiPoint", 200, 100, 0x1700},
    {"MultiOrder", 200, 16, 0x1700},
    {"Grid", 200, 100, 0x1700},
    {"Rack", 200, 400, 0},
    {"Scale4", 132, 68, 0x1700},
    {"CollPane", 200, 200, 0},
    {"MultiStage", 200, 100, 0x1700},
    {"XY", 167, 167, 0x1700},
    {"MetaRange", 167, 167, 0x1700},
    {"Rec_Knob", 28, 28, 0x1700},
    {"GenericStep", 132, 68, 0x1700},
    {"FaderBox16", 161, 103, 0x1700},
    {"InfoDisplay", 200, 24, 0},
    {"GSwitch", 16, 16, 0x1100},
    {"ColourView", 100, 100, 0x1700},
    {"ShapeEditView", 300, 100, 0x1700},
    {"Hotspot", 24, 24, 0x1700},
    {"ControlLink", 28, 28, 0x1700},
    {"MidiLearnPane", 200, 200, 0},
    {"MidiAssignMenu", 430, 12, 0x1100},
    {"PreferencesMenu", 430, 12, 0x1100},
    {"ModulationTable", 430, 12, 0x1100},
    {"GraphicControl", 128, 128, 0x1700},
    {"TreeGraph", 24, 24, 0x1700},
    {"NodeView", 240, 240, 0x1700},
    {"TagFilter", 200, 100, 0},
    {"PresetBrowser", 200, 100, 0},
    {"PresetInspector", 200, 100, 0},
    {"Layout-Spacer", 10, 10, 0},
    {"Layout-Stack", 100, 100, 0},
    {"Layout-LineFlow", 100, 100, 0},
    {"TextInput", 64, 12, 0},
    {"Header", 64, 12, 0},
    {"StateButton", 26, 12, 0},
    {"SegmentEnvelope", 256, 64, 0x1700},
    {"SegmentSelector", 256, 64, 0x1700},
};

GS_View_ControlsRegistrar* GS_View_ControlsRegistrar::getInstance()
{
    if (theRegistrar == nullptr) theRegistrar = new GS_View_ControlsRegistrar();
    return theRegistrar;
}

void GS_View_ControlsRegistrar::releaseInstance()
{
    delete theRegistrar;
    theRegistrar = nullptr;
}

bool GS_View_ControlsRegistrar::hasInstance() { return theRegistrar != nullptr; }

std::int32_t GS_View_ControlsRegistrar::getInstanceCounter() { return instanceCounter; }

void GS_View_ControlsRegistrar::installFactory(const char* typeName, GS_ViewControl::Factory factory,
                                               std::int32_t instanceSize)
{
    if (typeName == nullptr) return;
    for (InstalledFactory& entry : installedFactories()) {
        if (std::strcmp(entry.name.c_str(), typeName) == 0) {
            entry.factory = factory;
            entry.instanceSize = instanceSize;
            return;
        }
    }
    installedFactories().push_back({FixedString32(typeName), factory, instanceSize});
}

GS_ViewControl::Factory GS_View_ControlsRegistrar::installedFactory(const char* typeName)
{
    if (typeName == nullptr) return nullptr;
    const InstalledFactory* installed = findInstalled(typeName);
    return installed != nullptr ? installed->factory : nullptr;
}

GS_View_ControlsRegistrar::GS_View_ControlsRegistrar()
{
    ++instanceCounter;
    objectHost = std::make_unique<GS_ObjectHost>(256);
    objectHost->name = "ObjectHost";
}

GS_View_ControlsRegistrar::~GS_View_ControlsRegistrar()
{
    while (typeList != nullptr) {
        GS_ControlTypeRecord* next = typeList->next;
        delete typeList;
        typeList = next;
    }
    delete firstFormatter;  // the chain's head owns the chain
    firstFormatter = nullptr;
    objectHost.reset();
}

GS_ControlTypeRecord* GS_View_ControlsRegistrar::findType(const char* typeName) const
{
    if (typeName == nullptr) return nullptr;
    for (GS_ControlTypeRecord* record = typeList; record != nullptr; record = record->next)
        if (std::strcmp(record->name, typeName) == 0) return record;
    return nullptr;
}

void GS_View_ControlsRegistrar::registerStandardTypes()
{
    GS_ControlTypeRecord* last = typeList;
    while (last != nullptr && last->next != nullptr) last = last->next;
    // Every editor after the first finds every type there already, as it should.
    for (const TypeTemplate& row : kStandardTypes) {
        if (findType(row.name) != nullptr) continue;
        auto* record = new GS_ControlTypeRecord{};
        std::strncpy(record->name, row.name, sizeof record->name - 1);
        record->defaultWidth = row.defaultWidth;
        record->defaultHeight = row.defaultHeight;
        record->labelFlags = row.labelFlags;
        if (const InstalledFactory* installed = findInstalled(row.name)) {
            record->factory = installed->factory;
            record->instanceSize = installed->instanceSize;
        }
        if (last == nullptr) typeList = record;
        else last->next = record;
        last = record;
    }
}

namespace {

void visitFormatters(GS_Tree* node, const std::function<void(GS_ValueToStringObject*)>& visit)
{
    for (; node != nullptr; node = node->nextSibling) {
        if (auto* formatter = dynamic_cast<GS_ValueToStringObject*>(node)) visit(formatter);
        visitFormatters(node->firstChild, visit);
    }
}

}  // namespace

void GS_View_ControlsRegistrar::forEachFormatter(const std::function<void(GS_ValueToStringObject*)>& visit)
{
    if (hasInstance()) visitFormatters(getInstance()->firstFormatter, visit);
}
