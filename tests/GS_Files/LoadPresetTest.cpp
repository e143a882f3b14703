// Loading presets through a preset list over the product engine: every accepted file kind,
// good and broken, what reaches the engine and what the engine is told ("PFile", "PFold"), the
// row click with its undo record, selection and messages, the version warning, module state
// and tuning lists, and the backup names a save gives an old file.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetLoad.h"
#include "GS_Files/GS_PresetSave.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_Files/PresetListFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/nks/NksTestBytes.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PresetListRig.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::contains;

// An in-process editor interface that keeps every state handed to it (and passes it to the
// engine), the messages sent to the engine and the values written to one fake complex
// parameter (the tuning table's).
class LoadingView : public gs::test::InProcessView {
public:
    struct HandedState {
        std::string listName;
        std::string bytes;
    };
    explicit LoadingView(GS_AudioMan* engine) : InProcessView(engine) {}
    void setStateInfo(const void* bytes, std::size_t size, const char* listName) override
    {
        handed.push_back({listName != nullptr ? listName : "", std::string(static_cast<const char*>(bytes), size)});
        engine->setStateInfo(static_cast<const char*>(bytes), static_cast<std::int32_t>(size), false);
        if (onState) onState();
    }
    void sendInterComMessage(const char* addressees, const char* subject, const char* text) override
    {
        messages.push_back(std::string(addressees) + "/" + subject);
        InProcessView::sendInterComMessage(addressees, subject, text);
    }
    void view_setParameter(std::int32_t index, const void* value) override
    {
        if (index == kTableParameter) {
            std::memcpy(table.data(), value, sizeof table);
            ++tableWrites;
            return;
        }
        InProcessView::view_setParameter(index, value);
    }

    static constexpr std::int32_t kTableParameter = 100000;
    std::vector<HandedState> handed;
    // Runs after each state, as an engine that reports its new preset would.
    std::function<void()> onState;
    std::vector<std::string> messages;
    GS_PresetLoad::TuningTable table{};
    std::int32_t tableWrites = 0;
};

// Little- and big-endian numbers for the files the tests write.
std::string le64(std::uint64_t value)
{
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}
std::string be32(std::uint32_t value)
{
    std::string out;
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}
constexpr std::uint32_t code(const char (&c)[5])
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c[3]));
}

// A ".vstpreset" file: the header, the given entries' data one after another, then the list of
// `entries` (id and data; an entry's offset and size may be overridden). `listCount` overrides
// the count written in the list.
struct VstEntry {
    std::string id;
    std::string data;
    std::int64_t offset = -1;  // -1: where the data lies
    std::int64_t size = -1;    // -1: the data's size
};
std::string vstPreset(const std::vector<VstEntry>& entries, std::int64_t listCount = -1, std::int64_t listOffset = -1)
{
    std::string body;
    std::string list = "List" + gs::test::le32(static_cast<std::uint32_t>(listCount >= 0 ? listCount : entries.size()));
    const std::size_t header = GS_PresetLoad::kVstPresetHeaderSize;
    for (const VstEntry& e : entries) {
        const std::uint64_t at = e.offset >= 0 ? static_cast<std::uint64_t>(e.offset) : header + body.size();
        const std::uint64_t size = e.size >= 0 ? static_cast<std::uint64_t>(e.size) : e.data.size();
        list += e.id + le64(at) + le64(size);
        body += e.data;
    }
    const std::uint64_t at = listOffset >= 0 ? static_cast<std::uint64_t>(listOffset) : header + body.size();
    return "VST3" + gs::test::le32(1) + std::string(32, 'A') + le64(at) + body + list;
}

// A ".tfx" file of this product around `state`; `field` (0 to 5) names a header field to spoil.
std::string tfxPreset(const std::string& state, int spoiled = -1, std::int64_t sizeDelta = 0)
{
    const std::uint32_t fields[] = {1, code("NOfX"), code("nlQV"), code("nlQV"), code("nolt")};
    std::string header = be32(static_cast<std::uint32_t>(GS_PresetLoad::kTfxHeaderSize + state.size() + sizeDelta));
    for (int i = 0; i < 5; ++i) header += be32(fields[i] + (i + 1 == spoiled ? 1u : 0u));
    header += std::string(32, '\0');
    return header + state;
}

