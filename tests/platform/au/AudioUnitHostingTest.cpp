// The hosting side of the Audio Unit kit: components and instances, unit calls through both
// ways in, parameter and event listeners on virtual time (sender exclusion, merging within
// the notification interval, removal and disposal dropping what is queued), property
// listeners removed by their reference, and the registry of editor view factories.

#include "platform/au/AUEffectBase.h"
#include "platform/au/AUHosting.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gs::auk {
namespace {

using gs::plat::RunLoop;
namespace ManualClock = gs::plat::ManualClock;

// Drives a registered effect class through the hosting calls on virtual time. SetUp starts the
// manual clock at 1000 ms, registers the factory-based component and makes one instance per test.
// Tests then attach Ear objects as listeners, change parameters or properties, and run the loop to
// chosen times to see what was delivered. Ears live in the fixture's vector, so TearDown can
// dispose any listener still set before it disposes the unit, runs the loop's leftovers and
// uninstalls the clock. Row-driven tests create and dispose their own listeners in each row, so
// nothing queued in one row reaches the next. kMs turns milliseconds into the clock's nanoseconds.
constexpr std::uint64_t kMs = 1'000'000;
constexpr AudioUnitPropertyID kPrivateValue = 200000;  // a 4-byte value the unit announces when set

// An effect with three global parameters (ids 0, 12 and 10012) and one private property.
class HostedEffect : public AUEffectBase {
public:
    // Only the ids given a value here exist on the global element; the first test expects id 13 to
    // be refused with kAudioUnitErr_InvalidParameter.
    explicit HostedEffect(AudioComponentInstance instance) : AUEffectBase(instance)
    {
        CreateElements();
        for (const AudioUnitParameterID id : {0u, 12u, 10012u}) GlobalElement()->SetParameter(id, 0.0f);
    }
    // Answers the private property itself as a float-sized, writable value and hands every other
    // id to the base class; hosts see size 4 and writable 1 through AudioUnitGetPropertyInfo.
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32& size,
                             bool& writable) override
    {
        if (id != kPrivateValue) return AUEffectBase::GetPropertyInfo(id, scope, element, size, writable);
        size = sizeof(float);
        writable = true;
        return noErr;
    }
    // Writes the stored float straight into data, so the caller must give room for at least a
    // float.
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data) override
    {
        if (id != kPrivateValue) return AUEffectBase::GetProperty(id, scope, element, data);
        *static_cast<float*>(data) = privateValue;
        return noErr;
    }
    // Any size other than a float is refused with kAudio_ParamError before anything is stored;
    // other ids go to the base class.
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                         UInt32 size) override
    {
        if (id != kPrivateValue) return AUEffectBase::SetProperty(id, scope, element, data, size);
        if (size != sizeof(float)) return kAudio_ParamError;
        privateValue = *static_cast<const float*>(data);
        return noErr;
    }
    // Renders nothing and reports success; no test here processes audio.
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList&, AudioBufferList&, UInt32) override
    {
        return noErr;
    }
    // Starts at 0 and holds the last float set through the private property.
    float privateValue = 0.0f;
};

// Constructs in place into storage the kit provides; that storage must have the size and alignment
// given in kHostedClass.
ComponentBase* constructHostedEffect(void* memory, AudioComponentInstance instance)
{
    return new (memory) HostedEffect(instance);
}

// Gives the kit the unit kind, the size and alignment to reserve per instance, and the constructor
// to run in that storage.
const UnitClass kHostedClass{UnitKind::Effect, sizeof(HostedEffect), alignof(HostedEffect), &constructHostedEffect};

// The description is ignored: each component registered with this factory makes HostedEffect
// records.
AudioComponentPlugInInterface* hostedFactory(const AudioComponentDescription*)
{
    return NewPlugInRecord(kHostedClass);
}

// The entry-point way in: forwards the call parameters and the instance's storage to
// ComponentEntry with the same class, so both ways make the same unit.
OSStatus hostedEntry(ComponentParameters* params, void* storage)
{
    return ComponentEntry(kHostedClass, params, storage);
}

// The two descriptions differ only in subtype, so a lookup's result tells which registration it
// found.
const AudioComponentDescription kFactoryDescription{kAudioUnitType_Effect, fourCharCode("hfac"), fourCharCode("Test"), 0, 0};
const AudioComponentDescription kEntryDescription{kAudioUnitType_Effect, fourCharCode("hent"), fourCharCode("Test"), 0, 0};

// What a listener heard, in order.
struct Heard {
    // The reference the parameter or event type was registered under, as the callback passes it
    // back.
    void* object;
    UInt32 type;  // the event type; parameter listeners hear value changes only
    // The parameter id, or the property id for a property change event.
    AudioUnitParameterID id;
    float value;
};

// Collects the deliveries to one listener in order and can run a hook from inside the first of
// them.
struct Ear {
    std::vector<Heard> heard;
    // Null when no listener was made or it was disposed; TearDown skips null ones, so a test that
    // disposes a listener must null this.
    AUParameterListenerRef listener = nullptr;
    // Run from inside a delivery, once.
    std::function<void()> onFirstDelivery;

