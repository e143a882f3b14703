// The framework's formatter and scanner. Files and programs written by the framework depend
// on this exact output, so it deliberately differs from the C library (see GS_STD.h).

#include "GlimmersetFrame/GS_FormatDetail.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_String.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace GS_STD {

// --- the argument record ----------------------------------------------------------------

void VarArgs::pushInt(std::int32_t value)
{
    std::uint64_t raw = static_cast<std::uint32_t>(value);
    slots[count] = raw;
    kinds[count] = Kind::Int;
    capacities[count] = 0;
    ++count;
}

void VarArgs::pushDouble(double value)
{
    std::memcpy(&slots[count], &value, sizeof value);
    kinds[count] = Kind::Double;
    capacities[count] = 0;
    ++count;
}

void VarArgs::pushPointer(const void* pointer)
{
    slots[count] = reinterpret_cast<std::uintptr_t>(pointer);
    kinds[count] = Kind::Pointer;
    capacities[count] = 0;
    ++count;
}

void VarArgs::pushTarget(void* target, std::size_t capacity)
{
    slots[count] = reinterpret_cast<std::uintptr_t>(target);
    kinds[count] = Kind::Pointer;
    capacities[count] = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, UINT32_MAX));
    ++count;
}

// A slot of another kind is converted rather than reinterpreted: a number read as a text
// pointer is null, so a mismatched "%s" prints "NULL" instead of reading foreign memory.
std::int32_t VarArgs::getNextInt()
{
    if (next >= count) throw "Error in getNextInt";
    int index = next++;
    switch (kinds[index]) {
    case Kind::Int: return static_cast<std::int32_t>(static_cast<std::uint32_t>(slots[index]));
    case Kind::Double: {
        double value;
        std::memcpy(&value, &slots[index], sizeof value);
        if (!(value > INT32_MIN - 1.0)) return INT32_MIN;  // also NaN
        if (!(value < INT32_MAX + 1.0)) return INT32_MAX;
        return static_cast<std::int32_t>(value);
    }
    case Kind::Pointer: break;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(slots[index]));
}

double VarArgs::getNextDouble()
{
    if (next >= count) throw "Error in getNextDouble";
    int index = next++;
    if (kinds[index] == Kind::Double) {
        double value;
        std::memcpy(&value, &slots[index], sizeof value);
        return value;
    }
    if (kinds[index] == Kind::Int) return static_cast<std::int32_t>(static_cast<std::uint32_t>(slots[index]));
    return 0.0;
}

void* VarArgs::getNextPtr(std::size_t* capacity)
{
    if (next >= count) throw "Error in getNextPtr";
    int index = next++;
    if (capacity != nullptr) *capacity = kinds[index] == Kind::Pointer ? capacities[index] : 0;
    if (kinds[index] != Kind::Pointer) return nullptr;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(slots[index]));
}

// --- shared conversion rules ------------------------------------------------------------

