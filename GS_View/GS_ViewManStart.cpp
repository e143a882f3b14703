// The editor's start and the choice of its GUI Script: initialize builds the editor in one
// call (control types, preferences, gamma, GUI scale, themes, the editor root, the script, the
// fitting of the view and the announcements to the controls and the engine); the known scripts
// (themes found on disk, alternatives declared by scripts), the "default" indirection through
// "PCore"/"GFile", switching scripts at run time, clearing the loaded script, and the built-in
// fallback screen shown when no script can be loaded.
//
// Script names come from scripts and preferences, which are outside input: a name that would
// leave the Scripts folder is refused (GS_ScriptReader::isScriptsFolderName).

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_ScriptReader.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "platform/text/ListingOrder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::int32_t kScriptsFolder = 3;
constexpr std::int32_t kImagesFolder = 4;
constexpr std::int32_t kMainScript = 6;
constexpr std::int32_t kEditorSetup = 7;
constexpr std::int32_t kPreferencesMenu = 8;
constexpr std::int32_t kInjectScript = 9;
constexpr std::uint32_t kEditableMark = 0x10000;

constexpr char kNoResources[] = "Installation Issue: No GUI resources";

// The screen shown when no GUI Script can be loaded: a grey pane of four labels.
constexpr char kFallbackScript[] =
    "COLOUR name='defaultBackground' rgba='c0c0c0ff'\n"
    "COLOUR name='defaultBorder' rgba='000000ff'\n"
    "COLOUR name='defaultText' rgba='000000ff'\n"
    "CONTROL type='Pane' name='MsgPane' bounds='0 0 600 400' parent='root' layerMask='ffffffff'\n"
    "PROPERTY control='MsgPane' name='colours' id='0' value='defaultBackground'\n"
    "PROPERTY control='MsgPane' name='colours' id='1' value='defaultBorder'\n"
    "PROPERTY control='MsgPane' name='colours' id='2' value='none'\n"
    "PROPERTY control='MsgPane' name='colours' id='3' value='none'\n"
    "PROPERTY control='MsgPane' name='layer' id='0' value='Layer 1'\n"
    "CONTROL type='Label' name='Message3' bounds='0 0 600 100' parent='MsgPane' layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message' bounds='0 100 600 100' parent='MsgPane' layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message2' bounds='0 200 600 50' parent='MsgPane' layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message4' bounds='0 250 600 50' parent='MsgPane' layerMask='ffffffff'\n";

// The text of a text parameter, read within its capacity (the record's maximum) so that a
// value without its terminating zero is never read past its end.
std::string readParameterText(GS_View_Interface& editor, const GS_parameter& record)
{
    // A null pointer gives an empty string; a non-finite maximum gives capacity 0 and so an empty
    // string, e.g. maxValue 31.7 reads at most 31 bytes.
    const auto* text = static_cast<const char*>(editor.getParameterValuePointer(record.ParamID));
    if (text == nullptr) return {};
    const float capacity = std::isfinite(record.maxValue) ? std::clamp(record.maxValue, 0.0f, 1024.0f) : 0.0f;
    return std::string(text, strnlen(text, static_cast<std::size_t>(capacity)));
}

}  // namespace

// --- the editor's start ------------------------------------------------------------------------

bool GS_ViewMan::chargeSetupWork(std::int64_t amount)
{
    // Outside initialize every charge passes. Once the budget is exceeded, later calls fail
    // without adding more, so the error prints once. For example, with work at budget−1 and amount
    // 5, work becomes budget+4, this call prints and returns false, and the next returns false at
    // the check above.
    if (!settingUp) return true;
    if (setupWork > kSetupWorkBudget) return false;
    setupWork += amount;
    if (setupWork <= kSetupWorkBudget) return true;
    GS_STD::printf("ERROR: editor set-up too costly (more than %d controls shown or hidden): the rest is left as it is",
                   static_cast<std::int32_t>(kSetupWorkBudget));
    return false;
}

