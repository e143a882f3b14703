// The GUI Script writer: the frame of a saved script (sections, banners, the view's own
// records), the fixed point of reading a saved script back and saving it again, pieces of one
// control, the default indirection file, and saves that fail without touching the old file.
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorSandbox.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;

// The script view manager with what the writer's tests set and read: the setup path, the
// object counter, the known scripts by position, and a view without any colour.
class WriterViewMan : public gs::test::ScriptViewMan {
public:
    using ScriptViewMan::ScriptViewMan;

    // Lets the base register everything first. When withoutColours is set, it then unhooks
    // firstColour and deletes what it held, so the view starts without that colour. The bare test
    // confirms this with findColour(nullptr) returning null.
    void registerControlTypes() override
    {
        GS_ViewMan::registerControlTypes();
        if (withoutColours) {
            GS_Colour* colours = firstColour;
            firstColour = nullptr;
            delete colours;
        }
    }
    // Looks up the known scripts by position. Any index outside 0..size-1 gives null: with three
    // entries, -1 and 3 both give null.
    AlternativeScript* getAlternativeScript(std::int32_t index) override
    {
        if (index < 0 || index >= static_cast<std::int32_t>(known.size())) return nullptr;
        return &known[static_cast<std::size_t>(index)];
    }
    // Points later saves at another file without loading anything from it.
    void useSetupPath(const fs::path& path) { setupPath = path; }
    // The saved file must end with this counter's value in its V_PROPERTY ObjectInstance record.
    std::int32_t objectCounter() const { return uniqueIdCounter; }
    // The description starts zeroed and strncpy copies at most sizeof sub - 1 bytes. A name longer
    // than the field is therefore cut and still ends in a zero byte.
    void useProduct(const char* product)
    {
        GS_ProcessDescription description{};
        std::strncpy(description.sub, product, sizeof description.sub - 1);
        setProcessDescription(description);
    }

    // Static and read during registerControlTypes, so a test sets it before makeView. TearDown
    // resets it so later tests get their colours back.
    static inline bool withoutColours = false;
};

// A section banner as a saved script holds it, piece by piece.
std::string banner(const std::string& title)
{
    // Worked sizes: "\n\n/" plus 56 stars is 59 bytes. "\n*" plus 55 spaces plus "*" is 58 bytes.
    // "\n" plus 56 stars plus "/" is 58 bytes.
    const std::string top = "\n\n/" + std::string(56, '*');
    const std::string empty = "\n*" + std::string(55, ' ') + "*";
    const std::string bottom = "\n" + std::string(56, '*') + "/";
    EXPECT_EQ(top.size(), 59u);
    EXPECT_EQ(empty.size(), 58u);
    EXPECT_EQ(bottom.size(), 58u);
    // The title line is a line end, a star, five tabs, the padded title and a closing star. The
    // empty line comes before and after it, then the bottom line.
    return top + empty + "\n*\t\t\t\t\t" + title + "*" + empty + bottom;
}
// Each title keeps its padding exactly as the writer lays it out. One space more or less makes a
// banner that find no longer matches.
const std::string kDefaultsBanner = banner("   Default/Pref Properties           ");
const std::string kColoursBanner = banner("   Colours                           ");
const std::string kGraphicsBanner = banner(" Graphics                            ");
const std::string kControlsBanner = banner(" Controls                            ");
// One space shorter than kControlsBanner. A saved piece of one control carries this variant, a
// whole setup the other.
const std::string kPieceControlsBanner = banner(" Controls                           ");
const std::string kPropertiesBanner = banner("Properties                           ");

std::string readText(const fs::path& path) { return gs::test::readFile(path.string()); }

