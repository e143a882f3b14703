/*
 * Keeps the left-shortened copy of a text and asks the context to shorten it again only when
 * nothing is kept or the width has changed.
 */
#include "GS_View/Controls/text/GS_LeftTruncation.h"

#include "GS_View/GS_Context.h"

const std::string& GS_LeftTruncation::fit(GS_Context* context, const char* text, float limit)
{
    if ((!measured || measuredLimit != limit) && context != nullptr) {
        shortened = context->truncateText(text, limit);
        measuredLimit = limit;
        measured = true;
    }
    return shortened;
}
