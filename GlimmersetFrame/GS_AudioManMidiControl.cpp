// MIDI control of the engine: the MIDI-learn selection, the controller handling (special
// controllers, learn, 14-bit pairs, assignments in every mode, page navigation) and the
// removal of assignments.
//
// The controller handling runs on the thread that delivers MIDI, normally the audio thread:
// it allocates nothing, never waits for the assignment map's mutex (a busy map postpones a
// learn to the next controller message) and writes no file. A learn only marks the MIDI
// settings for storing; the idle step stores them.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"

#include "GlimmersetFrame/GS_ValueMenus.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SharedValue.h"
#include "GlimmersetFrame/GS_Preferences.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Turns incoming MIDI controller messages into engine events and parameter changes.
// handleMidiController checks the channel and controller, clamps the value and queues events for
// the special controllers. It then runs learn when parameters are selected, then the 14-bit pair
// detection, then applyAssignments, so a controller learned by a message is also applied by that
// same message. All three work on the assignment map found through the instance record's
// preferences. learn and the pair detection take its mutex, while applyAssignments reads it
// unlocked. Storing the settings goes through the midiSettingsPending flag, which
// storePendingMidiSettings clears and acts on.
constexpr double kFourteenBitWindow = 0.01;  // seconds of engine time after a learn
constexpr double kPositionSteps = 16128.0;   // 126 x 128: values 126 and 127 both reach the top

// Shared by every engine in the process, so the deferral note is printed only once overall.
std::atomic<bool> deferralLogged{false};

// Rendered time: sub-blocks x 16 / sample rate.
double engineTime(const GS_HostSyncInfo* record) noexcept
{
    // A zero, negative or NaN sample rate gives time 0; the negated comparison also catches NaN.
    if (record == nullptr || !(record->sampleRate > 0.0f)) return 0.0;
    // For example, 3000 sub-blocks at 48000 Hz give 3000 x 16 / 48000 = 1.0 second.
    return static_cast<double>(record->subBlocksRendered) * 16.0 / static_cast<double>(record->sampleRate);
}

void requestMidiSettingsStore(GS_AudioMan& engine) noexcept
{
    GS_EngineParts::record(engine).midiSettingsPending.store(true);
    if (!deferralLogged.exchange(true)) {
        GS_STD::printf("MIDI learn: the MIDI settings are stored at the next idle step");
    }
}

bool sameLearnedEntry(const MidiAssignEntry& a, const MidiAssignEntry& b) noexcept
{
    // The accumulator is not compared, so entries that differ only in leftover encoder ticks still
    // count as the same.
    return a.channel == b.channel && a.controller == b.controller && a.mode == b.mode && a.parameter == b.parameter &&
           a.page == b.page && a.controllerType == b.controllerType && a.textFlag == b.textFlag &&
           a.pageOnly == b.pageOnly;
}

// The value of a PCore parameter, truncated.
std::int32_t coreValue(GS_AudioMan& engine, const GS_parameter* record) noexcept
{
    // For example, a stored 2.9 reads as 2.
    return static_cast<std::int32_t>(engine.getParameterValue(record->ParamID, false));
}

