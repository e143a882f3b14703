// The VST 3 kit: interface ids as hosts compare them, reference counting, the memory stream,
// the factory's class table and the component base's busses and peer.

#include "platform/machine/WallClock.h"
#include "platform/vst3/Component.h"
#include "platform/vst3/EditController.h"
#include "platform/vst3/PluginFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace gs::vst3;

// Copies the 16 id bytes so `EXPECT_EQ` compares and prints them as a vector.
std::vector<unsigned char> bytesOf(const FUID& id)
{
    return std::vector<unsigned char>(id.bytes, id.bytes + 16);
}

// Guards the byte order of ids on Linux: each 32-bit word most significant byte first.
TEST(Vst3Kit, InterfaceIdsAreWordsBigEndian)
{
    // The expected bytes are given literally, so any change in word order shows as a mismatch.
    EXPECT_EQ(bytesOf(FUnknown::iid),
              (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}));
    EXPECT_EQ(bytesOf(IComponent::iid), (std::vector<unsigned char>{0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                                                    0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}));
    // `fromWords` builds an id from four 32-bit words; `matches` compares against raw 16-byte
    // data, and a null pointer matches nothing.
    EXPECT_TRUE(IEditController::iid.matches(FUID::fromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E).data()));
    EXPECT_FALSE(IEditController::iid.matches(IComponent::iid.data()));
    EXPECT_FALSE(IEditController::iid.matches(nullptr));
}

// Records into a caller-owned vector, which outlives the object, the reference count seen while
// the destructor runs.
class Counted : public FObject {
public:
    explicit Counted(std::vector<int32>& seen) : seen(seen) {}
    ~Counted() override
    {
        // The test below expects -1000 here rather than 0, which is the count `FObject` holds
        // during destruction.
        seen.push_back(getRefCount());
        // A release while being destroyed must not start a second destruction.
        release();
    }
    std::vector<int32>& seen;
};

// Worked count: `new` gives 1, `addRef` 2, `release` 1; a successful query adds one (2), a failed
// query nulls the out pointer without counting, and the last `release` reaches 0, so the
// destructor runs once.
TEST(Vst3Kit, ObjectsGoAtZeroAndOnlyOnce)
{
    std::vector<int32> seen;
    auto* object = new Counted(seen);
    EXPECT_EQ(object->addRef(), 2u);
    EXPECT_EQ(object->release(), 1u);
    void* unknown = nullptr;
    ASSERT_EQ(object->queryInterface(FUnknown::iid.data(), &unknown), kResultOk);
    EXPECT_EQ(unknown, object->unknown());
    EXPECT_EQ(object->getRefCount(), 2);
    object->release();
    EXPECT_EQ(object->queryInterface(IComponent::iid.data(), &unknown), kNoInterface);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(object->release(), 0u);
    EXPECT_EQ(seen, std::vector<int32>{-1000});
}

