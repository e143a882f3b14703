#include "tests/GS_View/HeadlessViewMan.h"

#include "GS_View/Controls/GS_ControlFactories.h"
#include "tests/support/LogCapture.h"

namespace gs::test {

HeadlessViewMan::HeadlessViewMan(GS_View_Interface* view, int width, int height)
    : GS_ViewMan(view, nullptr, nullptr), context(makeContext(width, height))
{
}

std::unique_ptr<HeadlessViewMan> makeHeadlessViewMan(GS_View_Interface* view, int width, int height)
{
    installControlFactories();
    std::unique_ptr<HeadlessViewMan> viewMan;
    captureLog([&] {
        viewMan = std::make_unique<HeadlessViewMan>(view, width, height);
        viewMan->registerControlTypes();
    });
    return viewMan;
}

}  // namespace gs::test
