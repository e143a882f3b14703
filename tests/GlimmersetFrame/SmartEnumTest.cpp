#include "GlimmersetFrame/GS_SmartEnum.h"

#include <gtest/gtest.h>

namespace {

// A test enumeration: its members are objects of the same class; each registration of the
// member list is counted.
class Section : public SmartEnum {
public:
    using SmartEnum::SmartEnum;

    void registerMembers() override
    {
        ++registrations;
        for (Section* member : memberList) add(member);
    }

    int registrations = 0;
    std::vector<Section*> memberList;
};

// Enumerations are never destroyed, so every test builds its own on the heap and keeps it.
Section& makeSection(std::initializer_list<const char*> memberNames)
{
    auto* enumeration = new Section("Section");
    for (const char* name : memberNames) enumeration->memberList.push_back(new Section(name));
    static auto* kept = new std::vector<Section*>;  // outlives exit, so everything stays reachable
    kept->push_back(enumeration);
    return *enumeration;
}

TEST(SmartEnum, RegistersMembersOnceOnFirstFind)
{
    Section& section = makeSection({"Module", "Mod", "Matrix"});
    EXPECT_EQ(section.registrations, 0);
    ASSERT_NE(section.find("Matrix"), nullptr);
    EXPECT_EQ(section.find("Matrix")->getName(), "Matrix");
    EXPECT_EQ(section.find("Nothing"), nullptr);
    EXPECT_EQ(section.registrations, 1);
}

// Guards the exact comparison: same length and bytes, first match in registration order.
TEST(SmartEnum, FindMatchesNamesExactly)
{
    Section& section = makeSection({"Module", "module", "Mod ", "", "Twin", "Twin"});
    struct Case {
        const char* what;
        const char* name;
        int expectedIndex;  // in registration order; -1: none
    };
    const Case cases[] = {
        {"exact", "Module", 0},
        {"other capitals are another name", "module", 1},
        {"prefix of a member", "Mod", -1},
        {"member name with a trailing space", "Mod ", 2},
        {"longer than a member", "Modules", -1},
        {"empty name", "", 3},
        {"first of two equal names", "Twin", 4},
        {"null", nullptr, -1},
    };
    for (const Case& c : cases) {
        SmartEnum* expected = c.expectedIndex < 0 ? nullptr : section.memberList[static_cast<std::size_t>(c.expectedIndex)];
        EXPECT_EQ(section.find(c.name), expected) << c.what;
    }
    EXPECT_EQ(section.registrations, 1);
}

TEST(SmartEnum, EmptyEnumerationFindsNothing)
{
    Section& section = makeSection({});
    EXPECT_EQ(section.find("Module"), nullptr);
    EXPECT_EQ(section.find("Module"), nullptr);
    EXPECT_EQ(section.registrations, 1);
}

using SmartEnumDeathTest = testing::Test;

TEST_F(SmartEnumDeathTest, DestroyingAnEnumerationStopsTheProcess)
{
    EXPECT_DEATH({ Section temporary("temporary"); },
                 "Assert failed at GlimmersetFrame/GS_SmartEnum line 11: \"SmartEnum must never be destroyed\"");
}

}  // namespace
