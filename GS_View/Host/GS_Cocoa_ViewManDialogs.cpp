// Native dialogs: a list of items built into a rounded box laid over the editor view, with
// a key-view chain that Tab runs round; the save-preset dialog built from such a list and
// applied; the overwrite question; and the delegate-driven dialog.
#include "GS_View/GS_Cocoa_Alerts.h"
#include "GS_View/Host/GS_Cocoa_Dialog.h"
#include "GS_View/Host/GS_Cocoa_TextWidgets.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/appkit/DialogWidgets.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace ak = gs::plat::appkit;

namespace {

// Item kinds as the builder reads them: 0 ends the list, 1 is the box, 2 and 3 are buttons, 4, 6
// and 7 are one-line fields, 5 and 8 to 10 are text areas, and 11 is a plain label; no other value
// gets a widget.
enum DialogItemKind : std::int32_t {
    kEndOfList = 0,
    kDialogBox = 1,
    kDefaultButton = 2,
    kCancelButton = 3,
    kLastKind = 11,
};

bool isButtonKind(std::int32_t kind) { return kind == 2 || kind == 3; }
bool isFieldKind(std::int32_t kind) { return kind == 4 || kind == 6 || kind == 7; }
bool isAreaKind(std::int32_t kind) { return kind == 5 || (kind >= 8 && kind <= 10); }

// A field's or area's caption sits this far above the item's top edge, this many points high.
constexpr double kCaptionGap = 4;
constexpr double kCaptionHeight = 20;

// Hands `view` to the receiver when the receiver is of the view's type.
template <typename T>
void receive(T* view, T** slot, const GS_NativeDialogItem& item)
{
    // A receiver slot takes the new view. A log line follows only when the item named receivers
    // but none of the kind that fits its view.
    if (slot != nullptr) {
        *slot = view;
        return;
    }
    const GS_NativeDialogReceiver& r = item.receiver;
    if (r.box != nullptr || r.button != nullptr || r.field != nullptr || r.area != nullptr || r.label != nullptr)
        GS_STD::printf("runNativeDialog: item of kind %d cannot go to its receiver", item.kind);
}

// Marks `view` and every view below it, at any depth, for redrawing.
void needsDisplayWhole(ak::View& view)
{
    view.setNeedsDisplay(true);
    for (ak::View* child : view.subviews()) needsDisplayWhole(*child);
}

}  // namespace

bool GS_Cocoa_ViewMan::isPressOnNativeDialog() const
{
    // The press tested is the host view's current event, so this answers only while that event is
    // being handled.
    const ak::Event* press = mView != nullptr ? mView->getCurrentEvent() : nullptr;
    if (mDialogBox == nullptr || mDialogBox->superview() == nullptr || press == nullptr) return false;
    // The window point goes into the coordinates of the box's superview, the same space as the
    // box's frame.
    const ak::Point at = mDialogBox->superview()->convertPointFromWindow(press->locationInWindow);
    const ak::Rect box = mDialogBox->frame();
    // Half-open test: a point on the right or top edge of the frame counts as outside.
    return at.x >= box.x && at.x < box.x + box.width && at.y >= box.y && at.y < box.y + box.height;
}

