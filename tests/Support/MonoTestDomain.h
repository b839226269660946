#pragma once

// One scripting domain for a whole test executable, started through LoadMono
// as the player starts it (the runtime can be initialised only once per
// process): including this header registers it as a gtest environment.

#include <gtest/gtest.h>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"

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

inline testing::Environment* const g_MonoTestDomain = testing::AddGlobalTestEnvironment(new MonoTestDomain);
