/*
 * Holds the NKS vocabulary as static tables of mode names and of types with their sub-types, one
 * set per kind and version, and answers whether a name belongs to the selected set. kind 0 selects
 * the instrument tables and any other kind the effect tables. version 0 selects the tables named
 * with 10 and version 1 those named with 15; any other version selects nothing, so every query
 * answers false. Matching is a linear, exact, case-sensitive comparison. All tables are built
 * during static initialisation and only read afterwards.
 */
#include "presets/NKS_Vocabulary.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// An empty sub-type with a matching type is accepted whatever the list holds, so an empty list, as
// for Surround, permits only the type alone.
struct TypeEntry {
    // The views point at string literals with static storage, so they stay valid in every copy of
    // an entry.
    std::string_view type;
    std::vector<std::string_view> subTypes;  // each row besides the type alone
};

// Instrument modes for version 0. Example: "Slow Attack" is known here but not for version 1,
// while "Analog" is known only for version 1.
const std::vector<std::string_view> modes10Instrument = {
    "Additive", "Arpeggiated", "Chord", "Dry", "FM", "Glide/Pitch Mod", "Granular", "Long Release",
    "Long/Evolving", "Monophonic", "Percussive", "Physical Model", "Processed", "Sample-based",
    "Sequence/Loop", "Slow Attack", "Surround", "Synthetic", "Tempo-synced",
};

// Instrument modes for version 1. This is not a superset of the version 0 list, so a mode valid in
// one version can be rejected in the other.
const std::vector<std::string_view> modes15Instrument = {
    "Acoustic", "Airy", "Additive", "Analog", "Arpeggiated", "Bright", "Chord", "Clean", "Dark", "Deep",
    "Digital", "Dirty", "Distorted", "Dry", "Electric", "Evolving", "Filtered", "FM", "Glide/Pitch Mod",
    "Granular", "Huge", "Human", "Layered", "Lead", "Lick", "Lo-Fi", "Long Release", "Melodic", "Metallic",
    "Monophonic", "Percussive", "Physical Model", "Processed", "Riser", "Sample-based", "Stabs & Hits", "Sub",
    "Surround", "Synthetic", "Tempo-synced", "Top", "Vinyl", "Vocoded", "Wet",
};

// Effect modes, returned by modesFor for any non-zero kind in both versions.
const std::vector<std::string_view> modesEffect = {
    "Bass", "Drums", "Guitar", "Keys", "Mastering", "Mixbus", "Piano", "Pads", "Plucks", "Special FX",
    "Strings", "Synth", "Vocal",
};

