#pragma once
// An object called on every timer tick of an open editor's view manager.
//
// Threads: the editor's thread (the host's main thread).

class GS_TimerClient {
public:
    // One tick; false takes the client off the view manager's list, true keeps it.
    virtual bool timerTick() = 0;

protected:
    ~GS_TimerClient() = default;
};
