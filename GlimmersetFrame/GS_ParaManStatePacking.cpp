// The packed section of a state blob: complex-parameter records turned into printable
// characters and back.
//
// The coder gives ten frequent 32-bit words the letters 'q' to 'z' and twenty-six frequent
// bytes the letters 'A' to 'Z'; any other byte is two letters 'a' to 'p' (high nibble first).
// Decimal digits behind an item repeat it. The text is "?", the word table, the byte table,
// "!", the items, "=" and a checksum, with a newline after every 64th character.
//
// The unpacker checks a section's checksum and tables before it touches its buffer, and never
// writes more than the section's declared size, so a damaged or hostile section costs only
// itself.

#include "GlimmersetFrame/GS_ParaManState.h"

#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace GS_PackedSection {

namespace {

constexpr int kLinePackBufferRelease = 1301;
constexpr int kLinePackBufferAllocate = 1302;
constexpr std::int32_t kWordEntries = 10;
constexpr std::int32_t kByteEntries = 26;
constexpr std::int32_t kLineLength = 64;
// "?", ten entries of eight letters and a colon, twenty-six of two letters, their separators
// and the "!".
constexpr std::int32_t kTableCharacters = 1 + kWordEntries * 9 + kByteEntries * 3;
constexpr std::int32_t kMaxCountDigits = 16;
constexpr std::uint32_t kChecksumStart = '?';

// The unpacker's messages, formatted into a line of their own: a program that turned the log
// off (the fuzzers) hears nothing of them.
template <typename... Args>
void printOut(const char* format, const Args&... args)
{
    char line[256];
    GS_STD::sprintf(line, format, args...);
    GS_STD::printOut(line);
}

bool isBlank(unsigned char c)
{
    return c >= 1 && c <= 32;
}

// --- packing -------------------------------------------------------------------------------

struct WordEntry {
    std::uint32_t count = 0;
    std::uint8_t bytes[4] = {};
};

// Writes characters with the line breaks and the running checksum of the packed text.
class PackWriter {
public:
    PackWriter(char* out, std::int32_t capacity) : out(out), capacity(capacity) {}

    void put(char c)
    {
        if (used >= capacity) {
            overflow = true;
            return;
        }
        out[used++] = c;
        if (summing) checksum += static_cast<unsigned char>(c);
        if (++written % kLineLength == 0 && used < capacity) out[used++] = '\n';
    }
    void putByte(std::uint8_t b)
    {
        put(static_cast<char>('a' + (b >> 4)));
        put(static_cast<char>('a' + (b & 15)));
    }
    void putNumber(std::uint64_t value)
    {
        char digits[24];
        std::int32_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) put(digits[--count]);
    }
    // The checksum covers what follows "?" up to the "=".
    void startChecksum() { summing = true; }
    void putChecksum()
    {
        summing = false;
        put('=');
        char digits[16];
        GS_STD::sprintf(digits, "%d", static_cast<std::int32_t>(checksum));
        for (const char* d = digits; *d != '\0'; ++d) put(*d);
    }

    char* out;
    std::int32_t capacity;
    std::int32_t used = 0;
    std::int32_t written = 0;
    std::uint32_t checksum = kChecksumStart;
    bool summing = false;
    bool overflow = false;
};