// Order matters here: preferences are set up once before any script exists and again after the
// main script has loaded, so records that depend on the known scripts (the skin list that
// scanScripts fills) are only collected the second time.
void GS_ViewMan::initialize(GS_Rect* viewRect)
{
    // Every set-up has a budget of its own; it ends with initialize, however that returns.
    struct SetupScope {
        // Sets settingUp and zeroes the work count on entry; the destructor clears settingUp on
        // every return path, including the early one when no editor root can be made.
        GS_ViewMan& viewMan;
        explicit SetupScope(GS_ViewMan& v) : viewMan(v)
        {
            viewMan.settingUp = true;
            viewMan.setupWork = 0;
        }
        ~SetupScope() { viewMan.settingUp = false; }
    } setupScope(*this);
    // Later steps write the fitted width and height back through viewRect, so a null argument is
    // replaced by a local rectangle rather than dereferenced.
    GS_Rect fallbackRect{};
    if (viewRect == nullptr) viewRect = &fallbackRect;

    // Must precede getInstanceRecordUseCount below, which decides whether this instance is the
    // first to load the preferences file.
    acquireInstanceRecord();

    registerControlTypes();
    setupPreferences();
    if (getInstanceRecordUseCount() == 1) loadPreferences();

    if (editorInterface != nullptr) {
        if (GS_parameter* file = editorInterface->findParameter("PCore", "GFile")) {
            // The GFile record's maximum is passed on as the preset manager's size; a non-finite
            // or non-positive maximum passes 0.
            const float maximum = std::isfinite(file->maxValue) && file->maxValue > 0 ? file->maxValue : 0.0f;
            editorInterface->openPresetManager("Presets", "main", 0, static_cast<std::uint64_t>(maximum));
        }
    }

    // Each option equal to the stored gamma calls setGraphicsGamma with its index; a value
    // matching no option leaves the gamma as it is.
    const char* gamma = getPreferenceOrDefault("AllViews", "Graphics Gamma", 0, "neutral", 1);
    for (std::int32_t i = 0; gamma != nullptr && i < graphicsGammaOptionCount; ++i)
        if (std::strcmp(gamma, graphicsGammaOptions[i].c_str()) == 0) setGraphicsGamma(i);

    GS_parameter* scaleRecord = editorInterface != nullptr ? editorInterface->findParameter("PCore", "GScale") : nullptr;
    if (scaleRecord != nullptr) {
        const void* raw = editorInterface->getParameterValuePointer(scaleRecord->ParamID);
        const float v = raw != nullptr ? readFloat(raw) : 0.0f;
        // A stored scale of 0 falls back to the DefaultUISize preference. Otherwise v is shifted
        // into an option index, e.g. v = −2 gives position 1 and guiScaleFactors[1], and 2.7 is
        // truncated to index 2.
        if (v != 0) {
            // The parameter runs from -3 to 10; a value outside (a damaged state) keeps the scale.
            const float position = v + 3.0f;
            if (std::isfinite(position) && position >= 0 && position < static_cast<float>(uiSizeOptionCount)) {
                const auto index = static_cast<std::int32_t>(position);
                guiScale = guiScaleFactors[index];
                inverseGuiScale = 1.0f / guiScale;
                if (GS_Context* context = getContext()) context->setScale(guiScale);
            } else {
                GS_STD::printf("GUIScale on init %f out of range: scale kept", static_cast<double>(v));
            }
        } else {
            // The loop does not stop at a match, so if two options were equal the later one would
            // set the scale.
            const char* size = getPreference("AllViews", "DefaultUISize", 0);
            for (std::int32_t i = 0; size != nullptr && i < uiSizeOptionCount; ++i) {
                if (std::strcmp(size, uiSizeOptions[i].c_str()) != 0) continue;
                guiScale = guiScaleFactors[i];
                inverseGuiScale = 1.0f / guiScale;
                if (GS_Context* context = getContext()) context->setScale(guiScale);
            }
        }
    }

    // A skin without an Images folder offers no pictures of its own: nothing to say.
    if (std::optional<std::filesystem::path> images = getPath(kImagesFolder)) setImagePath(*images, 0);

    // Fills the known scripts before any script is read; loadScriptFile and the skin preference
    // work on this list.
    scanScripts();

    // Without the "Pane" type nothing else is built; the view rectangle is left untouched.
    GS_ViewControl* editorRoot = createControl("Pane", viewRect);
    if (editorRoot == nullptr) {
        GS_STD::printf("ERROR(GS_ViewMan::initialize): no editor root: control types not installed");
        return;
    }
    editorRoot->setName("editRootControl");
    editorRoot->setEditState(0);
    editorRoot->setColour(nullptr, 0);
    addControl(editorRoot, nullptr);

    // In editor mode the editor's own setup script is loaded into the editor root, which is shown
    // while its first child is hidden.
    if (processDescription.editorEnabled) {
        editorModeOn = true;
        editorVisible = true;
        setDefaultScriptPath(kEditorSetup, "EditorSetup.txt");
        if (std::optional<std::filesystem::path> setup = getPath(kEditorSetup)) loadSetup(*setup, 0, nullptr);
        editorRoot->setVisible(true, GS_ViewControl::kAllLayers, false);
        if (GS_ViewControl* first = editorRoot->firstChildControl()) {
            first->setVisible(false, GS_ViewControl::kAllLayers, false);
        }
    }

    // Each default is set only when no path of that kind exists yet and a Scripts folder is known.
    setDefaultScriptPath(kPreferencesMenu, "PreferencesMenu.txt");
    setDefaultScriptPath(kInjectScript, "Inject.txt");
    setDefaultScriptPath(kMainScript, (std::string(processDescription.sub) + ".txt").c_str());

    // Creates the setup root that the main script is read into; it must exist before loadSetup
    // below.
    clearSetup();

    // Outside editor mode a missing main script path shows the fallback screen. When content was
    // fitted, the caller's rectangle gets the scaled size, e.g. a 600×400 setup at scale 1.5
    // becomes 900×600.
    if (!editorModeOn) {
        if (std::optional<std::filesystem::path> main = getPath(kMainScript)) loadSetup(*main, 0, nullptr);
        else loadFallbackScript(kNoResources, false);
        if (fitViewToContent({viewRect->x, viewRect->y}) && setupRoot != nullptr) {
            viewRect->width = setupRoot->getBounds()->width * guiScale;
            viewRect->height = setupRoot->getBounds()->height * guiScale;
        }
        if (rootControl != nullptr) {
            rootControl->setVisible(true, GS_ViewControl::kAllLayers, false);
            // Walks rootControl, its siblings and every descendant.
            clearEditableMarks(rootControl);
        }
    } else if (std::optional<std::filesystem::path> main = getPath(kMainScript)) {
        // In editor mode the main script is read with mode 1 and the view is not fitted to it.
        loadSetup(*main, 1, nullptr);
    }

    if (getNumInstances() == 1) loadPreferences();
    setupPreferences();

    if (rootControl != nullptr) {
        std::vector<const PreferenceRecord*> collected;
        // Only after the script is loaded do its controls exist to follow preferences.
        rootControl->registerPreferenceListeners(true, collected);
    }

    // The controls hear that the view is ready first, then the engine gets COM_VIEW_INITIALIZED.
    if (rootControl != nullptr) rootControl->sendToHost(0, GS_Message::kViewInitialized, 0, &uiOptionWord);
    if (editorInterface != nullptr) editorInterface->sendInterComMessage("AudioMan", "COM_VIEW_INITIALIZED", "");

    updateUndoButtons();
    std::int32_t zero = 0;
    if (rootControl != nullptr) rootControl->sendToHost(GS_GuiObject::kControlBit, GS_Message::kEditorStarted, 0, &zero);
    scheduleModulatorActivityUpdate(true);

    applyInitialImageLoadRequest();

    if (editorInterface != nullptr) editorInterface->warnUnconnectedAutomatables();
    showEditor(editorModeOn);
}

