/*
 * Implements FObject's reference counting and class-name queries. The count starts at 1, and
 * release deletes the object at zero after parking the count at kDestroying.
 */
#include "platform/vst3/Unknown.h"

namespace gs::vst3 {

namespace {

constexpr int32 kDestroying = -1000;

}  // namespace

tresult FObject::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (FObject::iid.matches(iid) || IDependent::iid.matches(iid) || FUnknown::iid.matches(iid)) {
        *object = unknown();
        addRef();
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 FObject::addRef()
{
    return static_cast<uint32>(refCount.fetch_add(1) + 1);
}

uint32 FObject::release()
{
    const int32 count = refCount.fetch_sub(1) - 1;
    if (count == 0) {
        refCount.store(kDestroying);
        delete this;
        return 0;
    }
    return static_cast<uint32>(count);
}

void FObject::update(FUnknown*, int32) {}

const char* FObject::isA() const
{
    return "FObject";
}

bool FObject::isA(const char* className) const
{
    return isTypeOf(className, true);
}

// The flag is ignored because FObject has no named base to ask.
bool FObject::isTypeOf(const char* className, bool) const
{
    return className != nullptr && std::strcmp(className, "FObject") == 0;
}

}  // namespace gs::vst3
