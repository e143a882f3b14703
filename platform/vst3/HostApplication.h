#pragma once
// What a host offers through the context it passes to initialize: its name.
// THREADS: the host's main thread.

#include "platform/vst3/Unknown.h"

namespace gs::vst3 {

class IHostApplication : public FUnknown {
public:
    // The host's name, terminated, in at most 128 units.
    virtual tresult getName(String128 name) = 0;
    // Creates a host object (a message or an attribute list) for `cid` and `iid`.
    virtual tresult createInstance(TUID cid, TUID iid, void** object) = 0;

    static constexpr FUID iid = FUID::fromWords(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

protected:
    ~IHostApplication() = default;
};

}  // namespace gs::vst3