// The controls a script keeps, in tree order: name, type, parent, bounds, slots and ports.
std::vector<std::string> writtenTree(GS_ViewControl* first)
{
    // Walks depth first, each control's row followed by its subtree's rows. Comparing two such
    // lists checks names, order, parents, bounds, slots, ports and prototype links at once.
    std::vector<std::string> rows;
    for (GS_ViewControl* c = first; c != nullptr; c = c->nextSiblingControl()) {
        // The continue also skips the recursion, so a control not written to the script hides its
        // whole subtree.
        if (!c->isWrittenToScript()) continue;
        const GS_Rect* b = c->getBounds();
        // Bounds go through std::to_string, six decimals each. A parentless control gets an empty
        // parent field.
        std::string row = std::string(c->getName()) + "|" + c->getTypeName() + "|" +
                          (c->parent != nullptr ? c->parent->getName() : "") + "|" + std::to_string(b->x) + " " +
                          std::to_string(b->y) + " " + std::to_string(b->width) + " " + std::to_string(b->height);
        // Empty colour or graphic slots show as "none", so a slot that lost its content still
        // changes the row.
        for (std::int32_t s = 0; s < c->getNumColours(); ++s)
            row += std::string("|c:") + (c->getColour(s) != nullptr ? c->getColour(s)->getName() : "none");
        for (std::int32_t s = 0; s < c->getNumGraphics(); ++s)
            row += std::string("|g:") + (c->getGraphic(s) != nullptr ? c->getGraphic(s)->getName() : "none");
        for (std::int32_t p = 0; p < c->getNumPorts(); ++p) {
            const GS_ViewControl_PortInstance* port = c->getPortInstance(p);
            // Ports count only when bound to a parameter, and are identified by its short name.
            if (port != nullptr && port->ParamInfo != nullptr) row += std::string("|p:") + port->ParamInfo->shortName;
        }
        if (c->getPrototype() != nullptr) row += std::string("|proto:") + c->getPrototype()->getName();
        rows.push_back(row);
        std::vector<std::string> below = writtenTree(c->firstChildControl());
        rows.insert(rows.end(), below.begin(), below.end());
    }
    return rows;
}

// A view over the product engine in the editor sandbox, with its editor and setup roots.
class ScriptWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before any test body runs.
        ASSERT_TRUE(sandbox.ready());
        // Engine and view start inside captureLog so their log output does not reach the test run.
        captureLog([&] {
            engine = gs::test::makeProductEngine();
            view = std::make_unique<gs::test::InProcessView>(engine.get());
        });
        viewMan = makeView();
    }
    void TearDown() override
    {
        WriterViewMan::withoutColours = false;
        closeView(viewMan);
        captureLog([&] {
            view.reset();
            engine.reset();
        });
    }

    std::unique_ptr<WriterViewMan> makeView()
    {
        // The product is set before buildRoots, then path kind 3 and scriptsFolder both get the
        // sandbox Scripts folder. INCLUDE reads from scriptsFolder.
        auto made = gs::test::makeViewManOf<WriterViewMan>(view.get(), nullptr, nullptr);
        made->useProduct("Quorivane");
        captureLog([&] { made->buildRoots(); });
        made->scriptsFolder = sandbox.scriptsFolder();
        made->setPath(3, sandbox.scriptsFolder());
        return made;
    }
    void closeView(std::unique_ptr<WriterViewMan>& closing)
    {
        // Tolerates an already closed view, so a test may close and remake viewMan before TearDown
        // closes it again.
        if (!closing) return;
        captureLog([&] {
            // beforeDelete runs while the manager is still whole, before its destructor.
            closing->beforeDelete();
            closing.reset();
        });
    }
    std::string load(WriterViewMan& into, const fs::path& path)
    {
        // Passes 1, the value ScriptViewMan::chooseScript passes when editor mode is on. The
        // captured log is returned so tests can search it for error lines.
        return captureLog([&] { into.loadSetup(path, 1, nullptr); });
    }
    static std::string parse(WriterViewMan& into, const std::string& text)
    {
        // Reads text from memory with its length given, so no file and no setup path are involved.
        return captureLog([&] { into.parseScript(text.c_str(), static_cast<std::int32_t>(text.size()), true); });
    }
    std::string save(WriterViewMan& from)
    {
        // Writes to the current setup path. The log returned holds the "saving to" line and any
        // failure message.
        return captureLog([&] { from.saveSetup(); });
    }
    GS_ViewControl* control(WriterViewMan& in, const char* name)
    {
        // Searches from the editor root. The dynamic_cast gives null when the object found is not
        // a GS_ViewControl.
        return dynamic_cast<GS_ViewControl*>(findChildByName(in.getRootControl(), name));
    }
    fs::path scratchFile(const char* name) const { return sandbox.scratch() / name; }

    // Declared first, so it is built before the views and destroyed after them.
    gs::test::EditorSandbox sandbox;
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<gs::test::InProcessView> view;
    std::unique_ptr<WriterViewMan> viewMan;
};

