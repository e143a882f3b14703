#pragma once
// GS_View_Keyboard: an on-screen piano of 61 keys, C at note 36 up to C at note 96, drawn with
// lines or with key graphics. A click plays a key by writing two parameters through the ports,
// the key number ("InternalKey") and then its velocity ("InternalVel"); the engine answers with
// the last note played ("KeyMeter"), its velocity ("VelMeter") and a 16-byte map of the notes
// that sound ("KeyPressed", bit n of byte n / 8 for note n), which the timer polls while the
// keyboard is visible.
//
// Keys latch: a click on a sounding key sends velocity 0 for it, and a click on another key
// first releases the note this keyboard sent last. There is no dragging.
//
// The velocity follows the height of the click: 128 at the top edge down to 1 at the bottom
// edge of a white key, or at the lower end of a black key.
//
// Geometry that cannot place a key (bounds without width or height) plays nothing, and a point
// that would name a note beyond 0..127 sends nothing: the note map has no bit for it.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>

class GS_View_Interface;

class GS_View_Keyboard : public GS_ViewControl {
public:
    // The semitones of the white keys C .. B, and the command of the menu's "vertical" item
    // (both keyboards share them).
    static constexpr std::int32_t kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr GS_MenuItemId kVerticalItem = ownCommand(1);
    // Port numbers, shared with the graphics-driven keyboard.
    enum Port : std::int32_t { kKeyMeter, kVelMeter, kInternalKey, kInternalVel, kKeyPressed };
    // Graphic slots: the background, a top layer, an unused handle, then the pressed images of
    // the top C and of C .. B.
    enum GraphicSlot : std::int32_t {
        kBackgroundGraphic,
        kValueGraphic,
        kHandleGraphic,
        kTopKeyGraphic,
        kFirstKeyGraphic,
    };
    static constexpr std::int32_t kGraphicCount = 16;
    // The names of the sixteen graphic slots, which both keyboards share.
    static const FixedString32* keyGraphicNames();
    static constexpr std::int32_t kLowestNote = 36;
    static constexpr std::int32_t kNoteMapBytes = 16;
    using NoteMap = std::array<std::uint8_t, kNoteMapBytes>;

    // The key counts of `keyCount` keys from a C: full octaves first, then the keys of the
    // partial octave that follows.
    struct KeyCounts {
        std::int32_t white = 0;
        std::int32_t black = 0;
        std::int32_t octaves = 0;
    };
    static KeyCounts countKeys(std::int32_t keyCount);
    // Whether semitone s (0 = C .. 11 = B) is a black key.
    static bool isBlackSemitone(std::int32_t s);
    // Whether note n sounds in `map`; false for notes outside 0..127.
    static bool noteSounds(const NoteMap& map, std::int32_t note);
    // The whole note a float names, or -1 for values that name none (not a number, out of
    // 0..127 once truncated).
    static std::int32_t noteOf(float value);
    // Reads the engine's current values of the two meters and the note map (the parameters of
    // the three ports, null when unbound) into the three places; true when any of them changed.
    // A note map parameter shorter than 16 bytes is read only as far as it reaches.
    static bool pollEngine(GS_View_Interface* editor, const GS_parameter* keyRecord, const GS_parameter* velRecord,
                           const GS_parameter* mapRecord, float& keyMeter, float& velMeter, NoteMap& notes);

    GS_View_Keyboard(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    void* getParameterValuePointer(std::int32_t i) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    // Plays the key under the point (see above); always false, so no drag or mouse-up follows.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    // The base entries, then "vertical", which changes nothing.
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void boundsChanged() override;

    // The note and velocity a click at `where` plays, before latching; note -1 for none.
    struct Key {
        std::int32_t note = -1;
        float velocity = 0;
    };
    Key keyAt(const vec2& where) const;

    float getKeyMeter() const { return keyMeter; }
    float getVelMeter() const { return velMeter; }
    float getInternalKey() const { return internalKey; }
    float getInternalVel() const { return internalVel; }
    float getWhiteKeyWidth() const { return whiteKeyWidth; }
    float getBlackKeyWidth() const { return blackKeyWidth; }
    float getOctaveWidth() const { return octaveWidth; }
    float getBlackKeyHeight() const { return blackKeyHeight; }
    const NoteMap& getPressedNotes() const { return pressedNotes; }

private:
    float keyMeter = 60;
    float velMeter = 64;
    float internalKey = 0;
    float internalVel = 0;
    std::int32_t keyCount = 61;
    float whiteKeyWidth = 0;
    float blackKeyWidth = 0;
    float octaveWidth = 0;
    std::array<float, 11> semitoneBounds{};
    KeyCounts counts{};
    float blackKeyHeight = 0;
    NoteMap pressedNotes{};
};
