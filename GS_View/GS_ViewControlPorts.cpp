// The ports of a control: binding to parameters, the value flow in both directions, the skew
// curve, the port queries and MIDI-learnable parameters.

#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// round(m * 100) * 0.01 for m >= 0, halves away from zero, without a library call: this runs
// for every value a port receives. The half is added as a selected 0 or 1 rather than behind
// a branch: host automation hands it values whose fractions no branch predictor can guess.
float roundedHundredths(float m)
{
    // Values at or above 2^23 have no fraction left in a float, so they go straight back; the
    // negated test also sends NaN and infinity here, because every comparison with them is false.
    const float scaled = m * 100.0f;
    if (!(scaled < 8388608.0f)) return scaled * 0.01f;  // already whole (or not finite)
    // Within 0 to 2^23 the cast to int32 cannot overflow, and it truncates, which for a
    // non-negative value is the floor.
    const float whole = static_cast<float>(static_cast<std::int32_t>(scaled));
    // The bool becomes 0 or 1. For example m = 0.125 gives scaled 12.5, whole 12 and up 1, so the
    // result is 0.13.
    const float up = static_cast<float>(scaled - whole >= 0.5f);
    return (whole + up) * 0.01f;
}

}  // namespace

// Returns true, after logging and dumping the call stack, when i is not a port index. The unsigned
// cast turns a negative i into a huge value, so one comparison rejects both ends.
bool GS_ViewControl::portOutOfRange(std::int32_t i, const char* operation)
{
    if (static_cast<std::uint32_t>(i) < numPorts) return false;
    GS_STD::printf("GS_ViewControl::%s( %d ) exceeds port in %s", operation, i, name.c_str());
    GS_STD::logCallStack();
    return true;
}

// Expects i to be a valid index and the port to have a descriptor. It is true when the record's
// type appears among the descriptor's first numTypes types.
bool GS_ViewControl::portAccepts(std::int32_t i, const GS_parameter& record) const
{
    const GS_ViewControl_PortDescriptor* descriptor = ports[i].descriptor;
    for (std::int32_t t = 0; t < descriptor->numTypes; ++t)
        if (descriptor->types[t] == record.type) return true;
    return false;
}

void GS_ViewControl::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // An index out of range is ignored without any log.
    if (i < 0 || i >= numPorts) return;
    GS_ViewControl_PortInstance& port = ports[i];
    GS_View_Interface* editor = editorInterfaceOf(viewMan);

    // A null record unbinds the port. The editor is told to disconnect (-1, false) only if the
    // port was actually bound.
    if (record == nullptr) {
        if (editor != nullptr && port.ParamInfo != nullptr) editor->connect(&port, -1, false);
        port.ParamInfo = nullptr;
        return;
    }

    if (!portAccepts(i, *record)) {
        GS_STD::printOut(fmt::format("trying to connect wrong parameter type! {} {} {}\n", name.c_str(), i, record->longName).c_str());
        return;
    }

    // A descriptor with recordBytes > 0 copies whole records, and the parameter's maxValue gives
    // that record's size in bytes. A NaN size fails the <= test and is rejected the same way as an
    // oversized one.
    if (const std::int32_t holds = port.descriptor != nullptr ? port.descriptor->recordBytes : 0; holds > 0) {
        const float bytes = record->maxValue;
        if (!(bytes <= static_cast<float>(holds))) {
            GS_STD::printf("%s::connectParameterPort %s: parameter %s is %d bytes, record holds %d", getTypeName(),
                           port.descriptor->name, record->longName,
                           std::isfinite(bytes) && bytes < 2.0e9f ? static_cast<int>(bytes) : -1, holds);
            return;
        }
    }

    port.owner = this;
    bool connected = true;
    // Meters never go through editor->connect, so they always count as connected.
    if (record->type != k_meter) connected = editor != nullptr && editor->connect(&port, record->ParamID, true);
    port.ParamInfo = record;
    // A timer that reads this port's values reads them at the next tick, changed or not.
    if (viewMan != nullptr) viewMan->pollValuesAtNextTick();
    if (!connected) {
        GS_STD::printf(
            "Error: GS_ViewControl::connectParameterPort failed to connect the parameter, will simply return. param: %s",
            record->longName);
        return;
    }

    const std::int32_t kind = kindOf(*record);
    const bool continuous = kind == k_float || kind == k_xy;
    // Continuous kinds need a formatter. If the port has none, or its formatter refuses this
    // record, it falls back to "generic". A formatter that connectParameter set and that accepts
    // the record is kept.
    if ((port.ValueToString == nullptr || !port.ValueToString->isAvailable(record)) && continuous)
        port.ValueToString = viewMan != nullptr ? viewMan->findValueToStringObject("generic") : nullptr;

    // This pulls the editor's current value into the port so the control shows it at once. Meters
    // and complex displays are skipped.
    if (record->type != k_meter && record->type != k_complexDisplay && editor != nullptr)
        if (const void* value = editor->getParameterValuePointer(record->ParamID)) setParameterValue(i, value);

    // Only the lowest-numbered bound port names the label. Binding port 2 while port 0 is bound
    // leaves the label unchanged.
    bool earlierBound = false;
    for (std::int32_t k = 0; k < i; ++k)
        if (ports[k].ParamInfo != nullptr) earlierBound = true;
    if (!earlierBound) setLabelText(record->longName);
}

