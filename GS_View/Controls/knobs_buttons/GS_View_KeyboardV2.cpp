/*
 * Implements a keyboard drawn entirely from key images that shares ports, graphic slots and
 * helpers with GS_View_Keyboard and adds a sixth port holding a 12-bit pitch-class quantize mask.
 * updateKeyGeometry scales the images to the bounds height and sets the white, black and octave
 * widths plus each semitone's left edge, and noteAtPoint and velocityAt hit-test with those
 * values. draw fills quantizeButtons with the button rectangles over the lowest octave, which
 * mouseDown hit-tests, so the buttons respond only after a draw has placed them. Unlike the line
 * keyboard it plays while dragging, can release the note on mouse-up when controlMode is 1, and
 * offers a scale menu on control-click of a button, which scaleBits turns into a mask. Script
 * properties come in through setProperty and go back out through outputControl.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_KeyboardV2.h"

#include "GS_View/Controls/knobs_buttons/GS_View_Keyboard.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Keyboard = GS_View_Keyboard;

// The first five entries must keep the GS_View_Keyboard::Port order, because this file indexes
// them through that enum; the sixth is the quantize mask.
constexpr GS_ViewControl_PortDescriptor kKeyboardV2Ports[] = {
    {0, "KeyMeter", 1, GS_PortKinds::kMeter},
    {1, "VelMeter", 1, GS_PortKinds::kMeter},
    {2, "InternalKey", 1, GS_PortKinds::kInteger},
    {3, "InternalVel", 1, GS_PortKinds::kInteger},
    {4, "KeyPressed", 1, GS_PortKinds::kComplexDisplay},
    {5, "QuantizeBits", 1, GS_PortKinds::kInteger},
};
// "Quantize" is index 3, the index kQuantizeColour names.
const FixedString32 kColours[] = {"Background", "Border", "Value", "Quantize"};
constexpr std::int32_t kQuantizeColour = 3;

// Passed to beginMenu as the menu value and checked again in handleMenuCommand to recognise the
// scale menu.
constexpr std::int32_t kScaleMenu = 0;
// Used whenever RelHeightSeparation is not strictly between 0 and 1.
constexpr float kDefaultBlackShare = 0.65f;
// The most white keys a background may give: far more than notes exist, and small enough that
// no count derived from it overflows.
constexpr float kMostSkinWhiteKeys = 1000;

// The index of noteVelocity a float names (notes 0 .. 128), -1 for none.
std::int32_t velocitySlot(float value)
{
    // Accepts whole values 0..128 after truncation; anything else, NaN included, names no slot.
    if (!std::isfinite(value)) return -1;
    const float whole = std::trunc(value);
    return whole >= 0 && whole <= 128 ? static_cast<std::int32_t>(whole) : -1;
}

bool contains(const GS_Rect& r, const vec2& p)
{
    // Edges are inclusive, so a point on an edge shared by two buttons falls in the first one the
    // caller tests.
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

float parseFloat(const char* text)
{
    // Text that is not a number gives 0, and infinite or NaN results are also replaced by 0.
    const float v = std::strtof(text, nullptr);
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

// In a pattern, H is one semitone and W two; a digit multiplies the next H or W, so "3H" is three
// semitones. All other characters are skipped, the trailing space included. A scale's row number
// is the argument of its menu item.
const GS_View_KeyboardV2::Scale GS_View_KeyboardV2::keyboardScales[kScaleCount] = {
    {"Chromatic", "H-H-H-H-H-H-H-H-H-H-H-H"},
    {"Minor", "W-H-W-W-H-W-W"},
    {"Melodic Minor", "W-H-W-W-W-W-H "},
    {"Harmonic Minor", "W-H-W-W-H-3H-H"},
    {"Minor Pentatonic", "3H-W-W-3H-W"},
    {"Blues", "3H-W-H-H-3H-W"},
    {"Major", "W-W-H-W-W-W-H"},
    {"Major Pentatonic", "W-W-3H-W-3H"},
    {"Phrygian Dominant", "H-3H-H-W-H-W-W"},
    {"Diminished", "H-W-H-W-H-W-H-W"},
    {"Dorian", "W-H-W-W-W-H-W"},
    {"Locrian", "H-W-W-H-W-W-W"},
    {"Lydian", "W-W-W-H-W-W-H"},
    {"Lydian Augmented", "W-W-W-W-H-W-H"},
    {"Mixolydian", "W-W-H-W-W-H-W"},
};

GS_View_KeyboardV2::GS_View_KeyboardV2(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("KeyboardV2");
    factory = &GS_View_KeyboardV2::create;
    initialize(0, 6, kKeyboardV2Ports, 0, nullptr, 4, kColours, Keyboard::kGraphicCount, Keyboard::keyGraphicNames(),
               true);
    // In edit mode every key is drawn as sounding.
    allNotes.fill(0xFF);
    // The key widths come from the key images. Until the images are set they keep their prior
    // values, and at zero width noteAtPoint names no note.
    GS_View_KeyboardV2::boundsChanged();
}

GS_ViewControl* GS_View_KeyboardV2::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_KeyboardV2(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_KeyboardV2::getTypeName() { return "KeyboardV2"; }

std::int32_t GS_View_KeyboardV2::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    // The five black-key centres are shares of an octave read by updateKeyGeometry;
    // velocityEffectOnAlpha is read by draw's opacity. RelHeightSeparation and controlMode are not
    // in this table and are reached only through setProperty.
    table[0] = propertyRow(GS_PropertyKind::kFloat, "cs_pos_norm", nullptr, &cs_pos_norm, 0, 1, 0.13f, 0.001f);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "ds_pos_norm", nullptr, &ds_pos_norm, 0, 1, 0.30f, 0.001f);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "fs_pos_norm", nullptr, &fs_pos_norm, 0, 1, 0.55f, 0.001f);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "gs_pos_norm", nullptr, &gs_pos_norm, 0, 1, 0.71f, 0.001f);
    table[4] = propertyRow(GS_PropertyKind::kFloat, "as_pos_norm", nullptr, &as_pos_norm, 0, 1, 0.87f, 0.001f);
    table[5] = propertyRow(GS_PropertyKind::kFloat, "velocityEffectOnAlpha", nullptr, &velocityEffectOnAlpha, 0, 1, 0,
                           0.01f);
    // The caller's table must have room for all six rows written above.
    return 6;
}

// --- scales -------------------------------------------------------------------------------------

std::int32_t GS_View_KeyboardV2::scaleBits(std::int32_t row, std::int32_t root)
{
    // An out-of-range row gives an empty mask. The root is wrapped into 0..11, so -1 becomes 11.
    if (row < 0 || row >= kScaleCount) return 0;
    const Scale& scale = keyboardScales[row];
    root = ((root % 12) + 12) % 12;
    GS_STD::printf("Setting key %d to %s - %s\n", root, scale.name, scale.pattern);
    // Positions 0..12 above the root; 12 is the octave, which folds back onto the root.
    bool marked[13] = {};
    marked[0] = true;
    std::int32_t step = 1;
    std::int32_t position = 0;
    // For example, Minor Pentatonic "3H-W-W-3H-W" marks 3, 5, 7, 10 and 12. With root 0 that gives
    // bits 0, 3, 5, 7 and 10, which is 0x4A9.
    for (const char* c = scale.pattern; *c != '\0'; ++c) {
        if (*c >= '2' && *c <= '9') {
            step = *c - '0';
        } else if (*c == 'H' || *c == 'W') {
            position += *c == 'H' ? step : 2 * step;
            // A pattern that overshoots the octave stops here; the positions already marked are
            // kept.
            if (position > 12) {
                GS_STD::printf("current > 12\n");
                break;
            }
            marked[position] = true;
            step = 1;
        }
    }
    // Only reports the problem; the mask is built the same way either way.
    if (!marked[12]) GS_STD::printf("ALERT! NotesSet[ 12 ] != 1\n");
    std::int32_t bits = 1 << root;
    for (std::int32_t k = 1; k < 12; ++k)
        if (marked[k]) bits |= 1 << ((root + k) % 12);
    return bits;
}

// --- ports ----------------------------------------------------------------------------------------

void GS_View_KeyboardV2::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // Binding a record shows the strip; a later null record does not hide it again here.
    if (i == kQuantizeBits && record != nullptr) quantizeStripShown = true;
    GS_ViewControl::connectParameterPort(i, record);
}

// Every port index gets the address of internalKey.
void* GS_View_KeyboardV2::getParameterValuePointer(std::int32_t) { return &internalKey; }

void GS_View_KeyboardV2::setParameterValue(std::int32_t i, const void* value)
{
    if (value != nullptr) {
        const float v = readFloat(value);
        // Stores velocity / 127 under the note the matching key port last set. A velocity
        // therefore pairs with the key only when the key arrives first. pollEngine writes the
        // meters directly, so polling does not update noteVelocity.
        auto storeVelocity = [&](float note) {
            if (const std::int32_t slot = velocitySlot(note); slot >= 0)
                noteVelocity[static_cast<std::size_t>(slot)] = v / 127;
        };
        switch (i) {
        case Keyboard::kKeyMeter: keyMeter = v; break;
        case Keyboard::kVelMeter:
            velMeter = v;
            storeVelocity(keyMeter);
            break;
        case Keyboard::kInternalKey: internalKey = v; break;
        case Keyboard::kInternalVel:
            internalVel = v;
            storeVelocity(internalKey);
            break;
        case kQuantizeBits: {
            // Only the twelve pitch classes mean anything; a value outside any int keeps none.
            const float rounded = std::floor(v + 0.5f);
            quantizeBits = std::isfinite(rounded) && std::fabs(rounded) < 2147483520.0f
                               ? static_cast<std::int32_t>(rounded)
                               : 0;
            // Redraws so the strip shows the new mask.
            invalidate();
            break;
        }
        default: break;
        }
    }
    GS_ViewControl::setParameterValue(i, value);
}

// --- geometry -------------------------------------------------------------------------------------

void GS_View_KeyboardV2::boundsChanged()
{
    counts = Keyboard::countKeys(keyCount);
    // Changes to the bounds take effect only through the key images' scale; the quantize buttons
    // move at the next draw.
    updateKeyGeometry();
}

void GS_View_KeyboardV2::updateKeyGeometry()
{
    GS_Graphic* topKey = graphics[Keyboard::kTopKeyGraphic];
    GS_Graphic* background = graphics[Keyboard::kBackgroundGraphic];
    if (topKey != nullptr && background != nullptr) {
        const float w = topKey->getWidth();
        const float h = topKey->getHeight();
        // An image without size gives no scale: the key widths stay as they are.
        if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) {
            // For example, a 20 x 100 top-key image in bounds 150 high gives scale 1.5, 30 px
            // white keys and a 210 px octave. A 720 px background holds 36 white keys, so the skin
            // has 36 / 7 * 12 + 1 = 61 keys.
            imageScale = bounds.height / h;
            const float whiteKeys = std::clamp(background->getWidth() / w, 0.0f, kMostSkinWhiteKeys);
            skinWhiteKeyCount = std::isfinite(whiteKeys) ? static_cast<std::int32_t>(whiteKeys) : 0;
            skinKeyCount = skinWhiteKeyCount / 7 * 12 + 1;
            whiteKeyWidth = w * imageScale;
            octaveWidth = 7 * whiteKeyWidth;
        }
    }
    // The C# image sets every black key's width. When the top-key or background image is missing,
    // imageScale keeps its earlier value.
    if (GS_Graphic* blackKey = graphics[Keyboard::kFirstKeyGraphic + 1])
        blackKeyWidth = blackKey->getWidth() * imageScale;

    for (std::int32_t k = 0; k < 7; ++k)
        keyLeft[static_cast<std::size_t>(GS_View_Keyboard::kWhiteSemitones[k])] = static_cast<float>(k) * whiteKeyWidth;
    const float centres[5] = {cs_pos_norm, ds_pos_norm, fs_pos_norm, gs_pos_norm, as_pos_norm};
    const std::int32_t blacks[5] = {1, 3, 6, 8, 10};
    for (std::int32_t k = 0; k < 5; ++k)
        keyLeft[static_cast<std::size_t>(blacks[k])] = centres[k] * octaveWidth - blackKeyWidth / 2;

    const float share =
        relHeightSeparation > 0 && relHeightSeparation < 1 ? relHeightSeparation : kDefaultBlackShare;
    const float height = share * bounds.height;
    // Truncated to whole pixels; the clamp keeps the int conversion defined.
    blackKeyHeight =
        std::isfinite(height) ? static_cast<float>(static_cast<std::int32_t>(std::clamp(height, -1e6f, 1e6f))) : 0;
}

std::int32_t GS_View_KeyboardV2::noteAtPoint(const vec2& where) const
{
    // Without key images the keys have no width: no point names a note (and the octave walk
    // would never end).
    if (!(octaveWidth > 0) || !(whiteKeyWidth > 0) || !std::isfinite(octaveWidth)) return -1;
    float x = where.x - bounds.x;
    const float y = where.y - bounds.y;
    if (!std::isfinite(x) || !std::isfinite(y)) return -1;
    // Octave 3 makes the left edge note 36. The walk stops once 12 * octave passes 127.
    std::int32_t octave = 3;
    // Unlike GS_View_Keyboard::keyAt, x exactly at an octave's width already belongs to the next
    // octave.
    while (x >= octaveWidth) {
        x -= octaveWidth;
        ++octave;
        if (12 * octave > 127) return -1;
    }
    const auto left = [&](std::int32_t s) { return keyLeft[static_cast<std::size_t>(s)]; };
    std::int32_t semitone = 11;
    // Below the black keys, or on the single top key past the skin's last full octave, only white
    // keys exist. With 36 skin white keys that top key is octave 8, note 96.
    if ((x < whiteKeyWidth && octave - 3 == skinWhiteKeyCount / 7) || y > blackKeyHeight) {
        const std::int32_t w = std::clamp(static_cast<std::int32_t>(std::max(x / whiteKeyWidth, -1.0f)), 0, 6);
        semitone = GS_View_Keyboard::kWhiteSemitones[w];
    } else {
        // Scans the upper area from C upward and takes the first key whose span holds x. If
        // nothing matches, the point lies right of A#, and the default 11 (B) stands.
        for (std::int32_t s = 0; s < 11; ++s) {
            const bool black = Keyboard::isBlackSemitone(s);
            const float width = black ? blackKeyWidth : whiteKeyWidth;
            if (x < left(s) || x > left(s) + width) continue;
            // A white key's upper part ends where the next key begins.
            if (!black && x >= left(s + 1)) continue;
            semitone = s;
            break;
        }
    }
    const std::int32_t note = 12 * octave + semitone;
    return note <= 127 ? note : -1;
}

float GS_View_KeyboardV2::velocityAt(const vec2& where, std::int32_t note) const
{
    // The semitone is wrapped into 0..11 first, so negative notes still find their key colour.
    float h = Keyboard::isBlackSemitone(((note % 12) + 12) % 12) ? blackKeyHeight : bounds.height;
    if (!(h > 0)) h = bounds.height;
    if (!(h > 0)) return 0;
    // Velocity grows downward, from 0 at the top to 127 at the key's lower end. For example, h =
    // 100 and y = 40 give 50.8, which truncates to 50.
    const float v = std::clamp((where.y - bounds.y) * 127 / h, 0.0f, 127.0f);
    return std::isfinite(v) ? static_cast<float>(static_cast<std::int32_t>(v)) : 0.0f;
}

bool GS_View_KeyboardV2::sounds(std::int32_t note) const
{
    // In edit mode allNotes is used, so every key image is drawn.
    const bool editing = (editState & kEditModeBit) != 0;
    return Keyboard::noteSounds(editing ? allNotes : pressedNotes, note);
}

// --- the mouse ------------------------------------------------------------------------------------

void GS_View_KeyboardV2::sendNote(float note, float velocity)
{
    // The key always goes out before its velocity, the order setParameterValue relies on to pair
    // them.
    changeParameterValue(Keyboard::kInternalKey, &note);
    changeParameterValue(Keyboard::kInternalVel, &velocity);
}

void GS_View_KeyboardV2::releaseOurNote()
{
    // Cleared before sending, so later checks of internalVel no longer see this note as sounding.
    internalVel = 0;
    sendNote(internalKey, 0);
}

void GS_View_KeyboardV2::sendQuantizeBits()
{
    float bits = static_cast<float>(quantizeBits);
    changeParameterValue(kQuantizeBits, &bits);
    invalidate();
}

void GS_View_KeyboardV2::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }

bool GS_View_KeyboardV2::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr || viewMan == nullptr) return false;
    // Reset on every click, so a scale chosen from the menu uses the button of this click, or
    // none.
    lastQuantizeButton = -1;
    if (quantizeStripShown) {
        // quantizeButtons is filled by draw, and the first button that contains the point wins.
        for (std::int32_t b = 0; b < 12 && lastQuantizeButton < 0; ++b)
            if (contains(quantizeButtons[static_cast<std::size_t>(b)], *where)) lastQuantizeButton = b;
    }
    if (lastQuantizeButton >= 0) {
        if ((modifiers & GS_Modifiers::kControl) != 0) {
            viewMan->beginMenu(this, where, kScaleMenu);
            // Each scale item carries its row as the command argument, which handleMenuCommand
            // reads back.
            for (std::int32_t row = 0; row < kScaleCount; ++row)
                viewMan->addMenuItem(0, ownCommand(row), keyboardScales[row].name, nullptr,
                                     GS_Menu::kCheckableFlag, nullptr);
            viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
            viewMan->addMenuItem(0, kClearCommand, "Clear", nullptr, 0, nullptr);
            viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
            addParameterMenuItems(0);
            return viewMan->runMenu(0, 0) != 0;
        }
        // A plain click toggles the pitch class of that button and sends the whole mask.
        quantizeBits ^= 1 << lastQuantizeButton;
        sendQuantizeBits();
        return false;
    }

    // Without both key ports bound, a click plays nothing.
    if (ports[Keyboard::kInternalKey].ParamInfo == nullptr || ports[Keyboard::kInternalVel].ParamInfo == nullptr)
        return true;
    const std::int32_t note = noteAtPoint(*where);
    if (note < 0) return true;
    float velocity = velocityAt(*where, note);
    // Latches as in GS_View_Keyboard: a sounding key is released, otherwise this control's
    // previous note is released first.
    if (Keyboard::noteSounds(pressedNotes, note)) velocity = 0;
    else if (internalVel > 0.5f) releaseOurNote();
    sendNote(static_cast<float>(note), velocity);
    return true;
}

void GS_View_KeyboardV2::mouseDrag(vec2* where, std::uint32_t)
{
    // Acts only strictly inside the horizontal bounds. Moving onto a new key releases the old one
    // and plays the new one, so dragging glides note by note.
    if (where == nullptr || !(where->x > bounds.x && where->x < bounds.x + bounds.width)) return;
    const std::int32_t note = noteAtPoint(*where);
    // Staying on the same key sends nothing, so the note is not retriggered.
    if (note < 0 || static_cast<float>(note) == internalKey) return;
    if (internalVel > 0.5f) sendNote(internalKey, 0);
    internalVel = velocityAt(*where, note);
    sendNote(static_cast<float>(note), internalVel);
}

void GS_View_KeyboardV2::mouseUp(vec2* where, std::uint32_t modifiers)
{
    // Mouse-up then runs as a final drag step, so releasing over a different key than the last one
    // played starts that key.
    if (controlMode == 1 && internalVel > 0.5f) releaseOurNote();
    mouseDrag(where, modifiers);
}

void GS_View_KeyboardV2::mouseWheel(std::int32_t, std::uint32_t) {}

// --- timer and menus ----------------------------------------------------------------------------------

void GS_View_KeyboardV2::timer()
{
    if (viewMan == nullptr || !isVisible(true)) return;
    if (Keyboard::pollEngine(viewMan->getEditorInterface(), ports[Keyboard::kKeyMeter].ParamInfo,
                             ports[Keyboard::kVelMeter].ParamInfo, ports[Keyboard::kKeyPressed].ParamInfo, keyMeter,
                             velMeter, pressedNotes))
        invalidate();
}

bool GS_View_KeyboardV2::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Only the control's own commands are handled here. In the edit menu they are all consumed,
    // and only NoteOffOnMouseUp changes anything: it turns controlMode 1 into 0 and any other
    // value into 1.
    if (index != 0 && item != nullptr && item->id.command() == kOwnCommand) {
        if (menuValue == kEditMenuValue) {
            if (item->id == kNoteOffCommand) {
                controlMode = controlMode == 1 ? 0 : 1;
                GS_STD::printf("controlMode = %d\n", controlMode);
            }
            return true;
        }
        if (menuValue == kScaleMenu) {
            const std::int32_t row = item->id.argument();
            // Clear is checked before the row range and always empties the mask.
            if (item->id == kClearCommand) {
                quantizeBits = 0;
                sendQuantizeBits();
                return true;
            }
            if (row >= 0 && row < kScaleCount) {
                // The menu opens only over a button; without one there is no root to start from.
                if (lastQuantizeButton >= 0) {
                    quantizeBits = scaleBits(row, lastQuantizeButton);
                    sendQuantizeBits();
                }
                return true;
            }
        }
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

bool GS_View_KeyboardV2::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, GS_View_Keyboard::kVerticalItem, "vertical", nullptr, GS_Menu::kCheckableFlag, nullptr);
    // The check mark shows whether controlMode is 1.
    viewMan->addMenuItem(0, kNoteOffCommand, "NoteOffOnMouseUp", nullptr,
                         GS_Menu::checkableFlags(controlMode == 1), nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

// --- drawing --------------------------------------------------------------------------------------------

void GS_View_KeyboardV2::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // In edit mode the geometry is rebuilt on every draw, so property and image changes show at
    // once.
    if ((editState & kEditModeBit) != 0) updateKeyGeometry();
    if (GS_Graphic* g = graphics[Keyboard::kBackgroundGraphic]) g->drawSimple(context, bounds, 1);

    // Opaque red unless a Quantize colour is set.
    std::array<float, 4> quantize{1, 0, 0, 1};
    if (GS_Colour* c = colours[kQuantizeColour]) quantize = {c->getRed(), c->getGreen(), c->getBlue(), c->getAlpha()};
    // For example, effect 0.5 and stored velocity 0.4 give opacity 0.7; with effect 0 every key is
    // fully opaque.
    const auto opacity = [&](std::int32_t note) {
        return 1 - velocityEffectOnAlpha + velocityEffectOnAlpha * noteVelocity[static_cast<std::size_t>(note)];
    };

    // Keys above note 127 cannot sound: a background wider than the note range draws none.
    const std::int32_t last = std::min(skinKeyCount + 34, 127);
    for (std::int32_t n = Keyboard::kLowestNote; n <= last; ++n) {
        const std::int32_t s = n % 12;
        GS_Graphic* g = graphics[Keyboard::kFirstKeyGraphic + s];
        if (g == nullptr) continue;
        const bool black = Keyboard::isBlackSemitone(s);
        const float x = bounds.x + static_cast<float>(n / 12 - 3) * octaveWidth + keyLeft[static_cast<std::size_t>(s)];
        // The key's height comes from its image scaled to the bounds, not from the bounds.
        const GS_Rect key{x, bounds.y, black ? blackKeyWidth : whiteKeyWidth, g->getHeight() * imageScale};
        if (sounds(n)) g->draw(context, key, 0, 0, 1, 0, opacity(n));
        // Only the lowest octave, notes 36..47, gets quantize buttons. A semitone without an image
        // skips this step and keeps its previous button rectangle.
        if (n >= Keyboard::kLowestNote + 12) continue;
        GS_Rect& button = quantizeButtons[static_cast<std::size_t>(s)];
        // A square as wide as the key, at the bottom of the key image.
        button = {key.x, key.y + key.height - key.width, key.width, key.width};
        if (!quantizeStripShown) continue;
        // The button is inset by 3 px on each side. A set bit draws a filled dot; a clear bit
        // draws a ring at half the colour's alpha.
        const vec2 centre{key.x + 3 + (key.width - 6) / 2, key.y + key.height - key.width + 3 + (key.width - 6) / 2};
        if ((quantizeBits >> s) & 1) {
            context->setColourRGBA(quantize[0], quantize[1], quantize[2], quantize[3]);
            context->fillCircle(centre, 5);
        } else {
            context->setColourRGBA(quantize[0], quantize[1], quantize[2], quantize[3] / 2);
            context->strokeCircle(centre, 4, 2);
        }
    }

    const std::int32_t top = skinKeyCount + 35;
    GS_Graphic* topKey = graphics[Keyboard::kTopKeyGraphic];
    if (topKey != nullptr && top >= 0 && top <= 127 && sounds(top)) {
        const GS_Rect key{bounds.x + static_cast<float>(top / 12 - 3) * octaveWidth, bounds.y,
                          topKey->getWidth() * imageScale, topKey->getHeight() * imageScale};
        topKey->draw(context, key, 0, 0, 1, 0, opacity(top));
    }
}

void GS_View_KeyboardV2::drawLockOverlay(GS_Context* context, const GS_Rect&)
{
    if (!quantizeStripShown) return;
    const GS_Rect& first = quantizeButtons[0];
    const GS_Rect& upper = quantizeButtons[1];
    const GS_Rect& lastButton = quantizeButtons[11];
    const float top = upper.y + upper.height;
    // Spans from C's button to the right edge of B's button, and vertically from the bottom of
    // C#'s button to the top of B's button. It relies on rectangles that draw has already filled.
    const GS_Rect strip{first.x, top, lastButton.x + lastButton.width - first.x, lastButton.y - top};
    GS_ViewControl::drawLockOverlay(context, strip);
}

// --- GUI Script -----------------------------------------------------------------------------------------

void GS_View_KeyboardV2::setProperty(const char* key, std::int32_t index, const char* value)
{
    if (key != nullptr && value != nullptr) {
        struct FloatKey {
            const char* name;
            float* member;
        };
        const FloatKey floats[] = {
            {"cs_pos_norm", &cs_pos_norm},
            {"ds_pos_norm", &ds_pos_norm},
            {"fs_pos_norm", &fs_pos_norm},
            {"gs_pos_norm", &gs_pos_norm},
            {"as_pos_norm", &as_pos_norm},
            {"velocityEffectOnAlpha", &velocityEffectOnAlpha},
            {"RelHeightSeparation", &relHeightSeparation},
        };
        // Each matching name is parsed with parseFloat, so bad text sets 0. controlMode is read
        // with strtol, where non-numeric text also gives 0.
        for (const FloatKey& f : floats)
            if (std::strcmp(key, f.name) == 0) *f.member = parseFloat(value);
        if (std::strcmp(key, "controlMode") == 0)
            controlMode = static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
    }
    // The base class sees every key, including the ones handled above and null arguments.
    GS_ViewControl::setProperty(key, index, value);
    // Also after the generic reader: a key image it just set changes the key widths.
    updateKeyGeometry();
    invalidate();
}

void GS_View_KeyboardV2::outputControl(std::FILE* file)
{
    // The base record comes first; this control's properties follow as records under its own name.
    GS_ViewControl::outputControl(file);
    if (file == nullptr) return;
    const std::string own = getName();
    std::string records;
    const std::pair<const char*, float> positions[] = {
        {"cs_pos_norm", cs_pos_norm}, {"ds_pos_norm", ds_pos_norm}, {"fs_pos_norm", fs_pos_norm},
        {"gs_pos_norm", gs_pos_norm}, {"as_pos_norm", as_pos_norm},
    };
    for (const auto& [name, v] : positions)
        records += propertyRecord(own, name, 0, GS_STD::cFormat("%f", static_cast<double>(v)));
    records += propertyRecord(own, "controlMode", 0, GS_STD::cFormat("%d", controlMode));
    // Written only when the value is strictly between 0 and 1, the same range updateKeyGeometry
    // accepts, so the default share is left out.
    if (relHeightSeparation > 0 && relHeightSeparation < 1)
        records += propertyRecord(own, "RelHeightSeparation", 0,
                                  GS_STD::cFormat("%f", static_cast<double>(relHeightSeparation)));
    // All of this control's records are collected first and written in a single fwrite.
    std::fwrite(records.data(), 1, records.size(), file);
}
