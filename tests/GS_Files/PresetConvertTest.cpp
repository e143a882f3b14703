// Converting shown presets into the save format: the question when targets exist and its
// answers, what is written, presets that do not load, an error halfway, the NKS format without
// controller pages, and the instance's state, name and folder afterwards.
#include "tests/GS_Files/PresetListFixture.h"

#include "GS_View/GS_UndoRecords.h"
#include "tests/GS_View/AlertResponder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::readFile;

// An editor interface that hands states straight to the engine and whose host format is ".fxp"
// (its file: "FXP:" and the plug-in's preset text); its extension can be made to throw from a
// given call on.
class ConvertView : public gs::test::InProcessView {
public:
    explicit ConvertView(GS_AudioMan* engine) : InProcessView(engine) { std::strcpy(presetExtension, "fxp"); }
    std::vector<std::uint8_t> getStateInfo() override
    {
        std::vector<std::uint8_t> bytes{'F', 'X', 'P', ':'};
        const std::vector<std::uint8_t> state = setModuleSelect("Presets");
        bytes.insert(bytes.end(), state.begin(), state.end());
        return bytes;
    }
    // A state goes straight into the engine, as a bridge hands it on.
    void setStateInfo(const void* bytes, std::size_t size, const char*) override
    {
        engine->setStateInfo(static_cast<const char*>(bytes), static_cast<std::int32_t>(size), false);
    }
    const char* getPresetFileExtension() override
    {
        ++calls;
        if (throwFromCall > 0 && calls >= throwFromCall) throw std::runtime_error("extension unavailable");
        return InProcessView::getPresetFileExtension();
    }
    // The list the undo records and the snapshot find as "Presets" (not owned here).
    void showList(ModulePresetList* list) { presetLists.push_back(list); }
    void forgetList(ModulePresetList* list) { std::erase(presetLists, list); }
    int calls = 0;
    int throwFromCall = 0;  // 0: never
};

class PresetConvert : public testing::Test {
protected:
    void SetUp() override
    {
        folder = gs::test::makeTempDir("convert");
        user = folder / "User";
        fs::create_directories(folder / "Local");
        fs::create_directories(user / "Conv");
        captureLog([&] {
            engine = gs::test::makeProductEngine();
            view = std::make_unique<ConvertView>(engine.get());
        });
        viewMan = gs::test::makeViewManOf<gs::test::ListViewMan>(view.get(), 64, 64);
        viewMan->setProcessDescription(*engine->getProcessDescription());
        // Five presets of the engine's own text that differ in one value.
        for (int i = 1; i <= 5; ++i) {
            setValue("FDN", "Wet", 10.0f + static_cast<float>(i));
            std::vector<std::uint8_t> state;
            captureLog([&] { state = view->setModuleSelect("Presets"); });
            gs::test::writeFile(user / "Conv" / ("P" + std::to_string(i) + ".qvp"), std::string(state.begin(), state.end()));
        }
        database = gs::test::makePresetDatabase({{"/Local", folder / "Local"}, {"/User", user}});
        captureLog([&] {
            GS_Sqlite::Transaction rows(database->impl->connection);
            for (const auto& entry : fs::directory_iterator(user / "Conv"))
                database->impl->insertPresetFromPath(entry.path().string(), 0, false);
            rows.commit();
            database->impl->recreateFolderCache();
        });
        captureLog([&] {
            viewMan->addControl(new gs::test::PlainRoot(viewMan.get()), nullptr);
            recorder = new gs::test::MessageRecorder(viewMan.get());
            viewMan->addControl(recorder, nullptr);
            list = std::make_unique<ModulePresetList>(viewMan.get(), "Presets", 0);
            view->showList(list.get());
            list->setDatabase(database);
            list->getRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", folder / "Local"));
            list->getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", user));
            list->handleDatabaseStateChanged(*database, GS_Presets::Ready, false);
            list->setSelectedFolder(list->findFolder("/User/Conv"), false);
        });
        ASSERT_EQ(list->getShownPresets().size(), 5u) << "rows";
        // What the user had before converting: a value of their own and a preset name.
        setValue("FDN", "Wet", 77.0f);
        captureLog([&] { list->setCurrentPreset("Mine", ".qvp", 0, false); });
        setText("PFile", "Mine.qvp");
        setText("PFold", "/User/Conv");
        recorder->take();
    }
    void TearDown() override
    {
        captureLog([&] {
            view->forgetList(list.get());
            list.reset();
            viewMan->beforeDelete();
            viewMan.reset();
            view.reset();
            engine.reset();
        });
    }

