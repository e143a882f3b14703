/*
 * Implements the base of the text controls: each instance takes its font settings from the
 * editor's "Font" preferences, and the first live instance of the process scans the font folder
 * into a shared list of GS_Font records linked as siblings, which the last instance to be
 * destroyed deletes through the head. The edit menu lists that shared list and the fixed sizes,
 * each item carrying a pointer to its font or to its size constant, and handleMenuCommand reads
 * that pointer back to set the font or size. The "font" script record is written as the font's
 * name and looked up by name from the list head when read; when that gives no font,
 * fontUnavailable logs it.
 */
#include "GS_View/GS_FontControl.h"

#include "GS_View/GS_Font.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <system_error>

namespace {

// The process-wide font list: its head owns the chain; the tail is where the scan appends.
GS_Font* fontListHead = nullptr;
// The tail lets appendFont add each font at the end in constant time, so the list keeps the order
// of the scan; it means something only while the head is set.
GS_Font* fontListTail = nullptr;
// Font controls built and not yet destroyed, across every editor of the process: the list is built
// when this goes from 0 to 1 and deleted when it returns to 0.
std::int32_t liveFontControls = 0;

constexpr std::int32_t kFontFolderPath = 5;
constexpr std::int32_t kFontItem = 19;
// Size items and font items share the command kFontItem but differ in the first part of the id (1
// for sizes, 0 for fonts); handleMenuCommand first matches the command, then compares the whole
// id.
constexpr GS_MenuItemId kFontSizeItem = GS_MenuItemId::of(1, kFontItem);
// Checkable, and applies to the whole selection.
constexpr std::uint32_t kFontItemFlags = GS_Menu::kCheckableFlag | GS_Menu::kSelectionFlag;

// The entries of "Font Size"; each item carries a pointer to its size.
constexpr float kMenuSizes[] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 22, 28, 36, 48, 72};
constexpr const char* kMenuSizeTitles[] = {"6px",  "7px",  "8px",  "9px",  "10px", "11px", "12px", "13px",
                                           "14px", "18px", "22px", "28px", "36px", "48px", "72px"};
// A size and its title share an index, so the two tables must keep the same length.
static_assert(std::size(kMenuSizes) == std::size(kMenuSizeTitles));

// Indexes 0, 1 and 2 are the alignment values the setters take; the empty name ends each option
// list.
const FixedString32 kHorizontalAlignmentNames[] = {"left", "center", "right", ""};
const FixedString32 kVerticalAlignmentNames[] = {"top", "center", "bottom", ""};

void appendFont(GS_Font* font)
{
    // The first font found becomes the head; each later one is linked after the tail as a sibling,
    // which puts it in the chain the head owns.
    if (fontListHead == nullptr)
        fontListHead = font;
    else
        fontListTail->addSibling(font);
    fontListTail = font;
}

}  // namespace

GS_FontControl::GS_FontControl(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    if (viewMan != nullptr) {
        // Scope 1: the editor's own preferences, kept in the preferences file.
        horizontalAlignment = viewMan->getPreferenceInt("Font", "FontAlignment", 0, 1, 1);
        verticalAlignment = viewMan->getPreferenceInt("Font", "FontVAlignment", 0, 1, 1);
        size = viewMan->getPreferenceFloat("Font", "FontSize", 0, 1, 9.0f);
        verticalOffset = viewMan->getPreferenceFloat("Font", "FontVOffset", 0, 1, -2.0f);
    }
    // During construction this call runs GS_FontControl's own setFont, never a subclass's
    // override.
    setFont(nullptr);
    if (liveFontControls == 0) {
        const std::optional<std::filesystem::path> folder =
            viewMan != nullptr ? viewMan->getPath(kFontFolderPath) : std::nullopt;
        if (folder) {
            // Starts an empty list, so appendFont makes the first font found the head.
            fontListHead = fontListTail = nullptr;
            buildFontList(*folder, 0);
        } else {
            GS_STD::printf("ERROR(GS_FontControl::GS_FontControl): Could not create font list, no font path set.");
        }
    }
    // Counted also without a list, so that later font controls do not try again meanwhile.
    ++liveFontControls;
}