// Moves the first content control so that its union bounds start at origin, then sizes both frames
// to those bounds. For example, bounds at (40,30) of 600×400 with origin (0,0) move by (−40,−30)
// and both frames become 600×400. Every dirty rectangle is cleared. Returns false, changing
// nothing, when the setup root has no child.
bool GS_ViewMan::fitViewToContent(vec2 origin)
{
    GS_ViewControl* content = setupRoot != nullptr ? setupRoot->firstChildControl() : nullptr;
    if (content == nullptr) return false;
    GS_Rect r{};
    content->getUnionBounds(r, false);
    r.x -= origin.x;
    r.y -= origin.y;
    content->moveBy(false, false, -r.x, -r.y);
    for (GS_ViewControl* frame : {rootControl, setupRoot}) {
        if (frame == nullptr) continue;
        frame->placementBounds().width = r.width;
        frame->placementBounds().height = r.height;
    }
    for (GS_Rect& d : dirtyRects) d = {};
    dirtyRegionHeld = false;
    dirty = false;
    return true;
}

void GS_ViewMan::setDefaultScriptPath(std::int32_t kind, const char* fileName)
{
    // A path already set for the kind is never overwritten; a null file name or a missing Scripts
    // folder leaves the kind unset.
    if (fileName == nullptr || getPath(kind)) return;
    if (std::optional<std::filesystem::path> scripts = getPath(kScriptsFolder)) setPath(kind, *scripts / fileName);
}