    std::string text(const char* parameter) { return gs::test::pcoreText(*view, parameter); }
    void setText(const char* parameter, const char* value) { gs::test::setPcoreText(*view, parameter, value); }
    float value(const char* module, const char* parameter)
    {
        return gs::test::parameterValue(*view, module, parameter);
    }
    void setValue(const char* module, const char* parameter, float v)
    {
        const GS_parameter* record = view->findParameter(module, parameter);
        ASSERT_NE(record, nullptr) << parameter;
        captureLog([&] { view->view_setParameter(record->ParamID, &v); });
    }
    // Converts the shown rows named `names` (all when empty) with the save format `flag`.
    bool convert(std::int32_t flag, std::vector<std::string> names = {})
    {
        view->setPresetFlag(flag);
        std::vector<PresetListItem> rows;
        for (const PresetListItem& row : list->getShownPresets())
            if (row.getExtension() == ".qvp" &&
                (names.empty() || std::find(names.begin(), names.end(), row.getName()) != names.end()))
                rows.push_back(row);
        bool result = false;
        log = captureLog([&] { result = list->convertPresets(rows); });
        return result;
    }
    // The ".fxp" files beside the sources.
    std::vector<std::string> converted()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(user / "Conv"))
            if (entry.path().extension() == ".fxp") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The instance holds what the user had before.
    void expectStateFromBefore(const char* what)
    {
        EXPECT_FLOAT_EQ(value("FDN", "Wet"), 77.0f) << what;
        EXPECT_EQ(list->getCurrentPresetName(), "Mine") << what;
        EXPECT_EQ(text("PFile"), "Mine.qvp") << what;
        EXPECT_EQ(text("PFold"), "/User/Conv") << what;
        EXPECT_EQ(viewMan->getUndoHistory(), nullptr) << what;
        EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr) << what;
    }

    fs::path folder, user;
    std::shared_ptr<GS_Presets::Database> database;
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<ConvertView> view;
    std::unique_ptr<gs::test::ListViewMan> viewMan;
    gs::test::MessageRecorder* recorder = nullptr;
    std::unique_ptr<ModulePresetList> list;
    std::string log;
};

// Five presets, two of whose targets exist: the answer decides which files are written; the
// state from before comes back in every case.
TEST_F(PresetConvert, TheAnswerDecidesWhichTargetsAreWritten)
{
    const struct {
        const char* answer;
        bool result;
        std::vector<std::string> replaced;  // of the two existing targets
        std::size_t written;                 // new files
    } cases[] = {
        {"Stop", false, {}, 0},
        {"Skip", true, {}, 3},
        {"Replace", true, {"P2.fxp", "P4.fxp"}, 3},
    };
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(user / "Conv"))
            if (entry.path().extension() == ".fxp") fs::remove(entry.path());
        gs::test::writeFile(user / "Conv" / "P2.fxp", "old two");
        gs::test::writeFile(user / "Conv" / "P4.fxp", "old four");
        gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled(c.answer));
        EXPECT_EQ(convert(0), c.result) << c.answer << log;
        ASSERT_EQ(alerts.seen.size(), 1u) << c.answer;
        EXPECT_EQ(alerts.seen[0].message, "2 of 5 presets already exists.");
        EXPECT_EQ(alerts.seen[0].informative, "What to do?");
        ASSERT_EQ(alerts.seen[0].buttons.size(), 3u);
        EXPECT_EQ(alerts.seen[0].buttons[0].title, "Replace");
        EXPECT_EQ(alerts.seen[0].buttons[1].title, "Skip");
        EXPECT_EQ(alerts.seen[0].buttons[2].title, "Stop");

        std::size_t written = 0;
        for (int i = 1; i <= 5; ++i) {
            const std::string name = "P" + std::to_string(i) + ".fxp";
            const fs::path path = user / "Conv" / name;
            if (!fs::exists(path)) continue;
            const std::string bytes = readFile(path);
            const bool wasThere = i == 2 || i == 4;
            const bool replaced = std::find(c.replaced.begin(), c.replaced.end(), name) != c.replaced.end();
            if (wasThere && !replaced) {
                EXPECT_EQ(bytes.substr(0, 3), "old") << c.answer << " " << name;
                continue;
            }
            written += wasThere ? 0 : 1;
            // The file holds the converted preset's own value, behind the host format's mark.
            EXPECT_EQ(bytes.substr(0, 4), "FXP:") << name;
            EXPECT_NE(bytes.find("Wet=1" + std::to_string(i) + ".00"), std::string::npos) << c.answer << " " << name;
        }
        EXPECT_EQ(written, c.written) << c.answer;
        expectStateFromBefore(c.answer);
        const auto heard = recorder->take();
        const auto listChanged = std::find(heard.begin(), heard.end(), "71 0 Presets");
        EXPECT_EQ(listChanged != heard.end(), c.result) << c.answer;
        if (c.result) {
            EXPECT_NE(std::find(listChanged, heard.end(), "70 0 Presets"), heard.end()) << c.answer;
        }
        EXPECT_TRUE(viewMan->takeBoxes().empty()) << c.answer;
    }
}

