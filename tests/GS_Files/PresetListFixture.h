#pragma once
// An editor over the product engine with preset lists made directly (no preset manager yet): a
// view manager that records the name changes and keeps its message boxes, a recorder of every
// numbered message on the editor's object host, preset folders in the sandbox and a preset
// database over them whose rows the tests write themselves.

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_TagsDatabase.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PresetListRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gs::test {

namespace fs = std::filesystem;

// Writes down every numbered message it hears: "<number> <value> <text>" for the messages
// whose pointer is a text, "<number> <value> list" for those that carry a list.
class MessageRecorder : public GS_ViewControl {
public:
    explicit MessageRecorder(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {0, 0, 1, 1}) {}
    const char* getTypeName() override { return "MessageRecorder"; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t value, void* data) override
    {
        const bool listPointer = message == GS_Message::kPresetSelectionChanged || message == GS_Message::kFolderTreeRefresh;
        heard.push_back(std::to_string(messageNumber(message)) + " " + std::to_string(value) + " " +
                        (listPointer ? std::string("list") : data != nullptr ? static_cast<const char*>(data) : ""));
        GS_ViewControl::receiveMessage(sender, message, value, data);
    }
    // The messages heard since the last call.
    std::vector<std::string> take() { return std::exchange(heard, {}); }
    std::vector<std::string> heard;
};

// A view manager that counts the name changes it is told of and keeps its boxes; its menus and
// text inputs are answered as the headless view manager answers them (by the test's chooser and
// field).
class ListViewMan : public HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;
    void handlePresetNameChanged() override { ++nameChanges; }
    // "headline | text" of every box queued so far; the queue is emptied.
    std::vector<std::string> takeBoxes()
    {
        std::vector<std::string> boxes;
        for (const auto& box : messageBoxQueue) boxes.push_back(std::string(box->getHeadline()) + " | " + box->getMessage());
        messageBoxQueue.clear();
        return boxes;
    }
    bool databaseReadyReported() const { return presetDatabaseReady; }
    // The views that build their rows measure text with the view manager's context: a test
    // that places such a view lends one (not owned; the headless context otherwise).
    GS_Context* getContext() override { return lentContext != nullptr ? lentContext : HeadlessViewMan::getContext(); }
    // With a menu answer set, a menu records its entries' titles in `menuTitles`, the enabled
    // entry of that title is chosen (none when absent) and the menu ends.
    std::int32_t runMenu(std::int32_t positionIndex, std::int32_t extra) override
    {
        if (!menuAnswer) return HeadlessViewMan::runMenu(positionIndex, extra);
        menuTitles.clear();
        std::int32_t chosen = 0;
        for (std::int32_t i = 1; i <= getMenuItemCount(); ++i) {
            const GS_MenuItem& entry = getMenuItem(i);
            const std::string title = entry.title != nullptr ? entry.title : "";
            menuTitles.push_back(title);
            if (chosen == 0 && title == *menuAnswer && (entry.flags & GS_Menu::kDisabledFlag) == 0) chosen = i;
        }
        dispatchMenuCommand(getMenuControl(), getMenuPosition(), getMenuValue(), chosen,
                            const_cast<GS_MenuItem*>(&getMenuItem(chosen)));
        endMenu();
        return chosen;
    }
    std::int32_t nameChanges = 0;
    GS_Context* lentContext = nullptr;
    std::optional<std::string> menuAnswer;
    std::vector<std::string> menuTitles;
    // Records "module|name|value" of each save dialog asked for.
    void openSavePresetDialog(const char* moduleName, const char* presetName, std::int32_t value) override
    {
        saveDialogs.push_back(std::string(moduleName) + "|" + presetName + "|" + std::to_string(value));
        HeadlessViewMan::openSavePresetDialog(moduleName, presetName, value);
    }
    std::vector<std::string> saveDialogs;
};

// The root the lists send through.
class PlainRoot : public GS_ViewControl {
public:
    explicit PlainRoot(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {0, 0, 10, 10}) {}
    const char* getTypeName() override { return "PlainRoot"; }
};

// The text of the "PCore" string parameter `parameter` as the editor reads it; "-" when there
// is no such parameter.
inline std::string pcoreText(GS_View_Interface& view, const char* parameter)
{
    const GS_parameter* record = view.findParameter("PCore", parameter);
    return record != nullptr ? static_cast<const char*>(view.getParameterValuePointer(record->ParamID)) : "-";
}
// Sets the "PCore" string parameter `parameter` through the editor, when there is one.
inline void setPcoreText(GS_View_Interface& view, const char* parameter, const char* value)
{
    if (const GS_parameter* record = view.findParameter("PCore", parameter))
        captureLog([&] { setStringParameter(&view, record, value); });
}
// The value of `parameter` of `module` as the editor reads it; -1 when there is none.
inline float parameterValue(GS_View_Interface& view, const char* module, const char* parameter)
{
    const GS_parameter* record = view.findParameter(module, parameter);
    return record != nullptr ? view.getParameterValue(record->ParamID, false) : -1.0f;
}

