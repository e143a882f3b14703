/*
 * Implements a piano control drawn with lines or key images that plays notes by writing parameters
 * and shows the notes the engine reports. The constructor registers the five ports, three colours
 * and sixteen graphic slots, then boundsChanged derives the key widths that keyAt and draw rely
 * on. A click goes through keyAt to mouseDown, which latches notes by sending InternalKey before
 * InternalVel. While the control is visible, timer calls pollEngine to refresh keyMeter, velMeter
 * and pressedNotes, and redraws only on a change. The static helpers countKeys, noteSounds, noteOf
 * and pollEngine are shared with the graphics-driven keyboard.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_Keyboard.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The entries are in the order of the Port enum, kKeyMeter through kKeyPressed, so a port number
// indexes this table and `ports` alike.
constexpr GS_ViewControl_PortDescriptor kKeyboardPorts[] = {
    {0, "KeyMeter", 1, GS_PortKinds::kMeter},
    {1, "VelMeter", 1, GS_PortKinds::kMeter},
    {2, "InternalKey", 1, GS_PortKinds::kInteger},
    {3, "InternalVel", 1, GS_PortKinds::kInteger},
    {4, "KeyPressed", 1, GS_PortKinds::kComplexDisplay},
};
// Indexed through the KeyboardColour enum below, so the two must keep the same order.
const FixedString32 kKeyboardColours[] = {"Background", "Border", "Value"};
// The order must follow the GraphicSlot enum: four fixed slots, then from kFirstKeyGraphic twelve
// pressed images indexed by semitone (0 = C .. 11 = B).
const FixedString32 kKeyboardGraphics[GS_View_Keyboard::kGraphicCount] = {
    "KeyboardBackground", "KeyboardValue", "KeyboardHandle", "key_wp", "key_cp",  "key_csp", "key_dp", "key_dsp",
    "key_ep",             "key_fp",        "key_fsp",        "key_gp", "key_gsp", "key_ap",  "key_asp", "key_hp",
};
enum KeyboardColour { kKeyboardBackground, kKeyboardBorder, kKeyboardValue };

// The white and black keys among the first r keys of an octave counted from C.
constexpr std::int32_t kWhiteInPartial[13] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7};
// For example, the five keys C .. E give kWhiteInPartial[5] = 3 white keys and kBlackInPartial[5]
// = 2 black keys.
constexpr std::int32_t kBlackInPartial[13] = {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5};
// The semitones of the black keys C# .. A#, and their left edges as shares of an octave.
constexpr std::int32_t kBlackSemitones[5] = {1, 3, 6, 8, 10};
// Multiplied by the octave width in boundsChanged and draw to place each black key inside its
// octave.
constexpr float kBlackLeft[5] = {0.09285714f, 0.25f, 0.5142857f, 0.6714286f, 0.8214286f};
// Where a white key's left outline starts, as a share of the height: below the black key on
// its left, or at the top for C and F.
constexpr float kOutlineTop[7] = {0, 0.65f, 0.65f, 0, 0.65f, 0.65f, 0.65f};
// Black keys cover this share of the height; the result is truncated to whole pixels in both
// boundsChanged and draw, so the hit area and the outline match.
constexpr float kBlackHeightShare = 0.65f;
// The black key's width as a share of the octave, plus two pixels.
constexpr float kBlackWidthShare = 0.0785714f;

// The index among C# .. A# of a black semitone, -1 for a white one.
std::int32_t blackIndex(std::int32_t s)
{
    // A linear search; any s outside 0..11, negative values included, returns -1.
    for (std::int32_t k = 0; k < 5; ++k)
        if (kBlackSemitones[k] == s) return k;
    return -1;
}

// The index among C .. B of a white semitone, -1 for a black one.
std::int32_t whiteIndex(std::int32_t s)
{
    for (std::int32_t k = 0; k < 7; ++k)
        if (GS_View_Keyboard::kWhiteSemitones[k] == s) return k;
    return -1;
}

}  // namespace

// Bounds given here take effect through the boundsChanged call at the end, so keyAt and draw have
// widths before any resize.
GS_View_Keyboard::GS_View_Keyboard(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Keyboard");
    factory = &GS_View_Keyboard::create;
    // The counts passed in match the tables above: five ports, three colours and kGraphicCount
    // graphics.
    initialize(0, 5, kKeyboardPorts, 0, nullptr, 3, kKeyboardColours, kGraphicCount, kKeyboardGraphics, true);
    GS_View_Keyboard::boundsChanged();
}

GS_ViewControl* GS_View_Keyboard::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect gives an empty default rect; keyAt then places no key until the bounds change.
    return new GS_View_Keyboard(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Keyboard::getTypeName() { return "Keyboard"; }

const FixedString32* GS_View_Keyboard::keyGraphicNames() { return kKeyboardGraphics; }

// --- shared helpers -----------------------------------------------------------------------------

GS_View_Keyboard::KeyCounts GS_View_Keyboard::countKeys(std::int32_t keyCount)
{
    KeyCounts c;
    std::int32_t rest = keyCount;
    if (keyCount >= 12) {
        // Full octaves are capped at twelve. For the default 61 keys: (61 - 12) / 12 = 4, plus 1
        // gives 5 octaves, so 35 white and 25 black keys, and the remaining single key adds one
        // white key, for 36 white in all.
        c.octaves = std::min((keyCount - 12) / 12, 11) + 1;
        c.white = 7 * c.octaves;
        c.black = 5 * c.octaves;
        rest = keyCount - 12 * c.octaves;
    }
    // More keys than the octaves hold leave a remainder past one octave; a partial octave never
    // has more than its twelve keys.
    rest = std::clamp(rest, 0, 12);
    c.white += kWhiteInPartial[rest];
    c.black += kBlackInPartial[rest];
    return c;
}

bool GS_View_Keyboard::isBlackSemitone(std::int32_t s) { return blackIndex(s) >= 0; }

bool GS_View_Keyboard::noteSounds(const NoteMap& map, std::int32_t note)
{
    if (note < 0 || note > 127) return false;
    // For example, note 60 is bit 60 % 8 = 4 of byte 60 / 8 = 7.
    return ((map[static_cast<std::size_t>(note / 8)] >> (note % 8)) & 1u) != 0;
}

std::int32_t GS_View_Keyboard::noteOf(float value)
{
    if (!std::isfinite(value)) return -1;
    // Truncation goes toward zero, so values between -1 and 0 become 0 and name note 0, not -1.
    const float whole = std::trunc(value);
    if (whole < 0 || whole > 127) return -1;
    return static_cast<std::int32_t>(whole);
}

bool GS_View_Keyboard::pollEngine(GS_View_Interface* editor, const GS_parameter* keyRecord,
                                  const GS_parameter* velRecord, const GS_parameter* mapRecord, float& key,
                                  float& vel, NoteMap& notes)
{
    if (editor == nullptr) return false;
    bool changed = false;
    // Compared bit for bit: a meter that reads NaN must not redraw on every tick.
    auto pollMeter = [&](const GS_parameter* record, float& meter) {
        if (record == nullptr) return;
        const void* value = editor->getParameterValuePointer(record->ParamID);
        if (value == nullptr) return;
        const float v = readFloat(value);
        if (std::memcmp(&v, &meter, sizeof v) == 0) return;
        meter = v;
        changed = true;
    };
    pollMeter(keyRecord, key);
    pollMeter(velRecord, vel);
    if (mapRecord != nullptr) {
        if (const void* value = editor->getParameterValuePointer(mapRecord->ParamID)) {
            // The block holds the parameter's maximum in bytes; never read past it.
            const float size = mapRecord->maxValue;
            // For example, maxValue 8 copies 8 bytes and leaves the other 8 at zero. A NaN
            // maxValue fails both comparisons and copies nothing.
            const std::size_t bytes =
                size >= static_cast<float>(kNoteMapBytes) ? kNoteMapBytes
                : size >= 1                                ? static_cast<std::size_t>(size)
                                                           : 0;
            // Zero-initialised, so the bytes that are not copied count as silent notes.
            NoteMap now{};
            std::memcpy(now.data(), value, bytes);
            // Only a change in the whole map sets the flag, so an unchanged map causes no redraw.
            if (now != notes) {
                notes = now;
                changed = true;
            }
        }
    }
    return changed;
}

// --- ports ----------------------------------------------------------------------------------------

void* GS_View_Keyboard::getParameterValuePointer(std::int32_t) { return &internalKey; }

// Stores the four known ports as floats. The base class receives every index, including null
// values and ports this switch ignores.
void GS_View_Keyboard::setParameterValue(std::int32_t i, const void* value)
{
    if (value != nullptr) {
        switch (i) {
        case kKeyMeter: keyMeter = readFloat(value); break;
        case kVelMeter: velMeter = readFloat(value); break;
        case kInternalKey: internalKey = readFloat(value); break;
        case kInternalVel: internalVel = readFloat(value); break;
        default: break;
        }
    }
    GS_ViewControl::setParameterValue(i, value);
}

// --- geometry ---------------------------------------------------------------------------------------

void GS_View_Keyboard::boundsChanged()
{
    counts = countKeys(keyCount);
    // With no white keys the width stays 0, and keyAt treats that as having no geometry.
    whiteKeyWidth = counts.white > 0 ? bounds.width / static_cast<float>(counts.white) : 0;
    octaveWidth = 7 * whiteKeyWidth;
    // The same share as kBlackWidthShare. For example, 360 px over 36 white keys gives 10 px keys
    // and a 70 px octave, so a black key is 70 * 0.0785714 + 2 = 7.5 px wide.
    blackKeyWidth = octaveWidth * 7.85714f * 0.01f + 2;
    const float left[5] = {kBlackLeft[0] * octaveWidth, kBlackLeft[1] * octaveWidth, kBlackLeft[2] * octaveWidth,
                           kBlackLeft[3] * octaveWidth, kBlackLeft[4] * octaveWidth};
    // Eleven ascending edges within an octave: each black key's left and right edge, plus the E/F
    // boundary. keyAt counts how many edges lie at or left of x to get the semitone in the upper
    // area. In the 70 px octave the edges run 6.5, 14, 17.5, 25, 30, ..., so x = 20 passes three
    // edges and names D#.
    semitoneBounds = {left[0], left[0] + blackKeyWidth, left[1], left[1] + blackKeyWidth, 3 * whiteKeyWidth,
                      left[2], left[2] + blackKeyWidth, left[3], left[3] + blackKeyWidth, left[4],
                      left[4] + blackKeyWidth};
    // Truncated to whole pixels, matching the black-key bottom that draw computes.
    blackKeyHeight = static_cast<float>(static_cast<std::int32_t>(bounds.height * kBlackHeightShare));
}

// --- the mouse ----------------------------------------------------------------------------------------

GS_View_Keyboard::Key GS_View_Keyboard::keyAt(const vec2& where) const
{
    Key key;
    // Without key widths or height no key has a place: the octave walk would never end and the
    // velocity would divide by nothing.
    if (!(octaveWidth > 0) || !(whiteKeyWidth > 0) || !(bounds.height > 0)) return key;
    float x = where.x - bounds.x;
    const float y = where.y - bounds.y;
    if (!std::isfinite(x) || !std::isfinite(y)) return key;
    // The walk starts at note 36. It is bounded only by note 127, not by keyCount, so clicks past
    // the drawn keys can still name a note.
    std::int32_t note = kLowestNote;
    // Uses a strict comparison, so x exactly at an octave's width still belongs to the lower
    // octave.
    while (x > octaveWidth) {
        x -= octaveWidth;
        note += 12;
        if (note > 127) return key;
    }
    float height = bounds.height;
    if (y > blackKeyHeight) {
        // The max with -1 keeps a far-left float within int range before conversion. The clamp
        // then maps points left of the bounds to C and points right of the octave to B.
        const std::int32_t w = std::clamp(static_cast<std::int32_t>(std::max(x / whiteKeyWidth, -1.0f)), 0, 6);
        note += GS_View_Keyboard::kWhiteSemitones[w];
    } else {
        std::int32_t s = 0;
        for (float edge : semitoneBounds)
            if (edge <= x) ++s;
        note += s;
        // Only a black key measures velocity over its shorter height; the white tops between black
        // keys use the full height.
        if (isBlackSemitone(s) && blackKeyHeight > 0) height = blackKeyHeight;
    }
    if (note > 127) return key;
    key.note = note;
    // For example, height 100 and y = 50 give share 63.5, truncated to 63, so velocity is 128 - 63
    // = 65. The clamp keeps the int conversion defined for points far above or below the bounds.
    const float share = std::clamp(y * 127 / height, -1e6f, 1e6f);
    key.velocity = static_cast<float>(128 - static_cast<std::int32_t>(share));
    return key;
}

// A double click is handled exactly like a single click, so it latches or releases again.
void GS_View_Keyboard::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }

bool GS_View_Keyboard::mouseDown(vec2* where, std::uint32_t)
{
    if (where == nullptr) return false;
    const Key key = keyAt(*where);
    if (key.note < 0) return false;
    float velocity = key.velocity;
    // pressedNotes comes from the engine's map, so latching follows what the engine reports
    // sounding, not what this control sent.
    if (noteSounds(pressedNotes, key.note)) {
        // A click on a sounding key releases it.
        velocity = 0;
    } else if (internalVel > 0.5f) {
        // Only one note of ours sounds at a time: release the previous one first.
        internalVel = 0;
        // internalVel has just been cleared, so `off` is 0. The previous key goes out before its
        // velocity, in the same order as a new note.
        float previous = internalKey;
        float off = internalVel;
        changeParameterValue(kInternalKey, &previous);
        changeParameterValue(kInternalVel, &off);
    }
    // The new key is always sent before its velocity, so the engine pairs the velocity with this
    // key.
    float note = static_cast<float>(key.note);
    changeParameterValue(kInternalKey, &note);
    changeParameterValue(kInternalVel, &velocity);
    return false;
}

// Dragging, releasing and the wheel have no effect; mouseDown returns false, so no drag follows
// anyway.
void GS_View_Keyboard::mouseDrag(vec2*, std::uint32_t) {}
void GS_View_Keyboard::mouseUp(vec2*, std::uint32_t) {}
void GS_View_Keyboard::mouseWheel(std::int32_t, std::uint32_t) {}

// --- timer and menus ----------------------------------------------------------------------------------

void GS_View_Keyboard::timer()
{
    // While hidden, nothing is polled, so the meters and the map can be stale when the control is
    // shown again.
    if (viewMan == nullptr || !isVisible(true)) return;
    // An unbound port has a null ParamInfo, and pollEngine skips it.
    if (pollEngine(viewMan->getEditorInterface(), ports[kKeyMeter].ParamInfo, ports[kVelMeter].ParamInfo,
                   ports[kKeyPressed].ParamInfo, keyMeter, velMeter, pressedNotes))
        invalidate();
}

bool GS_View_Keyboard::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Own commands from the edit menu, such as "vertical", are consumed without effect; everything
    // else goes to the base class.
    if (menuValue == kEditMenuValue && index != 0 && item != nullptr && item->id.command() == kOwnCommand)
        return true;
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

bool GS_View_Keyboard::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, GS_View_Keyboard::kVerticalItem, "vertical", nullptr, GS_Menu::kCheckableFlag, nullptr);
    // With a header this call runs the menu itself; without one the caller has already begun the
    // menu and runs it.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

// --- drawing --------------------------------------------------------------------------------------------

void GS_View_Keyboard::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const float bx = bounds.x, by = bounds.y, h = bounds.height;
    // Layers from bottom to top: background image, background colour, outlines, pressed images,
    // and finally the value image.
    if (GS_Graphic* g = graphics[kBackgroundGraphic]) g->drawSimple(context, bounds, 1);
    if (colours[kKeyboardBackground] != nullptr) {
        context->setColour(colours[kKeyboardBackground]);
        context->fillRect(bounds);
    }

    if (colours[kKeyboardBorder] != nullptr) {
        context->setColour(colours[kKeyboardBorder]);
        // Derives counts and widths from the current bounds in the same way as boundsChanged,
        // without reading the cached members.
        const KeyCounts c = countKeys(keyCount);
        const float white = c.white > 0 ? bounds.width / static_cast<float>(c.white) : 0;
        const float octave = 7 * white;
        const std::int32_t reported = noteOf(keyMeter);
        for (std::int32_t i = 0; i < c.white; ++i) {
            const std::int32_t k = i % 7;
            // For example, i = 9 is the third white key (E) of the second octave: 4 + 12 + 36 =
            // 52.
            const std::int32_t note = GS_View_Keyboard::kWhiteSemitones[k] + 12 * (i / 7) + kLowestNote;
            const float x = bx + static_cast<float>(i) * white + 0.5f;
            // The half-pixel offsets centre the 1 px lines on pixels. C and F start their left
            // line at the top because no black key sits to their left.
            const vec2 top{x, by + static_cast<float>(static_cast<std::int32_t>(kOutlineTop[k] * h)) + 0.5f};
            const vec2 bottom{x, by + h - 1.5f};
            context->drawLine(top, bottom, 1);
            context->drawLine(bottom, {x + white - 2, bottom.y}, note == reported ? 4.0f : 1.0f);
        }
        const float blackBottom = by + static_cast<float>(static_cast<std::int32_t>(h * kBlackHeightShare)) - 0.5f;
        for (std::int32_t j = 0; j < c.black; ++j) {
            const std::int32_t k = j % 5;
            const std::int32_t note = kBlackSemitones[k] + 12 * (j / 5) + kLowestNote;
            // Places the j-th black key at its octave's origin plus its kBlackLeft share, half a
            // pixel left so its outline lies on a pixel.
            const float x = bx + static_cast<float>(j / 5) * octave + kBlackLeft[k] * octave - 0.5f;
            const vec2 bottom{x, blackBottom};
            context->drawLine({x, by + 0.5f}, bottom, 1);
            context->drawLine(bottom, {x + octave * kBlackWidthShare - 2, bottom.y}, note == reported ? 4.0f : 1.0f);
        }
    }

    // The pressed images of the sounding keys, each in its own size at the key's left edge.
    for (std::int32_t note = kLowestNote; note < kLowestNote + 60; ++note) {
        // This loop covers notes 36..95 with one image per semitone; the top C, note 96, uses its
        // own slot below.
        if (!noteSounds(pressedNotes, note)) continue;
        const std::int32_t s = note % 12;
        GS_Graphic* g = graphics[kFirstKeyGraphic + s];
        if (g == nullptr) continue;
        const std::int32_t b = blackIndex(s);
        // A black key starts at its kBlackLeft share minus one pixel, and a white key at its index
        // times the white width.
        const float offset =
            b >= 0 ? kBlackLeft[b] * octaveWidth - 1 : static_cast<float>(whiteIndex(s)) * whiteKeyWidth;
        // note / 12 - 3 counts octaves from note 36. For example, note 61 lies 2 octaves in, at
        // the C# offset.
        const float x = bx + static_cast<float>(note / 12 - 3) * octaveWidth + offset;
        // Drawn at the image's own size rather than scaled to the key.
        g->drawSimple(context, {x, by, g->getWidth(), g->getHeight()}, 1);
    }
    // The top C sits exactly five octaves right of the left edge.
    if (GS_Graphic* top = graphics[kTopKeyGraphic]; top != nullptr && noteSounds(pressedNotes, kLowestNote + 60))
        top->drawSimple(context, {bx + 5 * octaveWidth, by, top->getWidth(), top->getHeight()}, 1);

    if (GS_Graphic* g = graphics[kValueGraphic]) g->drawSimple(context, bounds, 1);
}
