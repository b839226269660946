#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Support/LogCapture.h"

namespace
{
std::vector<std::string> s_Ran;

void ClothInitialize()
{
    s_Ran.push_back("cloth initialize");
}

void ClothCleanup()
{
    s_Ran.push_back("cloth cleanup");
}

// A module claiming its place from a file nothing references.
ModuleRegistration s_Cloth(kModuleCloth, ModuleEntryPoints{nullptr, &ClothInitialize, &ClothCleanup});

TEST(ModuleRegistry, EveryModuleAddsOneEntryToEachListInModuleOrder)
{
    ModuleCallbacks callbacks;
    RegisterModules(callbacks);
    EXPECT_EQ(callbacks.initialize.GetCount(), uint32_t(kModuleCount));
    EXPECT_EQ(callbacks.registerInternalCalls.GetCount(), uint32_t(kModuleCount));
    EXPECT_EQ(callbacks.cleanup.GetCount(), uint32_t(kModuleCount));
    EXPECT_EQ(callbacks.postRegistration.GetCount(), 0u);

    s_Ran.clear();
    callbacks.initialize.Invoke();
    callbacks.registerInternalCalls.Invoke();
    callbacks.cleanup.Invoke();
    EXPECT_EQ(s_Ran, (std::vector<std::string>{"cloth initialize", "cloth cleanup"}));
    // Cloth is the last module: its entries are the last of their lists.
    EXPECT_EQ(int(kModuleCloth), kModuleCount - 1);
    EXPECT_TRUE(callbacks.initialize.IsRegistered(&ClothInitialize));
    callbacks.initialize.Unregister(&ClothInitialize);
    EXPECT_EQ(callbacks.initialize.GetCount(), uint32_t(kModuleCount - 1));
}

TEST(ModuleRegistry, SecondClaimOfAPlaceAndAFullListAreRefused)
{
    LogCapture log;
    ModuleRegistration again(kModuleCloth, ModuleEntryPoints{});
    ModuleRegistration outside(static_cast<ModuleIndex>(kModuleCount), ModuleEntryPoints{});
    EXPECT_EQ(log.Count("Module registration"), 2);

    ModuleCallbacks callbacks;
    RegisterModules(callbacks);
    RegisterModules(callbacks);
    EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 0);
    RegisterModules(callbacks);
    EXPECT_EQ(callbacks.initialize.GetCount(), uint32_t(kMaxCallback));
    // Each of the three lists refuses every module's entry past kMaxCallback.
    EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 3 * kModuleCount);

    s_Ran.clear();
    ModuleCallbacks fresh;
    RegisterModules(fresh);
    fresh.initialize.Invoke();
    EXPECT_EQ(s_Ran, std::vector<std::string>{"cloth initialize"}) << "the refused claim changed nothing";
}

int s_PostRegistrationRuns = 0;
void CountPostRegistration(ModuleCallbacks& callbacks)
{
    EXPECT_EQ(&callbacks, &GetModuleCallbacks());
    ++s_PostRegistrationRuns;
}

TEST(ModuleRegistry, InitializeModulesRegistersOnce)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    ASSERT_FALSE(callbacks.initialized) << "nothing in this process initialised the modules before";
    callbacks.postRegistration.Register(&CountPostRegistration);
    InitializeModules();
    InitializeModules();
    EXPECT_TRUE(callbacks.initialized);
    EXPECT_EQ(callbacks.initialize.GetCount(), uint32_t(kModuleCount));
    EXPECT_EQ(callbacks.registerInternalCalls.GetCount(), uint32_t(kModuleCount));
    EXPECT_EQ(callbacks.cleanup.GetCount(), uint32_t(kModuleCount));
    EXPECT_EQ(s_PostRegistrationRuns, 1);
}
} // namespace