// One editor: engine, editor interface, view manager with a plain root and the recorder. The
// editor interface is `makeView`'s (none: a plain InProcessView).
struct ListEditor {
    using ViewMaker = std::function<std::unique_ptr<InProcessView>(GS_AudioMan*)>;
    explicit ListEditor(const ViewMaker& makeView = {})
    {
        captureLog([&] {
            engine = makeProductEngine();
            view = makeView ? makeView(engine.get()) : std::make_unique<InProcessView>(engine.get());
        });
        viewMan = makeViewManOf<ListViewMan>(view.get(), 64, 64);
        viewMan->setProcessDescription(*engine->getProcessDescription());
        captureLog([&] {
            auto* root = new PlainRoot(viewMan.get());
            viewMan->addControl(root, nullptr);
            recorder = new MessageRecorder(viewMan.get());
            viewMan->addControl(recorder, nullptr);
        });
    }
    ~ListEditor()
    {
        lists.clear();
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
            view.reset();
            engine.reset();
        });
    }
    ModulePresetList& makeList(const char* name = "Presets", std::int32_t kind = 0)
    {
        captureLog([&] { lists.push_back(std::make_unique<ModulePresetList>(viewMan.get(), name, kind)); });
        return *lists.back();
    }
    // A "Presets" list on `database`, ready, with the database folders "Local" and "User".
    ModulePresetList& makeDatabaseList(const std::shared_ptr<GS_Presets::Database>& database,
                                       const std::filesystem::path& local, const std::filesystem::path& user)
    {
        ModulePresetList& made = makeList();
        made.setDatabase(database);
        made.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", local));
        made.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", user));
        captureLog([&] { made.handleDatabaseStateChanged(*database, GS_Presets::Ready, false); });
        return made;
    }
    std::string text(const char* parameter) const { return pcoreText(*view, parameter); }
    void setText(const char* parameter, const char* value) { setPcoreText(*view, parameter, value); }

    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<InProcessView> view;
    std::unique_ptr<ListViewMan> viewMan;
    MessageRecorder* recorder = nullptr;  // owned by the view manager's tree
    std::vector<std::unique_ptr<ModulePresetList>> lists;
};

// A root of a test preset database: its database path ("/User") and its directory.
struct TestPresetRoot {
    const char* dbPath;
    fs::path directory;
};

// A preset database of its own folder with the tables, the given roots, a tags database made
// from `tagDefinition` (a ".tags" text; none: no tags) and rows the test inserts, in `state`.
inline std::shared_ptr<GS_Presets::Database> makePresetDatabase(const std::vector<TestPresetRoot>& roots,
                                                                 const std::string& tagDefinition = {},
                                                                 GS_Presets::DatabaseState state = GS_Presets::Ready)
{
    const fs::path folder = makeTempDir("preset-db");
    if (!fs::exists(folder / "Test.tagsdb")) {
        GS_Sqlite::Database tags((folder / "Test.tagsdb").c_str());
        GS_Tags::createTagDatabase(tags, "Quorivane_Presets");
        if (!tagDefinition.empty()) {
            GS_Tags::DatabaseCreationDelegate delegate(tags);
            GS_Parser::parse(tagDefinition.data(), tagDefinition.size(), delegate);
        }
    }
    auto database = std::make_shared<GS_Presets::Database>((folder / "Quorivane_Presets.presetsdb").string());
    GS_Presets::Database::Impl& impl = *database->impl;
    impl.connection.execute(GS_Presets::schema::presetsTables);
    GS_Presets::schema::createGlobals(impl.connection, 1);
    GS_Sqlite::Statement attach(impl.connection, "ATTACH DATABASE ?1 AS tagsDB;");
    attach.bind(1, (folder / "Test.tagsdb").string());
    attach.step();
    impl.tagDescription.load(impl.connection);
    for (const TestPresetRoot& root : roots) impl.addRootFolder(root.dbPath, root.directory.string());
    impl.state = state;
    return database;
}

// A row of `folder` (its database path) for a ".qvp" preset; its presetID.
inline std::int64_t insertRow(GS_Presets::Database& database, const std::string& name, const std::string& folder,
                              std::int32_t format = 1)
{
    return database.impl->insertPresetRow(name, format, folder, 0, "", "", "", "", 0, false);
}

inline void touch(const fs::path& path, const std::string& text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}  // namespace gs::test
