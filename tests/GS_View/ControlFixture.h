#pragma once
// The fixture of the control tests that press, drag and turn one control in a headless editor:
// a fake interface with one module "FDN" whose parameters are declared before the editor
// starts (the editor sizes its connection table by them), a view manager with the editor's two
// roots over 400 × 300, and the mouse routed through the view manager as the host view routes
// it. Log lines of each step are captured and handed back where a test reads them.
//
// THREADS: the test's thread, which is the editor's thread.

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/common/GS_View_ModClient.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewControl.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gs::test {

// A view manager with the editor's two roots, as the editor builds them.
class EditorRootsViewMan : public HeadlessViewMan {
public:
    explicit EditorRootsViewMan(GS_View_Interface* view) : HeadlessViewMan(view, 400, 300) {}
    void buildRoots() { setupRoot = buildEditorRoots(); }
    GS_ViewControl* setupRoot = nullptr;
};

// The PROPERTY records `control` writes of its own settings (its colour and graphic slots left
// out), each beginning with a newline.
inline std::string ownPropertyRecords(GS_ViewControl* control)
{
    const std::string text = written(control);
    std::string own;
    for (std::size_t at = text.find("\nPROPERTY"); at != std::string::npos; at = text.find("\nPROPERTY", at + 1)) {
        const std::size_t end = text.find('\n', at + 1);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("name='graphics'") == std::string::npos && line.find("name='colours'") == std::string::npos)
            own += line;
    }
    return own;
}

// A colour `viewMan` holds (and frees).
inline GS_Colour* addNamedColour(GS_ViewMan& viewMan, const char* name, std::uint32_t rgba)
{
    auto* c = new GS_Colour(&viewMan, name, rgba);
    viewMan.addColour(c);
    return c;
}

// Applies every PROPERTY record of `written` to `control`, in order, as the script reader
// would.
inline void applyPropertyRecords(GS_ViewControl* control, const std::string& written)
{
    for (std::size_t at = written.find("name='"); at != std::string::npos; at = written.find("name='", at + 1)) {
        const std::size_t keyEnd = written.find('\'', at + 6);
        const std::size_t idAt = written.find("id='", keyEnd) + 4;
        const std::size_t valueAt = written.find("value='", keyEnd) + 7;
        const std::size_t valueEnd = written.find('\'', valueAt);
        control->setProperty(written.substr(at + 6, keyEnd - at - 6).c_str(), std::stoi(written.substr(idAt)),
                             written.substr(valueAt, valueEnd - valueAt).c_str());
    }
}