// Returns how many bytes to copy: the smaller of the port's capacity and the parameter's size (its
// maxValue). With recordBytes 64, a maxValue of 40.0 gives 40 and 100.0 gives 64. Zero, negative
// or NaN sizes give 0.
std::int32_t GS_ViewControl::recordCopyBytes(std::int32_t i) const
{
    if (i < 0 || i >= numPorts) return 0;
    const GS_ViewControl_PortInstance& port = ports[i];
    if (port.descriptor == nullptr || port.ParamInfo == nullptr || port.descriptor->recordBytes <= 0) return 0;
    const float bytes = port.ParamInfo->maxValue;
    if (!(bytes > 0.0f)) return 0;
    // Capping at 2e9 keeps the float-to-int cast within int32 range.
    return std::min(port.descriptor->recordBytes, static_cast<std::int32_t>(std::min(bytes, 2.0e9f)));
}

void GS_ViewControl::connectParameter(const char* portName, const char* moduleName, const char* parameterName,
                                      const char* formatterName)
{
    std::int32_t index = -1;
    // The search is linear and takes the first matching name. A null portName leaves index at -1.
    for (std::int32_t i = 0; i < numPorts && portName != nullptr; ++i) {
        if (std::strcmp(ports[i].descriptor->name, portName) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        GS_STD::printf("GS_ViewControl::connectParameter wrong port!\n");
        return;
    }
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    GS_parameter* record = editor != nullptr ? editor->findParameter(moduleName, parameterName) : nullptr;
    if (record == nullptr) {
        GS_STD::printf("GS_ViewControl::connectParameter no target -> '%s' '%s'!!!\n", moduleName ? moduleName : "",
                       parameterName ? parameterName : "");
        return;
    }
    // The formatter is stored before connecting. connectParameterPort then finds it available and
    // keeps it rather than falling back to "generic".
    if (formatterName != nullptr && viewMan != nullptr) {
        GS_ValueToStringObject* formatter = viewMan->findValueToStringObject(formatterName);
        if (formatter != nullptr && formatter->isAvailable(record)) ports[index].ValueToString = formatter;
    }
    connectParameterPort(index, record);
}

void GS_ViewControl::reassignParameters(std::int32_t moduleIndex, bool withSiblings)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    for (std::int32_t i = 0; i < numPorts && editor != nullptr; ++i) {
        GS_parameter* record = ports[i].ParamInfo;
        if (record == nullptr) continue;
        // Each bound port looks for a parameter with the same short name in module moduleIndex.
        // Ports with no match keep their binding.
        GS_parameterModuleInfo* module = editor->getModuleInfo(moduleIndex);
        if (module == nullptr) continue;
        GS_parameter* target = editor->findParameter(module->shortID, record->shortName);
        if (target == nullptr) continue;
        GS_STD::printOut(fmt::format("{} port {} reassigned to {}:{}\n", name.c_str(), i, module->shortID, target->shortName).c_str());
        // Unbinding first makes the editor see a disconnect of the old parameter. A direct rebind
        // would only connect the new one.
        connectParameterPort(i, nullptr);
        connectParameterPort(i, target);
    }
    // Children are always walked together with their siblings. This control's own siblings are
    // walked only when withSiblings is set.
    if (GS_ViewControl* child = firstChildControl()) child->reassignParameters(moduleIndex, true);
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->reassignParameters(moduleIndex, true);
}

