#pragma once
// GS_View_MultiDataGraph: the "MultiDataGraph" control. It draws the traces an engine module
// describes in one data block ("RenderData"): each trace a list of (x, y) pairs with its own
// colour slot and style, mapped through linear or logarithmic axes ("RenderConfig", the
// block's own configuration, or 0..1). It renders into a graph image with the decay of the
// graph modes, which it keeps apart from the data graphs' ("MultiDataGraph"/"Graph Mode"),
// under an optional alpha mask, over a background colour and a background graphic that the
// "Blur" parameter blurs.
//
// Every record and pair range of the block is checked against the parameter's maximum before
// it is read: records outside it are skipped, pairs are cut to what the block holds, and mapped
// points that are not finite are dropped. A block whose serial is valid and unchanged is not
// drawn again; in "eco" and "fast" the last drawing then stays instead of being cleared.
//
// THREADS: the editor's thread only; the mode and its preference record are shared by every
// editor of the process on that thread.

#include "GS_View/GS_FontControl.h"

#include <cstdint>
#include <vector>

struct PreferenceRecord;
class GS_Context;

class GS_View_MultiDataGraph : public GS_FontControl {
public:
    enum Port : std::int32_t { kRenderDataPort, kRenderConfigPort, kDoUpdatePort, kBlurPort, kPortCount };
    enum Colour : std::int32_t { kBackgroundColour = 10, kBorderColour, kMarksColour, kGridColour, kBlurColour };
    // Bytes of the block's header the graph reads, and of a trace record.
    static constexpr std::int32_t kHeaderBytes = 68;
    static constexpr std::int32_t kRecordBytes = 36;
    static constexpr std::int32_t kConfigBytes = 24;

    struct Axes {
        float yMin = 0, yMax = 1, xMin = 0, xMax = 1;
        std::int32_t logX = 0, logY = 0;
    };

    GS_View_MultiDataGraph(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_MultiDataGraph() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void boundsChanged() override;
    void getPreferenceRequests(std::vector<const PreferenceRecord*>& list) override;
    void notifyPreferenceChanged(const char* key, const char* value) override;
    bool listensToPreference(const char* group, const char* key) override;

    // --- own operations ---------------------------------------------------------------------
    // Maps the pairs of the trace record at byte `record` of the block into `points`; answers
    // the number of points (0: the trace is skipped).
    virtual std::int32_t mapTracePoints(std::int64_t record, std::vector<vec2>& points);
    virtual void renderGraphImage();
    virtual void drawBackgroundLayer(GS_Context* context);
    virtual void drawExtras(GS_Context* context);
    virtual void drawTraces(GS_Context* context);

    static std::int32_t getGraphMode();
    static const PreferenceRecord& graphModePreference(bool withRenderData);
    // One pixel's bytes (R, G, B, A) decayed by the factors (red, green, blue, alpha).
    static void decayPixel(std::uint8_t* rgba, const float (&factors)[4]);

    GS_Context* getGraphImage() const { return graphImage; }
    std::int32_t getRenderCount() const { return renderCount; }
    std::int32_t getTraceDraws() const { return traceDraws; }
    // The axes the next mapping uses.
    Axes currentAxes();

private:
    const unsigned char* blockOf(std::int32_t port, std::int64_t& bytes);
    void decayImage(std::int32_t mode);
    void applyAlphaMask();
    GS_Context* makeLayer(float width, float height);

    float lineWidthNormal = 1, lineWidthThick = 1;
    GS_Context* graphImage = nullptr;
    GS_Context* alphaMaskImage = nullptr;
    GS_Graphic* alphaMaskGraphic = nullptr;
    GS_Context* backgroundLayer = nullptr;
    GS_Context* graphicLayer = nullptr;
    const unsigned char* lastRenderData = nullptr;
    std::int64_t lastRenderBytes = 0;
    std::uint32_t lastSerial = 0;
    bool lastSerialValid = false;
    std::int32_t invalidateCountdown = 0;
    std::int32_t refreshCountdown = 0;
    std::vector<vec2> points;  // grows to the largest trace and keeps its room
    std::int32_t renderCount = 0;
    std::int32_t traceDraws = 0;
};