// An NKS preset whose plug-in info names `pluginID`, holding `state`.
std::string nksPreset(std::uint32_t pluginID, const std::string& state)
{
    using gs::test::bytes;
    using gs::test::chunk;
    using gs::test::versioned;
    const std::string info = bytes("81 a9 \"VST.magic\" ce") + be32(pluginID);
    return gs::test::riff("NIKS", {chunk("NISI", versioned(gs::test::kSoundInfoMap)),
                                   chunk("NICA", versioned(gs::test::kControllerMap)), chunk("PLID", versioned(info)),
                                   chunk("PCHK", versioned(state))});
}

std::string auPreset(const std::string& key, const std::string& base64)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>" + key +
           "</key>\n<data>" + base64 + "</data>\n<key>name</key>\n<string>Hall</string>\n</dict>\n</plist>\n";
}

class LoadPreset : public testing::Test {
protected:
    void SetUp() override
    {
        captureLog([&] {
            engine = gs::test::makeProductEngine();
            view = std::make_unique<LoadingView>(engine.get());
        });
        viewMan = gs::test::makeViewManOf<gs::test::ListViewMan>(view.get(), 64, 64);
        viewMan->setProcessDescription(*engine->getProcessDescription());
        captureLog([&] {
            auto* root = new gs::test::PlainRoot(viewMan.get());
            viewMan->addControl(root, nullptr);
            recorder = new gs::test::MessageRecorder(viewMan.get());
            viewMan->addControl(recorder, nullptr);
        });
        folder = gs::test::makeTempDir("load-preset");
        makeList("Presets", 0);
    }
    void TearDown() override
    {
        list.reset();
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
            view.reset();
            engine.reset();
        });
    }

    // A new list of `name` whose tree holds the file folder "User" over the test folder,
    // selected.
    void makeList(const char* name, std::int32_t kind)
    {
        list.reset();
        captureLog([&] {
            list = std::make_unique<ModulePresetList>(viewMan.get(), name, kind);
            user = list->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("User", folder));
            list->setSelectedFolder(user, false);
        });
    }
    std::string text(const char* parameter) const { return gs::test::pcoreText(*view, parameter); }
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
    // The engine's preset text with FDN "Wet" at `wet`.
    std::string presetWithWet(float wet)
    {
        setValue("FDN", "Wet", wet);
        std::vector<std::uint8_t> state;
        captureLog([&] { state = view->setModuleSelect("Presets"); });
        return std::string(state.begin(), state.end());
    }
    // The records of the open undo change.
    std::int32_t openUndoRecords() const
    {
        GS_UndoObject* open = viewMan->getOpenUndoObject();
        return open != nullptr ? 1 + open->countChildren() : 0;
    }

    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<LoadingView> view;
    std::unique_ptr<gs::test::ListViewMan> viewMan;
    gs::test::MessageRecorder* recorder = nullptr;
    std::unique_ptr<ModulePresetList> list;
    PresetFolder* user = nullptr;
    fs::path folder;
};

// --- the file kinds -----------------------------------------------------------------------------