void learn(GS_AudioMan& engine, std::int32_t channel, std::int32_t controller) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    MidiAssignMap* map = engine.getMidiAssignMap();
    // Someone is changing the map: this controller message teaches nothing, the selection
    // waits for the next one.
    if (map != nullptr && !map->mutex.try_lock()) return;

    // Only the first 8 selected places are read, even if the count is higher.
    const std::int32_t places = std::min(core.selectedCount, 8);
    for (std::int32_t place = 0; place < places; ++place) {
        const std::int32_t p = core.selectedParameters[place];
        // An empty place is skipped without being cleared and without a store request.
        if (p < 0) continue;
        GS_STD::printf("Midi Learning %d", p);
        std::int32_t mode = 0;
        const GS_parameter* typeParameter = nullptr;
        // Without a PCore "MidiL" parameter the mode stays 0 and nothing is added, but the place
        // is still cleared and a store is still requested.
        if (const GS_parameter* modeParameter = engine.findParameter("PCore", "MidiL"); modeParameter != nullptr) {
            mode = coreValue(engine, modeParameter);
            GS_STD::printf("mode %d", mode);
            typeParameter = engine.findParameter("PCore", "MidiT");
        }
        if (mode != 0 && typeParameter != nullptr && map != nullptr) {
            const std::int32_t type = coreValue(engine, typeParameter);
            std::int32_t page = engine.getCurrentPage();
            // A negative current page, or a map without pages, learns the entry on page 0.
            if (page < 0 || map->pageCount == 0) page = 0;
            GS_STD::printf("ch %d, cc %d, page %d, mode %d, type %d, parameter %d", channel, controller, page, mode,
                           type, p);
            MidiAssignEntry entry{};
            // Channels are stored 1-based, because applyAssignments treats channel 0 as any
            // channel.
            entry.channel = static_cast<std::uint8_t>(channel + 1);
            entry.controller = static_cast<std::uint8_t>(controller);
            entry.parameter = p;
            entry.mode = static_cast<std::uint8_t>(mode);
            entry.page = static_cast<std::uint8_t>(page);
            entry.controllerType = static_cast<std::uint8_t>(type);
            // An entry learned on a real page only acts while that page is shown.
            entry.pageOnly = page > 0 ? 1 : 0;

            bool used = false;
            // The duplicate check ignores the controller type, so the same assignment learned
            // again as a different type is refused.
            for (std::int32_t i = 0; i < map->entryCount && !used; ++i) {
                const MidiAssignEntry& e = map->entries[i];
                used = e.channel == entry.channel && e.controller == entry.controller && e.mode == entry.mode &&
                       e.page == entry.page && e.textFlag == entry.textFlag && e.pageOnly == entry.pageOnly &&
                       e.parameter == entry.parameter;
            }
            if (used) {
                GS_STD::printf("MIDI assign not added because controller is already used");
            } else if (map->entryCount >= MidiAssignMap::kMaxEntries) {
                // A full map keeps what it has: the learn is refused rather than lost silently.
                GS_STD::printf("error: too many midi assigns. cannot set any more!");
            } else {
                // The new entry is written into its slot before the count grows to include it.
                map->entries[map->entryCount] = entry;
                core.lastLearnTime = engineTime(core.processRecord);
                GS_STD::printf("updated timestamp for last MIDI learn");
                map->setNumberOfMIDIassigns(map->entryCount + 1);
                // Kept as a copy for detectFourteenBitPair, which needs the exact fields to find
                // the entry again.
                core.lastLearnedEntry = entry;
            }
        }
        // A store is requested even when the entry was refused or no mode was set.
        requestMidiSettingsStore(engine);
        core.selectedParameters[place] = -1;
    }
    core.selectedCount = 0;
    if (map != nullptr) map->mutex.unlock();
}