namespace detail {

namespace {
constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
}

Conversion parseConversion(const char* percent)
{
    const char* p = percent + 1;
    switch (*p) {
    case '%': return {Conversion::Percent, 0, p + 1};
    case 'c': return {Conversion::Char, 0, p + 1};
    case 'd': return {Conversion::Signed, 0, p + 1};
    case 'u': return {Conversion::Unsigned, 0, p + 1};
    case 'x': return {Conversion::Hex, 0, p + 1};
    case 'X': return {Conversion::HexUpper, 0, p + 1};
    case 's': return {Conversion::Text, 0, p + 1};
    case 'S': return {Conversion::Wide, 0, p + 1};
    case 'm':
    case 'M': return {Conversion::Note, 0, p + 1};
    case 'f': return {Conversion::Float, 2, p + 1};
    case 'v': return {Conversion::Vector, 0, p + 1};
    case 'R': return {Conversion::Record, 0, p + 1};
    case '.': {
        // "%.Nf": N is decimal digits, optionally negative (which is refused). Forms without
        // digits ("%.f", "%.-f") are refused the same way, so they never take an argument.
        const char* q = p + 1;
        bool negative = *q == '-';
        if (negative) ++q;
        const char* digits = q;
        int precision = 0;
        while (*q >= '0' && *q <= '9') {
            if (precision < 1000) precision = precision * 10 + (*q - '0');
            ++q;
        }
        if (q == digits || *q != 'f' || negative) {
            printOut("format mismatch error\n");
            return {Conversion::Mismatch, 0, q};
        }
        return {Conversion::Float, precision, q + 1};
    }
    default: return {Conversion::Other, 0, p};
    }
}

int formatInteger(char* out, Conversion::Kind kind, std::int32_t value)
{
    char digits[16];
    int count = 0;
    int length = 0;
    switch (kind) {
    case Conversion::Signed: {
        std::int64_t wide = value;
        if (wide < 0) {
            out[length++] = '-';
            wide = -wide;
        }
        do {
            digits[count++] = static_cast<char>('0' + wide % 10);
            wide /= 10;
        } while (wide != 0);
        break;
    }
    case Conversion::Unsigned: {
        std::uint32_t bits = static_cast<std::uint32_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + bits % 10);
            bits /= 10;
        } while (bits != 0);
        break;
    }
    case Conversion::Hex:
    case Conversion::HexUpper: {
        const char* table = kind == Conversion::Hex ? "0123456789abcdef" : "0123456789ABCDEF";
        std::uint32_t bits = static_cast<std::uint32_t>(value);
        do {
            digits[count++] = table[bits & 15];
            bits >>= 4;
        } while (bits != 0);
        break;
    }
    case Conversion::Note: {
        // The octave has no offset (60 is C5). Negative notes that are not whole octaves
        // count down from the octave below, so the name always comes from the table.
        int note = ((value % 12) + 12) % 12;
        std::int64_t octave = value >= 0 || value % 12 == 0 ? value / 12 : value / 12 - 1;
        for (const char* name = kNoteNames[note]; *name != '\0'; ++name) out[length++] = *name;
        return length + formatInteger(out + length, Conversion::Signed, static_cast<std::int32_t>(octave));
    }
    default: return 0;
    }
    while (count > 0) out[length++] = digits[--count];
    return length;
}

void wideToNarrow(const GS_String* text, std::vector<char>& out)
{
    out.clear();
    int units = text->length();
    if (units < 1 || units > 10000) return;
    // A unit may need three bytes in the narrow encoding.
    out.resize(static_cast<std::size_t>(units) * 3 + 1);
    text->getCString(out.data(), units * 3);
    out.resize(std::strlen(out.data()));
}

}  // namespace detail

// --- numbers ----------------------------------------------------------------------------

namespace {

// Decimals beyond this are not produced: no caller asks for anywhere near as many.
constexpr int kMaxPrecision = 64;

constexpr double kChunkScale[8] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0, 10000000.0};

// Appends to a target that holds `limit` characters before its terminator.
// The formatter's side of the format walk (detail::walkFormat): what fits before the terminator.
struct BoundedOut {
    char* target;
    std::size_t limit;  // characters that fit before the terminator
    std::size_t length = 0;

    void put(char c)
    {
        if (length < limit) target[length++] = c;
    }
    void put(const char* text, std::size_t count)
    {
        std::size_t room = limit - length;
        std::size_t n = std::min(room, count);
        std::memcpy(target + length, text, n);
        length += n;
    }

    void plain(char c) { put(c); }
    void whole(const char* text, std::size_t count) { put(text, count); }
    void copied(const char* text, std::size_t count) { put(text, count); }
    void number(double value, int decimals)
    {
        length += static_cast<std::size_t>(formatDouble(target + length, limit - length, &value, decimals));
    }
    const char* special(const detail::Conversion& conversion, const char* percent)
    {
        // Only the log prints %v and %R; here, as for any other letter, the percent sign is
        // dropped and the letter is copied. Any other character after it is printed as it is.
        if (conversion.kind != detail::Conversion::Other) put(percent[1]);
        return conversion.resume;
    }
};

}  // namespace

