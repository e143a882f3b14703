#pragma once
// GS_ControlObserver: something that keeps plain pointers to controls it does not own (a layer
// selector's client panes, the edit menus' inspected control) and must let go of them when one
// is destroyed. An observer registers with a view manager for as long as it lives; every
// control of that view manager that is destroyed, one by one or with the whole tree, is handed
// to `controlDestroyed` from its destructor; every graphic of it (a shape, a stack) to
// `graphicDestroyed`, which observers that keep no graphic need not override. The numbered message kControlGone reaches only the controls
// that announce their own disposal in the editor; the list also covers a tree torn down whole.
//
// The control or graphic handed over is half destroyed: compare the pointer, never call it. An observer
// may leave the list, or destroy another observer, from inside the notification.
//
// THREADS: the editor's thread only.

#include <cstddef>
#include <vector>

class GS_Graphic;
class GS_ViewControl;
class GS_ViewMan;

class GS_ControlObserver {
public:
    // Registers with `viewMan` (nothing without one) until destroyed or the view manager goes.
    explicit GS_ControlObserver(GS_ViewMan* viewMan);
    virtual ~GS_ControlObserver();
    GS_ControlObserver(const GS_ControlObserver&) = delete;
    GS_ControlObserver& operator=(const GS_ControlObserver&) = delete;

    // `control` is being destroyed. [editor thread]
    virtual void controlDestroyed(GS_ViewControl* control) = 0;
    // `graphic` is being destroyed. [editor thread]
    virtual void graphicDestroyed(GS_Graphic*) {}

private:
    friend class GS_ControlObserverList;
    GS_ViewMan* observed = nullptr;
};

// The view manager's list. Entries that leave during a notification are blanked and swept
// when the outermost notification ends, so that the walk never skips or revisits one.
class GS_ControlObserverList {
public:
    GS_ControlObserverList() = default;
    ~GS_ControlObserverList();
    GS_ControlObserverList(const GS_ControlObserverList&) = delete;
    GS_ControlObserverList& operator=(const GS_ControlObserverList&) = delete;

    void add(GS_ControlObserver* observer);
    void remove(GS_ControlObserver* observer);
    void notify(GS_ViewControl* destroyed);
    void notify(GS_Graphic* destroyed);
    std::size_t size() const;

private:
    template <typename Tell>
    void tellAll(Tell&& tell);

    std::vector<GS_ControlObserver*> observers;
    int notifying = 0;
    bool blanked = false;
};