GS_FontControl::~GS_FontControl()
{
    // Flushes the missing-font log's count of repeats before the control goes.
    fontUnavailable.end();
    if (--liveFontControls == 0) {
        // Deleting the head frees the whole chain; each GS_Font runs its release hook first.
        // Pointers to these fonts are held only by font controls, and none remains.
        delete fontListHead;
        fontListHead = fontListTail = nullptr;
    }
}

void GS_FontControl::buildFontList(const std::filesystem::path& folder, std::int32_t depth)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // With the error-code overloads, a missing or unreadable folder returns without throwing; an
    // error while stepping ends this folder's scan and keeps the fonts found so far.
    fs::directory_iterator entries(folder, error);
    if (error) return;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) return;
        const fs::path& path = entries->path();
        std::error_code statusError;
        const fs::file_status status = fs::status(path, statusError);  // follows symbolic links
        if (statusError) continue;
        if (fs::is_directory(status)) {
            // Depth is 0 at the font folder and recursion needs depth below 8, so folders up to 8
            // levels down are read; this also bounds loops through linked folders.
            if (depth < kMaxFontFolderDepth) buildFontList(path, depth + 1);
        } else if (fs::is_regular_file(status) && path.extension() == ".ttf") {
            // The record outlives the editor that scanned it, so it keeps no view manager.
            appendFont(new GS_Font(nullptr, path.string()));
        }
    }
}

GS_Font* GS_FontControl::getFontList() { return fontListHead; }

std::int32_t GS_FontControl::getLiveFontControlCount() { return liveFontControls; }

void GS_FontControl::setFont(GS_Font* newFont)
{
    font = newFont;
    if (font != nullptr) fontUnavailable.end();
}

void GS_FontControl::setFontSize(float newSize) { size = newSize; }

float GS_FontControl::getFontSize() { return size; }

void GS_FontControl::setFontAlignment(std::int32_t alignment) { horizontalAlignment = alignment; }

void GS_FontControl::setFontVAlignment(std::int32_t alignment) { verticalAlignment = alignment; }

void GS_FontControl::setFontVOffset(float offset) { verticalOffset = offset; }

std::int32_t GS_FontControl::getProperties(GS_PropertyDescriptor* table)
{
    // A null table fills nothing and reports no rows; any other table must hold at least four
    // rows.
    if (table == nullptr) return 0;
    auto row = [](GS_PropertyDescriptor& r, GS_PropertyKind kind, const char* name, const FixedString32* names,
                  void* member, float minimum, float maximum, float defaultValue) {
        r = propertyRow(kind, name, names, member, minimum, maximum, defaultValue);
    };
    row(table[0], GS_PropertyKind::kFloat, "FontSize", nullptr, &size, 7, 100, 9);
    row(table[1], GS_PropertyKind::kFloat, "FontVOffset", nullptr, &verticalOffset, -20, 20, -2);
    row(table[2], GS_PropertyKind::kInteger, "FontAlignment", kHorizontalAlignmentNames, &horizontalAlignment, 0, 2, 1);
    row(table[3], GS_PropertyKind::kInteger, "FontVAlignment", kVerticalAlignmentNames, &verticalAlignment, 0, 2, 1);
    return 4;
}