// A small skin with every kind of record the writer frames: script defaults, a gradient, a
// shape graphic with its properties, nested controls with slots, a port, a prototype.
const char kSkin[] = R"(DEFAULT type='Font' property='FontSize' id='0' value='12'
DEFAULT type='Skin' property='Accent' id='3' value='warm'
COLOUR name='qvBack' rgba='1e2228ff'
COLOUR name='qvGlow' rgba='e09a3cff'
COL_ELEMENT name='qvGlow end' parent='qvGlow' rgba='e09a3c00' location='1.000000'
GRAPHIC name='qvDial' path='1' type='circ'
GR_PROPERTY graphic='qvDial' name='height' id='0' value='64'
CONTROL type='Pane' name='MainPane' bounds='0 0 1200 600' parent='root' layerMask='ffffffff'
PROPERTY control='MainPane' name='colours' id='0' value='qvGlow'
CONTROL type='Pane' name='Box' bounds='100 100 300 200' parent='MainPane'
CONTROL type='Knob' name='FB Knob' bounds='110 120 120 120' parent='Box'
PROPERTY control='FB Knob' name='graphics' id='0' value='qvDial'
PARAMETER control='FB Knob' port='Knob Value' module='FDN' parameter='FB' valuestring='percent'
CONTROL type='Label' name='Caption' bounds='110 250 120 20' parent='Box'
PROPERTY control='Caption' name='labeltext' id='0' value='Feedback'
CONTROL type='Label' name='Copy' bounds='500 20 120 20' parent='MainPane'
PROPERTY control='Copy' name='prototype' id='0' value='Caption'
)";

