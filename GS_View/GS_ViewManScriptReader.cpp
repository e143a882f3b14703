// The GUI Script reader: records of a script text applied to one view manager, in file order.
// The record syntax and the attribute table are GS_ScriptRecord's; this file gives each record
// kind its meaning. Scripts are outside input: every name is cut to the 31 characters names
// are stored with, bounds must be finite, reads of other scripts are bounded in depth, and one
// read has a fixed budget of work and objects, so a hostile script ends in log lines.

#include "GS_View/GS_ScriptReader.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"
#include "GS_View/GS_ShapeGraphics.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_Types.h"
#include "GlimmersetFrame/GS_PreferencesFile.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// Coordinates beyond this are clamped: nothing on a screen is that far out, and the GUI scale
// later turns bounds into integer pixel sizes.
constexpr float kBoundsLimit = 100000.0f;

// What one outermost read has used so far; reset when it starts.
struct ReadState {
    GS_ViewControl* currentControl = nullptr;
    GS_ViewControl* currentContainer = nullptr;
    std::int32_t nesting = 0;
    std::int64_t work = 0;
    bool stopped = false;
    std::int32_t newControls = 0;
    std::int32_t newColours = 0;
    std::int32_t newGraphics = 0;
    std::int32_t preferenceRecords = 0;
    bool controlsFullLogged = false;
    bool coloursFullLogged = false;
    bool graphicsFullLogged = false;
    bool preferencesFullLogged = false;

    void startOutermost()
    {
        work = 0;
        stopped = false;
        newControls = newColours = newGraphics = preferenceRecords = 0;
        controlsFullLogged = coloursFullLogged = graphicsFullLogged = preferencesFullLogged = false;
    }

    // Counts `amount` of work; false (and the read stops, logged once) when the budget is gone.
    bool charge(std::int64_t amount)
    {
        if (stopped) return false;
        work += amount;
        if (work <= GS_ScriptReader::kWorkBudget) return true;
        stopped = true;
        GS_STD::printf("ERROR: GUI Script too costly to read (more than %d steps of work): the rest is skipped",
                       static_cast<std::int32_t>(GS_ScriptReader::kWorkBudget));
        return false;
    }

    // Whether one more object of a kind may be made; logs the first refusal of the kind.
    static bool allow(std::int32_t& made, bool& logged, const char* kind)
    {
        if (made < GS_ScriptReader::kMaxNewObjects) {
            ++made;
            return true;
        }
        if (!logged) {
            logged = true;
            GS_STD::printf("ERROR: GUI Script makes more than %d %s: further ones are skipped",
                           GS_ScriptReader::kMaxNewObjects, kind);
        }
        return false;
    }
};

ReadState state;

const char* attribute(GS_ScriptRecord& record, std::int32_t row, std::int32_t* count = nullptr)
{
    std::int32_t found = 0;
    const char* value = getScriptAttribute(record, row, &found);
    if (count != nullptr) *count = found;
    return value;
}

// The first integer of an attribute, 0 when it is absent.
std::int32_t intAttribute(GS_ScriptRecord& record, std::int32_t row)
{
    std::int32_t count = 0;
    getScriptAttribute(record, row, &count);
    return count > 0 ? record.ints[0] : 0;
}

bool sameName(const char* name, const FixedString32& wanted)
{
    return name != nullptr && std::strcmp(name, wanted.c_str()) == 0;
}

GS_ViewControl* parentOf(GS_ViewControl* control) { return dynamic_cast<GS_ViewControl*>(control->parent); }

// The first control named `wanted` in pre-order from `start`: `start`, its descendants, then
// its following siblings with theirs (the walk of findChildByName). Iterative, so that a deep
// tree cannot exhaust the stack, and charged node by node.
GS_ViewControl* findControl(GS_ViewControl* start, const FixedString32& wanted)
{
    if (start == nullptr) return nullptr;
    GS_Tree* const stop = start->parent;
    GS_Tree* node = start;
    while (node != nullptr) {
        if (!state.charge(1)) return nullptr;
        if (sameName(node->getName(), wanted))
            if (auto* control = dynamic_cast<GS_ViewControl*>(node)) return control;
        if (node->firstChild != nullptr) {
            node = node->firstChild;
            continue;
        }
        while (node != nullptr && node->nextSibling == nullptr) {
            node = node->parent;
            if (node == stop) return nullptr;
        }
        if (node != nullptr) node = node->nextSibling;
    }
    return nullptr;
}

std::int32_t depthOf(GS_ViewControl* control)
{
    std::int32_t depth = 0;
    for (GS_Tree* node = control; node != nullptr && depth <= GS_ScriptReader::kMaxControlDepth; node = node->parent)
        ++depth;
    return depth;
}