// Each kind hands on its own part of the file and refuses broken ones without reading past the
// end; the engine is told the file's name and the selected folder whatever happened.
TEST_F(LoadPreset, EveryFileKindHandsOnItsStateOrRefusesTheFile)
{
    const std::string state = "#cm=main\nCcOp=42.00\n";
    const std::string fxpHeader(kFxpProgramHeaderSize, 'H');
    const std::string wrapped = "VstW" + std::string(GS_PresetLoad::kVstWrappedStateOffset - 4, 'w') + state;
    std::vector<VstEntry> many;
    for (int i = 0; i < 200; ++i) many.push_back({"Junk", "j"});
    std::vector<VstEntry> lastRead = many;
    lastRead[127] = {"Comp", gs::test::le32(static_cast<std::uint32_t>(state.size())) + state};
    std::vector<VstEntry> pastTheCap = many;
    pastTheCap[128] = lastRead[127];
    const std::uint32_t pluginID = code("nlQV");
    const std::string nks = nksPreset(pluginID, state);

    struct Case {
        const char* label;
        const char* file;
        std::string content;  // written unless `absent`
        bool result;
        const char* handed;   // the state handed on; none: nothing
        const char* logged;   // a line the log holds; none: not checked
        bool absent = false;
    } cases[] = {
        {"native text", "Hall.qvp", state, true, state.c_str(), nullptr},
        {"capitals in the extension", "Hall.QVP", state, false, nullptr, nullptr},
        {"empty native text", "Empty.qvp", "", false, nullptr, "Error reading"},
        {"no extension", "Hall", state, false, nullptr, nullptr},
        {"unknown extension", "Hall.txt", state, false, nullptr, nullptr},
        {"missing file", "Gone.qvp", "", false, nullptr, nullptr, true},
        {"program file", "Hall.fxp", fxpHeader + state, true, state.c_str(), nullptr},
        {"program file of any content", "Odd.fxp", std::string(kFxpProgramHeaderSize, '\0') + "\x01\x02", true, "\x01\x02",
         nullptr},
        {"program file shorter than its header", "Short.fxp", fxpHeader.substr(1), false, nullptr, "file too short"},
        {"program file of its header only", "Bare.fxp", fxpHeader, true, nullptr, nullptr},
        {"vst3 preset", "Hall.vstpreset", vstPreset({{"Comp", gs::test::le32(20) + state}}), true, state.c_str(),
         "loading the component state"},
        {"vst3 preset of a wrapped state", "Wrapped.vstpreset", vstPreset({{"Comp", wrapped}}), true, state.c_str(), nullptr},
        {"wrapped state shorter than its headers", "ShortWrap.vstpreset", vstPreset({{"Comp", "VstW" + std::string(100, 'w')}}),
         true, nullptr, "shorter than its headers"},
        {"controller state only", "Controller.vstpreset", vstPreset({{"Cont", "controller"}}), true, nullptr,
         "loading the controller state"},
        {"entry beyond the file", "Beyond.vstpreset", vstPreset({{"Comp", "abcd" + state, 48, 4000}}), true, nullptr,
         "reaches beyond the file"},
        {"entry offset beyond the file", "Far.vstpreset", vstPreset({{"Comp", "abcd", 1u << 30, 4}}), true, nullptr,
         "reaches beyond the file"},
        {"list beyond the file", "NoList.vstpreset", vstPreset({{"Comp", "abcd" + state}}, -1, 1 << 20), true, nullptr,
         "loading failed obviously."},
        {"list cut short", "CutList.vstpreset", vstPreset({{"Comp", "abcd" + state}}, 3), true, state.c_str(), nullptr},
        {"no vst3 header", "Alien.vstpreset", "VST2" + vstPreset({{"Comp", "abcd" + state}}).substr(4), true, nullptr,
         "loading failed obviously."},
        {"vst3 header only", "Header.vstpreset", std::string("VST3"), true, nullptr, "loading failed obviously."},
        {"128th of 200 entries", "Many.vstpreset", vstPreset(lastRead), true, state.c_str(), nullptr},
        {"129th of 200 entries", "TooMany.vstpreset", vstPreset(pastTheCap), true, nullptr, nullptr},
        {"nks preset", "Hall.nksf", nks, true, state.c_str(), nullptr},
        {"nks preset, other ending", "Hall.nksfx", nks, true, state.c_str(), nullptr},
        {"nks preset of another plug-in", "Alien.nksf", nksPreset(code("QvRb"), state), false, nullptr,
         "pluginID mismatch"},
        {"truncated nks preset", "Cut.nksf", nks.substr(0, nks.size() - 9), false, nullptr,
         "exception while trying to load nksf"},
        {"no RIFF file", "Text.nksf", state, false, nullptr, "exception while trying to load nksf"},
        {"au preset", "Hall.aupreset", auPreset("GS_STATE", "U1RBVEU="), true, "STATE", nullptr},
        {"au preset without state", "NoState.aupreset", auPreset("other", "U1RBVEU="), true, nullptr,
         "ERROR: could not extract state data from AU preset."},
        {"no property list", "Junk.aupreset", "not a property list", true, nullptr, "ERROR: decoding AU preset failed."},
        {"tfx preset", "Hall.tfx", tfxPreset(state), true, state.c_str(), nullptr},
        {"tfx size one byte off", "Size.tfx", tfxPreset(state, -1, 1), false, nullptr, "filesize mismatch"},
        {"tfx version", "Version.tfx", tfxPreset(state, 1), false, nullptr, "version mismatch. expected: 1 header: 2."},
        {"tfx manufacturer", "Maker.tfx", tfxPreset(state, 2), false, nullptr, "manufacturer mismatch"},
        {"tfx product", "Product.tfx", tfxPreset(state, 3), false, nullptr, "product mismatch"},
        {"tfx plug-in id", "Plugin.tfx", tfxPreset(state, 4), false, nullptr, "pluginID mismatch"},
        {"tfx chunk id", "Chunk.tfx", tfxPreset(state, 5), false, nullptr, "chunk ID mismatch"},
        {"tfx shorter than its header", "Short.tfx", be32(30) + std::string(26, 'x'), false, nullptr, "file too short"},
        {"tfx of two bytes", "Tiny.tfx", "ab", false, nullptr, "file too short"},
    };
    for (const Case& c : cases) {
        const fs::path path = folder / c.file;
        if (!c.absent) gs::test::writeFile(path, c.content);
        view->handed.clear();
        setText("PFile", "Before.qvp");
        setText("PFold", "/Before");
        bool result = !c.result;
        const std::string log = captureLog([&] { result = list->loadPatch(path.string()); });
        EXPECT_EQ(result, c.result) << c.label << "\n" << log;
        if (c.handed != nullptr) {
            ASSERT_EQ(view->handed.size(), 1u) << c.label << "\n" << log;
            EXPECT_EQ(view->handed[0].bytes, c.handed) << c.label;
            EXPECT_EQ(view->handed[0].listName, "Presets") << c.label;
        } else {
            EXPECT_TRUE(view->handed.empty()) << c.label << "\n" << log;
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(contains(log, c.logged)) << c.label << "\n" << log;
        }
        EXPECT_EQ(text("PFile"), c.file) << c.label;
        EXPECT_EQ(text("PFold"), "/User") << c.label;
        const std::vector<std::string> boxes = viewMan->takeBoxes();
        EXPECT_EQ(boxes.size(), c.absent ? 1u : 0u) << c.label;
        if (c.absent) {
            EXPECT_TRUE(contains(boxes[0], "Files/Folder Changed Error")) << boxes[0];
            EXPECT_TRUE(list->isFolderListOutdated()) << c.label;
            list->setFolderListOutdated(false);
        }
    }
}