// Guards the memory stream's reads at and past its end, writes that grow it, and seeks that
// would leave it.
TEST(Vst3Kit, MemoryStreamReadsWritesAndSeeks)
{
    MemoryStream stream("abcdef", 6);
    char buffer[8] = {};
    int32 count = -1;
    EXPECT_EQ(stream.read(buffer, 4, &count), kResultOk);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // Only 2 of the 6 bytes remain after the first read; reading at the end then returns ok with
    // count 0.
    EXPECT_EQ(stream.read(buffer, 8, &count), kResultOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(stream.read(buffer, 8, &count), kResultOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(stream.read(buffer, -1, &count), kInvalidArgument);
    EXPECT_EQ(stream.read(nullptr, 1, &count), kInvalidArgument);

    int64 position = -1;
    struct Case {
        int64 offset;
        int32 mode;
        tresult result;
        int64 position;
    };
    // Worked seeks on 6 bytes: set 2 gives 2, cur -1 gives 1, end -2 gives 4. End -7 would reach
    // -1, cur INT64_MAX would overflow, and mode 9 is unknown; each of those is refused and the
    // position stays at 4.
    const Case seeks[] = {
        {2, IBStream::kIBSeekSet, kResultOk, 2},       {-1, IBStream::kIBSeekCur, kResultOk, 1},
        {-2, IBStream::kIBSeekEnd, kResultOk, 4},      {-7, IBStream::kIBSeekEnd, kInvalidArgument, 4},
        {INT64_MAX, IBStream::kIBSeekCur, kInvalidArgument, 4}, {0, 9, kInvalidArgument, 4},
    };
    for (const Case& c : seeks) {
        EXPECT_EQ(stream.seek(c.offset, c.mode, nullptr), c.result) << c.offset << "/" << c.mode;
        ASSERT_EQ(stream.tell(&position), kResultOk);
        EXPECT_EQ(position, c.position) << c.offset << "/" << c.mode;
    }
    char more[] = "XYZ";
    // Writing at 4 overwrites "ef" and adds one byte, giving 7.
    EXPECT_EQ(stream.write(more, 3, &count), kResultOk);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(stream.bytes().begin(), stream.bytes().end()), "abcdXYZ");
    // Seeking past the end succeeds, but a write there fails with `kOutOfMemory` and a count of 0.
    ASSERT_EQ(stream.seek(INT32_MAX, IBStream::kIBSeekSet, nullptr), kResultOk);
    EXPECT_EQ(stream.write(more, 3, &count), kOutOfMemory);
    EXPECT_EQ(count, 0);
}

// A creator that yields no object, used to show how the factory treats a null result.
FUnknown* makeNothing(void*)
{
    return nullptr;
}

// The context pointer passed at registration is the `seen` vector.
FUnknown* makeCounted(void* seen)
{
    return (new Counted(*static_cast<std::vector<int32>*>(seen)))->unknown();
}

// Registering the `broken` id a second time with a null creator leaves the count at 2.
TEST(Vst3Kit, FactoryCreatesRegisteredClasses)
{
    PFactoryInfo info{};
    std::strcpy(info.vendor, "maker");
    auto* factory = new CPluginFactory(info);
    std::vector<int32> seen;
    PClassInfo2 counted{};
    std::memcpy(counted.cid, FUID::fromWords(1, 2, 3, 4).data(), 16);
    std::strcpy(counted.name, "Counted");
    PClassInfo2 broken{};
    std::memcpy(broken.cid, FUID::fromWords(5, 6, 7, 8).data(), 16);
    factory->registerClass(counted, &makeCounted, &seen);
    factory->registerClass(broken, &makeNothing, nullptr);
    factory->registerClass(broken, nullptr, nullptr);
    EXPECT_EQ(factory->countClasses(), 2);

    void* object = nullptr;
    // The instance comes back holding one reference, so a single `release` reaches 0 and destroys
    // it.
    ASSERT_EQ(factory->createInstance(counted.cid, FUnknown::iid.data(), &object), kResultOk);
    EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 0u);
    EXPECT_EQ(seen.size(), 1u);
    // An interface the instance lacks: the instance goes at once.
    EXPECT_EQ(factory->createInstance(counted.cid, IComponent::iid.data(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(seen.size(), 2u);
    // A creator returning null gives `kOutOfMemory`; a null class id or a null out pointer give
    // `kInvalidArgument`.
    EXPECT_EQ(factory->createInstance(broken.cid, FUnknown::iid.data(), &object), kOutOfMemory);
    EXPECT_EQ(factory->createInstance(nullptr, FUnknown::iid.data(), &object), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(counted.cid, FUnknown::iid.data(), nullptr), kInvalidArgument);
    EXPECT_EQ(factory->release(), 0u);
}

// `connect` takes a reference on the peer (1 to 2). A second connect, or disconnecting an object
// that is not the peer, gives `kResultFalse`.
TEST(Vst3Kit, ComponentKeepsOnePeerAndItsBusses)
{
    auto* effect = new AudioEffect();
    auto* peer = new AudioEffect();
    EXPECT_EQ(effect->connect(peer), kResultOk);
    EXPECT_EQ(peer->getRefCount(), 2);
    EXPECT_EQ(effect->connect(peer), kResultFalse);
    EXPECT_EQ(effect->disconnect(effect), kResultFalse);
    EXPECT_EQ(effect->disconnect(peer), kResultOk);
    EXPECT_EQ(peer->getRefCount(), 1);
    EXPECT_EQ(effect->connect(nullptr), kInvalidArgument);

    effect->addAudioInput(u"In", SpeakerArr::kEightSpeakers);
    // The output is added with flags 0, which `getBusInfo` then reports.
    effect->addAudioOutput(u"Out", SpeakerArr::kMono, kMain, 0);
    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 8);
    ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(info.flags, 0u);
    // Media type 7 and direction 5 are out of range, and there is no output bus at index 1.
    EXPECT_EQ(effect->getBusInfo(7, kInput, 0, info), kInvalidArgument);
    EXPECT_EQ(effect->getBusCount(kAudio, 5), 0);
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(effect->getBusArrangement(kInput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kEightSpeakers);
    EXPECT_EQ(effect->getBusArrangement(kOutput, 1, arrangement), kInvalidArgument);

    // The component's context is counted from initialize to terminate.
    EXPECT_EQ(effect->initialize(peer->unknown()), kResultOk);
    // `initialize` holds a reference on the context, and `terminate` drops it; after `terminate`
    // no audio input bus remains.
    EXPECT_EQ(peer->getRefCount(), 2);
    EXPECT_EQ(effect->initialize(peer->unknown()), kResultFalse);
    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(peer->getRefCount(), 1);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
    effect->release();
    peer->release();
}

TEST(Vst3Kit, WallClockCanBeReplaced)
{
    // Replaces the wall clock; `nullptr` then restores the real one, checked only against a fixed
    // lower bound.
    gs::plat::setWallClockSource([]() noexcept -> std::int64_t { return 42; });
    EXPECT_EQ(gs::plat::wallClockSeconds(), 42);
    gs::plat::setWallClockSource(nullptr);
    EXPECT_GT(gs::plat::wallClockSeconds(), 1'600'000'000);
}

}  // namespace
