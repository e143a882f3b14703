#pragma once
// A hand-built engine for the state writer and reader: "PCore", a module "LFO" with three
// modulation sources (the third one of the second list), a reverb-like module "FDN" with a
// parameter of every kind the state code treats differently, and a filter "VCF2".

#include "GlimmersetFrame/GS_ParaMan.h"
#include "tests/support/LogCapture.h"
#include "tests/GlimmersetFrame/ParaManTestRig.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace gs::test {

// FDN's parameters, by number within the module.
enum StateParameter : std::int32_t {
    kFB,      // "FB"     Feedback 0..100, default 50, smoothed
    kDry,     // "Dry"    0..100, default 100
    kWet,     // "Wet"    0..100, default 30
    kInt,     // "Int"    integer -5..5, default 1
    kNamed,   // "Named"  integer 0..4 with four value names (so 4 has none)
    kHidden,  // "Freq"   hidden continuous 1..20, default 20
    kInst,    // "GScl"   instance integer 0..10
    kSrc,     // "Src"    modulation-source selector
    kSecond,  // "Sec"    selector of the second source list
    kTarget,  // "Tgt"    target of another parameter, default none
    kData,    // "Data"   32 bytes of data
    kText,    // "Text"   text of at most 15 characters
    kMeter,   // "Meter"
    kAlias,   // "Alias" or "AlsB"
};

class StateRig : public ParaManRig {
public:
    StateRig() : ParaManRig(options())
    {
        lfo = addModule("LFO: Lfo");
        lfo->modulationSourceCount = 3;
        lfo->modulationSectionCount = 3;
        lfo->sources = {{"Pressure", 0x2}, {"CtrlA", 0x2}, {"ADSR3", 0x400000}};
        fdn = addModule("FDN: Reverb");
        fdn->add("FB", "Feedback", k_float, 0, 100, 50, GS_ParamFlags::smoothed | GS_ParamFlags::automatable);
        fdn->add("Dry", "Dry", k_float, 0, 100, 100);
        fdn->add("Wet", "Wet", k_float, 0, 100, 30);
        fdn->add("Int", "Integer", k_int, -5, 5, 1);
        fdn->add("Named", "Named", k_int, 0, 4, 0, GS_ParamFlags::valueNames);
        fdn->names(kNamed, {"Hall Large", "Room", "Plate", "Spring"});
        fdn->add("Freq", "Frequency kHz", k_float, 1, 20, 20, GS_ParamFlags::hidden);
        fdn->add("GScl", "Instance Scale", k_int, 0, 10, 0, GS_ParamFlags::notInSnapshot);
        fdn->add("Src", "Source", k_int, 0, 0, 0, GS_ParamFlags::sourceSelector);
        fdn->add("Sec", "Second Source", k_int, 0, 0, 0, GS_ParamFlags::sourceSelector | GS_ParamFlags::secondList);
        fdn->add("Tgt", "Target", k_target, -1, 0, -1);
        fdn->add("Data", "Data", k_complex, 0, 32, 0);
        fdn->add("Text", "Text", k_complexText, 0, 16, 0);
        fdn->add("Meter", "Meter", k_meter, 0, 1, 0);
        fdn->add("Alias", "Alias", k_float, 0, 1, 0);
        std::memcpy(fdn->parameters[kAlias].record.shortName, "Alias\0AlsB\0", 12);
        fdn->parameters[kAlias].record.hasAliases = true;
        vcf = addModule("VCF2: Filter");
        vcf->add("Cut", "Cutoff", k_float, 0, 1, 0.25f);
    }

    static RigOptions options()
    {
        RigOptions o;
        o.pluginAPI = "VST3";
        return o;
    }

    // FDN's parameter n by internal index.
    std::int32_t at(std::int32_t n) const { return index(fdn, n); }

    // The whole blob of getStateInfo, zero bytes included; what it logged goes to lastLog.
    std::string blob(const char* header = nullptr)
    {
        std::int32_t size = 0;
        std::string out;
        lastLog = captureLog([&] {
            const char* bytes = paraMan->getStateInfo(&size, 0, header);
            out.assign(bytes, static_cast<std::size_t>(size));
        });
        return out;
    }
    // The preset text alone (up to the first zero byte).
    std::string text() { return std::string(blob().c_str()); }

    // Reads `text` (all its bytes) at `level`; answers the log.
    std::string read(const std::string& text, std::int32_t level = 0)
    {
        return captureLog([&] { paraMan->setStateInfo(text.c_str(), static_cast<std::int32_t>(text.size()), level); });
    }

    void setText(std::int32_t n, const char* text)
    {
        captureLog([&] {
            paraMan->setParameterValueComplex(at(n), text, static_cast<std::uint32_t>(std::strlen(text) + 1));
        });
    }
    std::string textOf(std::int32_t n) { return reinterpret_cast<const char*>(fdn->bytes(n)); }

    // Sets a meta text (0 MetaA, 1 MetaD, 2 MetaH, 3 MetaCat, 4 MetaF, 5 MetaCha, 6 MetaB).
    void setMeta(std::int32_t buffer, const char* text)
    {
        std::memset(paraMan->metaBuffers[buffer], 0, static_cast<std::size_t>(paraMan->metaCapacities[buffer]));
        std::strncpy(paraMan->metaBuffers[buffer], text, static_cast<std::size_t>(paraMan->metaCapacities[buffer] - 1));
    }
    std::string meta(std::int32_t buffer) const { return paraMan->metaBuffers[buffer]; }

    std::string lastLog;
    RigModule* lfo = nullptr;
    RigModule* fdn = nullptr;
    RigModule* vcf = nullptr;
};

}  // namespace gs::test
