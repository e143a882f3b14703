/*
 * Writes a preset tree that one seed reproduces. generatePresets first creates every bank and
 * folder directory. For each index it then writes either a short host file or a text preset: a
 * header drawn from a mt19937 on the seed, then the default state. writeWithTime stamps each file
 * with firstTime plus the index. generatedFolder gives the same bank and folder mapping as
 * folderOf, as a string. The two presetWith builders return texts only and write nothing.
 */
#include "tests/support/GS_PresetGenerator.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>

namespace gs::test {

const char* const generatedTagDefinition =
    "Favourites: 8\n"
    "Categories:\n'Hall:Big, Hall:Dark, Room:Small, Room:Wood, Plate:Bright, Plate:Metal, Space:Endless, "
    "Space:Shimmer'\n"
    "Features:\n'Mono, Stereo, Modulated'\n"
    "Character:\n'Warm, Cold, Wide, Close'\n";
const char* const generatedUnknownTag = "Categories:Hall:Cathedral";

namespace {

constexpr int bankCount = 50;
constexpr int foldersPerBank = 4;
constexpr std::int64_t firstTime = 1700000000;

// What each header draws from, in table order; the seed picks the entries.
const char* const categories[] = {"Hall:Big", "Hall:Dark", "Room:Small", "Room:Wood",
                                  "Plate:Bright", "Plate:Metal", "Space:Endless", "Space:Shimmer"};
const char* const characters[] = {"Warm", "Cold", "Wide", "Close"};
const char* const features[] = {"Mono", "Stereo", "Modulated"};
const char* const authors[] = {"nolt", "Ada", "Bo", "Chiara", "Dmitri", "Eun", "Femi"};
const char* const words[] = {"a", "wide", "dark", "hall", "with", "soft", "early", "reflections", "and",
                             "long", "tail", "bright", "plate", "for", "drums", "vocals", "small", "room"};
const char* const usages[] = {"Mod wheel opens the tail.", "Send at 30 %.", "Insert on a bus."};

// The body every generated text preset shares: the product's default state.
constexpr std::string_view defaultState =
    "#GS=Quorivane\n#cm=main\n#Vers=10001\n#Endian=little\n#nm=4\n#ms=none\n#ms=Pressure\n#ms=CtrlA\n#ms=ADSR3\n#nv=1\n"
    "#mv=ADSR3\n#cm=FDN\nFB=50.00\nDry=100.00\nWet=30.00\nInt=0\nNamed='Init'\nSrc=1\nTgt=VCF2:Cut\nAlias=0.50\n"
    "#cm=VCF2\nCut=1.00\n";

// utimes sets both the access and the modification time to `seconds`.
void writeWithTime(const std::filesystem::path& path, std::string_view content, std::int64_t seconds)
{
    {
        // The stream lives in its own scope so it is closed and flushed before utimes runs. A
        // later flush could move the time again.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    if (::utimes(path.c_str(), times) != 0) throw std::runtime_error("cannot set the time of " + path.string());
}

template <typename T, std::size_t N>
const T& pick(const T (&table)[N], std::mt19937& random)
{
    // The range is inclusive, so every entry from 0 to N-1 can be drawn.
    return table[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

std::string header(int index, std::mt19937& random, bool unknownTag)
{
    std::string description;
    const std::size_t length = std::uniform_int_distribution<std::size_t>(100, 400)(random);
    // Whole words are appended until the length is reached, then resize cuts the text to exactly
    // 100 to 400 bytes, possibly mid-word.
    while (description.size() < length) {
        if (!description.empty()) description += ' ';
        description += pick(words, random);
    }
    description.resize(length);
    const std::size_t first = std::uniform_int_distribution<std::size_t>(0, std::size(categories) - 1)(random);
    // An offset of 1 to 7 modulo 8 never lands back on `first`. For example, first 6 with random()
    // % 7 == 3 gives (6 + 1 + 3) % 8 = 2.
    const std::size_t second = (first + 1 + random() % (std::size(categories) - 1)) % std::size(categories);
    // The second character is the next in the table, wrapping around: index 3 gives Close, then
    // Warm.
    const std::size_t character = random() % std::size(characters);
    std::string tags = fmt::format("{}, {}", categories[first], categories[second]);
    if (unknownTag) tags += ", Hall:Cathedral";
    return fmt::format("/*@Meta\n\nBank:\n'Bank {:02}'\n\nAuthor:\n'{}'\n\nDescription:\n'{}'\n\nUsage:\n'{}'\n\n"
                       "Categories:\n'{}'\n\nCharacter:\n'{}, {}'\n\nFeatures:\n'{}'\n\n*/\n\n",
                       index % bankCount, pick(authors, random), description, pick(usages, random), tags,
                       characters[character], characters[(character + 1) % std::size(characters)],
                       pick(features, random));
}

std::filesystem::path folderOf(const std::filesystem::path& root, int index)
{
    // The bank is index % 50 and the folder (index / 50) % 4. Index 73 goes to Bank 23/Folder 1,
    // and index 200 wraps back to Bank 00/Folder 0.
    return root / fmt::format("Bank {:02}", index % bankCount) /
           fmt::format("Folder {}", (index / bankCount) % foldersPerBank);
}

}  // namespace

std::string generatedFolder(const std::string& rootDbPath, int index)
{
    return fmt::format("{}/Bank {:02}/Folder {}", rootDbPath, index % bankCount, (index / bankCount) % foldersPerBank);
}

std::string presetWithUnknownKeys(int count)
{
    std::string text = "/*@Meta\n\n";
    // Entries are Key 0 to Key count-1. A count of zero or less leaves an empty meta block.
    for (int key = 0; key < count; ++key) text += fmt::format("Key {}:\n'Value'\n\n", key);
    return text + "*/\n\n" + std::string(defaultState);
}

std::string presetWithRepeatedKey(int count)
{
    std::string text = "/*@Meta\n\n";
    for (int key = 0; key < count; ++key) text += "Character:\n'Warm'\n\n";
    return text + "*/\n\n" + std::string(defaultState);
}

GeneratedPresets generatePresets(const std::filesystem::path& root, int count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    GeneratedPresets made;
    for (int bank = 0; bank < bankCount; ++bank) {
        // bank + folder * 50 maps back to exactly that bank and folder, so all 200 folders exist
        // even for a small count. create_directories also creates `root`.
        for (int folder = 0; folder < foldersPerBank; ++folder) std::filesystem::create_directories(folderOf(root, bank + folder * bankCount));
    }
    for (int index = 0; index < count; ++index) {
        const std::filesystem::path folder = folderOf(root, index);
        const std::int64_t time = firstTime + index;
        // Indices 7, 27, 47, and so on become host files, and they consume no random numbers. Only
        // text presets advance the generator.
        if (index % 20 == 7) {
            // A host preset of the running product: a few bytes that embed the product's lines.
            writeWithTime(folder / fmt::format("Host {:05}.fxp", index), "CcnK....FPCh#GS=Quorivane\n#cm=main\n", time);
        } else {
            // Indices 3, 103, 203, and so on: index % 20 is 3 for these, so they never meet the
            // host-file case.
            const bool unknownTag = index % 100 == 3;
            made.unknownTags += unknownTag ? 1 : 0;
            writeWithTime(folder / fmt::format("Preset {:05}.qvp", index),
                          header(index, random, unknownTag) + std::string(defaultState), time);
            ++made.textPresets;
        }
        // rows counts host files and text presets alike.
        ++made.rows;
    }
    // The files every scan passes over, in the first banks.
    const std::filesystem::path first = folderOf(root, 0);
    // The four extras go into Bank 00/Folder 0 and Bank 01/Folder 0. They are not counted in rows,
    // and skipped = 4 matches these four writes.
    writeWithTime(first / "._Preset 00000.qvp", "resource fork", firstTime);
    writeWithTime(first / "Empty.qvp", "", firstTime);
    writeWithTime(first / "default.qvp", defaultState, firstTime);
    writeWithTime(folderOf(root, 1) / "Sound.nksf", "RIFF", firstTime);
    made.skipped = 4;
    return made;
}

}  // namespace gs::test
