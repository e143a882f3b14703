/*
 * A frame for driving views without a host: it gives itself out as IPlugFrame and keeps every
 * resize request a view makes.
 */
#include "platform/vst3/PlugView.h"

namespace gs::vst3 {

tresult PlugFrameRecorder::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (IPlugFrame::iid.matches(iid)) {
        // The caller owns the reference added here and must release it.
        addRef();
        *object = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(iid, object);
}

tresult PlugFrameRecorder::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (newSize == nullptr) return kInvalidArgument;
    // The rectangle is copied; the view pointer is kept without a reference.
    resizes.push_back({view, *newSize});
    return kResultOk;
}

}  // namespace gs::vst3
