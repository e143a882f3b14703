// The factory and the plug-in class: descriptions, the create function, interface lookup,
// reference counting and teardown.

#include "GS_VST3/GS_VST3_Processor.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/GlimmersetFrame/LearnedAssignment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using namespace gs::vst3;
using gs::test::captureLog;
using gs::test::Vst3Rig;

constexpr unsigned char kClassId[16] = {0xD3, 0x9D, 0x5B, 0x69, 0xD6, 0xAF, 0x42, 0xFA,
                                        0x12, 0x34, 0x56, 0x78, 'n',  'l',  'Q',  'V'};

GS_VST3_Processor* asProcessor(void* component)
{
    return static_cast<GS_VST3_Processor*>(static_cast<IComponent*>(component));
}

std::filesystem::path midiAssignFile()
{
    return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "nolt" / "com.nolt.Quorivane.midiassign.txt";
}

TEST(Vst3Factory, DescribesTheMakerAndItsOneClass)
{
    IPluginFactory* factory = GetPluginFactory();
    ASSERT_NE(factory, nullptr);

    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "nolt");
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(std::strncmp(info.email, "mailto:", 7), 0);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);

    ASSERT_EQ(factory->countClasses(), 1);
    void* object = nullptr;
    ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid.data(), &object), kResultOk);
    auto* factory2 = static_cast<IPluginFactory2*>(object);
    PClassInfo2 classInfo;
    std::memset(&classInfo, 0x5A, sizeof classInfo);
    ASSERT_EQ(factory2->getClassInfo2(0, &classInfo), kResultOk);
    EXPECT_EQ(std::memcmp(classInfo.cid, kClassId, 16), 0);
    EXPECT_EQ(classInfo.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(classInfo.category, "Audio Module Class");
    EXPECT_STREQ(classInfo.name, "Quorivane");
    EXPECT_EQ(classInfo.classFlags, 2u);
    EXPECT_STREQ(classInfo.subCategories, "Fx|nolt");
    EXPECT_STREQ(classInfo.vendor, "");
    EXPECT_STREQ(classInfo.version, "1.0.1");
    EXPECT_STREQ(classInfo.sdkVersion, "VST 3.7.0");
    // Every byte the description does not use is zero.
    EXPECT_EQ(classInfo.name[sizeof classInfo.name - 1], 0);
    EXPECT_EQ(classInfo.sdkVersion[sizeof classInfo.sdkVersion - 1], 0);
    factory2->release();

    PClassInfo narrowInfo{};
    ASSERT_EQ(factory->getClassInfo(0, &narrowInfo), kResultOk);
    EXPECT_EQ(std::memcmp(narrowInfo.cid, kClassId, 16), 0);
    EXPECT_STREQ(narrowInfo.name, "Quorivane");
    EXPECT_EQ(factory->getClassInfo(1, &narrowInfo), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(-1, &narrowInfo), kInvalidArgument);

    // The same factory again, one reference more; it goes with its last reference and the
    // next call makes a new one.
    IPluginFactory* again = GetPluginFactory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(static_cast<CPluginFactory*>(again)->getRefCount(), 2);
    EXPECT_EQ(again->release(), 1u);
    EXPECT_EQ(factory->release(), 0u);
    IPluginFactory* fresh = GetPluginFactory();
    EXPECT_EQ(static_cast<CPluginFactory*>(fresh)->getRefCount(), 1);
    fresh->release();
}

TEST(Vst3Factory, CreatesInstancesByClassAndInterface)
{
    IPluginFactory* factory = GetPluginFactory();
    void* object = reinterpret_cast<void*>(1);
    captureLog([&] {
        ASSERT_EQ(factory->createInstance(reinterpret_cast<const char*>(kClassId), IComponent::iid.data(), &object),
                  kResultOk);
    });
    ASSERT_NE(object, nullptr);
    GS_VST3_Processor* processor = asProcessor(object);
    EXPECT_EQ(processor->getRefCount(), 1);
    EXPECT_EQ(processor->getEngine(), nullptr);
    captureLog([&] { processor->release(); });

    // A class id or an interface the factory does not know: nothing, and no instance left.
    unsigned char otherClass[16];
    std::memcpy(otherClass, kClassId, 16);
    otherClass[15] = 'X';
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance(reinterpret_cast<const char*>(otherClass), IComponent::iid.data(), &object),
              kNoInterface);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    captureLog([&] {
        EXPECT_EQ(factory->createInstance(reinterpret_cast<const char*>(kClassId), IPlugView::iid.data(), &object),
                  kNoInterface);
    });
    EXPECT_EQ(object, nullptr);
    factory->release();
}