// A controller 32 above or below the one just learned, on its channel, within the window
// turns the learned entries into 14-bit pairs.
void detectFourteenBitPair(GS_AudioMan& engine, std::int32_t channel, std::int32_t controller) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    const MidiAssignEntry& learned = core.lastLearnedEntry;
    // A negative lastLearnTime means the window is closed; the learned channel is 1-based, hence
    // the minus one.
    if (core.lastLearnTime < 0.0 || learned.channel - 1 != channel) return;
    // For example, after learning controller 1, controller 33 completes the pair, and after
    // learning 33, controller 1 does too.
    if (controller + 32 != learned.controller && learned.controller + 32 != controller) return;

    GS_STD::printf("checking for 14 bit midi cc!");
    const double elapsed = engineTime(core.processRecord) - core.lastLearnTime;
    // At 48000 Hz the window of 0.01 s is 30 sub-blocks; an elapsed time of exactly 0.01 s still
    // counts as inside it.
    if (elapsed > kFourteenBitWindow) {
        GS_STD::printf("stop waiting for 14 bit cc. time passed since last learn %fs", elapsed);
        core.lastLearnTime = -1.0;
        return;
    }
    MidiAssignMap* map = engine.getMidiAssignMap();
    // A busy map leaves lastLearnTime set, so the next paired message tries again.
    if (map == nullptr || !map->mutex.try_lock()) return;  // the window stays open
    GS_STD::printf("14 bit midi cc detected!");
    for (std::int32_t i = 0; i < map->entryCount; ++i) {
        // Only entries equal to the last learned one change, so with several selected parameters
        // only the last one becomes a pair.
        if (sameLearnedEntry(map->entries[i], learned)) map->entries[i].controllerType = 3;
    }
    core.lastLearnTime = -1.0;
    map->mutex.unlock();
    requestMidiSettingsStore(engine);
}

// Page navigation (modes 12 to 15).
void navigatePages(GS_AudioMan& engine, std::int32_t mode) noexcept
{
    // A missing page leaves the destination 0, which sends the view to page 1.
    const MidiAssignPage* page = engine.getMidiPage(engine.getCurrentPage());
    std::int32_t destination = 0;
    if (page != nullptr) {
        switch (mode) {
        case 12:
            destination = page->left;
            GS_STD::printf("we are at page '%s' going LEFT to %d", page->name, destination);
            break;
        case 13:
            destination = page->right;
            GS_STD::printf("we are at page '%s' going RIGHT to %d", page->name, destination);
            break;
        case 14: destination = page->up; break;
        // Mode 15, and any other mode that arrives here, goes down.
        default: destination = page->down; break;
        }
    }
    engine.setCurrentPage(destination != 0 ? destination : 1);
}

// The value controller value `v` asks for in working mode 1 to 5.
double candidateValue(MidiAssignEntry& entry, std::int32_t mode, std::int32_t v, double cur, double minimum,
                      double maximum) noexcept
{
    const double range = maximum - minimum;
    // Mode 3 steps by 0.01, mode 4 by 12, mode 5 by 0.1, and modes 1 and 2 by whole units.
    const double step = mode == 3 ? 0.01 : mode == 4 ? 12.0 : mode == 5 ? 0.1 : 1.0;
    const std::int32_t type = entry.controllerType;
    double candidate = cur;

    if (type == 0 || type == 1) {
        // Type 0 reads values 64 to 127 as negative, so 127 means -1; type 1 is centred on 64, so
        // 62 means -2.
        const std::int32_t delta = type == 0 ? (v < 64 ? v : v - 128) : v - 64;
        if (step == 1.0) {
            // Small ranges need up to 10 encoder ticks per unit; the rest waits in the entry.
            const double ticks = 128.0 / std::max(1.0, range);
            // For example, a range of 24 gives 5.33 ticks and a divider of 5, a range of 4 gives
            // divider 10, and a range of 200 gives divider 1.
            const std::int32_t divider = ticks >= 10.0 ? 10 : ticks < 1.0 ? 1 : static_cast<std::int32_t>(ticks);
            entry.accumulator += delta;
            // The division truncates toward zero and the remainder stays, so with divider 5 an
            // accumulator of 7 moves by 1 and keeps 2, and -7 moves by -1 and keeps -2.
            candidate = cur + static_cast<double>(entry.accumulator / divider);
            entry.accumulator %= divider;
        } else {
            candidate = cur + step * delta;
        }
    } else if (type == 2 || type == 3) {
        std::int32_t position = 0;
        if (range != 0.0) {
            // The current value becomes a rounded position from 0 to 16128; an empty range stays
            // at position 0.
            const double unit = std::clamp((cur - minimum) / range, 0.0, 1.0);
            position = static_cast<std::int32_t>(std::floor(unit * kPositionSteps + 0.5));
        }
        std::int32_t next = 0;
        if (mode == 3) {
            // 0x3F80 keeps bits 7 to 13, so v replaces only the low 7 bits.
            next = (position & 0x3F80) | v;  // the fine position inside one coarse step
        } else if (type == 2) {
            // Type 2 is a plain 7-bit absolute value.
            next = v * 128;
        } else {
            next = (position & 0x7F) | (v * 128);  // the high half of a 14-bit pair
        }
        // For example, from 0 to 1, v = 64 gives 8192 / 16128, about 0.508, and v = 127 gives
        // 16256, which min() caps at the maximum.
        candidate = std::min(maximum, minimum + range * next / kPositionSteps);
    }

    if (mode == 2) {
        // Mode 2 rounds the change to whole units, so the value keeps its fractional part.
        candidate = cur + std::floor(candidate - cur + 0.5);
    } else if (mode == 4) {
        // The value moves by whole bands of 12, counted from -120. For example, cur 5 and
        // candidate 20 fall in bands 10 and 11, which gives 17.
        candidate = cur + 12.0 * (std::floor((candidate + 120.0) / 12.0) - std::floor((cur + 120.0) / 12.0));
        // A band move that would leave the range keeps the current value.
        if (candidate > maximum || candidate < minimum) candidate = cur;
    } else if (mode == 5 && type >= 1 && type <= 3) {
        // The fraction runs from 0.1 for v = 0 to 11.9 for v = 127.
        const double fraction = (std::trunc(v * 118.0 / 127.0) + 1.0) * 0.1;
        // The value is placed inside the current band of 12, counted from -126. For example, cur 0
        // has band start -6, so v = 0 gives -5.9 before the clamp.
        candidate = std::min(std::max(12.0 * std::floor((cur + 126.0) / 12.0) - 126.0 + fraction, minimum), maximum);
    }
    return candidate;
}