    // Parameter listener callbacks carry no event type, so each one is recorded as a value change.
    static void parameter(void* refCon, void* object, const AudioUnitParameter* p, AudioUnitParameterValue value)
    {
        static_cast<Ear*>(refCon)->hear({object, kAudioUnitEvent_ParameterValueChange, p->mParameterID, value});
    }
    // The argument is a union: property events carry a property id and the others a parameter id,
    // so the member read follows the event type. The time argument is not used.
    static void event(void* refCon, void* object, const AudioUnitEvent* e, UInt64, AudioUnitParameterValue value)
    {
        const AudioUnitParameterID id = e->mEventType == kAudioUnitEvent_PropertyChange
                                            ? e->mArgument.mProperty.mPropertyID
                                            : e->mArgument.mParameter.mParameterID;
        static_cast<Ear*>(refCon)->hear({object, e->mEventType, id, value});
    }
    // The delivery is recorded before the hook runs, and exchange clears the hook before calling
    // it, so it runs once even if it triggers another delivery to this ear.
    void hear(const Heard& h)
    {
        heard.push_back(h);
        if (onFirstDelivery) std::exchange(onFirstDelivery, nullptr)();
    }
    // Only the delivered values, in delivery order, for comparison against a row's expected list.
    std::vector<float> values() const
    {
        std::vector<float> out;
        for (const Heard& h : heard) out.push_back(h.value);
        return out;
    }
};

class AudioUnitHostingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Virtual time starts at 1000 ms and moves only as the loop is run to a later time.
        ManualClock::install(1000 * kMs);
        // The test thread's loop: listeners are created on it, so their deliveries run only while
        // this thread runs it.
        loop = RunLoop::current();
        // Registered through the factory way in, with version 0x10000; the entry-point way in is
        // registered by the tests that need it.
        AudioComponent component = AudioComponentRegister(&kFactoryDescription, "Test: Hosted", 0x10000, &hostedFactory);
        ASSERT_NE(component, nullptr);
        ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    }
    void TearDown() override
    {
        // Listeners still set are disposed before the unit and before the ears are destroyed with
        // the fixture, so no queued delivery can reach a freed Ear.
        for (const auto& ear : ears) {
            if (ear->listener != nullptr) AUListenerDispose(ear->listener);
        }
        AudioComponentInstanceDispose(unit);
        loop->runPending();  // what a disposal left to the loop
        // Uninstalled last, after the loop has run the work that may still read the clock.
        ManualClock::uninstall();
    }

    // Global scope, element 0, on this fixture's current unit.
    AudioUnitParameter parameter(AudioUnitParameterID id) const { return {unit, id, kAudioUnitScope_Global, 0}; }

    // A new ear with a parameter listener (or an event listener), owned by the fixture so that
    // a failing assertion never leaves a listener pointing at a dead ear.
    Ear& listen(float interval = 0.1f)
    {
        Ear& ear = *ears.emplace_back(std::make_unique<Ear>());
        // EXPECT rather than ASSERT, since a function returning a reference cannot use ASSERT; on
        // failure the listener stays null and later calls on it fail.
        EXPECT_EQ(AUListenerCreate(&Ear::parameter, &ear, loop.get(), nullptr, interval, &ear.listener), noErr);
        return ear;
    }
    // Same as listen, but an event listener with 0.1 s for both of its time values, so deliveries
    // are due 100 ms after a change.
    Ear& listenToEvents()
    {
        Ear& ear = *ears.emplace_back(std::make_unique<Ear>());
        EXPECT_EQ(AUEventListenerCreate(&Ear::event, &ear, loop.get(), nullptr, 0.1f, 0.1f, &ear.listener), noErr);
        return ear;
    }
    // Nulls the handle so TearDown does not dispose it a second time.
    static void dispose(Ear& ear)
    {
        EXPECT_EQ(AUListenerDispose(ear.listener), noErr);
        ear.listener = nullptr;
    }
    // Runs this thread's loop until now plus the given nanoseconds, firing whatever falls due up
    // to then.
    void advance(std::uint64_t nanoseconds) { loop->runUntil(ManualClock::now() + nanoseconds); }

    std::shared_ptr<RunLoop> loop;
    AudioUnit unit = nullptr;
    std::vector<std::unique_ptr<Ear>> ears;
};

