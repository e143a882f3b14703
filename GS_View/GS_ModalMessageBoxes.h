#pragma once
// The editor's own message boxes: what each box says. Boxes are made with new and handed to
// GS_ViewMan::queueModalMessageBox, which owns them and shows one at a time from its tick.
// Laying a box out over the editor and its buttons come with the box display.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_EditorDialogs.h"

#include <string>

class GS_ViewMan;

class GS_View_BaseModalMessageBox : public GS_View_IModalMessageBox {
public:
    GS_View_BaseModalMessageBox(const char* headline, const char* message, const char* confirmLabel,
                                GS_ViewMan* viewMan)
        : headline(headline != nullptr ? headline : ""), message(message != nullptr ? message : ""),
          confirmLabel(confirmLabel != nullptr ? confirmLabel : ""), viewMan(viewMan)
    {
    }

    virtual const char* getHeadline() const { return headline.c_str(); }
    virtual const char* getMessage() const { return message.c_str(); }
    virtual const char* getConfirmLabel() const { return confirmLabel.c_str(); }
    virtual const char* getAbortLabel() const { return "Cancel"; }
    virtual const char* getDisagreeLabel() const { return "No"; }
    virtual bool isFinished() const { return finished; }
    GS_ViewMan* getViewMan() const { return viewMan; }

protected:
    std::string headline;
    std::string message;
    std::string confirmLabel;
    GS_ViewMan* viewMan;
    bool finished = false;
};

// A warning or error with one "OK" button.
class GS_View_SimpleMessageBox : public GS_View_BaseModalMessageBox {
public:
    GS_View_SimpleMessageBox(GS_ViewMan* viewMan, const char* headline, const char* message)
        : GS_View_BaseModalMessageBox(headline, message, "OK", viewMan)
    {
    }
};

// The engine reset the base latency because the host's buffer sizes were irregular.
class GS_View_BaseLatencyEmergencyMessageBox : public GS_View_BaseModalMessageBox {
public:
    explicit GS_View_BaseLatencyEmergencyMessageBox(GS_ViewMan* viewMan)
        : GS_View_BaseModalMessageBox(
              "Base Latency Reset",
              "'Base Latency' was reset to the default setting of '16 samples' due to your host sending irregular "
              "buffer sizes.\n\nFor more information refer to the manual section Configuration > Audio > Base "
              "Latency\n",
              "OK", viewMan)
    {
    }
};

// A wavetable file a preset names was not found.
class GS_View_WavetableFileMissingMessageBox : public GS_View_BaseModalMessageBox {
public:
    GS_View_WavetableFileMissingMessageBox(GS_ViewMan* viewMan, const char* fileName);
};
