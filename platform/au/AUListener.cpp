// Parameter and event listeners: one process-wide registry of who listens to what, and per
// listener a queue of deliveries that a one-shot timer on the listener's run loop runs.

#include "platform/au/AUHosting.h"

#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace gs::auk {

// Per-listener state. createListener heap-allocates it and records the raw pointer in the
// registry's listener list; AUListenerDispose takes it out, and destroy deletes it, either at once
// or from the end of the delivery that was running when it was disposed.
struct OpaqueAUListener {
    // A change waiting for the listener's timer, stamped when it was announced.
    struct Delivery {
        // Id of the Registration that queued this change; deliver looks it up again before each
        // call, so a registration removed after the batch was taken is skipped.
        UInt64 registration;
        void* object;
        AudioUnitEvent event;
        // Monotonic nanoseconds from announce; a coalesced value or property change overwrites it
        // with the time of the latest change.
        UInt64 time;
        AudioUnitParameterValue value;
    };

    AUParameterListenerProc parameterProc = nullptr;  // one of the two procedures is set
    AUEventListenerProc eventProc = nullptr;
    void* refCon = nullptr;
    // Owning reference, so the run loop outlives every timer this listener has put in it.
    std::shared_ptr<gs::plat::RunLoop> loop;
    UInt64 delay = 0;  // nanoseconds from the first queued change to its delivery
    std::unique_ptr<gs::plat::RunLoopTimer> timer;
    // Under the registry's lock:
    std::vector<Delivery> pending;  // in order of arrival
    bool armed = false;             // the timer is in the loop, or its delivery has not taken the queue yet
    bool disposed = false;
    bool deleteAfterDelivery = false;  // disposed from inside its own delivery
    // How many deliver calls for this listener are running. AUListenerDispose reads it to tell a
    // disposal made from inside a procedure, which must be deferred, from one made on another
    // thread.
    int delivering = 0;
};

namespace {

// One (listener, object, target) subscription. addRegistration never stores two with the same
// triple.
struct Registration {
    UInt64 id;
    OpaqueAUListener* listener;
    void* object;
    AudioUnitEvent event;  // the type and its parameter or property
};

struct Registry {
    std::mutex mutex;
    std::vector<OpaqueAUListener*> listeners;
    std::vector<Registration> registrations;
    // Ids start at 1 and only grow, so a removed registration's id is never given out again, and a
    // late delivery or late unit callback cannot match a newer registration.
    UInt64 nextId = 1;
};

Registry& registry()
{
    static Registry* const shared = new Registry;  // deliveries may run during static destruction
    return *shared;
}

// The three parameter types read mArgument.mParameter; every other type reads mArgument.mProperty.
bool isParameterEvent(AudioUnitEventType type) noexcept
{
    return type == kAudioUnitEvent_ParameterValueChange || type == kAudioUnitEvent_BeginParameterChangeGesture ||
           type == kAudioUnitEvent_EndParameterChangeGesture;
}

bool sameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b) noexcept
{
    return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID && a.mScope == b.mScope &&
           a.mElement == b.mElement;
}

bool sameProperty(const AudioUnitProperty& a, const AudioUnitProperty& b) noexcept
{
    return a.mAudioUnit == b.mAudioUnit && a.mPropertyID == b.mPropertyID && a.mScope == b.mScope &&
           a.mElement == b.mElement;
}

// The types must match first, so a value change and a begin-gesture on the same parameter are
// different targets.
bool sameTarget(const AudioUnitEvent& a, const AudioUnitEvent& b) noexcept
{
    if (a.mEventType != b.mEventType) return false;
    if (isParameterEvent(a.mEventType)) return sameParameter(a.mArgument.mParameter, b.mArgument.mParameter);
    return sameProperty(a.mArgument.mProperty, b.mArgument.mProperty);
}

AudioUnit unitOf(const AudioUnitEvent& event) noexcept
{
    return isParameterEvent(event.mEventType) ? event.mArgument.mParameter.mAudioUnit
                                              : event.mArgument.mProperty.mAudioUnit;
}