TEST_F(AudioUnitHostingTest, ComponentsAreFoundByDescriptionAndMadeThroughEitherWayIn)
{
    AudioComponent byEntry = AudioComponentRegisterEntry(&kEntryDescription, "Test: Entry", 7, &hostedEntry);
    ASSERT_NE(byEntry, nullptr);
    // Registering the same description again gives back the same component; its name and version
    // stay those of the first registration, as the checks below show.
    EXPECT_EQ(AudioComponentRegisterEntry(&kEntryDescription, "again", 8, &hostedEntry), byEntry);
    // A registration without a factory is refused.
    EXPECT_EQ(AudioComponentRegister(&kEntryDescription, "none", 1, nullptr), nullptr);

    // Each row: what is looked for -> the subtype found first (0: none).
    const struct {
        AudioComponentDescription wanted;
        OSType found;
    } lookups[] = {
        {{kAudioUnitType_Effect, fourCharCode("hent"), fourCharCode("Test"), 0, 0}, fourCharCode("hent")},
        {{0, fourCharCode("hfac"), 0, 0, 0}, fourCharCode("hfac")},
        {{kAudioUnitType_Effect, fourCharCode("hent"), fourCharCode("Else"), 0, 0}, 0},
        {{kAudioUnitType_MusicDevice, 0, 0, 0, 0}, 0},
    };
    for (const auto& row : lookups) {
        // A null first argument searches from the first registered component.
        AudioComponent component = AudioComponentFindNext(nullptr, &row.wanted);
        AudioComponentDescription description{};
        // The third row differs from the entry registration only in manufacturer, and no music
        // device was registered, so both find nothing.
        if (row.found == 0) {
            EXPECT_EQ(component, nullptr);
            continue;
        }
        // The second row leaves type and manufacturer at 0, which match anything: the subtype
        // alone finds the factory registration.
        ASSERT_EQ(AudioComponentGetDescription(component, &description), noErr);
        EXPECT_EQ(description.componentSubType, row.found);
        // Searching on from the found component gives nothing, since each description was
        // registered once.
        EXPECT_EQ(AudioComponentFindNext(component, &row.wanted), nullptr) << "one component per description";
    }
    UInt32 version = 0;
    // 7 from the first registration, not the 8 of the repeat.
    EXPECT_EQ(AudioComponentGetVersion(byEntry, &version), noErr);
    EXPECT_EQ(version, 7u);
    CFStringRef name = nullptr;
    // The copied name belongs to the caller and is released below.
    ASSERT_EQ(AudioComponentCopyName(byEntry, &name), noErr);
    // 32 bytes hold "Test: Entry" and its terminator.
    char text[32] = {};
    EXPECT_TRUE(gs::plat::CFStringGetCString(name, text, sizeof text, gs::plat::kCFStringEncodingUTF8));
    EXPECT_STREQ(text, "Test: Entry");
    gs::plat::CFRelease(name);

    // The same unit calls work on an instance of either way in.
    AudioUnit entryUnit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(byEntry, &entryUnit), noErr);
    EXPECT_EQ(AudioComponentInstanceGetComponent(entryUnit), byEntry);
    // The fixture's unit came through the factory, this one through the entry point; every call
    // below must behave alike on both.
    for (AudioUnit u : {unit, entryUnit}) {
        UInt32 size = 0;
        Boolean writable = 0;
        // Size 4 and writable come from HostedEffect's own answer for the private property.
        ASSERT_EQ(AudioUnitGetPropertyInfo(u, kPrivateValue, kAudioUnitScope_Global, 0, &size, &writable), noErr);
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(writable, 1);
        const float written = 0.75f;
        EXPECT_EQ(AudioUnitSetProperty(u, kPrivateValue, kAudioUnitScope_Global, 0, &written, 4), noErr);
        float read = 0.0f;
        // The size is given as the room in read, a single float.
        size = 4;
        EXPECT_EQ(AudioUnitGetProperty(u, kPrivateValue, kAudioUnitScope_Global, 0, &read, &size), noErr);
        EXPECT_EQ(read, 0.75f);
        EXPECT_EQ(AudioUnitSetParameter(u, 12, kAudioUnitScope_Global, 0, 0.25f, 0), noErr);
        float value = 0.0f;
        EXPECT_EQ(AudioUnitGetParameter(u, 12, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_EQ(value, 0.25f);
        // Id 13 was never given a value in the constructor, so it does not exist.
        EXPECT_EQ(AudioUnitGetParameter(u, 13, kAudioUnitScope_Global, 0, &value), kAudioUnitErr_InvalidParameter);
        EXPECT_EQ(AudioUnitInitialize(u), noErr);
        EXPECT_EQ(AudioUnitUninitialize(u), noErr);
    }
    EXPECT_EQ(AudioComponentInstanceDispose(entryUnit), noErr);
    EXPECT_EQ(AudioComponentInstanceDispose(entryUnit), kAudio_ParamError) << "an instance is disposed once";
    float value = 0.0f;
    EXPECT_EQ(AudioUnitGetParameter(nullptr, 0, kAudioUnitScope_Global, 0, &value), kAudio_ParamError);
    // Seeded with a live handle to show that a failed InstanceNew sets its out parameter to null.
    AudioUnit none = unit;
    EXPECT_EQ(AudioComponentInstanceNew(nullptr, &none), kAudio_ParamError);
    EXPECT_EQ(none, nullptr);
}

TEST_F(AudioUnitHostingTest, AParameterIdAddressesItsOwnParameterOnly)
{
    // Each row: the id changed -> the id each listener hears (ids below 10000 are published
    // automation indices, the others 10000 + a parameter index: two different parameters).
    const struct {
        AudioUnitParameterID changed;
        std::vector<AudioUnitParameterID> heard;
    } cases[] = {{12, {12}}, {10012, {10012}}, {0, {0}}};
    // Each row makes a new listener that registers all three ids, each under the object id + 1, so
    // the object heard tells which registration delivered; the + 1 keeps id 0 from giving a null
    // object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed);
        Ear& ear = listen();
        for (const AudioUnitParameterID id : {0u, 12u, 10012u}) {
            const AudioUnitParameter p = parameter(id);
            ASSERT_EQ(AUListenerAddParameter(ear.listener, reinterpret_cast<void*>(std::uintptr_t{id} + 1), &p), noErr);
        }
        const AudioUnitParameter changed = parameter(c.changed);
        // A null sender and object: a change that no listener is kept from hearing.
        ASSERT_EQ(AUParameterSet(nullptr, nullptr, &changed, 0.5f, 0), noErr);
        // 100 ms is the whole 0.1 s interval, so the change is due by then.
        advance(100 * kMs);
        ASSERT_EQ(ear.heard.size(), c.heard.size());
        EXPECT_EQ(ear.heard[0].id, c.heard[0]);
        EXPECT_EQ(ear.heard[0].object, reinterpret_cast<void*>(std::uintptr_t{c.changed} + 1));
        dispose(ear);
    }
}