template <class View, class ViewMan = EditorRootsViewMan>
class ControlFixture : public testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { stop(); }

    // A new interface with one module and no editor yet.
    void fresh()
    {
        stop();
        view = std::make_unique<View>();
        module = view->addModule("FDN");
    }
    void start()
    {
        if (viewMan) return;
        installEditor();
        captureLog([&] {
            viewMan = std::make_unique<ViewMan>(view.get());
            viewMan->registerControlTypes();
            viewMan->buildRoots();
        });
    }
    void stop()
    {
        if (!viewMan) return;
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }

    // A control of registry type `type` at `rect` under the setup root, shown, out of edit
    // mode, given `properties` (key, value; id 0), then with port 0 bound to parameter `bound`
    // when that is not -1.
    template <class Control>
    Control* place(const char* type, GS_Rect rect, std::int32_t bound = -1,
                   const std::vector<std::pair<const char*, const char*>>& properties = {})
    {
        start();
        Control* c = nullptr;
        captureLog([&] {
            c = dynamic_cast<Control*>(viewMan->createControl(type, &rect));
            if (c == nullptr) return;
            viewMan->setupRoot->addChildControl(c, kAllLayers, false);
            c->setVisible(true, kAllLayers, false);
            c->setEditMode(false);
            for (const auto& [key, text] : properties) c->setProperty(key, 0, text);
            if (bound >= 0) c->connectParameterPort(0, &view->record(bound));
        });
        EXPECT_NE(c, nullptr) << type;
        return c;
    }

    float value(std::int32_t p) { return view->getParameterValue(p, false); }

    // A colour the view manager holds (and frees).
    GS_Colour* colour(const char* name, std::uint32_t rgba) { return addNamedColour(*viewMan, name, rgba); }
    // A recording graphic the view manager holds (and frees), of `width` × `height` when given.
    RecordingGraphic* graphic() { return held(new RecordingGraphic(viewMan.get(), 0)); }
    RecordingGraphic* graphic(float width, float height)
    {
        return held(new RecordingGraphic(viewMan.get(), width, height));
    }

    // A modulation client offers itself in the asker's "Controls" submenu: message kCandidateMenu from
    // `asker` reaches the asker (checked, carrying it), then `other` (unchecked), then `other`
    // marked for disposal, which offers nothing.
    void expectOfferedInAskersSubmenu(GS_ViewControl* asker, GS_ViewControl* other)
    {
        vec2 at{0, 0};
        captureLog([&] {
            viewMan->beginMenu(nullptr, &at, 0);
            const std::int32_t sub = viewMan->addSubMenu(0, "Controls", nullptr, false);
            asker->receiveMessage(nullptr, GS_Message::kCandidateMenu, sub, asker);
            other->receiveMessage(nullptr, GS_Message::kCandidateMenu, sub, asker);
            other->setDisposeFlag(true, false);
            other->receiveMessage(nullptr, GS_Message::kCandidateMenu, sub, asker);
        });
        const std::vector<MenuEntry> entries = readMenuTable(*viewMan);
        captureLog([&] { viewMan->endMenu(); });
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[1].title, asker->getName());
        EXPECT_EQ(entries[1].id, GS_MenuItemId::of(entries[1].menu, 16).value);
        EXPECT_NE(entries[1].flags & GS_Menu::kCheckedFlag, 0u);
        EXPECT_EQ(entries[1].userData, asker);
        EXPECT_EQ(entries[2].title, other->getName());
        EXPECT_EQ(entries[2].flags & GS_Menu::kCheckedFlag, 0u);
    }

    std::string press(float x, float y, std::uint32_t mods = 0)
    {
        vec2 p{x, y};
        return captureLog([&] { viewMan->handleMouseDown(p, mods); });
    }
    void dragTo(float x, float y)
    {
        vec2 p{x, y};
        captureLog([&] { viewMan->handleMouseDrag(p); });
    }
    void release(float x, float y)
    {
        vec2 p{x, y};
        captureLog([&] { viewMan->handleMouseUp(p); });
    }
    void click(float x, float y, std::uint32_t mods = 0)
    {
        press(x, y, mods);
        release(x, y);
    }
    void wheel(float x, float y, float delta, std::uint32_t mods = 0)
    {
        vec2 p{x, y};
        captureLog([&] { viewMan->handleMouseWheel(p, mods, delta); });
    }
    void doubleClick(float x, float y)
    {
        vec2 p{x, y};
        captureLog([&] { viewMan->handleDoubleClick(p, 0); });
    }
    // A press, drag or release at (x, y) handed straight to `control`'s handler, as a test of
    // the handler alone wants it; the log of the press is handed back.
    std::string pressOn(GS_ViewControl* control, float x, float y, std::uint32_t mods = 0)
    {
        vec2 p{x, y};
        return captureLog([&] { control->mouseDown(&p, mods); });
    }
    void dragOn(GS_ViewControl* control, float x, float y)
    {
        vec2 p{x, y};
        captureLog([&] { control->mouseDrag(&p, 0); });
    }
    void releaseOn(GS_ViewControl* control, float x, float y)
    {
        vec2 p{x, y};
        captureLog([&] { control->mouseUp(&p, 0); });
    }

    // `made`, handed to the view manager.
    RecordingGraphic* held(RecordingGraphic* made)
    {
        viewMan->addGraphic(made);
        return made;
    }

    std::unique_ptr<View> view;
    std::int32_t module = 0;
    std::unique_ptr<ViewMan> viewMan;
};

}  // namespace gs::test