std::int32_t GS_ViewMan::getCurrentTheme() { return currentTheme; }

// Returns a pointer into path just after its last '/' or '\\'. For example "a/b\\c.txt" gives
// "c.txt", and a path ending in a separator gives an empty string.
const char* GS_ViewMan::fileNameOfPath(const char* path)
{
    if (path == nullptr) return nullptr;
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    return name;
}

void GS_ViewMan::clearEditableMarks(GS_ViewControl* first)
{
    for (GS_ViewControl* c = first; c != nullptr; c = c->nextSiblingControl()) {
        c->setEditState(c->getEditState() & ~kEditableMark);
        if ((c->getEditState() & kEditableMark) != 0) GS_STD::printf("EDITABLE: %s", c->getName());
        clearEditableMarks(c->firstChildControl());
    }
}

// --- the known scripts ---------------------------------------------------------------------------

void GS_ViewMan::scanScripts()
{
    // Only an existing Themes folder is looked at; none means no theme scripts are added.
    const std::optional<boost::filesystem::path> found =
        SFindDirectory(SDirectoryType::Themes, kLocalDomain, processDescription.manufacturer, processDescription.main,
                       processDescription.sub, SDirectoryMode::ExistingOnly);
    if (!found) return;
    const std::filesystem::path themes(found->string());
    std::error_code error;
    if (!std::filesystem::is_directory(themes, error)) return;
    const std::string scriptName = std::string(processDescription.sub) + ".txt";
    // Themes are numbered in listing order, so a skin keeps its number and its place in the
    // skin menu on every machine, whatever order the file system lists folders in.
    std::vector<std::filesystem::directory_entry> folders;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(themes, error))
        folders.push_back(entry);
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        return gs::plat::compareForListing(a.path().filename().string(), b.path().filename().string()) < 0;
    });
    // Numbers count only the themes that are registered. With folders A (has the script), B (no
    // script) and C (has it), A gets 1 and C gets 2; 0 is left for scripts that are not themes.
    std::int32_t themeIndex = 1;
    for (const std::filesystem::directory_entry& entry : folders) {
        std::error_code entryError;
        if (!entry.is_directory(entryError)) continue;
        const std::filesystem::path scripts = entry.path() / "Scripts";
        if (!std::filesystem::exists(scripts, entryError)) {
            // A missing Scripts folder is created, but the theme is still registered only if the
            // script file itself exists in it.
            std::filesystem::create_directory(scripts, entryError);
            if (entryError) {
                // A theme whose folder cannot be written is skipped, not half-registered.
                GS_STD::printf("ERROR: theme folder %s: no Scripts folder, not created: %s", entry.path().c_str(),
                               entryError.message().c_str());
                continue;
            }
        }
        const std::filesystem::path script = scripts / scriptName;
        if (!std::filesystem::exists(script, entryError)) continue;
        const bool hasEditorSetup = std::filesystem::exists(entry.path() / "EditorSetup.txt", entryError);
        addAlternativeScript(script, entry.path().filename().c_str(), themeIndex, hasEditorSetup);
        // Each theme's Images folder is registered under the theme's own number.
        setImagePath(entry.path() / "Images", themeIndex);
        ++themeIndex;
    }
}

void GS_ViewMan::addAlternativeScript(const std::filesystem::path& path, const char* name, std::int32_t themeIndex,
                                      bool hasEditorSetup)
{
    // A path already known is ignored, so the first name and number given for a path are kept.
    for (const AlternativeScript& known : alternativeScripts)
        if (known.path == path) return;
    alternativeScripts.push_back({path, name != nullptr ? name : "", themeIndex, hasEditorSetup});
}

