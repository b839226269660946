// The SubstanceSystem's worker, command lists and frame step, over the work
// seam's fake render (counting renders, one 4 x 4 image per output).

#include <gtest/gtest.h>

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Procedural/ProceduralWiring.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Textures/Image.h"
#include "tests/Runtime/Procedural/ProceduralTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using proceduraltest::ProceduralFixture;

// The base fixture installs the fake render and starts the system; this class only gives the suite
// its name.
class SubstanceSystemThread : public ProceduralFixture
{
};

TEST_F(SubstanceSystemThread, TwoRequestsBeforeTheHandOverRenderOnce)
{
    ProceduralMaterial* material = MakeMaterial();
    material->RebuildTextures();
    material->RebuildTextures();
    // No Update has run between the two calls, so the second finds the first still waiting and
    // adds nothing to the count.
    EXPECT_EQ(1, material->GetProcessingCount());
    ASSERT_TRUE(Pump());
    EXPECT_EQ(1, work.renders.load());
    EXPECT_EQ(0, material->GetProcessingCount());
    ProceduralTexture* texture = material->GetTextures()[0].Resolve();
    EXPECT_TRUE(texture->HasBeenGenerated());
    EXPECT_EQ(4, texture->GetDataWidth());
}

TEST_F(SubstanceSystemThread, StopRebuildsCancelsOnlyEarlierRenders)
{
    ProceduralMaterial* first = MakeMaterial("First");
    ProceduralMaterial* second = MakeMaterial("Second");
    first->RebuildTextures();
    // The position of this call is the point of the test: what was requested before it is dropped,
    // what comes after it is rendered.
    GetSubstanceSystem()->StopRebuilds();
    second->RebuildTextures();
    ASSERT_TRUE(Pump());
    EXPECT_EQ(1, work.renders.load());
    EXPECT_EQ(second->GetInstanceID(), work.lastMaterial.load());
    // A cancelled render must lower the count as a finished one does, or the material would stay
    // in processing.
    EXPECT_EQ(0, first->GetProcessingCount());
    EXPECT_EQ(0, second->GetProcessingCount());
    EXPECT_FALSE(first->GetTextures()[0].Resolve()->HasBeenGenerated());
}

TEST_F(SubstanceSystemThread, FortyMaterialsUploadPerFrame)
{
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 41; ++i)
    {
        materials.push_back(MakeMaterial());
        materials.back()->RebuildTextures();
    }
    SubstanceSystem& system = *GetSubstanceSystem();
    // One step hands all 41 renders to the worker. The wait below only sleeps and does not use
    // Pump, whose Update calls would take commands off the queue before it holds all 82.
    system.Update(false);
    // The worker posts a merge and an image per material: 82 once the last
    // render's command has been executed.
    for (int i = 0; i < 120000 && (work.renders.load() != 41 || system.GetQueuedCommands() != 82); ++i)
        ThreadSleep(0.001);
    // The fake raises its render count before it posts its image, so 41 renders alone would not
    // prove that the last image is queued.
    ASSERT_EQ(82, system.GetQueuedCommands());
    system.Update(false);
    int generated = 0;
    for (ProceduralMaterial* material : materials)
        generated += material->GetTextures()[0].Resolve()->HasBeenGenerated();
    EXPECT_EQ(40, generated);
    EXPECT_EQ(1, system.GetOutputsAwaitingUpload());
    // One image is still waiting, so no fence has been issued yet.
    EXPECT_EQ(0, system.GetFencesOutstanding());
    system.Update(false);
    EXPECT_EQ(0, system.GetOutputsAwaitingUpload());
    EXPECT_EQ(1, system.GetFencesOutstanding()) << "a fence after the last pending image";
    // The last material is no longer processing even though the fence is still outstanding.
    EXPECT_EQ(0, materials.back()->GetProcessingCount());
    ASSERT_TRUE(Pump());
    EXPECT_EQ(0, system.GetFencesOutstanding());
}

TEST_F(SubstanceSystemThread, MaterialDestroyedDuringItsRenderDropsItsImages)
{
    LogCapture log;
    ProceduralMaterial* material = MakeMaterial("Gone");
    ProceduralTexture* texture = material->GetTextures()[0].Resolve();
    // The gate and the error are set before Update starts the render. The error is a plain pointer
    // that the worker reads, so it must not change while a render may be running.
    work.gated = true;
    work.error = "Failed to start substance computation";
    material->RebuildTextures();
    GetSubstanceSystem()->Update(false);
    // Once this returns, the worker is inside the render with its data copy, so the material is
    // destroyed in the middle of the work.
    work.entered.WaitForSignal();
    DestroyMaterial(material);
    work.gate.Signal();
    ASSERT_TRUE(Pump());
    EXPECT_EQ(0, GetSubstanceSystem()->GetOutputsAwaitingUpload());
    // The texture is an object of its own and outlives the material, so it can still be asked.
    EXPECT_FALSE(texture->HasBeenGenerated());
    // The material is gone by the time the error is logged, so INVALID stands in for its name. The
    // 5 is the code the fake passes.
    EXPECT_EQ(1, log.Count("Failed to start substance computation Material(INVALID) Error Code (5)"));
}