// Only regular files are read: a link to a good preset, a folder and a named pipe are refused
// at once (a pipe is never waited on).
TEST_F(LoadPreset, OnlyRegularFilesAreRead)
{
    gs::test::writeFile(folder / "Real.qvp", "#cm=main\n");
    fs::create_symlink(folder / "Real.qvp", folder / "Link.qvp");
    fs::create_directory(folder / "Folder.qvp");
    ASSERT_EQ(::mkfifo((folder / "Pipe.qvp").c_str(), 0600), 0);
    for (const char* name : {"Link.qvp", "Folder.qvp", "Pipe.qvp"}) {
        view->handed.clear();
        bool result = true;
        const std::string log = captureLog([&] { result = list->loadPatch((folder / name).string()); });
        EXPECT_FALSE(result) << name;
        EXPECT_TRUE(view->handed.empty()) << name;
        EXPECT_TRUE(contains(log, "Error reading")) << name << "\n" << log;
    }

    // A link to nothing is neither read nor reported as a file gone.
    fs::create_symlink(folder / "Nothing.qvp", folder / "Dangling.qvp");
    view->handed.clear();
    viewMan->takeBoxes();
    const std::string log = captureLog([&] { EXPECT_FALSE(list->loadPatch((folder / "Dangling.qvp").string())); });
    EXPECT_TRUE(view->handed.empty());
    EXPECT_TRUE(viewMan->takeBoxes().empty());
    EXPECT_FALSE(contains(log, "Error reading")) << log;
    EXPECT_FALSE(list->isFolderListOutdated());
}

// The readers alone: the listing stops at the cap and at the file's end, the component state
// is refused whole when any of it lies outside the file.
TEST(PresetFileReaders, VstPresetListingStaysInsideTheFile)
{
    const std::string file = vstPreset({{"Comp", "abcdSTATE"}, {"Cont", "c"}});
    const GS_PresetLoad::VstPresetListing listing = GS_PresetLoad::readVstPresetListing(file.data(), file.size());
    ASSERT_TRUE(listing.read);
    ASSERT_EQ(listing.entries.size(), 2u);
    // Every cut of the file reads no entry that reaches past the cut.
    for (std::size_t cut = 0; cut <= file.size(); ++cut) {
        const auto part = GS_PresetLoad::readVstPresetListing(file.data(), cut);
        for (const auto& entry : part.entries) {
            std::string refusal;
            const auto range = GS_PresetLoad::vstPresetComponentState(cut, file.data(), entry, &refusal);
            if (range) {
                EXPECT_LE(range->offset + range->size, cut) << cut;
            }
        }
    }
    const GS_PresetLoad::VstPresetEntry huge{{'C', 'o', 'm', 'p'}, std::numeric_limits<std::uint64_t>::max() - 2, 8};
    std::string refusal;
    EXPECT_FALSE(GS_PresetLoad::vstPresetComponentState(file.size(), file.data(), huge, &refusal));
    EXPECT_TRUE(contains(refusal, "reaches beyond the file")) << refusal;
    const GS_PresetLoad::VstPresetEntry wide{{'C', 'o', 'm', 'p'}, 4, std::numeric_limits<std::uint64_t>::max()};
    EXPECT_FALSE(GS_PresetLoad::vstPresetComponentState(file.size(), file.data(), wide, &refusal));
    const std::string negative = vstPreset({{"Comp", "abcdSTATE"}}, 0xFFFFFFFF);
    const auto none = GS_PresetLoad::readVstPresetListing(negative.data(), negative.size());
    EXPECT_TRUE(none.read);
    EXPECT_TRUE(none.entries.empty());
}

