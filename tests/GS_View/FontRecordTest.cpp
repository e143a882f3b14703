// The font record: its name from the file, the standard glyph table, and the native font
// released first when the record (or the list it heads) is deleted.
#include "GS_View/GS_Font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FontRecord, NamedAfterTheFileWithoutItsExtension)
{
    struct Case {
        const char* why;
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"the usual file", "/fonts/DejaVuSans.ttf", "DejaVuSans"},
        {"only the last extension goes", "/fonts/My.Font.ttf", "My.Font"},
        {"cut to 31 characters", "/f/ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij.ttf", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
        {"a file beside the folder path", "Nested/Deeper/Title.ttf", "Title"},
    };
    for (const Case& c : cases) {
        GS_Font font(nullptr, c.path);
        EXPECT_STREQ(font.getName(), c.name) << c.why;
        EXPECT_EQ(font.getFilePath(), c.path) << c.why;
        EXPECT_EQ(font.getNativeFont(), nullptr) << c.why;
    }
}

TEST(FontRecord, StandardGlyphTableMapsCodesFrom30On)
{
    GS_Font font(nullptr, "/fonts/DejaVuSans.ttf");
    const auto& table = font.getGlyphTable();
    struct Case {
        int code;
        std::uint16_t glyph;
    };
    const Case cases[] = {{0, 0}, {29, 0}, {30, 1}, {32, 3}, {65, 36}, {255, 226}};
    for (const Case& c : cases) EXPECT_EQ(table[c.code], c.glyph) << c.code;
}

namespace {
std::vector<std::string> released;
void recordRelease(GS_Font* font)
{
    released.push_back(std::string(font->getName()) + ":" + static_cast<const char*>(font->getNativeFont()));
}
}  // namespace

TEST(FontRecord, NativeFontIsReleasedFirstForEveryFontOfTheList)
{
    released.clear();
    auto* head = new GS_Font(nullptr, "/fonts/First.ttf");
    auto* second = new GS_Font(nullptr, "/fonts/Second.ttf");
    auto* third = new GS_Font(nullptr, "/fonts/Third.ttf");
    head->addSibling(second);
    head->addSibling(third);
    static char firstHandle[] = "first";
    static char thirdHandle[] = "third";
    head->setNativeFont(firstHandle, &recordRelease);
    third->setNativeFont(thirdHandle, &recordRelease);
    delete head;  // the list's head owns the chain; the second font has no native font
    EXPECT_EQ(released, (std::vector<std::string>{"First:first", "Third:third"}));
}