TEST_F(AudioUnitHostingTest, TheSenderDoesNotHearItsOwnChange)
{
    // The editor's listener has the editor as its reference (here its ear) and registers the
    // parameter under a record of its own; the host's listener registers it under the host.
    int record = 0, host = 0, stranger = 0;
    enum Who { Nobody, Editor, Host };
    // Each row: the sending listener and object -> whether host and editor hear the change.
    const struct {
        Who listener;
        Who objectIsReference;  // Editor: the editor's own reference; Nobody: `object` below
        void* object;
        bool hostHears;
        bool editorHears;
    } cases[] = {
        {Nobody, Nobody, nullptr, true, true},      // a change from the unit or the host's automation
        {Editor, Editor, nullptr, true, false},     // the editor names itself
        {Editor, Nobody, &record, true, false},     // or the object it registered under
        {Editor, Nobody, nullptr, true, false},     // or nothing
        {Editor, Nobody, &stranger, true, true},    // another object does not exclude its listener
        {Host, Nobody, nullptr, false, true},
        {Nobody, Editor, nullptr, true, true},      // an object without a listener excludes nothing
    };
    // Read off the rows: the sending listener does not hear its change when the object is null,
    // its own reference or the object it registered the parameter under; another object leaves it
    // hearing, and a null sender keeps no one from hearing.
    for (const auto& c : cases) {
        // The row index, from the row's offset in the table.
        SCOPED_TRACE(static_cast<int>(&c - cases));
        Ear& hostEar = listen();
        Ear& editorEar = listen();
        const AudioUnitParameter p = parameter(12);
        ASSERT_EQ(AUListenerAddParameter(hostEar.listener, &host, &p), noErr);
        ASSERT_EQ(AUListenerAddParameter(editorEar.listener, &record, &p), noErr);

        const AUParameterListenerRef sender = c.listener == Editor ? editorEar.listener
                                              : c.listener == Host ? hostEar.listener
                                                                   : nullptr;
        void* object = c.objectIsReference == Editor ? static_cast<void*>(&editorEar) : c.object;
        ASSERT_EQ(AUParameterSet(sender, object, &p, 0.6f, 0), noErr);
        advance(100 * kMs);
        EXPECT_EQ(hostEar.heard.size(), c.hostHears ? 1u : 0u);
        ASSERT_EQ(editorEar.heard.size(), c.editorHears ? 1u : 0u);
        if (c.editorHears) {
            // The editor hears under the object it registered with, whatever object the sender
            // named.
            EXPECT_EQ(editorEar.heard[0].object, &record);
        }

        dispose(hostEar);
        dispose(editorEar);
    }
}

TEST_F(AudioUnitHostingTest, ChangesWithinTheIntervalMergeIntoTheLatestValue)
{
    // Each row: the interval, the changes (value at a time after the first, in ms), when the
    // loop is run (ms after the first change) -> the values delivered by then.
    struct Change {
        std::uint64_t atMs;
        float value;
    };
    const struct {
        float interval;
        std::vector<Change> changes;
        std::uint64_t runUntilMs;
        std::vector<float> delivered;
    } cases[] = {
        {0.1f, {{0, 0.2f}}, 99, {}},                                // not before the interval is over
        {0.1f, {{0, 0.2f}}, 100, {0.2f}},                           // exactly at its end
        {0.1f, {{0, 0.2f}, {30, 0.4f}, {90, 0.6f}}, 100, {0.6f}},  // merged into the latest
        {0.1f, {{0, 0.2f}, {150, 0.4f}}, 300, {0.2f, 0.4f}},       // a later change starts a new interval
        {0.1f, {{0, 0.2f}, {150, 0.4f}}, 200, {0.2f}},
        {0.0f, {{0, 0.2f}}, 0, {0.2f}},                             // no interval: the next run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        // Each row has its own listener with the row's interval, in seconds.
        Ear& ear = listen(c.interval);
        const AudioUnitParameter p = parameter(0);
        ASSERT_EQ(AUListenerAddParameter(ear.listener, nullptr, &p), noErr);
        // Change times and run times count from this point; virtual time keeps moving across rows.
        const std::uint64_t start = ManualClock::now();
        for (const Change& change : c.changes) {
            // Running the loop up to each change's time first lets deliveries due before it fire,
            // as they would in real time.
            loop->runUntil(start + change.atMs * kMs);
            ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p, change.value, 0), noErr);
        }
        // Fourth row: 0.2 at 0 is delivered at 100; 0.4 at 150 starts a new interval ending at
        // 250, so both are in by 300 and only 0.2 by 200. Last row: interval 0 is due at once, so
        // running to start delivers it.
        loop->runUntil(start + c.runUntilMs * kMs);
        EXPECT_EQ(ear.values(), c.delivered);
        dispose(ear);
    }
}

