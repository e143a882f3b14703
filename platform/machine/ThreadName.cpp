#include "platform/machine/ThreadName.h"

#include <pthread.h>

namespace gs::plat {

std::string cutThreadName(std::string_view name)
{
    std::size_t length = name.size() < kThreadNameBytes ? name.size() : kThreadNameBytes;
    // Back off continuation bytes (10xxxxxx) so that no character is split.
    if (length < name.size())
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0u) == 0x80u) --length;
    return std::string(name.substr(0, length));
}

void setCurrentThreadName(std::string_view name)
{
    const std::string cut = cutThreadName(name);
    pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace gs::plat
