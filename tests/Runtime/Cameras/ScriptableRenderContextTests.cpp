// The scriptable render context: recording gives every command its kind's
// running index and a copy of its data, a submit runs the commands in order
// and empties the list (an empty submit touches only the sRGB write mode),
// command buffers share the context's temporaries and their references are
// dropped after the run, an unknown kind is reported and the others still
// run, and handles from scripts resolve only while their context lives.
// Without the scripting runtime no pipeline is active and the hand-over
// does nothing; with one, the display loop hands its cameras over (no
// built-in culling, their one-frame renderers cleared, other displays'
// cameras left alone), and a camera rendered on its own goes to the
// pipeline unless it is of type 4, which then draws nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CameraLoopFixture.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/ScriptableRenderContext.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "tests/Support/LogCapture.h"

using cameraloop::CameraLoopFixture;

namespace
{
// Every test gets a global shading context, a newly initialised shader module, an empty
// once-per-text message set and no colour space provider. The script manager and the pipeline
// asset stay null until a test calls UsePipeline.
class ScriptableRenderContextTest : public CameraLoopFixture
{
protected:
    void SetUp() override
    {
        CameraLoopFixture::SetUp();
        // The property name map may already exist. Only a map made here is destroyed in TearDown,
        // so m_OwnNames has to be read before the map is initialised.
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        // Destroying first and then initialising gives each test its own shader state, whatever an
        // earlier test left behind.
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        ShadingContext::CreateGlobal(false);
        // Messages logged once per text need the set the start-up table
        // makes.
        if (!HasLogMessageOnceSet())
            RunInitCallbacks();
        ClearLogMessageOnceSet();
        SetActiveColorSpaceProvider(nullptr);
    }
    void TearDown() override
    {
        // The slot is emptied before the manager is destroyed, so it never points at a freed
        // object.
        SetManagerInContext(kMonoManagerSlot, nullptr);
        if (m_ScriptManager != nullptr)
            DestroyAndFreeObject(m_ScriptManager);
        if (m_PipelineAsset != nullptr)
            DestroyAndFreeObject(m_PipelineAsset);
        SetCameraEventHook(nullptr);
        SetActiveColorSpaceProvider(nullptr);
        // The default material a render's node preparation makes.
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        // From here on the teardown runs in the reverse order of SetUp: shading context, shader
        // module, names, then the base fixture.
        ShadingContext::DestroyGlobal();
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        CameraLoopFixture::TearDown();
    }
    // Counts the device log lines that begin with the prefix. rfind with position 0 can only match
    // at the start of a line, so "Clear(" does not count a line that has it further in.
    int32_t Count(const std::string& prefix) const
    {
        int32_t count = 0;
        for (const std::string& line : m_Device.log)
            count += line.rfind(prefix, 0) == 0;
        return count;
    }
    static RenderTargetIdentifier Temporary(int32_t name)
    {
        RenderTargetIdentifier id;
        id.nameID = name;
        return id;
    }

