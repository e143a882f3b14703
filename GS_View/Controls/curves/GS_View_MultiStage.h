#pragma once
// GS_View_MultiStage: the multi-stage envelope editor of GUI Scripts ("MultiStage"). It holds
// private copies of up to eight engine envelopes (MSEGEnvelope, 560 bytes each) and edits one
// of them at a time over a grid of units, with a loop strip above, a play-position pointer
// and three edit-mode buttons below.
//
// Ports: "MSEG1"-"MSEG4" (0-3) and "MSEG5"-"MSEG8" (8-11) take an envelope parameter
// (k_multiStageEnvelope, at most 560 bytes: a larger one is refused at connection); "Phase1"-
// "Phase8" (4-7, 12-15) take the meter of each envelope's play position in units. The lowest
// connected envelope is edited first; a layer L shows envelope L - "layerOffset".
//
// Mouse: a press on a point moves it (Shift: no snap; Option: the other of move and paint),
// Command-press removes it or, away from points, inserts one (with Control held too, and over
// a segment); a press on a segment bends it (dragging up and left), and a click without
// vertical movement straightens it (Option: every segment); a press on empty space zooms
// (vertically) and scrolls (sideways); the markers in the loop strip move the loop points; the
// buttons choose the edit mode; Control or the right button opens the point menu or the
// envelope menu. A double click fits the window to the envelope. The wheel does nothing. Each
// gesture sends the record at every change and once more at the release; the base's "Change
// Parameter" record taken at the press undoes it.
//
// A record from outside may carry any count and loop index: drawing and hit tests use the
// effective count (GS_MSEG::effectiveSegments), and edits leave a record whose count is out of
// range alone.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/curves/GS_MSEGEnvelope.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <array>
#include <cstdint>

class GS_View_MultiStage : public GS_ViewControl {
public:
    static constexpr std::int32_t kEnvelopes = 8;
    static constexpr std::int32_t kPortCount = 16;

    // Drag modes (the value mouseUp logs).
    enum Mode : std::int32_t {
        kModeNone,
        kModeMovePoint,
        kModeZoom,
        kModeBend,
        kModePaint,
        kModeErase,
        kModeLoopStart,
        kModeLoopEnd,
    };

    GS_View_MultiStage(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // Message kModSourceUsage for "MSEG1"-"MSEG8" with a connected envelope marks it in use (or not), then
    // the base hears it.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // An envelope connected while no lower one is becomes the one edited.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    // An envelope value arrives (its own echo copies nothing); the edit settings are read from
    // the current envelope again. A null value is refused with a log line.
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    // The play-position pointer follows the current envelope's meter.
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;
    // The base, then the envelope of the lowest shown layer becomes current.
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;
    void boundsChanged() override;

    // Applies the current drag mode for one mouse position; sends only with `send` (drawing
    // re-applies a drag in progress without sending).
    virtual void applyDrag(const vec2* point, bool send);

    // Port numbers of envelope e (0 .. 7), and the envelope of a port (-1: a phase port).
    static std::int32_t envelopePort(std::int32_t e);
    static std::int32_t phasePort(std::int32_t e);
    static std::int32_t getMSEGFromPort(std::int32_t port);

    const MSEGEnvelope& envelope(std::int32_t e) const { return env[static_cast<std::size_t>(e)]; }
    std::int32_t getCurrentEnvelope() const { return currentEnvelope; }
    std::int32_t getEditMode() const { return editMode; }
    float getUnitSnap() const { return unitSnap; }
    float getValueSnap() const { return valueSnap; }
    std::int32_t getPointerMode() const { return pointerMode; }
    float getPhase() const { return phase; }
    bool isActive(std::int32_t e) const { return active[static_cast<std::size_t>(e)] != 0; }
    float getTargetRange() const { return targetRange; }
    float getTargetOffset() const { return targetOffset; }
    float getRange() const { return range; }
    float getOffset() const { return offset; }
    const GS_Rect& getEnvelopeArea() const { return envArea; }
    std::int32_t getMode() const { return mode; }

private:
    enum Colour : std::int32_t {
        kBackground,
        kBorder,
        kDot,
        kLine,
        kText,
        kSelectDot,
        kGrid,
        kSelectLoop,
        kLoopRegion,
        kShadeEnv,
        kLoopPoint,
        kPhaseLine,
        kOffLine,
        kFill,
        kColourCount,
    };
    enum Graphic : std::int32_t { kBackgroundGraphic, kEnvDrag0, kEnvDrag1, kEnvDrag2, kMultiEnv, kGraphicCount };

    MSEGEnvelope& current() { return env[static_cast<std::size_t>(currentEnvelope)]; }
    void readEditSettings(std::int32_t e);
    void writeEditSettings();
    void sendCurrent();
    bool envelopeConnected(std::int32_t e) const;

    // Geometry over the envelope area.
    void setEnvelopeArea();
    void fitWindow();
    float px(float x) const;
    float py(float y) const;
    float unitAt(float mx) const;
    float levelAt(float my) const;

    // Hit tests: the nearest point within the dot radius (-1 none, `grabOffset` set), and the
    // segment whose curve passes through the position (-1 none).
    std::int32_t hitTestPoint(const vec2& p);
    std::int32_t hitTestCurve(const vec2& p) const;
    bool openPointMenu(vec2* where, std::int32_t k);
    bool openEnvelopeMenu(vec2* where);
    void runCommand(std::int32_t number, const GS_MenuItem& item);

    // Drawing pieces.
    void drawButtons(GS_Context* context, bool chosen);
    void drawLoopStrip(GS_Context* context);
    void fillArea(GS_Context* context);
    void drawGrid(GS_Context* context);
    void drawSegment(GS_Context* context, const MSEGEnvelope& e, std::int32_t i);
    void drawPoints(GS_Context* context, std::int32_t lastPoint);
    bool setColourIfAny(GS_Context* context, Colour slot);

    std::array<MSEGEnvelope, kEnvelopes> env;
    std::array<std::int32_t, kEnvelopes> active{};
    std::int32_t currentEnvelope = 0;
    std::int32_t editMode = 1;
    float unitSnap = 0;
    float valueSnap = 0;
    std::int32_t pointerMode = 1;
    float phase = -1;
    float targetRange = 16;
    float targetOffset = 0;
    float range = 16;
    float offset = 0;
    GS_Rect envArea{};
    std::array<GS_Rect, 3> modeButtons{};

    std::int32_t mode = kModeNone;
    bool didMouse = false;
    std::int32_t hitPoint = -1;
    std::int32_t grabSegment = -1;
    vec2 grabOffset{};
    bool noSnap = false;
    bool allSegments = false;
    vec2 curveStart{};  // running sCurve (x) and bend (y) of a bend
    vec2 downPoint{};
    vec2 lastPoint{};
    vec2 lastDragPoint{};
    vec2 downLocation{};

    std::int32_t layerOffset = 0;
    float iconOffAlpha = 100;
    float lineWidth = 1;
    float dotSize = 5;
    std::int32_t dotShape = 0;

    // Kept between drawings so that drawing allocates nothing once they have grown.
    GS_CurvePath areaPath;
    GS_CurvePath segmentPath;
    // Records beyond their slots are reported on every drawing; once per run here.
    GS_LogOnce oversizedShadow;
    GS_LogOnce oversizedCurrent;
};
