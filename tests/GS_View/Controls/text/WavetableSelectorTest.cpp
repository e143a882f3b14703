// The wavetable selector: its menu over the tree and the value block a choice sends, unloading,
// revealing the current folder, stepping through its listener slots, the engine's progress,
// the display lines, the messages it answers, values and paths from outside that do not fit,
// painting without allocating, and the large library's two-part menu (in a child process: the
// flag is never cleared).
#include "GS_View/Controls/text/GS_View_WavetableSelector.h"
#include "GS_View/Controls/text/GS_WavetableTree.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OpenRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using gs::test::captureLog;
using gs::test::HeadlessViewMan;
using gs::test::MenuEntry;
using Value = GS_WavetableFileValue;

constexpr SFolderNames kSelectorProduct{"nolt", "Quorivane", "Quorivane"};

fs::path selectorWavetableFolder() { return fs::path(std::getenv("XDG_DATA_DIRS")) / "nolt/Quorivane/Wavetables"; }

void describeWavetableProduct(GS_ViewMan& viewMan)
{
    GS_ProcessDescription description{};
    GS_STD::sprintf(description.manufacturer, "%s", "nolt");
    GS_STD::sprintf(description.main, "%s", "Quorivane");
    GS_STD::sprintf(description.sub, "%s", "Quorivane");
    viewMan.setProcessDescription(description);
}

// Each entry as "<menu> <id in hex> <title> <flags in hex>".
std::vector<std::string> describeMenu(const std::vector<MenuEntry>& menu)
{
    std::vector<std::string> lines;
    for (const MenuEntry& e : menu) {
        char line[200];
        std::snprintf(line, sizeof line, "%d %x %s %x", e.menu, static_cast<unsigned>(e.id), e.title.c_str(),
                      static_cast<unsigned>(e.flags));
        lines.emplace_back(line);
    }
    return lines;
}

Value wavetableValue(const char* text, std::int32_t status, std::int32_t kind)
{
    Value value = Value::empty();
    std::snprintf(value.text, sizeof value.text, "%s", text);
    value.status = status;
    value.kind = kind;
    return value;
}

class WavetableSelectorTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        file = view->addParameter(module, "WaveFile", "Wavetable File", k_complex, 0, 624, 0);
        status = view->addParameter(module, "WaveStat", "Wavetable Status", k_meter, 0, 1, 0);
        // A value block declared smaller than the selector's record.
        small = view->addParameter(module, "Small", "Small Block", k_complex, 0, 100, 0);
        for (const char* name : {"b.wav", "A.WAV", "c.Wav", "d.nlm", "e.txt", "Pads/pad.wav", "Pads/soft.wav", "Text/x.txt"})
            addFile(name);
        fs::create_directories(selectorWavetableFolder() / "Empty");
        captureLog([] { WaveTableTree::rebuild(kSelectorProduct, true); });
        start();
        describeWavetableProduct(*viewMan);
        selector = place<GS_View_WavetableSelector>("WavetableSelector On-Off", {20, 20, 120, 24}, file);
        captureLog([&] { selector->connectParameterPort(GS_View_WavetableSelector::kStatusPort, &view->record(status)); });
    }
    void TearDown() override
    {
        ControlFixture::TearDown();
        fs::remove_all(selectorWavetableFolder());
        captureLog([] { WaveTableTree::rebuild(kSelectorProduct, true); });
    }
    static void addFile(const fs::path& relative)
    {
        fs::create_directories((selectorWavetableFolder() / relative).parent_path());
        gs::test::writeFile(selectorWavetableFolder() / relative, "");
    }
    // Presses the selector at (x, y) and chooses the entry titled `title` (none when empty);
    // answers the log.
    std::string choose(const std::string& title, float y = 30)
    {
        viewMan->chooser = title.empty() ? HeadlessViewMan::Chooser{} : HeadlessViewMan::choose(title);
        vec2 p{40, y};
        const std::string log = captureLog([&] { selector->mouseDown(&p, 0); });
        viewMan->chooser = {};
        return log;
    }
    // The value blocks sent to the file parameter, in order.
    std::vector<Value> sent() const
    {
        std::vector<Value> values;
        for (const auto& [index, bytes] : view->writes) {
            if (index != file) continue;
            Value value{};
            EXPECT_GE(bytes.size(), sizeof value);
            std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
            values.push_back(value);
        }
        return values;
    }
    void show(const Value& value)
    {
        captureLog([&] { selector->setParameterValue(GS_View_WavetableSelector::kFilePort, &value); });
    }
    std::string step(std::int32_t listener, float amount = 1)
    {
        return captureLog([&] { selector->listenerValueChanged(listener, &amount); });
    }
    std::string currentText() const { return selector->getCurrentValue().text; }

    std::int32_t file = 0;
    std::int32_t status = 0;
    std::int32_t small = 0;
    GS_View_WavetableSelector* selector = nullptr;
};

