// The suite's scripting domain (Support/MonoTestDomain.h) and the runtime's
// entry table.

#include <gtest/gtest.h>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Support/MonoTestDomain.h"

namespace
{
// The system's runtime with the engine's extension library binds every entry.
TEST(MonoFunctionTable, EveryEntryIsBoundFromTheSystemRuntimeAndTheExtensionLibrary)
{
    ASSERT_TRUE(IsMonoLoaded());
    const void* const* fields = reinterpret_cast<const void* const*>(&g_MonoFunctions);
    size_t count = sizeof(MonoFunctionTable) / sizeof(void*);
    EXPECT_GT(count, kMonoRuntimeTableEntryCount);
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(fields[i], nullptr) << "entry " << i;
    // Two the stock runtime lacks answer as the extension library builds them.
    MonoClass* object = g_MonoFunctions.mono_get_object_class();
    EXPECT_EQ(g_MonoFunctions.mono_orvex_class_is_interface(object), 0);
    EXPECT_EQ(g_MonoFunctions.mono_class_is_inflated(object), 0);
    char* text = g_MonoFunctions.mono_string_to_utf8(g_MonoFunctions.mono_string_new_wrapper("freed"));
    g_MonoFunctions.g_free(text);
}
} // namespace