TEST_F(SubstanceSystemThread, KitErrorsNameTheMaterial)
{
    LogCapture log;
    work.error = "Failed to start substance computation";
    // This material is still alive when the error is logged, so its name appears.
    MakeMaterial("Stone")->RebuildTextures();
    ASSERT_TRUE(Pump());
    EXPECT_EQ(1, log.Count("Failed to start substance computation Material(Stone) Error Code (5)"));
}

TEST_F(SubstanceSystemThread, BusySystemKeepsLoadsOpenAndWaitingPumpsTheFrame)
{
    InstallProceduralWiring();
    ProceduralMaterial* material = MakeMaterial();
    material->RebuildTextures();
    ASSERT_NE(nullptr, GetLoadingHooks().proceduralMaterialsBusy);
    EXPECT_TRUE(GetLoadingHooks().proceduralMaterialsBusy());
    // The test makes no Update call of its own, so WaitForQueue has to run the frame steps that
    // finish the render.
    GetSubstanceSystem()->WaitForQueue();
    EXPECT_FALSE(GetLoadingHooks().proceduralMaterialsBusy());
    EXPECT_EQ(0, material->GetProcessingCount());
    EXPECT_NE(nullptr, GetPlayerLoopHookTable()[PlayerLoopSlot::SubstanceUpdate]);
    UninstallProceduralWiring();
    EXPECT_EQ(nullptr, GetPlayerLoopHookTable()[PlayerLoopSlot::SubstanceUpdate]);
    EXPECT_EQ(nullptr, GetLoadingHooks().proceduralMaterialsBusy);
}

TEST_F(SubstanceSystemThread, ExecutedListsKeepSmallStorage)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    for (const size_t count : {size_t(42), size_t(43)})
    {
        dynamic_array<SubstanceCommand> list(kMemDynamicArray);
        SubstanceCommand command;
        command.kind = kSubstanceCommandEnableRendering;
        for (size_t i = 0; i < count; ++i)
            list.push_back(command);
        // The capacity is read before the call because growth may have taken it beyond the count.
        // Whether storage is kept depends on the number of commands, not on this capacity.
        const size_t capacity = list.capacity();
        system.ProcessCommands(list);
        EXPECT_EQ(0u, list.size());
        EXPECT_EQ(count <= kSubstanceCommandListKeep ? capacity : 0u, list.capacity()) << count;
    }
}

TEST_F(SubstanceSystemThread, ShutdownServesAWaitingTextureInput)
{
    // The lambda below captures nothing, so that it can stand in for a plain function like
    // FakeGenerate. It reaches the image through this static pointer.
    static Image* s_Image = nullptr;
    // The worker writes into this local image, so the worker must have ended before the test
    // returns.
    Image image(2, 2, kTexFormatRGBA32);
    s_Image = &image;
    ProceduralWorkHooks hooks;
    hooks.generate = [](ProceduralMaterialData& copy) {
        proceduraltest::Work()->entered.Signal();
        GetSubstanceSystem()->RequestTextureInput(copy.material, 0, *s_Image);
        return false;
    };
    SetProceduralWorkHooks(&hooks);
    MakeMaterial()->RebuildTextures();
    GetSubstanceSystem()->Update(false);
    // The signal comes just before the request, so shutdown may begin shortly ahead of it or while
    // the worker is already blocked.
    work.entered.WaitForSignal();
    // The worker blocks on the request; shutting down still ends it.
    DestroySubstanceSystem();
    EXPECT_EQ(nullptr, GetSubstanceSystem());
    // The material has no inputs, so there is no texture to copy, yet the image is still filled:
    // its first texel has 255 in byte 0, 0 in byte 1 and 255 in byte 3.
    EXPECT_EQ(255, image.GetData()[0]);
    EXPECT_EQ(0, image.GetData()[1]);
    EXPECT_EQ(255, image.GetData()[3]);
    // A system is put back so that TearDown destroys the material with one present, as in the
    // other tests.
    CreateSubstanceSystem();
}

TEST_F(SubstanceSystemThread, ProcessorUsageSetsTheWorkerPriority)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    EXPECT_EQ(1, system.GetProcessorUsage());
    EXPECT_EQ(kThreadPriorityLowest, system.GetWorkerPriority());
    system.SetProcessorUsage(3);
    EXPECT_EQ(kThreadPriorityNormal, system.GetWorkerPriority());
    // Usage 0 gives the same priority as the initial 1. Coming down from 3 shows that the priority
    // is lowered again and not merely left at its starting value.
    system.SetProcessorUsage(0);
    EXPECT_EQ(kThreadPriorityLowest, system.GetWorkerPriority());
}
} // namespace