void logBounds(const char* name, const float v[4])
{
    GS_STD::printf("Crazy Bounds - %s", name != nullptr ? name : "");
    GS_STD::printf("%s: %f %f %f %f", "Bounds", static_cast<double>(v[0]), static_cast<double>(v[1]),
                   static_cast<double>(v[2]), static_cast<double>(v[3]));
}

// The right and bottom edges must lie on whole units; the sum is taken in single precision
// and in this order, so that a left or top edge between units is forgiven.
bool edgesOnWholeUnits(const float v[4])
{
    const float x = v[0], y = v[1], w = v[2], h = v[3];
    float sum = std::floor(x) - x;
    sum = sum + std::floor(y);
    sum = sum - y;
    sum = sum + (std::ceil(x + w) - std::floor(x));
    sum = sum - w;
    sum = sum + (std::ceil(y + h) - std::floor(y));
    sum = sum - h;
    return sum == 0.0f;
}

}  // namespace

bool GS_ScriptReader::isScriptsFolderName(const char* name)
{
    const std::filesystem::path path(name != nullptr ? name : "");
    bool safe = !path.empty() && !path.has_root_path();
    for (const std::filesystem::path& part : path)
        if (part == "..") safe = false;
    if (!safe)
        GS_STD::printf("ERROR: GUI Script names '%s', which is not a file of the Scripts folder: refused",
                       name != nullptr ? name : "");
    return safe;
}

GS_ViewControl* GS_ScriptReader::rootControl(GS_ViewMan& viewMan) { return viewMan.rootControl; }
GS_ViewControl* GS_ScriptReader::setupRoot(GS_ViewMan& viewMan) { return viewMan.setupRoot; }
std::int32_t GS_ScriptReader::currentTheme(GS_ViewMan& viewMan) { return viewMan.currentTheme; }
void GS_ScriptReader::setCurrentTheme(GS_ViewMan& viewMan, std::int32_t themeIndex) { viewMan.currentTheme = themeIndex; }

void GS_ScriptReader::resetCursors(GS_ViewMan& viewMan)
{
    state.currentControl = state.currentContainer = viewMan.rootControl;
}

void GS_ScriptReader::forget(GS_ViewControl* control)
{
    if (control == nullptr) return;
    if (state.currentControl == control) state.currentControl = nullptr;
    if (state.currentContainer == control) state.currentContainer = nullptr;
}

std::int32_t GS_ScriptReader::nesting() { return state.nesting; }
bool GS_ScriptReader::stopped() { return state.nesting > 0 && state.stopped; }

namespace {

struct Records {
    GS_ViewMan& view;
    GS_ScriptRecord& r;
    bool editable;

    std::int64_t objectCount() const
    {
        GS_ObjectHost* host = view.getObjectHost();
        return host != nullptr ? host->count : 1;
    }

    void control()
    {
        const char* type = attribute(r, kAttrControlType);
        if (type == nullptr) return;
        const char* name = attribute(r, kAttrControlName);
        std::int32_t boundsCount = 0;
        const bool hasBounds = attribute(r, kAttrControlBounds, &boundsCount) != nullptr;
        GS_Rect rect{};
        if (hasBounds) {
            float v[4] = {r.floats[0], r.floats[1], r.floats[2], r.floats[3]};
            if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !std::isfinite(v[3])) {
                logBounds(name, v);
                return;
            }
            bool clamped = false;
            for (float& value : v) {
                if (std::fabs(value) <= kBoundsLimit) continue;
                value = std::copysign(kBoundsLimit, value);
                clamped = true;
            }
            if (clamped) GS_STD::printf("Bounds clamped to +-100000 - %s", name != nullptr ? name : "");
            if (!edgesOnWholeUnits(v)) logBounds(name, v);
            rect = {v[0], v[1], v[2], v[3]};
        }
        if (!ReadState::allow(state.newControls, state.controlsFullLogged, "controls")) return;
        GS_ViewControl* made = view.createControl(type, hasBounds ? &rect : nullptr);
        if (made == nullptr) return;

        if (editable) {
            made->setEditState(made->getEditState() | GS_ViewControl::kEditModeBit);
        } else {
            made->setScriptOwnership(false, true, false);
            made->setEditState(made->getEditState() & ~GS_ViewControl::kEditModeBit);
        }
        if (name != nullptr) made->setName(name);
        std::int32_t maskCount = 0;
        attribute(r, kAttrControlLayerMask, &maskCount);
        const std::uint32_t layerMask = maskCount > 0 ? r.hexValues[0] : 0xFFFFFFFFu;

