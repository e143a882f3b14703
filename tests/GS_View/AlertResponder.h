#pragma once
// A test's answer to the platform's alerts: while the guard lives, every alert run is
// recorded and answered by the given function; the responder before it comes back at the end.

#include "platform/appkit/Alert.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gs::test {

class AlertResponderGuard {
public:
    struct Seen {
        std::string message;
        std::string informative;
        plat::appkit::AlertStyle style;
        std::vector<plat::appkit::AlertButton> buttons;
    };
    explicit AlertResponderGuard(std::function<plat::appkit::ModalResponse(const plat::appkit::Alert&)> answer)
        : previous(plat::appkit::setAlertResponder([this, answer](const plat::appkit::Alert& alert) {
              seen.push_back({alert.messageText(), alert.informativeText(), alert.alertStyle(), alert.buttons()});
              return answer(alert);
          }))
    {
    }
    ~AlertResponderGuard() { plat::appkit::setAlertResponder(std::move(previous)); }
    AlertResponderGuard(const AlertResponderGuard&) = delete;
    AlertResponderGuard& operator=(const AlertResponderGuard&) = delete;

    std::vector<Seen> seen;

private:
    plat::appkit::AlertResponder previous;
};

// The user presses the button titled `title` (the alert is closed when none is).
inline std::function<plat::appkit::ModalResponse(const plat::appkit::Alert&)> pressButtonTitled(std::string title)
{
    return [title](const plat::appkit::Alert& alert) {
        for (std::size_t i = 0; i < alert.buttons().size(); ++i)
            if (alert.buttons()[i].title == title)
                return alert.responseForButton(i).value_or(plat::appkit::kModalResponseAbort);
        return plat::appkit::kModalResponseAbort;
    };
}

}  // namespace gs::test
