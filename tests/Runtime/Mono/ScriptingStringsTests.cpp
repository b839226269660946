#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/UTF16String.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
MonoString* AsMono(ScriptingStringPtr s)
{
    return reinterpret_cast<MonoString*>(s);
}
} // namespace

TEST(ScriptingStrings, MadeFromUTF16KeepsEveryUnit)
{
    const uint16_t text[] = {'h', 0xE9, 'l', 0xD83D, 0xDE00, 0};
    MonoString* made = AsMono(CreateScriptingStringFromUTF16(text));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(g_MonoFunctions.mono_string_length(made), 5);
    const mono_unichar2* units = g_MonoFunctions.mono_string_chars(made);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(units[i], text[i]) << i;
}

TEST(ScriptingStrings, EmptyAndNullTextGiveAnEmptyManagedString)
{
    const uint16_t empty[] = {0};
    for (ScriptingStringPtr s : {CreateScriptingStringFromUTF16(empty), CreateScriptingStringFromUTF16(nullptr),
                                 ToScriptingString(UTF16String(""))})
    {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(g_MonoFunctions.mono_string_length(AsMono(s)), 0);
    }
}

// The engine reads managed strings in place; the layout it assumes must be the
// one this runtime really uses on 64-bit.
TEST(ScriptingStrings, BorrowedManagedStringSeesTheRuntimesUnits)
{
    UTF16String source("borrow me");
    MonoString* managed = AsMono(ToScriptingString(source));
    ASSERT_NE(managed, nullptr);

    UTF16String borrowed;
    borrowed.BorrowScriptingString(managed);
    EXPECT_FALSE(borrowed.IsOwned());
    ASSERT_EQ(borrowed.length(), 9u);
    EXPECT_EQ(borrowed.data(), g_MonoFunctions.mono_string_chars(managed));
    EXPECT_EQ(borrowed.data()[0], 'b');
    EXPECT_EQ(borrowed.data()[8], 'e');
}

TEST(ScriptingStrings, CRC32OfNullAsciiAndWideManagedStrings)
{
    EXPECT_EQ(0u, ScriptingStringCRC32(nullptr));
    // The check value of the standard CRC-32.
    EXPECT_EQ(0xCBF43926u, ScriptingStringCRC32(ToScriptingString(UTF16String("123456789"))));
    EXPECT_EQ(ComputeCRC32OfString(""), ScriptingStringCRC32(ToScriptingString(UTF16String(""))));

    // e-acute and a surrogate pair: the CRC of the UTF-8 bytes.
    const uint16_t wide[] = {'a', 0xE9, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(ComputeCRC32OfString("a\xC3\xA9\xF0\x9F\x98\x80"),
              ScriptingStringCRC32(CreateScriptingStringFromUTF16(wide)));
    // A unit of 128 or more is not taken as its low byte.
    const uint16_t latin[] = {0xE9, 0};
    EXPECT_NE(ComputeCRC32("\xE9", 1), ScriptingStringCRC32(CreateScriptingStringFromUTF16(latin)));
    EXPECT_EQ(ComputeCRC32OfString("\xC3\xA9"), ScriptingStringCRC32(CreateScriptingStringFromUTF16(latin)));
}