void GS_Cocoa_ViewMan::runNativeDialog(std::span<const GS_NativeDialogItem> items)
{
    // An in-place field still open keeps what was typed: its control hears the end first.
    if (mDialogBox == nullptr && mTextField != nullptr && getTextInputTarget() != nullptr) commitTextInput();
    // Any earlier box and field go here, so one dialog never stacks on another.
    closeTextField();
    setNativeOverlayActive(true);

    ak::View* host = mView != nullptr ? mView->hostNativeView() : nullptr;
    ak::View* content = nullptr;
    double height = 0;  // the box item's height: item y runs down from the box's top
    for (const GS_NativeDialogItem& item : items) {
        // A kind 0 entry ends the list even when items follow it in the span.
        if (item.kind == kEndOfList) break;
        // Negative kinds and kinds above 11 are skipped without a log line, unlike the other
        // skipped items.
        if (item.kind < kEndOfList || item.kind > kLastKind) continue;
        const GS_Rect& b = item.bounds;
        if (item.kind == kDialogBox) {
            // Only the first box item is built. After it, every item lands in that box's content
            // view.
            if (mDialogBox != nullptr) {
                GS_STD::printf("runNativeDialog: a second box is skipped");
                continue;
            }
            const ak::Rect v = host != nullptr ? host->frame() : ak::Rect{};
            height = b.height;
            // The box is centred on the host frame, with 9 points added on each side and 26 in
            // height. For a 294×100 item in an 800×600 host this gives x = 253 − 9 = 244, y = 250
            // + 13 = 263 and size 312×126.
            auto* box = new ak::Box({(v.width - b.width) * 0.5 - 9, (v.height - b.height) * 0.5 + 13, b.width + 18.0,
                                     b.height + 26.0});
            const GS_Rect overlay{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                                  static_cast<float>(v.height)};
            // The text input rectangle covers the whole host frame while the dialog is up.
            setTextInputRect(&overlay);
            box->setAppearance("Aqua");
            if (host != nullptr) host->addSubview(box);
            box->setBoxType(ak::BoxType::custom);
            box->setFillColour(ak::Box::windowBackgroundColour());
            box->setCornerRadius(12);
            box->setTitle(item.text);
            box->setTitlePosition(ak::TitlePosition::aboveBottom);
            box->setBorderType(ak::BorderType::bezel);
            box->setBorderWidth(4);
            mLastKeyView = nullptr;
            mFirstKeyView = nullptr;
            mDialogBox = box;  // the view manager's own reference, dropped by closeTextField
            content = box->contentView();
            // mDialogBox is set just above, so a receiver that points at it needs no second
            // hand-over.
            if (item.receiver.box != &mDialogBox) receive(box, item.receiver.box, item);
            continue;
        }
        // With no box yet there is no content view to place an item in.
        if (content == nullptr) {
            GS_STD::printf("runNativeDialog: item of kind %d before the box is skipped", item.kind);
            continue;
        }
        // Item y counts down from the box's top, while the frame's y counts up. With box height
        // 230 and item y 36 and height 24, the frame y is 230 − 36 − 24 = 170.
        const ak::Rect frame{b.x, height - b.y - b.height, b.width, b.height};
        ak::View* keyView = nullptr;
        if (isButtonKind(item.kind)) {
            auto* button = new ak::Button(frame);
            button->setTitle(item.text);
            button->setButtonType(ak::ButtonType::momentaryLight);
            button->setBezelStyle(ak::BezelStyle::thickSquare);
            GS_CocoaHostView* hostView = mView;
            // A press sends the button's tag to the host's text parsing, so Apply and Cancel
            // differ only by tag. Fields send their tag the same way, so Return in the name field
            // acts as Apply.
            if (hostView != nullptr)
                button->setAction([hostView](ak::Control& sender) { hostView->parseTextInput(static_cast<std::int32_t>(sender.tag())); });
            button->setTag(item.tag);
            receive(button, item.receiver.button, item);
            keyView = button;
        } else if (isFieldKind(item.kind)) {
            auto* field = new GS_Quorivane_TextField(frame);
            // The field leaves one byte of the buffer for the terminating zero: a size of 64
            // allows 63 bytes, and a size of 0 or less allows none.
            field->maxLength = std::max(0, textInputBufferSize - 1);
            GS_CocoaHostView* hostView = mView;
            if (hostView != nullptr)
                field->setAction([hostView](ak::Control& sender) { hostView->parseTextInput(static_cast<std::int32_t>(sender.tag())); });
            field->setTag(item.tag);
            receive(field, item.receiver.field, item);
            keyView = field;
        } else if (isAreaKind(item.kind)) {
            auto* area = new ak::TextView(frame);
            area->setAutoresizingMask(0);  // keeps its size whatever it holds
            receive(area, item.receiver.area, item);
            keyView = area;
        } else if (item.kind == kLastKind) {
            auto* label = new ak::Label(frame);
            label->setStringValue(item.text);
            content->addSubview(label);
            // The content view holds the label from here on. `label` stays valid for the receiver
            // only while the box keeps it.
            label->release();
            receive(label, item.receiver.label, item);
            continue;
        } else {
            continue;  // kinds the builder knows no widget for
        }
        content->addSubview(keyView);
        keyView->release();  // the box holds it from here
        // Fields and areas get a caption above their top edge. With height 230 and y 36 the top
        // edge is at 194, so the caption runs from 198 to 218.
        if (isFieldKind(item.kind) || isAreaKind(item.kind)) {
            auto* caption = new ak::Label({b.x, height - b.y + kCaptionGap, b.width, kCaptionHeight});
            caption->setStringValue(item.text);
            content->addSubview(caption);
            caption->release();
        }
        // Key views are chained in list order. The first one is remembered so the chain can be
        // closed into a ring.
        if (mLastKeyView != nullptr) mLastKeyView->setNextKeyView(keyView);
        else mFirstKeyView = keyView;
        mLastKeyView = keyView;
    }
    // Tab from the last view comes round to the first.
    if (mFirstKeyView != nullptr && mFirstKeyView != mLastKeyView) mLastKeyView->setNextKeyView(mFirstKeyView);
    // The dialog is drawn over the editor whole at the window's next pass.
    if (mDialogBox != nullptr) needsDisplayWhole(*mDialogBox);
    // Without a box nothing was shown, so the overlay state set at the start is taken back.
    if (mDialogBox == nullptr) {
        GS_STD::printf("runNativeDialog: no box in the dialog's items");
        setNativeOverlayActive(false);
    }
}

