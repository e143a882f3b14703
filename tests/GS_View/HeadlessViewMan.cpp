#include "tests/GS_View/HeadlessViewMan.h"

#include "tests/GS_View/ViewTestRig.h"

namespace gs::test {

HeadlessViewMan::HeadlessViewMan(GS_View_Interface* view, int width, int height)
    : GS_ViewMan(view, nullptr, nullptr), context(makeContext(width, height))
{
}

bool HeadlessViewMan::copyTextToClipboard(const char* text)
{
    // As the system pasteboard: the earlier content is cleared, null copies nothing.
    if (text == nullptr) return false;
    pasteboard = text;
    return true;
}

std::unique_ptr<HeadlessViewMan> makeHeadlessViewMan(GS_View_Interface* view, int width, int height)
{
    return makeViewManOf<HeadlessViewMan>(view, width, height);
}

}  // namespace gs::test
