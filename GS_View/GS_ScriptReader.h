#pragma once
// The GUI Script reader's own state, shared by the reader and the script loading of the view
// manager: the two cursors (the control made or addressed last, and a container near it), the
// nesting of reads and the work budget of one outermost read.
//
// The cursors are process-wide, as nested reads share them: an INCLUDE or THEME record reads
// the other script at once and the outer script goes on with the cursors the inner one left.
// Two view managers must therefore never read scripts at the same time.
//
// THREADS: the editor's thread only.

#include <cstdint>

class GS_ViewMan;
class GS_ViewControl;
struct GS_ScriptRecord;

struct GS_ScriptReader {
    // Reads of scripts inside scripts (INCLUDE, THEME) go at most this deep.
    static constexpr std::int32_t kMaxNesting = 8;
    // One outermost read makes at most this many controls, colours and graphics each, and
    // applies at most this many preference records; controls nest at most kMaxControlDepth
    // deep. Beyond that the records are skipped with one log line per kind.
    static constexpr std::int32_t kMaxNewObjects = 4096;
    static constexpr std::int32_t kMaxControlDepth = 64;
    // The work of one outermost read, in objects looked at: a record costs 1, a search or a
    // message line the number of objects the view has. A read that uses it up stops there.
    static constexpr std::int64_t kWorkBudget = std::int64_t{1} << 25;

    // Both cursors become the view's root control.
    static void resetCursors(GS_ViewMan& viewMan);
    // A control is being deleted: a cursor on it becomes null.
    static void forget(GS_ViewControl* control);
    // The current nesting of reads (0 outside any read).
    static std::int32_t nesting();
    // Whether the outermost read was cut off (work budget used up); false outside any read.
    static bool stopped();

    // Whether a script may name `name` (INCLUDE, ALTERNATIVE, the script choice): a relative
    // name inside the Scripts folder, so that a script can neither read nor (through a later
    // save) overwrite a file elsewhere. An absolute name or one with ".." is refused with a
    // log line.
    static bool isScriptsFolderName(const char* name);

    // Applies one record of a script read as `editable` (or imported).
    static void apply(GS_ViewMan& viewMan, GS_ScriptRecord& record, bool editable);

    // The view manager's state the records use.
    static GS_ViewControl* rootControl(GS_ViewMan& viewMan);
    static GS_ViewControl* setupRoot(GS_ViewMan& viewMan);
    static std::int32_t currentTheme(GS_ViewMan& viewMan);
    static void setCurrentTheme(GS_ViewMan& viewMan, std::int32_t themeIndex);
};