// --- the save-preset dialog ------------------------------------------------------------------------

namespace {

// The folder name that selects the plug-in's own presets. Any other folder gives the module form.
constexpr const char* kPresetsFolder = "Presets";
// The text input state endTextInput requires before it saves.
constexpr std::int32_t kSavePresetMode = 4;
// Both the Apply button and the name field carry this tag, and Cancel carries kCancelTag, and
// these tags are what parseTextInput receives.
constexpr std::int32_t kApplyTag = 4;
constexpr std::int32_t kCancelTag = 1;
constexpr std::int32_t kAuthorArea = 8;
constexpr std::int32_t kDescriptionArea = 9;
constexpr std::int32_t kUsageArea = 10;
// What the meta texts are read into: the author's and the two long texts' room without the
// terminating zero.
constexpr std::size_t kAuthorLimit = 126;
constexpr std::size_t kMetaTextLimit = 510;
constexpr std::string_view kNoAuthor = "[no Author]";

// The length of the longest prefix of `text` of at most `limit` bytes that ends between two
// UTF-8 characters.
std::size_t wholeCharacterPrefix(std::string_view text, std::size_t limit)
{
    // A text already within the limit is kept whole, so the index below is always inside the text.
    if (text.size() <= limit) return text.size();
    // The scan steps back over continuation bytes (10xxxxxx). For "aé" (61 C3 A9) with limit 2,
    // index 2 is a continuation byte and index 1 is not, so the result is 1.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

std::string cutToWholeCharacters(std::string_view text, std::size_t limit)
{
    return std::string(text.substr(0, wholeCharacterPrefix(text, limit)));
}

// Drops the control codes but tab, line feed and carriage return, and 127, one log line each;
// bytes of multi-byte characters stay.
std::string withoutControlCodes(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    // Bytes of 0x80 and above pass unchecked, so multi-byte characters are kept as they are.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r') {
            kept.push_back(c);
            continue;
        }
        GS_STD::printf("illegal code %d. ignored because it's < 32", static_cast<std::int32_t>(byte));
    }
    return kept;
}

std::string trimSpaces(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    // Only the space character is trimmed. Tabs and line ends at either end stay.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text of a text parameter as the engine holds it, at most its declared length.
std::string parameterText(GS_View_Interface* editor, std::int32_t index)
{
    const GS_parameter* record = editor->getParamInfo(index, false);
    const auto* value = static_cast<const char*>(editor->getParameterValuePointer(index));
    // The declared length must lie between 1 and 1048576. The read then stops at the first zero or
    // at that length, whichever comes first.
    if (record == nullptr || value == nullptr || !(record->maxValue >= 1) || record->maxValue > 1048576) return {};
    return std::string(value, strnlen(value, static_cast<std::size_t>(record->maxValue)));
}

std::string areaText(const ak::TextView* area, std::size_t limit)
{
    if (area == nullptr) return {};
    const std::string& text = area->string();
    // The text view's string is cut at its first zero byte before the whole-character cut.
    return cutToWholeCharacters(std::string_view(text.c_str(), strnlen(text.c_str(), text.size())), limit);
}

}  // namespace

