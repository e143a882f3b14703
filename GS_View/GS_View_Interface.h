#pragma once
// GS_View_Interface: the editor's access to the engine. This is its message side: sending a
// text message to the engine ("iCom:iMSG") and, on every editor timer tick, taking the
// engine's waiting messages ("iCom:MSGqd", "iCom:iMSGt") and handing them to the editor's
// receivers. It talks to the engine directly through the engine's pointer.
//
// The receivers are the view manager, the editor's objects of a kind (numbered message 8)
// and the controls by name; they arrive with the view manager and are reached through the
// three protected hooks, which do nothing here.
//
// THREADS: the editor's thread (the host's main thread). processInterComMessages holds the
// process-wide InterCom mutex only while it copies the messages out, never while it hands
// them on, so receivers may send and the engine may post meanwhile.

#include "GlimmersetFrame/GS_AudioObject.h"

#include <cstdint>
#include <vector>

class GS_AudioMan;

class GS_View_Interface : public GS_InterComSource {
public:
    // An interface over `engine`, which must outlive it. [editor thread]
    explicit GS_View_Interface(GS_AudioMan* engine);
    virtual ~GS_View_Interface();

    GS_View_Interface(const GS_View_Interface&) = delete;
    GS_View_Interface& operator=(const GS_View_Interface&) = delete;

    // Sends one message to the engine by writing "\@<addressees>\#<subject>\+<text>" into
    // "iCom:iMSG"; the engine delivers it before this returns. An addressee list or subject
    // longer than 31 characters is refused with a log line, as is a missing "iCom:iMSG".
    // [editor thread]
    void sendInterComMessage(const char* addressees, const char* subject, const char* text);
    // Takes every message the engine has queued for the editor, then dispatches each: a
    // "ViewMan" addressee to the view manager (the other kinds of that message are then left
    // out), other kind addressees as one numbered message 8, then each remaining name to the
    // control of that name. [editor timer]
    void processInterComMessages();

    // A host or engine change of parameter `parameterID` (internal index); `value` points to
    // its float, or to its bytes for complex data. The controls connected to it follow; there
    // are none until the editor's controls exist. [main thread; a host may call from its
    // audio thread]
    virtual void extern_setParameter(std::int32_t parameterID, const void* value, std::int32_t flag);
    // The host named the program; the editor shows the name. [main thread]
    virtual void externSetPresetName(const char* name);
    // The preset changed (state restore, MIDI program change); the editor shows the new one.
    // [main thread; a MIDI program change arrives on the audio thread]
    virtual void presentPresetChanged();

    // The subject and text of the message being dispatched; null otherwise. [editor thread]
    const char* getInterComSubject() override;
    const char* getInterComText() override;

protected:
    // The view manager's receiveCom. [editor thread]
    virtual void viewManagerReceiveCom(const char* subject, const char* text);
    // Numbered message 8 to the editor's objects whose kind shares a bit with `kindMask`;
    // they read the subject and text from this interface. [editor thread]
    virtual void sendKindMessage(std::uint32_t kindMask);
    // The receiveCom of the control called `name`; a name that matches no control is
    // ignored. [editor thread]
    virtual void controlReceiveCom(const char* name, const char* subject, const char* text);

    GS_AudioMan* engine;
    const char* comSubject = nullptr;
    const char* comText = nullptr;

private:
    std::vector<char> taken;  // the messages copied out of the engine, one slot each
};