        const char* parentWord = attribute(r, kAttrControlParent);
        const FixedString32 wanted(parentWord);
        GS_ViewControl* parent = nullptr;
        if (parentWord != nullptr) {
            for (GS_ViewControl* c = state.currentControl; c != nullptr && parent == nullptr; c = parentOf(c)) {
                if (!state.charge(1)) break;
                if (sameName(c->getName(), wanted)) parent = c;
            }
            if (parent == nullptr) parent = findControl(GS_ScriptReader::rootControl(view), wanted);
            if (parent != nullptr && parent->getViewMan() != &view)
                GS_STD::printf("NOT SAME VIEWMAN - newParent->getViewMan() != this");
        }
        if (parent == nullptr) {
            GS_STD::printf("CONSISTENCY ERROR: Control %s wants parent %s, but couldn't find it", made->getName(),
                           wanted.c_str());
            // Under the setup root, so that the next skin's clearSetup takes it away with the rest.
            parent = GS_ScriptReader::setupRoot(view) != nullptr ? GS_ScriptReader::setupRoot(view) : GS_ScriptReader::rootControl(view);
        }
        if (parent == nullptr) {
            view.addControl(made, nullptr);
        } else if (depthOf(parent) >= GS_ScriptReader::kMaxControlDepth) {
            GS_STD::printf("ERROR: GUI Script nests control %s deeper than %d controls: skipped", made->getName(),
                           GS_ScriptReader::kMaxControlDepth);
            delete made;
            return;
        } else {
            parent->addChildControl(made, layerMask, true);
            if (parent->isContainer()) state.currentContainer = parent;
        }
        state.currentControl = made;
    }

    // The control a PROPERTY or PARAMETER record names in attribute `row`: the current
    // control when it has the name, else the first of the name from `first` (when given), else
    // from the root control. None when the attribute is absent or nothing has the name.
    GS_ViewControl* namedControl(std::int32_t row, GS_ViewControl* first)
    {
        const char* word = attribute(r, row);
        if (word == nullptr) return nullptr;
        const FixedString32 wanted(word);
        if (state.currentControl != nullptr && sameName(state.currentControl->getName(), wanted))
            return state.currentControl;
        GS_ViewControl* found = first != nullptr ? findControl(first, wanted) : nullptr;
        return found != nullptr ? found : findControl(GS_ScriptReader::rootControl(view), wanted);
    }

    void property()
    {
        GS_ViewControl* target = namedControl(kAttrPropertyControl, state.currentContainer);
        if (target == nullptr) return;

        state.currentControl = target;
        GS_ViewControl* container = target;
        while (container != nullptr && !container->isContainer()) container = parentOf(container);
        state.currentContainer = container != nullptr ? container : target;

        const char* propertyName = attribute(r, kAttrPropertyName);
        const std::int32_t id = intAttribute(r, kAttrPropertyId);
        const char* value = attribute(r, kAttrPropertyValue);
        // Slots and prototypes are looked up among all of the view's objects.
        if (propertyName != nullptr &&
            (std::strcmp(propertyName, "colours") == 0 || std::strcmp(propertyName, "graphics") == 0 ||
             std::strcmp(propertyName, "prototype") == 0) &&
            !state.charge(objectCount()))
            return;
        target->setProperty(propertyName, id, value);
    }

    void parameter()
    {
        GS_ViewControl* target = namedControl(kAttrParameterControl, nullptr);
        if (target == nullptr) return;
        target->connectParameter(attribute(r, kAttrParameterPort), attribute(r, kAttrParameterModule),
                                 attribute(r, kAttrParameterParameter), attribute(r, kAttrParameterValueString));
    }

    void listener()
    {
        const char* listenerWord = attribute(r, kAttrListenerControl);
        const char* sourceWord = attribute(r, kAttrListenerListenTo);
        const char* port = attribute(r, kAttrListenerPort);
        const char* extPort = attribute(r, kAttrListenerExtPort);
        if (listenerWord == nullptr || sourceWord == nullptr || port == nullptr || extPort == nullptr) return;
        GS_ViewControl* listening = findControl(GS_ScriptReader::rootControl(view), FixedString32(listenerWord));
        GS_ViewControl* source = findControl(GS_ScriptReader::rootControl(view), FixedString32(sourceWord));
        if (listening == nullptr || source == nullptr) return;
        const std::int32_t slot = listening->findListenerByName(port);
        GS_ViewControl_PortInstance* sourcePort = source->findPortByName(extPort);
        if (slot >= 0 && sourcePort != nullptr) listening->setListener(slot, sourcePort);
    }