// The ".tfx" header's messages name the path, the expected value and the field's value.
TEST(PresetFileReaders, TfxHeaderMessages)
{
    const struct {
        std::string file;
        const char* message;
    } cases[] = {
        {tfxPreset("x"), ""},
        {tfxPreset("x", -1, -1), "Error reading p.tfx: filesize mismatch. file: 57 header: 56."},
        {tfxPreset("x", 2), "Error reading p.tfx: manufacturer mismatch. expected: 1313826392 header: 1313826393."},
        {tfxPreset("x", 4), "Error reading p.tfx: pluginID mismatch. expected: 1852592470 header: 1852592471."},
        {be32(4), "Error reading p.tfx: file too short. file: 4 header: 56."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GS_PresetLoad::checkTfxHeader(c.file.data(), c.file.size(), code("nlQV"), "p.tfx"), c.message);
}

// --- tuning texts ---------------------------------------------------------------------------------

// Notes no section names keep their own number; "[Exact Tuning]" wins over "[Tuning]"; a pitch
// above 150 is cut to 150; texts without a final line break or "]" end cleanly.
TEST(PresetFileReaders, TuningTables)
{
    const struct {
        const char* label;
        std::string text;
        std::vector<std::pair<int, float>> expected;  // note, pitch in semitones
    } cases[] = {
        {"no sections", "note 1=500\n", {{1, 1.0f}, {60, 60.0f}, {127, 127.0f}}},
        {"tuning", "[Tuning]\nnote 60=6050\nnote 61 = 6100\n", {{60, 60.5f}, {61, 61.0f}, {62, 62.0f}}},
        {"exact overrides", "[Tuning]\nnote 60=6050\n[Exact Tuning]\nnote 60=6025.5\n", {{60, 60.255f}}},
        {"exact first in the text", "[Exact Tuning]\nnote 5=100\n[Tuning]\nnote 5=900\n", {{5, 1.0f}}},
        {"cut at 150", "[Tuning]\nnote 60=16000\nnote 61=15000\n", {{60, 150.0f}, {61, 150.0f}}},
        {"no final line break", "[Tuning]\nnote 3=250", {{3, 2.5f}}},
        {"header cut short", "[Tuning", {{3, 3.0f}}},
        {"comments and out of range", "[Tuning]\n; note 4=1\nnote 200=5\nnote -1=5\nnote 6=50\n", {{4, 4.0f}, {6, 0.5f}}},
        // The framework's number reader reads what is no number as 0.
        {"not a number", "[Tuning]\nnote 7=x\n", {{7, 0.0f}}},
    };
    for (const auto& c : cases) {
        GS_PresetLoad::TuningTable table{};
        captureLog([&] { table = GS_PresetLoad::buildTuningTable(c.text); });
        for (const auto& [note, pitch] : c.expected) EXPECT_NEAR(table[note], pitch, 1e-4f) << c.label << " note " << note;
    }
}

// A tuning list hands the table to its tuning parameter; without one, or without the file,
// nothing is written.
TEST_F(LoadPreset, ATuningListWritesItsTable)
{
    makeList("Tuning", ModulePresetList::kTuningKind);
    gs::test::writeFile(folder / "Stretch.tun", "[Tuning]\nnote 60=16000\nnote 61=6150\n");

    std::string log = captureLog([&] { list->loadFileIntoEngine((folder / "Stretch.tun").string()); });
    EXPECT_TRUE(contains(log, "Error can't load tuning: Tune Parameter ID not set.")) << log;
    EXPECT_EQ(view->tableWrites, 0);

    list->parameterIndexPlusOne = LoadingView::kTableParameter + 1;
    list->parameterBound = true;
    bool handed = false;
    captureLog([&] { handed = list->loadFileIntoEngine((folder / "Stretch.tun").string()); });
    EXPECT_TRUE(handed);
    EXPECT_EQ(view->tableWrites, 1);
    EXPECT_FLOAT_EQ(view->table[60], 150.0f);
    EXPECT_FLOAT_EQ(view->table[61], 61.5f);
    EXPECT_FLOAT_EQ(view->table[0], 0.0f);
    EXPECT_TRUE(view->handed.empty()) << "a tuning is no state";

    captureLog([&] { handed = list->loadFileIntoEngine((folder / "Gone.tun").string()); });
    EXPECT_FALSE(handed);
    EXPECT_EQ(view->tableWrites, 1);
    EXPECT_EQ(viewMan->takeBoxes().size(), 1u);
}

// A module's list hands the whole file on under its module name; other kinds load nothing.
TEST_F(LoadPreset, AModuleListHandsOnTheWholeFile)
{
    makeList("FDN", ModulePresetList::kModuleStateKind);
    gs::test::writeFile(folder / "Dark.qvp", "#cm=FDN\nWet=20\n");
    bool handed = false;
    captureLog([&] { handed = list->loadFileIntoEngine((folder / "Dark.qvp").string()); });
    EXPECT_TRUE(handed);
    ASSERT_EQ(view->handed.size(), 1u);
    EXPECT_EQ(view->handed[0].listName, "FDN");
    EXPECT_EQ(view->handed[0].bytes, "#cm=FDN\nWet=20\n");

    makeList("Other", 7);
    view->handed.clear();
    captureLog([&] { handed = list->loadFileIntoEngine((folder / "Dark.qvp").string()); });
    EXPECT_FALSE(handed);
    EXPECT_TRUE(view->handed.empty());
}

// --- the list's side of a load ------------------------------------------------------------------

// A click on a row: one undo record, the engine's values from the file, the row the only
// selection, "PFile" and "PFold", 'F', '?' and '~', and the engine's message.
TEST_F(LoadPreset, ARowClickLoadsTheRowIntoTheEngine)
{
    const std::string hall = presetWithWet(33.0f);
    gs::test::writeFile(folder / "Hall.qvp", hall);
    setValue("FDN", "Wet", 10.0f);
    captureLog([&] { viewMan->checkUndoObjects(); });
    list->addToSelection(gs::test::makeRow("Other", ".qvp", "/elsewhere"));
    const PresetListItem row = gs::test::makeRow("Hall", ".qvp", folder, 42, user, "/User");
    recorder->take();
    view->messages.clear();

    captureLog([&] { list->loadPreset(row); });
    EXPECT_FLOAT_EQ(value("FDN", "Wet"), 33.0f);
    EXPECT_EQ(openUndoRecords(), 1);
    ASSERT_NE(viewMan->getOpenUndoObject(), nullptr);
    EXPECT_STREQ(viewMan->getOpenUndoObject()->getName(), "preset");
    EXPECT_EQ(list->getSelectedPaths(), (std::vector<std::string>{(folder / "Hall.qvp").string()}));
    EXPECT_EQ(list->getCurrentPresetName(), "Hall");
    EXPECT_EQ(list->getCurrentPresetExtension(), ".qvp");
    EXPECT_EQ(list->getCurrentPresetID(), 42);
    EXPECT_EQ(text("PFile"), "Hall.qvp");
    EXPECT_EQ(text("PFold"), "/User");
    const std::vector<std::string> heard = recorder->take();
    for (const char* expected : {"126 0 list", "70 1 Presets", "63 0 Hall"})
        EXPECT_NE(std::find(heard.begin(), heard.end(), expected), heard.end()) << expected;
    EXPECT_NE(std::find(view->messages.begin(), view->messages.end(), "AudioMan/PRESET_CHANGED_VIA_GUI"),
              view->messages.end());
    EXPECT_TRUE(viewMan->takeBoxes().empty());

    // Undo brings the value back.
    captureLog([&] {
        viewMan->checkUndoObjects();
        viewMan->undo();
    });
    EXPECT_FLOAT_EQ(value("FDN", "Wet"), 10.0f);
}

// A row whose file went away: still the current row with its name in "PFile" and 'F' sent,
// the box, and the folder list marked for a rescan.
TEST_F(LoadPreset, ARowWhoseFileIsGoneStillBecomesCurrent)
{
    const PresetListItem row = gs::test::makeRow("Gone", ".qvp", folder, 7, user, "/User");
    recorder->take();
    const std::string log = captureLog([&] { list->loadPreset(row); });
    EXPECT_TRUE(view->handed.empty());
    EXPECT_FALSE(contains(log, "Error reading")) << "the box is the one report\n" << log;
    EXPECT_EQ(list->getCurrentPresetName(), "Gone");
    EXPECT_EQ(text("PFile"), "Gone.qvp");
    const std::vector<std::string> heard = recorder->take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "70 1 Presets"), heard.end());
    const std::vector<std::string> boxes = viewMan->takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(contains(boxes[0], "Files/Folder Changed Error"));
    EXPECT_TRUE(list->isFolderListOutdated());
}