// The four bytes at `at` as one word: the coder compares words as numbers.
std::uint32_t wordAt(const std::uint8_t* at)
{
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

bool allEqual(const std::uint8_t* b)
{
    return b[0] == b[1] && b[1] == b[2] && b[2] == b[3];
}

// The ten aligned words that occur most often (earlier words win ties), counted as the coder
// counts them. The words are sorted by value in `scratch` (at least 2n + 8 bytes), so that a row
// of many different words costs n log n rather than a pass over the row for each word.
void buildWordTable(const std::uint8_t* data, std::int32_t n, char* scratch, WordEntry (&table)[kWordEntries])
{
    if (n < 4) return;
    const std::int32_t words = n / 4;
    // Each word as its value over its number: equal values sort together, earliest first.
    const std::uintptr_t misalignment = reinterpret_cast<std::uintptr_t>(scratch) % alignof(std::uint64_t);
    auto* keys = reinterpret_cast<std::uint64_t*>(scratch + (misalignment == 0 ? 0 : alignof(std::uint64_t) - misalignment));
    for (std::int32_t w = 0; w < words; ++w)
        keys[w] = std::uint64_t{wordAt(data + 4 * w)} << 32 | static_cast<std::uint32_t>(w);
    std::sort(keys, keys + words);

    std::int32_t firstOf[kWordEntries] = {};
    for (std::int32_t start = 0; start < words;) {
        const auto value = static_cast<std::uint32_t>(keys[start] >> 32);
        std::int32_t after = start + 1;
        while (after < words && static_cast<std::uint32_t>(keys[after] >> 32) == value) ++after;
        const auto count = static_cast<std::uint32_t>(after - start);
        const auto first = static_cast<std::int32_t>(keys[start] & 0xFFFFFFFFu);
        start = after;
        const std::uint8_t* word = data + 4 * first;
        if (allEqual(word)) continue;
        auto ranksBelow = [&](std::int32_t k) {
            return table[k].count < count || (table[k].count == count && firstOf[k] > first);
        };
        if (!ranksBelow(kWordEntries - 1)) continue;
        std::int32_t place = 0;
        while (!ranksBelow(place)) ++place;
        for (std::int32_t k = kWordEntries - 1; k > place; --k) {
            table[k] = table[k - 1];
            firstOf[k] = firstOf[k - 1];
        }
        table[place].count = count;
        firstOf[place] = first;
        std::memcpy(table[place].bytes, word, 4);
    }
}

}  // namespace

std::int32_t packedSizeBound(std::int32_t n) noexcept
{
    const std::int64_t bytes = n < 0 ? 0 : n;
    const std::int64_t characters = kTableCharacters + 2 * bytes + 16;
    return static_cast<std::int32_t>(characters + characters / kLineLength + 16);
}