// The small library's menu: the tree's files, then its folders as submenus, then the fixed
// commands; choosing a file sends the whole value block for it.
TEST_F(WavetableSelectorTest, ChoosingAFileSendsItsValueBlock)
{
    const std::string log = choose("soft.wav");
    EXPECT_EQ(describeMenu(viewMan->lastMenu), (std::vector<std::string>{
                                               "0 5 A.WAV 20000",
                                               "0 5 b.wav 20000",
                                               "0 5 d.nlm 20000",
                                               "0 1 Pads 10000",
                                               "1 5 pad.wav 20000",
                                               "1 5 soft.wav 20000",
                                               "0 0 - 80000",
                                               "0 20005 Refresh Wavetables 0",
                                               "0 30005 Show in File Manager 0",
                                               "0 40005 Unload Current 0",
                                           }));
    const fs::path full = selectorWavetableFolder() / "Pads/soft.wav";
    EXPECT_NE(log.find("before pathChanged() " + full.string() + "\nrelative File Pads/soft.wav\n"), std::string::npos)
        << log;
    ASSERT_EQ(sent().size(), 1u);
    const Value value = sent()[0];
    std::vector<std::uint8_t> expected(sizeof(Value), 0);
    std::memcpy(expected.data(), "Pads/soft.wav", 13);
    std::memcpy(expected.data() + 512, "rDFS", 4);
    expected[524] = 2;
    std::vector<std::uint8_t> bytes(sizeof(Value));
    std::memcpy(bytes.data(), &value, sizeof value);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(selector->getCurrentFullPath(), full.string());

    // The next menu ticks the current file.
    choose("");
    EXPECT_EQ(describeMenu(viewMan->lastMenu)[5], "1 5 soft.wav 60000");
}

// "Unload Current" sends an empty value of kind 4; the display then invites a choice and the
// command is no longer offered.
TEST_F(WavetableSelectorTest, UnloadingSendsNothingLoaded)
{
    choose("b.wav");
    choose("Unload Current");
    ASSERT_EQ(sent().size(), 2u);
    const Value unloaded = sent()[1];
    EXPECT_STREQ(unloaded.text, "");
    EXPECT_EQ(unloaded.tag, Value::kTag);
    EXPECT_EQ(unloaded.status, 0);
    EXPECT_EQ(unloaded.kind, Value::kKindNothing);
    EXPECT_STREQ(selector->getCurrentFullPath(), "");
    selector->updateDisplayNames();
    EXPECT_STREQ(selector->getFolderLine(), "Click here to");
    EXPECT_STREQ(selector->getFileLine(), "Browse Wavetables");
    choose("");
    for (const MenuEntry& e : viewMan->lastMenu) EXPECT_NE(e.title, "Unload Current");
}

// "Show in File Manager" reveals the current file's folder, only when there is one on disk.
TEST_F(WavetableSelectorTest, ShowInFinderRevealsAnExistingFolderOnly)
{
    const struct {
        const char* choice;  // chosen before; null: nothing chosen
        bool removeFolder;
        std::size_t reveals;
    } cases[] = {
        {nullptr, false, 0},
        {"pad.wav", false, 1},
        {"pad.wav", true, 0},
    };
    for (const auto& c : cases) {
        if (c.choice != nullptr) choose(c.choice);
        if (c.removeFolder) fs::remove_all(selectorWavetableFolder() / "Pads");
        gs::test::OpenRecorder recorder;
        choose("Show in File Manager");
        ASSERT_EQ(recorder.opened.size(), c.reveals) << (c.choice ? c.choice : "-");
        if (c.reveals == 1) {
            EXPECT_NE(recorder.opened[0].find((selectorWavetableFolder() / "Pads").string()), std::string::npos)
                << recorder.opened[0];
        }
    }
}

