/*
 * Forwards a parameter change to the parameterSet service that the host put on the parameter's own
 * instance, handing back that instance's servicesContext so the host can find its own state.
 */
#include "platform/au/AUComponent.h"

namespace gs::auk {

OSStatus AUParameterSet(AUParameterListenerRef sendingListener, void* sendingObject, const AudioUnitParameter* parameter,
                        AudioUnitParameterValue value, UInt32 bufferOffsetInFrames)
{
    if (parameter == nullptr || parameter->mAudioUnit == nullptr) return kAudio_ParamError;
    const AudioComponentHostServices* services = parameter->mAudioUnit->services;
    // Both the service table and its entry may be absent; either case is a parameter error.
    if (services == nullptr || services->parameterSet == nullptr) return kAudio_ParamError;
    return services->parameterSet(parameter->mAudioUnit->servicesContext, sendingListener, sendingObject, parameter,
                                  value, bufferOffsetInFrames);
}

}  // namespace gs::auk