std::int32_t pack(const std::uint8_t* data, std::int32_t n, char* out, std::int32_t capacity)
{
    if (n < 0 || n > kMaxBytes || out == nullptr || (n > 0 && data == nullptr) || capacity < packedSizeBound(n)) {
        GS_STD::printf("ALERT! packing %d bytes into %d characters refused", n, capacity);
        return -1;
    }

    // The word table; the output area is scratch for its sorting until the first character.
    WordEntry words[kWordEntries];
    buildWordTable(data, n, out, words);

    // Runs per byte value.
    std::uint32_t counts[256] = {};
    for (std::int32_t i = 0; i < n; ++i) {
        if (i == 0 || data[i] != data[i - 1]) ++counts[data[i]];
    }

    // "?" and the word table; bytes covered by a word need no letter of their own.
    PackWriter writer(out, capacity);
    writer.put('?');
    writer.startChecksum();
    for (const WordEntry& entry : words) {
        for (const std::uint8_t b : entry.bytes) writer.putByte(b);
        writer.put(':');
        const std::uint8_t* b = entry.bytes;
        counts[b[0]] -= entry.count;
        if (b[1] != b[0]) counts[b[1]] -= entry.count;
        if (b[2] != b[1]) counts[b[2]] -= entry.count;
        if (b[3] != b[2]) counts[b[3]] -= entry.count;
    }

    // The byte table: a stable sort by count, highest first, counts compared unsigned.
    std::uint8_t order[256];
    for (std::int32_t v = 0; v < 256; ++v) {
        std::int32_t place = v;
        while (place > 0 && counts[order[place - 1]] < counts[v]) {
            order[place] = order[place - 1];
            --place;
        }
        order[place] = static_cast<std::uint8_t>(v);
    }
    std::int32_t letter[256];
    for (std::int32_t& code : letter) code = -1;
    for (std::int32_t k = 0; k < kByteEntries; ++k) {
        letter[order[k]] = k;
        writer.putByte(order[k]);
        writer.put(k + 1 < kByteEntries ? ':' : '!');
    }

    // The items. A word is looked up only among the entries that begin with its first byte,
    // lowest entry first as the readers expect (unused entries are zero words and take zero
    // words), so that most words of the row cost one comparison or none.
    std::uint16_t entriesStartingWith[256] = {};
    for (std::int32_t k = 0; k < kWordEntries; ++k)
        entriesStartingWith[words[k].bytes[0]] |= static_cast<std::uint16_t>(1u << k);
    const bool wordItems = n % 4 == 0;
    std::int32_t p = 0;
    std::int32_t previous = -1;
    std::uint64_t repeats = 0;
    while (p < n) {
        if (wordItems && n - p >= 4) {
            const std::uint32_t value = wordAt(data + p);
            std::int32_t k = kWordEntries;
            for (std::uint32_t candidates = entriesStartingWith[data[p]]; candidates != 0; candidates &= candidates - 1) {
                const auto entry = static_cast<std::int32_t>(std::countr_zero(candidates));
                if (wordAt(words[entry].bytes) == value) {
                    k = entry;
                    break;
                }
            }
            if (k < kWordEntries) {
                if (repeats > 0) writer.putNumber(repeats);
                writer.put(static_cast<char>('q' + k));
                std::int32_t groups = 0;
                if (n - p >= 8) {
                    const std::int32_t limit = (n - p) / 4 - 1;
                    while (groups < limit && wordAt(data + p + 4 + 4 * groups) == value) ++groups;
                    if (groups > 0) writer.putNumber(static_cast<std::uint64_t>(groups));
                }
                p += 4 + 4 * groups;
                repeats = 0;
                previous = -1;
                continue;
            }
        }
        const std::uint8_t b = data[p];
        if (b == previous) {
            ++repeats;
        } else {
            if (repeats > 0) writer.putNumber(repeats);
            previous = b;
            if (letter[b] >= 0) {
                writer.put(static_cast<char>('A' + letter[b]));
            } else {
                writer.putByte(b);
            }
            repeats = 0;
        }
        ++p;
    }
    if (repeats > 0) writer.putNumber(repeats);

    // The checksum.
    writer.putChecksum();
    if (writer.overflow) {
        GS_STD::printf("ALERT! packing %d bytes overran %d characters", n, capacity);
        return -1;
    }
    return writer.used;
}

// --- unpacking -----------------------------------------------------------------------------

namespace {

// One section behind "$$$$": its checks, then its data.
class SectionReader {
public:
    SectionReader(const char* text, std::int32_t end) : text(reinterpret_cast<const unsigned char*>(text)), end(end) {}

    // The decimal number at `p` (an optional '-', digits; blanks and tabs before it skipped),
    // clamped to 32 bits; `p` ends behind it. 0 when there is none.
    std::int32_t readSize(std::int32_t& p) const
    {
        while (p < end && (text[p] == ' ' || text[p] == '\t')) ++p;
        bool negative = false;
        if (p < end && text[p] == '-') {
            negative = true;
            ++p;
        }
        std::int64_t value = 0;
        while (p < end && text[p] >= '0' && text[p] <= '9') {
            if (value <= 0x7FFFFFFF) value = value * 10 + (text[p] - '0');
            ++p;
        }
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
        return static_cast<std::int32_t>(negative ? -value : value);
    }

    // Steps 3 to 5: the "?", the checksum and the tables. False gives the section up.
    bool readFrame(std::int32_t from, std::int32_t size)
    {
        question = from;
        while (question < end && text[question] != '?') ++question;
        if (question >= end) return giveUp(size, "no '?'");

        std::uint32_t sum = kChecksumStart;
        equals = question + 1;
        while (equals < end && text[equals] != '=') {
            if (text[equals] > 32) sum += text[equals];
            ++equals;
        }
        if (equals >= end) return giveUp(size, "no '='");
        char digits[16];
        GS_STD::sprintf(digits, "%d", static_cast<std::int32_t>(sum));
        std::int32_t at = equals + 1;
        for (const char* d = digits; *d != '\0'; ++d) {
            while (at < end && isBlank(text[at])) ++at;
            if (at >= end) return giveUp(size, "the checksum is cut off");
            if (text[at] != static_cast<unsigned char>(*d)) {
                printOut("Checksum mismatch: %d\n", static_cast<std::int32_t>(sum));
                return false;
            }
            ++at;
        }
        return readTables();
    }

