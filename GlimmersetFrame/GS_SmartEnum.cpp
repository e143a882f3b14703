#include "GlimmersetFrame/GS_SmartEnum.h"

#include "GlimmersetFrame/GS_STD.h"

SmartEnum::SmartEnum(const char* name) : name(name != nullptr ? name : "") {}

SmartEnum::~SmartEnum()
{
    // Members are handed out as plain pointers for the life of the process; a destroyed
    // enumeration would leave every holder with a dangling one.
    GS_STD::assertFailed("GlimmersetFrame/GS_SmartEnum", 11, "SmartEnum must never be destroyed");
}

SmartEnum* SmartEnum::find(const char* wanted)
{
    if (!registered) {
        registerMembers();
        registered = true;
    }
    if (wanted == nullptr) return nullptr;
    for (SmartEnum* member : members) {
        if (member->name == wanted) return member;
    }
    return nullptr;
}

void SmartEnum::add(SmartEnum* member) { members.push_back(member); }