// One preset whose target exists is asked about with two buttons, naming the file and folder.
TEST_F(PresetConvert, OnePresetOffersReplaceAndStop)
{
    gs::test::writeFile(user / "Conv" / "P3.fxp", "old");
    gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("Replace"));
    EXPECT_TRUE(convert(0, {"P3"}));
    ASSERT_EQ(alerts.seen.size(), 1u);
    EXPECT_EQ(alerts.seen[0].message, "preset 'P3.fxp' already exists at '" + (user / "Conv").string() + "'.");
    ASSERT_EQ(alerts.seen[0].buttons.size(), 2u);
    EXPECT_EQ(alerts.seen[0].buttons[0].title, "Replace");
    EXPECT_EQ(alerts.seen[0].buttons[1].title, "Stop");
    EXPECT_NE(readFile(user / "Conv" / "P3.fxp").find("Wet=13.00"), std::string::npos);
    EXPECT_EQ(converted(), std::vector<std::string>{"P3.fxp"});
    expectStateFromBefore("one");
}

// A preset that does not load is reported and never saved: with the native format its target
// is its own file, which keeps its bytes instead of taking the previous preset's sound.
TEST_F(PresetConvert, APresetThatDoesNotLoadIsSkippedAndReported)
{
    gs::test::writeFile(user / "Conv" / "P2.qvp", "");
    fs::remove(user / "Conv" / "P5.qvp");
    const std::string fourBefore = readFile(user / "Conv" / "P4.qvp");
    gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("Replace"));
    EXPECT_TRUE(convert(1, {"P2", "P4", "P5"})) << log;
    EXPECT_EQ(readFile(user / "Conv" / "P2.qvp"), "");
    EXPECT_FALSE(fs::exists(user / "Conv" / "P5.qvp"));
    EXPECT_NE(log.find("did not load and is not converted"), std::string::npos) << log;
    const std::vector<std::string> boxes = viewMan->takeBoxes();
    EXPECT_NE(std::find_if(boxes.begin(), boxes.end(),
                           [](const std::string& box) {
                               return box.rfind("Preset Conversion | 2 presets could not be loaded", 0) == 0 &&
                                      box.find("P2") != std::string::npos && box.find("P5") != std::string::npos;
                           }),
              boxes.end())
        << ::testing::PrintToString(boxes);
    // The one that loaded was saved over itself with its own value.
    EXPECT_NE(readFile(user / "Conv" / "P4.qvp").find("Wet=14.00"), std::string::npos);
    EXPECT_EQ(fourBefore.empty(), false);
    expectStateFromBefore("not loaded");
}

// An error while one preset is saved stops that preset only; the state from before still comes
// back.
TEST_F(PresetConvert, AnErrorHalfwayStillRestoresTheStateFromBefore)
{
    // One call for the closing message, five target checks, then one call per save: the third
    // save throws, and every one after it.
    view->throwFromCall = 1 + 5 + 3;
    EXPECT_TRUE(convert(0)) << log;
    EXPECT_EQ(converted(), (std::vector<std::string>{"P1.fxp", "P2.fxp"}));
    EXPECT_NE(log.find("extension unavailable"), std::string::npos) << log;
    view->throwFromCall = 0;
    expectStateFromBefore("error");
}

// Without controller pages no NKS file can be written: the conversion fails as the save does,
// before any preset is loaded.
TEST_F(PresetConvert, NksWithoutControllerPagesFailsBeforeLoading)
{
    EXPECT_FALSE(convert(3));
    EXPECT_NE(log.find("no pages!"), std::string::npos) << log;
    EXPECT_EQ(viewMan->takeBoxes(), std::vector<std::string>{"Saving file failed | Sorry, this didn't work. \nPlease "
                                                              "check your permissions or contact nolt support."});
    for (const auto& entry : fs::directory_iterator(user / "Conv"))
        EXPECT_EQ(entry.path().extension(), ".qvp") << entry.path();
    expectStateFromBefore("nks");
    EXPECT_FALSE(convert(0, {"none"}));  // no rows
}

}  // namespace