// Moves `final` onto the usable entries of a modulation-source selector's value menu.
float valueOnMenu(const GS_ValueMenu& menu, const GS_parameter& record, float value) noexcept
{
    auto usable = [&](const GS_ValueMenuEntry& e) {
        if (e.value < 0) return false;
        if (!record.sourceMaskSet) return true;
        // The source mask is four 32-bit words covering menu values 0 to 127; a value outside them
        // is unusable once a mask is set.
        return e.value < 128 && (record.sourceMask[e.value / 32] & (1u << (e.value % 32))) != 0;
    };
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < menu.count; ++i) count += usable(menu.entries[i]) ? 1 : 0;
    // With no usable entries, or a maximum that is not positive, the value is left unchanged.
    if (count == 0 || !(record.maxValue > 0.0f)) return value;
    // For example, maxValue 10, five usable entries and value 7.5 give floor(3.5) = 3, the fourth
    // usable entry.
    const auto k = static_cast<std::int32_t>(std::floor(value * (count - 1) / record.maxValue + 0.5));
    for (std::int32_t i = 0, n = 0; i < menu.count; ++i) {
        if (!usable(menu.entries[i])) continue;
        if (n++ == k) return static_cast<float>(menu.entries[i].value);
    }
    return value;
}

void applyAssignments(GS_AudioMan& engine, std::int32_t channel, std::int32_t controller, std::int32_t v) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    MidiAssignMap* map = engine.getMidiAssignMap();
    if (map == nullptr) return;
    // Read without the map's mutex: another thread may move entries meanwhile, so every
    // entry's parameter is checked before it is used.
    const std::int32_t count = std::clamp(map->entryCount, 0, MidiAssignMap::kEntrySlots);
    for (std::int32_t i = 0; i < count; ++i) {
        MidiAssignEntry& entry = map->entries[i];
        // A 14-bit pair entry also answers the controller 32 above its own, which carries the fine
        // half.
        const bool matches = entry.controller == controller || (entry.controllerType == 3 && entry.controller == controller - 32);
        // Entry channel 0 accepts any channel.
        if (!matches || (entry.channel != 0 && entry.channel != channel + 1)) continue;

        if (entry.page != 0) {
            // With pageOnly 1 the entry acts only on its page, with 0 it first switches to its
            // page, and other values ignore pages.
            if (entry.pageOnly == 1) {
                GS_STD::printf("if page %d selected - it is %d", entry.page, engine.getCurrentPage());
                if (entry.page != engine.getCurrentPage()) continue;
            } else if (entry.pageOnly == 0) {
                engine.setCurrentPage(entry.page);
            }
        }

        std::int32_t mode = entry.mode;
        // The fine half of a pair always works in mode 3, whatever mode the entry has.
        if (entry.controllerType == 3 && controller >= 32 && controller <= 63) mode = 3;
        if (mode >= 12 && mode <= 15) {
            // A value of 0 does not navigate.
            if (v != 0) navigatePages(engine, mode);
            continue;
        }

        std::int32_t target = entry.parameter;
        const GS_parameter* record = nullptr;
        if (mode == 6 || mode == 7) {
            // Parameter 0 is a real parameter: only "none moved yet" (negative) is skipped.
            // Any thread that sets a parameter writes it: read as a shared word.
            target = gs::readShared(core.lastMovedParameter);
            if (target < 0) continue;
            record = engine.parameterRecord(target);
            if (record == nullptr) continue;
            // Mode 6, or an integer parameter in mode 7, works in mode 2; other parameters in mode
            // 7 work in mode 3.
            mode = (kindOf(*record) == k_int || mode == 6) ? 2 : 3;
        } else {
            record = engine.parameterRecord(target);
            if (record == nullptr) continue;
            // A fixed assignment becomes the last moved parameter that later mode 6 and 7 entries
            // follow.
            gs::writeShared(core.lastMovedParameter, target);
        }

        const double minimum = record->minValue;
        const double maximum = record->maxValue;
        const float cur = engine.getParameterValue(target, false);
        double candidate = cur;
        // Modes outside 1 to 5 keep the current value, which is only clamped into the range below.
        if (mode >= 1 && mode <= 5) candidate = candidateValue(entry, mode, v, cur, minimum, maximum);

        // A range whose ends are swapped still gives a value between them, the maximum winning.
        float value = std::isnan(candidate) ? record->minValue
                                            : static_cast<float>(std::min(std::max(candidate, minimum), maximum));
        if ((record->flags & GS_ParamFlags::sourceSelector) != 0) {
            if (const GS_ValueMenu* menu = findValueMenu("ModulationMenu", core.description.sub); menu != nullptr) {
                value = valueOnMenu(*menu, *record, value);
            }
        }
        // An unchanged value is neither set nor reported to the host.
        if (value == cur) continue;
        engine.setParameterValue(target, false, value);
        if (core.hostCallback != nullptr) {
            // Code 1 with the parameter index is the same report that setCurrentPage sends.
            core.hostCallback(1, target, core.hostUserData);
        } else {
            GS_STD::printf("No Host-Callback!");
        }
    }
}

}  // namespace