    // The colour of a COLOUR record, or with `gradient` the stop of a COL_ELEMENT record: an
    // existing one of the name takes the value, else a new one is made (a stop as a child of
    // its gradient). None when the record declares no colour (no name, or rgba 0).
    void declareColour(std::int32_t nameRow, std::int32_t rgbaRow, std::int32_t locationRow, GS_Colour* gradient)
    {
        const char* name = attribute(r, nameRow);
        std::int32_t rgbaCount = 0;
        attribute(r, rgbaRow, &rgbaCount);
        if (name == nullptr || rgbaCount == 0 || r.hexValues[0] == 0) return;
        const std::uint32_t rgba = r.hexValues[0];
        if (!state.charge(objectCount())) return;
        GS_Colour* colour = view.findColour(name);
        if (colour != nullptr) {
            colour->setRGBA32(rgba);
        } else {
            if (!ReadState::allow(state.newColours, state.coloursFullLogged, "colours")) return;
            colour = new GS_Colour(&view, name, rgba);
            if (!editable) colour->setScriptOwnership(true, true, false);
            if (gradient != nullptr) gradient->addChild(colour);
            else view.addColour(colour);
        }
        if (gradient != nullptr) colour->setElement(true);
        std::int32_t locationCount = 0;
        attribute(r, locationRow, &locationCount);
        if (locationCount > 0 && std::isfinite(r.floats[0])) colour->setLocation(r.floats[0]);
    }

    void colour() { declareColour(kAttrColourName, kAttrColourRgba, kAttrColourLocation, nullptr); }

    void colourElement()
    {
        const char* parentWord = attribute(r, kAttrColElementParent);
        if (parentWord == nullptr || !state.charge(objectCount())) return;
        if (GS_Colour* gradient = view.findColour(parentWord))
            declareColour(kAttrColElementName, kAttrColElementRgba, kAttrColElementLocation, gradient);
    }

    void graphic()
    {
        const char* type = attribute(r, kAttrGraphicType);
        const char* name = attribute(r, kAttrGraphicName);
        if (type == nullptr || name == nullptr) return;
        const std::int32_t path = intAttribute(r, kAttrGraphicPath);
        if (!state.charge(objectCount())) return;
        if (GS_Graphic* existing = view.findGraphic(name)) {
            existing->setScriptOwnership(editable, !editable, false);
            return;
        }
        if (!ReadState::allow(state.newGraphics, state.graphicsFullLogged, "graphics")) return;
        GS_Graphic* made = createShapeGraphic(type, &view, GS_ScriptReader::currentTheme(view));
        if (made == nullptr) {
            --state.newGraphics;
            return;
        }
        made->setName(name);
        made->setScriptOwnership(editable, !editable, false);
        view.addGraphic(made);
        made->setPathIndex(path);
    }

    void graphicProperty()
    {
        const char* graphicWord = attribute(r, kAttrGrPropertyGraphic);
        if (graphicWord == nullptr) return;
        if (!state.charge(objectCount())) return;
        GS_Graphic* target = view.findGraphic(graphicWord);
        if (target == nullptr) return;
        target->setProperty(attribute(r, kAttrGrPropertyName), intAttribute(r, kAttrGrPropertyId),
                            attribute(r, kAttrGrPropertyValue));
    }

    bool allowPreference()
    {
        return ReadState::allow(state.preferenceRecords, state.preferencesFullLogged, "preference records");
    }

    void viewProperty()
    {
        const char* name = attribute(r, kAttrVPropertyName);
        if (name != nullptr && std::strcmp(name, "Preference") == 0 && !allowPreference()) return;
        view.setVProperty(name, intAttribute(r, kAttrVPropertyId), attribute(r, kAttrVPropertyValue));
    }

    void preferenceDefault()
    {
        const char* type = attribute(r, kAttrDefaultType);
        const char* property = attribute(r, kAttrDefaultProperty);
        const char* value = attribute(r, kAttrDefaultValue);
        if (type == nullptr) GS_STD::printf("type NULL");
        if (property == nullptr) GS_STD::printf("property NULL");
        if (value == nullptr) GS_STD::printf("value NULL");
        if (type == nullptr || property == nullptr || value == nullptr || !allowPreference()) return;
        view.setPreference(type, property, value, intAttribute(r, kAttrDefaultId), 2, false);
    }

    void include()
    {
        const char* fileName = attribute(r, kAttrIncludeFilename);
        if (fileName == nullptr || !GS_ScriptReader::isScriptsFolderName(fileName)) return;
        view.chooseScript(fileName);
    }