AlternativeScript* GS_ViewMan::getAlternativeScript(std::int32_t index)
{
    // Negative or past-the-end positions give null, which callers use to end their loops.
    if (index < 0 || static_cast<std::size_t>(index) >= alternativeScripts.size()) return nullptr;
    return &alternativeScripts[static_cast<std::size_t>(index)];
}

AlternativeScript* GS_ViewMan::findAlternativeScript(const char* name)
{
    if (name == nullptr) return nullptr;
    for (AlternativeScript& known : alternativeScripts)
        if (known.name == name) return &known;
    return nullptr;
}

AlternativeScript* GS_ViewMan::findCurrentScript()
{
    if (currentScriptPath.empty()) return nullptr;
    for (AlternativeScript& known : alternativeScripts) {
        // Theme scripts must match the current path exactly; scripts that are not themes match by
        // file name alone.
        if (known.themeIndex != 0 ? known.path == currentScriptPath
                                  : known.path.filename() == currentScriptPath.filename())
            return &known;
    }
    return nullptr;
}

// Returns the theme number of the known script whose name equals the GFile text and sets path to
// its path; a known script that is not a theme returns 0 with its own path. Without a match, path
// becomes the sub name plus "default.txt" and 0 is returned.
std::int32_t GS_ViewMan::getScriptFromParameter(std::filesystem::path& path)
{
    GS_parameter* record = editorInterface != nullptr ? editorInterface->findParameter("PCore", "GFile") : nullptr;
    if (record != nullptr && editorInterface->getParameterValuePointer(record->ParamID) != nullptr) {
        const std::string chosen = readParameterText(*editorInterface, *record);
        for (const AlternativeScript& known : alternativeScripts) {
            if (known.name != chosen) continue;
            GS_STD::printf("!GS_STD::Strcmp( G_File, AScript->name ) %s", known.name.c_str());
            path = known.path;
            return known.themeIndex;
        }
    }
    path = std::string(processDescription.sub) + "default.txt";
    return 0;
}

void GS_ViewMan::chooseScript(const std::filesystem::path& scriptName)
{
    GS_STD::printf("filename %s", scriptName.c_str());
    const std::optional<std::filesystem::path> scripts = getPath(kScriptsFolder);
    std::filesystem::path path;
    // A name other than "default" that is not a plain Scripts-folder name loads nothing. For
    // "default", a theme path is used as it stands, while anything else is joined to the Scripts
    // folder.
    if (scriptName != std::filesystem::path("default")) {
        if (!GS_ScriptReader::isScriptsFolderName(scriptName.c_str())) return;
        if (scripts) path = *scripts / scriptName;
    } else {
        std::filesystem::path text;
        const std::int32_t index = getScriptFromParameter(text);
        currentTheme = index;
        if (index != 0) path = text;
        else if (scripts) path = *scripts / text;
    }
    GS_STD::printf("loadSetup %s", path.c_str());
    loadSetup(path, editorModeOn ? 1 : 0, nullptr);
}

// The selected script replaces the loaded one wholesale: the setup is cleared, the script is read
// and the view is fitted outside editor mode. Drawing stays off until the chains are rebuilt.
void GS_ViewMan::loadScriptFile(std::int32_t index)
{
    // A position past the list changes nothing; in particular it does not leave drawing off,
    // which would freeze the editor for good.
    const AlternativeScript* found = getAlternativeScript(index);
    if (found == nullptr) return;
    // A copy: the script read below may add known scripts, which moves the entries.
    const AlternativeScript entry = *found;
    hoverInfo = {};
    absolutelyNoDrawing = true;

    clearSetup();
    // A theme script is loaded by its own path; any other is joined to the Scripts folder and also
    // becomes the main script path.
    if (entry.themeIndex != 0) {
        currentTheme = entry.themeIndex;
        loadSetup(entry.path, editorModeOn ? 1 : 0, nullptr);
    } else {
        currentTheme = 0;
        if (std::optional<std::filesystem::path> scripts = getPath(kScriptsFolder)) {
            const std::filesystem::path path = *scripts / entry.path;
            setPath(kMainScript, path);
            loadSetup(path, editorModeOn ? 1 : 0, nullptr);
        }
    }
    if (!editorModeOn && rootControl != nullptr) {
        const GS_Rect* origin = rootControl->getBounds();
        fitViewToContent({origin->x, origin->y});
        rootControl->setVisible(true, GS_ViewControl::kAllLayers, false);
    }
    if (rootControl != nullptr) {
        rootControl->sendToHost(GS_GuiObject::kControlBit, GS_Message::kViewInitialized, 0, &uiOptionWord);
    }
    const std::optional<std::filesystem::path> main = getPath(kMainScript);

    updateDisplayChain();
    updateTimerChain();
    // Drawing is turned on only after both chains have been rebuilt for the new controls; the
    // scale is applied and everything redrawn after that.
    absolutelyNoDrawing = false;
    setGUIScale(guiScale);
    scheduleModulatorActivityUpdate(true);
    redrawAll();
}