void GS_AudioMan::setSelectedParameter(std::int32_t index)
{
    // A single selection replaces the whole list, and a negative index empties it.
    selectedParameters[0] = index;
    selectedCount = index >= 0 ? 1 : 0;
}

void GS_AudioMan::clearSelectedParameters()
{
    setSelectedParameter(-1);
}

void GS_AudioMan::addSelectedParameter(std::int32_t index)
{
    // Negative indexes are ignored, and the list holds at most 8.
    if (index < 0 || selectedCount >= 8) return;
    selectedParameters[selectedCount++] = index;
}

void GS_AudioMan::removeMidiAssign(std::int32_t parameterIndex)
{
    if (MidiAssignMap* map = getMidiAssignMap(); map != nullptr) {
        std::lock_guard<std::mutex> guard(map->mutex);
        for (std::int32_t i = 0; i < map->entryCount;) {
            if (map->entries[i].parameter == parameterIndex) {
                map->removeEntry(i);
                // The scan starts again from the first entry after each removal, so no entry is
                // missed however removeEntry moves the rest.
                i = 0;
            } else {
                ++i;
            }
        }
    }
    // The settings are stored at once, even without a map, instead of waiting for the pending
    // flag.
    storeMidiSettings();
}

void GS_AudioMan::clearMidiAssigns()
{
    if (MidiAssignMap* map = getMidiAssignMap(); map != nullptr) {
        std::lock_guard<std::mutex> guard(map->mutex);
        map->setNumberOfMIDIassigns(0);
    }
    storeMidiSettings();
}