    bool readTables()
    {
        std::int32_t bytesSeen = 0;
        std::int32_t wordsSeen = 0;
        std::int32_t nibbles = 0;
        std::uint8_t entry[8] = {};
        std::int32_t at = question + 1;
        while (true) {
            while (at < equals && isBlank(text[at])) ++at;
            // The tables end before the "=" that the checksum was found at.
            if (at >= equals) {
                printOut("reached EOF too early!\n");
                return false;
            }
            const unsigned char c = text[at++];
            if (c >= 'a') {
                if (nibbles >= 15) {
                    GS_STD::printf("ALERT! packed section: a table entry of 16 or more letters");
                    return false;
                }
                if ((nibbles & 1) == 0) entry[nibbles / 2] = 0;
                entry[nibbles / 2] = static_cast<std::uint8_t>(entry[nibbles / 2] * 16 + (c - 'a'));
                ++nibbles;
                continue;
            }
            if (nibbles == 2) {
                if (bytesSeen == kByteEntries) {
                    printOut("more than 26 reference bytes!\n");
                    return false;
                }
                byteTable[bytesSeen++] = entry[0];
            } else if (nibbles == 8) {
                if (wordsSeen == kWordEntries) {
                    printOut("more than 10 reference longs!\n");
                    return false;
                }
                std::memcpy(wordTable[wordsSeen++], entry, 4);
            }
            nibbles = 0;
            if (c == '!') {
                dataStart = at;
                return true;
            }
        }
    }

    // Step 6: the items into `row` (capacity n). False gives the section up.
    bool readData(std::uint8_t* row, std::int32_t n)
    {
        std::int64_t expanded = 0;
        std::int32_t at = dataStart;
        while (at < equals) {
            while (at < equals && isBlank(text[at])) ++at;
            if (at >= equals) {
                printOut("EEEK! - We've read '?' at %d of %d/n", at, equals);
                return true;
            }
            const unsigned char c = text[at];
            if (c >= '!' && c <= '@') {
                printOut("BUG! - Number identifier omitted by previous action/n");
                return false;
            }
            std::uint8_t bytes[4];
            std::int32_t size = 0;
            if (c >= 'A' && c <= 'Z') {
                bytes[0] = byteTable[c - 'A'];
                size = 1;
                ++at;
            } else if (c >= 'q' && c <= 'z') {
                std::memcpy(bytes, wordTable[c - 'q'], 4);
                size = 4;
                ++at;
            } else if (c >= 'a' && c <= 'p') {
                ++at;
                while (at < equals && isBlank(text[at])) ++at;
                if (at >= equals) {
                    GS_STD::printf("ALERT! packed section: a byte without its low nibble at %d", at);
                    return false;
                }
                bytes[0] = static_cast<std::uint8_t>((c - 'a') * 16 + (text[at] - 'a'));
                size = 1;
                ++at;
            } else {
                ++at;
                continue;
            }
            const std::int64_t times = readRepeat(at) + 1;
            if (expanded + size * times > n) {
                printOut("BUG! - bytesExpanded > maxBytes %d : %d at %d of %d/n", static_cast<std::int32_t>(expanded),
                         n, at, equals);
                return false;
            }
            for (std::int64_t t = 0; t < times; ++t) {
                std::memcpy(row + expanded, bytes, static_cast<std::size_t>(size));
                expanded += size;
            }
        }
        return true;
    }

    // Up to 16 digits behind an item, blanks between them skipped; blanks that no digit
    // follows are left for the item loop.
    std::int64_t readRepeat(std::int32_t& at) const
    {
        std::int64_t value = 0;
        for (std::int32_t digits = 0; digits < kMaxCountDigits; ++digits) {
            std::int32_t next = at;
            while (next < equals && isBlank(text[next])) ++next;
            if (next >= equals || text[next] < '0' || text[next] > '9') break;
            // As "%d" reads it: at most a 32-bit count.
            value = value * 10 + (text[next] - '0');
            if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
            at = next + 1;
        }
        return value;
    }

