// The wire boss: the Wire In whose text ports hold the engine's wire sequence text (which wire
// is stacked on which) and wire colour text (each wire's colour by code). Start-up and
// registration at message kViewInitialized, the texts rebuilt and sent on every change, the texts taken in
// from the engine (orphans removed during the user's own drag, otherwise a restore at the next
// tick), the restore itself, and the search for a boss. Also every Wire In's own part of
// message kViewInitialized and of the stacking message kProxyMoved.
//
// The texts come back from presets and hosts: they are copied before the buffers are touched
// (a send hands over the very buffer the intake rewrites), appends stop with whole entries at
// the capacity, a stacking cycle is refused, and the follow-up of stacking messages is bounded
// by the number of listed wires.

#include "GS_View/Controls/wires/GS_View_WireIn.h"

#include "GS_View/Controls/wires/GS_BoundedStringMap.h"
#include "GS_View/Controls/wires/GS_View_WireOut.h"
#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/Controls/wires/GS_WirePaintWorker.h"
#include "GS_View/Controls/wires/GS_WirePainting.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::int32_t kColourMapEntries = 128;
constexpr std::int32_t kChainEntries = 500;
// A sequence text this long or longer is not read.
constexpr std::size_t kMaxSequenceText = 10000;
// The largest text buffer a wire text parameter gets, whatever its maximum claims.
constexpr std::int32_t kMaxWireTextBytes = 1 << 20;
// The parameters are searched by long name among at most this many.
constexpr std::int32_t kMaxSearchedParameters = 1 << 16;
constexpr std::int32_t kBossWireSlot = 3;
constexpr char kCodeDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// How deep the stacking follow-ups of notifyBossAboutWireChange may nest. [editor thread]
std::int32_t wireChangeDepth = 0;

// `text` (which may be the receiver's own buffer) copied out, at most `capacity` - 1 bytes.
std::string boundedCopy(const char* text, std::int32_t capacity)
{
    if (text == nullptr || capacity <= 1) return {};
    return std::string(text, strnlen(text, static_cast<std::size_t>(capacity - 1)));
}

// The text's leading integer, kept within 0..5 as a colour index.
std::int32_t colourIndexOf(const std::string& text)
{
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>((parsed % 6 + 6) % 6);
}

std::string decimal(std::int32_t value)
{
    char text[16];
    GS_STD::sprintf(text, "%d", value);
    return text;
}

// The longest start of a map's text form that ends at an entry boundary and has at most
// `room` bytes.
std::size_t wholeEntriesWithin(const std::string& text, std::size_t room)
{
    if (text.size() <= room) return text.size();
    std::size_t cut = 0;
    for (std::size_t i = 1; i <= room && i < text.size(); ++i)
        if (text[i] == ':' && text[i - 1] != '\\') cut = i;
    return cut;
}

std::int32_t textCapacityOf(const GS_parameter& record)
{
    const std::int32_t capacity = wholeValue(record.maxValue);
    if (capacity < 0 || capacity > kMaxWireTextBytes) {
        GS_STD::printf("wire text parameter %s: capacity %d refused", record.longName, capacity);
        return 0;
    }
    return capacity;
}

}  // namespace

void GS_View_WireIn::codeOfHash(std::uint32_t hash, char (&code)[4])
{
    code[0] = kCodeDigits[hash % 62];
    code[1] = kCodeDigits[(hash / 62) % 62];
    code[2] = kCodeDigits[(hash / 3844) % 62];
    code[3] = '\0';
}

// --- the text ports ----------------------------------------------------------------------------

void GS_View_WireIn::connectTextPort(std::int32_t i, GS_parameter* record)
{
    if (i == kSequencePort) {
        sequenceCapacity = textCapacityOf(*record);
        sequenceText.assign(static_cast<std::size_t>(sequenceCapacity), '\0');
        setWantsTimer(true);
    } else {
        GS_STD::printf("wireColourMap initialized");
        colourMap = std::make_unique<BoundedStringMap>(kColourMapEntries);
        colourCapacity = textCapacityOf(*record);
        colourText.assign(static_cast<std::size_t>(colourCapacity), '\0');
    }
}

void GS_View_WireIn::takeSequenceText(const char* text)
{
    if (sequenceText.empty()) return;
    const std::string incoming = boundedCopy(text, sequenceCapacity);
    std::fill(sequenceText.begin(), sequenceText.end(), '\0');
    if (incoming.empty()) GS_STD::printf("empty wire sequence set");
    else std::memcpy(sequenceText.data(), incoming.data(), incoming.size());
    if (GS_View_WireOut::wireDragActive) removeOrphans();
    else needsResequence = true;
}