// Instrument types for version 0. Sub-types here often repeat the type's word. Example:
// ("Bass","Sub Bass") is known only for version 0, while ("Bass","Fingered") is known only for
// version 1.
const std::vector<TypeEntry> types10Instrument = {
    {"Bass",
     {"Analog Bass", "Bass Line", "Digital Bass", "Distorted Bass", "Fingered Bass", "Fretless Bass",
      "Picked Bass", "Slapped Bass", "Sub Bass", "Upright Bass"}},
    {"Bowed Strings", {"Cello", "Double Bass", "String Ensemble", "Synth Strings", "Viola", "Violin"}},
    {"Brass", {"Brass Ensemble", "French Horn", "Synthetic Brass", "Trombone", "Trumpet", "Tuba"}},
    {"Drums",
     {"Acoustic Drum Kit", "Analog Drum Kit", "Closed Hihat", "Cymbal", "Digital Drum Kit", "Drum Pattern",
      "Kick Drum", "Open Hihat", "Ride", "Sliced Drum Loop", "Snare Drum", "Tom", "Urban Drum Kit",
      "Vinyl Drum Kit"}},
    {"Flute", {"Airy Flute", "Concert Flute", "Didgeridoo", "Pan Pipe", "Synthetic Flute", "Whistle"}},
    {"Guitar", {"Classical Guitar", "Clean E-Guitar", "Digital Guitar", "Distorted E-Guitar", "Jazz Guitar"}},
    {"Mallet Instruments",
     {"Bell", "Celesta", "Chime", "Glockenspiel", "Gong", "Marimba", "Other Mallet", "Vibraphone",
      "Xylophone"}},
    {"Multitrack",
     {"Ambient/Electronica", "Avantgarde", "Dance/Trance", "Drum&Bass/Breaks", "Ethnic/World", "Film Music",
      "Folk/Country", "Funk/Soul", "HipHop/Downbeat", "House", "Industrial", "Jazz", "Latin/Afro-Cuban",
      "Orchestral/Classical", "Pop", "Reggae/Dub", "Rock", "Techno/Electro"}},
    {"Organ", {"Accordion", "Digital Organ", "Electric Organ", "Other Organ", "Pipe Organ", "Reed Organ"}},
    {"Percussion",
     {"Acoustic Perc Kit", "Bong", "Clap", "Conga", "Cowbell", "Other Percussion", "Percussion Loop",
      "Shaker", "Small Metal", "Synthetic Perc Kit", "Timpani", "Wooden"}},
    {"Piano/Keys",
     {"Clavinet", "Digital Piano", "Electric Piano", "Grand Piano", "Harpsichord", "Other Piano/Keys",
      "Upright Piano"}},
    {"Plucked Strings", {"Banjo", "Harp", "koto", "Mandolin", "Other Plucked Strings", "Sitar"}},
    {"Reed Instruments",
     {"Bag Pipe", "Bassoon", "Clarinet", "Harmonica", "Melodica", "Oboe", "Saxophone", "Synthetic Reed",
      "WindEnsemble"}},
    {"Sound Effects",
     {"Big & Bad", "Machines", "Metal", "Nature", "Noise", "Orchestra", "Other FX", "Shots", "Vinyl", "Water"}},
    {"Soundscapes",
     {"Ambivalent", "Destructive", "Gloomy", "Heavenly", "Hypnotizing", "Insanity", "Peaceful",
      "Wind & Noise"}},
    {"Synth Lead",
     {"Classic Mono Lead", "Classic Poly Lead", "Dirty Lead", "Huge Lead", "Other Lead", "Soft Lead",
      "Sync Lead", "Vox Lead"}},
    {"Synth Misc",
     {"Classic Synth", "FX Synth", "Melodic Sequences", "Other Sequences", "Sweeps & Swells", "Stabs & Hits",
      "Percussive Synth"}},
    {"Synth Pad",
     {"Airy Pad", "Basic Pad", "Bright Pad", "Chime Pad", "Chord Pad", "Deep Pad", "Dirty Pad",
      "Evolving Pad", "Layered Pad", "Other Pad"}},
    {"Vocal", {"Female Choir", "Male Choir", "Mixed Choir", "Solo Voice", "Synth Choir", "Vocoded"}},
};