    bool giveUp(std::int32_t size, const char* why) const
    {
        GS_STD::printf("packed section of %d bytes given up: %s", size, why);
        return false;
    }

    const unsigned char* text;
    std::int32_t end;
    std::int32_t question = 0;
    std::int32_t equals = 0;
    std::int32_t dataStart = 0;
    std::uint8_t byteTable[kByteEntries] = {};
    std::uint8_t wordTable[kWordEntries][4] = {};
};

constexpr std::int32_t kGuardBytes = sizeof kGuard;  // with its terminator
constexpr std::int32_t kSpareBytes = 4;
constexpr std::int32_t kMinimumText = 51;

// Room for n bytes of records, the spare bytes and the guard; a new buffer starts zeroed.
void prepare(GS_StateRecordBuffer& buffer, std::int32_t n)
{
    const std::int32_t needed = n + kSpareBytes + kGuardBytes;
    if (buffer.capacity >= needed && buffer.bytes != nullptr) return;
    if (buffer.bytes != nullptr) GS_MemoryRecord::release(buffer.bytes, GS_ParaMan::kStateMemorySource, kLinePackBufferRelease);
    buffer.bytes = static_cast<std::uint8_t*>(GS_MemoryRecord::allocate(static_cast<std::uint64_t>(needed), GS_ParaMan::kStateMemorySource, kLinePackBufferAllocate));
    std::memset(buffer.bytes, 0, static_cast<std::size_t>(needed));
    buffer.capacity = needed;
}

}  // namespace

Unpacked unpack(const char* text, std::int32_t length, std::int32_t from, GS_StateRecordBuffer& buffer)
{
    Unpacked result;
    if (text == nullptr || length <= 0) return result;
    const auto end = static_cast<std::int32_t>(strnlen(text, static_cast<std::size_t>(length)));
    if (end < kMinimumText) return result;

    std::int32_t position = from < 0 ? 0 : from;
    while (true) {
        const std::int32_t found = findInStateText(text, position, end, "$$$$");
        if (found < 0) break;
        SectionReader section(text, end);
        std::int32_t at = found + 4;
        const std::int32_t n = section.readSize(at);
        position = at;
        if (n <= 0) {
            GS_STD::printf("couldn't determine max size of compressed binary chunk.../n");
            continue;
        }
        if (n > kMaxBytes) {
            GS_STD::printf("Horribly big number for binary chunk: %d/n", n);
            continue;
        }
        // Everything that can be checked without the buffer is checked before it is touched.
        if (!section.readFrame(at, n)) continue;
        prepare(buffer, n);
        if (!section.readData(buffer.bytes, n)) continue;
        std::memcpy(buffer.bytes + n + kSpareBytes, kGuard, kGuardBytes);
        result.row = buffer.bytes;
        result.rowLength = n;
        result.guardedSize = n;
        position = section.equals + 1;
    }
    return result;
}

bool checkGuard(const GS_StateRecordBuffer& buffer, std::int32_t size)
{
    if (buffer.bytes == nullptr || size < 0 || size + kSpareBytes + kGuardBytes > buffer.capacity) return true;
    const std::uint8_t* guard = buffer.bytes + size + kSpareBytes;
    if (std::memcmp(guard, kGuard, kGuardBytes) == 0) return true;
    char found[kGuardBytes];
    std::memcpy(found, guard, kGuardBytes - 1);
    found[kGuardBytes - 1] = '\0';
    GS_STD::printf("WARNING: Buffer Overrun detected!");
    GS_STD::printf("Memory address %d should read '%s', but found '%s' instead.", size + kSpareBytes, kGuard, found);
    GS_STD::printf("Memory has been altered over the maximum boundary of %d bytes.", size);
    return false;
}

}  // namespace GS_PackedSection
