// The VST 3 factory and the plug-in class: the factory's and the class's descriptions, the
// create function, interface lookup and destruction.

#include "GS_VST3/GS_VST3_Processor.h"

#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Exception.h"
#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"

#include <cstring>
#include <memory>
#include <mutex>

using namespace gs::vst3;

namespace {

// The class id: twelve fixed bytes, then the product identifier's four characters.
constexpr unsigned char kClassId[16] = {0xD3, 0x9D, 0x5B, 0x69, 0xD6, 0xAF, 0x42, 0xFA,
                                        0x12, 0x34, 0x56, 0x78, 'n',  'l',  'Q',  'V'};

template <std::size_t N>
void copyText(char (&target)[N], const char* text)
{
    GS_STD::sprintf(target, "%s", text);
}

const PFactoryInfo& factoryInfo()
{
    static PFactoryInfo info;
    static std::once_flag built;
    std::call_once(built, [] {
        std::memset(&info, 0, sizeof info);
        copyText(info.vendor, "nolt");
        copyText(info.url, GS_ViewMan::makerWebSite());
        copyText(info.email, "mailto:support@nolt.example");
        info.flags = PFactoryInfo::kUnicode;
    });
    return info;
}

const PClassInfo2& classInfo()
{
    static PClassInfo2 info;
    static std::once_flag built;
    std::call_once(built, [] {
        std::memset(&info, 0, sizeof info);
        GS_STD::sprintf(info.version, "%d.%d.%d", 1, 0, 1);
        std::memcpy(info.cid, kClassId, sizeof info.cid);
        info.cardinality = kManyInstances;
        copyText(info.category, "Audio Module Class");
        copyText(info.name, "Quorivane");
        info.classFlags = 2;  // simple mode supported
        copyText(info.subCategories, "Fx|nolt");
        copyText(info.sdkVersion, "VST 3.7.0");
    });
    return info;
}

class ModuleFactory;
// Guards moduleFactory: a reference is added to the factory only while it cannot be going,
// since its last release takes the same lock from the count's fall to the pointer's clearing.
std::mutex factoryLock;
ModuleFactory* moduleFactory = nullptr;

// The module's one factory; when the host releases it for the last time the module forgets
// it, and the next GetPluginFactory makes a new one.
class ModuleFactory : public CPluginFactory {
public:
    using CPluginFactory::CPluginFactory;
    ~ModuleFactory() override
    {
        if (moduleFactory == this) moduleFactory = nullptr;
    }

    uint32 release() override
    {
        const std::lock_guard guard(factoryLock);
        return CPluginFactory::release();
    }
};

}  // namespace

GS_VST3_EXPORT IPluginFactory* GetPluginFactory()
{
    return GS_guardEntry<IPluginFactory*>("VST 3 GetPluginFactory", nullptr, []() -> IPluginFactory* {
        const std::lock_guard guard(factoryLock);
        if (moduleFactory != nullptr) {
            moduleFactory->addRef();
            return moduleFactory;
        }
        // Kept only once whole: a factory that failed half-made is not handed out later.
        auto factory = std::make_unique<ModuleFactory>(factoryInfo());
        factory->registerClass(classInfo(), &GS_VST3_Processor_nlQV::createInstance, nullptr);
        moduleFactory = factory.release();
        return moduleFactory;
    });
}

// --- the plug-in class -------------------------------------------------------------------------

GS_VST3_Processor::GS_VST3_Processor(std::uint32_t id, const GS_VST3_Construction& construction)
    : pluginID(id), makeEngine(construction.makeEngine)
{
}

GS_VST3_Processor::~GS_VST3_Processor()
{
    if (view != nullptr) {
        view->engineGone();
        view->release();
        view = nullptr;
    }
    // The host's last release ends here when it skipped terminate.
    GS_guardEntry("VST 3 release", 0, [&] {
        destroyEngine();
        return 0;
    });
    if (componentHandler != nullptr) {
        componentHandler->release();
        componentHandler = nullptr;
    }
}

void GS_VST3_Processor::destroyEngine()
{
    if (engine == nullptr) return;
    if (view != nullptr) view->engineGone();
    if (engine->getInstanceCount() == 1) engine->storeMidiSettings();
    engine->shutDown();
    delete engine;
    engine = nullptr;
}

tresult GS_VST3_Processor::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (answerInterface<IEditController>(iid, object, this)) return kResultOk;
    if (answerInterface<IMidiMapping>(iid, object, this)) return kResultOk;
    if (answerInterface<IUnitInfo>(iid, object, this)) return kResultOk;
    if (answerInterface<IAudioProcessor>(iid, object, this)) return kResultOk;
    if (answerInterface<IProcessContextRequirements>(iid, object, this)) return kResultOk;
    if (answerInterface<IComponent>(iid, object, this)) return kResultOk;
    if (answerInterface<IPluginBase>(iid, object, static_cast<IComponent*>(this))) return kResultOk;
    if (answerInterface<IConnectionPoint>(iid, object, this)) return kResultOk;
    return FObject::queryInterface(iid, object);
}

bool GS_VST3_Processor::isTypeOf(const char* className, bool askBaseClass) const
{
    if (className != nullptr && std::strcmp(className, "GS_VST3_Processor") == 0) return true;
    return askBaseClass && AudioEffect::isTypeOf(className, true);
}

GS_VST3_Processor_nlQV::GS_VST3_Processor_nlQV() : GS_VST3_Processor(kQuorivanePluginID) {}

GS_VST3_Processor_nlQV::~GS_VST3_Processor_nlQV() = default;

FUnknown* GS_VST3_Processor_nlQV::createInstance(void*)
{
    return GS_guardEntry<FUnknown*>("VST 3 createInstance", nullptr,
                                    [] { return static_cast<IAudioProcessor*>(new GS_VST3_Processor_nlQV()); });
}