    void alternative()
    {
        const char* fileName = attribute(r, kAttrAlternativeFilename);
        const char* name = attribute(r, kAttrAlternativeName);
        if (fileName == nullptr || name == nullptr || !GS_ScriptReader::isScriptsFolderName(fileName)) return;
        view.addAlternativeScript(fileName, name, 0, false);
    }

    void theme()
    {
        const char* name = attribute(r, kAttrThemeName);
        if (name == nullptr) return;
        AlternativeScript* entry = view.findAlternativeScript(name);
        if (entry == nullptr) {
            GS_STD::printf("Script doesn't exist, can't load Theme");
            return;
        }
        GS_ScriptReader::setCurrentTheme(view, entry->themeIndex);
        // A copy: reading the script may add known scripts, which moves the entries.
        const std::filesystem::path path = entry->path;
        if (entry->themeIndex != 0) view.loadSetup(path, 0, nullptr);
        else view.chooseScript(path);
    }
};

}  // namespace

void GS_ScriptReader::apply(GS_ViewMan& viewMan, GS_ScriptRecord& record, bool editable)
{
    if (!state.charge(1)) return;
    const auto first = static_cast<unsigned char>(record.text[0]);
    if (first == '.') {
        if (state.charge(Records{viewMan, record, editable}.objectCount())) viewMan.passScriptLine(record, record.count + 1);
        return;
    }
    if (first < 'A' || first >= 0x80) return;

    Records records{viewMan, record, editable};
    const char* kind = record.words[0];
    if (std::strcmp(kind, "CONTROL") == 0) records.control();
    else if (std::strcmp(kind, "PROPERTY") == 0) records.property();
    else if (std::strcmp(kind, "PARAMETER") == 0) records.parameter();
    else if (std::strcmp(kind, "LISTENER") == 0) records.listener();
    else if (std::strcmp(kind, "COLOUR") == 0) records.colour();
    else if (std::strcmp(kind, "COL_ELEMENT") == 0) records.colourElement();
    else if (std::strcmp(kind, "GRAPHIC") == 0) records.graphic();
    else if (std::strcmp(kind, "GR_PROPERTY") == 0) records.graphicProperty();
    else if (std::strcmp(kind, "V_PROPERTY") == 0) records.viewProperty();
    else if (std::strcmp(kind, "DEFAULT") == 0) records.preferenceDefault();
    else if (std::strcmp(kind, "INCLUDE") == 0) records.include();
    else if (std::strcmp(kind, "ALTERNATIVE") == 0) records.alternative();
    else if (std::strcmp(kind, "THEME") == 0) records.theme();
    else return;
    if (record.truncated)
        GS_STD::printf("WARNING: GUI Script record %s cut to %d words, %d characters and %d numbers", kind,
                       GS_ScriptRecord::kMaxWords, static_cast<std::int32_t>(GS_ScriptRecord::kTextSize - 1),
                       GS_ScriptRecord::kMaxNumbers);
}

// --- the view manager's side -----------------------------------------------------------------

void GS_ViewMan::parseScript(const char* text, std::int32_t length, bool editable)
{
    if (text == nullptr || length <= 0) return;
    if (state.nesting >= GS_ScriptReader::kMaxNesting) {
        GS_STD::printf("ERROR: GUI Scripts read inside each other deeper than %d: not read",
                       GS_ScriptReader::kMaxNesting);
        return;
    }
    if (state.nesting == 0) state.startOutermost();
    if (state.stopped) return;
    struct Nesting {
        Nesting() { ++state.nesting; }
        ~Nesting() { --state.nesting; }
    } nesting;

    GS_ScriptReader::resetCursors(*this);
    std::int32_t position = 0;
    while (position < length && !state.stopped) {
        GS_ScriptRecord record;
        readScriptRecord(position, text, length, record);
        GS_ScriptReader::apply(*this, record, editable);
    }
}

void GS_ViewMan::passScriptLine(GS_ScriptRecord& record, std::int32_t wordCount)
{
    sendToHost(0, GS_Message::kScriptLine, wordCount, &record);
}

void GS_ViewMan::setVProperty(const char* name, std::int32_t id, const char* value)
{
    if (name == nullptr) return;
    if (std::strcmp(name, "ObjectInstance") == 0) {
        std::int32_t number = 0;
        if (value == nullptr || GS_STD::SScanf(value, "%d", &number) != 1 || number < 0) number = 0;
        uniqueIdCounter = number;
    } else if (std::strcmp(name, "Author") == 0) {
        setAuthorName(value != nullptr ? value : "");
    } else if (std::strcmp(name, "Preference") == 0) {
        setPreferenceFromProperty(id, value, this);
    }
}