    // A script manager in its slot (no runtime loaded, so no managed call)
    // and a behaviour as the graphics settings' pipeline asset.
    void UsePipeline()
    {
        UseHDRAndMSAA();
        m_ScriptManager =
            Object::Produce(&MonoManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        m_PipelineAsset =
            Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        // The settings refer to the asset by instance ID, so the asset has to stay alive for as
        // long as a pipeline is wanted. TearDown destroys it.
        m_Graphics->SetRenderPipeline(PPtr<Object>::FromInstanceID(m_PipelineAsset->GetInstanceID()));
    }

    bool m_OwnNames = false;
    Object* m_ScriptManager = nullptr;
    Object* m_PipelineAsset = nullptr;
};

// Installed as the colour space provider by the test that needs linear output. Both SetUp and
// TearDown put the provider back to null.
int LinearColorSpace()
{
    return kLinearColorSpace;
}

// The camera event hook is a plain function with no user pointer, so its record has to be a
// global. A test clears it before installing the hook.
std::vector<int32_t> s_Events;
void RecordEvent(Camera&, int32_t event)
{
    s_Events.push_back(event);
}
} // namespace

TEST_F(ScriptableRenderContextTest, CommandsCountPerKindCopyTheirDataAndASubmitEmptiesTheList)
{
    ScriptableRenderContext context;
    uint8_t settings[kDrawRendererSettingsSize];
    std::memset(settings, 0x5a, sizeof(settings));
    context.DrawRenderers(settings);
    // Overwriting the caller's buffer after recording exposes a kept pointer: the first command
    // would then read 0 instead of 0x5a.
    std::memset(settings, 0, sizeof(settings));
    uint8_t shadows[kDrawShadowsSettingsSize] = {};
    context.DrawShadows(shadows);
    context.SetupCameraProperties(7);
    context.DrawRenderers(settings);
    context.DrawSkybox(9);

    const auto& commands = context.GetCommands();
    ASSERT_EQ(commands.size(), 5u);
    const int32_t kinds[] = {0, 1, 3, 0, 4};
    // The index counts within a kind, not along the list. The second DrawRenderers is the fourth
    // command but gets index 1, because one command of kind 0 came before it.
    const int32_t indices[] = {0, 0, 0, 1, 0};
    for (size_t i = 0; i < commands.size(); ++i)
    {
        EXPECT_EQ(commands[i].kind, kinds[i]) << i;
        EXPECT_EQ(commands[i].index, indices[i]) << i;
    }
    // Looking at the last byte shows that the whole record was copied and not just its beginning.
    EXPECT_EQ(static_cast<const uint8_t*>(commands[0].data)[kDrawRendererSettingsSize - 1], 0x5a)
        << "the record is copied when recorded";
    // For this command the recorded data is just the camera's instance ID. It is copied out with
    // memcpy, so the check needs no assumption about the record's alignment.
    int32_t camera = 0;
    std::memcpy(&camera, commands[2].data, sizeof(camera));
    EXPECT_EQ(camera, 7);
    EXPECT_EQ(context.GetCommandCount(kScriptableCommandDrawRenderers), 2);
    EXPECT_EQ(context.GetPageCount(), 1u);

    context.Submit();
    EXPECT_TRUE(context.GetCommands().empty());
    for (int32_t kind = 0; kind < kScriptableCommandKindCount; ++kind)
        EXPECT_EQ(context.GetCommandCount(kind), 0) << kind;
    EXPECT_EQ(context.GetPageCount(), 0u) << "the pages go with every submit";

    context.DrawSkybox(0);
    EXPECT_EQ(context.GetCommands()[0].index, 0) << "the counters start again";
}

TEST_F(ScriptableRenderContextTest, RecordsBeyondOnePageTakeANewPage)
{
    ScriptableRenderContext context;
    uint8_t shadows[kDrawShadowsSettingsSize] = {};
    // Whole records that fit on one page, rounded down. With a page of 100 bytes and records of
    // 30, three would fit, and the fourth would open page two with index 3, which equals perPage
    // because indices start at 0.
    const int32_t perPage = int32_t(ScriptableRenderContext::kPageSize / kDrawShadowsSettingsSize);
    for (int32_t i = 0; i < perPage + 1; ++i)
        context.DrawShadows(shadows);
    EXPECT_EQ(context.GetPageCount(), 2u);
    EXPECT_EQ(context.GetCommands().back().index, perPage);
}

TEST_F(ScriptableRenderContextTest, AnEmptySubmitChangesOnlyTheSRGBWriteMode)
{
    ScriptableRenderContext context;
    m_Device.log.clear();
    context.Submit();
    // The whole log is compared, so any further device call would fail the test. Without a
    // provider the colour space is not linear, hence 0.
    EXPECT_EQ(m_Device.log, std::vector<std::string>{"SetSRGBWrite(0)"});

    SetActiveColorSpaceProvider(&LinearColorSpace);
    m_Device.log.clear();
    context.Submit();
    EXPECT_EQ(m_Device.log, std::vector<std::string>{"SetSRGBWrite(1)"});
}

TEST_F(ScriptableRenderContextTest, AnUnknownKindIsReportedAndTheOtherCommandsStillRun)
{
    Camera& camera = MakeCamera();
    ScriptableRenderContext context;
    // Recorded by number, since no named method makes this kind. It carries no data, so the submit
    // has to reject it by its kind alone.
    context.RecordCommand(5, nullptr, 0);
    context.SetupCameraProperties(camera.GetInstanceID());
    // This ID is meant to match no camera. The submit has to get past it as well.
    context.SetupCameraProperties(123456789);
    m_Device.log.clear();
    LogCapture log;
    context.Submit();
    EXPECT_EQ(log.Count("Unknown RenderLoop command: 5"), 1);
    EXPECT_GT(Count("SetViewport("), 0) << "the camera's properties set after the unknown command";
}

TEST_F(ScriptableRenderContextTest, SkyboxOfACameraThatDoesNotClearToSkyboxDrawsNothingAndFiresNoEvents)
{
    Camera& camera = MakeCamera();
    camera.GetSettings().clearFlags = 2;
    s_Events.clear();
    SetCameraEventHook(&RecordEvent);
    ScriptableRenderContext context;
    context.DrawSkybox(camera.GetInstanceID());
    // ID 0 names no camera. This command has to leave as little trace as the one before it.
    context.DrawSkybox(0);
    m_Device.log.clear();
    context.Submit();
    EXPECT_EQ(m_Device.log, std::vector<std::string>{"SetSRGBWrite(0)"});
    EXPECT_TRUE(s_Events.empty());
}

TEST_F(ScriptableRenderContextTest, ATemporaryOfOneBufferIsFoundByTheNextAndReferencesAreDropped)
{
    // Both buffers name the temporary by this index, which is all that links the two.
    const int32_t name = FastPropertyName("_SharedTemp").index;
    // The test holds one reference to each buffer and the context takes its own when the buffer is
    // recorded. That is why the buffers are released by hand at the end instead of being deleted.
    CommandBuffer* maker = ORVEX_NEW(CommandBuffer, kMemRenderer);
    maker->GetTemporaryRT(name, 32, 16, 0, 1, 0, 0, 1, false);
    CommandBuffer* user = ORVEX_NEW(CommandBuffer, kMemRenderer);
    user->SetRenderTarget(Temporary(name), 0, -1, 0);
    {
        // The inner scope ends the context's life early, so the pool can be checked once before
        // and once after it.
        ScriptableRenderContext context;
        context.ExecuteCommandBuffer(*maker);
        context.ExecuteCommandBuffer(*user);
        m_Device.log.clear();
        LogCapture log;
        context.Submit();
        EXPECT_EQ(log.Count("not found"), 0);
        EXPECT_EQ(Count("SetRenderTargets(count=1, color0=32x16"), 1)
            << "the second buffer binds the first's temporary";
        ASSERT_EQ(context.GetTemporaries().size(), 1u) << "the temporary stays with the context";
        // The run moves the temporary from the buffer to the context. It is still in use there, so
        // the pool counts no free texture yet.
        EXPECT_TRUE(maker->GetOwnTemporaries().empty());
        EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 0);
        // The submit left the temporary bound. It is unbound before the context hands it back to
        // the pool.
        RenderTexture::SetActive(nullptr);
    }
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 1) << "back to the pool with the context";
    // The context dropped its references: ours is the last one.
    maker->Release();
    user->Release();
}

