// One scripting domain for the whole suite, started through LoadMono as the
// player starts it: the runtime can be initialised only once per process.

#include <gtest/gtest.h>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"

namespace
{
class MonoTestDomain : public testing::Environment
{
public:
    void SetUp() override
    {
        dynamic_array<CoreString> assemblies;
        assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
        ASSERT_TRUE(LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)));
        ASSERT_NE(g_MonoFunctions.mono_get_root_domain(), nullptr);
    }

    // The domain lives until the process ends: a runtime shut down here waits
    // seconds for its own threads and cannot be started again anyway.
};

testing::Environment* const s_MonoDomain = testing::AddGlobalTestEnvironment(new MonoTestDomain);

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