// This is the inbound path: a value arriving for the port is stored and redrawn. It is not sent
// back to the editor.
void GS_ViewControl::setParameterValue(std::int32_t i, const void* value)
{
    if (i < 0 || i >= numPorts || value == nullptr) return;
    GS_ViewControl_PortInstance& port = ports[i];
    if (port.ParamInfo != nullptr) {
        const std::int32_t kind = kindOf(*port.ParamInfo);
        // Only numeric kinds cache a value. They store it after the curve and the hundredths
        // rounding of applyParameterCurve.
        if (kind == k_int || kind == k_float || kind == k_xy) port.value = applyParameterCurve(i, 0, readFloat(value));
    }
    // Listeners get the raw pointer, not the curved value.
    if (port.listenerCount > 0) sendToHost(kControlBit, GS_Message::kPortValueChanged, i, const_cast<void*>(value));
    invalidate();
}

// This is the outbound path for a value the user set. It goes to the editor first and is then
// stored locally through setParameterValue.
void GS_ViewControl::changeParameterValue(std::int32_t i, const void* value)
{
    if (i < 0 || i >= numPorts || value == nullptr) return;
    GS_parameter* record = ports[i].ParamInfo;
    if (record == nullptr) {
        setParameterValue(i, value);
        return;
    }
    // A value the interface refuses goes nowhere, neither to the editor nor to the port.
    if (!GS_View_Interface::acceptsValue(*record, value, valueRefusals)) return;
    const std::int32_t kind = kindOf(*record);
    if (kind == k_complex) {
        sendParameterValue(i, value);
    } else {
        float y = applyParameterCurve(i, 0, readFloat(value));
        // Integer kinds are rounded to whole numbers before sending, with halves going up: 2.5
        // becomes 3 and -2.5 becomes -2.
        if (isIntegerKind(kind)) y = std::floor(y + 0.5f);
        sendParameterValue(i, &y);
    }
    // The original pointer is passed on, so setParameterValue curves the raw value again on its
    // own.
    setParameterValue(i, value);
}

void GS_ViewControl::sendParameterValue(std::int32_t i, const void* value)
{
    if (i < 0 || i >= numPorts || ports[i].ParamInfo == nullptr) return;
    if (GS_View_Interface* editor = editorInterfaceOf(viewMan)) {
        editor->view_setParameter(ports[i].ParamInfo->ParamID, value);
    }
    showParameterValue(i, value);
}

void GS_ViewControl::showParameterValue(std::int32_t i, const void* value)
{
    if (i < 0 || i >= numPorts || viewMan == nullptr || value == nullptr) return;
    GS_ViewControl_PortInstance& port = ports[i];
    // Nothing is shown while a parameter refresh is scheduled, or when the port has no formatter.
    if (port.ParamInfo == nullptr || viewMan->isParameterRefreshScheduled() || port.ValueToString == nullptr) return;
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    if (info == nullptr) return;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    info->object = editor != nullptr ? editor->getModuleInfo(port.ParamInfo->moduleID) : nullptr;
    // The long name is truncated so that it and its terminator fit in info->name.
    const std::size_t n = strnlen(port.ParamInfo->longName, sizeof info->name - 1);
    std::memcpy(info->name, port.ParamInfo->longName, n);
    info->name[n] = '\0';
    port.ValueToString->valueToString(viewMan, port.ParamInfo, static_cast<const float*>(value), info->text,
                                      sizeof info->text);
    viewMan->setDisplayInfoState(0, true);
}

