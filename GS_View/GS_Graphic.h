#pragma once
// Graphics: named, drawable pictures of the editor's skin, in a tree owned by the view
// manager. GS_Graphic is the abstract base (size, users, tonal adjustments that add up from
// the ancestors, GUI Script records); GS_PngGraphic is an image-backed graphic with its pixel
// adjustments; GS_MultiFrameGraphic is a strip of frames chosen by a control value.
//
// THREADS: the editor's thread. Image loading is guarded by the image classes.

#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_Geometry.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cstdint>
#include <cstdio>
#include <string>

class GS_Context;

class GS_Graphic : public GS_GuiObject {
public:
    static constexpr std::int32_t kAdjustmentCount = 6;
    enum Adjustment : std::int32_t { kExposure, kOffset, kGamma, kHue, kSaturation, kValueShift };
    // Named "Shape %d" from a process-wide counter; 256 × 256, scalable, no users.
    GS_Graphic(GS_ViewMan* viewMan, std::int32_t id);
    // Tells the view manager's observers that the graphic goes.
    ~GS_Graphic() override;

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // Only graphics become children; anything else is refused with a log line.
    void addChild(GS_Tree* node) override;

    virtual bool hasTransparency();
    // Counts a user; the first user also adds one to every child (frames load with it).
    virtual void addUser();
    virtual void setPathIndex(std::int32_t index);
    virtual std::int32_t getPathIndex();
    // Depth first: this graphic, its children, then its following siblings.
    virtual GS_Graphic* findGraphic(const char* name, std::int32_t id);
    virtual const char* getTypeName();
    virtual std::int32_t getGraphicKind();
    virtual float getWidth();
    virtual float getHeight();
    virtual void setWidth(float w);
    virtual void setHeight(float h);
    virtual bool isScalable();
    virtual void setScalable(bool on);
    virtual bool unloadImages(bool withSiblings);
    virtual bool releaseImages(bool withSiblings);
    virtual void setFrameValue(float value);
    virtual void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
                      float alpha) = 0;
    virtual void drawSimple(GS_Context* context, const GS_Rect& rect, float value);
    // Writes the GRAPHIC record and its GR_PROPERTY records; nothing for a null file.
    virtual void outputGraphic(std::FILE* file);
    virtual void propertiesRead(std::FILE* file);
    // Reads one GR_PROPERTY record.
    virtual void setProperty(const char* name, std::int32_t id, const char* value);

    // Adjustment n of this graphic plus that of every ancestor (0 for n outside 0..5).
    float getAccumulatedAdjustment(std::int32_t n);
    // Whether this graphic or an ancestor level has a non-zero accumulated adjustment.
    bool hasAdjustments();
    std::int32_t getUserCount() const { return userCount; }
    std::int32_t getId() const { return id; }
    float adjustments[kAdjustmentCount] = {};

    static std::int32_t createdCount();

protected:
    bool transparency = false;
    std::int32_t pathIndex = 0;
    std::int32_t kind = 0;
    float height = 256;
    float width = 256;
    bool scalable = true;
    std::int32_t id = 0;
    std::int32_t userCount = 0;
};

// Writes the property record (propertyRecord) of every setting of `object` that differs from
// its default (text settings always); graphics also log each row they look at.
void writePropertyRecords(std::FILE* file, iView_PropertyInterface* object, GS_PropertyOwner kind, const char* owner,
                          std::int32_t id, bool logEachRow);
// Sets the property rows of `object` named `name` from the text `value`, in table order: float
// rows read it with "%f" and text rows copy it (cut to their capacity), and the walk goes on;
// the first integer, enumeration or bool row takes it and ends the walk, and the answer is
// then true. A bool row reads a yes/no value in any case (scriptSaysYes). An enumeration takes
// the entry of that name, else the whole text as a number, else -1; a result outside the row's
// range becomes its default.
bool applyPropertyRows(iView_PropertyInterface* object, const char* name, const char* value);

class GS_PngGraphic : public GS_Graphic {
public:
    GS_PngGraphic(GS_ViewMan* viewMan, std::int32_t id);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    void outputGraphic(std::FILE* file) override;

    virtual std::int32_t getImageKind();
    virtual const char* getFilePath();
    // This graphic or a following sibling (children are not searched) with that file path.
    virtual GS_PngGraphic* findByFilePath(const char* path);
    virtual bool isLoaded() = 0;
    // True when the load failed.
    virtual bool ensureLoaded() = 0;
    virtual void loadIfNeeded() = 0;
    // Tone curve and colour shift of premultiplied RGBA pixels in place, with the accumulated
    // adjustments and the editor's graphics gamma.
    virtual void applyAdjustments(std::uint8_t* rgba, std::int32_t pixelCount, float graphicsGamma);
    // The same adjustments prepared once and applied a part of the pixels at a time, for a
    // picture whose loading is spread over several steps; `transparent` is whether any pixel of
    // the whole picture has alpha below 255.
    struct PixelAdjustment {
        bool identity = true;
        std::uint8_t curve[256] = {};
        float hue = 0, saturation = 0, value = 0;
    };
    PixelAdjustment prepareAdjustment(float graphicsGamma);
    static void applyAdjustment(const PixelAdjustment& adjustment, std::uint8_t* rgba, std::int32_t pixelCount,
                                bool transparent);

    void setFilePath(const char* path);

protected:
    std::int32_t imageKind = 1;
    float imageHeight = 1;
    char filePath[64] = "not yet";
};

class GS_MultiFrameGraphic : public GS_Graphic {
public:
    GS_MultiFrameGraphic(GS_ViewMan* viewMan, std::int32_t id);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    void addChild(GS_Tree* node) override;
    // "_rot<n>" sets the rotation step, "_LED" the LED mode; the suffixes stay in the name.
    void setName(const char* text) override;
    void addUser() override;
    const char* getTypeName() override;
    float getWidth() override;
    float getHeight() override;
    void setFrameValue(float value) override;
    void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
              float alpha) override;

    // Links the frame among the children in ascending byte-wise name order.
    virtual void insertFrame(GS_Graphic* frame);
    virtual std::int32_t getNumFrames();
    virtual GS_Graphic* findFrame(const char* name);
    virtual std::int32_t getFrameIndex(const char* name);
    // The name of frame i (the last frame when i is too large; empty without frames).
    virtual void getFrameName(std::int32_t i, char* buffer, std::size_t capacity);

    float getRotationStep() const { return rotationStep; }
    bool isLED() const { return led; }

private:
    GS_Graphic* frameAt(std::int32_t k);

    std::int32_t frameCount = 0;
    float rotationStep = 0;
    float ledValue = 0;
    bool led = false;
};
