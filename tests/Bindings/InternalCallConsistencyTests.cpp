// Every method of the engine assembly that is implemented natively must have
// been registered once the player's registration has run, with every binding
// library linked as the player links them (this suite links the platform,
// which stands on all of them): the root domain's set-up, then what the
// engine assembly's load adds (the script-field serializer's structure
// wrappers). A managed extern that no binding registers fails here, naming
// it, instead of throwing MissingMethodException in a game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Support/EngineFixture.h"
#include "Support/MonoTestDomain.h"

namespace
{
constexpr int kTypeDefinitionTable = 2;
constexpr uint32_t kTypeDefinitionToken = 0x02000000;
constexpr uint32_t kMethodImplementationInternalCall = 0x1000;

// "Namespace.Outer/Inner", the form internal-call names take.
std::string FullName(MonoClass* klass)
{
    std::string name = g_MonoFunctions.mono_class_get_name(klass);
    MonoClass* outermost = klass;
    while (MonoClass* outer = g_MonoFunctions.mono_class_get_nesting_type(outermost))
    {
        name = std::string(g_MonoFunctions.mono_class_get_name(outer)) + "/" + name;
        outermost = outer;
    }
    const std::string nameSpace = g_MonoFunctions.mono_class_get_namespace(outermost);
    return nameSpace.empty() ? name : nameSpace + "." + name;
}

class InternalCallConsistency : public EngineFixture
{
};

TEST_F(InternalCallConsistency, EveryInternalCallOfTheEngineAssemblyIsRegistered)
{
    MonoAssembly* assembly =
        g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), ORVEX_ENGINE_ASSEMBLY_PATH);
    ASSERT_NE(assembly, nullptr);
    MonoImage* image = g_MonoFunctions.mono_assembly_get_image(assembly);
    ASSERT_TRUE(InitializeScripting(image));
    const int rows = g_MonoFunctions.mono_image_get_table_rows(image, kTypeDefinitionTable);
    ASSERT_GT(rows, 1);

    std::vector<std::string> missing;
    int internalCalls = 0;
    for (int row = 1; row <= rows; ++row)
    {
        MonoClass* klass = g_MonoFunctions.mono_class_get(image, kTypeDefinitionToken | static_cast<uint32_t>(row));
        ASSERT_NE(klass, nullptr) << "type definition " << row;
        void* iterator = nullptr;
        while (MonoMethod* method = g_MonoFunctions.mono_class_get_methods(klass, &iterator))
        {
            uint32_t implementation = 0;
            g_MonoFunctions.mono_method_get_flags(method, &implementation);
            if ((implementation & kMethodImplementationInternalCall) == 0)
                continue;
            ++internalCalls;
            const std::string name = FullName(klass) + "::" + g_MonoFunctions.mono_method_get_name(method);
            if (!Scripting::IsInternalCallRegistered(name.c_str()))
                missing.push_back(name);
        }
    }
    CleanupScripting();
    // The walk reaches the engine's declarations.
    EXPECT_GT(internalCalls, 100);
    std::string list;
    for (const std::string& name : missing)
        list += "\n  " + name;
    EXPECT_TRUE(missing.empty()) << missing.size() << " internal calls are declared but never registered:" << list;
}

TEST_F(InternalCallConsistency, RegisteredNamesAreKeptAsGiven)
{
    EXPECT_TRUE(Scripting::IsInternalCallRegistered("OrvexEngine.SystemInfo::get_deviceType"));
    EXPECT_TRUE(Scripting::IsInternalCallRegistered("OrvexEngineInternal.Input.NativeInputSystem::SendInput"));
    EXPECT_FALSE(Scripting::IsInternalCallRegistered("OrvexEngine.SystemInfo::get_deviceTyp"));
    EXPECT_FALSE(Scripting::IsInternalCallRegistered("OrvexEngine.SystemInfo"));
}
} // namespace
