// Native text entry: a borderless field laid over the control being typed into, its byte limit
// on the decomposed text, and the round trip of the typed text into the control's buffer.
#include "GS_View/Host/GS_Cocoa_TextWidgets.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"

#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/appkit/DialogWidgets.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"

#include "platform/graphics/Raster.h"

#include <utf8proc.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ak = gs::plat::appkit;

bool GS_TextFitsDecomposed(std::string_view text, ak::TextRange range, std::string_view replacement,
                           std::int64_t maxLength)
{
    if (range.location > text.size() || range.length > text.size() - range.location) return false;
    std::string candidate;
    candidate.reserve(text.size() - range.length + replacement.size());
    candidate.append(text.substr(0, range.location));
    candidate.append(replacement);
    candidate.append(text.substr(range.location + range.length));
    utf8proc_uint8_t* decomposed = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(candidate.c_str()), 0, &decomposed,
                     static_cast<utf8proc_option_t>(UTF8PROC_NULLTERM | UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
    std::free(decomposed);
    return length >= 0 && maxLength >= length;
}

namespace {

ak::Colour toColour(const GS_Colour& c) { return {c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()}; }

}  // namespace

// Hands the field's conversation to the host view, keeping the tag the host sets for a command
// visible to the end of editing that the command itself may cause (Escape gives up the focus).
class GS_Cocoa_FieldDelegate final : public ak::TextFieldDelegate {
public:
    explicit GS_Cocoa_FieldDelegate(GS_CocoaHostView* host) : host(host) {}
    void controlTextDidEndEditing(const ak::Notification& notification) override
    {
        auto* field = static_cast<ak::TextField*>(const_cast<void*>(notification.object));
        if (host == nullptr || field == nullptr) return;
        const auto found = notification.userInfo.find(ak::kTextMovementKey);
        const auto movement = static_cast<std::int32_t>(found != notification.userInfo.end() ? found->second : 0);
        std::int32_t tag = inCommand ? commandTag : static_cast<std::int32_t>(field->tag());
        host->controlTextDidEndEditing(movement, tag);
        field->setTag(tag);
    }
    bool doCommandBySelector(ak::TextField& field, ak::TextCommand command) override
    {
        if (host == nullptr) return false;
        const char* selector = nullptr;
        switch (command) {
        case ak::TextCommand::insertNewline: selector = "insertNewline:"; break;
        case ak::TextCommand::insertTab: selector = "insertTab:"; break;
        case ak::TextCommand::cancelOperation: selector = "cancelOperation:"; break;
        case ak::TextCommand::deleteBackward: selector = "deleteBackward:"; break;
        case ak::TextCommand::deleteForward: selector = "deleteForward:"; break;
        }
        commandTag = static_cast<std::int32_t>(field.tag());
        inCommand = true;
        const bool handled = host->doCommandBySelector(selector, commandTag, field.window());
        inCommand = false;
        field.setTag(commandTag);
        return handled;
    }

private:
    GS_CocoaHostView* host;
    std::int32_t commandTag = 0;
    bool inCommand = false;
};

void GS_Cocoa_ViewMan::openTextEditor() { GS_STD::printf("GS_Cocoa_ViewMan::openTextEditor"); }

void GS_Cocoa_ViewMan::openTextInputOnce(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData)
{
    if (getTextInputState() != 0 || mTextField != nullptr || mDialogBox != nullptr) return;
    ak::View* host = mView != nullptr ? mView->hostNativeView() : nullptr;
    auto* control = dynamic_cast<GS_ViewControl*>(target);
    if (bufferSize < 1 || buffer == nullptr) {
        GS_STD::printf("GS_Cocoa_ViewMan::openTextInputOnce: no buffer to type into");
        return;
    }
    // The base's bookkeeping only: its own form opens through the (here: dialog) overridable
    // openTextInput.
    textInputState = 1;
    GS_ViewMan::openTextInput(target, bufferSize, buffer, userData, false);
    if (host == nullptr || control == nullptr) {
        // Open without a native field: ending it keeps the buffer as it stands.
        GS_STD::printf("GS_Cocoa_ViewMan::openTextInputOnce: no view or control to lay a field over");
        return;
    }
    setNativeOverlayActive(true);
    mTextInputMultiLine = false;

    const gs::plat::graphics::Rect r = mContext->toDeviceRect(*control->getBounds());
    mTextField = new GS_Quorivane_TextField(ak::Rect{r.x, r.y, r.width, r.height});
    mTextField->maxLength = bufferSize - 1;
    if (mFieldDelegate == nullptr) mFieldDelegate = std::make_unique<GS_Cocoa_FieldDelegate>(mView);
    mTextField->setDelegate(mFieldDelegate.get());
    host->addSubview(mTextField);
    GS_CocoaHostView* hostView = mView;
    mTextField->setAction([hostView](ak::Control& sender) { hostView->parseTextInput(static_cast<std::int32_t>(sender.tag())); });
    mTextField->setTag(0);
    mTextField->setShowsFocusRing(false);

    if (auto* fontControl = dynamic_cast<GS_FontControl*>(control)) mContext->setFontSize(fontControl->getFontSize());
    mTextField->setFont(ak::Font{"LucidaGrande", mContext->getFontPixelSize()});

    const GS_Colour* text = control->getColour(2);
    mTextField->setTextColour(text != nullptr ? toColour(*text) : ak::Colour::black());
    ak::Window* window = host->window();
    if (ak::TextView* editor = window != nullptr ? window->fieldEditor(true, mTextField) : nullptr) {
        const GS_Colour* cursor = control->getColour(6);
        if (cursor != nullptr) mSavedInsertionColor = std::make_unique<ak::Colour>(editor->insertionPointColour());
        editor->setInsertionPointColour(cursor != nullptr ? toColour(*cursor) : ak::Colour::white());
    }
    const GS_Colour* background = control->getColour(0);
    mTextField->setBackgroundColour(background != nullptr ? toColour(*background) : ak::Colour::white());
    mTextField->setDrawsBackground(true);
    mTextField->setBordered(false);

    mTextField->setStringValue(buffer);
    if (window != nullptr) window->makeFirstResponder(mTextField);
}

void GS_Cocoa_ViewMan::openTextInput(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData,
                                     bool multiLine)
{
    if (bufferSize < 1 || buffer == nullptr) {
        GS_STD::printf("GS_Cocoa_ViewMan::openTextInput: no buffer to type into");
        return;
    }
    // The input still open ends first, so that its control hears how: what was typed in place
    // is kept, an earlier dialog is cancelled.
    if (isInPlaceTextInputOpen()) commitTextInput();
    else if (getTextInputTarget() != nullptr || mDialogBox != nullptr || mTextField != nullptr) abortTextInput(true);

    // The caption above the field says what is edited; the box itself carries no title, so
    // that nothing repeats it under the buttons.
    const std::string caption = nextTextInputCaption.empty() ? "text input" : nextTextInputCaption;
    GS_ViewMan::openTextInput(target, bufferSize, buffer, userData, multiLine);
    mTextInputMultiLine = multiLine;
    const std::string initial(buffer, strnlen(buffer, static_cast<std::size_t>(bufferSize)));
    if (!multiLine) {
        const GS_NativeDialogItem items[] = {
            {1, {0, 0, 300, 104}, {}, 0, &mDialogBox},
            {4, {12, 36, 276, 24}, caption, 2, &mTextField},
            {2, {192, 72, 96, 24}, "Apply", 2, &mApplyButton},
            {3, {96, 72, 96, 24}, "Cancel", 1, &mCancelButton},
            {0, {}, {}, 0, {}},
        };
        runNativeDialog(items);
        textInputState = 2;
        if (mTextField != nullptr) {
            mTextField->setStringValue(initial);
            if (ak::Window* window = mTextField->window()) window->makeFirstResponder(mTextField);
        }
    } else {
        // The mode stays as it is: Return in the area types a line break, only "Apply" commits.
        const GS_NativeDialogItem items[] = {
            {1, {0, 0, 300, 200}, {}, 0, &mDialogBox},
            {5, {12, 36, 276, 112}, caption, 0, &mTextView},
            {2, {192, 168, 96, 24}, "Apply", 2, &mApplyButton},
            {3, {96, 168, 96, 24}, "Cancel", 1, &mCancelButton},
            {0, {}, {}, 0, {}},
        };
        runNativeDialog(items);
        if (mTextView != nullptr) mTextView->setString(initial);
    }
}

void GS_Cocoa_ViewMan::commitTextInput()
{
    if ((mTextField != nullptr || mTextView != nullptr) && textInputBuffer != nullptr && textInputBufferSize > 0) {
        const auto limit = static_cast<std::size_t>(textInputBufferSize);
        std::memset(textInputBuffer, 0, limit);
        std::string text = mTextInputMultiLine && mTextView != nullptr ? mTextView->string()
                           : mTextField != nullptr                     ? mTextField->stringValue()
                                                                       : std::string();
        if (text.size() >= limit) {
            const std::size_t count = GS_STD::characterCount(text);
            const std::size_t keep = std::min(count > 0 ? count - 1 : 0, limit - 1);
            text.resize(GS_STD::cutAtCharacter(text, keep, limit - 1));
        }
        std::memcpy(textInputBuffer, text.data(), text.size());
    }
    abortTextInput(false);
}

void GS_Cocoa_ViewMan::abortTextInput(bool cancelled)
{
    // The widgets go before the control is told, so that a control opening its next input
    // when it hears the end keeps the new one.
    closeTextField();
    GS_ViewMan::abortTextInput(cancelled);
}

void GS_Cocoa_ViewMan::onTextInputReturn()
{
    const std::int32_t mode = getTextInputState();
    if (mode == 1 || mode == 2) commitTextInput();
}

void GS_Cocoa_ViewMan::onTextInputEscape()
{
    const std::int32_t mode = getTextInputState();
    if (mode == 1 || mode == 2 || mode == 4) abortTextInput(true);
}

void GS_Cocoa_ViewMan::closeTextField()
{
    textInputState = 0;
    if (mDialogBox != nullptr) {
        // The dialog's widgets go with its box; none of them is followed after this.
        ak::Box* box = mDialogBox;
        mDialogBox = nullptr;
        mTextField = nullptr;
        mTextView = nullptr;
        mApplyButton = nullptr;
        mCancelButton = nullptr;
        mAuthorView = nullptr;
        mDescriptionView = nullptr;
        mUsageView = nullptr;
        mFirstKeyView = nullptr;
        mLastKeyView = nullptr;
        box->removeFromSuperview();
        box->release();
        setTextInputRect(nullptr);
    } else if (mTextField != nullptr) {
        ak::Window* window = mTextField->window();
        if (mSavedInsertionColor != nullptr && window != nullptr) {
            if (ak::TextView* editor = window->fieldEditor(false, mTextField))
                editor->setInsertionPointColour(*mSavedInsertionColor);
        }
        mSavedInsertionColor.reset();
        // Out of the window first, so that no end of editing reaches a view manager going away;
        // a field in the middle of its own callback holds itself until it returns.
        ak::TextField* field = mTextField;
        mTextField = nullptr;
        field->removeFromSuperview();
        field->setDelegate(nullptr);
        field->release();
    }
    setNativeOverlayActive(false);
    mTextField = nullptr;
}