// Instrument types for version 1. Some type names differ as well: "Piano / Keys" here and
// "Piano/Keys" in version 0 are each known only in their own version.
const std::vector<TypeEntry> types15Instrument = {
    {"Bass", {"Line", "Fingered", "Fretless", "Picked", "Slapped", "Synth", "Upright"}},
    {"Bowed Strings", {"Cello", "Double Bass", "Ensemble", "Synth", "Viola", "Violin"}},
    {"Brass", {"Ensemble", "Flugelhorn", "French Horn", "Synth", "Trombone", "Trumpet", "Tuba"}},
    {"Drums",
     {"Acoustic Kit", "Analog Kit", "Digital Kit", "Hip Hop / Trap Kit", "Vinyl Kit", "Clap", "Cymbal",
      "Hi-Hat", "Hi-Hat Pedal", "Hi-Hat Closed", "Hi-Hat Open", "Ride Cymbal", "Ride Bell", "Splash Cymbal",
      "China Cymbal", "Clash Cymbal", "Crash Cymbal", "Finger Cymbal", "Sizzle Cymbal", "Drum Pattern",
      "Kick", "Sliced Drum Loop", "Snare", "Snare Roll", "Snare Brush", "Snare Rimshot", "Snare Side Stick",
      "Tom", "Shaker"}},
    {"Flute",
     {"Concert", "Didgeridoo", "Ocarina", "Pan Pipe", "Piccolo", "Recorder", "Shakuhachi", "Synth", "Whistle"}},
    {"Guitar", {"Acoustic", "Classical", "Electric", "Dobro", "Jazz", "Lap", "Lute", "Pedal Steel", "Slide"}},
    {"Mallet Instruments",
     {"Bell", "Chime", "Glockenspiel", "Gong", "Marimba", "Other", "Vibraphone", "Xylophone"}},
    {"Multitrack",
     {"Ambient / Electronica", "Avantgarde", "Dance / Trance", "Drum & Bass / Breaks", "Ethnic / World",
      "Film Music", "Folk / Country", "Funk / Soul", "HipHop / Downbeat", "House", "Industrial", "Jazz",
      "Latin / Afro-Cuban", "Orchestral / Classical", "Pop", "Reggae / Dub", "Rock", "Techno / Electro"}},
    {"Organ", {"Accordion", "Electric", "Other", "Pipe", "Reed", "Synth"}},
    {"Percussion",
     {"Acoustic Perc Kit", "Agogo", "Bell", "Block", "Bongo", "Cajon", "Castanets", "Clave", "Click", "Conga",
      "Cowbell", "Darabuka", "Djembe", "Gong", "Guiro", "Hand Drum", "Metal Drum", "Other", "Shaker",
      "Small Metal", "Snap", "Steel Drum", "Synth Perc Kit", "Tabla", "Taiko", "Talking Drum", "Tambourine",
      "Timpani", "Triangle", "Udu", "Wood"}},
    {"Piano / Keys",
     {"Clavinet", "Celesta", "Toy Piano", "Digital Piano", "Electric Piano", "Grand Piano", "Harpsichord",
      "Other Piano / Keys", "Upright Piano"}},
    {"Plucked Strings", {"Banjo", "Harp", "Koto", "Mandolin", "Other", "Oud", "Sitar", "Ukulele"}},
    {"Reed Instruments",
     {"Bagpipes", "Bassoon", "Clarinet", "Harmonica", "Melodica", "Oboe", "Saxophone", "Synth",
      "Wind Ensemble"}},
    {"Sound Effects",
     {"Big & Bad", "Distortion", "Field Recording", "Foley", "Machines", "Metal", "Nature", "Noise",
      "Orchestra", "Other FX", "Shots", "Synth", "Vinyl", "Water"}},
    {"Soundscapes",
     {"Ambivalent", "Destructive", "Gloomy", "Heavenly", "Hypnotizing", "Insanity", "Peaceful",
      "Wind & Noise"}},
    {"Synth Lead", {"Classic Mono", "Classic Poly", "Other", "Soft", "Sync", "Vox"}},
    {"Synth Misc",
     {"Classic", "FX", "Melodic Sequences", "Other Sequences", "Percussive", "Sweeps & Swells"}},
    {"Synth Pad", {"Basic", "Chime", "Other"}},
    {"Vocal",
     {"Computer", "Creature", "Female Choir", "Female Solo", "Male Choir", "Male Solo", "Mixed Choir",
      "Phoneme", "Solo Voice", "Synth Choir"}},
};