TEST_F(ScriptWriterTest, SectionsFollowInTheirOrderEachUnderItsBanner)
{
    const fs::path skin = sandbox.writeScript("skin.txt", kSkin);
    // Loading makes skin.txt the setup path, so the save writes back into it.
    load(*viewMan, skin);
    const std::string log = save(*viewMan);
    EXPECT_NE(log.find("saving to " + skin.string()), std::string::npos) << log;
    // Two preferences, matching the two DEFAULT records of kSkin.
    EXPECT_NE(log.find("2 preferences written"), std::string::npos) << log;

    const std::string text = readText(skin);
    // A missing banner gives npos, the largest size_t. Every EXPECT_LT below would then fail for
    // it, except the last in the chain. That is why properties gets an ASSERT.
    const std::size_t defaults = text.find(kDefaultsBanner);
    const std::size_t colours = text.find(kColoursBanner);
    const std::size_t graphics = text.find(kGraphicsBanner);
    const std::size_t controls = text.find(kControlsBanner);
    const std::size_t properties = text.find(kPropertiesBanner);
    // Position 0 also proves nothing stands before the defaults banner.
    EXPECT_EQ(defaults, 0u) << text;
    ASSERT_NE(properties, std::string::npos) << text;
    EXPECT_LT(defaults, colours);
    EXPECT_LT(colours, graphics);
    EXPECT_LT(graphics, controls);
    EXPECT_LT(controls, properties);
    // The defaults in the order of the script that made them, each record after two line ends.
    const std::string records = "\n\nDEFAULT type='Font' property='FontSize' id='0' value='12'"
                                "\n\nDEFAULT type='Skin' property='Accent' id='3' value='warm'" + kColoursBanner;
    // The bytes right after the defaults banner must be exactly the two DEFAULT records followed
    // by the colours banner, so no other record slips in between.
    EXPECT_EQ(text.substr(kDefaultsBanner.size(), records.size()), records) << text;
    // A gradient's stop right behind it; the editor's saved defaults written, its others not.
    EXPECT_NE(text.find("\n\nCOLOUR name='qvGlow' rgba='e09a3cff'\n\nCOL_ELEMENT name='qvGlow end' parent='qvGlow'"),
              std::string::npos)
        << text;
    // WireC1 is one of the editor's defaults that is saved. The loop below names built-in colours
    // that must not appear.
    EXPECT_NE(text.find("COLOUR name='WireC1'"), std::string::npos);
    for (const char* unsaved : {"'black'", "'white'", "'grey40'", "'invisible'"})
        EXPECT_EQ(text.find(std::string("COLOUR name=") + unsaved), std::string::npos) << unsaved;
    EXPECT_NE(text.find("\n\nGRAPHIC name='qvDial' path='1' type='circ'"), std::string::npos);
    // The writer prints numbers with two decimals, so the '64' read becomes '64.00'.
    EXPECT_NE(text.find("name='height' id='0' value='64.00'"), std::string::npos);
    EXPECT_NE(text.find("\n\nCONTROL type='Pane' name='MainPane'"), std::string::npos);
    EXPECT_NE(text.find("PROPERTY control='Copy' name='prototype' id='0' value='Caption'"), properties);
    // The file ends right after its last record, the view's object counter.
    const std::string last =
        "\n\nV_PROPERTY name='ObjectInstance' id='0' value='" + std::to_string(viewMan->objectCounter()) + "'";
    // Guards the substr below against a file shorter than the record.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_F(ScriptWriterTest, ViewsWithoutSomeSectionsLeaveThemOut)
{
    // The view is remade because the flag only acts while control types are registered.
    closeView(viewMan);
    WriterViewMan::withoutColours = true;
    viewMan = makeView();
    viewMan->useProduct("WriterBare");
    ASSERT_EQ(viewMan->findColour(nullptr), nullptr);

    // Nothing at all: only the object counter, after two line ends.
    const fs::path bare = scratchFile("bare.txt");
    viewMan->useSetupPath(bare);
    // Parsing sets the object counter to 42 without loading any file, so the save goes to the
    // scratch path set above.
    parse(*viewMan, "V_PROPERTY name='ObjectInstance' id='0' value='42'\n");
    save(*viewMan);
    // An empty section writes neither its banner nor any record. Only the counter record remains,
    // after its two line ends.
    EXPECT_EQ(readText(bare), "\n\nV_PROPERTY name='ObjectInstance' id='0' value='42'");

    // Controls only: the file starts with their banner.
    const fs::path skin = sandbox.writeScript("controls.txt",
                                              "CONTROL type='Pane' name='Only' bounds='0 0 10 10' parent='root'\n");
    load(*viewMan, skin);
    save(*viewMan);
    const std::string text = readText(skin);
    // rfind with position 0 matches only at the start, so this checks that the file begins with
    // the controls banner.
    EXPECT_EQ(text.rfind(kControlsBanner + "\n\nCONTROL type='Pane' name='Only'", 0), 0u) << text;
    // The properties banner follows even though controls.txt holds no PROPERTY record.
    EXPECT_NE(text.find(kPropertiesBanner), std::string::npos);
}

// Reading a saved script into a fresh view and saving it again changes not a byte: the same
// controls in the same order, the same object counter. What came from imported scripts stays
// out.
TEST_F(ScriptWriterTest, ASavedScriptReadBackSavesTheSameBytes)
{
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"small skin", kSkin},
        {"product skin", gs::test::productScript()},
    };
    // Each case starts in a fresh view, so nothing from the previous case is saved along.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeView(viewMan);
        viewMan = makeView();
        const fs::path skin = sandbox.writeScript("skin.txt", c.text);
        const std::string firstLoad = load(*viewMan, skin);
        EXPECT_EQ(firstLoad.find("CONSISTENCY ERROR"), std::string::npos) << firstLoad;
        // An imported piece beside the editable skin.
        captureLog([&] {
            // Text injected this way counts as imported. It must be in the view yet stay out of
            // the saved file.
            viewMan->injectScriptText("CONTROL type='Label' name='Imported' bounds='0 0 10 10' parent='root'\n", 0,
                                      nullptr);
        });
        ASSERT_NE(control(*viewMan, "Imported"), nullptr);
        save(*viewMan);
        const std::string first = readText(skin);
        EXPECT_EQ(first.find("Imported"), std::string::npos);
        EXPECT_EQ(first.find("COLOUR name='black'"), std::string::npos);
        // Tree and counter are taken after the first save, then compared with what a fresh view
        // reads back from that save.
        const std::vector<std::string> tree = writtenTree(viewMan->getSetupRoot()->firstChildControl());
        const std::int32_t counter = viewMan->objectCounter();
        closeView(viewMan);

        viewMan = makeView();
        const std::string secondLoad = load(*viewMan, skin);
        // Any of these lines means the reload lost or misplaced a control, a port or a bound.
        for (const char* line : {"CONSISTENCY ERROR", "no target", "wrong port", "NO SUCH", "Crazy Bounds"})
            EXPECT_EQ(secondLoad.find(line), std::string::npos) << line << "\n" << secondLoad;
        EXPECT_EQ(writtenTree(viewMan->getSetupRoot()->firstChildControl()), tree);
        EXPECT_EQ(viewMan->objectCounter(), counter);
        save(*viewMan);
        // The second save must equal the first byte for byte, the fixed point of read and save.
        EXPECT_EQ(readText(skin), first);
        // More than three rows, so two equal but nearly empty trees cannot pass the comparison.
        EXPECT_GT(tree.size(), 3u);
    }
}

