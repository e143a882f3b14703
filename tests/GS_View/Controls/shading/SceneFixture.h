#pragma once
// What the tests of the graphic filters and the shaded scene share: the pane fixture, controls
// made by their factories outside any tree with settings given as text ("name=value" pairs
// separated by blanks, read as PROPERTY records read them), and the count of PROPERTY records
// in a written text.
//
// THREADS: the test's thread, which is the editor's thread.

#include "tests/GS_View/PaneFixture.h"

#include <cstddef>
#include <memory>
#include <string>

namespace gs::test {

class SceneFixture : public PaneFixture<> {
protected:
    void SetUp() override { start(); }

    static void apply(GS_ViewControl* control, const std::string& settings)
    {
        std::size_t at = 0;
        while (at < settings.size()) {
            std::size_t end = settings.find(' ', at);
            if (end == std::string::npos) end = settings.size();
            const std::string pair = settings.substr(at, end - at);
            const std::size_t eq = pair.find('=');
            if (eq != std::string::npos) control->setProperty(pair.substr(0, eq).c_str(), 0, pair.substr(eq + 1).c_str());
            at = end + 1;
        }
    }
    // A control of class `Control` at `rect`, owned by the test, not in the control tree.
    template <class Control>
    std::unique_ptr<Control> standalone(GS_Rect rect, const std::string& settings = "")
    {
        std::unique_ptr<Control> control(static_cast<Control*>(Control::create(viewMan.get(), &rect)));
        apply(control.get(), settings);
        return control;
    }
    static std::size_t propertyRecords(const std::string& text)
    {
        std::size_t records = 0;
        for (std::size_t at = text.find("PROPERTY"); at != std::string::npos; at = text.find("PROPERTY", at + 1)) ++records;
        return records;
    }
};

}  // namespace gs::test