// A file given by path: its name and extension become current; a shown row of that path is
// loaded as a row, which records a second undo record.
TEST_F(LoadPreset, LoadingAFileByPath)
{
    gs::test::writeFile(folder / "Plate.fxp", std::string(kFxpProgramHeaderSize, 'h') + "#cm=main\n");
    captureLog([&] { list->loadPresetFile((folder / "Plate.fxp").string()); });
    EXPECT_EQ(openUndoRecords(), 1);
    EXPECT_EQ(list->getCurrentPresetName(), "Plate");
    EXPECT_EQ(list->getCurrentPresetExtension(), ".fxp");
    EXPECT_EQ(text("PFile"), "Plate.fxp");
    ASSERT_EQ(view->handed.size(), 1u);
    EXPECT_TRUE(list->getSelectedPaths().empty());
    captureLog([&] { viewMan->checkUndoObjects(); });

    // With a database, a shown row of the path goes through loadPreset.
    list->setDatabase(gs::test::makePresetDatabase({{"/User", folder}}));
    list->getShownPresets() = {gs::test::makeRow("Plate", ".fxp", folder, 9, user, "/User")};
    captureLog([&] { list->loadPresetFile((folder / "Plate.fxp").string()); });
    EXPECT_EQ(openUndoRecords(), 2);
    EXPECT_EQ(list->getCurrentPresetID(), 9);
    EXPECT_EQ(list->getSelectedPaths(), (std::vector<std::string>{(folder / "Plate.fxp").string()}));
    captureLog([&] { list->setDatabase(nullptr); });
}