void GS_View_WireIn::takeColourText(const char* text)
{
    if (colourText.empty()) return;
    const std::string incoming = boundedCopy(text, colourCapacity);
    std::fill(colourText.begin(), colourText.end(), '\0');
    if (incoming.empty()) return;
    std::memcpy(colourText.data(), incoming.data(), incoming.size());

    // The listed wires' queued images are of their old colours. Only live, listed Wire Ins
    // are asked for, and their pending flags are cleared once the queue's mutex is released.
    std::vector<std::uint64_t> listed;
    for (const WireListEntry& entry : wireList)
        if (entry.wire != nullptr) listed.push_back(entry.wire->serial);
    for (std::uint64_t dropped : dropPaintWireJobsAmong(listed))
        if (GS_View_WireIn* wire = findLive(dropped)) wire->setPaintPending(false);

    if (colourMap) {
        colourMap->clear();
        parseMapText(*colourMap, incoming);
    }
    if (!GS_View_WireOut::wireDragActive) needsResequence = true;
}

void GS_View_WireIn::removeOrphans()
{
    // 1. The stacking links.
    BoundedStringMap chains(kChainEntries);
    for (const WireListEntry& entry : wireList)
        if (entry.wire != nullptr && entry.wire->proxy != nullptr && entry.wire->proxy->wireCode[0] != '\0')
            chains.set(entry.wire->wireCode, entry.wire->proxy->wireCode);
    // 2. Every stack that ends at a plugged wire stays.
    for (const WireListEntry& entry : wireList) {
        const GS_View_WireIn* w = entry.wire;
        if (w == nullptr || w->source == nullptr || w->proxy != nullptr) continue;
        while (chains.containsValue(w->wireCode)) chains.removeChainTo(w->wireCode);
    }
    // 3. The rest hang from nothing: unplugged in the same undo step as the change.
    GS_STD::printf("orphan wires:\n");
    std::vector<std::string> orphans;
    for (const auto& [code, proxyCode] : chains.getEntries()) orphans.push_back(code);
    for (const std::string& code : orphans) {
        GS_STD::printf("will remove orphan wire: %s\n", code.c_str());
        GS_View_WireIn* orphan = findWireByCode(code.c_str());
        if (orphan == nullptr || orphan->ports[kWirePort].ParamInfo == nullptr) continue;
        orphan->unplug(true);
    }
}

// --- start-up and registration -------------------------------------------------------------------

void GS_View_WireIn::startUp()
{
    // 1.
    wireCount = 1;
    sendToHost(0, GS_Message::kCountWires, 99, &wireCount);
    // 2.
    wireList.assign(static_cast<std::size_t>(wireCount), WireListEntry{});
    // 3. The boss registers first and holds the first entry.
    receiveMessage(this, GS_Message::kRegisterWires, wireCount, &wireList);
    sendToHost(0, GS_Message::kRegisterWires, wireCount, &wireList);
}

void GS_View_WireIn::registerWith(GS_View_WireIn* newBoss, std::vector<WireListEntry>* list)
{
    if (newBoss == nullptr || list == nullptr) return;
    boss = newBoss;
    // 2. The hash of the wire parameter's long name and its module's name.
    std::uint32_t h = 0;
    if (const GS_parameter* record = ports[kWirePort].ParamInfo) {
        for (std::size_t k = 0; k < sizeof record->longName && record->longName[k] != '\0'; ++k)
            h = h * 37u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(record->longName[k])));
        GS_View_Interface* editor = editorInterfaceOf(viewMan);
        if (const GS_parameterModuleInfo* module = editor != nullptr ? editor->getModuleInfo(record->moduleID) : nullptr)
            for (std::size_t k = 0; k < sizeof module->shortID && module->shortID[k] != '\0'; ++k)
                h = h * 37u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(module->shortID[k])));
    }
    // 3., 4. A code taken already moves on to hash + 1, and the walk starts again.
    codeOfHash(h, wireCode);
    for (std::size_t k = 0; k < list->size(); ++k) {
        WireListEntry& entry = (*list)[k];
        if (entry.code[0] == '\0') {
            std::memcpy(entry.code, wireCode, sizeof wireCode);
            entry.wire = this;
            return;
        }
        if (std::strcmp(entry.code, wireCode) == 0) {
            codeOfHash(++h, wireCode);
            k = static_cast<std::size_t>(-1);
        }
    }
    // The list was counted before this Wire In existed, or counted it elsewhere.
    GS_STD::printf("no free wire list entry for %s: not registered", getName());
    wireCode[0] = '\0';
    boss = nullptr;
}

