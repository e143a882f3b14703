// The built plug-in as a Linux host sees it: the bundle's shared object loaded with dlopen,
// its entries found by their C names, and the host's call sequences played by the test host
// (tools/vst3host): factory, initialise, busses, set-up, blocks with parameter changes,
// events and transport, restarts, and the state through streams read in small pieces.

#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/PluginModule.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace gs::vst3;
using namespace gs::vst3host;

// Loads the built bundle in two ways and drives it as a host would. The first test opens the
// shared object itself with dlopen and looks up its C entry points and its factory by name. The
// fixture tests go through PluginModule, which each SetUp requires to have loaded, and
// PluginInstance, which builds the component and controller from the factory with the test's
// HostApplication as context. A ComponentHandler records the restarts the plug-in asks for, while
// ParameterChanges, EventList and StateStream carry each call's input. Instances live inside a
// single test, so no plug-in state passes from one test to the next.
TEST(Vst3Host, TheBundleExportsItsEntriesByName)
{
    const std::filesystem::path library = PluginModule::libraryPath(GS_VST3_BUNDLE);
    EXPECT_EQ(library.filename(), "Quorivane.so");
    EXPECT_EQ(library.parent_path().filename(), "x86_64-linux");
    // RTLD_NODELETE keeps the object mapped after the dlclose below, so code the library left
    // registered cannot be unmapped under the process.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char* entry : {"GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit"}) {
        EXPECT_NE(dlsym(handle, entry), nullptr) << entry;
    }
    // The framework inside stays inside.
    EXPECT_EQ(dlsym(handle, "_ZN11GS_AudioMan6renderEv"), nullptr);

    using GetFactory = IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
    IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    // A second call must return the same shared factory; the two releases below show that each
    // call added one reference, since the count falls to 1 and then 0.
    EXPECT_EQ(getFactory(), factory);
    PFactoryInfo info{};
    EXPECT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "nolt");
    EXPECT_EQ(factory->release(), 1u);
    EXPECT_EQ(factory->release(), 0u);
    dlclose(handle);
}

class Vst3HostSequence : public testing::Test {
protected:
    // A bundle that failed to load stops every fixture test here, with the loader's reason, before
    // any of them touches the factory.
    void SetUp() override { ASSERT_TRUE(module.loaded()) << module.error(); }

    PluginModule module{std::filesystem::path(GS_VST3_BUNDLE)};
    Owned<HostApplication> host{new HostApplication(u"Glimmerset test host")};
    Owned<ComponentHandler> handler{new ComponentHandler()};
};

TEST_F(Vst3HostSequence, FactoryOffersTheEffectClass)
{
    IPluginFactory* factory = module.getFactory();
    ASSERT_EQ(factory->countClasses(), 1);
    const Owned<IPluginFactory2> factory2 = queryInterface<IPluginFactory2>(factory);
    ASSERT_TRUE(factory2);
    PClassInfo2 info{};
    ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
    EXPECT_STREQ(info.name, "Quorivane");
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.subCategories, "Fx|nolt");
    EXPECT_STREQ(info.version, "1.0.1");
}