TEST_F(AudioUnitHostingTest, MergingKeepsParametersApartAndInOrder)
{
    Ear& ear = listen();
    const AudioUnitParameter a = parameter(12), b = parameter(10012);
    ASSERT_EQ(AUListenerAddParameter(ear.listener, nullptr, &a), noErr);
    ASSERT_EQ(AUListenerAddParameter(ear.listener, nullptr, &b), noErr);
    ASSERT_EQ(AUListenerAddParameter(ear.listener, nullptr, &b), noErr);  // added once only
    // b is set before a in each round; merged deliveries keep the order a parameter was first
    // queued in and carry its latest value: b at 0.2, then a at 0.2 + 0.5 = 0.7.
    for (const float v : {0.1f, 0.2f}) {
        AUParameterSet(nullptr, nullptr, &b, v, 0);
        AUParameterSet(nullptr, nullptr, &a, v + 0.5f, 0);
    }
    advance(100 * kMs);
    ASSERT_EQ(ear.heard.size(), 2u);
    EXPECT_EQ(ear.heard[0].id, 10012u);
    EXPECT_EQ(ear.heard[0].value, 0.2f);
    EXPECT_EQ(ear.heard[1].id, 12u);
    EXPECT_EQ(ear.heard[1].value, 0.7f);
}

TEST_F(AudioUnitHostingTest, RemovingAParameterDropsWhatWasQueuedForIt)
{
    Ear& ear = listen();
    const AudioUnitParameter a = parameter(12), b = parameter(0);
    int object = 0;
    ASSERT_EQ(AUListenerAddParameter(ear.listener, &object, &a), noErr);
    ASSERT_EQ(AUListenerAddParameter(ear.listener, &object, &b), noErr);
    // Both changes are queued before any removal below.
    AUParameterSet(nullptr, nullptr, &a, 0.3f, 0);
    AUParameterSet(nullptr, nullptr, &b, 0.4f, 0);

    // Each row: a removal -> its status.
    const struct {
        void* object;
        AudioUnitParameterID id;
        OSStatus status;
    } removals[] = {
        {&object, 12, noErr},
        {&object, 12, kAudio_ParamError},   // removed already
        {nullptr, 0, kAudio_ParamError},    // registered under another object
        {&object, 10012, kAudio_ParamError},  // never added
    };
    // A removal must match both the parameter and the object it was added under, and succeeds
    // once.
    for (const auto& r : removals) {
        const AudioUnitParameter p = parameter(r.id);
        EXPECT_EQ(AUListenerRemoveParameter(ear.listener, r.object, &p), r.status);
    }
    // Only b's queued 0.4 arrives: removing a also dropped its queued 0.3.
    advance(100 * kMs);
    ASSERT_EQ(ear.heard.size(), 1u);
    EXPECT_EQ(ear.heard[0].id, 0u);
    AUParameterSet(nullptr, nullptr, &a, 0.5f, 0);
    advance(100 * kMs);
    EXPECT_EQ(ear.heard.size(), 1u) << "a removed parameter is not heard any more";
}