bool GS_FontControl::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) {
        // With a header the menu is begun and run here; without one, the caller has begun the menu
        // and runs it.
        viewMan->beginMenu(this, where, kEditMenuValue);
        viewMan->addMenuItem(0, GS_MenuItemId{}, getName(), nullptr, 0, nullptr);
    }
    GS_ViewControl::buildEditMenu(where, false);
    const std::int32_t fontMenu = viewMan->addSubMenu(0, "Font", nullptr, false);
    // Each font item carries its GS_Font pointer as user data; the item is checked when that
    // pointer is the current font.
    for (GS_Tree* node = fontListHead; node != nullptr; node = node->nextSibling) {
        auto* entry = static_cast<GS_Font*>(node);
        GS_STD::printf("inserting %s", entry->getName());
        viewMan->addMenuItem(fontMenu, GS_MenuItemId::of(0, kFontItem), entry->getName(), nullptr,
                             entry == font ? kFontItemFlags | GS_Menu::kCheckedFlag : kFontItemFlags, entry);
    }
    const std::int32_t sizeMenu = viewMan->addSubMenu(0, "Font Size", nullptr, false);
    // Sizes are compared exactly: a size of 9.5 read from a script checks no item.
    for (std::size_t i = 0; i < std::size(kMenuSizes); ++i)
        viewMan->addMenuItem(sizeMenu, kFontSizeItem, kMenuSizeTitles[i], nullptr,
                             kMenuSizes[i] == size ? kFontItemFlags | GS_Menu::kCheckedFlag : kFontItemFlags,
                             const_cast<float*>(&kMenuSizes[i]));
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_FontControl::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 is taken as handled here and never reaches the base.
    if (index == 0) return true;
    if (menuValue == kEditMenuValue && item != nullptr && item->id.command() == kFontItem) {
        if (item->id == kFontSizeItem) {
            // The size item's user data points into kMenuSizes; for 18px this sets size to 18.
            if (item->userData != nullptr) {
                const float chosen = *static_cast<const float*>(item->userData);
                setFontSize(chosen);
                GS_STD::printf("oi, %s FontSize %f - %f", getName(), static_cast<double>(size),
                               static_cast<double>(chosen));
                invalidate();
            }
            // Size items also go on to the base after being applied; font items stop here.
            return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
        }
        // The user data is the GS_Font pointer that buildEditMenu stored; a null one clears the
        // font.
        setFont(static_cast<GS_Font*>(item->userData));
        invalidate();
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

void GS_FontControl::copySettingsTo(GS_ViewControl* clone)
{
    // Only another font control receives the settings; a clone of any other kind is left as it is.
    auto* target = dynamic_cast<GS_FontControl*>(clone);
    if (target == nullptr) return;
    target->horizontalAlignment = horizontalAlignment;
    target->verticalAlignment = verticalAlignment;
    target->size = size;
    target->verticalOffset = verticalOffset;
    // Through setFont, so that a chosen font also ends the clone's missing-font log.
    target->setFont(font);
}

void GS_FontControl::outputProperties(std::FILE* file)
{
    if (file != nullptr && font != nullptr)
        std::fputs(propertyRecord(getName(), "font", 0, font->getName()).c_str(), file);
    GS_ViewControl::outputProperties(file);
}

void GS_FontControl::setProperty(const char* name, std::int32_t index, const char* value)
{
    if (name != nullptr && std::strcmp(name, "font") == 0) {
        GS_Font* found = nullptr;
        // No value picks the list's first font, and no font at all when the list is empty.
        if (value == nullptr)
            found = fontListHead;
        else
            found = static_cast<GS_Font*>(findChildByName(fontListHead, value));
        setFont(found);
        // Logged whenever the lookup gives no font, including when the list is empty.
        if (font == nullptr) fontUnavailable.log("%s - Font unavailable: %s", getName(), value != nullptr ? value : "");
    }
    // The base also receives "font" and every other name.
    GS_ViewControl::setProperty(name, index, value);
}

bool GS_FontControl::readTextLayoutKey(const char* name, const char* value, const char* alignmentPrefix)
{
    if (name == nullptr || value == nullptr || alignmentPrefix == nullptr) return false;
    const std::size_t prefix = std::strlen(alignmentPrefix);
    std::int32_t number = 0;
    float amount = 0;
    // With prefix "label", "labelTextAlignment" = "2" sets right alignment; "labelTextVAlignment"
    // shares the prefix but fails this comparison of the rest and falls to the next branch.
    if (std::strncmp(name, alignmentPrefix, prefix) == 0 && std::strcmp(name + prefix, "TextAlignment") == 0) {
        if (GS_STD::SScanf(value, "%d", &number) == 1) setFontAlignment(number);
    } else if (std::strncmp(name, alignmentPrefix, prefix) == 0 && std::strcmp(name + prefix, "TextVAlignment") == 0) {
        if (GS_STD::SScanf(value, "%d", &number) == 1) setFontVAlignment(number);
    } else if (std::strcmp(name, "displayTextSize") == 0) {
        if (GS_STD::SScanf(value, "%f", &amount) == 1) setFontSize(amount);
    } else if (std::strcmp(name, "displayTextVOffset") == 0) {
        if (GS_STD::SScanf(value, "%f", &amount) == 1) setFontVOffset(amount);
    } else {
        // Any other key is left unhandled and reported as false.
        return false;
    }
    return true;
}
