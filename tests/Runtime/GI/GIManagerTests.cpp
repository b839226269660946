/*
 * Checks the life of the GI runtime manager, first as an installed module and then on its own. The
 * module test installs the wiring, looks at the global hooks, callbacks and allocator it sets,
 * unloads it through the engine-cleanup callback and puts the remaining global state back by hand.
 * The second test creates a manager directly and syncs it twice, to show that the first sync
 * builds the update manager and the second keeps it.
 */
#include <string>

#include <gtest/gtest.h>

#include "Kits/Enlighten/include/GeoBase.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIOutputFormat.h"
#include "Runtime/GI/Enlighten/GIWorkerThreads.h"
#include "Runtime/GI/GIWiring.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "tests/Kits/Enlighten/EnlightenTestSupport.h"

TEST(GIModule, LoadInstallsAndUnloadUndoesInOrder)
{
    ASSERT_EQ(GetEnlightenRuntimeManager(), nullptr);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // Kept for the end of the test, because unloading leaves the allocator null instead of
    // restoring the earlier one.
    Geo::IGeoMemoryAllocator* before = Geo::GetMemoryAllocator();
    InstallGIWiring();
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(HasEnlightenRuntimeManager());
    EXPECT_EQ(GetGIModuleInterface(), manager);
    EXPECT_NE(Geo::GetMemoryAllocator(), nullptr);
    EXPECT_NE(Geo::GetMemoryAllocator(), before);
    EXPECT_EQ(GetPlayerLoopHookTable()[PlayerLoopSlot::GIUpdate], &GIUpdate);
    EXPECT_TRUE(callbacks.beforeEngineCleanup.IsRegistered(&UnloadGIModule));
    EXPECT_TRUE(callbacks.graphicsCapsInitialized.IsRegistered(&SelectGIOutputFormat));
    // Installing creates no update manager; that waits for SyncWithCache. The GIUpdate call below
    // therefore has to cope without one.
    EXPECT_EQ(manager->GetUpdateManager(), nullptr);
    // Realtime reflection probes wait for the output: ready without systems.
    ASSERT_NE(GetReflectionProbeUpdateHooks().isRealtimeGIReady, nullptr);
    EXPECT_TRUE(GetReflectionProbeUpdateHooks().isRealtimeGIReady());
    GIUpdate();

    // The engine-cleanup list unloads it once; a second run finds nothing.
    callbacks.beforeEngineCleanup.Invoke();
    UnloadGIModule();
    EXPECT_EQ(GetEnlightenRuntimeManager(), nullptr);
    EXPECT_EQ(GetGIModuleInterface(), nullptr);
    EXPECT_EQ(Geo::GetMemoryAllocator(), nullptr);
    EXPECT_EQ(GetReflectionProbeUpdateHooks().isRealtimeGIReady, nullptr);
    EXPECT_FALSE(callbacks.graphicsCapsInitialized.IsRegistered(&SelectGIOutputFormat));
    // Unloading leaves its own cleanup callback registered. The test removes it, and clears the
    // player-loop slot, so that later tests in the same process don't inherit them.
    EXPECT_TRUE(callbacks.beforeEngineCleanup.IsRegistered(&UnloadGIModule));
    callbacks.beforeEngineCleanup.Unregister(&UnloadGIModule);
    GetPlayerLoopHookTable()[PlayerLoopSlot::GIUpdate] = nullptr;
    Geo::SetMemoryAllocator(before);
}

class GIManagerTest : public gikit::KitTest
{
};

TEST_F(GIManagerTest, UpdateManagerCreatedOnceAndFreedWithTheManager)
{
    // Capture starts before the first sync, which prints the worker set-up line, and ends after
    // the second, so a repeated set-up would show in the text.
    testing::internal::CaptureStdout();
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    const Enlighten::UpdateManagerWorkerProperties& fresh = manager->GetWorkerProperties();
    // These defaults are read before the sync, which moves the mode from 1 to 2 and the fifth
    // value from 0.0625 to 0.2. The mask keeps the low nine flag bits, and 0x78 means that bits 3
    // to 6 are set.
    EXPECT_EQ(fresh.m_Mode, 1);
    EXPECT_FLOAT_EQ(fresh.m_FifthValue, 0.0625f);
    EXPECT_EQ(fresh.m_Flags & 0x1ffu, 0x78u);

    manager->SyncWithCache();
    Enlighten::IUpdateManager* kit = manager->GetUpdateManager();
    ASSERT_NE(kit, nullptr);
    EXPECT_TRUE(m_Allocator.SawLabel("HLRTManager (properties)"));
    // The kit's format follows the chosen output format: 22 maps to 5 and any other value to 6.
    EXPECT_EQ(kit->GetProperties().m_IrradianceOutputFormat, GetGIOutputFormat() == 22 ? 5 : 6);
    EXPECT_EQ(kit->GetProperties().m_TrailingWords[0], 4);
    EXPECT_EQ(manager->GetWorkerThreadCount(), GIWorkerThreadCount(GetLogicalProcessorCount()));
    const Enlighten::UpdateManagerWorkerProperties& sent = manager->GetWorkerProperties();
    EXPECT_EQ(sent.m_Mode, 2);
    EXPECT_FLOAT_EQ(sent.m_FifthValue, 0.2f);
    EXPECT_FLOAT_EQ(sent.m_BounceScale, 1.0f);
    EXPECT_EQ(sent.m_Flags & 0x80u, 0u);
    EXPECT_FALSE(manager->NeedsUpdateManagerRebuild());

    // A second sync keeps the update manager.
    manager->SyncWithCache();
    EXPECT_EQ(manager->GetUpdateManager(), kit);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "Setting up " + std::to_string(manager->GetWorkerThreadCount()) +
                             " worker threads for Enlighten.\n";
    // Equal first and last positions mean the line occurs at most once. They are also equal when
    // it is missing, as both are then npos, so the next check is needed to prove it was printed.
    EXPECT_EQ(out.find(line), out.rfind(line));
    EXPECT_NE(out.find(line), std::string::npos);
    EXPECT_FALSE(manager->HasSystem(Hash128(1, 2)));

    // Every kit object goes with the manager (the fixture checks the count).
    delete manager;
}
