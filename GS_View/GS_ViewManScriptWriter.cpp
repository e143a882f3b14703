// The GUI Script writer: the whole script of the view saved to its setup path, the children of
// one control saved as a piece beside it, and the default indirection file that chooses the
// script an editor opens with.
//
// Each object writes its own records (colours, graphics, controls); the writer gives the file
// its frame: the sections in their order, their banner comments and the view's own records.
// Every file is written into a temporary file of its folder and renamed over the old one only
// when it was written whole, so a save that fails leaves the user's script as it was.

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_STD.h"

#include <boost/filesystem/path.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kSaveFailed = "Contact us - I'll have our support team assigned to you";
constexpr const char* kNoDefaultOnMainScript = "Couldn't make default: Editor opened on default theme...";
constexpr const char* kNoValidScript = "Not a valid script, can't make default";

// A section's banner: one block comment for the reader, of five pieces with no line end after
// the last. `title` is the text between the five tabs and the closing "*", `blanks` the blanks
// that end it.
std::string banner(std::string_view title, std::size_t blanks)
{
    const std::string emptyLine = "\n*" + std::string(55, ' ') + "*";
    std::string text = "\n\n/" + std::string(56, '*');
    text += emptyLine;
    text += "\n*\t\t\t\t\t";
    text += title;
    text.append(blanks, ' ');
    text += "*";
    text += emptyLine;
    text += "\n" + std::string(56, '*') + "/";
    return text;
}

// Hands message `message` with `file` to every object of the chain from `first`, each followed
// by its subtree, in chain order. The chain's head takes part like any other member, and a
// gradient's stops come right after their gradient whatever order the object table has come
// to hold, so that the reader finds each stop's parent.
void deliverInChainOrder(GS_Tree* first, GS_Object* sender, GS_Message message, std::FILE* file)
{
    for (GS_Tree* node = first; node != nullptr; node = node->nextSibling) {
        node->receiveMessage(sender, message, 0, file);
        if (node->firstChild != nullptr) deliverInChainOrder(node->firstChild, sender, message, file);
    }
}

// Writes `target` through `write`, into a temporary file beside it that is renamed over it
// once complete. False, with a log line naming the cause, when the file could not be made,
// written or renamed; `target` is then unchanged.
bool replaceFile(const std::filesystem::path& target, const std::function<void(std::FILE*)>& write)
{
    if (!target.has_filename()) {
        GS_STD::printf("ERROR: no file to write to: '%s'", target.c_str());
        return false;
    }
    try {
        GS_FileReplace::replaceThroughFile(boost::filesystem::path(target.native()),
                                           [&](std::FILE* file) { write(file); });
    } catch (const std::exception& error) {
        GS_STD::printf("ERROR: writing '%s' failed - %s", target.c_str(), error.what());
        return false;
    }
    return true;
}

// Whether `text` can stand between the quotes of a one-line record and read back unchanged.
bool fitsInRecord(const std::string& text)
{
    return !text.empty() && text.find_first_of("'\r\n") == std::string::npos;
}

// The control keeps another name while its piece is written and gets its own back afterwards,
// also when the writing is cut short.
class TemporaryName {
public:
    TemporaryName(GS_ViewControl& control, const char* name) : control(control), original(control.getName())
    {
        control.setName(name);
    }
    ~TemporaryName() { control.setName(original.c_str()); }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

private:
    GS_ViewControl& control;
    std::string original;
};

}  // namespace

void GS_ViewMan::saveSetup()
{
    // Deleted controls that the undo history keeps tell the others to drop their links to them,
    // so that no prototype or listener record names a control the file does not hold.
    if (setupRoot != nullptr) setupRoot->sendToHost(GS_GuiObject::kControlBit, GS_Message::kAnnounceDisposed, 0, nullptr);

    GS_STD::printf("saving to %s", setupPath.c_str());
    const bool written = replaceFile(setupPath, [&](std::FILE* file) {
        // The script defaults, written oldest first: the reader puts each new one in front of
        // the list, so reading the file back gives the list in the order it has now.
        std::vector<const GS_PreferenceEntry*> defaults;
        if (GS_PreferencesView* store = getPreferencesView())
            for (const GS_PreferenceEntry* entry = store->firstMemory(); entry != nullptr; entry = entry->nextEntry())
                if (entry->scope == 2 || entry->scope > 3) defaults.push_back(entry);
        if (!defaults.empty()) {
            putScriptText(file, banner("   Default/Pref Properties", 11));
            for (auto entry = defaults.rbegin(); entry != defaults.rend(); ++entry)
                putScriptText(file, GS_STD::cFormat("\n\nDEFAULT type='%s' property='%s' id='%d' value='%s'",
                                                    (*entry)->group, (*entry)->key, (*entry)->id, (*entry)->value));
            GS_STD::printf("%d preferences written", static_cast<std::int32_t>(defaults.size()));
        }

        if (firstColour != nullptr) {
            putScriptText(file, banner("   Colours", 27));
            deliverInChainOrder(firstColour, firstColour, GS_Message::kWriteScriptRecords, file);
        }

        if (firstGraphic != nullptr) {
            putScriptText(file, banner(" Graphics", 28));
            deliverInChainOrder(firstGraphic, firstGraphic, GS_Message::kWriteScriptRecords, file);
            deliverInChainOrder(firstGraphic, firstGraphic, GS_Message::kWriteScriptProperties, file);
        }

        // The property records follow the tree, as the controls were written: the file does
        // not depend on the order in which the view registered its objects.
        if (GS_ViewControl* content = setupRoot != nullptr ? setupRoot->firstChildControl() : nullptr) {
            putScriptText(file, banner(" Controls", 28));
            content->outputTree(file);
            putScriptText(file, banner("Properties", 27));
            content->outputPropertiesTree(file);
        }

        putScriptText(file, GS_STD::cFormat("\n\nV_PROPERTY name='ObjectInstance' id='0' value='%d'", uniqueIdCounter));
    });
    if (!written) {
        GS_STD::printf("%s", kSaveFailed);
        return;
    }

    // The saved file is the new starting point: the steps before it cannot be taken back, and
    // deleted controls the history kept go with it.
    if (undoHistory != nullptr || openUndo != nullptr) {
        flushUndoHistory();
        updateTimerChain();
    }
}

