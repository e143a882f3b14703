#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::TestProbe;

// Keeps the controls it was told about; `onTold` runs inside each notification.
class Watcher : public GS_ControlObserver {
public:
    explicit Watcher(GS_ViewMan* viewMan) : GS_ControlObserver(viewMan) {}
    void controlDestroyed(GS_ViewControl* control) override
    {
        told.push_back(control);
        if (onTold) onTold(control);
    }
    bool wasTold(const GS_ViewControl* control) const { return std::find(told.begin(), told.end(), control) != told.end(); }
    std::vector<GS_ViewControl*> told;
    std::function<void(GS_ViewControl*)> onTold;
};

using ControlObserverTest = gs::test::ViewFixture;

GS_ViewControl* probe(GS_ViewMan* viewMan) { return new TestProbe(viewMan, {0, 0, 10, 10}); }

// A control deleted alone, and a parent deleted with its children (no message kControlGone is sent for
// either), reach every observer with each control that went.
TEST_F(ControlObserverTest, EveryDestroyedControlReachesEveryObserver)
{
    Watcher first(viewMan.get());
    Watcher second(viewMan.get());
    GS_ViewControl* alone = probe(viewMan.get());
    captureLog([&] { delete alone; });
    EXPECT_EQ(first.told, std::vector<GS_ViewControl*>{alone});
    EXPECT_EQ(second.told, std::vector<GS_ViewControl*>{alone});

    GS_ViewControl* parent = probe(viewMan.get());
    GS_ViewControl* child = probe(viewMan.get());
    GS_ViewControl* grandChild = probe(viewMan.get());
    captureLog([&] {
        parent->addChildControl(child, GS_ViewControl::kAllLayers, false);
        child->addChildControl(grandChild, GS_ViewControl::kAllLayers, false);
        delete parent;
    });
    for (const GS_ViewControl* gone : {parent, child, grandChild}) {
        EXPECT_TRUE(first.wasTold(gone));
        EXPECT_TRUE(second.wasTold(gone));
    }
    EXPECT_EQ(first.told.size(), 4u);
}

// The list holds while observers come and go, also from inside a notification.
TEST_F(ControlObserverTest, ObserversMayLeaveAndArriveWhileTheyAreTold)
{
    struct Case {
        const char* why;
        // What the first observer does when told; it may return an observer made meanwhile.
        std::function<void(Watcher& self, std::unique_ptr<Watcher>& other, std::unique_ptr<Watcher>& made)> act;
        bool otherTold;
        bool madeTold;
    };
    const Case cases[] = {
        {"an observer that does nothing while told leaves the rest told", [](Watcher&, auto&, auto&) {}, true, false},
        {"an observer destroyed by another before its turn is skipped",
         [](Watcher&, std::unique_ptr<Watcher>& other, auto&) { other.reset(); }, false, false},
        {"an observer made while others are told is told in the same round",
         [&](Watcher&, auto&, std::unique_ptr<Watcher>& made) { made = std::make_unique<Watcher>(viewMan.get()); }, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::size_t before = viewMan->controlObservers().size();
        {
            std::unique_ptr<Watcher> other;
            std::unique_ptr<Watcher> made;
            auto self = std::make_unique<Watcher>(viewMan.get());
            other = std::make_unique<Watcher>(viewMan.get());
            Watcher* otherSeen = other.get();
            self->onTold = [&](GS_ViewControl*) {
                if (made != nullptr) return;
                c.act(*self, other, made);
            };
            GS_ViewControl* doomed = probe(viewMan.get());
            captureLog([&] { delete doomed; });
            EXPECT_EQ(other != nullptr && otherSeen->wasTold(doomed), c.otherTold);
            EXPECT_EQ(made != nullptr && made->wasTold(doomed), c.madeTold);
        }
        EXPECT_EQ(viewMan->controlObservers().size(), before) << "every observer left with its end";
    }
}

// An observer that outlives its view manager (a test's or a host's teardown order) lets go of
// it instead of reaching into freed memory.
TEST_F(ControlObserverTest, AnObserverOutlivingItsViewManagerLetsGo)
{
    std::unique_ptr<Watcher> late;
    {
        gs::test::FakeView other;
        std::unique_ptr<GS_ViewMan> shortLived = gs::test::makeViewMan(&other);
        late = std::make_unique<Watcher>(shortLived.get());
        captureLog([&] { shortLived.reset(); });
    }
    late.reset();
    Watcher none(nullptr);
    GS_ViewControl* doomed = probe(viewMan.get());
    captureLog([&] { delete doomed; });
    EXPECT_TRUE(none.told.empty());
}

}  // namespace
