#pragma once
// The plug-in factory of the VST 3 interface: what a host finds through GetPluginFactory. It
// describes the maker (PFactoryInfo) and the classes it can create (PClassInfo, PClassInfo2),
// and creates instances by class id. CPluginFactory keeps a table of registered classes.
//
// THREADS: the host's main thread (the module's one factory is made without a lock).

#include "platform/vst3/Unknown.h"

#include <vector>

namespace gs::vst3 {

struct PFactoryInfo {
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };

    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};
static_assert(sizeof(PFactoryInfo) == 452);

inline constexpr int32 kManyInstances = 0x7FFFFFFF;

struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};
static_assert(sizeof(PClassInfo) == 116);

struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};
static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // Creates an instance of class `cid` and stores its interface `iid` in `object`.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** object) = 0;

    static constexpr FUID iid = FUID::fromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;

    static constexpr FUID iid = FUID::fromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

protected:
    ~IPluginFactory2() = default;
};

// A class's create function: answers a new instance with one reference, or null.
using CreateFunction = FUnknown* (*)(void* context);

// A factory over a table of registered classes. Starts with one reference; deleted when the
// last is released. [the host's main thread]
class CPluginFactory : public IPluginFactory2 {
public:
    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory() = default;
    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    tresult queryInterface(const TUID iid, void** object) override;
    uint32 addRef() override;
    // At zero the count becomes -1000 and the factory is deleted.
    uint32 release() override;

    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    // Unknown class ids and interfaces the instance does not offer answer kNoInterface and
    // null; the instance then goes again.
    tresult createInstance(FIDString cid, FIDString iid, void** object) override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;

    // Adds a class; `context` goes to its create function.
    void registerClass(const PClassInfo2& info, CreateFunction create, void* context);

    int32 getRefCount() const noexcept { return refCount.load(); }

private:
    struct ClassEntry {
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };

    PFactoryInfo factoryInfo;
    std::vector<ClassEntry> classes;
    std::atomic<int32> refCount{1};
};

}  // namespace gs::vst3