void GS_ViewMan::saveControlScript(GS_ViewControl* control)
{
    if (control == nullptr) return;
    const std::string name = control->getName();
    // The name becomes part of a file name: one that reaches into another folder is refused.
    if (name.find_first_of("/\\") != std::string::npos) {
        GS_STD::printf("ERROR: '%s' can't name a file: not saved", name.c_str());
        return;
    }
    std::filesystem::path target;
    if (!setupPath.empty()) {
        target = setupPath;
        target.replace_extension();
        target += name + ".txt";
    }

    GS_STD::printf("saving to %s", target.c_str());
    const bool written = replaceFile(target, [&](std::FILE* file) {
        GS_ViewControl* first = control->firstChildControl();
        if (first == nullptr) return;
        // The children name their parent "*placeholder*", so the piece reads into whichever
        // control the loader names.
        TemporaryName placeholder(*control, "*placeholder*");
        putScriptText(file, banner(" Controls", 27));
        first->outputTree(file);
        putScriptText(file, banner("Properties", 27));
        first->outputPropertiesTree(file);
    });
    if (!written) GS_STD::printf("%s", kSaveFailed);
}

void GS_ViewMan::makeDefaultScript()
{
    const std::optional<std::filesystem::path> scripts = getPath(3);
    if (!scripts) {
        GS_STD::printf("Not a valid script path, can't make default");
        return;
    }
    const std::string module(processDescription.sub, strnlen(processDescription.sub, sizeof processDescription.sub));
    const std::filesystem::path indirection = *scripts / (module + "default.txt");
    auto writeIndirection = [&](const std::string& record) {
        if (replaceFile(indirection, [&](std::FILE* file) { putScriptText(file, record); })) return true;
        GS_STD::printf("couldn't write: '%s'", indirection.c_str());
        return false;
    };
    auto chooseAsDefaultSkin = [&](const std::string& name) {
        setPreferenceSilently("AllViews", "DefaultSkin", name.c_str(), 0, 1, true);
    };

    const std::int32_t theme = getCurrentTheme();
    if (theme != 0) {
        // Themes stand first among the known scripts, theme t at position t - 1.
        AlternativeScript* entry = nullptr;
        for (std::int32_t i = 0; entry == nullptr; ++i) {
            AlternativeScript* known = getAlternativeScript(i);
            if (known == nullptr) break;
            if (known->themeIndex == theme) entry = known;
        }
        if (entry == nullptr || !fitsInRecord(entry->name)) {
            GS_STD::printf("%s", kNoValidScript);
            return;
        }
        if (!writeIndirection(GS_STD::cFormat("THEME name='%s'\n", entry->name))) return;
        GS_STD::printf("new default theme: '%s'", entry->name.c_str());
        chooseAsDefaultSkin(entry->name);
        return;
    }

    // The main script opens when there is no indirection file; naming it there would only make
    // the main script's own "default" INCLUDE read itself.
    const std::optional<std::filesystem::path> current = getPath(6);
    const std::filesystem::path mainScript = (*scripts / (module + ".txt")).lexically_normal();
    const std::filesystem::path bareMainScript = (*scripts / module).lexically_normal();
    if (!current || current->lexically_normal() == mainScript || current->lexically_normal() == bareMainScript) {
        GS_STD::printf("%s", kNoDefaultOnMainScript);
        return;
    }
    if (current->lexically_normal() == indirection.lexically_normal()) return;
    const std::string fileName = current->filename().string();
    if (!fitsInRecord(fileName)) {
        GS_STD::printf("%s", kNoValidScript);
        return;
    }
    if (!writeIndirection(GS_STD::cFormat("INCLUDE filename='%s'\n", fileName))) return;
    GS_STD::printf("new default: '%s'", fileName.c_str());
    // A known script names its file relative to the Scripts folder unless it is a theme's.
    for (std::int32_t i = 0;; ++i) {
        AlternativeScript* known = getAlternativeScript(i);
        if (known == nullptr) break;
        const std::filesystem::path path = known->path.is_absolute() ? known->path : *scripts / known->path;
        if (path.lexically_normal() == current->lexically_normal()) {
            chooseAsDefaultSkin(known->name);
            break;
        }
    }
}
