#pragma once
// GS_View_DataGraph: the "DataGraph" control. It shows data the engine publishes through
// parameters: an oscilloscope trace (port 1), a spectrum with its frequency and level scale
// (port 3), up to four named value traces with level lines (port 0) or a cloud of points
// (port 6). Only the first connected source in that order is ever read.
//
// The graph mode ("eco", "fast", "glow", "fire", "wind") is one value for every data graph of
// the process, kept as the editor preference "DataGraph"/"Graph Mode". In "eco" and "fast"
// with a value block the traces are drawn straight into the editor's context; otherwise the
// timer renders them into the graph's own image, in which old drawing decays ("glow", "fire",
// "wind"), and drawing composites that image.
//
// Blocks are read with memcpy of ranges checked against the parameter's maximum: a trace count
// above 4, values beyond the block, spectrum bins beyond 1023, graphs wider than 1024 columns
// and more points than the list holds are cut to what fits. Results go into fixed arrays held
// by the control, so reading allocates nothing.
//
// THREADS: the editor's thread only; the graph mode and its preference record are shared by
// every editor of the process on that thread.

#include "GS_View/GS_FontControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_Types.h"

#include <array>
#include <cstdint>
#include <vector>

struct PreferenceRecord;
class GS_Context;

class GS_View_DataGraph : public GS_FontControl {
public:
    enum Port : std::int32_t {
        kValuePort = 0,
        kScopePort = 1,
        kDoUpdatePort = 2,
        kSpectrumPort = 3,
        kBlurPort = 4,
        kMeterOnPort = 5,
        kPointsPort = 6,
        kMeterOffPort = 7,
        kFirstScopeSourcePort = 8,
        kWheelPort = 12,
        kPortCount = 13
    };
    enum Mode : std::int32_t { kEco, kFast, kGlow, kFire, kWind, kModeCount };
    enum Source : std::int32_t { kScopeSource, kSpectrumSource, kValueSource, kPointsSource };
    enum Style : std::int32_t { kPointStyle, kLineStyle, kBandStyle };

    static constexpr std::int32_t kPointCapacity = 16384;
    static constexpr std::int32_t kMaxTraces = 4;
    static constexpr std::int32_t kSpectrumColumns = 1024;
    static constexpr std::int32_t kMaxLabels = 31;  // plus the end mark
    static constexpr std::int32_t kLabelEnd = 100000;
    static constexpr std::int32_t kSpectrumBytes = 8200;
    static constexpr std::int32_t kScopeBytes = 512;
    static constexpr std::int32_t kValueHeaderBytes = 160;
    static constexpr float kSeparator = -10000.0f;
    // Mode names, ended by an empty entry.
    static const FixedString32 kModeNames[kModeCount + 1];

    struct Trace {
        std::int32_t pointCount = 0;
        std::int32_t firstPoint = 0;
        float levelY = -1;
        char name[32] = {};
    };
    struct LabelColumn {
        std::int32_t x = kLabelEnd;
        float hz = 0;
    };

