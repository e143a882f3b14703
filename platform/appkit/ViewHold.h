#pragma once
// Keeps a view alive while a delegate or an action of it runs: either may close the window or
// dialog the view sits in, which releases it.
//
// THREADS: the thread that owns the main run loop, like every view.

#include "platform/appkit/Window.h"

namespace gs::plat::appkit {

class ViewHold {
public:
    explicit ViewHold(View& v) : view(v) { view.retain(); }
    ~ViewHold() { view.release(); }
    ViewHold(const ViewHold&) = delete;
    ViewHold& operator=(const ViewHold&) = delete;

private:
    View& view;
};

}  // namespace gs::plat::appkit