// Maps x within the record's range through its skew curve. The sign of curve picks the shape and
// its magnitude sets the bend. Selector 0 uses k = |curve| and any other selector uses 1 - k.
// Since q with 1 - k undoes q with k, the two selectors are inverse mappings.
float GS_ViewControl::applyParameterCurve(std::int32_t i, std::int32_t selector, float x)
{
    if (i < 0 || i >= numPorts || ports[i].ParamInfo == nullptr) return x;
    const GS_parameter* record = ports[i].ParamInfo;
    const float s = record->curve;
    const float a = std::fabs(s);
    const float k = selector == 0 ? a : 1.0f - a;
    const float lo = record->minValue;
    const float hi = record->maxValue;
    float y;
    // A range of zero width always yields that single value.
    if (lo == hi) {
        y = lo;
    } else if (k == 0.5f) {
        // The identity on the range: the value limited to it (a NaN becomes the minimum).
        const float bottom = lo < hi ? lo : hi;
        const float top = lo < hi ? hi : lo;
        // With a reversed range (lo > hi), a NaN yields lo, which is then the upper bound.
        y = x >= bottom ? (x <= top ? x : top) : (x < bottom ? bottom : lo);
    } else {
        // The value is normalised to 0..1. For example lo 0, hi 100, x 50 gives t = 0.5.
        float t = (x - lo) / (hi - lo);
        if (!(t >= 0)) t = 0;  // also a NaN
        if (t > 1) t = 1;
        auto q = [k](float u) {
            // This maps 0 to 0 and 1 to 1. With k = 0.25 and u = 0.5, d = (1 - 4)(-0.5) + 0.5 = 2,
            // so q = 0.25 and y = 25. With k = 0.75 the same u gives 0.75. k = 0 makes d infinite
            // or NaN, so the curve falls back to linear.
            const float d = (1.0f - 1.0f / k) * (u - 1.0f) + u;
            return d != 0 && std::isfinite(d) ? u / d : u;
        };
        float shaped;
        if (s >= 0) {
            shaped = q(t);
        } else if (t > 0.5f) {
            shaped = 0.5f + 0.5f * q(2 * t - 1);
        } else {
            shaped = 0.5f * (1 - q(1 - 2 * t));
        }
        y = lo + (hi - lo) * shaped;
    }
    const std::int32_t kind = kindOf(*record);
    if (isIntegerKind(kind)) y = std::floor(y + 0.5f);
    // The rounding is done on the magnitude, so negative halves also go away from zero: -0.125
    // becomes -0.13.
    return std::copysign(roundedHundredths(std::fabs(y)), y);
}

float GS_ViewControl::getValue(std::int32_t i)
{
    if (portOutOfRange(i, "getValue")) return 0.0f;
    GS_ViewControl_PortInstance& port = ports[i];
    // Meters are re-read live on every call. All other kinds return the cached value.
    if (port.ParamInfo != nullptr && port.ParamInfo->type == k_meter)
        if (const void* value = getParameterValuePointer(i)) port.value = readFloat(value);
    return port.value;
}

float GS_ViewControl::getMinValue(std::int32_t i)
{
    if (portOutOfRange(i, "getMinValue")) return 0.0f;
    return ports[i].ParamInfo != nullptr ? ports[i].ParamInfo->minValue : 0.0f;
}

float GS_ViewControl::getMaxValue(std::int32_t i)
{
    if (portOutOfRange(i, "getMaxValue")) return 0.0f;
    // An unbound port reports the range 0 to 1.
    return ports[i].ParamInfo != nullptr ? ports[i].ParamInfo->maxValue : 1.0f;
}

GS_parameter* GS_ViewControl::getParamInfo(std::int32_t i)
{
    if (portOutOfRange(i, "getParamInfo")) return nullptr;
    return ports[i].ParamInfo;
}

bool GS_ViewControl::isLearnableParameter(const GS_parameter* record)
{
    if (record == nullptr) return false;
    const std::int32_t kind = kindOf(*record);
    // Meters, complex values, targets, hidden or flagged parameters, and fixed-range parameters
    // cannot be MIDI-learned.
    if (kind == k_meter || kind == k_complex || kind == k_target) return false;
    constexpr std::uint32_t kNotLearnable =
        GS_ParamFlags::hidden | GS_ParamFlags::noSnapshot | GS_ParamFlags::noMidiLearn;
    if ((record->flags & kNotLearnable) != 0) return false;
    return !(record->minValue == record->maxValue);  // a NaN counts as different
}

bool GS_ViewControl::isLockableParameter(const GS_parameter* record)
{
    constexpr std::uint32_t kNotLockable =
        GS_ParamFlags::hidden | GS_ParamFlags::noSnapshot | GS_ParamFlags::notInSnapshot;
    return record != nullptr && kindOf(*record) != k_meter && (record->flags & kNotLockable) == 0;
}

void GS_ViewControl::getMidiLearnableParameters(std::vector<GS_parameter*>& list)
{
    // The list is appended to, not cleared. Anything already in it stays.
    for (std::int32_t i = 0; i < numPorts; ++i)
        if (isLearnableParameter(ports[i].ParamInfo)) list.push_back(ports[i].ParamInfo);
}

