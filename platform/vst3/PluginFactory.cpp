/*
 * Implements the plug-in factory over its table of registered classes, with its own atomic
 * reference count. registerClass fills the table, and the table's order is the index order that
 * countClasses, getClassInfo and getClassInfo2 serve to the host. createInstance looks up a class
 * id in that table, builds an instance through the stored create function and context, and hands
 * back the interface the caller asked for.
 */
#include "platform/vst3/PluginFactory.h"

namespace gs::vst3 {

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

tresult CPluginFactory::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    // All three ids get the same IPluginFactory2 pointer, which also serves as IPluginFactory and
    // FUnknown because each interface derives singly from the one before it.
    if (IPluginFactory2::iid.matches(iid) || IPluginFactory::iid.matches(iid) || FUnknown::iid.matches(iid)) {
        *object = static_cast<IPluginFactory2*>(this);
        addRef();
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 CPluginFactory::addRef()
{
    return static_cast<uint32>(refCount.fetch_add(1) + 1);
}

uint32 CPluginFactory::release()
{
    const int32 count = refCount.fetch_sub(1) - 1;
    if (count == 0) {
        // The count goes negative before the delete, so an addRef and release made while
        // destroying cannot bring it back to zero and delete twice.
        refCount.store(-1000);
        delete this;
        return 0;
    }
    return static_cast<uint32>(count);
}

tresult CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr) return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 CPluginFactory::countClasses()
{
    return static_cast<int32>(classes.size());
}

tresult CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    // The valid indexes are 0 up to countClasses() - 1, in registration order.
    if (info == nullptr || index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2& entry = classes[static_cast<std::size_t>(index)].info;
    // The fields are copied one by one from the wider PClassInfo2 entry, because only its first
    // four fields belong in a PClassInfo.
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->cid, entry.cid, sizeof info->cid);
    info->cardinality = entry.cardinality;
    std::memcpy(info->category, entry.category, sizeof info->category);
    std::memcpy(info->name, entry.name, sizeof info->name);
    return kResultOk;
}

tresult CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (info == nullptr || index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = classes[static_cast<std::size_t>(index)].info;
    return kResultOk;
}

tresult CPluginFactory::createInstance(FIDString cid, FIDString iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    *object = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    for (const ClassEntry& entry : classes) {
        // The first entry with matching 16 bytes wins, so a class id registered twice always
        // creates through its earlier entry.
        if (std::memcmp(entry.info.cid, cid, sizeof entry.info.cid) != 0) continue;
        FUnknown* instance = entry.create(entry.context);
        // A create function that answers null is reported as kOutOfMemory.
        if (instance == nullptr) return kOutOfMemory;
        const tresult result = instance->queryInterface(iid, object);
        // The create function gives one reference and queryInterface adds one (1, then 2). This
        // release leaves the caller exactly the one in `object`, or destroys the instance when the
        // query failed.
        instance->release();
        if (result != kResultOk) {
            *object = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

void CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context)
{
    // A null create function is dropped without a word, so createInstance never calls through
    // null.
    if (create == nullptr) return;
    classes.push_back(ClassEntry{info, create, context});
}

}  // namespace gs::vst3