// Every interface of the one object, and the ids that stand for the object itself.
TEST(Vst3Processor, AnswersEachInterfaceOnTheSameObject)
{
    auto* processor = static_cast<GS_VST3_Processor*>(
        static_cast<IAudioProcessor*>(GS_VST3_Processor_nlQV::createInstance(nullptr)));
    struct Case {
        const char* name;
        const FUID& iid;
        void* expected;
    };
    const Case cases[] = {
        {"IEditController", IEditController::iid, static_cast<IEditController*>(processor)},
        {"IMidiMapping", IMidiMapping::iid, static_cast<IMidiMapping*>(processor)},
        {"IUnitInfo", IUnitInfo::iid, static_cast<IUnitInfo*>(processor)},
        {"IAudioProcessor", IAudioProcessor::iid, static_cast<IAudioProcessor*>(processor)},
        {"IProcessContextRequirements", IProcessContextRequirements::iid,
         static_cast<IProcessContextRequirements*>(processor)},
        {"IComponent", IComponent::iid, static_cast<IComponent*>(processor)},
        {"IPluginBase", IPluginBase::iid, static_cast<IPluginBase*>(static_cast<IComponent*>(processor))},
        {"IConnectionPoint", IConnectionPoint::iid, static_cast<IConnectionPoint*>(processor)},
        {"FUnknown", FUnknown::iid, processor->unknown()},
        {"IDependent", IDependent::iid, processor->unknown()},
        {"FObject", FObject::iid, processor->unknown()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* object = nullptr;
        ASSERT_EQ(processor->queryInterface(c.iid.data(), &object), kResultOk);
        EXPECT_EQ(object, c.expected);
        EXPECT_EQ(processor->getRefCount(), 2);
        processor->release();
    }
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(processor->queryInterface(IPlugView::iid.data(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(processor->getRefCount(), 1);

    EXPECT_STREQ(processor->isA(), "GS_VST3_Processor");
    for (const char* name : {"GS_VST3_Processor", "AudioEffect", "Component", "ComponentBase", "FObject"}) {
        EXPECT_TRUE(processor->isA(name)) << name;
    }
    EXPECT_FALSE(processor->isTypeOf("AudioEffect", false));
    EXPECT_FALSE(processor->isA("Parameter"));
    captureLog([&] { processor->release(); });
}

TEST(Vst3Processor, DestroyingAnUninitialisedInstanceTouchesNoEngine)
{
    FUnknown* unknown = GS_VST3_Processor_nlQV::createInstance(nullptr);
    const std::string log = captureLog([&] { unknown->release(); });
    EXPECT_EQ(log.find("midiAssign"), std::string::npos) << log;
    EXPECT_EQ(log.find("AudioMan"), std::string::npos) << log;
}

// Only the last instance of the product stores the MIDI settings, through terminate or,
// without it, through the destructor; and only what changed (a file that already holds the
// settings is left alone).
TEST(Vst3Processor, LastInstanceStoresTheMidiSettings)
{
    std::filesystem::create_directories(midiAssignFile().parent_path());
    gs::test::writeFile(midiAssignFile(), "// an older map\n");
    auto first = std::make_unique<Vst3Rig>();
    auto second = std::make_unique<Vst3Rig>();
    std::filesystem::remove(midiAssignFile());
    gs::test::learnAssignment(second->engine(), 7);
    std::string log = captureLog([&] { first->processor().terminate(); });
    EXPECT_EQ(log.find("WRITING midiAssignFile"), std::string::npos) << log;
    EXPECT_EQ(first->processor().getEngine(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(midiAssignFile()));
    log = captureLog([&] { second->processor().terminate(); });
    EXPECT_NE(log.find("WRITING midiAssignFile"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(midiAssignFile()));
    first.reset();
    second.reset();

    // Unchanged settings, but the file is gone: nothing to store.
    std::filesystem::remove(midiAssignFile());
    FUnknown* unknown = nullptr;
    captureLog([&] {
        unknown = GS_VST3_Processor_nlQV::createInstance(nullptr);
        static_cast<IComponent*>(static_cast<GS_VST3_Processor*>(static_cast<IAudioProcessor*>(unknown)))
            ->initialize(nullptr);
    });
    log = captureLog([&] { unknown->release(); });
    EXPECT_EQ(log.find("WRITING midiAssignFile"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(midiAssignFile()));
}

}  // namespace