void GS_ViewControl::addStandardParameterMenuItems(std::int32_t menu, GS_ViewMan* owner, GS_parameter* const* list,
                                                   std::int32_t count)
{
    constexpr std::uint32_t kCheckable = 0x20000;
    constexpr std::uint32_t kChecked = 0x60000;
    constexpr std::uint32_t kSeparator = 0x80000;
    if (owner == nullptr || list == nullptr) return;
    std::int32_t learnable = 0;
    std::int32_t lastLearnable = -1;
    bool lockable = false;
    bool locked = false;
    // Counts learnable records and remembers the last one. Any lockable record carrying the locked
    // flag makes the lock item read "Locked" and shows it checked.
    for (std::int32_t k = 0; k < count; ++k) {
        const GS_parameter* record = list[k];
        if (record == nullptr) continue;
        if (isLearnableParameter(record)) {
            ++learnable;
            lastLearnable = k;
        }
        if (isLockableParameter(record)) {
            lockable = true;
            if ((record->flags & GS_ParamFlags::locked) != 0) locked = true;
        }
    }
    if (lockable)
        owner->addMenuItem(menu, GS_MenuItemId::of(0, kLockParametersCommand), locked ? "Locked" : "Lock", nullptr,
                           locked ? kChecked : kCheckable, nullptr);
    // No learn items are added when nothing is learnable, or when the root already holds a control
    // named "MidiLearnPane".
    if (learnable == 0 || findChildByName(owner->getRootControl(), "MidiLearnPane") != nullptr) return;
    auto separator = [&] { owner->addMenuItem(menu, GS_MenuItemId{}, "-", nullptr, kSeparator, nullptr); };
    // A single learnable record gets direct items tagged with its list index. Separators surround
    // them only when a lock item precedes them.
    if (learnable == 1) {
        GS_parameter* record = list[lastLearnable];
        if (lockable) separator();
        owner->addMenuItem(menu, GS_MenuItemId::of(lastLearnable, kMidiLearnCommand), "MidiLearn", nullptr, 0, record);
        owner->addMenuItem(menu, GS_MenuItemId::of(lastLearnable, kMidiUnlearnCommand), "MidiUnLearn", nullptr, 0,
                           record);
        if (lockable) separator();
    } else {
        if (lockable) separator();
        const std::int32_t learnMenu = owner->addSubMenu(menu, "MidiLearn", nullptr, false);
        const std::int32_t unlearnMenu = owner->addSubMenu(menu, "MidiUnLearn", nullptr, false);
        // Each learnable record appears in both submenus with its index k in the list. Null
        // entries are skipped.
        for (std::int32_t k = 0; k < count; ++k) {
            if (list[k] == nullptr || !isLearnableParameter(list[k])) continue;
            owner->addMenuItem(learnMenu, GS_MenuItemId::of(k, kMidiLearnCommand), list[k]->longName, nullptr, 0,
                               list[k]);
            owner->addMenuItem(unlearnMenu, GS_MenuItemId::of(k, kMidiUnlearnCommand), list[k]->longName, nullptr, 0,
                               list[k]);
        }
        separator();
    }
    const char* raster = owner->getPreference("All", "MouseWheel Raster", 0);
    // The raster item is checked only when the preference text is exactly "YES".
    const bool rastered = raster != nullptr && std::strcmp(raster, "YES") == 0;
    owner->addMenuItem(menu, GS_MenuItemId::of(1, kWheelRasterCommand), "MouseWheel is rastered", nullptr,
                       rastered ? kChecked : kCheckable, nullptr);
}

// --- modulation queries ------------------------------------------------------------------------

