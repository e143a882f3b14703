#pragma once
// GS_View_KeyboardV2: the on-screen keyboard whose layout follows the skin. The background
// image shows the keys; the pressed images ("key_cp" .. "key_hp", "key_wp" for the top C) are
// laid over the keys that sound, and their sizes give the key widths: the whole keyboard is
// scaled so that "key_wp" fills the height, and the background's width in white keys gives the
// number of keys. The black keys sit where the skin's "cs_pos_norm" .. "as_pos_norm" put their
// centres, as shares of an octave.
//
// It plays like the plain keyboard through "InternalKey" and "InternalVel", but glides while
// dragging, can release its note on mouse-up ("NoteOffOnMouseUp" in the edit menu), and dims a
// sounding key's image by its velocity as much as "velocityEffectOnAlpha" says. The velocity
// grows downwards here: 0 at the top edge, 127 at the bottom of the key.
//
// With a parameter on "QuantizeBits" it shows a strip of twelve scale buttons, one per pitch
// class, at the bottom of the keys of the lowest octave: a click flips that pitch class in the
// 12-bit note set, a context click offers fifteen scales from that button's pitch class and
// "Clear".
//
// Without key images no point maps to a note and clicks send nothing; notes beyond 127 are
// neither sent nor drawn.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/knobs_buttons/GS_View_Keyboard.h"
#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>
#include <cstdio>

class GS_View_KeyboardV2 : public GS_ViewControl {
public:
    static constexpr std::int32_t kQuantizeBits = 5;  // the port of the note set
    static constexpr std::int32_t kScaleCount = 15;
    static constexpr GS_MenuItemId kClearCommand = ownCommand(100);
    static constexpr GS_MenuItemId kNoteOffCommand = ownCommand(2);

    struct Scale {
        const char* name;
        const char* pattern;  // W two semitones, H one, a digit multiplies the next step
    };
    static const Scale keyboardScales[kScaleCount];
    // The note set of scale `row` from pitch class `root`: bit k for pitch class k. Logs what it
    // sets and patterns that overrun or miss the octave.
    static std::int32_t scaleBits(std::int32_t row, std::int32_t root);

    GS_View_KeyboardV2(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void* getParameterValuePointer(std::int32_t i) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    // Glides to the key under the point: the previous note is released, the new one played.
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    // Over the scale strip only; nothing without it.
    void drawLockOverlay(GS_Context* context, const GS_Rect& rect) override;
    void boundsChanged() override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // Key widths, the black keys' places and height from the key images and the settings.
    void updateKeyGeometry();
    // The note at `where`, -1 for none.
    std::int32_t noteAtPoint(const vec2& where) const;
    // The velocity of `note` (which must be a key's) at `where`: 0 at the top, 127 at the
    // bottom of the key.
    float velocityAt(const vec2& where, std::int32_t note) const;

    float getInternalKey() const { return internalKey; }
    float getInternalVel() const { return internalVel; }
    float getWhiteKeyWidth() const { return whiteKeyWidth; }
    float getBlackKeyWidth() const { return blackKeyWidth; }
    float getOctaveWidth() const { return octaveWidth; }
    float getBlackKeyHeight() const { return blackKeyHeight; }
    float getImageScale() const { return imageScale; }
    std::int32_t getSkinKeyCount() const { return skinKeyCount; }
    std::int32_t getControlMode() const { return controlMode; }
    std::int32_t getQuantizeBits() const { return quantizeBits; }
    bool isQuantizeStripShown() const { return quantizeStripShown; }
    const GS_Rect& getQuantizeButton(std::int32_t pitchClass) const
    {
        return quantizeButtons[pitchClassOf(pitchClass)];
    }
    float getKeyLeft(std::int32_t semitone) const { return keyLeft[pitchClassOf(semitone)]; }

private:
    static std::size_t pitchClassOf(std::int32_t k) { return static_cast<std::size_t>(((k % 12) + 12) % 12); }
    void sendNote(float note, float velocity);
    void releaseOurNote();
    void sendQuantizeBits();
    bool sounds(std::int32_t note) const;

    float keyMeter = 60;
    float velMeter = 64;
    float internalKey = 0;
    float internalVel = 0;
    float relHeightSeparation = 0;
    std::int32_t keyCount = 61;
    float whiteKeyWidth = 0;
    float blackKeyWidth = 0;
    std::array<float, 12> keyLeft{};
    GS_View_Keyboard::KeyCounts counts{};
    float blackKeyHeight = 0;
    GS_View_Keyboard::NoteMap pressedNotes{};
    GS_View_Keyboard::NoteMap allNotes{};
    float imageScale = 1.0f;
    std::int32_t skinWhiteKeyCount = 35;
    std::int32_t skinKeyCount = 61;
    float octaveWidth = 0;
    float cs_pos_norm = 0.13f;
    float ds_pos_norm = 0.30f;
    float fs_pos_norm = 0.55f;
    float gs_pos_norm = 0.71f;
    float as_pos_norm = 0.87f;
    std::int32_t controlMode = 1;
    std::array<float, 129> noteVelocity{};
    float velocityEffectOnAlpha = 0;
    bool quantizeStripShown = false;
    std::int32_t quantizeBits = 0xFF5;
    std::array<GS_Rect, 12> quantizeButtons{};
    std::int32_t lastQuantizeButton = -1;
};