void GS_Cocoa_ViewMan::openSavePresetDialog(const char* folder, const char* presetName, std::int32_t maxLength)
{
    // Without a folder the plug-in's own presets are meant: the interface then always holds a length.
    if (folder == nullptr) folder = kPresetsFolder;
    // The input still open ends first, as a new text input ends it.
    if (isInPlaceTextInputOpen()) commitTextInput();
    else if (getTextInputTarget() != nullptr || mDialogBox != nullptr || mTextField != nullptr) abortTextInput(true);

    textInputBufferSize = maxLength;
    textInputBuffer = nullptr;
    GS_ViewMan::openSavePresetDialog(folder, presetName, maxLength);

    // Any folder other than "Presets" gives the module form. The meta form needs the plug-in's
    // presets and a nonzero preset flag.
    const bool moduleForm = std::strcmp(folder, kPresetsFolder) != 0;
    // editorInterface is checked only here. The meta block further down runs only when metaForm is
    // true, so it never reaches a null interface.
    const bool metaForm = !moduleForm && editorInterface != nullptr && editorInterface->getPresetFlag() != 0;
    if (metaForm) {
        // Each entry holds the kind, the bounds from the box's top-left, the text, the tag and the
        // receiver slot. The last entry has kind 0 and ends the list.
        const GS_NativeDialogItem items[] = {
            {1, {0, 0, 588, 230}, "save preset", 0, &mDialogBox},
            {4, {12, 36, 276, 24}, "preset name", kApplyTag, &mTextField},
            {kAuthorArea, {300, 36, 276, 24}, "author name", 0, &mAuthorView},
            {kDescriptionArea, {12, 92, 276, 78}, "preset description", 0, &mDescriptionView},
            {kUsageArea, {300, 92, 276, 78}, "preset usage", 0, &mUsageView},
            {2, {480, 198, 96, 24}, "Apply", kApplyTag, &mApplyButton},
            {3, {384, 198, 96, 24}, "Cancel", kCancelTag, &mCancelButton},
            {0, {}, {}, 0, {}},
        };
        runNativeDialog(items);
    } else {
        // The module form and the plain one differ only in their texts.
        const GS_NativeDialogItem items[] = {
            {1, {0, 0, 294, 100}, moduleForm ? "save module preset" : "save natvie preset", 0, &mDialogBox},
            {4, {12, 24, 270, 24}, moduleForm ? "module preset name" : "preset name", kApplyTag, &mTextField},
            {2, {186, 68, 96, 24}, "Apply", kApplyTag, &mApplyButton},
            {3, {90, 68, 96, 24}, "Cancel", kCancelTag, &mCancelButton},
            {0, {}, {}, 0, {}},
        };
        runNativeDialog(items);
    }
    // This must follow runNativeDialog: building the dialog closes the previous text field first.
    textInputState = kSavePresetMode;
    if (mTextField != nullptr) mTextField->setStringValue(presetName != nullptr ? presetName : "");

    if (metaForm) {
        const GS_parameter* author = editorInterface->findParameter("PCore", "MetaA");
        if (author == nullptr) {
            GS_STD::printf("save preset: no parameter PCore MetaA, the meta texts start empty");
        } else {
            ak::TextView* areas[] = {mAuthorView, mDescriptionView, mUsageView};
            // The author, description and usage texts are three parameters in a row, starting at
            // MetaA's ID.
            for (std::int32_t k = 0; k < 3; ++k)
                if (areas[k] != nullptr) areas[k]->setString(parameterText(editorInterface, author->ParamID + k));
        }
    }
    // Focus goes to the name field only once the field is in a window.
    if (mTextField != nullptr)
        if (ak::Window* window = mTextField->window()) window->makeFirstResponder(mTextField);
}