// The listener slots step through the tree's files, wrapping at its ends, with one undo record
// per step; a zero value does nothing.
TEST_F(WavetableSelectorTest, ListenersStepThroughTheTree)
{
    using S = GS_View_WavetableSelector;
    const struct {
        const char* from;  // "": no current file
        std::int32_t listener;
        const char* to;
        const char* line;
    } cases[] = {
        {"", S::kNextTable, "A.WAV", "NEXT FILE"},
        {"", S::kPrevTable, "Pads/soft.wav", "PREVIOUS FILE"},
        {"A.WAV", S::kNextTable, "b.wav", "NEXT FILE"},
        {"d.nlm", S::kNextTable, "Pads/pad.wav", "NEXT FILE"},
        {"Pads/soft.wav", S::kNextTable, "A.WAV", "NEXT FILE"},
        {"A.WAV", S::kPrevTable, "Pads/soft.wav", "PREVIOUS FILE"},
        {"b.wav", S::kNextFolder, "Pads/pad.wav", "NEXT FOLDER"},
        {"Pads/pad.wav", S::kNextFolder, "A.WAV", "NEXT FOLDER"},
        {"Pads/soft.wav", S::kPrevFolder, "d.nlm", "PREVIOUS FOLDER"},
        {"b.wav", S::kPrevFolder, "Pads/soft.wav", "PREVIOUS FOLDER"},
    };
    for (const auto& c : cases) {
        show(wavetableValue(c.from, Value::kFile, Value::kKindFile));
        captureLog([&] { viewMan->checkUndoObjects(); });
        const std::string log = step(c.listener);
        EXPECT_EQ(currentText(), c.to) << c.from << " " << c.line;
        EXPECT_NE(log.find(std::string("GS_View_WavetableSelector::listenerValueChanged ") +
                           std::to_string(c.listener) + " 1\n" + c.line + "\n"),
                  std::string::npos)
            << log;
        captureLog([&] { viewMan->checkUndoObjects(); });
        GS_UndoObject* last = viewMan->getUndoHistory();
        while (last != nullptr && last->nextSibling != nullptr) last = static_cast<GS_UndoObject*>(last->nextSibling);
        ASSERT_NE(last, nullptr);
        EXPECT_STREQ(last->getName(), "Change Wave Table");
    }
    const std::size_t writes = sent().size();
    step(S::kNextTable, 0);
    step(4);
    EXPECT_EQ(sent().size(), writes);
}

// The engine's progress is polled on the timer: a change is logged, and reaching exactly 1
// re-reads the file value from the engine.
TEST_F(WavetableSelectorTest, ProgressReachingOneRereadsTheValue)
{
    const Value engine = wavetableValue("Pads/pad.wav", Value::kFile, Value::kKindFile);
    view->setBytes(file, &engine, sizeof engine);
    const struct {
        float progress;
        const char* log;
        const char* text;
    } cases[] = {
        {0.5f, "GS_View_WavetableSelector progress 0.50\n", ""},
        {0.5f, "", ""},
        // Printed with two decimals, but not 1: the value is not read again.
        {0.999f, "GS_View_WavetableSelector progress 1.00\n", ""},
        {1.0f, "GS_View_WavetableSelector progress 1.00\n", "Pads/pad.wav"},
        // Not a number: nothing to report, however often the timer asks.
        {NAN, "", "Pads/pad.wav"},
        {NAN, "", "Pads/pad.wav"},
    };
    for (const auto& c : cases) {
        view->setValue(status, c.progress);
        EXPECT_EQ(captureLog([&] { selector->timer(); }), c.log) << c.progress;
        EXPECT_EQ(currentText(), c.text) << c.progress;
    }
}

// The two display lines for each status and kind.
TEST_F(WavetableSelectorTest, DisplayLinesFollowStatusAndKind)
{
    const struct {
        const char* text;
        std::int32_t status;
        std::int32_t kind;
        const char* folderLine;
        const char* fileLine;
    } cases[] = {
        {"Pads/pad.wav", Value::kFileNotFound, Value::kKindFile, "File Not Found", "pad.wav"},
        {"Pads/pad.wav", Value::kPresetFolder, Value::kKindFile, "Preset Diretcory", "pad.wav"},
        {"Pads/pad.wav", Value::kEmbedded, Value::kKindFile, "Embedded in Preset", "pad.wav"},
        {"Pads/pad.wav", Value::kFile, Value::kKindFile, "Pads", "pad.wav"},
        {"Gone/x.wav", Value::kFile, Value::kKindFile, "<empty>", "x.wav"},
        // No path: the wavetable folder's "Factory" stands for it.
        {"", Value::kFile, Value::kKindFile, "<empty>", "Factory"},
        {"sin(pi*2*phase)", Value::kFile, Value::kKindFormula, "<formula>", "sin(pi*2*phase)..."},
        // Twenty characters, the last two bytes long, then "...".
        {"0123456789012345678\xC3\xA9xyz", Value::kFile, Value::kKindFormula, "<formula>",
         "0123456789012345678\xC3\xA9..."},
        {"Pads/pad.wav", Value::kFile, Value::kKindNothing, "Click here to", "Browse Wavetables"},
    };
    for (const auto& c : cases) {
        show(wavetableValue(c.text, c.status, c.kind));
        captureLog([&] { selector->updateDisplayNames(); });
        EXPECT_STREQ(selector->getFolderLine(), c.folderLine) << c.text << " " << c.status << " " << c.kind;
        EXPECT_STREQ(selector->getFileLine(), c.fileLine) << c.text << " " << c.status << " " << c.kind;
    }
}