TEST_F(ScriptWriterTest, SavingDropsTheUndoHistoryAndTheLinksToControlsItKept)
{
    const fs::path skin = sandbox.writeScript("skin.txt", kSkin);
    load(*viewMan, skin);
    GS_ViewControl* caption = control(*viewMan, "Caption");
    GS_ViewControl* copy = control(*viewMan, "Copy");
    ASSERT_NE(caption, nullptr);
    // Copy's prototype link comes from its PROPERTY prototype record in kSkin.
    ASSERT_EQ(copy->getPrototype(), caption);
    captureLog([&] {
        caption->deleteControl();
        // Deleting Caption puts it on the undo history, which the save below must drop.
        viewMan->checkUndoObjects();
    });
    ASSERT_NE(viewMan->getUndoHistory(), nullptr);
    const std::string log = save(*viewMan);
    EXPECT_EQ(viewMan->getUndoHistory(), nullptr);
    // The save also clears the prototype link that pointed at the deleted Caption.
    EXPECT_EQ(copy->getPrototype(), nullptr);
    const std::string text = readText(skin);
    // No record may name Caption, including Copy's former prototype record.
    EXPECT_EQ(text.find("Caption"), std::string::npos) << text;
    EXPECT_EQ(log.find("OUTPUTTING DESPITE DISPOSEFLAG"), std::string::npos);
    // The tick after the save finds no deleted control on its chains.
    captureLog([&] { viewMan->timerTick(); });
}