// Searches the list instead of dereferencing, so a disposed or unknown pointer is rejected without
// being touched.
bool isLive(const Registry& all, const OpaqueAUListener* listener) noexcept
{
    return listener != nullptr && std::find(all.listeners.begin(), all.listeners.end(), listener) != all.listeners.end();
}

bool validEvent(const AudioUnitEvent* event) noexcept
{
    // Accepts only types at most kAudioUnitEvent_PropertyChange whose unit, read from the union
    // member that type selects, is non-null.
    return event != nullptr && event->mEventType <= kAudioUnitEvent_PropertyChange && unitOf(*event) != nullptr;
}

// The sending listener hears nothing of its own change, whether the sender names one of its
// objects, its owner (the reference it was created with), or nothing.
bool isSender(const Registration& registration, AUParameterListenerRef sendingListener, void* sendingObject) noexcept
{
    // Example: listener L registered with object A. Notify(L, A), Notify(L, nullptr) and Notify(L,
    // L's refCon) skip that registration; Notify(L, B) still reaches it, and a null sending
    // listener reaches everyone.
    if (sendingListener == nullptr || registration.listener != sendingListener) return false;
    return sendingObject == nullptr || sendingObject == registration.object ||
           sendingObject == registration.listener->refCon;
}

void deliver(gs::plat::RunLoopTimer*, void* info);

// Puts the timer in the loop for one interval from now, once per batch. [registry lock held]
void arm(OpaqueAUListener& listener)
{
    // A second change before the timer fires joins the same batch, so a batch is delivered one
    // delay after its first change, not its last.
    if (listener.armed) return;
    listener.armed = true;
    // Example: with a 100 ms delay and a change at time t, the timer fires at t + 100 ms.
    listener.timer->setNextFireTime(gs::plat::monotonicNanoseconds() + listener.delay);
    listener.loop->addTimer(listener.timer.get());
}

// [registry lock held]
void enqueue(OpaqueAUListener& listener, const Registration& registration, const AudioUnitEvent& event, UInt64 time,
             AudioUnitParameterValue value)
{
    // Only value and property changes coalesce; gesture events always append, so begin/end pairs
    // keep their order. Three value changes to one parameter for one registration before the timer
    // fires leave a single delivery, in the first change's place, carrying the last value and
    // time.
    if (event.mEventType == kAudioUnitEvent_ParameterValueChange || event.mEventType == kAudioUnitEvent_PropertyChange) {
        for (OpaqueAUListener::Delivery& queued : listener.pending) {
            if (queued.registration == registration.id && sameTarget(queued.event, event)) {
                queued.value = value;
                queued.time = time;
                return;
            }
        }
    }
    listener.pending.push_back(OpaqueAUListener::Delivery{registration.id, registration.object, event, time, value});
    arm(listener);
}

// Queues `event` for every registration of its type and target but the sender's.
// [registry lock held]
void announce(Registry& all, AUParameterListenerRef sendingListener, void* sendingObject, const AudioUnitEvent& event,
              AudioUnitParameterValue value)
{
    // Taken once, so every registration queued by this announcement carries the same time.
    const UInt64 time = gs::plat::monotonicNanoseconds();
    for (const Registration& registration : all.registrations) {
        if (!sameTarget(registration.event, event) || isSender(registration, sendingListener, sendingObject)) continue;
        enqueue(*registration.listener, registration, event, time, value);
    }
}

void dropQueued(OpaqueAUListener& listener, UInt64 registration)
{
    // A removed registration's queued changes never run; entries already swapped into a running
    // batch are caught by registrationAlive in deliver instead.
    std::erase_if(listener.pending, [registration](const auto& d) { return d.registration == registration; });
}

bool registrationAlive(const Registry& all, UInt64 id) noexcept
{
    return std::any_of(all.registrations.begin(), all.registrations.end(),
                       [id](const Registration& r) { return r.id == id; });
}