TEST_F(AudioUnitHostingTest, NoDeliveryRunsAfterItsListenerWasDisposed)
{
    const AudioUnitParameter a = parameter(12), b = parameter(0);
    {
        // Queued, then disposed: the delivery is dropped.
        Ear& ear = listen();
        ASSERT_EQ(AUListenerAddParameter(ear.listener, nullptr, &a), noErr);
        AUParameterSet(nullptr, nullptr, &a, 0.3f, 0);
        // Disposed with a change still queued for it.
        EXPECT_EQ(AUListenerDispose(ear.listener), noErr);
        EXPECT_EQ(AUListenerDispose(ear.listener), kAudio_ParamError) << "disposed once";
        // Nulled by hand because the fixture's dispose helper would expect the second call to
        // succeed.
        ear.listener = nullptr;
        // Well past the 100 ms interval, so the dropped delivery would have fired by now.
        advance(200 * kMs);
        EXPECT_TRUE(ear.heard.empty());
    }
    {
        // Disposed by its own first delivery: the rest of the batch is dropped.
        Ear& ear = listen();
        ASSERT_EQ(AUListenerAddParameter(ear.listener, nullptr, &a), noErr);
        ASSERT_EQ(AUListenerAddParameter(ear.listener, nullptr, &b), noErr);
        // Both parameters fall due in the same pass; the hook disposes the listener during the
        // first delivery, so the second is dropped.
        ear.onFirstDelivery = [&ear] {
            AUListenerDispose(ear.listener);
            ear.listener = nullptr;
        };
        AUParameterSet(nullptr, nullptr, &a, 0.3f, 0);
        AUParameterSet(nullptr, nullptr, &b, 0.4f, 0);
        advance(100 * kMs);
        EXPECT_EQ(ear.heard.size(), 1u);
        // A change after disposal is never heard either.
        AUParameterSet(nullptr, nullptr, &a, 0.5f, 0);
        advance(200 * kMs);
        EXPECT_EQ(ear.heard.size(), 1u);
    }
    {
        // One listener's delivery disposes another whose delivery is due in the same pass.
        Ear& first = listen();
        Ear& second = listen();
        ASSERT_EQ(AUListenerAddParameter(first.listener, nullptr, &a), noErr);
        ASSERT_EQ(AUListenerAddParameter(second.listener, nullptr, &a), noErr);
        // The second listener's delivery for the same change is due in the same pass as the
        // first's.
        first.onFirstDelivery = [&second] {
            AUListenerDispose(second.listener);
            second.listener = nullptr;
        };
        AUParameterSet(nullptr, nullptr, &a, 0.3f, 0);
        advance(100 * kMs);
        EXPECT_EQ(first.heard.size(), 1u);
        EXPECT_TRUE(second.heard.empty());
    }
    {
        // A delivery that queues a change for its own listener, then disposes of it.
        Ear& ear = listen();
        ASSERT_EQ(AUListenerAddParameter(ear.listener, nullptr, &a), noErr);
        // The 0.9 set inside the delivery is queued for this listener, then dropped when the
        // listener is disposed right after.
        ear.onFirstDelivery = [&ear, &a] {
            AUParameterSet(nullptr, nullptr, &a, 0.9f, 0);
            AUListenerDispose(ear.listener);
            ear.listener = nullptr;
        };
        AUParameterSet(nullptr, nullptr, &a, 0.3f, 0);
        advance(300 * kMs);
        EXPECT_EQ(ear.values(), std::vector<float>{0.3f});
    }
    AUParameterListenerRef none = nullptr;
    // Creation without a loop, and below without a callback, is refused and leaves the out handle
    // null.
    EXPECT_EQ(AUListenerCreate(&Ear::parameter, nullptr, nullptr, nullptr, 0.1f, &none), kAudio_ParamError);
    EXPECT_EQ(AUListenerCreate(nullptr, nullptr, loop.get(), nullptr, 0.1f, &none), kAudio_ParamError);
    EXPECT_EQ(none, nullptr);
}