void GS_View_WireIn::viewInitialized()
{
    if (ports[kSequencePort].ParamInfo != nullptr && !sequenceText.empty()) startUp();
    // 1. Colour.
    if (boss == this && colourMap && wireCode[0] != '\0' && colourMap->contains(wireCode)) {
        setProperty("WireColor", 0, decimal(colourIndexOf(colourMap->get(wireCode))).c_str());
    } else {
        ++GS_View_WireOut::wireColourCounter;
        colourIndex = (GS_View_WireOut::wireColourCounter % 6 + 6) % 6;
        if (GS_Colour* colour = findWireColour(colourIndex)) colours[kBossWireSlot] = colour;
    }
    // 2. Style.
    readStylePreferences();
    // 3.
    if (currentWireWeight == kWireWeightNatural && registered) {
        startWirePaintWorker();
        invalidateWire();
    }
    // 4. A source that did not exist when the value came.
    if (sourcePending) {
        char text[GS_ValueNameTable::kRowBytes + 1] = {};
        valueNames.copyRow(static_cast<float>(valueIndex) - static_cast<float>(minValue), text);
        char name[64];
        GS_STD::sprintf(name, "Wire@%s", text);
        GS_ViewControl* found = findControlNamed(viewMan, name);
        if (found == nullptr || !found->isOfType("Wire Out")) {
            GS_STD::printf("oopsie, still no Wiresource: %s - %s", getName(), name);
        } else {
            source = static_cast<GS_View_WireOut*>(found);
            updateWire(true);
            invalidateWire();
            if (viewMan != nullptr) viewMan->setTopLevelControl(this, valueIndex != 0, false);
        }
    }
    // 5.
    reSequenceWires();
}

void GS_View_WireIn::readStylePreferences()
{
    if (viewMan == nullptr) return;
    const auto pick = [&](const char* key, const FixedString32* names, std::int32_t& current) {
        const char* stored = viewMan->getPreference("Wire In", key, 0);
        if (stored == nullptr) return;
        for (std::int32_t i = 0; !names[i].empty(); ++i)
            if (std::strcmp(names[i].text, stored) == 0) {
                current = i;
                return;
            }
    };
    pick("WireWeight", kWireWeightNames, currentWireWeight);
    pick("WireTransparency", kWireTransparencyNames, currentWireTransparency);
}

// --- the timer -----------------------------------------------------------------------------------

void GS_View_WireIn::timer()
{
    // 1.
    if (needsResequence) {
        needsResequence = false;
        reSequenceWires();
    }
    // 2. Each finished cached image is shown once.
    if (currentWireWeight != kWireWeightNatural || viewMan == nullptr) return;
    for (const WireListEntry& entry : wireList) {
        GS_View_WireIn* w = entry.wire;
        if (w == nullptr || w->source == nullptr || !w->isVisible(true) || !w->source->isVisible(true)) continue;
        if (!w->registered || w->draggingWire || w->drawnFromCache || w->isPaintPending()) continue;
        GS_Rect area;
        w->getRect(&area);
        viewMan->invalidateRect(&area);
    }
}

// --- the boss's notifications --------------------------------------------------------------------

void GS_View_WireIn::notifyBossAboutWireChange(GS_View_WireIn* wire)
{
    if (wire == nullptr) return;
    // Each level follows one wire to the wires stacked on it; deeper than the list is long,
    // the stacks loop.
    if (wireChangeDepth > static_cast<std::int32_t>(wireList.size())) {
        GS_STD::printf("wire stack cycle at %s: not followed", wire->getName());
        return;
    }
    ++wireChangeDepth;
    // 1. The wires stacked on this one follow it.
    for (std::size_t k = 0; k < wireList.size(); ++k) {
        GS_View_WireIn* p = wireList[k].wire;
        if (p != nullptr && p != wire && p->proxy == wire) p->receiveMessage(wire, GS_Message::kProxyMoved, 0, wire);
    }
    --wireChangeDepth;
    // 2., 3. The texts anew: a pair that does not fit is left out whole.
    if (!wireList.empty() && !sequenceText.empty()) {
        std::fill(sequenceText.begin(), sequenceText.end(), '\0');
        if (colourMap) std::fill(colourText.begin(), colourText.end(), '\0');
    }
    std::size_t length = 0;
    bool cut = false;
    for (const WireListEntry& entry : wireList) {
        GS_View_WireIn* p = entry.wire;
        if (p == nullptr || p->proxy == nullptr || p->wireCode[0] == '\0' || p->proxy->wireCode[0] == '\0') continue;
        if (!sequenceText.empty()) {
            char pair[16];
            const std::int32_t n = GS_STD::sprintf(pair, "%s>%s:", p->wireCode, p->proxy->wireCode);
            if (n > 0 && length + static_cast<std::size_t>(n) < sequenceText.size()) {
                std::memcpy(sequenceText.data() + length, pair, static_cast<std::size_t>(n));
                length += static_cast<std::size_t>(n);
            } else {
                cut = true;
            }
        }
        if (colourMap) colourMap->set(p->wireCode, decimal(p->colourIndex));
    }
    if (cut) GS_STD::printf("wire sequence text exceeds %d bytes: stacked wires left out", sequenceCapacity);
    // 4.
    if (!sequenceText.empty()) GS_STD::printf("%s", sequenceText.data());
    // 5.
    if (colourMap) sendColourText();
    // 6. From a copy: the intake rewrites the buffer.
    if (!sequenceText.empty()) {
        const std::vector<char> copy = sequenceText;
        changeParameterValue(kSequencePort, copy.data());
    }
}

