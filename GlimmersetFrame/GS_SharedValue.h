#pragma once
// Parameter values that one thread writes while another reads them: a parameter change on
// the host's or the editor's thread stores into a module's field, the audio thread reads it
// mid-block. Each is one machine word (1 to 8 bytes), written and read as an atomic (relaxed
// unless the caller orders); a reader sees the old value or the new one, never a torn one.
//
// THREADS: any.

#include <atomic>
#include <cstdint>

namespace gs {

template <typename T>
inline T readShared(const T& field, std::memory_order order = std::memory_order_relaxed) noexcept
{
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
}

template <typename T>
inline void writeShared(T& field, T value, std::memory_order order = std::memory_order_relaxed) noexcept
{
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    std::atomic_ref<T>(field).store(value, order);
}

}  // namespace gs
