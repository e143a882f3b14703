#pragma once
// A view manager for tests of the GUI Script reader and loader: it makes the editor root
// "editRootControl" and the setup root "root" as the editor's start does, and stands in for
// the script choice (INCLUDE reads the named file of a Scripts folder the test gives, the known
// scripts are a plain list) and the fallback screen (its messages are recorded).
//
// THREADS: the test's thread, which is the editor's thread.

#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/panes/GS_RootView.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "tests/GS_View/ViewTestRig.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gs::test {

class ScriptViewMan : public GS_ViewMan {
public:
    using GS_ViewMan::GS_ViewMan;

    // The editor root (a pane, the root control) holding the setup root, both `width` × `height`.
    void buildRoots(float width = 1200, float height = 600)
    {
        GS_Rect bounds{0, 0, width, height};
        GS_ViewControl* editRoot = createControl("Pane", &bounds);
        editRoot->setName("editRootControl");
        editRoot->setEditState(0);
        addControl(editRoot, nullptr);
        auto* root = new GS_RootView(this, bounds);
        editRoot->addChildControl(root, 0xFFFFFFFFu, true);
        setupRoot = root;
    }
    GS_ViewControl* getSetupRoot() const { return setupRoot; }
    void setEditorModeOn(bool on) { editorModeOn = on; }

    void chooseScript(const std::filesystem::path& name) override
    {
        chosen.push_back(name.string());
        if (scriptsFolder) loadSetup(*scriptsFolder / name, editorModeOn ? 1 : 0, nullptr);
    }
    void addAlternativeScript(const std::filesystem::path& path, const char* name, std::int32_t themeIndex,
                              bool hasEditorSetup) override
    {
        for (const AlternativeScript& entry : known)
            if (entry.path == path) return;
        known.push_back({path, name, themeIndex, hasEditorSetup});
    }
    AlternativeScript* findAlternativeScript(const char* name) override
    {
        for (AlternativeScript& entry : known)
            if (name != nullptr && entry.name == name) return &entry;
        return nullptr;
    }
    void loadFallbackScript(const char* message, bool) override { fallbacks.emplace_back(message ? message : ""); }

    std::optional<std::filesystem::path> scriptsFolder;
    std::vector<std::string> chosen;
    std::vector<AlternativeScript> known;
    std::vector<std::string> fallbacks;
};

// Picks the menu entry titled `pick` (none: nothing chosen) and hands it to the menu's control,
// as a user would; keeps the table of the last menu run and counts the runs.
class MenuPickingViewMan : public ScriptViewMan {
public:
    using ScriptViewMan::ScriptViewMan;
    std::int32_t runMenu(std::int32_t, std::int32_t) override
    {
        ++runs;
        table = readMenuTable(*this);
        std::int32_t index = 0;
        for (std::int32_t i = 1; i <= getMenuItemCount() && index == 0; ++i)
            if (getMenuItem(i).title != nullptr && pick == getMenuItem(i).title) index = i;
        dispatchMenuCommand(getMenuControl(), getMenuPosition(), getMenuValue(), index,
                            const_cast<GS_MenuItem*>(&getMenuItem(index)));
        endMenu();
        return index;
    }
    std::string pick;
    std::vector<MenuEntry> table;
    std::int32_t runs = 0;
};

// Registered with a view's object host: records the numbered messages kScriptLine (script lines
// beginning with ".") it receives.
class ScriptLineListener : public GS_Object {
public:
    struct Line {
        std::int32_t wordCount;
        std::vector<std::string> words;
    };
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kScriptLine && data != nullptr) {
            const auto* record = static_cast<const GS_ScriptRecord*>(data);
            Line line{argument, {}};
            for (std::int32_t i = 0; i < argument && i < GS_ScriptRecord::kMaxWords; ++i)
                line.words.emplace_back(record->words[i] != nullptr ? record->words[i] : "");
            lines.push_back(line);
            return;
        }
        GS_Object::receiveMessage(sender, message, argument, data);
    }
    std::vector<Line> lines;
};

}  // namespace gs::test