TEST_F(AudioUnitHostingTest, AChangeFromAnotherThreadIsDeliveredOnTheListenersLoop)
{
    Ear& ear = listen();
    const AudioUnitParameter a = parameter(12);
    ASSERT_EQ(AUListenerAddParameter(ear.listener, nullptr, &a), noErr);
    std::thread::id deliveredOn;
    ear.onFirstDelivery = [&deliveredOn] { deliveredOn = std::this_thread::get_id(); };
    // The worker sets three values in a row, which merge into the latest one, then runs its own
    // loop, where nothing is delivered.
    std::thread worker([&a] {
        for (const float v : {0.1f, 0.2f, 0.3f}) AUParameterSet(nullptr, nullptr, &a, v, 0);
        RunLoop::current()->runUntil(ManualClock::now() + 200 * kMs);  // not the listener's loop
    });
    worker.join();
    // Nothing arrives while only the worker's loop has run.
    EXPECT_TRUE(ear.heard.empty());
    // Running this thread's loop without moving time further delivers the merged 0.3.
    advance(0);
    EXPECT_EQ(ear.values(), std::vector<float>{0.3f});
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST_F(AudioUnitHostingTest, ADisposedUnitIsForgotten)
{
    Ear& ear = listen();
    const AudioUnitParameter a = parameter(12);
    ASSERT_EQ(AUListenerAddParameter(ear.listener, nullptr, &a), noErr);
    AUParameterSet(nullptr, nullptr, &a, 0.3f, 0);
    // Disposed with a change still queued for one of its parameters.
    ASSERT_EQ(AudioComponentInstanceDispose(unit), noErr);
    AudioComponent component = AudioComponentFindNext(nullptr, &kFactoryDescription);
    // A new instance goes into unit so TearDown disposes a live one.
    ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    advance(200 * kMs);
    EXPECT_TRUE(ear.heard.empty()) << "nothing is delivered for a closed unit";
    // The registration went away with the disposed unit, so there is nothing left to remove.
    EXPECT_EQ(AUListenerRemoveParameter(ear.listener, nullptr, &a), kAudio_ParamError);
}

// Property callbacks have only their reference to go on, so the calls are kept here in call order
// as (reference, property id); each test clears it first.
std::vector<std::pair<void*, AudioUnitPropertyID>> gPropertyCalls;

void propertyProc(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement)
{
    gPropertyCalls.emplace_back(refCon, id);
}

// Removes itself and the listener after it, then records the call.
void removingProc(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    // Removes itself by its own reference.
    AudioUnitRemovePropertyListenerWithUserData(unit, id, &removingProc, refCon);
    // Removes the listener whose reference is the next int; in the test that is pair[1], added
    // right after this one.
    AudioUnitRemovePropertyListenerWithUserData(unit, id, &propertyProc, static_cast<int*>(refCon) + 1);
    // Recorded under its own reference after the removals.
    propertyProc(refCon, unit, id, scope, element);
}

TEST_F(AudioUnitHostingTest, PropertyListenersAreRemovedByTheirReference)
{
    // Cleared because the vector is shared across tests.
    gPropertyCalls.clear();
    int one = 0, two = 0;
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kPrivateValue, &propertyProc, &one), noErr);
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kPrivateValue, &propertyProc, &two), noErr);
    // Same callback and reference, but on another property, so changes of the private property do
    // not reach it.
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAudioUnitProperty_PresentPreset, &propertyProc, &one), noErr);
    const float value = 0.5f;
    ASSERT_EQ(AudioUnitSetProperty(unit, kPrivateValue, kAudioUnitScope_Global, 0, &value, 4), noErr);
    EXPECT_EQ(gPropertyCalls.size(), 2u) << "called at once, on the announcing thread";

    // Each row: the listener removed -> who hears the next change of the private property.
    const struct {
        AudioUnitPropertyID id;
        void* refCon;
        std::vector<void*> hearing;
    } cases[] = {
        {kAudioUnitProperty_PresentPreset, &one, {&one, &two}},  // another property's registration
        {kPrivateValue, &one, {&two}},
        {kPrivateValue, &one, {&two}},  // removing again changes nothing
        {kPrivateValue, &two, {}},
    };
    // Each row removes one registration, then sets the private property again; removal reports
    // noErr even when nothing matches.
    for (const auto& c : cases) {
        gPropertyCalls.clear();
        EXPECT_EQ(AudioUnitRemovePropertyListenerWithUserData(unit, c.id, &propertyProc, c.refCon), noErr);
        ASSERT_EQ(AudioUnitSetProperty(unit, kPrivateValue, kAudioUnitScope_Global, 0, &value, 4), noErr);
        std::vector<void*> heard;
        for (const auto& call : gPropertyCalls) heard.push_back(call.first);
        EXPECT_EQ(heard, c.hearing);
    }

    // Listeners removed while the listeners are being called: a removed one is not called,
    // the ones after it are not skipped.
    int pair[2] = {}, last = 0;
    // Added in this order: removingProc first, then pair[1], then last.
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kPrivateValue, &removingProc, &pair[0]), noErr);
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kPrivateValue, &propertyProc, &pair[1]), noErr);
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kPrivateValue, &propertyProc, &last), noErr);
    // First set: removingProc records pair[0] and removes itself and pair[1], so pair[1] is
    // skipped but last is still called. Second set: only last is left.
    for (const std::vector<void*>& expected : {std::vector<void*>{&pair[0], &last}, std::vector<void*>{&last}}) {
        gPropertyCalls.clear();
        ASSERT_EQ(AudioUnitSetProperty(unit, kPrivateValue, kAudioUnitScope_Global, 0, &value, 4), noErr);
        std::vector<void*> heard;
        for (const auto& call : gPropertyCalls) heard.push_back(call.first);
        EXPECT_EQ(heard, expected);
    }
}