void GS_View_WireIn::notifyBossAboutWireColourChange(GS_View_WireIn* wire)
{
    if (wire == nullptr || !colourMap) return;
    // 1.
    for (const WireListEntry& entry : wireList) {
        GS_View_WireIn* p = entry.wire;
        if (p == nullptr || p == wire || p->proxy != wire) continue;
        if (p->wireCode[0] != '\0') colourMap->set(p->wireCode, decimal(wire->colourIndex));
        p->colourIndex = wire->colourIndex;
        if (GS_Colour* colour = p->findWireColour(p->colourIndex)) p->colours[kBossWireSlot] = colour;
    }
    // 2., 3.
    if (wire->wireCode[0] != '\0') colourMap->set(wire->wireCode, decimal(wire->colourIndex));
    sendColourText();
}

void GS_View_WireIn::notifyBossAboutWireColourRemoval(GS_View_WireIn* wire)
{
    GS_STD::printf("GS_View_WireIn::notifyBossAboutWireColourRemoval");
    if (wire == nullptr || !colourMap) return;
    colourMap->remove(wire->wireCode);
    sendColourText();
}

void GS_View_WireIn::sendColourText()
{
    if (!colourMap || colourText.empty()) return;
    const std::string text = colourMap->toText();
    const std::size_t fits = wholeEntriesWithin(text, colourText.size() - 1);
    if (fits < text.size()) GS_STD::printf("wire colour text exceeds %d bytes: colours left out", colourCapacity);
    std::fill(colourText.begin(), colourText.end(), '\0');
    std::memcpy(colourText.data(), text.data(), fits);
    changeParameterValue(kColourPort, colourText.data());
}

GS_View_WireIn* GS_View_WireIn::findWireByCode(const char* code)
{
    if (code == nullptr || code[0] == '\0') return nullptr;
    for (const WireListEntry& entry : wireList)
        if (entry.wire != nullptr && std::strcmp(entry.code, code) == 0) return entry.wire;
    return nullptr;
}

bool GS_View_WireIn::proxyChainReaches(GS_View_WireIn* from, GS_View_WireIn* to) const
{
    for (std::size_t steps = 0; from != nullptr && steps <= wireList.size(); ++steps, from = from->proxy)
        if (from == to) return true;
    return false;
}

// --- restoring from the texts ------------------------------------------------------------------