int formatDouble(char* target, std::size_t capacity, const double* value, int precision)
{
    // Guard digit, sign, up to 309 integer digits, point, decimals.
    char work[16 + 310 + kMaxPrecision];
    int length = 0;
    double v = *value;

    if (std::isnan(v)) {
        std::memcpy(work, "NaN", 3);
        length = 3;
    } else {
        bool negative = v < 0.0;
        if (negative) v = -v;
        if (std::isinf(v)) {
            if (negative) work[length++] = '-';
            std::memcpy(work + length, "inf", 3);
            length += 3;
        } else {
            if (negative) work[length++] = '-';
            int guard = length;
            work[length++] = '0';  // takes a carry out of the leading digit
            double integerPart = std::trunc(v);
            auto converted = std::to_chars(work + length, work + sizeof work, integerPart, std::chars_format::fixed, 0);
            length = static_cast<int>(converted.ptr - work);

            if (precision > 0) {
                precision = std::min(precision, kMaxPrecision);
                work[length++] = '.';
                double fraction = v - integerPart;
                for (int remaining = precision; remaining > 0;) {
                    int chunk = std::min(remaining, 7);
                    fraction *= kChunkScale[chunk];
                    double digits = std::min(std::trunc(fraction), kChunkScale[chunk] - 1.0);
                    fraction -= digits;
                    auto chunkDigits = static_cast<std::int64_t>(digits);
                    for (int i = chunk - 1; i >= 0; --i) {
                        work[length + i] = static_cast<char>('0' + chunkDigits % 10);
                        chunkDigits /= 10;
                    }
                    length += chunk;
                    remaining -= chunk;
                }
                // Round half to even on the last digit, carrying through nines.
                bool lastOdd = (work[length - 1] - '0') % 2 == 1;
                if (fraction > 0.5 || (fraction == 0.5 && lastOdd)) {
                    for (int i = length - 1; i >= guard; --i) {
                        if (work[i] == '.') continue;
                        if (work[i] != '9') {
                            ++work[i];
                            break;
                        }
                        work[i] = '0';
                    }
                }
            }
            // Drop leading zeros, keeping one before the point (or the only digit).
            int first = guard;
            while (first + 1 < length && work[first] == '0' && work[first + 1] != '.') ++first;
            std::memmove(work + guard, work + first, static_cast<std::size_t>(length - first));
            length -= first - guard;
        }
    }

    int written = static_cast<int>(std::min<std::size_t>(capacity, static_cast<std::size_t>(length)));
    if (target != nullptr) std::memcpy(target, work, static_cast<std::size_t>(written));
    return written;
}

// --- formatting -------------------------------------------------------------------------

int sprintvArgs(char* target, std::size_t capacity, const char* format, VarArgs args)
{
    if (target == nullptr) {
        printf("GS_STD::sprintv target NULL");
        return 0;
    }
    if (format == nullptr) {
        printf("GS_STD::sprintv format NULL");
        return 0;
    }
    if (capacity == 0) return 0;

    BoundedOut out{target, capacity - 1};
    detail::walkFormat(format, args, out);
    target[out.length] = '\0';
    return static_cast<int>(out.length);
}

int sprintvChecked(char* target, std::size_t capacity, const char* format, const VarArgs& args)
{
    if (target == nullptr) {
        printf("GS_STD::sprintv target NULL");
        return 0;
    }
    if (format == nullptr) {
        printf("GS_STD::sprintv format NULL");
        return 0;
    }
    return sprintvArgs(target, capacity, format, args);
}

// --- scanning ---------------------------------------------------------------------------

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(const char*& text)
{
    while (isBlank(*text)) ++text;
}

