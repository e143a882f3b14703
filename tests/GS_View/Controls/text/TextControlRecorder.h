#pragma once
// What the tests of the header and the text input share. What a text control draws: a context
// that records, in order, the fills, texts, lines and graphics with the name of the colour each
// was painted in and the clip each text was drawn under, and counts the shortening of texts
// (every character measures 10 units at scale 1). And their GUI Scripts: a control read by the
// editor's script reader, and the checks of what it writes.
//
// THREADS: the test's thread.

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/support/LogCapture.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gs::test {

// "x y width height", for comparing rectangles in expectations.
inline std::string rectText(const GS_Rect& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g %g", static_cast<double>(r.x), static_cast<double>(r.y),
                  static_cast<double>(r.width), static_cast<double>(r.height));
    return text;
}

class TextControlRecorder : public RecordingContext {
public:
    struct Op {
        std::string what;    // "fill", "text", "wrapped", "line" or "graphic"
        std::string colour;  // the colour's name, or "packed RRGGBBAA"
        std::string text;    // a text's string, a graphic's name
        GS_Rect rect{};      // a fill's, text's or graphic's rectangle; a line from (x, y) to (width, height)
        GS_Rect clip{};      // the clip a text was drawn under
        float extra = 0;     // a line's width, a wrapped text's line height, a graphic's frame value
    };

    void setColour(GS_Colour* c) override
    {
        colour = c != nullptr ? c->getName() : "null";
        RecordingContext::setColour(c);
    }
    void setColourPacked(std::uint32_t rgba) override
    {
        char text[24];
        std::snprintf(text, sizeof text, "packed %08X", static_cast<unsigned>(rgba));
        colour = text;
        RecordingContext::setColourPacked(rgba);
    }
    void fillRect(const GS_Rect& r) override { ops.push_back({"fill", colour, "", r, {}, 0}); }
    void drawText(const char* text, const GS_Rect& r, std::int32_t h, std::int32_t v) override
    {
        ops.push_back({"text", colour, text, r, clip, 0});
        RecordingContext::drawText(text, r, h, v);
    }
    float drawTextWrapped(const char* text, const GS_Rect& r, std::int32_t, float lineHeight) override
    {
        ops.push_back({"wrapped", colour, text, r, clip, lineHeight});
        return wrappedHeight;
    }
    void drawLine(const vec2& a, const vec2& b, float width) override
    {
        ops.push_back({"line", colour, "", GS_Rect{a.x, a.y, b.x, b.y}, {}, width});
    }
    void setClipRect(const GS_Rect& r) override
    {
        clip = r;
        RecordingContext::setClipRect(r);
    }
    std::string truncateText(const char* text, float width) override
    {
        ++truncations;
        return RecordingContext::truncateText(text, width);
    }

    // The recorded operations of one kind.
    std::vector<Op> of(const std::string& what) const
    {
        std::vector<Op> found;
        for (const Op& op : ops)
            if (op.what == what) found.push_back(op);
        return found;
    }
    void clear() override { ops.clear(); }

    std::vector<Op> ops;
    std::int32_t truncations = 0;
    float wrappedHeight = 30;  // what a wrapped drawing reports as its height

private:
    std::string colour = "none";
    GS_Rect clip{};
};

// A graphic that enters its drawings into a recorder's list under its own name.
struct RecordedGraphic : PlainGraphic {
    RecordedGraphic(GS_ViewMan* viewMan, const char* name, TextControlRecorder& recorder)
        : PlainGraphic(viewMan, 0), recorder(recorder)
    {
        setName(name);
    }
    void drawSimple(GS_Context*, const GS_Rect& r, float value) override
    {
        recorder.ops.push_back({"graphic", "", getName(), r, {}, value});
    }
    TextControlRecorder& recorder;
};

// The control `name` that the script reader made of its CONTROL record (`head`, parent 'root')
// and `records`; none when it made none of class Control.
template <class Control>
Control* readScriptControl(GS_ViewMan& viewMan, const std::string& head, const char* name, const std::string& records)
{
    const std::string script = head + " parent='root'\n" + records;
    captureLog([&] { viewMan.parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true); });
    return dynamic_cast<Control*>(findChildByName(viewMan.getRootControl(), name));
}

// EXPECTs each of `expected` in `text` in this order, and none of `absent`.
inline void expectRecords(const std::string& text, const std::vector<std::string>& expected,
                          const std::vector<std::string>& absent)
{
    std::size_t at = 0;
    for (const std::string& part : expected) {
        const std::size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << part << " in\n" << text;
        if (found != std::string::npos) at = found + 1;
    }
    for (const std::string& part : absent) EXPECT_EQ(text.find(part), std::string::npos) << part << " in\n" << text;
}

// The records a control wrote after its CONTROL line, as a script gives them back to it.
inline std::string recordsAfterControl(const std::string& text)
{
    const std::size_t afterControl = text.find('\n', text.find("CONTROL"));
    return afterControl == std::string::npos ? std::string() : text.substr(afterControl + 1) + "\n";
}

}  // namespace gs::test
