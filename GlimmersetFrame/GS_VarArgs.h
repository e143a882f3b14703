#pragma once
// The argument record of the framework's printf and scanf family.
//
// The variadic front ends copy their arguments into this fixed record, one slot per
// argument, and hand it by value to the engine that does the work; no heap is involved.
// Each slot remembers what it holds, so a conversion that reads a slot of another kind
// converts instead of reinterpreting bits (a "%s" given a number prints "NULL").
//
// THREADS: any; a record lives on its caller's stack.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

class GS_String;

namespace GS_STD {

// A scan target for "%s" (and "%c"): the buffer and the bytes it holds, terminator included.
// Scanning never writes more than `capacity` bytes; a longer field is cut and terminated.
struct ScanText {
    char* text;
    std::size_t capacity;
};

struct VarArgs {
    static constexpr int kSlots = 100;
    enum class Kind : std::uint8_t { Int, Double, Pointer };

    std::uint64_t slots[kSlots];
    Kind kinds[kSlots];
    std::uint32_t capacities[kSlots];  // bytes a scan target may receive; 0 for none
    std::int32_t next = 0;
    std::int32_t count = 0;

    // Readers take slot `next` and advance. Reading past `count` throws the constant text
    // "Error in getNextInt" (…Double, …Ptr) as a `const char*`.
    std::int32_t getNextInt();
    double getNextDouble();
    // `capacity`, when given, receives the bytes the target may receive.
    void* getNextPtr(std::size_t* capacity = nullptr);

    void pushInt(std::int32_t value);
    void pushDouble(double value);
    void pushPointer(const void* pointer);
    // A scan target and the bytes it may receive.
    void pushTarget(void* target, std::size_t capacity);
};

namespace detail {

template <typename T>
inline void pushFormatArg(VarArgs& record, const T& value)
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, std::nullptr_t>) {
        record.pushPointer(nullptr);
    } else if constexpr (std::is_enum_v<U>) {
        record.pushInt(static_cast<std::int32_t>(value));
    } else if constexpr (std::is_integral_v<U>) {
        record.pushInt(static_cast<std::int32_t>(value));
    } else if constexpr (std::is_floating_point_v<U>) {
        record.pushDouble(static_cast<double>(value));
    } else if constexpr (std::is_same_v<U, std::string>) {
        record.pushPointer(value.c_str());
    } else if constexpr (std::is_same_v<U, GS_String>) {
        record.pushPointer(&value);
    } else if constexpr (std::is_array_v<U>) {
        record.pushPointer(&value[0]);
    } else {
        static_assert(std::is_pointer_v<U>, "unsupported argument type for the framework's printf");
        record.pushPointer(value);
    }
}

template <typename T>
inline void pushScanArg(VarArgs& record, T&& target)
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::nullptr_t>) {
        record.pushTarget(nullptr, 0);
    } else if constexpr (std::is_same_v<U, ScanText>) {
        record.pushTarget(target.text, target.capacity);
    } else if constexpr (std::is_array_v<U>) {
        static_assert(std::is_same_v<std::remove_extent_t<U>, char>, "text targets are char arrays");
        record.pushTarget(&target[0], std::extent_v<U>);
    } else {
        static_assert(std::is_pointer_v<U>, "scan targets are pointers, char arrays or ScanText");
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        static_assert(!std::is_same_v<P, char>,
                      "a bare char* has no size: pass a char array or GS_STD::ScanText");
        if constexpr (std::is_same_v<P, GS_String>) {
            record.pushTarget(target, 0);  // %S only uses the slot up
        } else {
            static_assert(sizeof(P) == 4 && std::is_arithmetic_v<P>, "numeric scan targets are 32-bit integers or floats");
            record.pushTarget(target, sizeof(P));
        }
    }
}

}  // namespace detail

template <typename... Args>
inline VarArgs makeFormatArgs(const Args&... args)
{
    static_assert(sizeof...(Args) <= VarArgs::kSlots, "a format takes at most 100 arguments");
    VarArgs record;
    (detail::pushFormatArg(record, args), ...);
    return record;
}

template <typename... Args>
inline VarArgs makeScanArgs(Args&&... targets)
{
    static_assert(sizeof...(Args) <= VarArgs::kSlots, "a format takes at most 100 arguments");
    VarArgs record;
    (detail::pushScanArg(record, std::forward<Args>(targets)), ...);
    return record;
}

}  // namespace GS_STD