// What a property-change registration installs on its unit; the reference is the
// registration's id, so a late call for a removed registration finds nothing.
void unitPropertyChanged(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                         AudioUnitElement element)
{
    // The refCon is the registration id packed by propertyReference, not a pointer, so nothing is
    // dereferenced before the id is found.
    const auto registrationId = static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(refCon));
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (const Registration& registration : all.registrations) {
        if (registration.id != registrationId) continue;
        const AudioUnitProperty& wanted = registration.event.mArgument.mProperty;
        // The id matched but the callback's unit, property, scope or element differs from the
        // registration's target, so the change is ignored.
        if (wanted.mAudioUnit != unit || wanted.mPropertyID != id || wanted.mScope != scope ||
            wanted.mElement != element) {
            return;
        }
        // Property changes carry no value, so 0 is queued.
        enqueue(*registration.listener, registration, registration.event, gs::plat::monotonicNanoseconds(), 0.0f);
        return;
    }
}

void* propertyReference(UInt64 registrationId) noexcept
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(registrationId));
}

// Takes the registrations of `listener` (or of every listener on `unit`) out of the registry,
// with their queued deliveries; answers them so that the caller can detach the unit property
// listeners outside the lock. [registry lock held]
std::vector<Registration> takeRegistrations(Registry& all, const OpaqueAUListener* listener, AudioUnit unit)
{
    std::vector<Registration> taken;
    std::erase_if(all.registrations, [&](const Registration& r) {
        // A non-null listener selects by listener and ignores `unit`; otherwise every listener's
        // registrations on `unit` are taken.
        const bool take = listener != nullptr ? r.listener == listener : unitOf(r.event) == unit;
        if (!take) return false;
        dropQueued(*r.listener, r.id);
        taken.push_back(r);
        return true;
    });
    return taken;
}

void detachFromUnits(const std::vector<Registration>& taken)
{
    for (const Registration& r : taken) {
        // Only property-change registrations installed a unit property listener in
        // addRegistration; it is removed with the same procedure and id reference it was added
        // with.
        if (r.event.mEventType != kAudioUnitEvent_PropertyChange) continue;
        const AudioUnitProperty& property = r.event.mArgument.mProperty;
        AudioUnitRemovePropertyListenerWithUserData(property.mAudioUnit, property.mPropertyID, &unitPropertyChanged,
                                                    propertyReference(r.id));
    }
}

void destroy(OpaqueAUListener* listener, bool insideDelivery)
{
    if (insideDelivery) {
        // The timer is running this very delivery (a procedure may have added it again); the
        // loop touches it once more after the callback returns, so it goes when the loop next
        // runs.
        listener->loop->removeTimer(listener->timer.get());
        std::shared_ptr<gs::plat::RunLoopTimer> timer(std::move(listener->timer));
        // The posted no-op lambda holds the only owner of the timer, so the timer is freed when
        // that lambda is destroyed, after the current callback has returned; the listener itself
        // can be deleted now.
        listener->loop->post([timer] {});
    }
    delete listener;
}

// The timer's callback: runs the queued deliveries, each only while its listener and
// registration still stand.
void deliver(gs::plat::RunLoopTimer*, void* info)
{
    auto* listener = static_cast<OpaqueAUListener*>(info);
    Registry& all = registry();
    std::vector<OpaqueAUListener::Delivery> batch;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        // Cleared before the procedures run, so a change announced during them arms the timer
        // again for a fresh batch.
        listener->armed = false;
        // A disposed listener's queue was already cleared; nothing is delivered and the count is
        // not raised.
        if (listener->disposed) return;
        // Taking the whole queue lets the procedures run without the lock while new changes build
        // the next batch.
        batch.swap(listener->pending);
        ++listener->delivering;
    }
    for (const OpaqueAUListener::Delivery& d : batch) {
        {
            // Checked again before each call: a disposal made by an earlier procedure stops the
            // batch, and a removed registration's entries are skipped.
            const std::lock_guard<std::mutex> lock(all.mutex);
            if (listener->disposed) break;
            if (!registrationAlive(all, d.registration)) continue;
        }
        // Procedures run outside the non-recursive mutex, so they may call Notify, Add, Remove or
        // Dispose without deadlocking; parameterProc wins when set.
        if (listener->parameterProc != nullptr) {
            listener->parameterProc(listener->refCon, d.object, &d.event.mArgument.mParameter, d.value);
        } else {
            listener->eventProc(listener->refCon, d.object, &d.event, d.time, d.value);
        }
    }
    bool remove = false;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        --listener->delivering;
        // Only the outermost running delivery deletes a listener that was disposed from inside a
        // procedure.
        remove = listener->deleteAfterDelivery && listener->delivering == 0;
    }
    if (remove) destroy(listener, true);
}

