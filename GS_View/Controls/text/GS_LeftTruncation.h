#pragma once
// GS_LeftTruncation: the left-shortened text of the text controls (label, header, text input).
//
// THREADS: the editor's thread only.

#include <string>

class GS_Context;

// A text shortened from the left ("..." and the text's end) to fit a width, kept until the
// text changes or another width is asked for. The text controls keep one per text they show
// and drop it whenever they change that text.
class GS_LeftTruncation {
public:
    // `text` shortened to `limit` device pixels, measured only when nothing is kept for this
    // limit. Empty when the context shortened it to nothing.
    const std::string& fit(GS_Context* context, const char* text, float limit);
    void drop()
    {
        shortened.clear();
        measured = false;
    }

private:
    std::string shortened;
    float measuredLimit = 0;
    bool measured = false;
};