namespace {

// These are bits of a parameter's flags, tested by the modulation queries below.
constexpr std::uint32_t kModTargetFlag = 0x8;
constexpr std::uint32_t kSourceSelectFlag = 0x10;

// The row of the editor interface's modulator list whose text equals `name`; -1 when none.
std::int32_t modulatorRow(GS_View_Interface* editor, const char* name)
{
    if (editor == nullptr || name == nullptr) return -1;
    // The modulator list is a sequence of fixed 32-byte rows, which need not be terminated.
    constexpr std::size_t kRow = 32;
    const char* rows = editor->getModulatorList();
    if (rows == nullptr) return -1;
    const std::size_t length = std::strlen(name);
    // A name of 32 characters or more can never match a row.
    if (length >= kRow) return -1;
    for (std::int32_t r = 0; r < editor->getNumModulators(); ++r) {
        const char* row = rows + static_cast<std::size_t>(r) * kRow;
        if (strnlen(row, kRow) == length && std::memcmp(row, name, length) == 0) return r;
    }
    return -1;
}

bool servesSource(const GS_parameter* record, std::int32_t r)
{
    if (!record->sourceMaskSet) return true;
    // Without a mask, a record serves every source. A mask covers sources 0 to 127 in four 32-bit
    // words: r = 37 tests word 1, bit 5.
    if (r < 0 || r >= 128) return false;
    return ((record->sourceMask[r / 32] >> (r % 32)) & 1u) != 0;
}

// The source of the three queries other than the selector query; -1 when unresolved.
std::int32_t resolveModSource(GS_View_Interface* editor, const char* sourceName, const GS_parameter* source)
{
    // A source's ParamID is used as the row when it is below the modulator count. A negative
    // ParamID gives -1 without trying the name, and a ParamID at or above the count falls back to
    // the name.
    if (source != nullptr && editor != nullptr && source->ParamID < editor->getNumModulators())
        return source->ParamID >= 0 ? source->ParamID : -1;
    return modulatorRow(editor, sourceName);
}

}  // namespace

GS_parameter* GS_ViewControl::getModSourceSelectParameter(std::int32_t kind, const char* sourceName,
                                                          const GS_parameter* source)
{
    if (kind != 0) return nullptr;
    // Unlike resolveModSource, any non-negative ParamID is taken as the row, with no check against
    // the modulator count.
    const std::int32_t r = source != nullptr && source->ParamID >= 0 ? source->ParamID
                                                                 : modulatorRow(editorInterfaceOf(viewMan), sourceName);
    if (r < 0) return nullptr;
    for (std::int32_t i = 0; i < numPorts; ++i) {
        GS_parameter* record = ports[i].ParamInfo;
        if (record != nullptr && (record->flags & kSourceSelectFlag) != 0 && servesSource(record, r)) return record;
    }
    return nullptr;
}

GS_parameter* GS_ViewControl::getModTargetParameterFor(std::int32_t kind, const char* sourceName,
                                                       const GS_parameter* source)
{
    if (kind != 1) return nullptr;
    const std::int32_t r = resolveModSource(editorInterfaceOf(viewMan), sourceName, source);
    if (r < 0) return nullptr;
    for (std::int32_t i = 0; i < numPorts; ++i) {
        GS_parameter* record = ports[i].ParamInfo;
        if (record != nullptr && (record->flags & kModTargetFlag) != 0 && servesSource(record, r)) return record;
    }
    return nullptr;
}

void GS_ViewControl::assignModSource(std::int32_t kind, const char* sourceName, const GS_parameter* source)
{
    if (kind != 0) return;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    const std::int32_t r = resolveModSource(editor, sourceName, source);
    if (r < 0 || editor == nullptr) return;
    // The first bound port that serves source r decides the outcome. A select-flagged record is
    // set to r as a float, so r = 3 sends 3.0. A target-flagged one is only logged. Each path
    // stops the search.
    for (std::int32_t i = 0; i < numPorts; ++i) {
        const GS_parameter* record = ports[i].ParamInfo;
        if (record == nullptr || !servesSource(record, r)) continue;
        if ((record->flags & kSourceSelectFlag) != 0) {
            const float value = static_cast<float>(r);
            editor->view_setParameter(record->ParamID, &value);
            return;
        }
        if ((record->flags & kModTargetFlag) != 0) {
            GS_STD::printf("%s doesn't know how to actually handle %s", name.c_str(),
                           sourceName != nullptr ? sourceName : "");
            return;
        }
    }
}

GS_parameter* GS_ViewControl::getModTargetParameter(std::int32_t kind, const char* sourceName,
                                                    const GS_parameter* source)
{
    if (kind != 1) return nullptr;
    const std::int32_t r = resolveModSource(editorInterfaceOf(viewMan), sourceName, source);
    // Unlike getModTargetParameterFor, an unresolved source (r < 0) matches any target-flagged
    // record.
    for (std::int32_t i = 0; i < numPorts; ++i) {
        GS_parameter* record = ports[i].ParamInfo;
        if (record != nullptr && (record->flags & kModTargetFlag) != 0 && (r < 0 || servesSource(record, r)))
            return record;
    }
    return nullptr;
}