    GS_View_DataGraph(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_DataGraph() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // Port 3 takes only a parameter of exactly 8200 bytes, port 1 one of at least 512; the first
    // scope-source parameter also gives the value texts that modulation assignment matches.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    // A placeholder of the graph's own: no port's block is ever read as a single value.
    void* getParameterValuePointer(std::int32_t i) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    GS_parameter* getModSourceSelectParameter(std::int32_t kind, const char* sourceName,
                                              const GS_parameter* source) override;
    void assignModSource(std::int32_t kind, const char* sourceName, const GS_parameter* source) override;
    void draw(GS_Context* context) override;
    void boundsChanged() override;
    void getPreferenceRequests(std::vector<const PreferenceRecord*>& list) override;
    void notifyPreferenceChanged(const char* key, const char* value) override;
    bool listensToPreference(const char* group, const char* key) override;

    // --- own operations ---------------------------------------------------------------------
    virtual void assignScopeSource(std::int32_t index);
    virtual void readGraphData();
    virtual void renderGraphImage(bool enabled);
    virtual void fillTraces(GS_Context* context);
    virtual void strokeTraces(GS_Context* context);
    virtual void drawScaleAndNames(GS_Context* context);
    virtual void readGraphModePreference();

    // The mode of every data graph of the process.
    static std::int32_t getGraphMode();
    // The shared preference record; its option count follows the graph that asks.
    static const PreferenceRecord& graphModePreference(bool withOscilloscope);
    // A graph kind's "Graph Mode" preference in `group`, offering the mode names; made once per
    // kind and kept for the process, since the preference store points at it.
    static PreferenceRecord makeGraphModeRecord(const char* group);
    // Applies a chosen mode item of `graph`'s menu (commands from `firstCommand`): the kind's
    // `mode` and its preference in `group` change and the graph redraws. False for any other
    // item.
    static bool chooseGraphMode(GS_ViewControl& graph, GS_ViewMan* viewMan, GS_MenuItem* item,
                                std::int32_t firstCommand, const char* group, std::int32_t& mode);
    // -120 below 0.00001, else the level in dB by a quadratic approximation of log2.
    static float fastDecibels(float amplitude);
    // One pixel's bytes (R, G, B, A) as the decay of `mode` leaves them.
    static void decayPixel(std::uint8_t* rgba, std::int32_t mode);

    bool isImageMode() const;
    bool hasNoData() const { return noData; }
    std::int32_t getSourceState() const { return sourceState; }
    std::int32_t getDrawStyle() const { return drawStyle; }
    std::int32_t getTraceCount() const { return traceCount; }
    const Trace& getTrace(std::int32_t j) const { return traces[static_cast<std::size_t>(j)]; }
    const vec2* getPoints() const { return points.data(); }
    float getYTable(std::int32_t k) const { return yTable[static_cast<std::size_t>(k)]; }
    float getSpectrumDB(std::int32_t x) const { return spectrumDB[static_cast<std::size_t>(x)]; }
    std::int32_t getLabelCount() const { return labelCount; }
    const LabelColumn& getLabel(std::int32_t i) const { return labels[static_cast<std::size_t>(i)]; }
    float getHighFrequency() const { return highFrequency; }
    float getMeterOn() const { return meterOn; }
    float getMeterOff() const { return meterOff; }
    std::int32_t getSelectionStart() const { return selectionStart; }
    std::int32_t getSelectionEnd() const { return selectionEnd; }
    GS_Context* getGraphImage() const { return graphImage; }
    // Renders of the graph image so far.
    std::int32_t getRenderCount() const { return renderCount; }

private:
    const void* blockOf(std::int32_t port);
    void readOscilloscope();
    void readSpectrum();
    void readValueBlock();
    void readPoints();
    // Builds trace j's points from `count` values at `values` (byte offsets into the block).
    std::int32_t buildPolyline(const unsigned char* values, std::int32_t count, std::int32_t at);
    std::int32_t buildAveragedBand(const unsigned char* values, std::int32_t count, std::int32_t at);
    std::int32_t buildMinMaxBand(const unsigned char* values, std::int32_t count, std::int32_t at);
    float valueY(float v) const;
    void decayImage();
    void drawPointsIntoImage();
    void applyAlphaMask();
    void strokeSelection(GS_Context* context);
    void buildClipOutline();
    float modeOffset() const;
    bool meterChanged();

    // Settings.
    float minDB = -24, rangeDB = 48;
    float lowFrequency = 50, highFrequency = 21000;
    float lineWidthGraph = 1, lineWidthNormal = 1, lineWidthThick = 1;
    std::int32_t redrawsBeforeStandby = 5;
    std::int32_t polygonLine = 0;
    float polyXoff = 0, polyYoff = 1.2f;
    float averageFactor = 7, xResolution = 0.1f;
    std::int32_t labelPosition = 0;
    float hexagonClip = 0;

    // Graph data.
    std::array<vec2, kPointCapacity> points{};
    std::array<vec2, kPointCapacity / 2> lowerScratch{};
    std::array<Trace, kMaxTraces> traces{};
    std::int32_t traceCount = 1;
    std::int32_t drawStyle = kLineStyle;
    std::int32_t sourceState = kScopeSource;
    std::array<float, 256> yTable{};
    std::array<float, kSpectrumColumns> spectrumDB{};
    std::array<float, kSpectrumColumns> power{};
    std::array<LabelColumn, kMaxLabels + 1> labels{};
    std::int32_t labelCount = 0;
    float meterOn = 0, meterOff = 0;
    std::int32_t selectionStart = 0, selectionEnd = 0;
    bool noData = true;
    bool directRead = false;  // reading for a direct draw: points carry the control's position

    GS_Context* graphImage = nullptr;
    GS_Context* alphaMaskImage = nullptr;
    GS_Graphic* alphaMaskGraphic = nullptr;
    std::vector<vec2> clipOutline;  // reused: drawing allocates only while it grows
    std::vector<vec2> polygon;
    std::vector<vec2> clipped;
    std::vector<vec2> clipScratch;

    // Update state.
    std::int32_t redrawCountdown = 0;
    std::int32_t standbyRemaining = 0;
    bool standbyArmed = false;
    float lastDoUpdateValue = 0;
    bool invalidateAsked = false;
    std::int32_t renderCount = 0;

    char* scopeSourceTexts = nullptr;
    std::int32_t scopeSourceTurn = 0;
    float placeholder = 0;

    GS_LogOnce spectrumLog;
    GS_LogOnce imageLog;
    GS_LogOnce clipLog;
};
