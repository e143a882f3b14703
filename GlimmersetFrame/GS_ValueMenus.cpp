#include "GlimmersetFrame/GS_ValueMenus.h"

namespace {

// Letters compare without regard to case; every other byte compares as it is.
char folded(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The place in `name` where the last typed character after the first was found, each found
// at the earliest place after the previous one and the search starting at the name's second
// character; 0 when one of them is not found.
int typedScore(const char* name, const char* typed) noexcept
{
    int at = 0;
    for (const char* t = typed + 1; *t != '\0'; ++t) {
        int next = at + 1;
        while (name[next] != '\0' && folded(name[next]) != folded(*t)) ++next;
        if (name[next] == '\0') return 0;
        at = next;
    }
    return at;
}

}  // namespace

const GS_ValueMenu* findValueMenu(const char* /*menuName*/, const char* /*productName*/) noexcept
{
    // The registry is empty: no product of this system defines value menus.
    return nullptr;
}

const GS_ValueMenuEntry* findMenuItemByTypedPrefix(const GS_ValueMenuEntry* first, const GS_ValueMenuEntry* end,
                                                   const char* typed) noexcept
{
    if (first == nullptr || end == nullptr || typed == nullptr || typed[0] == '\0') return nullptr;
    const bool single = typed[1] == '\0';
    const GS_ValueMenuEntry* best = nullptr;
    int bestScore = 64;
    for (const GS_ValueMenuEntry* e = first; e < end; ++e) {
        const char* name = e->name.c_str();
        if (name[0] == '\0' || folded(name[0]) != folded(typed[0])) continue;
        const int score = single ? 1 : typedScore(name, typed);
        if (score >= 1 && score < bestScore) {
            best = e;
            bestScore = score;
        }
    }
    return best;
}