OSStatus createListener(AUParameterListenerProc parameterProc, AUEventListenerProc eventProc, void* refCon,
                        gs::plat::RunLoop* runLoop, Float32 delaySeconds, AUParameterListenerRef* outListener)
{
    // Checked first, so every later error leaves *outListener null.
    if (outListener == nullptr) return kAudio_ParamError;
    *outListener = nullptr;
    if ((parameterProc == nullptr && eventProc == nullptr) || runLoop == nullptr) return kAudio_ParamError;
    // The negated comparison also rejects NaN; isfinite rejects infinity.
    if (!(delaySeconds >= 0.0f) || !std::isfinite(delaySeconds)) return kAudio_ParamError;
    auto listener = std::make_unique<OpaqueAUListener>();
    listener->parameterProc = parameterProc;
    listener->eventProc = eventProc;
    listener->refCon = refCon;
    // lock() gives null when the loop is not owned by a shared_ptr.
    listener->loop = runLoop->weak_from_this().lock();
    if (!listener->loop) return kAudio_ParamError;  // a loop nobody shares could vanish under us
    // Whole microseconds: 0.1f is a hair above 0.1 s, and a delivery due 0.1 s after a change
    // must run when the loop is run for 0.1 s.
    listener->delay = static_cast<UInt64>(std::llround(static_cast<double>(delaySeconds) * 1e6)) * 1000u;
    listener->timer = std::make_unique<gs::plat::RunLoopTimer>(0, 0.0, &deliver, listener.get());
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    // If push_back throws, the unique_ptr still frees the listener; it is released only once the
    // registry holds it.
    all.listeners.push_back(listener.get());
    *outListener = listener.release();
    return noErr;
}

OSStatus addRegistration(AUParameterListenerRef listener, void* object, const AudioUnitEvent& event)
{
    Registry& all = registry();
    UInt64 id = 0;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        if (!isLive(all, listener)) return kAudio_ParamError;
        for (const Registration& r : all.registrations) {
            // A duplicate triple answers noErr without a second entry, so one change yields one
            // delivery for it.
            if (r.listener == listener && r.object == object && sameTarget(r.event, event)) return noErr;
        }
        id = all.nextId++;
        all.registrations.push_back(Registration{id, listener, object, event});
    }
    // Other event types need no hook on the unit; only Notify calls feed them.
    if (event.mEventType != kAudioUnitEvent_PropertyChange) return noErr;
    const AudioUnitProperty& property = event.mArgument.mProperty;
    // Installed outside the lock, because unitPropertyChanged takes the same non-recursive mutex.
    const OSStatus result = AudioUnitAddPropertyListener(property.mAudioUnit, property.mPropertyID,
                                                         &unitPropertyChanged, propertyReference(id));
    // On failure the registration is taken out again and the unit's status is returned.
    if (result != noErr) {
        const std::lock_guard<std::mutex> lock(all.mutex);
        std::erase_if(all.registrations, [id](const Registration& r) { return r.id == id; });
    }
    return result;
}

OSStatus removeRegistration(AUParameterListenerRef listener, void* object, const AudioUnitEvent& event)
{
    Registry& all = registry();
    std::vector<Registration> taken;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        if (!isLive(all, listener)) return kAudio_ParamError;
        std::erase_if(all.registrations, [&](const Registration& r) {
            if (r.listener != listener || r.object != object || !sameTarget(r.event, event)) return false;
            dropQueued(*listener, r.id);
            taken.push_back(r);
            return true;
        });
    }
    detachFromUnits(taken);
    // No matching registration answers kAudio_ParamError; nothing was detached.
    return taken.empty() ? kAudio_ParamError : noErr;
}

AudioUnitEvent valueChangeOf(const AudioUnitParameter& parameter) noexcept
{
    // Wraps a parameter as a value-change event so the parameter calls share the
    // event-registration path.
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = parameter;
    return event;
}

}  // namespace