TEST_F(ScriptableRenderContextTest, HandlesFromScriptsResolveOnlyWhileTheirContextLivesAndAreNeverReused)
{
    intptr_t handle = 0;
    intptr_t cullHandle = 0;
    // Ownership passes to the context with AddCullResults, so the test never deletes the results
    // itself.
    CullResults* results = ORVEX_NEW(CullResults, kMemTempJobAlloc);
    {
        ScriptableRenderContext context;
        handle = context.GetScriptHandle();
        EXPECT_EQ(ScriptableRenderContext::FromScriptHandle(handle), &context);
        EXPECT_EQ(ScriptableRenderContext::FromScriptHandle(reinterpret_cast<intptr_t>(&context)), nullptr)
            << "an address is no handle";
        EXPECT_EQ(ScriptableRenderContext::FromScriptHandle(0), nullptr);
        // Null results get handle 0, the same value that resolves to no context above.
        EXPECT_EQ(context.AddCullResults(nullptr), 0);
        cullHandle = context.AddCullResults(results);
        EXPECT_NE(cullHandle, 0);
        EXPECT_EQ(ScriptableRenderContext::FindCullResults(cullHandle), results);
        EXPECT_EQ(ScriptableRenderContext::FindCullResults(reinterpret_cast<intptr_t>(results)), nullptr);
    }
    EXPECT_EQ(ScriptableRenderContext::FromScriptHandle(handle), nullptr);
    EXPECT_EQ(ScriptableRenderContext::FindCullResults(cullHandle), nullptr) << "destroyed with the context";

    // The next context sits where the last one was, with a new handle.
    ScriptableRenderContext next;
    // A script that kept the old handle must not reach the new context, even one at the same
    // address.
    EXPECT_NE(next.GetScriptHandle(), handle);
    EXPECT_EQ(ScriptableRenderContext::FromScriptHandle(handle), nullptr);
}

