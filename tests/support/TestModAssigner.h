#pragma once
// A modulation assigner for tests: it tells the controls which depth belongs to a parameter
// directly (message kShowDepth, as the real assigner does for its routes) and records the sources the
// controls ask it to show (message kShowDepth with a source and no depth). Its clients draw with its
// colour slots "ModColour" and "BeamHighlight".
//
// THREADS: the test's thread, which is the editor's thread.

#include "GS_View/Controls/text/GS_View_ModAssigner.h"
#include "GS_View/Controls/common/GS_View_ModClient.h"

#include <cstdint>
#include <vector>

namespace gs::test {

class TestModAssigner : public GS_View_ModAssigner {
public:
    explicit TestModAssigner(GS_ViewMan* viewMan) : GS_View_ModAssigner(viewMan, GS_Rect{0, 0, 0, 0})
    {
        setName("TestModAssigner");
    }

    const char* getTypeName() override { return "ModAssigner"; }

    // The clients on `parameterId` show `depth` from now on.
    void show(std::int32_t parameterId, GS_parameter* depth)
    {
        sendToHost(kControlBit, GS_Message::kShowDepth, parameterId, depth);
    }
    // Every client that shows a depth stops showing it.
    void hideAll() { sendToHost(kControlBit, GS_Message::kShowDepth, -1, nullptr); }

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kShowDepth && data == nullptr && argument >= 0)
            sourcesAsked.push_back(argument);
        GS_View_ModAssigner::receiveMessage(sender, message, argument, data);
    }

    std::vector<std::int32_t> sourcesAsked;
};

}  // namespace gs::test