// A preset of a newer framework revision brings the warning after the load (the state stays);
// a refused file runs no check.
TEST_F(LoadPreset, ANewerPresetBringsTheVersionWarning)
{
    gs::test::writeFile(folder / "Same.qvp", "#cm=PCore\nRev=12001\n");
    gs::test::writeFile(folder / "New.qvp", "#cm=PCore\nRev=12102\n");
    gs::test::writeFile(folder / "Bad.tfx", tfxPreset("#cm=PCore\nRev=12102\n", 1));
    const struct {
        const char* file;
        bool warned;
    } cases[] = {
        {"Same.qvp", false},
        {"New.qvp", true},
        {"Bad.tfx", false},
    };
    for (const auto& c : cases) {
        captureLog([&] { list->loadFileIntoEngine((folder / c.file).string()); });
        const std::vector<std::string> boxes = viewMan->takeBoxes();
        ASSERT_EQ(boxes.size(), c.warned ? 1u : 0u) << c.file;
        if (c.warned) {
            EXPECT_TRUE(contains(boxes[0], "Plug-In too old for Preset! | This preset was created with a much newer"))
                << boxes[0];
            EXPECT_TRUE(contains(boxes[0], std::string(GS_ViewMan::makerWebSite()) + "!")) << boxes[0];
            EXPECT_EQ(view->handed.size(), 2u) << "the state stays loaded";
        }
    }
}

// The engine's report of the preset the list itself is loading does not replace the list's
// current preset; the same report outside a load does.
TEST_F(LoadPreset, TheListsOwnLoadDoesNotComeBackAsANewPreset)
{
    gs::test::writeFile(folder / "Hall.qvp", "#cm=main\n");
    view->onState = [&] { list->setCurrentPreset("Echo", ".qvp", 0, false); };
    captureLog([&] { list->loadPresetFile((folder / "Hall.qvp").string()); });
    EXPECT_EQ(list->getCurrentPresetName(), "Hall");
    view->onState = nullptr;
    captureLog([&] { list->setCurrentPreset("Echo", ".qvp", 0, false); });
    EXPECT_EQ(list->getCurrentPresetName(), "Echo");
}

