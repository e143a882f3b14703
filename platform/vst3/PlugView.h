#pragma once
// The editor view a controller hands to a host (IPlugView), its rectangle, the host's frame
// around it (IPlugFrame), a recorder of what a view asks of its frame, and our own headless
// snapshot interface that a view may offer beside IPlugView.
// THREADS: the host's main thread.

#include "platform/vst3/Unknown.h"

#include <vector>

namespace gs::vst3 {

// Edges in pixels: left, top, right, bottom.
struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;

    int32 getWidth() const noexcept { return right - left; }
    int32 getHeight() const noexcept { return bottom - top; }
};
static_assert(sizeof(ViewRect) == 16);

class IPlugView;

// The host's side of a view: the view asks it to change the size of its window.
class IPlugFrame : public FUnknown {
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

    static constexpr FUID iid = FUID::fromWords(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

protected:
    ~IPlugFrame() = default;
};

class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // The host gives the view its parent window of the named platform type.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;

    static constexpr FUID iid = FUID::fromWords(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

protected:
    ~IPlugView() = default;
};

// Key modifier bits of onKeyDown.
enum KeyModifier : int16 {
    kShiftKey = 1 << 0,
    kAlternateKey = 1 << 1,
    kCommandKey = 1 << 2,
    kControlKey = 1 << 3,
};

// Ours, not part of the host interface: a view that can show itself without a host window.
// The view attaches itself to a headless window of its own on a screen of `backingScale`
// (1 or 2), draws once and writes the window's pixels to `pngPath` as a PNG (through a
// temporary file, so the path holds a whole picture or is left as it was), then removes
// itself again. kResultOk when the picture was written; kResultFalse (with a log line) when
// the view is attached to a host window, the scale is not 1 or 2, or nothing could be written.
class IHeadlessSnapshot : public FUnknown {
public:
    virtual tresult writeSnapshot(double backingScale, FIDString pngPath) = 0;

    static constexpr FUID iid = FUID::fromWords(0x51B0A7E2, 0x4C1D4E8B, 0x9E52B7D0, 0x6A3F1C94);

protected:
    ~IHeadlessSnapshot() = default;
};

// Ours, not part of the host interface: whether the attached editor has settled, showing what it
// will show until something changes: nothing is left to draw or to send to the host's window
// (the display server has drawn what was sent, and sent nothing back that waits), the preset
// database's answers are in and no picture waits to be loaded. A host that compares the window
// with a picture of the editor looks once this answers kResultTrue, not after a time.
// kResultFalse while not settled or not attached.
class IEditorSettled : public FUnknown {
public:
    virtual tresult isSettled() = 0;

    static constexpr FUID iid = FUID::fromWords(0x7C2E91A4, 0x38D54F06, 0xA1B3E5C7, 0x2F8D6049);

protected:
    ~IEditorSettled() = default;
};

// A host's frame that records what views ask of it and grants every size.
class PlugFrameRecorder : public FObject, public IPlugFrame {
public:
    struct Resize {
        IPlugView* view;
        ViewRect size;
    };

    tresult queryInterface(const TUID iid, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    // Records the view and the size; kInvalidArgument without a size.
    tresult resizeView(IPlugView* view, ViewRect* newSize) override;

    std::vector<Resize> resizes;  // in order
};

}  // namespace gs::vst3
