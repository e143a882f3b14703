#pragma once
// GS_CompositeView ("CompositeView" in GUI Scripts): the GUI editor's view of the skin's
// graphics. It shows one graphic of the view manager's list at a time, scaled down to fit and
// centred on whole pixels over a grey background, and edits that graphic's six image
// adjustments through the controls that listen to it.
//   - listener slots: "Prev Graphic" and "Next Graphic" step through the list (a value of 0,
//     a button's release, is ignored), "Background" is the grey level, "Value" the value the
//     graphic is drawn with, and "Exposure", "Offset", "Gamma", "Hue", "Saturation" and
//     "Brightness" write the shown graphic's own adjustment (its images are made again);
//   - a slider listening to an adjustment gets that adjustment's range, default and resolution,
//     and the shown graphic's accumulated value whenever another graphic is shown;
//   - a plain click or the right arrow steps forward, the left arrow back; stepping wraps;
//   - its menu copies the graphic for the edit menus' graphic slots, shows the copied one, and
//     copies, pastes and resets adjustments through one clipboard shared by the process.
// The graphics belong to the view manager and live as long as it does.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_CompositeView : public GS_ViewControl {
public:
    enum Listener : std::int32_t {
        kPrevGraphic = 0,
        kNextGraphic,
        kBackground,
        kValue,
        kExposure,
        kOffset,
        kGamma,
        kHue,
        kSaturation,
        kBrightness,
    };
    static constexpr std::int32_t kListenerCount = 10;
    // Sub-commands of its menu (kind 5).
    enum Command : std::int32_t {
        kCopyAdjustments = 1,
        kPasteAdjustments,
        kResetAdjustments,
        kCopyGraphic,
        kEditCopied,
    };
    // What a listening slider is given for each adjustment.
    struct Binding {
        std::int32_t listener;
        std::int32_t adjustment;
        float minimum, maximum, defaultValue, resolution;
    };
    static const Binding kBindings[GS_Graphic::kAdjustmentCount];
    // The process-wide adjustment clipboard.
    struct Clipboard {
        float values[GS_Graphic::kAdjustmentCount] = {};
        bool filled = false;
    };

    GS_CompositeView(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_CompositeView() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    void listenerValueChanged(std::int32_t j, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2*, std::uint32_t) override {}
    void mouseUp(vec2*, std::uint32_t) override {}
    bool keyPressed(std::int32_t key, std::uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;

    // Hands each listening control its adjustment's range and the shown graphic's value.
    void applyAdjustmentBindings();
    void selectGraphic(GS_Graphic* graphic);
    void nextGraphic();
    void previousGraphic();
    // The rectangle the shown graphic is drawn into (empty without one).
    GS_Rect graphicRect();

    GS_Graphic* getEditGraphic() const { return EditGraphic; }
    float getDrawValue() const { return drawValue; }
    float getBackgroundGrey() const { return backgroundGrey; }
    static const Clipboard& getClipboard() { return adjustmentClipboard; }

private:
    GS_Graphic* firstGraphic();
    // Sets the graphic's own adjustments and has its images made again.
    void writeAdjustments(const float (&values)[GS_Graphic::kAdjustmentCount]);

    GS_Graphic* EditGraphic = nullptr;
    float drawValue = 0;
    float backgroundGrey = 0;

    static Clipboard adjustmentClipboard;
};