// The engine's file name: name, a dot unless the extension has one, the extension; missing
// parts are the list's current ones.
TEST_F(LoadPreset, TheEngineLearnsTheFileName)
{
    captureLog([&] { list->setCurrentPreset("Current", ".fxp", 0, false); });
    const struct {
        const char* name;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"Hall", ".qvp", "Hall.qvp"},
        {"Hall", "qvp", "Hall.qvp"},
        {"Hall", "", "Hall"},
        {nullptr, ".tfx", "Current.tfx"},
        {"Room", nullptr, "Room.fxp"},
        {nullptr, nullptr, "Current.fxp"},
    };
    for (const auto& c : cases) {
        captureLog([&] { list->sendPresetNameToAudioMan(c.name, c.extension); });
        EXPECT_EQ(text("PFile"), c.expected);
    }
}

// The selected folder reaches "PFold" only while it is in the tree and on disk; a folder given
// is written as it is.
TEST_F(LoadPreset, TheEngineLearnsTheSelectedFolder)
{
    setText("PFold", "/Before");
    captureLog([&] { list->sendSelectedFolderToAudioMan(); });
    EXPECT_EQ(text("PFold"), "/User");

    setText("PFold", "/Before");
    list->setSelectedFolderPath("/Nowhere");
    captureLog([&] { list->sendSelectedFolderToAudioMan(); });
    EXPECT_EQ(text("PFold"), "/Before");

    PresetFolder* gone = list->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Gone", folder / "gone"));
    list->setSelectedFolderPath("/Gone");
    captureLog([&] { list->sendSelectedFolderToAudioMan(); });
    EXPECT_EQ(text("PFold"), "/Before");
    // A file read from another folder does not vouch for the selected one; one read from the
    // selected folder does. (A program file too short to hand on leaves the engine's texts.)
    gs::test::writeFile(folder / "Short.fxp", "short");
    captureLog([&] { list->loadPatch((folder / "Short.fxp").string()); });
    EXPECT_EQ(text("PFold"), "/Before");
    list->setSelectedFolderPath("/User");
    captureLog([&] { list->loadPatch((folder / "Short.fxp").string()); });
    EXPECT_EQ(text("PFold"), "/User");
    setText("PFold", "/Before");
    list->setSelectedFolderPath("/Gone");
    captureLog([&] { list->sendSelectedFolderToAudioMan(gone); });
    EXPECT_EQ(text("PFold"), "/Gone");
}

// --- backups ----------------------------------------------------------------------------------

// The first backup takes ".bak", the second ".bak1", the third clears all three names and
// takes ".bak" again; the file itself stays in place.
TEST(PresetBackups, BackupNamesTakeTurns)
{
    const fs::path folder = gs::test::makeTempDir("backups");
    const fs::path file = folder / "Hall.qvp";
    gs::test::writeFile(folder / "Hall.qvp.bak2", "stray");
    const struct {
        const char* content;
        const char* backup;
        std::vector<const char*> present;
    } steps[] = {
        {"one", "Hall.qvp.bak", {"Hall.qvp.bak", "Hall.qvp.bak2"}},
        {"two", "Hall.qvp.bak1", {"Hall.qvp.bak", "Hall.qvp.bak1", "Hall.qvp.bak2"}},
        {"three", "Hall.qvp.bak", {"Hall.qvp.bak"}},
    };
    for (const auto& s : steps) {
        gs::test::writeFile(file, s.content);
        const boost::filesystem::path backup = MPL_detail::makeBackupFile(boost::filesystem::path(file.string()));
        EXPECT_EQ(backup.filename().string(), s.backup);
        EXPECT_EQ(gs::test::readFile(backup.string()), s.content);
        EXPECT_EQ(gs::test::readFile(file), s.content);
        for (const char* name : {"Hall.qvp.bak", "Hall.qvp.bak1", "Hall.qvp.bak2"}) {
            const bool expected = std::find_if(s.present.begin(), s.present.end(), [&](const char* p) {
                                      return std::strcmp(p, name) == 0;
                                  }) != s.present.end();
            EXPECT_EQ(fs::exists(folder / name), expected) << s.content << " " << name;
        }
    }
    // A backup name that cannot be cleared is an error for the caller.
    fs::remove(folder / "Hall.qvp.bak");
    fs::create_directories(folder / "Hall.qvp.bak" / "full");
    gs::test::writeFile(folder / "Hall.qvp.bak1", "x");
    EXPECT_THROW(MPL_detail::makeBackupFile(boost::filesystem::path(file.string())), boost::filesystem::filesystem_error);
}

}  // namespace
