// Native dialogs: a list of items built into a rounded box laid over the editor view, with
// a key-view chain that Tab runs round.
#include "GS_View/GS_Cocoa_TextWidgets.h"
#include "GS_View/GS_Cocoa_ViewMan.h"

#include "GlimmersetFrame/GS_STD.h"
#include "platform/appkit/DialogWidgets.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"

#include <algorithm>

namespace ak = gs::plat::appkit;

namespace {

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

constexpr double kCaptionGap = 4;
constexpr double kCaptionHeight = 20;

// Hands `view` to the receiver when the receiver is of the view's type.
template <typename T>
void receive(T* view, T** slot, const GS_NativeDialogItem& item)
{
    if (slot != nullptr) {
        *slot = view;
        return;
    }
    const GS_NativeDialogReceiver& r = item.receiver;
    if (r.box != nullptr || r.button != nullptr || r.field != nullptr || r.area != nullptr || r.label != nullptr)
        GS_STD::printf("runNativeDialog: item of kind %d cannot go to its receiver", item.kind);
}

}  // namespace

void GS_Cocoa_ViewMan::runNativeDialog(std::span<const GS_NativeDialogItem> items)
{
    // An in-place field still open keeps what was typed: its control hears the end first.
    if (mDialogBox == nullptr && mTextField != nullptr && getTextInputTarget() != nullptr) commitTextInput();
    closeTextField();
    setNativeOverlayActive(true);

    ak::View* host = mView != nullptr ? mView->hostNativeView() : nullptr;
    ak::View* content = nullptr;
    double height = 0;  // the box item's height: item y runs down from the box's top
    for (const GS_NativeDialogItem& item : items) {
        if (item.kind == kEndOfList) break;
        if (item.kind < kEndOfList || item.kind > kLastKind) continue;
        const GS_Rect& b = item.bounds;
        if (item.kind == kDialogBox) {
            if (mDialogBox != nullptr) {
                GS_STD::printf("runNativeDialog: a second box is skipped");
                continue;
            }
            const ak::Rect v = host != nullptr ? host->frame() : ak::Rect{};
            height = b.height;
            auto* box = new ak::Box({(v.width - b.width) * 0.5 - 9, (v.height - b.height) * 0.5 + 13, b.width + 18.0,
                                     b.height + 26.0});
            const GS_Rect overlay{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                                  static_cast<float>(v.height)};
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
            if (item.receiver.box != &mDialogBox) receive(box, item.receiver.box, item);
            continue;
        }
        if (content == nullptr) {
            GS_STD::printf("runNativeDialog: item of kind %d before the box is skipped", item.kind);
            continue;
        }
        const ak::Rect frame{b.x, height - b.y - b.height, b.width, b.height};
        ak::View* keyView = nullptr;
        if (isButtonKind(item.kind)) {
            auto* button = new ak::Button(frame);
            button->setTitle(item.text);
            button->setButtonType(ak::ButtonType::momentaryLight);
            button->setBezelStyle(ak::BezelStyle::thickSquare);
            GS_CocoaHostView* hostView = mView;
            if (hostView != nullptr)
                button->setAction([hostView](ak::Control& sender) { hostView->parseTextInput(static_cast<std::int32_t>(sender.tag())); });
            button->setTag(item.tag);
            receive(button, item.receiver.button, item);
            keyView = button;
        } else if (isFieldKind(item.kind)) {
            auto* field = new GS_Quorivane_TextField(frame);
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
            label->release();
            receive(label, item.receiver.label, item);
            continue;
        } else {
            continue;  // kinds the builder knows no widget for
        }
        content->addSubview(keyView);
        keyView->release();  // the box holds it from here
        if (isFieldKind(item.kind) || isAreaKind(item.kind)) {
            auto* caption = new ak::Label({b.x, height - b.y + kCaptionGap, b.width, kCaptionHeight});
            caption->setStringValue(item.text);
            content->addSubview(caption);
            caption->release();
        }
        if (mLastKeyView != nullptr) mLastKeyView->setNextKeyView(keyView);
        else mFirstKeyView = keyView;
        mLastKeyView = keyView;
    }
    // Tab from the last view comes round to the first.
    if (mFirstKeyView != nullptr && mFirstKeyView != mLastKeyView) mLastKeyView->setNextKeyView(mFirstKeyView);
    if (mDialogBox == nullptr) {
        GS_STD::printf("runNativeDialog: no box in the dialog's items");
        setNativeOverlayActive(false);
    }
}