void GS_Cocoa_ViewMan::endTextInput()
{
    // Only a dialog opened by openSavePresetDialog, with its name field still present, gets past
    // this check.
    if (getTextInputState() != kSavePresetMode || mTextField == nullptr) {
        GS_STD::printf("GS_Cocoa_ViewMan::endTextInput: no save dialog is open");
        return;
    }
    const std::uint64_t held = editorInterface != nullptr ? editorInterface->getSelectedModuleValue() : 0;
    // The selected module value gives the name room in bytes, terminating zero included, and must
    // lie between 2 and 1048576.
    if (held < 2 || held > 1048576) {
        // Not even one byte of a name would fit (or the length is no length at all).
        GS_STD::printf("GS_Cocoa_ViewMan::endTextInput: no room for a preset name (%s bytes), nothing saved",
                       std::to_string(held).c_str());
        closeTextField();
        return;
    }
    const auto limit = static_cast<std::size_t>(held);

    // The name as a zero-terminated buffer of `limit` bytes holds it.
    const std::string typed = mTextField->stringValue();
    std::string_view name(typed.c_str(), strnlen(typed.c_str(), typed.size()));
    // A name of `limit` bytes or more would leave no room for the zero. With limit 8, "abcdefgh"
    // is cut to the 7 bytes "abcdefg", and never inside a character.
    const bool shortened = name.size() >= limit;
    if (shortened) name = name.substr(0, wholeCharacterPrefix(name, limit - 1));
    // Control codes are dropped after the cut, so a shortened name can end up shorter than limit −
    // 1 bytes. The message below shows the filtered name.
    const std::string filtered = withoutControlCodes(name);
    if (shortened) {
        const std::string message = "Preset name shortened to '" + filtered + "'.";
        queueModalMessageBox(new GS_View_SimpleMessageBox(this, "Preset name too long", message.c_str()));
    }

    // A name made only of spaces, or an empty one, saves nothing, but the dialog still closes.
    if (filtered.find_first_not_of(' ') != std::string::npos) {
        const std::string& moduleName = editorInterface->getSelectedModuleName();
        // A selected module name sends the preset to that module's list. Without one, the preset
        // goes to the plug-in's own "Presets" list, with its meta texts.
        if (!moduleName.empty()) {
            if (ModulePresetList* list = editorInterface->findModulePresetList(moduleName.c_str()))
                list->savePreset(filtered.c_str(), 0, 0, nullptr);
            else GS_STD::printf("save preset: no preset list of module %s", moduleName.c_str());
        } else {
            // The meta texts come from the meta form only: a dialog opened without them must not
            // clear what the preset holds.
            if (editorInterface->getPresetFlag() != 0 && mAuthorView != nullptr) applyMetaTexts();
            if (ModulePresetList* list = editorInterface->findModulePresetList(kPresetsFolder))
                list->savePreset(filtered.c_str(), 0, 0, nullptr);
            else GS_STD::printf("save preset: no preset list %s", kPresetsFolder);
        }
    }
    closeTextField();
}

void GS_Cocoa_ViewMan::applyMetaTexts()
{
    // The author field keeps up to 126 bytes and each long text up to 510, cut on whole characters
    // and then stripped of control codes.
    std::string author = withoutControlCodes(areaText(mAuthorView, kAuthorLimit));
    const std::string description = withoutControlCodes(areaText(mDescriptionView, kMetaTextLimit));
    const std::string usage = withoutControlCodes(areaText(mUsageView, kMetaTextLimit));
    // The author is one line: what is left of the control codes becomes a space.
    std::replace_if(author.begin(), author.end(), [](char c) { return static_cast<unsigned char>(c) <= 31; }, ' ');
    // The placeholder is compared before trimming, so " [no Author]" with a leading space is kept
    // and then trimmed to "[no Author]".
    if (author == kNoAuthor) author.clear();
    author = trimSpaces(author);

    const GS_parameter* first = editorInterface->findParameter("PCore", "MetaA");
    if (first == nullptr) {
        GS_STD::printf("save preset: no parameter PCore MetaA, the meta texts are not kept");
    } else {
        const std::string* texts[] = {&author, &description, &usage};
        // The parameter info is looked up again for each of the three consecutive IDs, and each
        // gets the matching text in the order author, description, usage.
        for (std::int32_t k = 0; k < 3; ++k)
            setStringParameter(editorInterface, editorInterface->getParamInfo(first->ParamID + k, false),
                               texts[k]->c_str());
    }
    setAuthorName(author.c_str());
}

std::int32_t GS_Cocoa_ViewMan::confirmOverwrite(const std::filesystem::path&)
{
    const std::string answer = showAlertWithButtons(
        "File already exists",
        "There is already a preset file with the same name. You can overwrite the existing file or create a backup first.",
        {"Overwrite", "Cancel", "Backup and Save"}, 0);
    // The button texts map to 2 for overwrite and 1 for backup first. Cancel, and any other
    // answer, give 0.
    if (answer == "Overwrite") return 2;
    if (answer == "Backup and Save") return 1;
    return 0;
}

// --- the delegate dialog ---------------------------------------------------------------------------