TEST_F(Vst3HostSequence, InitialiseDeclareSetUpAndProcess)
{
    PluginInstance plugin(module.getFactory(), host->unknown());
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    IComponent* component = plugin.getComponent();
    IEditController* controller = plugin.getController();
    // One object: the controller is the component.
    EXPECT_EQ(queryInterface<FUnknown>(component).get(), queryInterface<FUnknown>(controller).get());
    EXPECT_EQ(controller->setComponentHandler(handler.get()), kResultOk);

    BusInfo bus{};
    ASSERT_EQ(component->getBusInfo(kAudio, kOutput, 0, bus), kResultTrue);
    EXPECT_EQ(asciiText(bus.name), "Audio Output");
    EXPECT_EQ(bus.channelCount, 2);
    ASSERT_EQ(component->getBusInfo(kEvent, kInput, 0, bus), kResultTrue);
    EXPECT_EQ(bus.channelCount, 16);
    // Arguments are the sample rate, the largest block size in samples and the process mode; a
    // false result carries its reason in error().
    ASSERT_TRUE(plugin.prepare(44100.0, 256, kRealtime)) << plugin.error();
    EXPECT_EQ(plugin.getProcessor()->getTailSamples(), kInfiniteTail);

    const std::optional<ParamID> feedback = plugin.findParameter(u"Feedback");
    ASSERT_TRUE(feedback);
    const Owned<ParameterChanges> changes(new ParameterChanges());
    const Owned<ParameterChanges> outChanges(new ParameterChanges());
    const Owned<EventList> events(new EventList());
    changes->add(*feedback, 0, 0.8);
    changes->add(400001, 0, 2.0 / 127.0);  // program 2
    Event note = EventList::noteOn(0, 0, 60, 1.0f);
    events->addEvent(note);
    ProcessContext context{};
    context.state = ProcessContext::kPlaying;
    context.tempo = 128.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    std::vector<float> inLeft(256, 0.0f), inRight(256, 0.0f), outLeft(256), outRight(256);
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    inLeft[0] = inRight[0] = 1.0f;
    double energy = 0.0;
    for (int b = 0; b < 60; ++b) {
        // Block start in seconds times beats per second gives quarter notes: block 1 is 256/44100
        // ≈ 0.0058 s, and at 128/60 ≈ 2.13 beats per second that is ≈ 0.0124.
        context.projectTimeMusic = b * 256.0 / 44100.0 * 128.0 / 60.0;
        ASSERT_EQ(plugin.process(inputs, 2, outputs, 2, 256, &context, changes.get(), events.get(), outChanges.get()),
                  kResultOk);
        // Changes and events are cleared after the first block, and the impulse is zeroed, so they
        // reach the plug-in exactly once.
        changes->clear();
        events->clear();
        inLeft[0] = inRight[0] = 0.0f;
        // Skipping blocks 0 to 20 starts the measure 21 × 256 = 5376 samples (≈ 0.12 s) after the
        // impulse, so only the tail counts.
        if (b > 20) {
            for (float s : outLeft) energy += static_cast<double>(s) * s;
        }
    }
    // The reverb's tail, long after the impulse.
    EXPECT_GT(energy, 1e-6);
    EXPECT_NEAR(controller->getParamNormalized(*feedback), 0.8, 1e-6);
    ASSERT_FALSE(handler->restarts.empty());
    EXPECT_EQ(handler->restarts.front(), kParamValuesChanged | kParamTitlesChanged);
    // The controller must report the same normalized value that the processor received in the
    // first block.
    EXPECT_NEAR(controller->getParamNormalized(400001), 2.0 / 127.0, 1e-9);
}

TEST_F(Vst3HostSequence, StateThroughStreamsReadInSmallPieces)
{
    std::vector<char> saved;
    std::optional<ParamID> feedback;
    {
        PluginInstance source(module.getFactory(), host->unknown());
        ASSERT_TRUE(source.ok()) << source.error();
        feedback = source.findParameter(u"Feedback");
        ASSERT_TRUE(feedback);
        source.getController()->setParamNormalized(*feedback, 0.42);
        const std::optional<std::vector<char>> state = source.saveState();
        ASSERT_TRUE(state);
        saved = *state;
    }
    // The first four bytes come before the text; byte 3 lies inside them and is the one damaged
    // below.
    ASSERT_GT(saved.size(), 9u);
    EXPECT_EQ(std::string(saved.begin() + 4, saved.begin() + 9), "#pgm=");

    PluginInstance target(module.getFactory(), host->unknown());
    ASSERT_TRUE(target.ok()) << target.error();
    // With pieces of 5 bytes, a 100-byte state needs at least 20 reads, and the check below
    // requires more reads than that count.
    const Owned<StateStream> stream(new StateStream(saved.data(), static_cast<int32>(saved.size()), 5));
    // The restored program name comes from this path: the file is Plate.vstpreset, and the first
    // line of the state saved afterwards reads "#pgm=Plate".
    stream->attach({{"StateType", u"Project"}, {"FilePathString", u"/music/Presets/Plate.vstpreset"}});
    ASSERT_EQ(target.getComponent()->setState(stream.get()), kResultOk);
    EXPECT_GT(stream->readCalls, static_cast<int32>(saved.size() / 5));
    EXPECT_NEAR(target.getController()->getParamNormalized(*feedback), 0.42, 1e-6);
    const std::optional<std::vector<char>> restored = target.saveState();
    ASSERT_TRUE(restored);
    const std::string text(restored->begin() + 4, restored->end());
    EXPECT_EQ(text.substr(0, text.find('\n')), "#pgm=Plate");

    // The controller's own setState reads the same stream layout, a byte at a time.
    const Owned<StateStream> again(new StateStream(saved.data(), static_cast<int32>(saved.size()), 1));
    EXPECT_EQ(target.getController()->setState(again.get()), kResultOk);
    EXPECT_NEAR(target.getController()->getParamNormalized(*feedback), 0.42, 1e-6);

    // A damaged length is refused, and the instance keeps its state.
    std::vector<char> damaged = saved;
    // This turns the stored length into one larger than the stream, so the component must refuse
    // the state and leave 0.42 in place.
    damaged[3] = 0x7F;
    const Owned<StateStream> bad(new StateStream(damaged.data(), static_cast<int32>(damaged.size()), 5));
    EXPECT_EQ(target.getComponent()->setState(bad.get()), kInvalidArgument);
    EXPECT_NEAR(target.getController()->getParamNormalized(*feedback), 0.42, 1e-6);
}

}  // namespace
