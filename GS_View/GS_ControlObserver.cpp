#include "GS_View/GS_ControlObserver.h"

#include "GS_View/GS_ViewMan.h"

#include <algorithm>

GS_ControlObserver::GS_ControlObserver(GS_ViewMan* viewMan) : observed(viewMan)
{
    if (observed != nullptr) observed->controlObservers().add(this);
}

GS_ControlObserver::~GS_ControlObserver()
{
    if (observed != nullptr) observed->controlObservers().remove(this);
}

GS_ControlObserverList::~GS_ControlObserverList()
{
    // Observers that outlive the view manager must not reach back into it.
    for (GS_ControlObserver* observer : observers)
        if (observer != nullptr) observer->observed = nullptr;
}

void GS_ControlObserverList::add(GS_ControlObserver* observer)
{
    if (observer != nullptr && std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void GS_ControlObserverList::remove(GS_ControlObserver* observer)
{
    const auto place = std::find(observers.begin(), observers.end(), observer);
    if (place == observers.end()) return;
    if (notifying > 0) {
        *place = nullptr;
        blanked = true;
    } else {
        observers.erase(place);
    }
}

template <typename Tell>
void GS_ControlObserverList::tellAll(Tell&& tell)
{
    ++notifying;
    // Indices, not iterators: an observer may register another one while it is told.
    for (std::size_t i = 0; i < observers.size(); ++i)
        if (GS_ControlObserver* observer = observers[i]; observer != nullptr) tell(*observer);
    if (--notifying == 0 && blanked) {
        std::erase(observers, nullptr);
        blanked = false;
    }
}

void GS_ControlObserverList::notify(GS_ViewControl* destroyed)
{
    tellAll([destroyed](GS_ControlObserver& observer) { observer.controlDestroyed(destroyed); });
}

void GS_ControlObserverList::notify(GS_Graphic* destroyed)
{
    tellAll([destroyed](GS_ControlObserver& observer) { observer.graphicDestroyed(destroyed); });
}

std::size_t GS_ControlObserverList::size() const
{
    return static_cast<std::size_t>(std::count_if(observers.begin(), observers.end(),
                                                  [](const GS_ControlObserver* o) { return o != nullptr; }));
}
