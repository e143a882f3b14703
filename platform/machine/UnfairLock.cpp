/*
 * Forwards lock and unlock to a std::mutex member, adding nothing.
 */
#include "platform/machine/UnfairLock.h"

namespace gs::plat {

void UnfairLock::lock()
{
    mutex_.lock();
}

void UnfairLock::unlock() noexcept
{
    mutex_.unlock();
}

}  // namespace gs::plat