// Message kPresetsInstalled (a sound set was installed) scans the folder again; message kTextInputEnded from the formula's
// text input sends the formula as a value of kind 3.
TEST_F(WavetableSelectorTest, MessagesRescanAndSendTheFormula)
{
    addFile("new.wav");
    captureLog([&] { selector->receiveMessage(nullptr, GS_Message::kPresetsInstalled, 0, nullptr); });
    choose("new.wav");
    EXPECT_STREQ(sent().back().text, "new.wav");

    captureLog([&] {
        vec2 p{40, 30};
        GS_MenuItem item{"Enter Term", 0, GS_View_WavetableSelector::kEnterTermCommand, nullptr, nullptr};
        selector->handleMenuCommand(&p, 0, 1, &item);
    });
    EXPECT_TRUE(viewMan->fieldOpen);
    viewMan->fieldText = "saw(phase)";
    const std::string log = captureLog([&] { viewMan->onTextInputReturn(); });
    EXPECT_NE(log.find("Input: saw(phase)"), std::string::npos) << log;
    const Value formula = sent().back();
    EXPECT_STREQ(formula.text, "saw(phase)");
    EXPECT_EQ(formula.kind, Value::kKindFormula);
    EXPECT_EQ(formula.tag, Value::kTag);
    EXPECT_STREQ(selector->getCurrentFullPath(), "");
}

// Values and paths from outside: a text filling all 512 bytes is read within them, a parameter
// declared smaller than the block is read only that far, and a relative path too long for the
// text is refused instead of cut to another file's name.
TEST_F(WavetableSelectorTest, OutsideValuesAndPathsStayWithinTheBlock)
{
    Value unterminated = Value::empty();
    std::memset(unterminated.text, 'a', sizeof unterminated.text);
    show(unterminated);
    EXPECT_EQ(currentText(), std::string(511, 'a'));

    std::vector<char> bytes(100, 'b');
    bytes[99] = '\0';
    view->setBytes(small, bytes.data(), bytes.size());
    captureLog([&] { selector->connectParameterPort(GS_View_WavetableSelector::kFilePort, &view->record(small)); });
    captureLog([&] { selector->setParameterValue(0, view->getParameterValuePointer(small)); });
    EXPECT_EQ(currentText(), std::string(99, 'b'));
    EXPECT_EQ(selector->getCurrentValue().kind, 0);

    captureLog([&] { selector->connectParameterPort(GS_View_WavetableSelector::kFilePort, &view->record(file)); });
    const std::size_t writes = sent().size();
    const std::string tooLong = std::string(508, 'p') + ".wav";
    const std::string log = captureLog([&] { selector->selectWavetableFile(tooLong); });
    EXPECT_EQ(sent().size(), writes);
    EXPECT_NE(log.find("refusing a wavetable path of 512 bytes (at most 511)"), std::string::npos) << log;
    captureLog([&] { selector->selectWavetableFile(std::string(507, 'p') + ".wav"); });
    EXPECT_EQ(sent().size(), writes + 1);
    captureLog([&] { selector->selectWavetableFile("Pads/pad.Wav"); });
    EXPECT_EQ(sent().size(), writes + 1);
}