// A save replaces the file whole or not at all; it never empties the old file first.
TEST_F(ScriptWriterTest, AFailedSaveLeavesTheOldFileAndTheHistory)
{
    const fs::path skin = sandbox.writeScript("skin.txt", kSkin);
    load(*viewMan, skin);
    // A second name of the old file keeps its bytes: the new file is another one, renamed in.
    const fs::path otherName = scratchFile("old-skin.txt");
    // Two names for one file: rewriting in place would change both. Only renaming a new file over
    // skin leaves otherName with the old bytes.
    fs::create_hard_link(skin, otherName);
    save(*viewMan);
    EXPECT_EQ(readText(otherName), kSkin);
    EXPECT_NE(readText(skin), kSkin);

    captureLog([&] {
        // An undo entry exists before the failing saves, so each failure can be checked to keep
        // it.
        control(*viewMan, "Caption")->deleteControl();
        viewMan->checkUndoObjects();
    });
    const fs::path folder = scratchFile("taken");
    fs::create_directory(folder);
    // Three targets the save cannot write: a file in a missing folder, an existing directory, and
    // an empty path.
    for (const fs::path& target : {scratchFile("missing/skin.txt"), folder, fs::path()}) {
        viewMan->useSetupPath(target);
        const std::string log = save(*viewMan);
        EXPECT_NE(log.find("Contact us - I'll have our support team assigned to you"), std::string::npos)
            << target << log;
        EXPECT_NE(viewMan->getUndoHistory(), nullptr) << target;
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    // A failed save must not create the missing folder.
    EXPECT_FALSE(fs::exists(scratchFile("missing")));
    // Only otherName may carry .txt. Any other .txt left in scratch, such as a half-written save,
    // fails here.
    for (const fs::directory_entry& entry : fs::directory_iterator(sandbox.scratch()))
        EXPECT_EQ(entry.path().extension(), entry.path() == otherName ? ".txt" : "") << entry.path();
}

TEST_F(ScriptWriterTest, AControlsChildrenAreSavedAsAPieceBesideTheSetupPath)
{
    const fs::path skin = sandbox.writeScript("skin.txt", kSkin);
    load(*viewMan, skin);
    GS_ViewControl* box = control(*viewMan, "Box");
    ASSERT_NE(box, nullptr);
    const std::string log = captureLog([&] { viewMan->saveControlScript(box); });
    // A piece is named from the setup file's stem and the control's name: skin plus Box gives
    // skinBox.txt in the Scripts folder.
    const fs::path piece = sandbox.scriptsFolder() / "skinBox.txt";
    EXPECT_NE(log.find("saving to " + piece.string()), std::string::npos) << log;
    EXPECT_STREQ(box->getName(), "Box");
    const std::string text = readText(piece);
    EXPECT_EQ(text.rfind(kPieceControlsBanner + "\n\nCONTROL type='Knob' name='FB Knob'", 0), 0u) << text;
    // Children keep their bounds with two decimals, and their parent becomes the placeholder, to
    // be replaced when the piece is read.
    EXPECT_NE(text.find("name='FB Knob' bounds='110.00 120.00 120.00 120.00' parent='*placeholder*'"), std::string::npos)
        << text;
    // Unlike the other sections, the properties banner is followed by one line end, not two.
    EXPECT_NE(text.find(kPropertiesBanner + "\nPROPERTY"), std::string::npos) << text;
    // Only the children go out: Box itself, the colours, graphics, defaults and the counter record
    // stay out.
    for (const char* absent : {"MainPane", "COLOUR", "GRAPHIC ", "DEFAULT", "V_PROPERTY", "'Box'"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    // Read into another parent, the piece lands there.
    parse(*viewMan, "CONTROL type='Pane' name='Other' bounds='600 300 300 200' parent='MainPane'\n");
    captureLog([&] {
        box->deleteControl();
        viewMan->checkUndoObjects();
        // The third argument names the parent that takes the placeholder's place.
        viewMan->loadSetup(piece, 1, "Other");
    });
    ASSERT_NE(control(*viewMan, "FB Knob"), nullptr);
    EXPECT_STREQ(control(*viewMan, "FB Knob")->parent->getName(), "Other");
    // Worked numbers: the piece gives FB Knob x 110 and Other starts at x 600, so the knob lands
    // at 710.
    EXPECT_EQ(control(*viewMan, "FB Knob")->getBounds()->x, 710.0f);
    // Reading a piece leaves the setup path on skin.txt.
    EXPECT_EQ(viewMan->getSetupPath(), skin);

    // A control without children gives an empty file; a name that is no file name none.
    captureLog([&] { viewMan->saveControlScript(control(*viewMan, "Copy")); });
    // Copy has no children, so skinCopy.txt exists but is empty.
    EXPECT_EQ(readText(sandbox.scriptsFolder() / "skinCopy.txt"), "");
    GS_ViewControl* other = control(*viewMan, "Other");
    other->setName("../x");
    const std::string refused = captureLog([&] { viewMan->saveControlScript(other); });
    EXPECT_NE(refused.find("ERROR: '../x' can't name a file: not saved"), std::string::npos) << refused;
    // The refused name leaves no file behind.
    EXPECT_FALSE(fs::exists(sandbox.productFolder() / "x.txt"));
}

// The default indirection file names the theme or the alternative script shown now; the main
// script is never named there.
TEST_F(ScriptWriterTest, MakeDefaultWritesTheIndirectionFileForTheThemeOrScriptShown)
{
    const fs::path indirection = sandbox.scriptsFolder() / "Quorivanedefault.txt";
    struct Case {
        const char* what;
        std::int32_t theme;
        const char* mainScript;  // path kind 6 below the Scripts folder; null: unset
        const char* written;     // the file afterwards; null: none
        const char* line;
        const char* defaultSkin;  // "AllViews"/"DefaultSkin" afterwards; null: unset
    };
    // The cases cover a theme, a known and an unknown alternative, the main script in two
    // spellings, no main script, a theme without a known script, and the indirection file itself.
    const Case cases[] = {
        {"theme 2", 2, "Quorivane.txt", "THEME name='B'\n", "new default theme: 'B'", "B"},
        {"alternative", 0, "Dark.txt", "INCLUDE filename='Dark.txt'\n", "new default: 'Dark.txt'", "Dark"},
        {"unknown alternative", 0, "Loose.txt", "INCLUDE filename='Loose.txt'\n", "new default: 'Loose.txt'", nullptr},
        {"main script", 0, "Quorivane.txt", nullptr, "Couldn't make default: Editor opened on default theme...", nullptr},
        {"bare module name", 0, "Quorivane", nullptr, "Couldn't make default: Editor opened on default theme...",
         nullptr},
        {"no main script", 0, nullptr, nullptr, "Couldn't make default: Editor opened on default theme...", nullptr},
        {"theme without script", 3, "Quorivane.txt", nullptr, "Not a valid script, can't make default", nullptr},
        {"the indirection file", 0, "Quorivanedefault.txt", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeView(viewMan);
        // Removed each round so a file left by an earlier case cannot satisfy this case's check.
        fs::remove(indirection);
        viewMan = makeView();
        // Themes A and B carry indexes 1 and 2. Dark is an alternative with index 0. No entry has
        // theme 3.
        viewMan->known = {{sandbox.themesFolder() / "A/Scripts/Quorivane.txt", "A", 1, false},
                          {sandbox.themesFolder() / "B/Scripts/Quorivane.txt", "B", 2, false},
                          {"Dark.txt", "Dark", 0, false}};
        viewMan->setCurrentTheme(c.theme);
        if (c.mainScript != nullptr) viewMan->setPath(6, sandbox.scriptsFolder() / c.mainScript);
        // DefaultSkin is emptied each round. Only a known theme or alternative sets it, so "Loose"
        // leaves it empty.
        captureLog([&] { viewMan->setPreference("AllViews", "DefaultSkin", "", 0, 1, false); });
        const std::string log = captureLog([&] { viewMan->makeDefaultScript(); });
        if (c.line != nullptr) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        } else {
            // With no line expected, the log must not mention "default" at all. Naming the
            // indirection file itself does nothing and says nothing.
            EXPECT_EQ(log.find("default"), std::string::npos) << log;
        }
        if (c.written != nullptr) {
            EXPECT_EQ(readText(indirection), c.written);
        } else {
            EXPECT_FALSE(fs::exists(indirection));
        }
        EXPECT_STREQ(viewMan->getPreference("AllViews", "DefaultSkin", 0), c.defaultSkin ? c.defaultSkin : "");
    }

    // Without a Scripts folder there is nothing to write into.
    viewMan->clearPath(3);
    const std::string log = captureLog([&] { viewMan->makeDefaultScript(); });
    EXPECT_NE(log.find("Not a valid script path, can't make default"), std::string::npos) << log;
}

TEST_F(ScriptWriterTest, MakeDefaultReplacesTheOldChoiceWholeAndTellsNoListener)
{
    // The old content is longer than the new. A write in place without truncation would leave its
    // tail behind.
    const fs::path indirection = sandbox.writeScript("Quorivanedefault.txt", "INCLUDE filename='A much longer old name.txt'\n");
    const fs::path otherName = scratchFile("old-default.txt");
    // The hard link keeps the old bytes only if the new file is renamed in rather than written
    // over the old one.
    fs::create_hard_link(indirection, otherName);
    struct Listener : GS_View_IPreferenceListener {
        void preferenceChanged(const char* key, const char*) override { heard.emplace_back(key); }
        std::vector<std::string> heard;
    } listener;
    captureLog([&] {
        viewMan->setPreference("AllViews", "DefaultSkin", "", 0, 1, false);
        // The listener records every key it hears. It must stay empty although DefaultSkin changes
        // to Dark.
        viewMan->registerListenerToPreference("AllViews", "DefaultSkin", 0, &listener);
    });
    viewMan->known = {{"Dark.txt", "Dark", 0, false}};
    viewMan->setPath(6, sandbox.scriptsFolder() / "Dark.txt");
    captureLog([&] { viewMan->makeDefaultScript(); });
    // Unregistered before the checks, since the listener is a local that goes out of scope.
    captureLog([&] { viewMan->unregisterListenerToPreference("AllViews", "DefaultSkin", 0, &listener); });
    EXPECT_EQ(readText(indirection), "INCLUDE filename='Dark.txt'\n");
    EXPECT_EQ(readText(otherName), "INCLUDE filename='A much longer old name.txt'\n");
    EXPECT_STREQ(viewMan->getPreference("AllViews", "DefaultSkin", 0), "Dark");
    EXPECT_TRUE(listener.heard.empty());

    // A name that can't stand in a record is not written.
    viewMan->known = {{sandbox.themesFolder() / "It's/Scripts/Quorivane.txt", "It's", 1, false}};
    viewMan->setCurrentTheme(1);
    const std::string log = captureLog([&] { viewMan->makeDefaultScript(); });
    EXPECT_NE(log.find("Not a valid script, can't make default"), std::string::npos) << log;
    EXPECT_EQ(readText(indirection), "INCLUDE filename='Dark.txt'\n");
}

}  // namespace