// --- clearing the loaded script and the fallback screen -----------------------------------------

void GS_ViewMan::clearSetup()
{
    // Undo is flushed and the timer and poller chains are dropped only while undo state exists.
    if (undoHistory != nullptr || openUndo != nullptr) {
        flushUndoHistory();
        timerChainHead = valuePollers = nullptr;
        updateDisplayChain();
    }
    topLevel.reset();
    overlaps.reset();
    activeControl = nullptr;

    // The setup root is unlinked from its parent before being deleted.
    if (setupRoot != nullptr) {
        GS_ViewControl* old = setupRoot;
        old->detach();
        // Deleting the subtree clears every pointer the view manager keeps to its controls
        // (focus, wheel gesture, designated control, selection, chains).
        delete old;
        setupRoot = nullptr;
    }
    // Every display entry is emptied, since the controls it referred to were deleted.
    for (GS_displayInfo& info : displayInfo) info = {};

    GS_ViewControl* editorRoot = rootControl;
    // Without the "root" type no setup root is made and setupRoot stays null, which
    // fitViewToContent and initialize check.
    GS_ViewControl::Factory makeRoot = GS_View_ControlsRegistrar::installedFactory("root");
    if (editorRoot != nullptr && makeRoot != nullptr) {
        GS_Rect bounds{0, 0, editorRoot->getBounds()->width, editorRoot->getBounds()->height};
        GS_ViewControl* root = makeRoot(this, &bounds);
        editorRoot->addChildControl(root, GS_ViewControl::kAllLayers, true);
        // The setup root stands first among the editor root's children; children that the
        // editor-mode script put into the editor root follow it in their order.
        root->detach();
        // Links the new root by hand at the head of the editor root's child list, ahead of the
        // existing first child.
        root->parent = editorRoot;
        root->nextSibling = editorRoot->firstChild;
        if (editorRoot->firstChild != nullptr) editorRoot->firstChild->previousSibling = root;
        editorRoot->firstChild = root;
        setupRoot = root;
    } else if (editorRoot != nullptr) {
        GS_STD::printf("ERROR(GS_ViewMan::clearSetup): no setup root: control types not installed");
    }
    updateDisplayChain();
}

void GS_ViewMan::loadFallbackScript(const char* message, bool centre)
{
    // The length excludes the array's terminating zero.
    parseScript(kFallbackScript, static_cast<std::int32_t>(sizeof kFallbackScript - 1), false);
    struct Line {
        const char* label;
        std::string text;
        float size;
    };
    // A label the fallback script does not contain is skipped, and only font controls get the
    // size.
    const Line lines[] = {
        {"Message", message != nullptr ? message : "unspecified error", 20},
        {"Message2", "please run the installer again", 20},
        {"Message4", std::string("if it persists, please contact ") + processDescription.manufacturer + " support: " +
                         makerWebSite(),
         12},
        {"Message3", processDescription.sub, 20},
    };
    for (const Line& line : lines) {
        auto* label = dynamic_cast<GS_ViewControl*>(findChildByName(rootControl, line.label));
        if (label == nullptr) continue;
        label->setText(line.text.c_str());
        if (auto* font = dynamic_cast<GS_FontControl*>(label)) font->setFontSize(line.size);
    }
    if (!centre || rootControl == nullptr) return;
    if (auto* pane = dynamic_cast<GS_ViewControl*>(findChildByName(rootControl, "MsgPane"))) {
        const GS_Rect* root = rootControl->getBounds();
        // Offsets the 600×400 message pane by half the room left in the root, e.g. an 800×600 root
        // moves it by (100,100).
        pane->moveBy(false, false, (root->width - 600) / 2, (root->height - 400) / 2);
    }
}