OSStatus AUListenerCreate(AUParameterListenerProc proc, void* refCon, gs::plat::RunLoop* runLoop, CFStringRef,
                          Float32 notificationInterval, AUParameterListenerRef* outListener)
{
    if (proc == nullptr) {
        if (outListener != nullptr) *outListener = nullptr;
        return kAudio_ParamError;
    }
    return createListener(proc, nullptr, refCon, runLoop, notificationInterval, outListener);
}

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* refCon, gs::plat::RunLoop* runLoop, CFStringRef,
                               Float32 notificationInterval, Float32 notificationGranularity,
                               AUEventListenerRef* outListener)
{
    if (proc == nullptr) {
        if (outListener != nullptr) *outListener = nullptr;
        return kAudio_ParamError;
    }
    // The larger of the two becomes the delay: interval 0.05 and granularity 0.2 give a 0.2 s
    // delay.
    return createListener(nullptr, proc, refCon, runLoop, std::max(notificationInterval, notificationGranularity),
                          outListener);
}

OSStatus AUListenerDispose(AUParameterListenerRef listener)
{
    Registry& all = registry();
    std::vector<Registration> taken;
    bool insideOwnDelivery = false;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        if (!isLive(all, listener)) return kAudio_ParamError;
        // Removed first, so any later call with this pointer fails isLive.
        std::erase(all.listeners, listener);
        taken = takeRegistrations(all, listener, nullptr);
        listener->pending.clear();
        listener->disposed = true;
        // A delivery in progress counts as its own only on the loop's owning thread; on any other
        // thread the delivery runs elsewhere and the path below waits for it.
        insideOwnDelivery = listener->delivering > 0 && listener->loop->isOwner();
        listener->deleteAfterDelivery = insideOwnDelivery;
    }
    detachFromUnits(taken);
    // The running deliver deletes the listener after its last procedure returns.
    if (insideOwnDelivery) return noErr;
    // Waits while another thread runs a delivery of this listener.
    listener->loop->removeTimer(listener->timer.get());
    destroy(listener, false);
    return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object, const AudioUnitParameter* parameter)
{
    if (parameter == nullptr || parameter->mAudioUnit == nullptr) return kAudio_ParamError;
    return addRegistration(listener, object, valueChangeOf(*parameter));
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object, const AudioUnitParameter* parameter)
{
    if (parameter == nullptr) return kAudio_ParamError;
    return removeRegistration(listener, object, valueChangeOf(*parameter));
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event)
{
    if (!validEvent(event)) return kAudio_ParamError;
    return addRegistration(listener, object, *event);
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event)
{
    if (!validEvent(event)) return kAudio_ParamError;
    return removeRegistration(listener, object, *event);
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter)
{
    if (parameter == nullptr || parameter->mAudioUnit == nullptr) return kAudio_ParamError;
    AudioUnitParameterValue value = 0.0f;
    // Reads the unit's current value; if that fails, its status is returned and nothing is
    // announced.
    const OSStatus result = AudioUnitGetParameter(parameter->mAudioUnit, parameter->mParameterID, parameter->mScope,
                                                  parameter->mElement, &value);
    if (result != noErr) return result;
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    announce(all, sendingListener, sendingObject, valueChangeOf(*parameter), value);
    return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject, const AudioUnitEvent* event)
{
    if (!validEvent(event)) return kAudio_ParamError;
    // Value changes go through the parameter path so the value is read from the unit; other types
    // below carry 0.
    if (event->mEventType == kAudioUnitEvent_ParameterValueChange) {
        return AUParameterListenerNotify(sendingListener, sendingObject, &event->mArgument.mParameter);
    }
    Registry& all = registry();
    const std::lock_guard<std::mutex> lock(all.mutex);
    announce(all, sendingListener, sendingObject, *event, 0.0f);
    return noErr;
}

void AUListenersForgetUnit(AudioUnit unit)
{
    // A null unit is ignored.
    if (unit == nullptr) return;
    Registry& all = registry();
    std::vector<Registration> taken;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        // Takes every listener's registrations whose target is on this unit.
        taken = takeRegistrations(all, nullptr, unit);
    }
    detachFromUnits(taken);
}

}  // namespace gs::auk