// Repaints allocate nothing, and a line too wide for the control is shortened from its end,
// one whole character at a time (ten units a byte here: 120 units hold 12 bytes, and the
// two-byte "é" at bytes 12 and 13 goes as a whole).
TEST_F(WavetableSelectorTest, PaintsWithoutAllocatingAndShortensWideLines)
{
    auto* text = new GS_Colour(viewMan.get(), "WT Text", 0x000000FFu);
    viewMan->addColour(text);
    selector->setColour(text, 2);
    const std::string name = std::string(11, 'W') + "\xC3\xA9.wav";
    addFile(fs::path("Pads") / name);
    captureLog([] { WaveTableTree::rebuild(kSelectorProduct, true); });
    show(wavetableValue(("Pads/" + name).c_str(), Value::kFile, Value::kKindFile));

    auto context = gs::test::makeContext(400, 300);
    long counted = -1;
    captureLog([&] {
        selector->draw(context.get());
        gs::test::allocationCount.store(0);
        gs::test::countingAllocations.store(true);
        selector->draw(context.get());
        gs::test::countingAllocations.store(false);
        counted = gs::test::allocationCount.load();
    });
    EXPECT_EQ(counted, 0);

    gs::test::RecordingContext recording;
    captureLog([&] { selector->draw(&recording); });
    ASSERT_EQ(recording.texts.size(), 2u);
    EXPECT_EQ(recording.texts[0].text, "Pads");
    EXPECT_EQ(recording.texts[1].text, std::string(11, 'W'));
    EXPECT_FLOAT_EQ(recording.texts[1].rect.y, recording.texts[0].rect.y + 12);
}

// A large library: the upper half lists the folders, the lower half the files of the chosen
// folder (else the current file's); hiding the control forgets the chosen folder.
GS_CHILD_SCENARIO(wavetable_large_library_menu)
{
    const fs::path folder = selectorWavetableFolder();
    for (int i = 0; i < 121; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d", i);
        fs::create_directories(folder / name);
        gs::test::writeFile(folder / name / "a.wav", "");
        gs::test::writeFile(folder / name / "b.wav", "");
    }
    gs::test::FakeView view;
    const std::int32_t module = view.addModule("FDN");
    const std::int32_t file = view.addParameter(module, "WaveFile", "Wavetable File", k_complex, 0, 624, 0);
    auto viewMan = gs::test::makeHeadlessViewMan(&view, 400, 300);
    describeWavetableProduct(*viewMan);
    GS_Rect rect{0, 0, 100, 20};
    auto* selector = dynamic_cast<GS_View_WavetableSelector*>(viewMan->createControl("WavetableSelector On-Off", &rect));
    selector->connectParameterPort(0, &view.record(file));
    selector->setVisible(true, 0xFFFFFFFFu, false);
    const Value current = wavetableValue("F002/b.wav", Value::kFile, Value::kKindFile);
    selector->setParameterValue(0, &current);
    std::printf("large: %d\n", WaveTableTree::isLargeLibrary() ? 1 : 0);

    auto run = [&](const char* choice, float y) {
        viewMan->chooser = choice != nullptr ? HeadlessViewMan::choose(choice) : HeadlessViewMan::Chooser{};
        vec2 p{10, y};
        selector->mouseDown(&p, 0);
        std::string items;
        std::size_t folders = 0;
        for (const MenuEntry& e : viewMan->lastMenu) {
            if (e.title.rfind("F", 0) == 0) ++folders;  // the root, "Wavetables", is listed as a folder too
            else items += e.title + ((e.flags & GS_Menu::kCheckedFlag) != 0 ? "* " : " ");
        }
        std::printf("%zu folders, %s| %s\n", folders, items.c_str(), selector->hasChosenFolder() ? selector->getChosenFolderName() : "-");
    };
    run(nullptr, 5);     // the folder list
    run(nullptr, 15);    // the current file's folder
    run("F007", 5);      // a folder chosen
    run("a.wav", 15);    // its files; choosing one forgets the folder
    run("F009", 5);
    selector->setVisible(false, 0xFFFFFFFFu, false);
    selector->setVisible(true, 0xFFFFFFFFu, false);
    run(nullptr, 15);
    std::printf("sent %s\n", selector->getCurrentValue().text);
    delete selector;
    viewMan->beforeDelete();
    return 0;
}

TEST(WavetableSelectorLargeLibrary, TheMenuSplitsIntoFoldersAndFiles)
{
    const gs::test::ChildResult result = gs::test::runChild("wavetable_large_library_menu");
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(result.err.size() > 3000 ? result.err.size() - 3000 : 0);
    EXPECT_EQ(result.out, "large: 1\n"
                          "121 folders, Wavetables - Refresh Wavetables Show in File Manager Unload Current | -\n"
                          "0 folders, a.wav b.wav* - Refresh Wavetables Show in File Manager Unload Current | -\n"
                          "121 folders, Wavetables - Refresh Wavetables Show in File Manager Unload Current | F007\n"
                          "0 folders, a.wav b.wav - Refresh Wavetables Show in File Manager Unload Current | -\n"
                          "121 folders, Wavetables - Refresh Wavetables Show in File Manager Unload Current | F009\n"
                          "0 folders, a.wav* b.wav - Refresh Wavetables Show in File Manager Unload Current | -\n"
                          "sent F007/a.wav\n");
}

}  // namespace
