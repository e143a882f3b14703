#pragma once
// Fills an NKS preset from a text preset: the sound information from the caller and from the
// preset's meta header, the NKS types and modes its categories, features and characters map to
// (only names of the NKS vocabulary), and the preset text itself as the plug-in state.
//
// Meta values are read only from key lines inside the header, so a description that mentions
// "Usage:" or "Bank:" never stands in for the real entry.
//
// Threads: the thread that saves the preset; it reads the mapping and the tag description, which
// must not reload meanwhile. Never the audio thread.

#include <string>
#include <string_view>
#include <vector>

class NKS_Data;
class NKS_Mapping;
namespace GS_Tags {
class Description;
}

// The caller's description of the preset; the converter appends the header's bank to bankChain.
struct NKS_PresetInfo {
    std::string name;
    std::string vendor;
    std::string deviceType;  // "INST" or "FX"
    std::vector<std::string> bankChain;
};

namespace NKS_PresetConverter {

// The raw value (escapes kept) of one meta-header key such as "Bank:", empty when absent.
std::string getMetaValue(std::string_view key, std::string_view text);
// "\r" pairs become line feeds; other escapes drop their backslash, "\n", "\r" and "\t" stay.
void unescapeMetaValue(std::string& value);

// False, with nothing written, when nksData is absent (logged) or the identification (name,
// vendor, device type, a bank chain of one to three entries with a first entry) is incomplete.
bool fillNKSData(NKS_Data* nksData, NKS_PresetInfo& info, const NKS_Mapping* mapping, std::string_view text,
                 const GS_Tags::Description& tags);

}  // namespace NKS_PresetConverter