TEST_F(AudioUnitHostingTest, EventListenersHearGesturesAndPropertyChanges)
{
    Ear& hostEar = listenToEvents();
    Ear& editorEar = listenToEvents();  // the editor's sender, with no event types of its own
    int hostObject = 0;
    AudioUnitEvent event{};
    event.mArgument.mParameter = parameter(12);
    // The host registers all three parameter event types for id 12 under its own object.
    for (const UInt32 type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_EndParameterChangeGesture,
                              kAudioUnitEvent_ParameterValueChange}) {
        event.mEventType = static_cast<AudioUnitEventType>(type);
        ASSERT_EQ(AUEventListenerAddEventType(hostEar.listener, &hostObject, &event), noErr);
    }
    AudioUnitEvent property{};
    property.mEventType = kAudioUnitEvent_PropertyChange;
    property.mArgument.mProperty = {unit, kPrivateValue, kAudioUnitScope_Global, 0};
    // A property change registration, also under the host's object.
    ASSERT_EQ(AUEventListenerAddEventType(hostEar.listener, &hostObject, &property), noErr);

    // The editor's gesture: begin, two values, end; then the unit announces its property.
    const AudioUnitParameter p = parameter(12);
    event.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
    // The editor sends under its own listener and reference; having registered no types, it hears
    // nothing either way.
    ASSERT_EQ(AUEventListenerNotify(editorEar.listener, &editorEar, &event), noErr);
    ASSERT_EQ(AUParameterSet(editorEar.listener, &editorEar, &p, 0.3f, 0), noErr);
    // The two values merge, so only 0.6 is delivered.
    ASSERT_EQ(AUParameterSet(editorEar.listener, &editorEar, &p, 0.6f, 0), noErr);
    event.mEventType = kAudioUnitEvent_EndParameterChangeGesture;
    ASSERT_EQ(AUEventListenerNotify(editorEar.listener, &editorEar, &event), noErr);
    const float value = 0.5f;
    ASSERT_EQ(AudioUnitSetProperty(unit, kPrivateValue, kAudioUnitScope_Global, 0, &value, 4), noErr);
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &property), noErr);  // merges with the unit's own

    // One millisecond short of the interval: nothing yet.
    advance(99 * kMs);
    EXPECT_TRUE(hostEar.heard.empty());
    // At 100 ms all four are delivered, in the order they were first queued.
    advance(1 * kMs);
    const std::vector<std::pair<UInt32, AudioUnitParameterID>> expected = {
        {kAudioUnitEvent_BeginParameterChangeGesture, 12},
        {kAudioUnitEvent_ParameterValueChange, 12},
        {kAudioUnitEvent_EndParameterChangeGesture, 12},
        {kAudioUnitEvent_PropertyChange, kPrivateValue},
    };
    ASSERT_EQ(hostEar.heard.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(hostEar.heard[k].type, expected[k].first) << k;
        EXPECT_EQ(hostEar.heard[k].id, expected[k].second) << k;
        EXPECT_EQ(hostEar.heard[k].object, &hostObject) << k;
    }
    // The merged value of the gesture's two changes.
    EXPECT_EQ(hostEar.heard[1].value, 0.6f);
    EXPECT_TRUE(editorEar.heard.empty());

    // Removing the property registration detaches it from the unit as well.
    ASSERT_EQ(AUEventListenerRemoveEventType(hostEar.listener, &hostObject, &property), noErr);
    ASSERT_EQ(AudioUnitSetProperty(unit, kPrivateValue, kAudioUnitScope_Global, 0, &value, 4), noErr);
    advance(200 * kMs);
    // The property change made after removal is not delivered, so the count is unchanged.
    EXPECT_EQ(hostEar.heard.size(), expected.size());
    event.mEventType = static_cast<AudioUnitEventType>(9);
    // A notification with this event type is refused.
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &event), kAudio_ParamError);
}

// A view factory that makes no views: the registry only hands factories out.
class NamedFactory : public AUCocoaUIBase {
public:
    UInt32 interfaceVersion() override { return 0; }
    // Makes a new string each time it is called.
    CFStringRef description() override { return gs::plat::CFStringCreateWithCString("test", gs::plat::kCFStringEncodingUTF8); }
    // Never makes a view; these tests only look factories up.
    gs::plat::appkit::View* uiViewForAudioUnit(AudioUnit, const gs::plat::appkit::Size&) override { return nullptr; }
};

TEST_F(AudioUnitHostingTest, ViewFactoriesAreFoundByTheClassNameAUnitReports)
{
    // Static so the registered pointers stay valid after the test returns, since the registry
    // keeps them.
    static NamedFactory first, second;
    ASSERT_EQ(AUViewFactoryRegister("Test_ViewFactory", &first), noErr);
    // An empty class name and a null factory are both refused.
    EXPECT_EQ(AUViewFactoryRegister("", &first), kAudio_ParamError);
    EXPECT_EQ(AUViewFactoryRegister("Test_Null", nullptr), kAudio_ParamError);
    AudioUnit entryUnit = nullptr;
    // The entry registration may already exist from an earlier test; registering it again gives
    // back the same component.
    AudioComponent byEntry = AudioComponentRegisterEntry(&kEntryDescription, "Test: Entry", 7, &hostedEntry);
    ASSERT_EQ(AudioComponentInstanceNew(byEntry, &entryUnit), noErr);

    // Each row: the class asked for -> its status and factory, through either way in.
    const struct {
        const char* name;
        OSStatus status;
        AUCocoaUIBase* factory;
    } cases[] = {
        {"Test_ViewFactory", noErr, &first},
        {"Test_ViewFactor", kAudioUnitErr_InvalidProperty, nullptr},
        {"Test_Unknown", kAudioUnitErr_InvalidProperty, nullptr},
    };
    for (AudioUnit u : {unit, entryUnit}) {
        for (const auto& c : cases) {
            CFStringRef name = gs::plat::CFStringCreateWithCString(c.name, gs::plat::kCFStringEncodingUTF8);
            // Seeded with a non-null factory to show that a failed lookup sets the out value to
            // null.
            AUCocoaUIBase* found = &second;
            EXPECT_EQ(AudioUnitGetViewFactory(u, name, &found), c.status) << c.name;
            EXPECT_EQ(found, c.factory) << c.name;
            gs::plat::CFRelease(name);
        }
    }
    // Registering a name again replaces its factory.
    ASSERT_EQ(AUViewFactoryRegister("Test_ViewFactory", &second), noErr);
    EXPECT_EQ(AUViewFactoryFind("Test_ViewFactory"), &second) << "a later registration replaces";
    AUCocoaUIBase* found = nullptr;
    // A null class name is refused.
    EXPECT_EQ(AudioUnitGetViewFactory(unit, nullptr, &found), kAudio_ParamError);
    EXPECT_EQ(AudioComponentInstanceDispose(entryUnit), noErr);
}

}  // namespace
}  // namespace gs::auk