void storeInt32(void* target, std::size_t capacity, std::int32_t value)
{
    if (capacity >= sizeof value) std::memcpy(target, &value, sizeof value);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Numbers that do not fit 32 bits are clamped rather than wrapped.
void scanSigned(const char*& t, void* target, std::size_t capacity)
{
    bool negative = *t == '-';
    if (negative) ++t;
    std::int64_t value = 0;
    bool any = false;
    while (*t >= '0' && *t <= '9') {
        value = std::min<std::int64_t>(value * 10 + (*t - '0'), std::int64_t{1} << 32);
        any = true;
        ++t;
    }
    if (!any && !negative) return;
    value = negative ? -value : value;
    storeInt32(target, capacity, static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)));
}

void scanUnsigned(const char*& t, void* target, std::size_t capacity, bool hex)
{
    std::uint64_t value = 0;
    bool any = false;
    for (;;) {
        int digit = hex ? hexDigit(*t) : (*t >= '0' && *t <= '9' ? *t - '0' : -1);
        if (digit < 0) break;
        value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit), UINT32_MAX);
        any = true;
        ++t;
    }
    if (any) storeInt32(target, capacity, static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

// "12.5" and "12,5" read alike: hosts and older files use either separator.
void scanFloat(const char*& t, void* target, std::size_t capacity)
{
    static constexpr double kNegativePowers[] = {1.0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                                 1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                                 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23};
    bool negative = *t == '-';
    if (negative) ++t;
    double digits = 0.0;
    int decimals = 0;
    while (*t >= '0' && *t <= '9') digits = digits * 10.0 + (*t++ - '0');
    if (*t == '.' || *t == ',') {
        ++t;
        while (*t >= '0' && *t <= '9') {
            digits = digits * 10.0 + (*t++ - '0');
            ++decimals;
        }
    }
    double value = decimals < 24 ? digits * kNegativePowers[decimals] : digits * std::pow(10.0, -decimals);
    if (negative) value = -value;
    float single = std::fabs(value) > std::numeric_limits<float>::max()
                       ? std::copysign(std::numeric_limits<float>::infinity(), value)
                       : static_cast<float>(value);
    if (capacity >= sizeof single) std::memcpy(target, &single, sizeof single);
}

}  // namespace

int SScanfArgs(const char* text, const char* format, VarArgs targets)
{
    if (text == nullptr || format == nullptr) return 0;
    const char* t = text;
    const char* f = format;
    skipBlanks(t);
    skipBlanks(f);
    int count = 0;

    while (*t != '\0' && *f != '\0') {
        if (*f != '%') {
            // Literal format characters skip text without comparing it.
            ++t;
            ++f;
            continue;
        }
        if (f[1] == '\0') break;  // a lone '%' ends the format
        skipBlanks(t);
        std::size_t capacity = 0;
        void* target = targets.getNextPtr(&capacity);
        char conversion = f[1];
        char stop = f[2];
        if (conversion == 'S') {
            // Wide targets cannot be scanned: the pointer is used up and the field skipped.
            printf("percent-S not supported in SScanf!");
            while (*t != '\0' && *t != stop) ++t;
        } else if (target != nullptr) {
            switch (conversion) {
            case 'd':
                scanSigned(t, target, capacity);
                ++count;
                break;
            case 'u':
                scanUnsigned(t, target, capacity, false);
                ++count;
                break;
            case 'x':
            case 'X':
                scanUnsigned(t, target, capacity, true);
                ++count;
                break;
            case 'f':
                scanFloat(t, target, capacity);
                ++count;
                break;
            case 's': {
                // The field runs to the character that follows %s in the format; a field
                // longer than the target is cut, and the text still moves past all of it.
                char* out = static_cast<char*>(target);
                std::size_t stored = 0;
                for (; *t != '\0' && *t != stop; ++t) {
                    if (stored + 1 < capacity) out[stored++] = *t;
                }
                if (capacity > 0) out[stored] = '\0';
                ++count;
                break;
            }
            case 'c':
                // Stores the character at the current position without moving past it.
                if (capacity > 0) *static_cast<char*>(target) = *t;
                ++count;
                break;
            default:
                // Unknown conversions step the text back one character.
                if (t > text) --t;
                break;
            }
        }
        f += 2;
        if (*t == '\0') return count;
    }
    return count;
}

}  // namespace GS_STD