TEST_F(ScriptableRenderContextTest, WithoutTheScriptingRuntimeNoPipelineIsActiveAndTheHandOverDoesNothing)
{
    Camera& camera = MakeCamera();
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    Camera* cameras[] = {&camera};
    m_Device.log.clear();
    RenderWithScriptablePipeline(cameras, 1);
    EXPECT_TRUE(m_Device.log.empty());
}

TEST_F(ScriptableRenderContextTest, WithAPipelineTheDisplaysCamerasGoToItInPlaceOfTheBuiltInLoop)
{
    UsePipeline();
    EXPECT_TRUE(IsScriptableRenderPipelineActive());

    Camera& shown = MakeCamera();
    Camera& elsewhere = MakeCamera(1.0f);
    // The loop below runs for display 0, so this camera must be left out of the hand-over.
    elsewhere.GetSettings().targetDisplay = 1;
    // One intermediate renderer per camera serves as a marker. The hand-over clears it, so a count
    // of 0 means handed over and 1 means left alone.
    for (Camera* camera : {&shown, &elsewhere})
        AddMeshIntermediateRenderer(Matrix4x4f(), nullptr, nullptr, 0, 1, true, 0, camera);
    int32_t culls = 0;
    cameraloop::PreCullProbe::onPreCull = [&](Camera&) { ++culls; };
    m_Device.log.clear();
    GetRenderManager().RenderCameras(0, nullptr);
    EXPECT_EQ(culls, 0) << "the built-in loop culls nothing";
    EXPECT_EQ(Count("Clear("), 0) << "nor clears";
    EXPECT_EQ(shown.GetIntermediateRenderers().GetCount(), 0u) << "the display's cameras were handed over";
    EXPECT_EQ(elsewhere.GetIntermediateRenderers().GetCount(), 1u) << "a camera of another display was not";

    // The pipeline asset is still set here, so this shows that both the asset and the manager are
    // needed. m_ScriptManager keeps the pointer, and TearDown still destroys the object.
    SetManagerInContext(kMonoManagerSlot, nullptr);
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "no pipeline without the script manager";
}

TEST_F(ScriptableRenderContextTest, WithAPipelineACameraRendersThroughItAndACameraOfType4DrawsNothing)
{
    UsePipeline();
    for (const int32_t type : {1, 4})
    {
        // Each type gets its own camera, so the renderer count of one pass cannot affect the
        // other.
        Camera& camera = MakeCamera();
        camera.GetRuntimeSettings().cameraType = type;
        AddMeshIntermediateRenderer(Matrix4x4f(), nullptr, nullptr, 0, 1, true, 0, &camera);
        CullResults results;
        // Render takes the results that Cull fills. The log is cleared between the two so that it
        // holds only what Render does.
        camera.Cull(results);
        m_Device.log.clear();
        camera.Render(results, 0);
        EXPECT_EQ(Count("Clear("), 0) << type << ": no built-in drawing";
        EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), type == 4 ? 1u : 0u)
            << type << ": handed to the pipeline (which clears them) unless of type 4";
    }
}