void GS_View_WireIn::reSequenceWires()
{
    if (sequenceText.empty()) return;
    const bool natural = currentWireWeight == kWireWeightNatural;
    // 1. Colours from the map; every listed wire is registered and unstacked.
    for (std::size_t k = 0; k < wireList.size(); ++k) {
        GS_View_WireIn* w = wireList[k].wire;
        if (w == nullptr) continue;
        if (colourMap && colourMap->contains(w->wireCode))
            w->setProperty("WireColor", 0, decimal(colourIndexOf(colourMap->get(w->wireCode))).c_str());
        w->registered = true;
        if (w->proxy != nullptr) {
            w->invalidateWire();
            w->proxy = nullptr;
            w->updateWire(true);
            if (natural) w->startWirePaintWorker();
            w->invalidateWire();
        }
    }
    // 2.
    const std::string pairs(sequenceText.data(), strnlen(sequenceText.data(), sequenceText.size()));
    if (pairs.size() >= kMaxSequenceText) {
        GS_STD::printf("GS_View_WireIn::reSequenceWires exceeds max length of 10kB");
    } else {
        // 3. The stacks: "p>s:" pairs whose wires show the same value.
        std::size_t start = 0;
        bool right = false;
        GS_View_WireIn* p = nullptr;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const char c = pairs[i];
            if (c != ':' && c != '>') continue;
            const std::string token = pairs.substr(start, i - start);
            if (!right) {
                p = findWireByCode(token.c_str());
            } else if (GS_View_WireIn* s = findWireByCode(token.c_str()); p != nullptr && s != nullptr && p->valueIndex == s->valueIndex) {
                if (proxyChainReaches(s, p)) {
                    GS_STD::printf("wire stack cycle: %s>%s ignored", p->wireCode, s->wireCode);
                } else {
                    p->proxy = s;
                    p->updateWire(true);
                    p->invalidateWire();
                    if (natural && p->registered) p->startWirePaintWorker();
                }
            }
            start = i + 1;
            right = c == '>';
        }
    }
    // 4. Wires without a stored colour store theirs (the boss hears of each).
    if (!colourMap) return;
    for (std::size_t k = 0; k < wireList.size(); ++k) {
        GS_View_WireIn* w = wireList[k].wire;
        if (w != nullptr && colourMap && !colourMap->contains(w->wireCode))
            w->setProperty("WireColor", 0, decimal(w->colourIndex).c_str());
    }
}

// --- looking for a boss ------------------------------------------------------------------------

void GS_View_WireIn::lookForBoss()
{
    // 1.
    GS_STD::printf("no wire boss found!!!");
    sendToHost(0, GS_Message::kWhoIsBoss, 0, &boss);
    // 2.
    if (boss != nullptr) {
        GS_STD::printf("ALERT! Wireboss was not propagated!");
        return;
    }
    // 3. The engine's two texts by long name.
    GS_STD::printf("nope, none here");
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    GS_parameter* sequence = nullptr;
    GS_parameter* colourMapParameter = nullptr;
    for (std::int32_t i = 0; editor != nullptr && i < kMaxSearchedParameters; ++i) {
        GS_parameter* record = editor->getParamInfo(i, false);
        if (record == nullptr) break;
        const std::size_t n = strnlen(record->longName, sizeof record->longName);
        const std::string_view longName(record->longName, n);
        if (longName == "WireSequence" && sequence == nullptr) sequence = record;
        else if (longName == "WireColorMap" && colourMapParameter == nullptr) colourMapParameter = record;
    }
    if (sequence == nullptr || colourMapParameter == nullptr || kindOf(*sequence) != kindOf(*colourMapParameter) ||
        sequence->type != k_complexText) {
        GS_STD::printf("can't find wire parameters...");
        return;
    }
    connectParameterPort(kSequencePort, sequence);
    connectParameterPort(kColourPort, colourMapParameter);
    // 4. It becomes the boss, counts and registers every Wire In.
    receiveMessage(this, GS_Message::kViewInitialized, 0, nullptr);
    sendToHost(0, GS_Message::kWhoIsBoss, 0, &boss);
    if (boss != nullptr) GS_STD::printf("You, %s Wireboss is %s", getName(), boss->getName());
    else GS_STD::printf("still no boss :-(");
}

// --- message kProxyMoved ----------------------------------------------------------------------------------

void GS_View_WireIn::proxyMoved(GS_View_WireIn* sender, GS_View_WireIn* taker)
{
    // 1. The plug this wire is stacked on moved.
    if (sender != nullptr && sender == proxy && taker != this) {
        // A taker stacked, in the end, on this wire would close a loop: taken as none.
        if (taker != nullptr && proxyChainReaches(taker, this)) taker = nullptr;
        if (taker != nullptr) {
            GS_STD::printf("from %s", sender->getName());
            proxy = taker;
            GS_STD::printf("to %s", taker->getName());
            if (taker->valueIndex != valueIndex)
                GS_STD::printf("Proxy error!?! %s %d <-> %s %d", getName(), valueIndex, taker->getName(), taker->valueIndex);
            source = taker->source;
            if (source != nullptr) {
                setProperty("WireUp!", 0, source->getName());
                return;
            }
        }
        invalidateWire();
        source = nullptr;
        proxy = nullptr;
        unplug(true);
    }
    // 2. This Wire In takes over the sender's plug.
    if (taker == this && sender != nullptr) {
        proxy = sender->proxy != this ? sender->proxy : nullptr;
        if (proxy != nullptr && proxy->valueIndex != valueIndex)
            GS_STD::printf("Proxy error? %s %d <-> %s %d", getName(), valueIndex, proxy->getName(), proxy->valueIndex);
        updateWire(true);
        invalidateWire();
    }
}