namespace GS_Dialog::Impl {

CocoaDelegate::CocoaDelegate(GS_Cocoa_ViewMan* viewMan, ResultHandler handler, ak::View* rootView, GS_Rect bounds)
    : handler(std::move(handler)),
      controller(std::make_unique<Quorivane_DialogController>(this)),
      viewMan(viewMan),
      rootView(rootView),
      bounds(bounds)
{
    // The delegate retains the root view, and its destructor releases it.
    if (rootView != nullptr) rootView->retain();
    controller->setRootView(rootView);
}

CocoaDelegate::~CocoaDelegate()
{
    // A dialog closed without an action still leaves the view it was shown in.
    if (ak::View* shown = controller->rootView()) shown->removeFromSuperview();
    // Each control was retained in addControl, so each gets exactly one release here.
    for (Info& info : controls) {
        // The controls may outlive the dialog in someone's hold: their actions must not reach
        // the controller that goes now.
        if (auto* control = dynamic_cast<ak::Control*>(info.view)) control->setAction(nullptr);
        info.view->release();
    }
    if (rootView != nullptr) rootView->release();
}

bool CocoaDelegate::addControl(Info info)
{
    if (info.view == nullptr) {
        GS_STD::printf("ERROR(Dialog): control '%s' has no view.", info.tag.c_str());
        return false;
    }
    if (info.reportsValue && !info.valueReader) {
        GS_STD::printf("ERROR(Dialog): control '%s' reports a value but has no reader.", info.tag.c_str());
        return false;
    }
    // The retain is balanced by the release in the destructor. A control refused above is never
    // retained.
    info.view->retain();
    if (auto* control = dynamic_cast<ak::Control*>(info.view)) {
        Quorivane_DialogController* target = controller.get();
        // Every Control added is routed to the controller. Whether a press closes the dialog is
        // decided there, from isAction.
        control->setAction([target](ak::Control& sender) { target->handleAction(&sender); });
    }
    controls.push_back(std::move(info));
    return true;
}

}  // namespace GS_Dialog::Impl

Quorivane_DialogController::Quorivane_DialogController(GS_Dialog::Impl::CocoaDelegate* handler) : handler_(handler) {}

void Quorivane_DialogController::handleAction(ak::View* sender, const char* description)
{
    if (sender == nullptr) {
        GS_STD::printf("ERROR: unkown class %s in CocoaDialogController::handleAction.",
                       description != nullptr ? description : "nil");
        return;
    }
    GS_Dialog::Impl::CocoaDelegate& delegate = *handler_;
    const auto pressed = std::find_if(delegate.controls.begin(), delegate.controls.end(),
                                      [sender](const auto& info) { return info.view == sender; });
    // Presses on controls that are not marked as actions, or that are not in the list, leave the
    // dialog open.
    if (pressed == delegate.controls.end() || !pressed->isAction) return;

    GS_Dialog::Impl::CocoaDelegate::Values values;
    for (const auto& info : delegate.controls) {
        if (!info.reportsValue) continue;
        // A repeated or empty tag is logged but still read, and a later control with the same tag
        // replaces the earlier value.
        if (values.count(info.tag) != 0)
            GS_STD::printf("ERROR(Dialog): tag '%s' is given in more than one control.", info.tag.c_str());
        if (info.tag.empty())
            GS_STD::printf("ERROR(Dialog): empty tag in controls found. Make sure every contol has a unique tag.");
        // The values are read before anything closes, while every control still exists.
        values[info.tag] = info.valueReader();
    }
    const std::string action = pressed->action;
    // The handler and the action name move to locals, because closeDialog below destroys the
    // delegate that holds them.
    auto handler = std::move(delegate.handler);
    delegate.handler = nullptr;
    // The root view leaves its superview here, and rootView_ is cleared so no later step removes
    // it again.
    if (rootView_ != nullptr) {
        rootView_->removeFromSuperview();
        rootView_ = nullptr;
    }
    // Closing deletes the delegate and this controller: only locals from here on.
    GS_Cocoa_ViewMan* viewMan = delegate.viewMan;
    if (viewMan != nullptr && viewMan->getDialogDelegate() == &delegate) viewMan->closeDialog();
    else GS_STD::printf("ERROR(Dialog): the dialog is not the one open, it stays.");
    // The handler runs even when the dialog stayed open because it was not the view manager's
    // current one.
    if (handler) handler(action, values);
}