// Effect types for version 0, and the base copied for the version 1 effect table.
const std::vector<TypeEntry> types10Effect = {
    {"Amps & Cabinets", {"Bass", "Clean", "Crunch", "High Gain", "Multi FX"}},
    {"Audio Repair", {"Clicks & Pops", "Noise Reduction", "Post-Production", "Removal", "Restoration"}},
    {"Character", {"Enhancer", "Exciter", "Sub-Bass", "Tape", "Vinyl"}},
    {"Delay", {"Analog", "Creative", "Digital", "Modulated", "Multi-Tap", "Tape"}},
    {"Distortion",
     {"Bitcrusher", "Distortion", "Feedback", "Fuzz", "Multiband", "Overdrive", "Tube", "Saturation",
      "Speaker", "Waveshaper"}},
    {"Dynamics",
     {"Compressor", "De-Esser", "Expander", "Gate", "Levelling", "Limiter", "Multiband", "Transient Shaper"}},
    {"EQ", {"Classic", "Dynamic", "Graphic", "Linear Phase", "Modern", "Tilt"}},
    {"Filter",
     {"Modulated", "Bandpass", "Comb", "Envelope", "Filterbank", "Formant", "High-Pass", "Low-Pass",
      "Multimode", "Notch", "Wah-Wah"}},
    {"Mix Chain", {"Channel Strip", "Mastering", "Mixing"}},
    {"Modulation",
     {"AM", "Chorus", "Doubler", "Flanger", "FM", "Frequency Shift", "Panner", "Phaser", "Ring Mod",
      "Rotator", "Tremolo"}},
    {"Multi FX",
     {"Clean", "Colored", "Complex", "Creative", "Dissonant", "Distorted", "Evolving", "Mash-Up", "Mixing",
      "Modulated", "Pitched", "Plucks", "Re-Sample", "Rhythmic", "Spacious", "Special FX"}},
    {"Pitch",
     {"Doubler", "Granular", "Harmonizer", "Micro Shift", "Pitch Correction", "Pitch Shift", "Resonator",
      "Vocoder"}},
    {"Reverb",
     {"Ambience", "Chamber", "Creative", "Gated", "Hall", "Plates", "Post-Production", "Room", "Spring",
      "Studio"}},
    {"Specialized", {"Resample", "Spectral", "Timestretch"}},
    {"Surround", {}},
    {"Utilities",
     {"Analysis & Metering", "Gain", "Imaging", "Modulator", "Phase Correction", "Signal Generator", "Tuner"}},
};

// NKS 1.5 renamed one reverb sub-type and dropped the tuner.
const std::vector<TypeEntry> types15Effect = [] {
    // Runs during static initialisation. types10Effect is defined earlier in this same file, so it
    // is already initialised when this copy is taken.
    std::vector<TypeEntry> types = types10Effect;
    for (TypeEntry& entry : types) {
        std::vector<std::string_view>& subTypes = entry.subTypes;
        // Every "Plates" row becomes "Plate", and "Tuner" is erased while the other rows keep
        // their order. Example: ("Reverb","Plates") is known for version 0 only, and
        // ("Reverb","Plate") for version 1 only.
        if (entry.type == "Reverb") std::replace(subTypes.begin(), subTypes.end(), std::string_view("Plates"), std::string_view("Plate"));
        if (entry.type == "Utilities") subTypes.erase(std::remove(subTypes.begin(), subTypes.end(), "Tuner"), subTypes.end());
    }
    return types;
}();

// Any kind other than 0 counts as effect. Versions other than 0 and 1 give nullptr, which makes
// NKS_isKnownMode false for every mode.
const std::vector<std::string_view>* modesFor(int kind, int version)
{
    if (version == 0) return kind == 0 ? &modes10Instrument : &modesEffect;
    if (version == 1) return kind == 0 ? &modes15Instrument : &modesEffect;
    return nullptr;
}

// Same selection for the type tables; nullptr makes NKS_isKnownSubType false for every pair.
const std::vector<TypeEntry>* typesFor(int kind, int version)
{
    if (version == 0) return kind == 0 ? &types10Instrument : &types10Effect;
    if (version == 1) return kind == 0 ? &types15Instrument : &types15Effect;
    return nullptr;
}

}  // namespace

bool NKS_isKnownMode(std::string_view mode, int kind, int version)
{
    // An empty mode is rejected before the table is scanned.
    const std::vector<std::string_view>* modes = modesFor(kind, version);
    if (mode.empty() || modes == nullptr) return false;
    for (std::string_view known : *modes) {
        if (known == mode) return true;
    }
    return false;
}

bool NKS_isKnownSubType(std::string_view type, std::string_view subType, int kind, int version)
{
    // The type must equal an entry's type. An empty sub-type then suffices; otherwise the sub-type
    // must equal one of that entry's rows. Example: for effects, ("Surround","") is known and
    // ("Surround","Hall") is not.
    const std::vector<TypeEntry>* types = typesFor(kind, version);
    if (types == nullptr) return false;
    for (const TypeEntry& entry : *types) {
        // A mismatching type moves on rather than returning, so the result is false only after
        // every entry has been scanned.
        if (entry.type != type) continue;
        if (subType.empty()) return true;
        for (std::string_view known : entry.subTypes) {
            if (known == subType) return true;
        }
    }
    return false;
}
