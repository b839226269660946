/*
 * Checks that a script string held as 16-bit units gets the same property index as the same text
 * interned from UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/ScriptPropertyName.h"

namespace
{
std::vector<uint16_t> Units(const std::string& ascii)
{
    return std::vector<uint16_t>(ascii.begin(), ascii.end());
}

int32_t Interned(const char* utf8)
{
    FastPropertyName name;
    name.Init(utf8);
    return name.index;
}

TEST(ScriptPropertyName, EveryPathGivesTheIdOfTheUtf8Text)
{
    // A name map is created here only if none exists, and destroyed at the end only in that case.
    const bool ownMap = !HasShaderPropertyNameMap();
    if (ownMap)
        FastPropertyName::StaticInitialize();

    EXPECT_EQ(PropertyNameFromScriptString(nullptr, 0).index, -1);
    // Null data gives -1, while a valid pointer with length 0 is the empty name, which has an
    // index of its own.
    const uint16_t empty[1] = {0};
    EXPECT_EQ(PropertyNameFromScriptString(empty, 0).index, Interned(""));

    // 255 units take the stack buffer, 256 the conversion.
    for (size_t length : {size_t(1), size_t(255), size_t(256), size_t(300)})
    {
        const std::string text(length, 'p');
        std::vector<uint16_t> units = Units(text);
        EXPECT_EQ(PropertyNameFromScriptString(units.data(), static_cast<uint32_t>(units.size())).index,
                  Interned(text.c_str()))
            << length;
    }
    // A non-ASCII unit ("_Farbe\u00e4") goes through the conversion.
    std::vector<uint16_t> umlaut = Units("_Farbe");
    // One unit, 0xE4, becomes two UTF-8 bytes, C3 A4, so the lengths differ.
    umlaut.push_back(0xE4);
    EXPECT_EQ(PropertyNameFromScriptString(umlaut.data(), static_cast<uint32_t>(umlaut.size())).index,
              Interned("_Farbe\xC3\xA4"));
    EXPECT_NE(Interned("_Farbe\xC3\xA4"), Interned("_Farbe"));

    if (ownMap)
        FastPropertyName::StaticDestroy();
}
} // namespace