MidiAssignPage* GS_AudioMan::getMidiPage(std::int32_t page)
{
    MidiAssignMap* map = getMidiAssignMap();
    MidiAssignPage* found = map != nullptr ? map->findPage(page) : nullptr;
    if (found == nullptr) GS_STD::printf("can't find page %d", page);
    return found;
}

void GS_AudioMan::handleMidiController(std::int32_t channel, std::int32_t controller, std::int32_t value,
                                       std::int32_t sampleOffset) noexcept
{
    // Messages outside 16 channels and 128 controllers are dropped; values are clamped to 0 to 127
    // rather than rejected.
    if (channel < 0 || channel > 15 || controller < 0 || controller > 127) return;
    value = std::clamp(value, 0, 127);
    // For example, 64 becomes about 0.504.
    const float normalized = static_cast<float>(value) / 127.0f;

    if (paraMan != nullptr) {
        // A setting of 0 means unset, so controller 0 never matches here; a match still goes on to
        // the normal handling below.
        if (paraMan->controlA != 0 && paraMan->controlA == controller) {
            addMidiEvent(kMidiKindControlA, channel, static_cast<float>(controller), normalized, sampleOffset);
        }
        if (paraMan->controlB != 0 && paraMan->controlB == controller) {
            addMidiEvent(kMidiKindControlB, channel, static_cast<float>(controller), normalized, sampleOffset);
        }
    }

    switch (controller) {
    // Bank select, sustain and all-notes-off end here, with no generic controller event, learn or
    // assignment.
    case 0:
        hostLink_.midiBank.store(value, std::memory_order_relaxed);
        GS_STD::printf("MidiBankSelect %d", value);
        return;
    case 64:
        // Sustain and all-notes-off carry the raw value, not the normalized one.
        addMidiEvent(kMidiKindSustain, channel, 64.0f, static_cast<float>(value), sampleOffset);
        return;
    case 123:
        addMidiEvent(kMidiKindAllNotesOff, channel, 123.0f, static_cast<float>(value), sampleOffset);
        return;
    case 1:
        // The mod wheel queues its own event and then also the generic controller event.
        addMidiEvent(kMidiKindModWheel, channel, 1.0f, normalized, sampleOffset);
        break;
    default:
        break;
    }
    addMidiEvent(kMidiKindController, channel, static_cast<float>(controller), normalized, sampleOffset);

    // Learning runs before applyAssignments, so the new entry acts on this same message.
    if (selectedCount > 0) learn(*this, channel, controller);
    detectFourteenBitPair(*this, channel, controller);
    applyAssignments(*this, channel, controller, value);
}

MidiAssignMap* GS_AudioMan::getMidiAssignMap() noexcept
{
    const GS_InstanceRec* record = getInstanceRec();
    if (record == nullptr || record->preferences == nullptr) return nullptr;
    return record->preferences->getMidiAssignMap();
}

void GS_AudioMan::storePendingMidiSettings()
{
    // The flag is cleared before storing, so a learn that comes during the store sets it again for
    // the next idle step.
    if (midiSettingsPending.exchange(false)) storeMidiSettings();
}
